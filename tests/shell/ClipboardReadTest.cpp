// Pictures that other programs put on the clipboard, read as the program pastes them: every picture
// within the program's limits whatever its file's pixel format, none beyond them (refused from the
// header, before any pixel is decoded), and the first of several offered types that reads.
#include "ClipboardTestSupport.h"
#include "EncodedImage.h"
#include "HostilePictures.h"
#include "StreamedPng.h"

#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdRead.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace clipboard_test;
using namespace streamed_png;

namespace {

const std::string kNotValid = "Bitmap image is not valid";

std::string TooLarge(int W, int H)
{
    return "Picture of " + std::to_string(W) + " x " + std::to_string(H) + " pixels is too large";
}

// A small opaque picture of one colour with another at (0, 0), as Picture makes it.
QImage Small(TColor Colour)
{
    const auto picture = Picture(5, 3, Colour);
    return picture->AsQImage().copy();
}

struct TOffer {
    const char* Type;
    QByteArray Bytes;
};

// Another program's data as the X11 clipboard gives it: the types offered, and beside them, when one
// of them is a type Qt reads, an image that Qt makes by decoding the first of those (PNG first).
class TOfferedData : public QMimeData {
public:
    QStringList formats() const override
    {
        QStringList types = QMimeData::formats();
        if (!ImageType().isEmpty())
            types.append(kQtImage);
        return types;
    }
    bool hasFormat(const QString& Type) const override { return formats().contains(Type); }

protected:
    QVariant retrieveData(const QString& Type, QMetaType Kind) const override
    {
        if (Type == kQtImage)
            return QImage::fromData(data(ImageType()));
        return QMimeData::retrieveData(Type, Kind);
    }

private:
    static inline const QString kQtImage = "application/x-qt-image";
    QString ImageType() const
    {
        QStringList readable;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            readable.append("image/" + QString::fromLatin1(format));
        readable.move(readable.indexOf("image/png"), 0);
        for (const QString& type : readable)
            if (QMimeData::formats().contains(type))
                return type;
        return {};
    }
};

std::unique_ptr<QMimeData> Offering(const std::vector<TOffer>& Offers)
{
    auto data = std::make_unique<TOfferedData>();
    for (const TOffer& offer : Offers)
        data->setData(offer.Type, offer.Bytes);
    return data;
}

// What PasteBitmap gives: the picture, or the message it raised.
struct TPasted {
    std::unique_ptr<TBitmap> Bitmap = std::make_unique<TBitmap>();
    std::string Error;
};

TPasted Paste(const TCVClipboard& Clip)
{
    TPasted pasted;
    TColor tag = 0;
    try {
        Clip.PasteBitmap(pasted.Bitmap.get(), tag);
        EXPECT_EQ(tag, -1);
    } catch (const Exception& e) {
        pasted.Error = e.Message;
    }
    return pasted;
}

TColor ColourOf(TRGBA C)
{
    return RGB(C.R, C.G, C.B);
}

::testing::AssertionResult PixelIs(const TBitmap& B, int X, int Y, TRGBA Want)
{
    const TColor got = B.GetPixel(X, Y), want = ColourOf(OnWhite(Want));
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1)
            return ::testing::AssertionFailure() << "pixel (" << X << ", " << Y << ") " << std::hex << got
                                                 << ", not " << want;
    return ::testing::AssertionSuccess();
}

class ForeignPicture : public ::testing::Test {
protected:
    TMemorySystemClipboard System;
    TCVClipboard Clip{System};
    const int QtLimit = QImageReader::allocationLimit();

    void TearDown() override { EXPECT_EQ(QImageReader::allocationLimit(), QtLimit) << "Qt's limit put back"; }
};

} // namespace

