// The adjustment dialogs: the preview copy's size, the remembered position, the previews on the
// picture window with Cancel and OK, the clamped values the edits show, and OK's refusals.
#include "FakePicHost.h"
#include "TypeKeys.h"
#include "dialogs/AdjustDlgs.h"
#include "dialogs/RotateDlg.h"

#include "controls/XSpinEdits.h"
#include "globals/CVGlobal.h"
#include "image/EffectsBitmap.h"
#include "image/PicSelection.h"
#include "picwin/CVPicChildWn.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace {

// Records each message text in order and answers mrOk at once, so a dialog that refuses OK goes on
// without a modal box. The refusal checks then compare Messages against exactly one expected
// string.
struct TFakeUIServices : IUIServices {
    std::vector<std::string> Messages;
    TModalResult MessageDlg(QWidget*, const std::string& Text, TMsgDlgType, unsigned) override
    {
        Messages.push_back(Text);
        return mrOk;
    }
};

// Every pixel of B, for comparing pictures.
std::vector<TColor> PixelsOf(const TBitmap& B)
{
    // Collects pixels row by row, top row first. A 2 x 2 picture gives (0,0), (1,0), (0,1), (1,1).
    // Equal vectors therefore mean equal pixels in the same order.
    std::vector<TColor> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            out.push_back(B.Canvas().Pixels(x, y));
    return out;
}

// gtest builds a new fixture for each test, so each test gets its own empty temporary config
// directory and its own fake services.
class AdjustDialogs : public ::testing::Test {
protected:
    // InitCVGlobal runs before anything else. XDG_CONFIG_HOME then points at the temporary
    // directory, so the position check finds nothing stored at first. The fake UI services are
    // installed last.
    void SetUp() override
    {
        InitCVGlobal();
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
        // The installed services are saved before the fake replaces them, and TearDown puts them
        // back. This keeps the fake from outliving the fixture that owns it.
        FPrevious = InstalledUIServices();
        InstallUIServices(&UI);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the services first, then the config variable.
        InstallUIServices(FPrevious);
        qputenv("XDG_CONFIG_HOME", FOldConfig);
    }

    // A W x H picture with a colour gradient, so that every effect changes it.
    std::unique_ptr<TCVPicChildWin> Window(int W, int H)
    {
        // The new window starts white. The loops then overwrite every pixel. Red is x*7%200+20 and
        // green is y*5%200+20, so both run from 20 to 219 and never reach 0 or 255. Blue is fixed
        // at 90. For example, x=30, y=4 gives red 210%200+20=30 and green 20+20=40.
        auto w = std::make_unique<TCVNewPicChildWin>(nullptr, &Host, "Pic", W, H, clWhite);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                w->Picture().Canvas().SetPixel(x, y, TColor((x * 7 % 200 + 20) | ((y * 5 % 200 + 20) << 8) | (90 << 16)));
        return w;
    }

    // Installed as the UI services for the whole test; OK refusals land in its Messages.
    TFakeUIServices UI;
    TFakeHost Host;
    // The services that were installed before SetUp, restored in TearDown.
    IUIServices* FPrevious = nullptr;
    // Removed with the fixture; XDG_CONFIG_HOME points here during the test.
    QTemporaryDir FConfig;
    // The caller's XDG_CONFIG_HOME, written back in TearDown.
    QByteArray FOldConfig;
};

// ---- Framework --------------------------------------------------------------------------------------

TEST(AdjPreviewSizeTest, LongerSideFillsTheBoxWithoutEnlarging)
{
    // Each case is a picture size and the expected preview size in a 230 x 228 box. 1000 x 500 is
    // limited by width: 230 wide and 500*230/1000 = 115 high. 500 x 1000 is limited by height: 228
    // high and 500*228/1000 = 114 wide. 229 x 1000 gives 229*228/1000 = 52.2, which becomes 52.
    // 100 x 50 already fits and is kept. A side never drops below 1, so 2000 x 1 gives 230 x 1.
    struct Case {
        int W, H, PW, PH;
    } cases[] = {
        {100, 50, 100, 50},   {1000, 500, 230, 115}, {500, 1000, 114, 228}, {300, 300, 230, 230},
        {2000, 1, 230, 1},    {1, 2000, 1, 228},     {1, 1, 1, 1},          {229, 1000, 52, 228},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // The box is 230 wide and 228 high. w and h start at 0, so a call that writes nothing
        // fails every case.
        AdjPreviewSize(c.W, c.H, 230, 228, w, h);
        EXPECT_EQ(w, c.PW) << c.W << " x " << c.H;
        EXPECT_EQ(h, c.PH) << c.W << " x " << c.H;
    }
}

