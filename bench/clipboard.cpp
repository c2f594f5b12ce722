// The clipboard's picture for other programs: the PNG and the BMP made from a copied picture, as the
// clipboard's worker makes them, each written to a file as a saver would leave it.
//
//   bench_clipboard [benchmark options]          Google Benchmark on a generated 6000 x 4000 picture
//   bench_clipboard --time OP INPUT OUTPUT [REPEAT]
//                                                 best wall time of REPEAT runs in milliseconds, for
//                                                 scripts/bench-clipboard.sh; OP is png or bmp, INPUT a
//                                                 picture Canvello reads (loaded before the clock)
//   bench_clipboard --time paste INPUT.png "" [REPEAT]
//                                                 the same for pasting the PNG file INPUT as another
//                                                 program offers it on the clipboard (its bytes read
//                                                 before the clock), for scripts/bench-clipboard-paste.sh
#include "BenchMain.h"
#include "BenchPictures.h"
#include "image/XBitmap.h"
#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdImages.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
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

// Another program's PNG as the X11 clipboard gives it: the bytes, and beside them the image that Qt
// decodes from them when asked for one.
class TForeignPNG : public QMimeData {
public:
    explicit TForeignPNG(const QByteArray& Bytes) { setData("image/png", Bytes); }
    QStringList formats() const override { return {"image/png", "application/x-qt-image"}; }
    bool hasFormat(const QString& Type) const override { return formats().contains(Type); }

protected:
    QVariant retrieveData(const QString& Type, QMetaType Kind) const override
    {
        if (Type == "application/x-qt-image")
            return QImage::fromData(data("image/png"));
        return QMimeData::retrieveData(Type, Kind);
    }
};

// Pastes the PNG file Input from the clipboard, best of Repeat.
int TimePaste(const std::string& Input, int Repeat)
{
    static int argc = 1;
    static char name[] = "bench_clipboard";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // the clipboard is read on the application's thread
    QFile file(QString::fromStdString(Input));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + Input);
    TMemorySystemClipboard system;
    system.SetMimeData(std::make_unique<TForeignPNG>(file.readAll()));
    TCVClipboard clipboard(system);
    std::optional<TBitmap> pasted;
    TColor tag = -1;
    // The picture of the run before is freed before the clock.
    std::printf("%.3f\n", BestMilliseconds(Repeat, [&] { pasted.emplace(); }, [&] {
        clipboard.PasteBitmap(&*pasted, tag);
        if (pasted->Empty())
            throw std::runtime_error("nothing pasted");
    }));
    return 0;
}

int TimeOperation(int Argc, char** Argv)
{
    if (Argc < 5) {
        std::fprintf(stderr, "usage: %s --time png|bmp INPUT OUTPUT [REPEAT]\n", Argv[0]);
        return 2;
    }
    const std::string Op = Argv[2], Input = Argv[3], Output = Argv[4];
    const int Repeat = RepeatArgument(Argc, Argv, 5);
    if (Op == "paste")
        return TimePaste(Input, Repeat);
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
