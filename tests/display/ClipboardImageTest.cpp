// The program's clipboard as other programs on the X11 display see it: the newest picture as PNG and
// the whole history in the private format, both made when xclip asks for them; and a picture put
// there by xclip pasted into the program.
#include "ClipboardFrame.h"
#include "StreamedPng.h"

#include "shell/CVClipbrd.h"
#include "shell/FrameFixture.h"

#include "image/PicSelection.h"
#include "picwin/CVPicChildWn.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// A picture whose every pixel differs from its neighbours, in W x H.
std::unique_ptr<TBitmap> Pattern(int W, int H, uint8_t Seed)
{
    auto b = std::make_unique<TBitmap>(W, H, pf24bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b->Row24(y)[x] = TRGBTriple{uint8_t(x * 7 + Seed), uint8_t(y * 13), uint8_t((x ^ y) + Seed)};
    return b;
}

// W x H of random bytes: no file of it is smaller than its pixels.
std::unique_ptr<TBitmap> Noise(int W, int H)
{
    auto b = std::make_unique<TBitmap>(W, H, pf24bit);
    std::mt19937 random(7);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b->Row24(y)[x] = TRGBTriple{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    return b;
}

bool SamePixels(const TBitmap& A, const QImage& B)
{
    if (A.Width() != B.width() || A.Height() != B.height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const TColor c = A.GetPixel(x, y);
            if (B.pixel(x, y) != qRgb(GetRValue(c), GetGValue(c), GetBValue(c)))
                return false;
        }
    return true;
}

// Runs xclip with Args on the clipboard selection while this program's event loop serves its
// requests; its standard output, or a test failure.
QByteArray RunXclip(const QStringList& Args, const QByteArray& Input = {})
{
    QProcess xclip;
    xclip.start("xclip", QStringList{"-selection", "clipboard"} + Args);
    EXPECT_TRUE(xclip.waitForStarted(5000)) << "xclip is needed for this test";
    if (!Input.isEmpty()) {
        xclip.write(Input);
        xclip.closeWriteChannel();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000))
        << Args.join(' ').toStdString();
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return xclip.readAllStandardOutput();
}

// Has xclip serve the PNG file Png on the clipboard until another program takes it; -quiet keeps it
// in the foreground, a child of this test.
void ServePng(QProcess& Xclip, const QByteArray& Png)
{
    Xclip.start("xclip", {"-selection", "clipboard", "-quiet", "-t", "image/png", "-i"});
    ASSERT_TRUE(Xclip.waitForStarted(5000)) << "xclip is needed for this test";
    Xclip.write(Png);
    Xclip.closeWriteChannel();
}

// Has xclip serve Image as PNG, as ServePng does.
void ServeAsPng(QProcess& Xclip, const QImage& Image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Image.save(&buffer, "PNG"));
    ServePng(Xclip, png);
}

// The action of Title in the submenu Sub of the menu bar's Menu, as a user finds it.
QAction* MenuAction(QMenuBar& Bar, const QString& Menu, const QString& Sub, const QString& Title)
{
    const auto find = [](const QList<QAction*>& Actions, const QString& Text) -> QAction* {
        for (QAction* action : Actions)
            if (action->text().remove('&') == Text)
                return action;
        return nullptr;
    };
    QAction* menu = find(Bar.actions(), Menu);
    QAction* sub = menu && menu->menu() ? find(menu->menu()->actions(), Sub) : nullptr;
    return sub && sub->menu() ? find(sub->menu()->actions(), Title) : nullptr;
}

void EndXclip(QProcess& Xclip)
{
    if (Xclip.state() != QProcess::NotRunning) {
        Xclip.kill();
        Xclip.waitForFinished(3000);
    }
}

// Each case starts from an empty clipboard: the history a case reads is only what it copied itself,
// not what an earlier case left there.
class ClipboardOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->mimeData()->formats().isEmpty(); }, 5000));
    }
};

} // namespace