TEST_F(AdjustDialogs, PreviewIsAScaledCopyOfThePicture)
{
    // Each tuple holds the picture size and the expected preview size, matching the AdjPreviewSize
    // cases. 1 x 900 becomes 1 x 228.
    for (auto [W, H, PW, PH] : {std::tuple{1000, 500, 230, 115}, {100, 50, 100, 50}, {2000, 1, 230, 1}, {1, 900, 1, 228}}) {
        auto win = Window(W, H);
        const auto before = PixelsOf(win->Picture());
        TAdjBrightDialog d(nullptr, win.get());
        // The scaled copy, the label showing it and the sizes from AdjPreviewSize all agree.
        EXPECT_EQ(d.Bitmap->Width(), PW);
        EXPECT_EQ(d.Bitmap->Height(), PH);
        EXPECT_EQ(d.AdjImage->size(), QSize(PW, PH));
        // Centred in the panel.
        EXPECT_EQ(d.AdjImage->x(), (d.AdjPanel->width() - PW) / 2);
        // The brightness starts at 10, yet on opening the effects copy is expected to match the
        // plain copy pixel for pixel.
        EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(*d.Bitmap)) << "starts unadjusted";
        EXPECT_EQ(PixelsOf(win->Picture()), before) << "the picture is left alone";
        // Opening a dialog must not start a preview on the picture window.
        EXPECT_FALSE(win->IsPreviewing());
    }
    // An unscaled preview is the picture itself.
    auto win = Window(100, 50);
    // 100 x 50 fits inside 230 x 228, so no scaling happens and the copy keeps the picture's own
    // pixels.
    TAdjBrightDialog d(nullptr, win.get());
    EXPECT_EQ(PixelsOf(*d.Bitmap), PixelsOf(win->Picture()));
}

// The constructor must throw an Exception whose text is SCannotAdjustPicture. FAIL is reached only
// if it returns normally.
TEST_F(AdjustDialogs, MissingPictureWindowIsRefused)
{
    try {
        TAdjBrightDialog d(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), SCannotAdjustPicture);
    }
}

// The position is stored under one shared dialogs key. A gamma dialog writes it and a brightness
// dialog reads it back, so all adjustment dialogs share one remembered place.
TEST_F(AdjustDialogs, PositionIsRememberedAndKeptOnTheScreen)
{
    auto win = Window(40, 30);
    {
        TAdjGammaDialog d(nullptr, win.get());
        EXPECT_FALSE(d.PositionDesigned()) << "nothing stored: centred";
        d.show();
        // geometry() excludes the window frame. The stored 50, 60 is therefore the client area's
        // corner, not the frame's.
        d.setGeometry(QRect(QPoint(50, 60), d.size()));  // the client area's place is kept
        // Cancel alone is enough to store the position.
        d.CancelButton->click();
    }
    {
        TRegistry r;
        // The key is expected to exist now, created by the gamma dialog's close. A default of -1
        // tells a missing value apart from a stored one.
        ASSERT_TRUE(r.OpenKey(SDialogsKey, false));
        EXPECT_EQ(r.ReadInteger("WinLeft", -1), 50);
        EXPECT_EQ(r.ReadInteger("WinTop", -1), 60);
    }
    {
        TAdjBrightDialog d(nullptr, win.get());
        EXPECT_TRUE(d.PositionDesigned());
        // Compared through geometry() again, so the client area comes back exactly where it was
        // left.
        EXPECT_EQ(d.geometry().topLeft(), QPoint(50, 60));
    }
    // Beyond the screen's edges: the whole dialog stays on the screen.
    {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(SDialogsKey, true));
        // Values far past the right edge and above the top edge.
        r.WriteInteger("WinLeft", 100000);
        r.WriteInteger("WinTop", -500);
        r.CloseKey();
    }
    {
        TAdjBrightDialog d(nullptr, win.get());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(d.PositionDesigned());
        // In Qt, x() and y() give the frame's corner. Clamping puts the frame's right edge on the
        // screen's right edge and its top at 0.
        EXPECT_EQ(d.x(), screen.width() - d.frameGeometry().width());
        EXPECT_EQ(d.y(), 0);
    }
    // Either value missing or malformed: centred.
    {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(SDialogsKey, true));
        // WinLeft still holds 100000. One malformed value is enough to fall back to centring.
        r.WriteString("WinTop", "abc");
        r.CloseKey();
        TAdjBrightDialog d(nullptr, win.get());
        EXPECT_FALSE(d.PositionDesigned());
    }
}