// Pictures of every pixel format, the big ones each beyond what Qt's reader decodes by default, and
// the program's limits from both sides: a header beyond them is refused with the size message
// before any pixel is decoded (those files have no pixels behind their header at all).
TEST_F(ForeignPicture, EveryPictureWithinTheLimitsPastesAndNoneBeyondThem)
{
    const TRGBA clear{0, 0, 0, 0}, black{0, 0, 0, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255},
        halfGreen{0, 255, 0, 128}, white{255, 255, 255, 255}, grey{136, 136, 136, 255}, greyHalf{170, 170, 170, 96};
    const auto spec = [](int W, int H, int Depth, TColourType Type, TRGBA Background, std::vector<TMark> Marks) {
        TPngSpec s;
        s.W = W, s.H = H, s.BitDepth = Depth, s.ColourType = Type, s.Background = Background, s.Marks = std::move(Marks);
        return s;
    };
    const auto header = [&](int W, int H, int Depth, TColourType Type) {
        TPngSpec s = spec(W, H, Depth, Type, clear, {});
        s.HeaderOnly = true;
        return s;
    };
    const struct {
        const char* Name;
        TPngSpec Png;
        std::string Error;
    } cases[] = {
        {"8-bit RGBA, 6000 x 6000",
         spec(6000, 6000, 8, ctRGBA, clear, {{0, 0, red}, {3000, 2999, halfGreen}, {5999, 5999, blue}}), ""},
        {"16-bit RGBA, 6000 x 4000",
         spec(6000, 4000, 16, ctRGBA, clear, {{0, 0, red}, {3000, 1999, halfGreen}, {5999, 3999, blue}}), ""},
        {"8-bit grey, 2^28 pixels", spec(16384, 16384, 8, ctGrey, black, {{0, 0, grey}, {16383, 16383, white}}), ""},
        {"8-bit grey, a side of 65535", spec(65535, 3, 8, ctGrey, black, {{65534, 2, white}}), ""},
        {"16-bit RGB", spec(7, 5, 16, ctRGB, red, {{6, 4, blue}}), ""},
        {"16-bit grey", spec(7, 5, 16, ctGrey, black, {{6, 4, grey}}), ""},
        {"8-bit grey with alpha", spec(7, 5, 8, ctGreyAlpha, clear, {{6, 4, greyHalf}, {0, 0, white}}), ""},
        {"16-bit grey with alpha", spec(7, 5, 16, ctGreyAlpha, clear, {{6, 4, greyHalf}, {0, 0, white}}), ""},
        {"8-bit palette with transparency", spec(7, 5, 8, ctPalette, clear, {{6, 4, halfGreen}, {1, 0, red}}), ""},
        {"4-bit palette", spec(9, 5, 4, ctPalette, blue, {{8, 4, red}}), ""},
        {"4-bit grey", spec(9, 5, 4, ctGrey, black, {{8, 4, grey}}), ""},
        {"2-bit grey", spec(9, 5, 2, ctGrey, black, {{8, 4, {170, 170, 170, 255}}}), ""},
        {"1-bit grey", spec(9, 5, 1, ctGrey, black, {{8, 4, white}}), ""},
        {"a side of 65536", header(65536, 1, 8, ctGrey), TooLarge(65536, 1)},
        {"a side of 65536, pixels and all", spec(1, 65536, 8, ctGrey, black, {}), TooLarge(1, 65536)},
        {"2^28 pixels and one row more", header(16384, 16385, 8, ctGrey), TooLarge(16384, 16385)},
        {"2^28 pixels and one column more", header(16385, 16384, 16, ctRGBA), TooLarge(16385, 16384)},
        {"70000 x 70000", header(70000, 70000, 16, ctRGBA), TooLarge(70000, 70000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        System.SetMimeData(Offering({{"image/png", StreamedPng(c.Png)}}));
        ASSERT_EQ(Clip.GetPriorityFormat(), ccBitmap);
        const TPasted pasted = Paste(Clip);
        EXPECT_EQ(pasted.Error, c.Error);
        EXPECT_EQ(QImageReader::allocationLimit(), QtLimit) << "Qt's limit put back";
        if (!c.Error.empty())
            continue;
        EXPECT_EQ(pasted.Bitmap->Width(), c.Png.W);
        EXPECT_EQ(pasted.Bitmap->Height(), c.Png.H);
        if (pasted.Bitmap->Width() != c.Png.W || pasted.Bitmap->Height() != c.Png.H)
            continue;
        for (const TMark& m : c.Png.Marks)
            EXPECT_TRUE(PixelIs(*pasted.Bitmap, m.X, m.Y, m.Colour));
        // A pixel that no mark set has the background's colour.
        const int x = c.Png.W / 2 - 1, y = c.Png.H / 2 - 1;
        EXPECT_TRUE(PixelIs(*pasted.Bitmap, x, y, c.Png.Background));
    }
}

// A program may offer one picture as several types: the best that reads is taken (PNG, BMP, then the
// others in the order offered), a damaged one makes way for the next, and only when none reads is
// the paste refused, with the size message when a type held a picture beyond the limits.
TEST_F(ForeignPicture, TheBestOfTheOfferedTypesThatReadsIsPasted)
{
    const QByteArray red = Encoded(Small(0x0000FF), "PNG"), green = Encoded(Small(0x00FF00), "BMP"),
                     blue = Encoded(Small(0xFF0000), "PPM");
    const QByteArray cutPng = red.left(red.size() / 2), cutBmp = green.left(green.size() / 2),
                     junk = "not a picture at all";
    TPngSpec huge;
    huge.W = huge.H = 70000;
    huge.HeaderOnly = true;
    const QByteArray hugePng = StreamedPng(huge), hugePpm = "P6\n20000 20000\n255\n";
    const struct {
        const char* Name;
        std::vector<TOffer> Offers;
        std::optional<TColor> Colour; // of the picture pasted
        std::string Error;
    } cases[] = {
        {"all good, PNG last", {{"image/x-portable-pixmap", blue}, {"image/bmp", green}, {"image/png", red}}, 0x0000FF, ""},
        {"PNG cut short", {{"image/png", cutPng}, {"image/bmp", green}}, 0x00FF00, ""},
        {"PNG of junk", {{"image/x-portable-pixmap", blue}, {"image/bmp", green}, {"image/png", junk}}, 0x00FF00, ""},
        {"PNG and BMP damaged", {{"image/png", cutPng}, {"image/bmp", cutBmp}, {"image/x-portable-pixmap", blue}},
         0xFF0000, ""},
        {"PNG given as BMP bytes", {{"image/png", green}}, 0x00FF00, ""},
        {"every type damaged", {{"image/png", cutPng}, {"image/bmp", junk}, {"image/x-portable-pixmap", "P6\n5 3\n255\n"}},
         std::nullopt, kNotValid},
        {"PNG too large, BMP good", {{"image/png", hugePng}, {"image/bmp", green}}, 0x00FF00, ""},
        {"PNG too large, BMP damaged", {{"image/png", hugePng}, {"image/bmp", cutBmp}}, std::nullopt, TooLarge(70000, 70000)},
        {"PNG damaged, PPM too large", {{"image/png", cutPng}, {"image/x-portable-pixmap", hugePpm}}, std::nullopt,
         TooLarge(20000, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        System.SetMimeData(Offering(c.Offers));
        ASSERT_EQ(Clip.GetPriorityFormat(), ccBitmap);
        const TPasted pasted = Paste(Clip);
        EXPECT_EQ(pasted.Error, c.Error);
        if (c.Colour) {
            EXPECT_TRUE(SamePixels(*pasted.Bitmap, *Picture(5, 3, *c.Colour)));
        }
    }

    // A picture that Qt has no reader for leaves the paste commands off, as before.
    System.SetMimeData(Offering({{"image/tiff", "II*\0"}}));
    EXPECT_FALSE(Clip.HasPicture());
    // A picture put on the clipboard in this process as an image, with no bytes, pastes as it is.
    auto inProcess = std::make_unique<QMimeData>();
    inProcess->setImageData(Small(0x123456));
    System.SetMimeData(std::move(inProcess));
    EXPECT_TRUE(SamePixels(*Paste(Clip).Bitmap, *Picture(5, 3, 0x123456)));
}

// The viewer's picture and a copy that keeps another program's picture in the history read it the
// same way as a paste.
TEST_F(ForeignPicture, TheViewerAndTheHistoryReadItAsAPasteDoes)
{
    const QByteArray green = Encoded(Small(0x00FF00), "BMP"), cutPng = Encoded(Small(0x0000FF), "PNG").left(40);
    System.SetMimeData(Offering({{"image/png", cutPng}, {"image/bmp", green}}));
    const std::shared_ptr<const TBitmap> shown = Clip.ItemPicture(TCVClipboardStream::ForeignItemID);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(SamePixels(*shown, *Picture(5, 3, 0x00FF00)));
    Clip.CopyBitmapNoTag(Picture(2, 2, 0x0000AA).get());
    std::vector<TColor> history;
    Clip.EnumItems([&](uint32_t, TBitmap& B, TColor, bool&) { history.push_back(B.GetPixel(1, 1)); });
    EXPECT_EQ(history, (std::vector<TColor>{0x0000AA, 0x00FF00}));

    // Beyond the limits: nothing shown (no exception), and the copy starts a history of its own.
    TPngSpec huge;
    huge.W = huge.H = 70000;
    huge.HeaderOnly = true;
    System.SetMimeData(Offering({{"image/png", StreamedPng(huge)}}));
    EXPECT_EQ(Clip.ItemPicture(TCVClipboardStream::ForeignItemID), nullptr);
    Clip.CopyBitmapNoTag(Picture(2, 2, 0x0000AA).get());
    EXPECT_EQ(Clip.ItemInfos().size(), 1u);
}

// Qt's allocation limit belongs to the whole process and other readers rely on it: a picture beyond
// it reads the same on any thread, and the limit stays as it is all the while (watched from another
// thread as the reads run).
TEST_F(ForeignPicture, QtsLimitStaysWhileAPictureBeyondItReadsOnAnyThread)
{
    TPngSpec big;
    big.W = big.H = 6000;
    big.Marks = {{5999, 5999, {0, 0, 255, 255}}};
    const auto data = Offering({{"image/png", StreamedPng(big)}});
    std::atomic<bool> done = false;
    std::atomic<int> changed = 0;
    std::thread watch([&] {
        while (!done)
            changed += QImageReader::allocationLimit() != QtLimit;
    });
    const QImage here = ReadClipboardImage(*data);
    QImage elsewhere;
    std::thread([&] { elsewhere = ReadClipboardImage(*data); }).join();
    done = true;
    watch.join();
    EXPECT_EQ(changed, 0);
    for (const QImage& image : {here, elsewhere}) {
        ASSERT_EQ(image.size(), QSize(6000, 6000));
        EXPECT_EQ(image.pixel(5999, 5999), qRgba(0, 0, 255, 255));
    }
}

// ---- Pictures whose bytes cannot hold what their headers claim ---------------------------------------------

namespace {

QByteArray AsBytes(const std::vector<uint8_t>& B)
{
    return QByteArray(reinterpret_cast<const char*>(B.data()), qsizetype(B.size()));
}

void Put32(QByteArray& B, qsizetype At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + i] = char(V >> (8 * i));
}

// A BMP of a 40-byte header claiming W x H at 24 bits, then Extra zero bytes.
QByteArray LyingBmp(int W, int H, int Extra)
{
    return AsBytes(hostile::BmpClaiming(W, H, false)) + QByteArray(Extra, '\0');
}

// A bitmap image of an icon: its 40-byte header (the height counting both masks), no colour table.
QByteArray DibHeader(int W, int H, int Bpp)
{
    QByteArray b(40, '\0');
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(W));
    Put32(b, 8, uint32_t(2 * H));
    b[12] = 1;
    b[14] = char(Bpp);
    return b;
}

// An icon file of one image.
QByteArray Ico(const QByteArray& Image)
{
    QByteArray b(6 + 16, '\0');
    b[2] = 1;
    b[4] = 1;
    Put32(b, 6 + 8, uint32_t(Image.size()));
    Put32(b, 6 + 12, 6 + 16);
    return b + Image;
}

// The signature and header chunk of a PNG (no pixel data).
QByteArray PngHeader(int W, int H, int Depth, TColourType Type)
{
    QByteArray b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {uint32_t(W), uint32_t(H)})
        for (int i = 3; i >= 0; --i)
            b.append(char(v >> (8 * i)));
    b.append(char(Depth)).append(char(Type)).append(QByteArray(3, '\0')).append(QByteArray(4, '\0'));
    return b;
}

// A JPEG's start and frame header (marker Sof) of three components, no image data.
QByteArray JpegHeader(int W, int H, uint8_t Sof)
{
    QByteArray b("\xFF\xD8\xFF", 3);
    b.append(char(Sof)).append(QByteArray("\x00\x11\x08", 3));
    b.append(char(H >> 8)).append(char(H)).append(char(W >> 8)).append(char(W));
    b.append(QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10));
    return b;
}

QByteArray Padded(QByteArray B, qsizetype Size)
{
    B.append(QByteArray(std::max<qsizetype>(0, Size - B.size()), '\0'));
    return B;
}

// A real 2 x 1 GIF (a black and a white pixel: clear, 0, 1, end in codes of 3 bits), without or with
// its trailer.
QByteArray Gif2x1(bool Trailer)
{
    QByteArray b("GIF89a\x02\x00\x01\x00\x80\x00\x00"
                 "\x00\x00\x00\xff\xff\xff"
                 "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00"
                 "\x02\x02\x44\x0a\x00\x3b",
                 36);
    if (!Trailer)
        b.chop(1);
    return b;
}

} // namespace