TEST_F(ClipboardOnTheDisplay, OtherProgramsGetTheNewestPictureAndTheHistory)
{
    TQtSystemClipboard system;
    TCVClipboard clip(system);
    const auto older = Pattern(31, 17, 0), newer = Pattern(45, 23, 90);
    clip.CopyBitmap(older.get(), clRed);
    clip.CopyBitmapNoTag(newer.get());

    // The picture goes out in the formats made here, and in no other image type (Qt would make
    // those on the GUI thread).
    const QStringList targets = QString::fromLatin1(RunXclip({"-t", "TARGETS", "-o"})).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(targets.contains(CVClipboardFormat)) << targets.join(' ').toStdString();
    QStringList images = targets.filter("image/");
    images.sort();
    EXPECT_EQ(images, (QStringList{"image/bmp", "image/png"}));

    for (const char* format : {"PNG", "BMP"}) {
        const QImage image = QImage::fromData(RunXclip({"-t", "image/" + QString(format).toLower(), "-o"}), format);
        ASSERT_FALSE(image.isNull()) << format;
        EXPECT_TRUE(SamePixels(*newer, image.convertToFormat(QImage::Format_RGB32))) << format;
    }

    // The history, newest first, each picture with its tag.
    const QByteArray block = RunXclip({"-t", CVClipboardFormat, "-o"});
    struct TSeen {
        TColor Tag;
        std::unique_ptr<TBitmap> Picture;
    };
    std::vector<TSeen> seen;
    ASSERT_TRUE(TCVClipboardStream::VisitBlock(reinterpret_cast<const uint8_t*>(block.constData()), block.size(),
                                               [&](uint32_t, TColor Tag, const uint8_t* Picture, int64_t Size) {
                                                   TBytesStream stream(Picture, Size);
                                                   auto b = std::make_unique<TBitmap>();
                                                   ReadBMP(stream, *b);
                                                   seen.push_back({Tag, std::move(b)});
                                               }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Tag, -1);
    EXPECT_TRUE(SamePixels(*seen[0].Picture, newer->AsQImage().convertToFormat(QImage::Format_RGB32)));
    EXPECT_EQ(seen[1].Tag, clRed);
    EXPECT_TRUE(SamePixels(*seen[1].Picture, older->AsQImage().convertToFormat(QImage::Format_RGB32)));
}

// Files larger than one X request go out in many steps (INCR), served by the event loop.
TEST_F(ClipboardOnTheDisplay, ALargePictureArrivesWhole)
{
    TQtSystemClipboard system;
    TCVClipboard clip(system);
    const auto picture = Noise(3000, 2100);
    clip.CopyBitmapNoTag(picture.get());
    for (const char* format : {"PNG", "BMP"}) {
        const QByteArray bytes = RunXclip({"-t", "image/" + QString(format).toLower(), "-o"});
        EXPECT_GT(bytes.size(), 16 << 20) << format << ": small enough for one request";
        const QImage image = QImage::fromData(bytes, format);
        ASSERT_FALSE(image.isNull()) << format;
        EXPECT_TRUE(SamePixels(*picture, image.convertToFormat(QImage::Format_RGB32))) << format;
    }
}

TEST_F(ClipboardOnTheDisplay, APictureFromAnotherProgramPastes)
{
    TQtSystemClipboard system;
    TCVClipboard clip(system);
    const auto mine = Pattern(8, 8, 5);
    clip.CopyBitmapNoTag(mine.get());

    const auto theirs = Pattern(29, 19, 200);
    QProcess xclip;
    ServeAsPng(xclip, theirs->AsQImage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.GetPriorityFormat() == ccBitmap; }, 10000));

    TBitmap pasted;
    TColor tag = 0;
    clip.PasteBitmap(&pasted, tag);
    EXPECT_EQ(tag, -1);
    EXPECT_TRUE(SamePixels(pasted, theirs->AsQImage().convertToFormat(QImage::Format_RGB32)));

    // A copy now starts a history of two: the new picture, then theirs.
    clip.CopyBitmapNoTag(mine.get());
    std::vector<int> widths;
    clip.EnumItems([&](uint32_t, TBitmap& Bitmap, TColor, bool&) { widths.push_back(Bitmap.Width()); });
    EXPECT_EQ(widths, (std::vector<int>{8, 29}));
    // Taking the clipboard ended xclip.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EndXclip(xclip);
}

// A picture with transparency, as a web browser copies a logo, comes in on white paper: a 24-bit
// picture has no transparency, and the colours stored under transparent pixels are mostly black.
class PasteOnTheDisplay : public ClipboardFrameFixture {};