TEST_F(AdjustDialogs, MaskedSelectionShowsThePatternAndEffectsLeaveItAlone)
{
    auto win = Window(100, 100);
    // The paste's transparent colour. Pixels of this colour become the selection's mask.
    constexpr TColor kClear = 0x00FF00;
    // Pixels above the diagonal (x > y) are transparent and the rest are 0x604020. So (30, 5) is
    // masked and (5, 30) is solid.
    TBitmap paste(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            paste.Canvas().SetPixel(x, y, x > y ? kClear : TColor(0x604020));
    ASSERT_TRUE(win->PasteBitmap(&paste, kClear));
    ASSERT_TRUE(win->Selection() && win->Selection()->HasMask());

    TAdjBrightDialog d(nullptr, win.get());
    // A masked selection makes the dialog preview the selection with its mask.
    ASSERT_TRUE(d.PreviewMask);
    // At 40 x 40 the selection fits the box unscaled, so its coordinates are the copy's
    // coordinates.
    ASSERT_EQ(d.Bitmap->Width(), 40);
    const TColor hidden = d.Bitmap->Canvas().Pixels(30, 5);
    EXPECT_NE(hidden, kClear) << "the transparent colour is not shown";
    // Only when a non-canvas pattern exists: the masked pixel shows that pattern, tiled across the
    // copy using modulo on its size.
    if (NonCanvasImage && !NonCanvasImage->Empty()) {
        EXPECT_EQ(hidden, NonCanvasImage->Canvas().Pixels(30 % NonCanvasImage->Width(), 5 % NonCanvasImage->Height()));
    }
    EXPECT_EQ(d.Bitmap->Canvas().Pixels(5, 30), TColor(0x604020));

    // Brightness 50 must change the solid pixel and leave the masked one showing the pattern.
    d.BFactorSpin->Editor()->setText("50");
    EXPECT_EQ(d.EffectsBitmap->Canvas().Pixels(30, 5), hidden) << "masked pixels untouched";
    EXPECT_NE(d.EffectsBitmap->Canvas().Pixels(5, 30), TColor(0x604020));
}

TEST_F(AdjustDialogs, ClickOnTheTrackBarJumpsThere)
{
    auto win = Window(30, 30);
    TAdjBrightDialog d(nullptr, win.get());
    // A known width makes x = 190 a fixed spot near the right end, away from the thumb.
    d.MainTrackBar->resize(200, 24);
    const int x = 190;
    ASSERT_FALSE(d.MainTrackBar->PointOnThumb(x, 12));
    const int expected = d.MainTrackBar->PositionAtX(x);
    // Called directly, as a click that misses the thumb would be. The thumb jumps to the position
    // under x.
    d.MainTrackBarMouseUp(x, 12);
    EXPECT_EQ(d.MainTrackBar->Position(), expected);
    // The value is capped at 100, the brightness maximum, even if the bar's position under x is
    // higher.
    EXPECT_EQ(d.Brightness(), std::min(expected, 100));
    EXPECT_EQ(d.BFactorSpin->Text(), IntToStr(d.Brightness()));
}

// Every adjustment dialog opens with its preview whole, at the size it is designed for: the preview
// panel is the preview with the panel's four-pixel border around it (the rotate dialog's panel is
// designed two pixels shorter below), and the preview stands inside the border at its full size,
// unclipped and drawn. The picture has the simple dialogs' box's shape, so that their preview fills the
// box; the rotate dialog's preview is its square box with the picture in the middle.
TEST_F(AdjustDialogs, EveryDialogShowsItsPreviewWhole)
{
    constexpr TColor kPicture = 0x5A28C8;
    // 460 x 456 is exactly twice 230 x 228, so each simple dialog scales it to a full 230 x 228
    // preview.
    auto win = Window(460, 456);
    win->Picture().Canvas().Brush.Color = kPicture;
    win->Picture().Canvas().Brush.Style = bsSolid;
    // A solid fill replaces the gradient, so every preview pixel has one known colour that can be
    // counted.
    win->Picture().Canvas().FillRect(Rect(0, 0, 460, 456));
    struct Case {
        const char* Name;
        // Each case builds a fresh dialog, because the rotate dialog also takes a background
        // colour.
        std::function<std::unique_ptr<TBaseAdjDialog>()> Open;
        QSize Panel, Preview;
    };
    TCVPicChildWin* pic = win.get();
    // Each simple panel side is the preview plus a four-pixel border on both sides: 230+8 = 238
    // and 228+8 = 236. Rotate gives 229+8 = 237 wide and 229+8-2 = 235 high.
    const QSize simplePanel(238, 236), simplePreview(230, 228);
    const Case cases[] = {
        {"brightness", [&] { return std::make_unique<TAdjBrightDialog>(nullptr, pic); }, simplePanel, simplePreview},
        {"gamma", [&] { return std::make_unique<TAdjGammaDialog>(nullptr, pic); }, simplePanel, simplePreview},
        {"blur", [&] { return std::make_unique<TBlurDialog>(nullptr, pic); }, simplePanel, simplePreview},
        {"RGB", [&] { return std::make_unique<TAdjRGBDialog>(nullptr, pic); }, simplePanel, simplePreview},
        {"rotate", [&] { return std::make_unique<TRotateDialog>(nullptr, pic, clWhite); }, QSize(237, 235), QSize(229, 229)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Held through the base type, so the rotate dialog is one of the adjustment dialogs too.
        std::unique_ptr<TBaseAdjDialog> d = c.Open();
        d->show();
        // Waiting for exposure lets layout, painting and visibleRegion settle before anything is
        // measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        EXPECT_EQ(d->AdjPanel->size(), c.Panel);
        const QRect preview = d->AdjImage->geometry();
        EXPECT_EQ(preview, QRect(QPoint(4, 4), c.Preview));
        EXPECT_TRUE(d->AdjPanel->contentsRect().contains(preview)) << "inside the panel's border";
        EXPECT_TRUE(d->AdjImage->isVisible());
        // An empty or partial visible region would mean a sibling or the panel clips the label.
        EXPECT_EQ(d->AdjImage->visibleRegion(), QRegion(d->AdjImage->rect())) << "nothing cuts the preview off";

        // On the grabbed panel the picture's colour covers as many pixels as the scaled picture has,
        // all of them inside the preview.
        const QImage panel = d->AdjPanel->grab().toImage();
        // TColor keeps red, green and blue in separate bytes. The QColor built from them is what
        // the grab shows.
        const QColor picture(GetRValue(kPicture), GetGValue(kPicture), GetBValue(kPicture));
        int inside = 0, outside = 0;
        for (int y = 0; y < panel.height(); ++y)
            for (int x = 0; x < panel.width(); ++x)
                if (panel.pixelColor(x, y) == picture)
                    ++(preview.contains(x, y) ? inside : outside);
        // For the simple dialogs the count is 230*228 = 52440. For rotate it is the scaled copy's
        // own size, with the rest of the square box in the background colour.
        EXPECT_EQ(inside, d->Bitmap->Width() * d->Bitmap->Height());
        EXPECT_EQ(outside, 0);
    }
}

// ---- Brightness -------------------------------------------------------------------------------------

TEST_F(AdjustDialogs, BrightnessShowsTheClampedValueEverywhere)
{
    auto win = Window(60, 40);
    TAdjBrightDialog d(nullptr, win.get());
    EXPECT_EQ(d.windowTitle(), "Adjust Brightness");
    EXPECT_EQ(d.MainLabel->text(), "Brightness (%)");
    EXPECT_EQ(d.PreviewButton->text(), "Pre&view");
    // The defaults are brightness 10, shown as 10 in both the edit and the bar.
    EXPECT_EQ(d.Brightness(), 10);
    EXPECT_EQ(d.BFactorSpin->Text(), "10");
    EXPECT_EQ(d.MainTrackBar->Position(), 10);

    struct Case {
        const char* Typed;
        int Value;
        const char* Shown;
    } cases[] = {{"150", 100, "100"}, {"-20", -20, "-20"}, {"-100", -100, "-100"}, {"-999", -100, "-100"}, {"35", 35, "35"}};
    for (const Case& c : cases) {
        d.BFactorSpin->Editor()->setText(c.Typed);
        EXPECT_EQ(d.Brightness(), c.Value) << c.Typed;
        EXPECT_EQ(d.BFactorSpin->Text(), c.Shown) << c.Typed;
        EXPECT_EQ(d.MainTrackBar->Position(), c.Value) << c.Typed;
        // The small preview shows the effect of the value applied.
        TEffectsBitmap expected;
        expected.AssignBitmap(*d.Bitmap);
        expected.Brighten(c.Value, nullptr);
        EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(expected)) << c.Typed;
    }
    // The track bar drives the edit and the value.
    d.MainTrackBar->SetPosition(-40);
    EXPECT_EQ(d.Brightness(), -40);
    EXPECT_EQ(d.BFactorSpin->Text(), "-40");
    // Text that is not a number changes nothing.
    d.BFactorSpin->Editor()->setText("-");
    EXPECT_EQ(d.Brightness(), -40);
    EXPECT_FALSE(win->IsPreviewing()) << "only Preview touches the picture";
}

// The brightness and RGB edits take three typed characters; -100 comes from the track bar and is
// shown in full.
TEST_F(AdjustDialogs, PercentEditsTakeThreeTypedCharacters)
{
    // Both dialogs share one window. None of the checks preview on the picture.
    auto win = Window(60, 40);
    TAdjBrightDialog bright(nullptr, win.get());
    TAdjRGBDialog rgb(nullptr, win.get());
    struct Case {
        const char* Name;
        TXSpinEdit* Spin;
        TXTrackBar* Bar;
    } cases[] = {{"brightness", bright.BFactorSpin, bright.MainTrackBar},
                 {"red", rgb.RedFactorSpin, rgb.RedTrackBar},
                 {"green", rgb.GreenFactorSpin, rgb.GreenTrackBar},
                 {"blue", rgb.BlueFactorSpin, rgb.BlueTrackBar}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Spin->MaxLength(), 3);
        // The fourth character is refused, so the edit holds -10 and the bar follows it.
        TypeOver(c.Spin->Editor(), "-100");
        EXPECT_EQ(c.Spin->Text(), "-10");
        EXPECT_EQ(c.Bar->Position(), -10);
        // The bar's -100 bypasses the three-character limit and is shown in full.
        c.Bar->SetPosition(-100);
        EXPECT_EQ(c.Spin->Text(), "-100");
        EXPECT_EQ(c.Spin->Value(), -100);
    }
    // After the loop every control was last set to -100 through its bar.
    EXPECT_EQ(bright.Brightness(), -100);
    EXPECT_EQ(std::make_tuple(rgb.Red(), rgb.Green(), rgb.Blue()), std::make_tuple(-100, -100, -100));
}