// The lies of the issue and their like in every format a paste reads: each refused (as File > Open
// refuses them), nothing allocated for the pixels it claims, and the type offered after it read.
TEST_F(ForeignPicture, APictureWhoseBytesCannotHoldItsHeadersPictureMakesWayForTheNextType)
{
    TPngSpec pngSpec;
    pngSpec.W = pngSpec.H = 16384;
    pngSpec.HeaderOnly = true;
    TPngSpec icoPngSpec = pngSpec;
    icoPngSpec.W = icoPngSpec.H = 8000;
    const QByteArray blue = Encoded(Small(0xFF0000), "PPM");
    const struct {
        const char* Name;
        const char* Type;
        QByteArray Bytes;
    } cases[] = {
        {"BMP of 16000 x 16000 at 24 bits in 154 bytes", "image/bmp", LyingBmp(16000, 16000, 100)},
        {"BMP of 65535 x 4096", "image/bmp", LyingBmp(65535, 4096, 100)},
        {"BMP of 16384 x 16384 in one RLE code", "image/bmp", AsBytes(hostile::BmpClaiming(16384, 16384, true))},
        {"PNG of 16384 x 16384 cut after its header", "image/png", StreamedPng(pngSpec)},
        {"baseline JPEG of 16384 x 16384", "image/jpeg", AsBytes(hostile::JpegClaiming(16384, 16384, false))},
        {"progressive JPEG of 16384 x 16384", "image/jpeg", AsBytes(hostile::JpegClaiming(16384, 16384, true))},
        // (Qt takes the frame's size for a screen of no size; it takes a huge screen for one of the frame's.)
        {"GIF of a 16384 x 16384 frame", "image/gif", AsBytes(hostile::GifClaiming(0, 0, 16384, 16384))},
        {"PPM of 16000 x 16000", "image/x-portable-pixmap", QByteArray("P6\n16000 16000\n255\n") + QByteArray(100, 'x')},
        {"plain PGM of 16000 x 16000", "image/x-portable-graymap", "P2\n16000 16000\n255\n1 2 3\n"},
        {"icon of a 16000 x 16000 bitmap", "image/x-icon", Ico(DibHeader(16000, 16000, 32) + QByteArray(100, '\0'))},
        {"icon of an 8000 x 8000 PNG cut after its header", "image/vnd.microsoft.icon", Ico(StreamedPng(icoPngSpec))},
        {"XPM of 16000 x 16000", "image/x-xpixmap", "/* XPM */\nstatic char *x[] = {\n\"16000 16000 1 1\",\n\". c #ff0000\",\n\"..\"};\n"},
        {"XBM of 16000 x 16000", "image/x-xbitmap", "#define x_width 16000\n#define x_height 16000\nstatic char x_bits[] = {0x00};\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool alone : {true, false}) {
            SCOPED_TRACE(alone ? "alone" : "before a good picture");
            std::vector<TOffer> offers{{c.Type, c.Bytes}};
            // A worse type (or, for those of the same rank, one offered later) that reads.
            if (!alone)
                offers.push_back({"image/ppm", blue});
            System.SetMimeData(Offering(offers));
            ASSERT_TRUE(Clip.HasPicture());
            hostile::ResetPeakResident();
            const int64_t before = hostile::PeakResidentBytes();
            const TPasted pasted = Paste(Clip);
            EXPECT_LT(hostile::PeakResidentBytes() - before, 32 << 20) << "allocated for the claimed pixels";
            if (alone) {
                EXPECT_EQ(pasted.Error, kNotValid);
                continue;
            }
            EXPECT_EQ(pasted.Error, "");
            EXPECT_TRUE(SamePixels(*pasted.Bitmap, *Picture(5, 3, 0xFF0000)));
        }
    }
}