TEST_F(PasteOnTheDisplay, ATransparentPictureFromAnotherProgramPastesAsANewPictureOnWhite)
{
    StartFrame(QSize(700, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));

    QImage logo(3, 2, QImage::Format_ARGB32);
    logo.setPixel(0, 0, qRgba(0, 0, 0, 0));
    logo.setPixel(1, 0, qRgba(255, 0, 0, 128));
    logo.setPixel(2, 0, qRgba(20, 90, 200, 255));
    logo.setPixel(0, 1, qRgba(0, 255, 0, 0));
    logo.setPixel(1, 1, qRgba(0, 0, 0, 64));
    logo.setPixel(2, 1, qRgba(255, 255, 255, 255));
    const TColor want[2][3] = {{RGB(255, 255, 255), RGB(255, 127, 127), RGB(20, 90, 200)},
                               {RGB(255, 255, 255), RGB(191, 191, 191), RGB(255, 255, 255)}};
    QProcess xclip;
    ServeAsPng(xclip, logo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CVClipboard->GetPriorityFormat() == ccBitmap; }, 10000));

    // The command is enabled once the frame has heard of the clipboard's change.
    QAction* paste = Main->Action("ActPasteAsNew");
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste->isEnabled(); }, 5000));
    paste->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->ActivePicChild() != nullptr; }, 5000));
    TCVPicChildWin* pasted = Main->ActivePicChild();
    const TBitmap& picture = pasted->Picture();
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const TColor got = picture.GetPixel(x, y);
            EXPECT_NEAR(GetRValue(got), GetRValue(want[y][x]), 1) << x << ", " << y;
            EXPECT_NEAR(GetGValue(got), GetGValue(want[y][x]), 1) << x << ", " << y;
            EXPECT_NEAR(GetBValue(got), GetBValue(want[y][x]), 1) << x << ", " << y;
        }
    EndXclip(xclip);
}

// Pasted into a picture with Ctrl+V, the same kind of picture lets the picture show where it is
// fully transparent; partly transparent pixels are laid on white.
TEST_F(PasteOnTheDisplay, ATransparentPictureFromAnotherProgramPastedIntoAPictureLetsItShowThrough)
{
    StartFrame(QSize(700, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    const TColor under = RGB(10, 200, 30);
    ASSERT_TRUE(Main->NewPicture(30, 20, under));
    TCVPicChildWin* pic = Main->ActivePicChild();
    ASSERT_NE(pic, nullptr);

    // Fully transparent but for a red pixel at half alpha and an opaque blue one.
    QImage logo(4, 3, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 0, 0));
    logo.setPixel(1, 1, qRgba(255, 0, 0, 128));
    logo.setPixel(2, 1, qRgba(20, 90, 200, 255));
    QProcess xclip;
    ServeAsPng(xclip, logo);
    QAction* paste = Main->Action("ActPasteIntoPic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste->isEnabled(); }, 10000));
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    QTest::keyClick(Main.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pic->Selection() != nullptr; }, 5000));
    TXBitmap merged;
    const TBitmap& shown = pic->SavedPicture(merged);
    int seen = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            seen += shown.GetPixel(x, y) == under;
    EXPECT_EQ(seen, 30 * 20 - 2);
    const TColor red = shown.GetPixel(1, 1), blue = shown.GetPixel(2, 1);
    EXPECT_NEAR(GetRValue(red), 255, 1);
    EXPECT_NEAR(GetGValue(red), 127, 1);
    EXPECT_NEAR(GetBValue(red), 127, 1);
    EXPECT_EQ(blue, RGB(20, 90, 200));
    pic->SetModified(false);
    EndXclip(xclip);
}

// Runs an ImageMagick tool; its standard error, which carries compare's count.
QByteArray RunMagick(const QString& Tool, const QStringList& Args)
{
    QProcess run;
    run.start(Tool, Args);
    EXPECT_TRUE(run.waitForFinished(30000)) << Tool.toStdString();
    EXPECT_LE(run.exitCode(), 1) << Tool.toStdString() << ": " << run.readAllStandardError().toStdString();
    return run.readAllStandardError().trimmed();
}