TEST_F(AdjustDialogs, BrightnessPreviewThenCancelRestoresThePicture)
{
    auto win = Window(60, 40);
    const auto before = PixelsOf(win->Picture());
    TAdjBrightDialog d(nullptr, win.get());
    d.show();
    d.BFactorSpin->Editor()->setText("30");
    d.PreviewButton->click();
    // Preview brightens the real picture, not just the small copy.
    EXPECT_TRUE(win->IsPreviewing());
    EXPECT_NE(PixelsOf(win->Picture()), before);
    d.CancelButton->click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    // What the main window does after a close without OK.
    win->EndPreview();
    EXPECT_EQ(PixelsOf(win->Picture()), before);
    // Neither a preview nor its cancellation leaves an undo step.
    EXPECT_FALSE(win->CanUndo());
}

TEST_F(AdjustDialogs, BrightnessOkCommitsOnce)
{
    auto win = Window(60, 40);
    // Built from the untouched picture before the dialog opens. One brightening by 30 is the only
    // result that matches.
    TEffectsBitmap expected;
    expected.AssignBitmap(win->Picture());
    expected.Brighten(30, nullptr);

    TAdjBrightDialog d(nullptr, win.get());
    d.show();
    d.BFactorSpin->Editor()->setText("30");
    // Two Preview clicks must not stack on the picture.
    d.PreviewButton->click();
    d.PreviewButton->click();
    d.OKButton->click();
    ASSERT_EQ(d.ModalResult(), mrOk);
    // What the main window does after OK.
    win->BrightenPicture(d.Brightness(), false);
    EXPECT_FALSE(win->IsPreviewing());
    // Exactly one undo step, from BrightenPicture itself.
    EXPECT_EQ(win->UndoList().Count(), 1);
    EXPECT_EQ(PixelsOf(win->Picture()), PixelsOf(expected)) << "brightened once, not two or three times";
}