// What read before still reads the same: BMPs of V4 and V5 headers with alpha (laid on white, or
// see-through where fully transparent), 32-bit BMPs of a 40-byte header opaque whatever their fourth
// bytes hold, RLE BMPs, and JPEG and GIF files cut short, as File > Open reads them.
TEST_F(ForeignPicture, BmpsKeepTheirAlphaRulesAndCutFilesReadAsFileOpenReadsThem)
{
    // 2 x 1, bottom-up: a fully transparent red pixel and a half transparent blue one.
    const auto bmp32 = [](int HeaderSize, uint32_t Compression, uint32_t AlphaMask) {
        const int masks = HeaderSize == 40 && Compression == 3 ? 12 : 0;
        QByteArray b(14 + HeaderSize + masks, '\0');
        b[0] = 'B', b[1] = 'M';
        Put32(b, 10, uint32_t(b.size()));
        Put32(b, 14, uint32_t(HeaderSize));
        Put32(b, 18, 2);
        Put32(b, 22, 1);
        b[26] = 1, b[28] = 32;
        Put32(b, 30, Compression);
        const qsizetype m = 54; // the bit fields, inside the header or after a 40-byte one
        if (HeaderSize >= 52 || masks) {
            Put32(b, m, 0xFF0000), Put32(b, m + 4, 0xFF00), Put32(b, m + 8, 0xFF);
            if (HeaderSize >= 56)
                Put32(b, m + 12, AlphaMask);
        }
        b.append(QByteArray("\x00\x00\xFF\x00\xFF\x00\x00\x80", 8));
        Put32(b, 2, uint32_t(b.size()));
        return b;
    };
    // 16 bits, A1 R5 G5 B5 in a V5 header: a clear red pixel and an opaque blue one.
    QByteArray argb1555 = bmp32(124, 3, 0x8000);
    Put32(argb1555, 54, 0x7C00), Put32(argb1555, 58, 0x03E0), Put32(argb1555, 62, 0x001F);
    argb1555[28] = 16;
    argb1555.chop(8);
    argb1555.append(QByteArray("\x00\x7C\x1F\x80", 4));
    Put32(argb1555, 2, uint32_t(argb1555.size()));
    const struct {
        const char* Name;
        QByteArray Bytes;
        TColor OnWhite[2];
        TColor SeeThroughTag; // of a paste into a picture; -1: opaque
    } cases[] = {
        {"V5 with alpha bit fields", bmp32(124, 3, 0xFF000000), {clWhite, RGB(127, 127, 255)}, 0},
        {"V4 without compression, with an alpha mask", bmp32(108, 0, 0xFF000000), {clWhite, RGB(127, 127, 255)}, 0},
        {"V5 without an alpha mask", bmp32(124, 3, 0), {RGB(255, 0, 0), RGB(0, 0, 255)}, -1},
        {"V5 without compression or alpha mask", bmp32(124, 0, 0), {RGB(255, 0, 0), RGB(0, 0, 255)}, -1},
        {"40-byte header, 32 bits", bmp32(40, 0, 0), {RGB(255, 0, 0), RGB(0, 0, 255)}, -1},
        {"40-byte header, bit fields", bmp32(40, 3, 0), {RGB(255, 0, 0), RGB(0, 0, 255)}, -1},
        {"V5, 16 bits with an alpha bit", argb1555, {clWhite, RGB(0, 0, 255)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        System.SetMimeData(Offering({{"image/bmp", c.Bytes}}));
        const TPasted pasted = Paste(Clip);
        ASSERT_EQ(pasted.Error, "");
        ASSERT_EQ(pasted.Bitmap->Width(), 2);
        for (int x = 0; x < 2; ++x) {
            const TColor got = pasted.Bitmap->GetPixel(x, 0);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.OnWhite[x] >> shift) & 0xFF), 1) << x;
        }
        TBitmap into;
        TColor tag = 7;
        Clip.PasteBitmap(&into, tag, true);
        EXPECT_EQ(tag, c.SeeThroughTag);
        if (tag >= 0) {
            EXPECT_EQ(into.GetPixel(0, 0), tag);
        }
    }

    // An RLE8 BMP: 4 x 2, a run of two palette-1 pixels and two of palette 0 in each row.
    QByteArray rle = AsBytes(hostile::BmpClaiming(4, 2, true));
    rle.chop(2);
    Put32(rle, 54, 0), Put32(rle, 58, 0x00FF0000); // palette: black, red
    rle.append(QByteArray("\x02\x01\x02\x00\x00\x00\x02\x01\x02\x00\x00\x01", 12));
    Put32(rle, 2, uint32_t(rle.size()));
    Put32(rle, 34, 12);
    System.SetMimeData(Offering({{"image/bmp", rle}}));
    TPasted pasted = Paste(Clip);
    ASSERT_EQ(pasted.Error, "");
    EXPECT_EQ(pasted.Bitmap->GetPixel(1, 1), clRed);
    EXPECT_EQ(pasted.Bitmap->GetPixel(3, 0), clBlack);

    // A JPEG and a GIF cut short read as the program's own readers read them.
    QTemporaryDir dir;
    const std::string path = dir.filePath("photo.jpg").toStdString();
    hostile::WriteBigJpeg(path, 640, 480, [](int X, int Y) { return RGB(X % 256, Y % 256, (X * Y) % 256); });
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll().left(file.size() * 6 / 10);
    TJPEGImage own;
    TBytesStream stream(cut.constData(), cut.size());
    own.LoadFromStream(stream);
    System.SetMimeData(Offering({{"image/jpeg", cut}}));
    pasted = Paste(Clip);
    EXPECT_EQ(pasted.Error, "");
    EXPECT_EQ(pasted.Bitmap->Width(), own.Width());
    EXPECT_EQ(pasted.Bitmap->Height(), own.Height());
    System.SetMimeData(Offering({{"image/gif", Gif2x1(false)}}));
    pasted = Paste(Clip);
    EXPECT_EQ(pasted.Error, "");
    EXPECT_EQ(pasted.Bitmap->Width(), 2);
}

