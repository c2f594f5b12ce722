// Checks that the frame count a save asks with agrees with the loader: for every input the loader
// accepts, CountGIFFrames is the number of frames holding pixels that the load gives. A mismatch
// aborts; so do crashes and sanitizer reports. The load runs within a decode budget, so that inputs
// of huge frames are refused quickly instead of being decoded.
#include "gif/GIFImage.h"
#include "platform/DecodeBudget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int64_t kLoadBudget = int64_t(64) << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TBytesStream Counted(Data, static_cast<int64_t>(Size));
    const int Count = CountGIFFrames(Counted);
    TGIFImage Image;
    try {
        TDecodeBudget Budget(kLoadBudget);
        TDecodeBudgetScope Scope(Budget);
        TBytesStream In(Data, static_cast<int64_t>(Size));
        Image.LoadFromStream(In);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (Count != Image.PictureFrameCount()) {
        std::fprintf(stderr, "counted %d frames, the loader read %d\n", Count, Image.PictureFrameCount());
        std::abort();
    }
    return 0;
}
