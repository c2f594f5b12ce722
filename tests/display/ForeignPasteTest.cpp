// Pastes from another program holding the X11 clipboard (XClipboardOwner, an X client of its own) into
// the real main window, chosen from its commands as a user does: several types offered at once, one of
// them damaged or lying about its size; the program's own type damaged; types under the names other
// programs use; and a hung program that lists its types but never sends them.
#include "EncodedImage.h"
#include "HostilePictures.h"
#include "StreamedPng.h"
#include "XClipboardOwner.h"

#include "picwin/CVPicChildWn.h"
#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdRead.h"
#include "shell/FrameFixture.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

QImage Filled(int W, int H, QRgb Colour)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Colour);
    return image;
}

QByteArray AsBytes(const std::vector<uint8_t>& B)
{
    return QByteArray(reinterpret_cast<const char*>(B.data()), qsizetype(B.size()));
}

// The lie: a BMP whose 40-byte header says W x H at 24 bits, then 100 zero bytes.
QByteArray LyingBmp(int W, int H)
{
    return AsBytes(hostile::BmpClaiming(W, H, false)) + QByteArray(100, '\0');
}

// A private block whose count says Count, holding one item of a 4 x 3 picture.
QByteArray DamagedBlock(int32_t Count)
{
    TBitmap picture(4, 3, pf24bit);
    TMemoryStream item;
    TCVClipboardStream::EncodeItem(item, 7, picture, -1);
    QByteArray block(4, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char(uint32_t(Count) >> (8 * i));
    return block + QByteArray(reinterpret_cast<const char*>(item.Memory()), qsizetype(item.Size()));
}

class ForeignPaste : public FrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        QGuiApplication::clipboard()->clear();
        InitCVClipboard();
        StartFrame(QSize(700, 500));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }
    void TearDown() override
    {
        Owner.reset();
        FrameFixture::TearDown();
        DoneCVClipboard();
    }

    static QStringList Formats()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }

    // Another program takes the clipboard with Offers; waits until the program has heard of it.
    void Offer(std::vector<TXClipboardOwner::TOffer> Offers, TXClipboardOwner::TMode Mode = TXClipboardOwner::TMode::Answer)
    {
        Owner.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return Formats().isEmpty(); }, 5000));
        const QString first = QString::fromStdString(Offers.front().Type);
        Owner = std::make_unique<TXClipboardOwner>(std::move(Offers), Mode);
        ASSERT_TRUE(Owner->Owns()) << Owner->Error();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Formats().contains(first); }, 5000));
        // The frame's commands follow the clipboard's change notice.
        QTest::qWait(50);
    }

    // What Edit > Paste > Paste as New Picture gives: the new picture, or the message shown.
    struct TResult {
        const TBitmap* Picture = nullptr;
        std::string Message;
        double Seconds = 0;
    };
    TResult PasteAsNew()
    {
        TResult result;
        const size_t messages = UI.Messages.size();
        const TCVPicChildWin* before = Main->ActivePicChild();
        QElapsedTimer clock;
        clock.start();
        Main->Action("ActPasteAsNew")->trigger();
        result.Seconds = clock.nsecsElapsed() / 1e9;
        EXPECT_TRUE(QTest::qWaitFor([&] { return UI.Messages.size() > messages || Main->ActivePicChild() != before; }, 10000))
            << "neither a picture nor a message";
        if (UI.Messages.size() > messages)
            result.Message = UI.Messages.back().Text;
        if (Main->ActivePicChild() != before && Main->ActivePicChild())
            result.Picture = &Main->ActivePicChild()->Picture();
        return result;
    }

    std::unique_ptr<TXClipboardOwner> Owner;
};

} // namespace