// Each bound from both sides: the fewest bytes that can hold the picture read on, one byte fewer is
// damage. (The pictures here are headers padded with zeros: only the bound is asked.)
TEST(ClipboardPictureBounds, EachBoundHoldsAtItsEdge)
{
    const auto edge = [](const char* Name, TPictureFormat Format, QByteArray Header, QSize Size, qsizetype Fewest) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(SniffPictureFormat(Padded(Header, Fewest)), Format);
        EXPECT_EQ(BytesCanHoldPicture(Padded(Header, Fewest), Format, Size), std::optional<bool>(true));
        EXPECT_EQ(BytesCanHoldPicture(Padded(Header, Fewest - 1), Format, Size), std::optional<bool>(false));
    };
    const auto deflate = [](int64_t Raw) { return qsizetype((Raw + 1031) / 1032); };
    edge("PNG, 8-bit RGBA", TPictureFormat::PNG, PngHeader(1000, 1000, 8, ctRGBA), {}, deflate(1000 * (1 + 4000)));
    edge("PNG, 1-bit grey", TPictureFormat::PNG, PngHeader(8000, 8000, 1, ctGrey), {}, deflate(8000 * (1 + 1000)));
    edge("PNG, 16-bit RGB", TPictureFormat::PNG, PngHeader(999, 777, 16, ctRGB), {}, deflate(777 * (1 + 999 * 6)));
    // (Sizes for which the bound falls on a whole byte, and large enough that a bound one off would show.)
    edge("PNG, 8-bit grey, the bound exact", TPictureFormat::PNG, PngHeader(1031, 10000, 8, ctGrey), {}, 10000);
    edge("baseline JPEG", TPictureFormat::JPEG, JpegHeader(1024, 1000, 0xC0), {1024, 1000}, 2000);
    edge("progressive JPEG", TPictureFormat::JPEG, JpegHeader(2048, 999, 0xC2), {2048, 999}, 3996);
    edge("JPEG, the bound not exact", TPictureFormat::JPEG, JpegHeader(1000, 1000, 0xC0), {1000, 1000}, (1000000 + 511) / 512);
    edge("GIF", TPictureFormat::GIF, "GIF89a", {6000, 4096}, 9000);
    edge("GIF, the bound not exact", TPictureFormat::GIF, "GIF89a", {1000, 1000}, (3000000 + 8191) / 8192);
    edge("PPM", TPictureFormat::PNM, "P6\n100 100\n255\n", {100, 100}, 30000);
    edge("PGM", TPictureFormat::PNM, "P5\n100 100\n255\n", {100, 100}, 10000);
    edge("plain PBM", TPictureFormat::PNM, "P1\n100 100\n", {100, 100}, 10000);
    edge("PBM", TPictureFormat::PNM, "P4\n100 100\n", {100, 100}, 1300);
    edge("XBM", TPictureFormat::XBM, "#define a_width 100\n#define a_height 100\n", {100, 100}, 1300);
    edge("XPM", TPictureFormat::XPM, "/* XPM */\n", {100, 100}, 10000);
    edge("icon of a bitmap", TPictureFormat::ICO, Ico(DibHeader(100, 100, 24)), {100, 100}, 22 + 40 + 300 * 100);
    edge("icon of a PNG", TPictureFormat::ICO, Ico(PngHeader(300, 200, 8, ctRGB)), {}, 22 + deflate(200 * (1 + 900)));

    // No bound for arithmetic coding: read only within Qt's own limit.
    EXPECT_EQ(BytesCanHoldPicture(Padded(JpegHeader(1000, 1000, 0xC9), 100), TPictureFormat::JPEG, {1000, 1000}),
              std::nullopt);
    // Beyond the limits inside an icon (whose directory stops at 256): the size message.
    EXPECT_THROW(BytesCanHoldPicture(Ico(DibHeader(70000, 10, 24)), TPictureFormat::ICO, {}), EPictureTooLarge);

    // RLE: 255 pixels in each 2 bytes at most.
    TBMPInfo rle;
    rle.Width = 1020;
    rle.Height = 1000;
    rle.BitCount = 8;
    rle.Compression = TBMPInfo::BI_RLE8;
    rle.PixelBytes = 8000; // 2 x 1020 x 1000 / 255
    EXPECT_TRUE(BMPBytesCanHold(rle));
    --rle.PixelBytes;
    EXPECT_FALSE(BMPBytesCanHold(rle));
    // Without compression every row is in the file (the last one's padding may be missing).
    const QByteArray header = LyingBmp(99, 100, 0);
    const qsizetype rows = 300 * 99 + 297;
    for (const qsizetype pixels : {rows, rows - 1}) {
        const QByteArray bytes = header + QByteArray(pixels, '\0');
        TBytesStream stream(bytes.constData(), bytes.size());
        if (pixels == rows)
            EXPECT_EQ(ReadBMPInfo(stream).PixelBytes, rows);
        else
            EXPECT_THROW(ReadBMPInfo(stream), EInvalidGraphic);
    }
}

