// The clipboard's picture for other programs: the PNG and the BMP made from a copied picture, as the
// clipboard's worker makes them, each written to a file as a saver would leave it.
//
//   bench_clipboard [benchmark options]          Google Benchmark on a generated 6000 x 4000 picture
//   bench_clipboard --time OP INPUT OUTPUT [REPEAT]
//                                                 best wall time of REPEAT runs in milliseconds, for
//                                                 scripts/bench-clipboard.sh; OP is png or bmp, INPUT a
//                                                 picture Canvello reads (loaded before the clock)
#include "BenchMain.h"
#include "BenchPictures.h"
#include "image/XBitmap.h"
#include "shell/CVClipbrdImages.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

void WriteFile(const QByteArray& Bytes, const std::string& Output)
{
    std::ofstream out(Output, std::ios::binary | std::ios::trunc);
    out.write(Bytes.constData(), Bytes.size());
    if (!out)
        throw std::runtime_error("cannot write " + Output);
}

TXBitmap& Photo()
{
    static TXBitmap picture;
    if (picture.Empty()) {
        picture.SetSize(6000, 4000);
        PaintPhotoLike(picture);
    }
    return picture;
}

void BM_ClipboardPNG(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(EncodeClipboardPNG(Photo()).size());
}

void BM_ClipboardBMP(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(EncodeClipboardBMP(Photo()).size());
}

BENCHMARK(BM_ClipboardPNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipboardBMP)->Unit(benchmark::kMillisecond)->UseRealTime();

int TimeOperation(int Argc, char** Argv)
{
    if (Argc < 5) {
        std::fprintf(stderr, "usage: %s --time png|bmp INPUT OUTPUT [REPEAT]\n", Argv[0]);
        return 2;
    }
    const std::string Op = Argv[2], Input = Argv[3], Output = Argv[4];
    const int Repeat = RepeatArgument(Argc, Argv, 5);
    TXBitmap Source;
    Source.LoadPictureFromFile(Input, false);
    const std::map<std::string, std::function<void()>> Ops = {
        {"png", [&] { WriteFile(EncodeClipboardPNG(Source), Output); }},
        {"bmp", [&] { WriteFile(EncodeClipboardBMP(Source), Output); }},
    };
    return TimeNamedOperation(Ops, Op, false, Repeat);
}

} // namespace

int main(int Argc, char** Argv)
{
    return BenchMain(Argc, Argv, TimeOperation);
}