TEST_F(AdjustDialogs, OkRefusesAnInvalidEdit)
{
    auto win = Window(20, 20);
    {
        TAdjBrightDialog d(nullptr, win.get());
        d.show();
        // An empty edit is the invalid input for each of the three dialogs.
        d.BFactorSpin->Editor()->setText("");
        d.OKButton->click();
        EXPECT_EQ(UI.Messages, std::vector<std::string>{SInvalidBrightness});
        EXPECT_TRUE(d.isVisible());
        // A refused OK leaves the result unset and the dialog open.
        EXPECT_EQ(d.ModalResult(), mrNone);
    }
    UI.Messages.clear();
    {
        TAdjGammaDialog d(nullptr, win.get());
        d.show();
        d.GCFactorSpin->Editor()->setText("");
        d.OKButton->click();
        EXPECT_EQ(UI.Messages, std::vector<std::string>{SInvalidCorrection});
        EXPECT_TRUE(d.isVisible());
    }
    UI.Messages.clear();
    {
        TBlurDialog d(nullptr, win.get());
        d.show();
        d.BlurFactorSpin->Editor()->setText("");
        d.OKButton->click();
        EXPECT_EQ(UI.Messages, std::vector<std::string>{SInvalidBlurRadius});
        EXPECT_TRUE(d.isVisible());
    }
}

