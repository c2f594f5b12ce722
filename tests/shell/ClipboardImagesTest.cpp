// The newest clipboard picture as other programs receive it: the PNG and the BMP decoded by other
// readers (Qt's, ImageMagick's) hold every pixel of the copied picture, whatever its size, format
// or transparency, and however many bands the PNG was deflated in.
#include "ClipboardTestSupport.h"

#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdImages.h"

#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>

using namespace clipboard_test;

namespace {

enum class TFill { Pattern, Noise, Flat };

// W x H of distinct neighbours (Pattern), random bytes (Noise: deflate stores them as they are), or
// one colour with a marker (Flat: long matches).
std::unique_ptr<TBitmap> Make(int W, int H, TFill Fill, TPixelFormat Format = pf24bit)
{
    if (Fill == TFill::Flat)
        return Picture(W, H, 0x4080C0);
    auto b = std::make_unique<TBitmap>(W, H, pf24bit);
    std::mt19937 random(uint32_t(W * 131 + H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b->Row24(y)[x] = Fill == TFill::Noise
                                 ? TRGBTriple{uint8_t(random()), uint8_t(random()), uint8_t(random())}
                                 : TRGBTriple{uint8_t(x * 7 + y), uint8_t(y * 13 - x), uint8_t(x ^ (y * 3))};
    if (Format != pf24bit)
        b->SetPixelFormat(Format);
    return b;
}

// Every pixel of the decoded file against the picture.
::testing::AssertionResult Holds(const QImage& Decoded, const TBitmap& Picture)
{
    if (Decoded.isNull())
        return ::testing::AssertionFailure() << "not readable";
    TBitmap seen;
    seen.AssignQImage(Decoded.convertToFormat(QImage::Format_RGB32));
    return SamePixels(seen, Picture);
}

// Every pixel of the decoded PNG against the picture, fully transparent exactly where the picture has
// the colour SeeThrough (-1: nowhere), opaque elsewhere; Clear receives how many are transparent.
::testing::AssertionResult HoldsSeeThrough(const QImage& Decoded, const TBitmap& Picture, TColor SeeThrough, int& Clear)
{
    Clear = 0;
    if (Decoded.isNull())
        return ::testing::AssertionFailure() << "not readable";
    if (Decoded.width() != Picture.Width() || Decoded.height() != Picture.Height())
        return ::testing::AssertionFailure() << "size " << Decoded.width() << " x " << Decoded.height();
    const QImage argb = Decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) {
            const TColor c = Picture.GetPixel(x, y);
            const bool clear = SeeThrough >= 0 && c == SeeThrough;
            const QRgb want = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), clear ? 0 : 255);
            if (argb.pixel(x, y) != want)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") " << std::hex << argb.pixel(x, y)
                                                     << " for " << want;
            Clear += clear;
        }
    return ::testing::AssertionSuccess();
}

// The number of IDAT chunks of a PNG (each band goes out as one).
int DataChunks(const QByteArray& PNG)
{
    int count = 0;
    for (qsizetype at = 8; at + 12 <= PNG.size();) {
        const uint32_t size = uint32_t(uint8_t(PNG[at])) << 24 | uint32_t(uint8_t(PNG[at + 1])) << 16 |
                              uint32_t(uint8_t(PNG[at + 2])) << 8 | uint8_t(PNG[at + 3]);
        count += PNG.mid(at + 4, 4) == "IDAT";
        at += 12 + qsizetype(size);
    }
    return count;
}

QImage DecodePNG(const QByteArray& Bytes)
{
    return QImage::fromData(Bytes, "PNG");
}

QImage DecodeBMP(const QByteArray& Bytes)
{
    return QImage::fromData(Bytes, "BMP");
}

} // namespace