// ---- The program's own type from outside ----------------------------------------------------------------

namespace {

QByteArray Item(uint32_t ID, const TBitmap& Bitmap, TColor Tag)
{
    TMemoryStream s;
    TCVClipboardStream::EncodeItem(s, ID, Bitmap, Tag);
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.Size()));
}

// A private block whose count says Count, holding Items.
QByteArray Block(int32_t Count, const std::vector<QByteArray>& Items)
{
    QByteArray b(4, '\0');
    Put32(b, 0, uint32_t(Count));
    for (const QByteArray& item : Items)
        b.append(item);
    return b;
}

std::vector<uint32_t> Ids(const TCVClipboard& Clip)
{
    std::vector<uint32_t> ids;
    for (const TCVClipboard::TItemInfo& info : Clip.ItemInfos())
        ids.push_back(info.ItemID);
    return ids;
}

// The ids of the private block on the clipboard, as another program reads them.
std::vector<uint32_t> BlockIds(const QMimeData& Data)
{
    const QByteArray block = Data.data(CVClipboardFormat);
    std::vector<uint32_t> ids;
    TCVClipboardStream::VisitBlock(reinterpret_cast<const uint8_t*>(block.constData()), block.size(),
                                   [&](uint32_t ID, TColor, const uint8_t*, int64_t) { ids.push_back(ID); });
    return ids;
}

} // namespace

// Another program (or another run of this one) offers the private type beside a PNG: the block is
// taken when it reads whole, and otherwise is a damaged type that makes way for the PNG, with the
// messages of Edit > Paste when nothing else reads.
TEST_F(ForeignPicture, APrivateBlockIsTakenOnlyWhenItReadsWhole)
{
    const QByteArray item = Item(7, *Picture(4, 3, 0x0000AA), 0x0000AA);
    QByteArray huge = item;
    Put32(huge, 12 + 18, 60000), Put32(huge, 12 + 22, 60000);
    QByteArray shortRows = item.chopped(1);
    Put32(shortRows, 4, uint32_t(shortRows.size()));
    const QByteArray png = Encoded(Small(0x00FF00), "PNG");
    const struct {
        const char* Name;
        QByteArray Block;
        bool Whole;
        std::string Alone; // the message of a paste when the block is all there is
    } cases[] = {
        {"a count of 2147483647 and one item", Block(INT32_MAX, {item}), false, kNotValid},
        {"no items", Block(0, {}), false, kNotValid},
        {"no bytes", QByteArray(), false, kNotValid},
        {"a count of 2 and one item", Block(2, {item}), false, kNotValid},
        {"an item of 60000 x 60000", Block(1, {huge}), false, TooLarge(60000, 60000)},
        {"an item one byte short of its rows", Block(1, {shortRows}), false, kNotValid},
        {"a count of 1 and one item", Block(1, {item}), true, ""},
        {"one item and bytes after it", Block(1, {item}) + "more", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool alone : {true, false}) {
            SCOPED_TRACE(alone ? "alone" : "beside a PNG");
            std::vector<TOffer> offers{{CVClipboardFormat, c.Block}};
            if (!alone)
                offers.push_back({"image/png", png});
            System.SetMimeData(Offering(offers));
            ASSERT_EQ(Clip.GetPriorityFormat(), ccCanvello);
            TBitmap pasted, into;
            TColor tag = 5, intoTag = 5;
            std::string error;
            try {
                Clip.PasteBitmap(&pasted, tag);
                Clip.PasteBitmap(&into, intoTag, true);
            } catch (const Exception& e) {
                error = e.Message;
            }
            const std::vector<uint32_t> ids = Ids(Clip);
            if (c.Whole) {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(SamePixels(pasted, *Picture(4, 3, 0x0000AA)));
                EXPECT_EQ(tag, 0x0000AA);
                EXPECT_EQ(ids, std::vector<uint32_t>{7});
                EXPECT_FALSE(Clip.PastesForeignPicture());
            } else if (alone) {
                EXPECT_EQ(error, c.Alone);
                EXPECT_TRUE(ids.empty());
            } else {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(SamePixels(pasted, *Picture(5, 3, 0x00FF00)));
                EXPECT_EQ(tag, -1);
                EXPECT_EQ(intoTag, -1);
                EXPECT_EQ(ids, std::vector<uint32_t>{TCVClipboardStream::ForeignItemID});
                EXPECT_TRUE(Clip.PastesForeignPicture());
                const std::shared_ptr<const TBitmap> shown = Clip.ItemPicture(TCVClipboardStream::ForeignItemID);
                ASSERT_NE(shown, nullptr);
                EXPECT_TRUE(SamePixels(*shown, *Picture(5, 3, 0x00FF00)));
            }
            // A copy keeps what a paste would have taken as its second picture.
            Clip.CopyBitmapNoTag(Picture(2, 2, 0x111111).get());
            std::vector<int> widths;
            Clip.EnumItems([&](uint32_t, TBitmap& B, TColor, bool&) { widths.push_back(B.Width()); });
            const std::vector<int> want = c.Whole ? std::vector<int>{2, 4} : alone ? std::vector<int>{2} : std::vector<int>{2, 5};
            EXPECT_EQ(widths, want);
        }
    }
}