// ---- Gamma and blur ---------------------------------------------------------------------------------

TEST_F(AdjustDialogs, GammaTrackBarInHundredths)
{
    auto win = Window(50, 50);
    TAdjGammaDialog d(nullptr, win.get());
    EXPECT_EQ(d.windowTitle(), "Gamma Correction");
    EXPECT_EQ(d.MainLabel->text(), "Factor");
    EXPECT_DOUBLE_EQ(d.Gamma(), 1.0);
    // The bar counts hundredths, so position 100 is gamma 1.0 and the maximum of 499 caps gamma at
    // 4.99.
    EXPECT_EQ(d.MainTrackBar->Position(), 100);
    EXPECT_EQ(d.MainTrackBar->Max(), 499);

    d.GCFactorSpin->Editor()->setText(FormatDecimal(2.5, 2));
    EXPECT_DOUBLE_EQ(d.Gamma(), 2.5);
    EXPECT_EQ(d.MainTrackBar->Position(), 250);
    d.MainTrackBar->SetPosition(137);
    EXPECT_DOUBLE_EQ(d.Gamma(), 1.37);
    // A typed value whose hundredths are not exact in binary still lands on its position.
    d.GCFactorSpin->Editor()->setText(FormatDecimal(1.13, 2));
    // 1.13*100 in doubles is just under 113, so the position must be rounded, not truncated.
    EXPECT_EQ(d.MainTrackBar->Position(), 113);
    // Both separators are taken.
    d.GCFactorSpin->Editor()->setText("1.5");
    EXPECT_DOUBLE_EQ(d.Gamma(), 1.5);
    // Beyond the limit: the edit shows what is applied.
    d.GCFactorSpin->Editor()->setText("7");
    // 7 is beyond 4.99 and is clamped to it, as 9 is next.
    EXPECT_DOUBLE_EQ(d.Gamma(), 4.99);
    d.GCFactorSpin->Editor()->setText("9");
    EXPECT_DOUBLE_EQ(d.Gamma(), 4.99);
    EXPECT_EQ(QString::fromStdString(d.GCFactorSpin->Text()), FormatDecimal(4.99, 2));
    TEffectsBitmap expected;
    expected.AssignBitmap(*d.Bitmap);
    // The small preview must match a copy gamma-corrected with the clamped 4.99.
    expected.GammaCorrect(nullptr, 4.99);
    EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(expected));
}