// Point 1: the lie refused as File > Open refuses it, nothing allocated for its pixels, the JPEG
// offered after it pasted; alone it is "not valid".
TEST_F(ForeignPaste, ALyingBmpMakesWayForTheJpegOfferedAfterIt)
{
    for (const auto& [w, h] : {std::pair{16000, 16000}, std::pair{65535, 4096}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const QByteArray lie = LyingBmp(w, h);
        ASSERT_LE(lie.size(), 154);
        Offer({{"image/bmp", lie}, {"image/jpeg", Encoded(Filled(64, 48, qRgb(30, 160, 40)), "JPEG")}});
        ASSERT_TRUE(Main->Action("ActPasteAsNew")->isEnabled());
        hostile::ResetPeakResident();
        const int64_t before = hostile::PeakResidentBytes();
        const TResult pasted = PasteAsNew();
        const int64_t rise = hostile::PeakResidentBytes() - before;
        std::printf("lying BMP of %d x %d before a JPEG: pasted in %.3f s, peak memory rose %.1f MB\n", w, h,
                    pasted.Seconds, rise / 1048576.0);
        ASSERT_NE(pasted.Picture, nullptr) << pasted.Message;
        EXPECT_EQ(pasted.Picture->Width(), 64);
        EXPECT_EQ(pasted.Picture->Height(), 48);
        EXPECT_LT(rise, 64 << 20);
        EXPECT_LT(pasted.Seconds, 2.0);

        Offer({{"image/bmp", lie}});
        const TResult alone = PasteAsNew();
        EXPECT_EQ(alone.Picture, nullptr);
        EXPECT_EQ(alone.Message, "Bitmap image is not valid");
    }
}

// Point 2: another program's private block that does not read whole makes way for its PNG; ten items
// at most of a block of thousands.
TEST_F(ForeignPaste, ADamagedPrivateBlockMakesWayForThePng)
{
    const QByteArray png = Encoded(Filled(6, 5, qRgb(200, 20, 20)), "PNG");
    for (const int32_t count : {INT32_MAX, 0, 2}) {
        SCOPED_TRACE(count);
        Offer({{CVClipboardFormat, count ? DamagedBlock(count) : QByteArray(4, '\0')}, {"image/png", png}});
        const TResult pasted = PasteAsNew();
        ASSERT_NE(pasted.Picture, nullptr) << pasted.Message;
        EXPECT_EQ(pasted.Picture->Width(), 6);
        EXPECT_EQ(pasted.Picture->GetPixel(3, 3), RGB(200, 20, 20));
    }
    // Alone it gives the message of Edit > Paste, not the program's inner words.
    Offer({{CVClipboardFormat, DamagedBlock(INT32_MAX)}});
    EXPECT_EQ(PasteAsNew().Message, "Bitmap image is not valid");

    QByteArray many(4, '\0');
    const int32_t count = 3000;
    for (int i = 0; i < 4; ++i)
        many[i] = char(uint32_t(count) >> (8 * i));
    TBitmap small(2, 2, pf24bit);
    for (int i = 0; i < count; ++i) {
        TMemoryStream item;
        TCVClipboardStream::EncodeItem(item, uint32_t(100 + i), small, -1);
        many.append(reinterpret_cast<const char*>(item.Memory()), qsizetype(item.Size()));
    }
    Offer({{CVClipboardFormat, many}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(CVClipboard->ItemInfos().size(), 10u);
    EXPECT_LT(clock.elapsed(), 1000);
}

// Point 4: a hung program listing four types is waited for once, and the message says so.
TEST_F(ForeignPaste, AProgramThatDoesNotAnswerIsWaitedForOnce)
{
    const QByteArray png = Encoded(Filled(6, 5, qRgb(200, 20, 20)), "PNG");
    Offer({{"image/png", png}, {"image/bmp", png}, {"image/jpeg", png}, {"image/gif", png}},
          TXClipboardOwner::TMode::Silent);
    ASSERT_TRUE(Main->Action("ActPasteAsNew")->isEnabled());
    const TResult pasted = PasteAsNew();
    std::printf("a program that does not answer, four types: the message after %.3f s\n", pasted.Seconds);
    EXPECT_EQ(pasted.Picture, nullptr);
    EXPECT_EQ(pasted.Message, kClipboardNoAnswer);
    EXPECT_LT(pasted.Seconds, 7.0);
    int asked = 0;
    for (const char* type : {"image/png", "image/bmp", "image/jpeg", "image/gif"})
        asked += Owner->Requests(type);
    EXPECT_EQ(asked, 1) << "types asked for";
}

// Point 5: types under the names other programs use, read by the one reader; a type nothing here reads
// leaves paste off.
TEST_F(ForeignPaste, EveryTypeReadHereUnderTheNamesProgramsUse)
{
    const QImage picture = Filled(5, 3, qRgb(20, 40, 220));
    const struct {
        const char* Type;
        QByteArray Bytes;
    } cases[] = {
        {"image/x-portable-pixmap", Encoded(picture, "PPM")},
        {"image/vnd.microsoft.icon", Encoded(picture, "ICO")},
        {"image/x-bmp", Encoded(picture, "BMP")},
        {"image/x-ms-bmp", Encoded(picture, "BMP")},
        {"image/jpg", Encoded(picture, "JPEG")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        Offer({{c.Type, c.Bytes}});
        EXPECT_TRUE(Main->Action("ActPasteAsNew")->isEnabled());
        const TResult pasted = PasteAsNew();
        ASSERT_NE(pasted.Picture, nullptr) << pasted.Message;
        EXPECT_EQ(pasted.Picture->Width(), 5);
        EXPECT_EQ(pasted.Picture->Height(), 3);
    }

    // A 6000 x 6000 JPEG offered as image/jpg pastes; one whose header claims 60000 x 60000 is too large.
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.jpg").toStdString();
    hostile::WriteBigJpeg(path, 6000, 6000, [](int X, int Y) { return RGB(X % 256, Y % 256, 90); });
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray big = file.readAll();
    ASSERT_LT(big.size(), 12 << 20);
    Offer({{"image/jpg", big}});
    const TResult pasted = PasteAsNew();
    ASSERT_NE(pasted.Picture, nullptr) << pasted.Message;
    EXPECT_EQ(pasted.Picture->Width(), 6000);
    EXPECT_EQ(pasted.Picture->Height(), 6000);
    Offer({{"image/jpg", AsBytes(hostile::JpegClaiming(60000, 60000, false))}});
    EXPECT_EQ(PasteAsNew().Message, "Picture of 60000 x 60000 pixels is too large");

    Offer({{"image/tiff", QByteArray("II*\0\x08\0\0\0", 8)}});
    ASSERT_TRUE(QTest::qWaitFor([] { return CVClipboard->GetPriorityFormat() == ccOther; }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(Main->Action("ActPasteAsNew")->isEnabled());
    EXPECT_FALSE(Main->Action("ActPasteClever")->isEnabled());
}

// Point 8: several types too large: the message names the best type's picture.
TEST_F(ForeignPaste, SeveralTypesTooLargeNameTheBestTypesPicture)
{
    streamed_png::TPngSpec spec;
    spec.W = spec.H = 70000;
    spec.HeaderOnly = true;
    const QByteArray hugePng = streamed_png::StreamedPng(spec);
    Offer({{"image/jpeg", AsBytes(hostile::JpegClaiming(60000, 60000, false))},
           {"image/x-ms-bmp", AsBytes(hostile::BmpClaiming(66000, 10, false))},
           {"image/png", hugePng}});
    EXPECT_EQ(PasteAsNew().Message, "Picture of 70000 x 70000 pixels is too large");
}