// A block of thousands of items shows ten; an item with the id that stands for another program's
// picture, or with the id of a newer item, gets one of its own, the same at every reading and in the
// block the next copy writes.
TEST_F(ForeignPicture, NeverMoreItemsThanTheHistoryHoldsAndEachItsOwnId)
{
    const auto many = [](int Count) {
        std::vector<QByteArray> items;
        for (int i = 0; i < Count; ++i)
            items.push_back(Item(uint32_t(100 + i), *Picture(2, 2, TColor(i)), -1));
        return Block(Count, items);
    };
    for (const int count : {3000, 11, 10}) {
        SCOPED_TRACE(count);
        System.SetMimeData(Offering({{CVClipboardFormat, many(count)}}));
        std::vector<uint32_t> first10;
        for (uint32_t id = 100; id < 110; ++id)
            first10.push_back(id);
        EXPECT_EQ(Ids(Clip), first10);
        int enumerated = 0;
        Clip.EnumItems([&](uint32_t, TBitmap&, TColor, bool&) { ++enumerated; });
        EXPECT_EQ(enumerated, 10);
        Clip.CopyBitmapNoTag(Picture(3, 3, 0x123456).get());
        EXPECT_EQ(Ids(Clip).size(), 10u);
    }

    System.SetMimeData(Offering({{CVClipboardFormat,
                                  Block(4, {Item(TCVClipboardStream::ForeignItemID, *Picture(2, 2, 0x0000A0), -1),
                                            Item(5, *Picture(2, 2, 0x0000B0), -1), Item(5, *Picture(2, 2, 0x0000C0), -1),
                                            Item(0, *Picture(2, 2, 0x0000D0), -1)})}}));
    const std::vector<uint32_t> ids{1, 5, 2, 0};
    EXPECT_EQ(Ids(Clip), ids);
    EXPECT_EQ(Ids(Clip), ids) << "the same at every reading";
    const TColor colours[] = {0x0000A0, 0x0000B0, 0x0000C0, 0x0000D0};
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::shared_ptr<const TBitmap> picture = Clip.ItemPicture(ids[i]);
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(picture->GetPixel(1, 1), colours[i]) << i;
    }
    Clip.CopyBitmapNoTag(Picture(3, 3, 0x123456).get());
    std::vector<uint32_t> written = BlockIds(*System.MimeData());
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(written.begin() + 1, written.end()), ids);
}

// ---- The types a paste reads -------------------------------------------------------------------------------