TEST_F(AdjustDialogs, BlurScalesThePreviewRadius)
{
    auto win = Window(920, 100);
    TBlurDialog d(nullptr, win.get());
    EXPECT_EQ(d.windowTitle(), "Blur Picture");
    EXPECT_EQ(d.MainLabel->text(), "Blur Radius");
    // 920 wide scales to 230, so the scale is 0.25.
    EXPECT_DOUBLE_EQ(d.PreviewScale, 230.0 / 920.0);
    // Hundredths again: 2000 is a radius of 20.
    EXPECT_EQ(d.MainTrackBar->Max(), 2000);

    d.BlurFactorSpin->Editor()->setText("4");
    TEffectsBitmap expected;
    expected.AssignBitmap(*d.Bitmap);
    // The preview blurs with the radius times the scale, 4 * 0.25 = 1.0, so it looks like the full
    // picture blurred by 4.
    expected.Blur(nullptr, 4 * 0.25);
    EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(expected));
    EXPECT_EQ(d.MainTrackBar->Position(), 400);
    // A radius of 0 is taken and shows the unblurred picture.
    d.BlurFactorSpin->Editor()->setText("0");
    EXPECT_DOUBLE_EQ(d.BlurRadius(), 0.0);
    EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(*d.Bitmap));
    d.BlurFactorSpin->Editor()->setText("25");
    // 25 is clamped to the maximum radius of 20 and the bar reaches 2000.
    EXPECT_DOUBLE_EQ(d.BlurRadius(), 20.0);
    EXPECT_EQ(d.MainTrackBar->Position(), 2000);
    d.PreviewButton->click();
    // The preview on the picture uses the real radius, not the scaled one.
    EXPECT_TRUE(win->IsPreviewing());
}

// ---- RGB --------------------------------------------------------------------------------------------

TEST_F(AdjustDialogs, RgbTrackBarsAndEditsInStep)
{
    auto win = Window(80, 40);
    TAdjRGBDialog d(nullptr, win.get());
    EXPECT_EQ(d.windowTitle(), "Adjust RGB");
    EXPECT_EQ(d.Red(), 0);
    EXPECT_EQ(d.GreenFactorSpin->Text(), "0");
    // Each channel has its own edit and bar. Setting one leaves the others as they were.
    d.RedFactorSpin->Editor()->setText("-30");
    d.GreenTrackBar->SetPosition(40);
    EXPECT_EQ(d.GreenFactorSpin->Text(), "40");
    EXPECT_EQ(d.Green(), 40);
    d.BlueFactorSpin->Editor()->setText("150");
    EXPECT_EQ(d.Blue(), 100);
    EXPECT_EQ(d.BlueFactorSpin->Text(), "100");
    EXPECT_EQ(d.BlueTrackBar->Position(), 100);
    EXPECT_EQ(d.RedTrackBar->Position(), -30);
    TEffectsBitmap expected;
    expected.AssignBitmap(*d.Bitmap);
    // The three values left after the edits above: -30 typed, 40 from the bar, and 100 clamped
    // from 150.
    expected.AdjustRGB(-30, 40, 100, nullptr);
    EXPECT_EQ(PixelsOf(*d.EffectsBitmap), PixelsOf(expected));

    const auto before = PixelsOf(win->Picture());
    d.show();
    d.PreviewButton->click();
    EXPECT_TRUE(win->IsPreviewing());
    d.CancelButton->click();
    // Restoring after Cancel is left to the window's EndPreview, as with brightness.
    win->EndPreview();
    EXPECT_EQ(PixelsOf(win->Picture()), before);
}

} // namespace