// What the clipboard offers and what a reader gets for each, from a copy with and without a tag. With
// a tag (the transparent colour), the PNG is the same RGB file with a tRNS chunk that makes exactly the
// pixels of that colour fully transparent; the BMP has no transparency.
TEST(ClipboardImages, OtherProgramsReadThePNGAndTheBMPOfTheNewestCopy)
{
    struct TCase {
        int W, H;
        TColor Tag;
        int Clear; // pixels of the tag's colour: the pattern's own, and the bottom right one painted in it
    };
    const TCase cases[] = {{1, 1, -1, 0},      {2, 3, clRed, 1}, {3, 2, -1, 0},       {4, 5, 0, 2},
                           {5, 1, -1, 0},      {6, 7, 0x00FF00, 1}, {7, 4, -1, 0},    {33, 9, 0x123456, 1},
                           {1, 1, 0xFFFFFF, 1}};
    TMemorySystemClipboard system;
    TCVClipboard clip(system);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + ", tag " + std::to_string(c.Tag));
        const auto picture = Make(c.W, c.H, TFill::Pattern);
        if (c.Tag >= 0)
            picture->SetPixelColor(c.W - 1, c.H - 1, c.Tag);
        const QByteArray plain = EncodeClipboardPNG(*picture);
        clip.CopyBitmap(picture.get(), c.Tag);
        const QMimeData* data = system.MimeData();
        ASSERT_NE(data, nullptr);
        // Only the formats made here: nothing Qt would convert on the GUI thread.
        EXPECT_EQ(data->formats(), (QStringList{CVClipboardFormat, "image/png", "image/bmp"}));
        EXPECT_FALSE(data->hasImage());

        const QByteArray png = data->data("image/png"), bmp = data->data("image/bmp");
        int clear = -1;
        EXPECT_TRUE(HoldsSeeThrough(DecodePNG(png), *picture, c.Tag, clear));
        EXPECT_EQ(clear, c.Clear);
        EXPECT_TRUE(Holds(DecodeBMP(bmp), *picture));
        EXPECT_FALSE(DecodeBMP(bmp).hasAlphaChannel());
        // A 24-bit bottom-up file: the first row stored is the bottom one.
        ASSERT_GE(bmp.size(), 54);
        EXPECT_EQ(bmp.left(2), "BM");
        EXPECT_EQ(uint8_t(bmp[28]), 24);
        EXPECT_GT(int32_t(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8 | uint8_t(bmp[24]) << 16 | uint8_t(bmp[25]) << 24), 0);
        const TRGBTriple bottomLeft = picture->Row24(c.H - 1)[0];
        EXPECT_EQ(uint8_t(bmp[54]), bottomLeft.rgbtBlue);
        EXPECT_EQ(uint8_t(bmp[56]), bottomLeft.rgbtRed);
        // An RGB PNG; with a tag, its colour as 16-bit samples in a tRNS chunk right after IHDR, and
        // otherwise the bytes of the same picture without a tag.
        EXPECT_EQ(uint8_t(png[25]), 2);
        if (c.Tag < 0) {
            EXPECT_EQ(png, plain);
            continue;
        }
        ASSERT_GE(png.size(), 51);
        const char trns[] = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, char(GetRValue(c.Tag)), 0, char(GetGValue(c.Tag)),
                             0, char(GetBValue(c.Tag))};
        EXPECT_EQ(png.left(33), plain.left(33));
        EXPECT_EQ(png.mid(33, 14), QByteArray(trns, 14));
        EXPECT_EQ(png.mid(33 + 18), plain.mid(33));
    }
}

// Bands deflated apart and joined into one stream, with stored, fixed and dynamic blocks at the joins.
TEST(ClipboardImages, ThePNGOfManyBandsIsOneValidStream)
{
    struct TCase {
        int W, H;
        TFill Fill;
        int64_t BandBytes;
    };
    const TCase cases[] = {
        {7, 40, TFill::Pattern, 1},    {7, 40, TFill::Noise, 1},     {7, 40, TFill::Flat, 1},
        {31, 60, TFill::Pattern, 200}, {31, 60, TFill::Noise, 200},  {31, 60, TFill::Flat, 200},
        {640, 97, TFill::Pattern, 20000}, {640, 97, TFill::Noise, 70000}, {3, 300, TFill::Flat, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + ", fill " + std::to_string(int(c.Fill)) +
                     ", band " + std::to_string(c.BandBytes));
        const auto picture = Make(c.W, c.H, c.Fill);
        const QByteArray png = EncodeClipboardPNG(*picture, -1, nullptr, c.BandBytes);
        EXPECT_TRUE(Holds(DecodePNG(png), *picture));
        const int rowsPerBand = int(std::max<int64_t>(1, c.BandBytes / (3 * c.W + 1)));
        EXPECT_EQ(DataChunks(png), (c.H + rowsPerBand - 1) / rowsPerBand);
    }
}