// Every format read here under each of the names programs offer it as, alone: paste is offered and
// reads it. A type nothing here reads leaves paste off; PNG comes first, then BMP, then the rest.
TEST_F(ForeignPicture, EveryTypeReadHereUnderTheNamesProgramsUse)
{
    const QByteArray png = Encoded(Small(0x0000FF), "PNG"), bmp = Encoded(Small(0x00FF00), "BMP"),
                     jpeg = Encoded(Small(0x00FF00), "JPEG"), ico = Encoded(Small(0xFF0000), "ICO"),
                     ppm = Encoded(Small(0xFF0000), "PPM"), pgm = Encoded(Small(0xFF0000), "PGM"),
                     pbm = Encoded(Small(0xFF0000), "PBM"), xpm = Encoded(Small(0x00FFFF), "XPM"),
                     xbm = Encoded(Small(0xFF0000), "XBM");
    const struct {
        const char* Type;
        QByteArray Bytes;
        std::optional<TColor> Colour; // none: only the size is sure
    } cases[] = {
        {"image/png", png, 0x0000FF},           {"image/x-png", png, 0x0000FF},
        {"image/bmp", bmp, 0x00FF00},           {"image/x-bmp", bmp, 0x00FF00},
        {"image/x-ms-bmp", bmp, 0x00FF00},      {"image/x-windows-bmp", bmp, 0x00FF00},
        {"image/jpeg", jpeg, std::nullopt},     {"image/jpg", jpeg, std::nullopt},
        {"image/pjpeg", jpeg, std::nullopt},    {"image/vnd.microsoft.icon", ico, 0xFF0000},
        {"image/x-icon", ico, 0xFF0000},        {"image/ico", ico, 0xFF0000},
        {"image/x-portable-pixmap", ppm, 0xFF0000}, {"image/ppm", ppm, 0xFF0000},
        {"image/x-portable-graymap", pgm, std::nullopt}, {"image/x-portable-bitmap", pbm, std::nullopt},
        {"image/x-xpixmap", xpm, 0x00FFFF},     {"image/x-xbitmap", xbm, std::nullopt},
        {"IMAGE/X-BMP", bmp, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        System.SetMimeData(Offering({{c.Type, c.Bytes}}));
        EXPECT_EQ(Clip.GetPriorityFormat(), ccBitmap);
        const TPasted pasted = Paste(Clip);
        EXPECT_EQ(pasted.Error, "");
        EXPECT_EQ(pasted.Bitmap->Width(), 5);
        EXPECT_EQ(pasted.Bitmap->Height(), 3);
        if (c.Colour) {
            EXPECT_TRUE(SamePixels(*pasted.Bitmap, *Picture(5, 3, *c.Colour)));
        }
    }
    System.SetMimeData(Offering({{"image/gif", Gif2x1(true)}}));
    EXPECT_EQ(Paste(Clip).Bitmap->Width(), 2);

    // Nothing here reads these: paste stays off.
    if (!QImageReader::supportedImageFormats().contains("tiff")) {
        System.SetMimeData(Offering({{"image/tiff", QByteArray("II*\0\x08\0\0\0", 8)}}));
        EXPECT_EQ(Clip.GetPriorityFormat(), ccOther);
    }
    System.SetMimeData(Offering({{"image/x-unheard-of", png}}));
    EXPECT_EQ(Clip.GetPriorityFormat(), ccOther);
    EXPECT_FALSE(Clip.HasPicture());

    // Best first, whatever the names and the order offered.
    System.SetMimeData(Offering({{"image/x-icon", ico}, {"image/x-ms-bmp", bmp}, {"image/x-png", png}}));
    EXPECT_TRUE(SamePixels(*Paste(Clip).Bitmap, *Picture(5, 3, 0x0000FF)));
    System.SetMimeData(Offering({{"image/x-icon", ico}, {"image/x-ms-bmp", bmp}}));
    EXPECT_TRUE(SamePixels(*Paste(Clip).Bitmap, *Picture(5, 3, 0x00FF00)));

    // A JPEG under a name Qt does not know, read by the one reader: its size from its header, the limits.
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.jpg").toStdString();
    hostile::WriteBigJpeg(path, 6000, 6000, [](int, int) { return RGB(200, 30, 30); });
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    System.SetMimeData(Offering({{"image/jpg", file.readAll()}}));
    const TPasted big = Paste(Clip);
    EXPECT_EQ(big.Error, "");
    EXPECT_EQ(big.Bitmap->Width(), 6000);
    EXPECT_EQ(big.Bitmap->Height(), 6000);
    System.SetMimeData(Offering({{"image/jpg", AsBytes(hostile::JpegClaiming(60000, 60000, false))}}));
    EXPECT_EQ(Paste(Clip).Error, TooLarge(60000, 60000));
}

// Where several types hold pictures beyond the limits and none reads, the message names the picture of
// the best of them.
TEST_F(ForeignPicture, SeveralTypesTooLargeNameTheBestTypesPicture)
{
    TPngSpec hugeSpec;
    hugeSpec.W = hugeSpec.H = 70000;
    hugeSpec.HeaderOnly = true;
    const QByteArray hugePng = StreamedPng(hugeSpec), hugeBmp = LyingBmp(66000, 10, 0),
                     hugeJpeg = AsBytes(hostile::JpegClaiming(60000, 60000, false)),
                     hugeGif = AsBytes(hostile::GifClaiming(0, 0, 65535, 65535));
    QByteArray hugeItem = Item(7, *Picture(4, 3, 0x0000AA), -1);
    Put32(hugeItem, 12 + 18, 50000), Put32(hugeItem, 12 + 22, 50000);
    const struct {
        const char* Name;
        std::vector<TOffer> Offers;
        std::string Error;
    } cases[] = {
        {"JPEG, BMP, PNG", {{"image/jpeg", hugeJpeg}, {"image/x-ms-bmp", hugeBmp}, {"image/x-png", hugePng}},
         TooLarge(70000, 70000)},
        {"JPEG, BMP", {{"image/jpeg", hugeJpeg}, {"image/bmp", hugeBmp}}, TooLarge(66000, 10)},
        {"JPEG, GIF", {{"image/jpg", hugeJpeg}, {"image/gif", hugeGif}}, TooLarge(60000, 60000)},
        {"GIF, JPEG", {{"image/gif", hugeGif}, {"image/jpg", hugeJpeg}}, TooLarge(65535, 65535)},
        {"the program's own, PNG", {{"image/png", hugePng}, {CVClipboardFormat, Block(1, {hugeItem})}},
         TooLarge(50000, 50000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        System.SetMimeData(Offering(c.Offers));
        EXPECT_EQ(Paste(Clip).Error, c.Error);
    }
}

// ---- A program that holds the clipboard and does not answer -------------------------------------------------

namespace {

int64_t GFakeNow = 0;
int64_t FakeClock() { return GFakeNow; }

// Data whose every fetch takes Delay ms of the fake clock, giving Bytes (none: nothing).
class TSlowData : public QMimeData {
public:
    TSlowData(QStringList Types, int64_t Delay, QByteArray Bytes = {})
        : FTypes(std::move(Types)), FDelay(Delay), FBytes(std::move(Bytes))
    {
    }
    QStringList formats() const override { return FTypes; }
    bool hasFormat(const QString& Type) const override { return FTypes.contains(Type); }
    mutable QStringList Asked;
    // The same, kept for a test that outlives the data (a copy replaces it).
    std::shared_ptr<QStringList> AskedLog = std::make_shared<QStringList>();

protected:
    QVariant retrieveData(const QString& Type, QMetaType) const override
    {
        Asked.append(Type);
        AskedLog->append(Type);
        GFakeNow += FDelay;
        return FBytes.isEmpty() ? QVariant() : QVariant(FBytes);
    }

private:
    QStringList FTypes;
    int64_t FDelay;
    QByteArray FBytes;
};

class NoAnswer : public ForeignPicture {
protected:
    void SetUp() override { ClipboardAnswerClock = FakeClock; }
    void TearDown() override
    {
        ClipboardAnswerClock = FSaved;
        ForeignPicture::TearDown();
    }
    // Offers Types, each fetch taking Delay; the data is left on the clipboard and returned.
    const TSlowData& Offer(QStringList Types, int64_t Delay, QByteArray Bytes = {})
    {
        auto data = std::make_unique<TSlowData>(std::move(Types), Delay, std::move(Bytes));
        const TSlowData& held = *data;
        System.SetMimeData(std::move(data));
        return held;
    }

private:
    int64_t (*FSaved)() = ClipboardAnswerClock;
};

const QStringList kFourTypes{"image/png", "image/bmp", "image/jpeg", "image/gif"};

} // namespace

// One wait in all: once a type's data has not come within the window system's wait, no other type is
// asked, and the message says the program did not answer. A quicker empty answer is a damaged type.
TEST_F(NoAnswer, AProgramThatDoesNotAnswerIsWaitedForOnce)
{
    for (const int64_t delay : {kNoAnswerMs, kNoAnswerMs - 1}) {
        SCOPED_TRACE(delay);
        const TSlowData& data = Offer(kFourTypes, delay);
        const int64_t start = GFakeNow;
        const TPasted pasted = Paste(Clip);
        if (delay >= kNoAnswerMs) {
            EXPECT_EQ(pasted.Error, kClipboardNoAnswer);
            EXPECT_EQ(data.Asked, QStringList{"image/png"});
            EXPECT_EQ(GFakeNow - start, kNoAnswerMs);
        } else {
            EXPECT_EQ(pasted.Error, kNotValid);
            EXPECT_EQ(data.Asked, kFourTypes);
        }
    }
    // A slow program that answers is read.
    const QByteArray png = Encoded(Small(0x0000FF), "PNG");
    const TSlowData& slow = Offer(kFourTypes, 10 * kNoAnswerMs, png);
    EXPECT_TRUE(SamePixels(*Paste(Clip).Bitmap, *Picture(5, 3, 0x0000FF)));
    EXPECT_EQ(slow.Asked.size(), 1);

    // The program's own type first: nothing more is asked after it.
    const TSlowData& own = Offer(QStringList{CVClipboardFormat} + kFourTypes, kNoAnswerMs);
    EXPECT_EQ(Paste(Clip).Error, kClipboardNoAnswer);
    EXPECT_EQ(own.Asked, QStringList{CVClipboardFormat});

    // A copy waits once too, and starts a history of its own.
    const std::shared_ptr<QStringList> copiedAsked = Offer(kFourTypes, kNoAnswerMs).AskedLog;
    Clip.CopyBitmapNoTag(Picture(2, 2, 0x111111).get());
    EXPECT_EQ(copiedAsked->size(), 1);
    EXPECT_EQ(Clip.ItemInfos().size(), 1u);

    const TSlowData& direct = Offer(kFourTypes, kNoAnswerMs);
    EXPECT_THROW(ReadClipboardImage(direct), EClipboardNoAnswer);
    // Once silent, an offer asks nothing more.
    TClipboardOffer offer(direct);
    EXPECT_TRUE(offer.Fetch("image/png").isEmpty());
    ASSERT_TRUE(offer.Silent());
    const qsizetype asked = direct.Asked.size();
    EXPECT_TRUE(offer.Fetch("image/bmp").isEmpty());
    EXPECT_EQ(direct.Asked.size(), asked);
}
