// Pictures that other programs put on the clipboard, read as the program pastes them: every picture
// within the program's limits whatever its file's pixel format, none beyond them (refused from the
// header, before any pixel is decoded), and the first of several offered types that reads.
#include "ClipboardTestSupport.h"
#include "StreamedPng.h"

#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdRead.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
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

QByteArray Encoded(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&buffer, Format)) << Format;
    return bytes;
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