TEST(ClipboardImages, PicturesOfOtherFormatsGoOutAs24Bit)
{
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf32bit}) {
        SCOPED_TRACE(int(format));
        const auto picture = Make(9, 5, TFill::Pattern, format);
        EXPECT_TRUE(Holds(DecodePNG(EncodeClipboardPNG(*picture)), *picture));
        const QByteArray bmp = EncodeClipboardBMP(*picture);
        EXPECT_TRUE(Holds(DecodeBMP(bmp), *picture));
        EXPECT_EQ(uint8_t(bmp[28]), 24);
    }
}

TEST(ClipboardImages, ACancelledPNGIsNotMade)
{
    const auto picture = Make(64, 64, TFill::Pattern);
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(EncodeClipboardPNG(*picture, -1, &cancel).isEmpty());
    cancel = false;
    EXPECT_FALSE(EncodeClipboardPNG(*picture, -1, &cancel).isEmpty());
}

// A copy that supersedes one whose files are still being made: the reader gets the new picture, and
// the old work, left to finish or stop on its own, touches nothing that went away.
TEST(ClipboardImages, ANewCopySupersedesFilesStillBeingMade)
{
    TMemorySystemClipboard system;
    TCVClipboard clip(system);
    for (int i = 0; i < 4; ++i)
        clip.ShareBitmap(std::shared_ptr<TBitmap>(Make(1500, 1000, TFill::Noise)), -1);
    const auto last = Make(300, 200, TFill::Pattern);
    clip.CopyBitmapNoTag(last.get());
    EXPECT_TRUE(Holds(DecodePNG(system.MimeData()->data("image/png")), *last));
    EXPECT_TRUE(Holds(DecodeBMP(system.MimeData()->data("image/bmp")), *last));
    clip.Clear();
}

// ImageMagick, as another program, reads both files as the picture itself.
TEST(ClipboardImages, ImageMagickReadsBothFilesAsThePicture)
{
    const QString compare = QStandardPaths::findExecutable("compare");
    ASSERT_FALSE(compare.isEmpty()) << "ImageMagick's compare is needed (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{1, 1}, std::pair{257, 131}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const auto picture = Make(w, h, TFill::Pattern);
        // The source as a plain PPM written here, byte by byte.
        QByteArray ppm = QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TRGBTriple p = picture->Row24(y)[x];
                ppm.append(char(p.rgbtRed)).append(char(p.rgbtGreen)).append(char(p.rgbtBlue));
            }
        const std::pair<QString, QByteArray> files[] = {{"source.ppm", ppm},
                                                        {"clip.png", EncodeClipboardPNG(*picture, -1, nullptr, 4096)},
                                                        {"clip.bmp", EncodeClipboardBMP(*picture)}};
        for (const auto& [name, bytes] : files) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        for (const char* name : {"clip.png", "clip.bmp"}) {
            QProcess run;
            run.start(compare, {"-metric", "AE", dir.filePath("source.ppm"), dir.filePath(name), "null:"});
            ASSERT_TRUE(run.waitForFinished(30000));
            // The count of differing pixels goes to standard error.
            EXPECT_EQ(run.readAllStandardError().trimmed(), "0") << name;
            EXPECT_EQ(run.exitCode(), 0) << name;
        }
    }
}

// A picture without a transparent colour goes out byte for byte as it always has, by itself and from
// the clipboard: an RGB PNG of IHDR, IDAT and IEND alone.
TEST(ClipboardImages, ThePNGOfAPictureWithoutATransparentColourKeepsItsBytes)
{
    const struct {
        const char* Name;
        std::unique_ptr<TBitmap> Picture;
        const char* Hex;
    } cases[] = {
        {"3 x 2, stored", Make(3, 2, TFill::Pattern),
         "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d0000001f494441547801011400ebff0100000001ff"
         "0701ff0701030d01ffff07ffff072c80062ca05930e40000000049454e44ae426082"},
        {"5 x 4, deflated", Make(5, 4, TFill::Flat),
         "89504e470d0a1a0a0000000d4948445200000005000000040802000000c95162170000001b49444154780163b4afdfdfc8d8c80003"
         "4cc81c101f4c22003a1f00c741038b7b6d73390000000049454e44ae426082"},
    };
    TMemorySystemClipboard system;
    TCVClipboard clip(system);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EncodeClipboardPNG(*c.Picture).toHex().toStdString(), c.Hex);
        clip.CopyBitmapNoTag(c.Picture.get());
        EXPECT_EQ(system.MimeData()->data("image/png").toHex().toStdString(), c.Hex);
    }
}