// A see-through selection (another program's picture pasted with Ctrl+V, floating) copied with Ctrl+C
// goes to other programs as a PNG fully transparent exactly where the selection is clear and opaque in
// its own colours elsewhere, as ImageMagick makes it of the same picture; that PNG alone, offered back
// by xclip and pasted into another picture with Ctrl+V, lets the picture show through again.
TEST_F(PasteOnTheDisplay, ASeeThroughSelectionGoesToOtherProgramsSeeThroughAndComesBack)
{
    StartFrame(QSize(700, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 7 x 5 of blue, its left column and three pixels inside fully transparent; opaque black, white
    // and the next colour up from black, and red at alpha 100 (laid on white: 255, 155, 155).
    QImage logo(7, 5, QImage::Format_ARGB32);
    logo.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 5; ++y)
        logo.setPixel(0, y, qRgba(0, 0, 0, 0));
    for (const auto& [x, y] : {std::pair{3, 1}, std::pair{3, 2}, std::pair{6, 0}})
        logo.setPixel(x, y, qRgba(0, 0, 0, 0));
    logo.setPixel(1, 0, qRgb(0, 0, 0));
    logo.setPixel(2, 0, qRgb(1, 0, 0));
    logo.setPixel(5, 4, qRgb(255, 255, 255));
    logo.setPixel(2, 3, qRgba(255, 0, 0, 100));
    ASSERT_TRUE(logo.save(dir.filePath("logo.png"), "PNG"));
    const auto pasteWithCtrlV = [&](TCVPicChildWin* Pic) {
        QAction* paste = Main->Action("ActPasteIntoPic");
        ASSERT_TRUE(QTest::qWaitFor([&] { return CVClipboard->GetPriorityFormat() == ccBitmap && paste->isEnabled(); },
                                    10000));
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        QTest::keyClick(Main.get(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Pic->Selection() != nullptr; }, 5000));
        ASSERT_TRUE(Pic->Selection()->HasMask());
    };

    ASSERT_TRUE(Main->NewPicture(30, 20, RGB(10, 200, 30)));
    TCVPicChildWin* pic = Main->ActivePicChild();
    QProcess xclip;
    ServeAsPng(xclip, logo);
    ASSERT_NO_FATAL_FAILURE(pasteWithCtrlV(pic));
    TBitmap picture;
    picture.Assign(&pic->Selection()->Picture());
    TBool2DArray mask;
    mask.Assign(pic->Selection()->Mask());
    QTest::keyClick(Main.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CVClipboard->GetPriorityFormat() == ccCanvello; }, 5000));
    EndXclip(xclip);

    // What another program pastes: the picture less its clear left column.
    const QByteArray png = RunXclip({"-t", "image/png", "-o"});
    const QImage seen = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(seen.size(), QSize(6, 5));
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), seen.size());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const QRgb in = logo.pixel(x + 1, y);
            const QRgb want = qAlpha(in) == 0   ? 0
                              : qAlpha(in) == 100 ? qRgb(255, 155, 155)
                                                  : qRgb(qRed(in), qGreen(in), qBlue(in));
            const QRgb got = seen.pixel(x, y);
            EXPECT_EQ(qAlpha(got), qAlpha(want)) << x << ", " << y;
            if (qAlpha(want)) {
                EXPECT_EQ(got, want) << x << ", " << y;
            }
            EXPECT_EQ(mask.Row(y)[x], qAlpha(want) == 0) << x << ", " << y;
        }
    // ImageMagick's own making of the same: the logo trimmed, laid on white where it is not fully
    // transparent, fully transparent where it is; compared with the colours under clear pixels set alike.
    QFile copied(dir.filePath("copied.png"));
    ASSERT_TRUE(copied.open(QIODevice::WriteOnly));
    copied.write(png);
    copied.close();
    const QString convert = QStandardPaths::findExecutable("convert"), compare = QStandardPaths::findExecutable("compare");
    ASSERT_FALSE(convert.isEmpty() || compare.isEmpty()) << "ImageMagick is needed (scripts/setup.sh installs it)";
    RunMagick(convert, {dir.filePath("logo.png"), "-trim", "+repage", "(", "+clone", "-alpha", "extract", "-threshold",
                        "0", ")", "(", "-clone", "0", "-background", "white", "-alpha", "remove", ")", "-delete", "0",
                        "+swap", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-background", "black",
                        "-alpha", "background", dir.filePath("expected.png")});
    RunMagick(convert, {dir.filePath("copied.png"), "-background", "black", "-alpha", "background",
                        dir.filePath("copied-black.png")});
    EXPECT_EQ(RunMagick(compare, {"-metric", "AE", dir.filePath("expected.png"), dir.filePath("copied-black.png"),
                                  "null:"})
                  .toStdString(),
              "0");

    // That PNG alone, offered back by xclip, pasted into another picture.
    const TColor under = RGB(200, 100, 50);
    ASSERT_TRUE(Main->NewPicture(30, 20, under));
    TCVPicChildWin* other = Main->ActivePicChild();
    ASSERT_NE(other, pic);
    ServePng(xclip, png);
    ASSERT_NO_FATAL_FAILURE(pasteWithCtrlV(other));
    const TBool2DArray* again = other->Selection()->Mask();
    ASSERT_EQ(again->Width, mask.Width);
    ASSERT_EQ(again->Height, mask.Height);
    int clear = 0;
    for (int y = 0; y < mask.Height; ++y)
        for (int x = 0; x < mask.Width; ++x) {
            EXPECT_EQ(again->Row(y)[x], mask.Row(y)[x]) << x << ", " << y;
            clear += mask.Row(y)[x];
        }
    EXPECT_EQ(clear, 3);
    TXBitmap merged;
    const TBitmap& shown = other->SavedPicture(merged);
    const TRect at = other->Selection()->Bounds();
    int seenUnder = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            const bool inside = x >= at.Left && x < at.Right && y >= at.Top && y < at.Bottom;
            if (inside && !mask.Row(y - at.Top)[x - at.Left]) {
                EXPECT_EQ(shown.GetPixel(x, y), picture.GetPixel(x - at.Left, y - at.Top)) << x << ", " << y;
            } else {
                seenUnder += shown.GetPixel(x, y) == under;
            }
        }
    EXPECT_EQ(seenUnder, 30 * 20 - (6 * 5 - 3));
    pic->SetModified(false);
    other->SetModified(false);
    EndXclip(xclip);
}

// A picture beyond what Qt's image reader decodes by default (6000 x 6000 RGBA: 144 MB), within the
// program's own limits, chosen from the menus as a user does.
TEST_F(PasteOnTheDisplay, A36MegapixelPictureWithTransparencyPastesAsANewPicture)
{
    StartFrame(QSize(700, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));

    using namespace streamed_png;
    const TRGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255}, halfGreen{0, 255, 0, 128};
    TPngSpec spec;
    spec.W = spec.H = 6000;
    spec.Marks = {{0, 0, red}, {3000, 2999, halfGreen}, {5999, 5999, blue}};
    QProcess xclip;
    ServePng(xclip, StreamedPng(spec));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CVClipboard->GetPriorityFormat() == ccBitmap; }, 10000));

    QAction* paste = MenuAction(*Main->menuBar(), "Edit", "Paste", "Paste as New Picture");
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paste->isEnabled(); }, 5000));
    paste->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->ActivePicChild() != nullptr; }, 20000))
        << (UI.Messages.empty() ? "no message" : UI.Messages.back().Text);
    const TBitmap& picture = Main->ActivePicChild()->Picture();
    ASSERT_EQ(picture.Width(), 6000);
    ASSERT_EQ(picture.Height(), 6000);
    const struct {
        int X, Y;
        TColor Want;
    } pixels[] = {{0, 0, RGB(255, 0, 0)}, {5999, 5999, RGB(0, 0, 255)}, {3000, 2999, RGB(127, 255, 127)},
                  {1, 0, clWhite}, {5999, 0, clWhite}, {2999, 2999, clWhite}};
    for (const auto& p : pixels) {
        const TColor got = picture.GetPixel(p.X, p.Y);
        EXPECT_NEAR(GetRValue(got), GetRValue(p.Want), 1) << p.X << ", " << p.Y;
        EXPECT_NEAR(GetGValue(got), GetGValue(p.Want), 1) << p.X << ", " << p.Y;
        EXPECT_NEAR(GetBValue(got), GetBValue(p.Want), 1) << p.X << ", " << p.Y;
    }
    EndXclip(xclip);
}
