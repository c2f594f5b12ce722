// The tool panel of the main window: the tool buttons with their cursors and pages, each settings
// control writing its tool variable, the pen-tip masks, the colour panel (spectrum, recent colours,
// swatches, swap, RGB readout) and the text tool's bitmap.
#include "shell/CVToolSettings.h"

#include "FrameFixture.h"

#include "controls/AddTextDlg.h"
#include "controls/AdvancedCombos.h"
#include "controls/ColourSpectrum.h"
#include "controls/RecentColorsGrd.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "controls/XSpinEdits.h"
#include "globals/CVToolVars.h"
#include "image/PicSelection.h"
#include "shell/CVMain.h"
#include "shell/StartUp.h"
#include "shell/UIServices.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// Fixture for the tool panel tests: each test gets a fresh 1000 x 700 main window, and Panel
// points at that window's tool panel.
class ToolPanel : public FrameFixture {
protected:
    void SetUp() override
    {
        // The base set-up must succeed before a frame is started; ASSERT_NO_FATAL_FAILURE ends
        // SetUp here if it failed, so StartFrame never runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        StartFrame(QSize(1000, 700));
        Panel = Main->ToolPanel();
        ASSERT_NE(Panel, nullptr);
    }
    template <typename T>
    T* Control(const char* Name) const
    {
        // Looks the control up by object name among all of Main's descendants and casts it to T. A
        // wrong name or a wrong type both give null with a non-fatal failure naming the control,
        // and callers dereference the result without a further check.
        T* w = dynamic_cast<T*>(Main->findChild<QWidget*>(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // Types Text over the spin's whole text, as the user does.
    void Type(const char* Spin, const char* Text) const
    {
        auto* s = Control<TXSpinEdit>(Spin);
        // Selecting all and deleting first makes the typed text replace the old value rather than
        // append to it, e.g. "7" over "1" gives 7, not 17.
        s->selectAll();
        QTest::keyClick(s, Qt::Key_Backspace);
        // keyClicks sends one key event per character, so the spin sees each step of the edit as
        // it would from the keyboard.
        QTest::keyClicks(s, Text);
    }
    // Chooses entry Index of a combo box, as the user does.
    void Choose(const char* Combo, int Index) const
    {
        auto* c = Control<QComboBox>(Combo);
        c->setCurrentIndex(Index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the signal is emitted here to run the handlers hung on it.
        emit c->activated(Index);
    }
    QToolButton* ToolButton(const char* ActionName) const
    {
        auto* bar = Control<QToolBar>("ToolsToolBar");
        // Goes through the toolbar's own button for the action, so a click on it takes the same
        // path as the user's click; the result is null if the toolbar made no QToolButton for it.
        return qobject_cast<QToolButton*>(bar->widgetForAction(Main->Action(ActionName)));
    }
    TCVPicChildWin* NewPicture(int W = 120, int H = 90)
    {
        // Makes a white picture, 120 x 90 unless given, and returns the active child, which the
        // tests take to be the one just made.
        EXPECT_TRUE(Main->NewPicture(W, H, clWhite));
        return Main->ActivePicChild();
    }
    // Cursors are compared by their pixmaps turned into images.
    static QImage CursorImage(const QCursor& C) { return C.pixmap().toImage(); }

    // Set in SetUp and fetched again whenever a test replaces the frame.
    TToolPanel* Panel = nullptr;
};

// True only for exact black; the tip masks are black on white, so any other colour counts as
// unpainted.
bool Black(const TBitmap& B, int X, int Y) { return B.GetPixel(X, Y) == clBlack; }

// ---- Start-up ---------------------------------------------------------------------------------------

TEST_F(ToolPanel, StartUpSetsColoursMasksAndThePen)
{
    EXPECT_EQ(ForegroundColour, clBlack);
    EXPECT_EQ(BackgroundColour, 0xFFFFFF);
    EXPECT_EQ(BackgroundRGB, (TRGBTriple{255, 255, 255}));
    // The foreground and background swatches mirror the two global colours.
    EXPECT_EQ(Control<TColourShow>("FGColourShow")->Colour(), clBlack);
    EXPECT_EQ(Control<TColourShow>("BGColourShow")->Colour(), 0xFFFFFF);
    // The transparent-colour combo lists the foreground at entry 0 and the background at entry 1.
    auto* trans = Control<TColourComboSel>("TransColCombo");
    ASSERT_EQ(trans->count(), 2);
    EXPECT_EQ(trans->itemText(0).toStdString(), "Foreground Colour");
    EXPECT_EQ(trans->ColourAt(0), clBlack);
    EXPECT_EQ(trans->ColourAt(1), 0xFFFFFF);
    // Entry 1 is current, matching TransparentIsForeground being false: the background is the
    // colour made transparent.
    EXPECT_EQ(trans->currentIndex(), 1);
    EXPECT_FALSE(TransparentIsForeground);
    EXPECT_FALSE(trans->isEnabled()); // the transparent-selection button is up

    EXPECT_EQ(CurrentTool, ctPen);
    EXPECT_EQ(CurrentCursor, crCVPen);
    EXPECT_TRUE(Main->Action("ActPen")->isChecked());
    EXPECT_EQ(Panel->CurrentPageName(), "PenSheet");

    // Asserted, not expected, so the dereferences below never run on a null mask.
    ASSERT_TRUE(PenSettings.Mask && SpecialPenSettings.Mask && SprayCanSettings.Mask);
    EXPECT_EQ(PenSettings.Mask->Width(), 1);
    EXPECT_TRUE(Black(*PenSettings.Mask, 0, 0));
    EXPECT_EQ(SpecialPenSettings.Mask->Width(), 1);
    // The special pen starts with opacity 40 while its setting spin is labelled Tolerance: the
    // label follows the chosen action, and the opacity is kept apart from the tolerance.
    EXPECT_EQ(SpecialPenSettings.Opacity, 40);
    EXPECT_EQ(Control<QLabel>("SpecPenSetting1SpinLabel")->text().toStdString(), "Tolerance");
    EXPECT_EQ(SprayCanSettings.Width, 60);
    EXPECT_EQ(SprayCanSettings.Opacity, 60);
    EXPECT_EQ(SprayCanSettings.Diffusion, 0);
    EXPECT_EQ(SprayCanSettings.Interval, 10);
    // The spray can's tip is round: its corners are out, its middle in.
    ASSERT_EQ(SprayCanSettings.Mask->Width(), 60);
    ASSERT_EQ(SprayCanSettings.Mask->Height(), 60);
    // (0,0) and (59,59) are corners of the 60 x 60 tip, outside the circle; (30,30) is its centre.
    EXPECT_FALSE(Black(*SprayCanSettings.Mask, 0, 0));
    EXPECT_FALSE(Black(*SprayCanSettings.Mask, 59, 59));
    EXPECT_TRUE(Black(*SprayCanSettings.Mask, 30, 30));
    EXPECT_EQ(ShapeSettings.Width, 1);
    // Every tool is ready to use.
    for (const char* name : {"ActPen", "ActFill", "ActMagicWand", "ActAddText"})
        EXPECT_TRUE(Main->Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Control<TXSpinEdit>("PenWidthSpin")->isEnabled());
}

// The tool state is the program's own, not the frame's: a frame made after another starts from the
// start-up values all the same, each as its control shows it.
TEST_F(ToolPanel, AFrameMadeAfterAnotherStartsFromTheStartUpToolState)
{
    // Every piece of tool state is moved off its start-up value first, so the checks after the new
    // frame prove a reset, not an untouched default.
    Main->Action("ActShapes")->trigger();
    Choose("ShapeShapeCombo", 3);
    Choose("ShapeStyleCombo", 1);
    for (const auto& [spin, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"PenWidthSpin", "7"}, {"FillTolerSpin", "40"}, {"SpecPenSetting1Spin", "77"}, {"SpecPenWidthSpin", "9"},
             {"SprayCanWidthSpin", "25"}, {"SprayCanOpacitySpin", "80"}, {"SprayCanDiffusionSpin", "15"},
             {"ShapeWidthSpin", "12"}, {"MagicWandTolerSpin", "30"}})
        Type(spin, text);
    // The button has to be down before the combo choice below, since the combo is disabled while
    // the button is up.
    Control<QToolButton>("TransSelBtn")->click();
    Choose("TransColCombo", 0);
    Main->SetForegroundColour(RGB(10, 20, 30), false);
    Main->SetBackgroundColour(RGB(40, 50, 60), false);
    // Asserted so the test stops if the changes did not take and the checks below would prove
    // nothing.
    ASSERT_TRUE(TransparentSelection && TransparentIsForeground);
    ASSERT_EQ(ShapeSettings.Shape, skCircle);

    // Destroying the frame and starting another one; Panel is fetched again because the old
    // pointer belonged to the destroyed frame.
    Main.reset();
    StartFrame(QSize(1000, 700));
    Panel = Main->ToolPanel();
    // Each spin with its start-up value and a reader of the global it writes. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const struct {
        const char* Spin;
        int Value;
        int (*Read)();
    } spins[] = {
        {"PenWidthSpin", 1, [] { return PenSettings.Width; }},
        {"FillTolerSpin", 0, [] { return FillTolerance; }},
        {"SpecPenSetting1Spin", 0, [] { return SpecialPenSettings.Tolerance; }},
        {"SpecPenWidthSpin", 1, [] { return SpecialPenSettings.Width; }},
        {"SprayCanWidthSpin", 60, [] { return SprayCanSettings.Width; }},
        {"SprayCanOpacitySpin", 60, [] { return SprayCanSettings.Opacity; }},
        {"SprayCanDiffusionSpin", 0, [] { return SprayCanSettings.Diffusion; }},
        {"ShapeWidthSpin", 1, [] { return ShapeSettings.Width; }},
        {"MagicWandTolerSpin", 0, [] { return MagicWandTolerance; }},
    };
    for (const auto& c : spins) {
        SCOPED_TRACE(c.Spin);
        EXPECT_EQ(c.Read(), c.Value);
        // Both the variable and the number its spin shows must be back at the start-up value.
        EXPECT_EQ(Control<TXSpinEdit>(c.Spin)->Value(), c.Value);
    }
    // Not in the table: at start-up the shared setting spin shows the tolerance, so the opacity is
    // checked on its own.
    EXPECT_EQ(SpecialPenSettings.Opacity, 40);
    EXPECT_EQ(ShapeSettings.Shape, skLine);
    EXPECT_EQ(Control<QComboBox>("ShapeShapeCombo")->currentIndex(), 0);
    EXPECT_FALSE(ShapeSettings.Filled);
    EXPECT_EQ(Control<QComboBox>("ShapeStyleCombo")->currentIndex(), 0);
    EXPECT_FALSE(TransparentSelection);
    EXPECT_FALSE(Control<QToolButton>("TransSelBtn")->isChecked());
    EXPECT_FALSE(TransparentIsForeground);
    EXPECT_EQ(ForegroundColour, clBlack);
    EXPECT_EQ(ForegroundRGB, (TRGBTriple{0, 0, 0}));
    EXPECT_EQ(BackgroundColour, 0xFFFFFF);
    EXPECT_EQ(BackgroundRGB, (TRGBTriple{255, 255, 255}));
    EXPECT_EQ(CurrentTool, ctPen);
    EXPECT_EQ(CurrentCursor, crCVPen);
    // The shapes tool draws what its page shows.
    Main->Action("ActShapes")->trigger();
    EXPECT_EQ(CurrentCursor, crCVLine);
}

// ---- Tool buttons -----------------------------------------------------------------------------------

struct TToolCase {
    // Name of the main window's action behind the tool button.
    const char* Action;
    TCVTool Tool;
    // Expected CurrentCursor after the click, compared with ToolCursor images below.
    int16_t Cursor;
    const char* Page; // null: the page before stays
};

TEST_F(ToolPanel, EachToolButtonSetsToolCursorAndPage)
{
    // The dropper appears twice, after the text page and after the magic-wand page, to show it
    // keeps whichever page was showing. The pen comes last so the loop ends at the start-up tool.
    const TToolCase cases[] = {
        {"ActFill", ctFill, crCVFill, "FillSheet"},
        {"ActSpecialPen", ctSpecialPen, crCVPen, "SpecialPenSheet"},
        {"ActSprayCan", ctSprayCan, crCVSprayCan, "SprayCanSheet"},
        {"ActShapes", ctShapes, crCVLine, "ShapesSheet"},
        {"ActAddText", ctAddText, crCVText, "AddTextSheet"},
        {"ActDropper", ctDropper, crCVDropper, nullptr},
        {"ActDrag", ctDrag, crCVDrag, "ZoomSheet"},
        {"ActZoom", ctZoom, crCVZoom, "ZoomSheet"},
        {"ActSelectRect", ctSelectRect, crCVSelectRect, "SelectionSheet"},
        {"ActSelectFreehand", ctSelectFreehand, crCVSelectFreehand, "SelectionSheet"},
        {"ActMagicWand", ctMagicWand, crCVMagicWand, "MagicWandSheet"},
        {"ActDropper", ctDropper, crCVDropper, nullptr},
        {"ActPen", ctPen, crCVPen, "PenSheet"},
    };
    // Two picture windows: both take the tool's cursor.
    TCVPicChildWin* first = NewPicture();
    TCVPicChildWin* second = NewPicture();
    // Two distinct windows, so the cursor check proves it reaches every picture and not just the
    // active one.
    ASSERT_TRUE(first && second && first != second);
    for (const TToolCase& c : cases) {
        SCOPED_TRACE(c.Action);
        // Taken before the click so the cases without a page of their own can be checked against
        // it.
        const std::string pageBefore = Panel->CurrentPageName();
        QToolButton* button = ToolButton(c.Action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(CurrentTool, c.Tool);
        EXPECT_EQ(CurrentCursor, c.Cursor);
        EXPECT_EQ(Panel->CurrentPageName(), c.Page ? std::string(c.Page) : pageBefore);
        EXPECT_TRUE(Main->Action(c.Action)->isChecked());
        // The expectation relies on the enum order: exactly the tools at or after ctSelectRect
        // count as selection tools.
        EXPECT_EQ(Main->IsSelectionTool(), c.Tool >= ctSelectRect);
        for (TCVPicChildWin* pic : {first, second})
            EXPECT_EQ(CursorImage(pic->PictureScrollBox().cursor()), CursorImage(ToolCursor(c.Cursor)));
    }
    // One tool at a time.
    int checked = 0;
    for (const char* name : {"ActPen", "ActFill", "ActSpecialPen", "ActSprayCan", "ActShapes", "ActAddText",
                             "ActDropper", "ActDrag", "ActZoom", "ActSelectRect", "ActSelectFreehand", "ActMagicWand"})
        checked += Main->Action(name)->isChecked();
    // Exactly one pressed after all the clicks: the tool actions exclude each other.
    EXPECT_EQ(checked, 1);
}

TEST_F(ToolPanel, ShapeAndStyleChooseTheShapesCursor)
{
    // The shapes tool is made current first, so CurrentCursor reflects each shape and style chosen
    // below.
    Main->Action("ActShapes")->trigger();
    const struct {
        int Shape, Style;
        TShapeKind Kind;
        int16_t Cursor;
    } cases[] = {
        {1, 0, skSquare, crCVRectLine},     {2, 1, skRectangle, crCVRectFill}, {3, 1, skCircle, crCVCircleFill},
        {4, 0, skEllipse, crCVCircleLine},  {0, 1, skLine, crCVLine},
    };
    for (const auto& c : cases) {
        Choose("ShapeShapeCombo", c.Shape);
        Choose("ShapeStyleCombo", c.Style);
        EXPECT_EQ(ShapeSettings.Shape, c.Kind);
        EXPECT_EQ(ShapeSettings.Filled, c.Style == 1);
        EXPECT_EQ(CurrentCursor, c.Cursor) << c.Shape << "," << c.Style;
    }
    // The shapes button takes the cursor of the shape chosen before.
    Choose("ShapeShapeCombo", 3);
    Choose("ShapeStyleCombo", 0);
    Main->Action("ActPen")->trigger();
    // Back from the pen, the cursor is taken from the stored shape and style, crCVCircleLine here,
    // not the line cursor the tool starts with.
    Main->Action("ActShapes")->trigger();
    EXPECT_EQ(CurrentCursor, crCVCircleLine);
}

// ---- Settings pages ---------------------------------------------------------------------------------

TEST_F(ToolPanel, EachSpinWritesItsVariable)
{
    const struct {
        const char* Spin;
        const char* Text;
        int Expected;
        int (*Read)();
        // Reader of the tip bitmap the spin rebuilds; null where the spin rebuilds none.
        TBitmap* (*Mask)(); // the tip it rebuilds, if any
    } cases[] = {
        {"PenWidthSpin", "7", 7, [] { return PenSettings.Width; }, [] { return PenSettings.Mask.get(); }},
        {"FillTolerSpin", "33", 33, [] { return FillTolerance; }, nullptr},
        {"SpecPenWidthSpin", "9", 9, [] { return SpecialPenSettings.Width; }, [] { return SpecialPenSettings.Mask.get(); }},
        {"SpecPenSetting1Spin", "77", 77, [] { return SpecialPenSettings.Tolerance; }, nullptr},
        {"SprayCanWidthSpin", "25", 25, [] { return SprayCanSettings.Width; }, [] { return SprayCanSettings.Mask.get(); }},
        {"SprayCanOpacitySpin", "80", 80, [] { return SprayCanSettings.Opacity; }, nullptr},
        {"SprayCanDiffusionSpin", "15", 15, [] { return SprayCanSettings.Diffusion; }, nullptr},
        {"ShapeWidthSpin", "12", 12, [] { return ShapeSettings.Width; }, nullptr},
        {"MagicWandTolerSpin", "200", 200, [] { return MagicWandTolerance; }, nullptr},
        // Beyond the range: the spin's own limit.
        {"PenWidthSpin", "900", 500, [] { return PenSettings.Width; }, [] { return PenSettings.Mask.get(); }},
        {"FillTolerSpin", "300", 255, [] { return FillTolerance; }, nullptr},
        {"SprayCanOpacitySpin", "150", 100, [] { return SprayCanSettings.Opacity; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Spin) + " " + c.Text);
        Type(c.Spin, c.Text);
        EXPECT_EQ(c.Read(), c.Expected);
        if (c.Mask) {
            ASSERT_NE(c.Mask(), nullptr);
            // A rebuilt tip is square at the new width, e.g. width 7 gives a 7 x 7 mask.
            EXPECT_EQ(c.Mask()->Width(), c.Expected);
            EXPECT_EQ(c.Mask()->Height(), c.Expected);
        }
    }
}

TEST_F(ToolPanel, TextThatIsNoNumberLeavesTheWidth)
{
    // A valid width first, so the invalid texts below have a value and a tip to leave alone.
    Type("PenWidthSpin", "12");
    ASSERT_EQ(PenSettings.Width, 12);
    for (const char* text : {"", "-", "abc", "1x"}) {
        auto* spin = Control<TXSpinEdit>("PenWidthSpin");
        // Setting the editor's text directly gets past keystroke filtering, so texts that do not
        // parse reach the spin: empty, a lone sign, letters, and a number with trailing junk.
        spin->Editor()->setText(text);
        EXPECT_EQ(PenSettings.Width, 12) << '"' << text << '"';
        // The tip is not rebuilt either: it stays 12 wide.
        EXPECT_EQ(PenSettings.Mask->Width(), 12);
    }
}

TEST_F(ToolPanel, ShapeCombosRebuildTheTips)
{
    Type("PenWidthSpin", "20");
    Choose("PenShapeCombo", tsSquare);
    // y takes 0 and then 19: the top-left and bottom-left corners of the 20 x 20 square tip are
    // both painted.
    for (int y = 0; y < 20; y += 19)
        EXPECT_TRUE(Black(*PenSettings.Mask, 0, y));
    Choose("PenShapeCombo", tsRound);
    // A round tip at width 20 leaves its corner unpainted.
    EXPECT_FALSE(Black(*PenSettings.Mask, 0, 0));
    // A width change keeps the chosen shape.
    Choose("PenShapeCombo", tsSquare);
    Type("PenWidthSpin", "8");
    EXPECT_EQ(PenSettings.Mask->Width(), 8);
    // The 8 x 8 tip is square again, since its corner is painted.
    EXPECT_TRUE(Black(*PenSettings.Mask, 0, 0));

    Type("SpecPenWidthSpin", "20");
    Choose("SpecPenShapeCombo", tsRightSlash);
    // The right slash runs from bottom-left to top-right, so (0,19) is painted and (0,0) is not.
    EXPECT_TRUE(Black(*SpecialPenSettings.Mask, 0, 19));
    EXPECT_FALSE(Black(*SpecialPenSettings.Mask, 0, 0));
    // The pen's own tip is another bitmap.
    EXPECT_TRUE(Black(*PenSettings.Mask, 0, 0));
}

TEST_F(ToolPanel, EveryActionButColourReplaceIsTheOpacitySmudge)
{
    const struct {
        int Index;
        uint8_t Action;
        const char* Label;
        int Max;
    } cases[] = {{1, 1, "Opacity", 100}, {2, 1, "Opacity", 100}, {3, 1, "Opacity", 100}, {0, 0, "Tolerance", 255}};
    auto* spin = Control<TXSpinEdit>("SpecPenSetting1Spin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        Choose("SpecPenActionCombo", c.Index);
        EXPECT_EQ(SpecialPenSettings.Action, c.Action);
        EXPECT_EQ(Control<QLabel>("SpecPenSetting1SpinLabel")->text().toStdString(), c.Label);
        EXPECT_EQ(spin->MaxValue(), c.Max);
        // 999 is over both limits, so the spin clamps to the current action's maximum.
        Type("SpecPenSetting1Spin", "999");
        EXPECT_EQ(spin->Value(), c.Max);
    }
    // The spin wrote each value into its own variable.
    EXPECT_EQ(SpecialPenSettings.Opacity, 100);
    EXPECT_EQ(SpecialPenSettings.Tolerance, 255);
}

TEST_F(ToolPanel, ToleranceAboveTheOpacityRangeSurvivesSwitchingActions)
{
    Choose("SpecPenActionCombo", 0);
    // 200 lies above the opacity maximum of 100.
    Type("SpecPenSetting1Spin", "200");
    ASSERT_EQ(SpecialPenSettings.Tolerance, 200);
    auto* spin = Control<TXSpinEdit>("SpecPenSetting1Spin");
    Choose("SpecPenActionCombo", 1);
    // Switching to an opacity action shows the stored opacity of 40, not the tolerance clamped to
    // 100.
    EXPECT_EQ(spin->Value(), 40);
    Choose("SpecPenActionCombo", 0);
    EXPECT_EQ(spin->Value(), 200);
    // The range change wrote nothing back: the tolerance is still 200 and the opacity still 40.
    EXPECT_EQ(SpecialPenSettings.Tolerance, 200);
    EXPECT_EQ(SpecialPenSettings.Opacity, 40);
    // And through another tool and back.
    Main->Action("ActFill")->trigger();
    Main->Action("ActSpecialPen")->trigger();
    EXPECT_EQ(spin->Value(), 200);
    EXPECT_EQ(SpecialPenSettings.Tolerance, 200);
}

TEST_F(ToolPanel, TransparentSelectionButtonAndColourChoice)
{
    auto* button = Control<QToolButton>("TransSelBtn");
    auto* combo = Control<TColourComboSel>("TransColCombo");
    auto* label = Control<QLabel>("TransColComboLabel");
    // The button toggles: this click turns transparent selection on.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(TransparentSelection);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    // The combo's colour shows whether it can be used: clWindow while on, clBtnFace while off.
    EXPECT_EQ(combo->Color(), clWindow);
    // With entry 1 current, the background is the colour made transparent.
    EXPECT_EQ(SelectionTransparentColour(), BackgroundColour);
    // Unlike Choose, only the current index is set, so TransparentIsForeground must follow a
    // change of current index and not only the activated signal.
    combo->setCurrentIndex(0);
    EXPECT_TRUE(TransparentIsForeground);
    EXPECT_EQ(SelectionTransparentColour(), ForegroundColour);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(TransparentSelection);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(combo->Color(), clBtnFace);
    // -1 stands for no transparent colour while the button is up.
    EXPECT_EQ(SelectionTransparentColour(), -1);
}

// ---- Pen tips -----------------------------------------------------------------------------------------

TEST(TipMask, OnePixelTipIsBlackWhateverTheShape)
{
    // The mask starts 5 x 5 and each shape value is tried, so the 1 x 1 result holds whatever the
    // shape.
    for (int shape : {0, 1, 2, 3, 4, 7}) {
        TBitmap mask(5, 5, pf24bit);
        BuildTipMask(mask, shape, 1);
        ASSERT_EQ(mask.Width(), 1);
        ASSERT_EQ(mask.Height(), 1);
        // Resizing keeps the bitmap's 24-bit pixel format.
        EXPECT_EQ(mask.PixelFormat(), pf24bit);
        EXPECT_TRUE(Black(mask, 0, 0)) << shape;
    }
}

TEST(TipMask, ShapesAtSeveralWidths)
{
    // (x, y) pixels that must be painted (black) or left (white).
    struct TProbe {
        int X, Y;
        bool Painted;
    };
    const struct {
        int Shape, Size;
        std::vector<TProbe> Probes;
    } cases[] = {
        {tsSquare, 2, {{0, 0, true}, {1, 1, true}}},
        {tsSquare, 9, {{0, 0, true}, {8, 0, true}, {0, 8, true}, {8, 8, true}}},
        {tsRound, 2, {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, true}}},
        {tsRound, 9, {{0, 0, false}, {8, 0, false}, {0, 8, false}, {8, 8, false}, {4, 4, true}, {0, 4, true},
                      {8, 4, true}, {4, 0, true}, {4, 8, true}}},
        {tsRound, 40, {{0, 0, false}, {5, 5, false}, {20, 0, true}, {0, 20, true}, {39, 20, true}, {20, 39, true}}},
        // Apex at the top middle, base along the bottom row.
        {tsTriangle, 10, {{0, 0, false}, {9, 0, false}, {5, 0, true}, {0, 9, true}, {9, 9, true}, {5, 5, true},
                          {1, 3, false}, {8, 3, false}}},
        // Band from the top-left to the bottom-right corner (d = 3 at width 20).
        {tsLeftSlash, 20, {{0, 0, true}, {19, 19, true}, {10, 10, true}, {2, 0, true}, {0, 2, true},
                           {19, 0, false}, {0, 19, false}, {10, 2, false}, {2, 10, false}}},
        // Band from the bottom-left to the top-right corner.
        {tsRightSlash, 20, {{0, 19, true}, {19, 0, true}, {10, 9, true}, {0, 0, false}, {19, 19, false},
                            {2, 2, false}, {17, 17, false}}},
        // An unknown shape is round.
        {9, 9, {{0, 0, false}, {4, 4, true}, {0, 4, true}}},
    };
    for (const auto& c : cases) {
        TBitmap mask;
        BuildTipMask(mask, c.Shape, c.Size);
        ASSERT_EQ(mask.Width(), c.Size);
        // The mask is always Size x Size, whatever it held before.
        ASSERT_EQ(mask.Height(), c.Size);
        for (const TProbe& p : c.Probes)
            EXPECT_EQ(Black(mask, p.X, p.Y), p.Painted)
                << "shape " << c.Shape << " size " << c.Size << " at " << p.X << "," << p.Y;
        // Only black and white.
        for (int y = 0; y < c.Size; ++y)
            for (int x = 0; x < c.Size; ++x) {
                const TColor px = mask.GetPixel(x, y);
                ASSERT_TRUE(px == clBlack || px == clWhite) << x << "," << y;
            }
    }
}

TEST(TipMask, PolygonTipsAreSolidBands)
{
    for (int shape : {tsTriangle, tsLeftSlash, tsRightSlash})
        for (int size : {10, 30}) {
            TBitmap mask;
            // Each row is drawn as a string, '#' for black and '.' for white, then checked for a
            // single unbroken run of black.
            BuildTipMask(mask, shape, size);
            for (int y = 0; y < size; ++y) {
                std::string row;
                for (int x = 0; x < size; ++x)
                    row += Black(mask, x, y) ? '#' : '.';
                const size_t first = row.find('#'), last = row.rfind('#');
                // Every row must hold at least one black pixel.
                ASSERT_NE(first, std::string::npos) << "shape " << shape << " size " << size << " row " << y;
                // The first white after the first black must fall right after the last black, or
                // be absent when the run reaches the row's end; e.g. "..##.." has first 2, last 3
                // and its next '.' at 4, while "#.#" fails with '.' at 1.
                EXPECT_EQ(row.find('.', first), last + 1 == row.size() ? std::string::npos : last + 1)
                    << "shape " << shape << " size " << size << " row " << y << ": " << row;
            }
        }
}

TEST(TipMask, RebuildingSmallerLeavesNoOldPixels)
{
    TBitmap mask;
    // A 30-wide square paints every pixel black, so any pixel it leaves behind would show below.
    BuildTipMask(mask, tsSquare, 30);
    BuildTipMask(mask, tsRound, 12);
    ASSERT_EQ(mask.Width(), 12);
    EXPECT_FALSE(Black(mask, 0, 0));
    // (11,11) lay inside the old square; white here means the round tip was drawn on a cleared
    // bitmap.
    EXPECT_FALSE(Black(mask, 11, 11));
    BuildTipMask(mask, tsTriangle, 12);
    // The triangle's top-left corner is white too, so rebuilding clears before each polygon shape
    // as well.
    EXPECT_FALSE(Black(mask, 0, 0));
}

// ---- Colour panel -------------------------------------------------------------------------------------

// The spectrum as the side panel shows it: 66 x 111, its bottom 9 rows the grey band, whole and
// centred in the colour panel, with the RGB readout still in view below it.
TEST_F(ToolPanel, SpectrumIs66By111WithANineRowGreyBand)
{
    auto* spectrum = Control<TColourSpectrum>("ColourSpectrum");
    auto* colours = Control<QWidget>("ColourPanel");
    ASSERT_EQ(spectrum->size(), QSize(66, 111));
    // Grabbing renders the control as the panel shows it.
    const QImage shown = spectrum->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(66, 111));
    auto grey = [&](int X, int Y) {
        const QColor c = shown.pixelColor(X, Y);
        return c.red() == c.green() && c.green() == c.blue();
    };
    // Columns clear of the marker, which black puts on the grey band's left end.
    for (int x = 8; x < 66; ++x) {
        // Rows 102 to 110 are the nine grey rows at the bottom of the 111.
        for (int y = 102; y < 111; ++y)
            EXPECT_TRUE(grey(x, y)) << x << ", " << y;
        // Top and bottom rows of the band match per column, so the grey varies only across x.
        EXPECT_EQ(shown.pixelColor(x, 102), shown.pixelColor(x, 110)) << x;
    }
    EXPECT_FALSE(grey(33, 101)) << "the last hue row";
    // Compares the red channel at x 8 and x 60; for a grey pixel it stands for all three.
    EXPECT_LT(shown.pixelColor(8, 106).red(), shown.pixelColor(60, 106).red()) << "the band runs dark to light";

    // The whole spectrum is visible: nothing of it is clipped.
    EXPECT_EQ(spectrum->visibleRegion().boundingRect(), spectrum->rect());
    const QRect inPanel(spectrum->mapTo(colours, QPoint(0, 0)), spectrum->size());
    // Centred with integer division: a panel 100 wide would give (100 - 66) / 2 = 17.
    EXPECT_EQ(inPanel.left(), (colours->width() - 66) / 2);
    // The readout is hidden until a colour is shown, so it is shown here to check its place.
    Main->ShowColourRGB(RGB(1, 2, 3));
    auto* rgb = Control<QWidget>("RGBPanel");
    // bottom() is the last row inside the spectrum, so the readout starts at or below that row.
    EXPECT_GE(rgb->mapTo(colours, QPoint(0, 0)).y(), inPanel.bottom());
    EXPECT_EQ(rgb->visibleRegion().boundingRect(), rgb->rect()) << "the readout below is not cut off";
}

TEST_F(ToolPanel, SpectrumLeftClickSetsForegroundRightClickBackground)
{
    auto* spectrum = Control<TColourSpectrum>("ColourSpectrum");
    auto* grid = Control<TRecentColorsGrid>("RecentColorsGrid");
    const QPoint a(20, 15), b(40, 50);
    const TColor ca = spectrum->PointToColour(a.x(), a.y());
    const TColor cb = spectrum->PointToColour(b.x(), b.y());
    // A negative colour would mean the point gives no colour; asserting it first keeps the clicks
    // meaningful.
    ASSERT_GE(ca, 0);
    ASSERT_GE(cb, 0);
    // The two points must give different colours, or the right click could not be told from the
    // left.
    ASSERT_NE(ca, cb);
    QTest::mouseClick(spectrum, Qt::LeftButton, {}, a);
    EXPECT_EQ(ForegroundColour, ca);
    // The triple holds the colour's three bytes from the high one to the low one.
    EXPECT_EQ(ForegroundRGB, (TRGBTriple{uint8_t(ca >> 16), uint8_t(ca >> 8), uint8_t(ca)}));
    EXPECT_EQ(Control<TColourShow>("FGColourShow")->Colour(), ca);
    // The transparent-colour combo's foreground entry follows as well.
    EXPECT_EQ(Control<TColourComboSel>("TransColCombo")->ColourAt(0), ca);
    EXPECT_EQ(spectrum->SelectionPoint(), (TPoint{a.x(), a.y()}));
    EXPECT_EQ(grid->GetColour(0), clBlack); // the replaced colour
    QTest::mouseClick(spectrum, Qt::RightButton, {}, b);
    EXPECT_EQ(BackgroundColour, cb);
    EXPECT_EQ(ForegroundColour, ca);
    EXPECT_EQ(Control<TColourShow>("BGColourShow")->Colour(), cb);
    EXPECT_EQ(Control<TColourComboSel>("TransColCombo")->ColourAt(1), cb);
    EXPECT_EQ(spectrum->SelectionPoint(), (TPoint{b.x(), b.y()}));
    // The replaced background, white, goes to the front of the recent colours and pushes black to
    // the second cell.
    EXPECT_EQ(grid->GetColour(0), clWhite);
    EXPECT_EQ(grid->GetColour(1), clBlack);
}

TEST_F(ToolPanel, RecentColoursGridSetsColoursAndMovesTheMarker)
{
    auto* grid = Control<TRecentColorsGrid>("RecentColorsGrid");
    auto* spectrum = Control<TColourSpectrum>("ColourSpectrum");
    // Cells 3 and 4 are seeded so the clicks below pick known colours.
    grid->SetColour(3, 0x0000FF); // red
    grid->SetColour(4, 0x00FF00); // green
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(3, 0).center());
    EXPECT_EQ(ForegroundColour, 0x0000FF);
    EXPECT_EQ(spectrum->Colour(), 0x0000FF);
    // A negative X would mean the spectrum shows no marker; picking a recent colour moves the
    // marker to it.
    EXPECT_GE(spectrum->SelectionPoint().X, 0);
    EXPECT_EQ(grid->GetColour(0), clBlack); // the old foreground went to the front
    // The old foreground went in at the front, moving each cell up by one, so the red from cell 3
    // is now in cell 4.
    EXPECT_EQ(grid->GetColour(4), 0x0000FF);
    grid->SetColour(6, 0x00FF00);
    // The test relies on cell (1, 1) being cell 6, the green just set.
    QTest::mouseClick(grid, Qt::RightButton, {}, grid->CellRect(1, 1).center());
    EXPECT_EQ(BackgroundColour, 0x00FF00);
    EXPECT_EQ(spectrum->Colour(), 0x00FF00);
    EXPECT_EQ(ForegroundColour, 0x0000FF);
}

TEST_F(ToolPanel, SameColourAgainAddsNothingToTheRecentColours)
{
    auto* grid = Control<TRecentColorsGrid>("RecentColorsGrid");
    const std::vector<TColor> before = grid->Colours();
    // Setting the current colours again, black and white, changes neither and adds nothing.
    Main->SetForegroundColour(clBlack, true);
    Main->SetBackgroundColour(clWhite, false);
    EXPECT_EQ(grid->Colours(), before);
    Main->SetForegroundColour(0x123456, true);
    // The second call sets the colour already current, so only the first one pushes the old black
    // to the front.
    Main->SetForegroundColour(0x123456, true);
    EXPECT_EQ(grid->GetColour(0), clBlack);
    // The cell that was first has moved to the second.
    EXPECT_EQ(grid->GetColour(1), before[0]);
}

TEST_F(ToolPanel, SwapExchangesTheColours)
{
    Main->SetForegroundColour(0x102030, true);
    Main->SetBackgroundColour(0x405060, true);
    // A real click on the swap button, so all the mirrors below are updated through the same path
    // as in use.
    QTest::mouseClick(Control<QToolButton>("SwapColoursBut"), Qt::LeftButton);
    EXPECT_EQ(ForegroundColour, 0x405060);
    EXPECT_EQ(BackgroundColour, 0x102030);
    EXPECT_EQ(ForegroundRGB, (TRGBTriple{0x40, 0x50, 0x60}));
    EXPECT_EQ(BackgroundRGB, (TRGBTriple{0x10, 0x20, 0x30}));
    EXPECT_EQ(Control<TColourShow>("FGColourShow")->Colour(), 0x405060);
    EXPECT_EQ(Control<TColourShow>("BGColourShow")->Colour(), 0x102030);
    auto* combo = Control<TColourComboSel>("TransColCombo");
    // The transparent-colour combo swaps its two entries too.
    EXPECT_EQ(combo->ColourAt(0), 0x405060);
    EXPECT_EQ(combo->ColourAt(1), 0x102030);
}

TEST_F(ToolPanel, SwatchClickRunsTheColourDialogWithThePanelLowered)
{
    auto* fg = Control<TColourShow>("FGColourShow");
    // The swatch sits in a bevelled panel; that panel's bevel is what the dialog lowers.
    auto* panel = dynamic_cast<TXPanel*>(fg->parentWidget());
    ASSERT_NE(panel, nullptr);
    TBevelCut outerDuring = bvNone;
    QColor shown;
    // The dialog hook stands in for the user: it records the bevel and the colour the dialog
    // opened with, picks a colour and accepts by returning true.
    UI.OnDialog = [&](QDialog& D) {
        auto* dialog = dynamic_cast<QColorDialog*>(&D);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return false;
        // Read while the dialog is open, before the click returns.
        outerDuring = panel->BevelOuter();
        shown = dialog->currentColor();
        dialog->setCurrentColor(QColor(10, 20, 30));
        return true;
    };
    QTest::mouseClick(fg, Qt::LeftButton);
    EXPECT_EQ(outerDuring, bvLowered);
    // The dialog opens on the current foreground, black.
    EXPECT_EQ(shown, QColor(0, 0, 0));
    EXPECT_EQ(ForegroundColour, RGB(10, 20, 30));
    // Both bevels are raised again once the dialog closes.
    EXPECT_EQ(panel->BevelOuter(), bvRaised);
    EXPECT_EQ(panel->BevelInner(), bvRaised);
    // Cancelled: nothing changes.
    UI.OnDialog = nullptr;
    QTest::mouseClick(Control<TColourShow>("BGColourShow"), Qt::LeftButton);
    EXPECT_EQ(BackgroundColour, clWhite);
}

TEST_F(ToolPanel, RGBReadoutShowsAndHides)
{
    auto* rgb = Control<QWidget>("RGBPanel");
    auto* swatch = Control<TColourShow>("ColourShow");
    auto text = [this](const char* Label) { return Control<QLabel>(Label)->text().toStdString(); };
    // The readout starts hidden.
    EXPECT_TRUE(rgb->isHidden());
    Main->ShowColourRGB(RGB(12, 200, 7));
    EXPECT_FALSE(rgb->isHidden());
    EXPECT_EQ(text("RedLabel"), "R: 12");
    EXPECT_EQ(text("GreenLabel"), "G: 200");
    EXPECT_EQ(text("BlueLabel"), "B: 7");
    // The small swatch in the readout shows the colour too.
    EXPECT_EQ(swatch->Colour(), RGB(12, 200, 7));
    // No colour changes nothing.
    Main->ShowColourRGB(-1);
    // The readout keeps its last colour and text.
    EXPECT_EQ(swatch->Colour(), RGB(12, 200, 7));
    EXPECT_EQ(text("RedLabel"), "R: 12");
    Main->HideColourRGB();
    EXPECT_TRUE(rgb->isHidden());
    // Hovering the spectrum shows the colour under the mouse.
    auto* spectrum = Control<TColourSpectrum>("ColourSpectrum");
    // Sent straight to the control: QTest::mouseMove sends nothing when the cursor already stood there.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), spectrum->mapToGlobal(QPointF(30, 30)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // With no button pressed, a move over the spectrum shows the readout and the colour at that
    // point.
    QCoreApplication::sendEvent(spectrum, &move);
    EXPECT_FALSE(rgb->isHidden());
    EXPECT_EQ(swatch->Colour(), spectrum->PointToColour(30, 30));
    // Leaving it hides the readout.
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), spectrum->mapToGlobal(QPointF(30, 30)));
    QCoreApplication::sendEvent(spectrum, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(spectrum, &leave);
    EXPECT_TRUE(rgb->isHidden());
    // Entering a swatch shows its colour.
    Main->SetBackgroundColour(RGB(1, 2, 3), false);
    auto* bg = Control<TColourShow>("BGColourShow");
    QCoreApplication::sendEvent(bg, &enter);
    EXPECT_FALSE(rgb->isHidden());
    // Only the blue label is read; 3 is the blue part of RGB(1, 2, 3).
    EXPECT_EQ(text("BlueLabel"), "B: 3");
    // The same leave event is sent to the swatch, so leaving a swatch hides the readout too.
    QCoreApplication::sendEvent(bg, &leave);
    EXPECT_TRUE(rgb->isHidden());
}

TEST_F(ToolPanel, CollapsedSidePanelShowsBothColoursOnItsBar)
{
    // In TColor the low byte is red, so 0x0000FF is drawn as QColor(255, 0, 0) and 0x00FF00 as
    // green.
    Main->SetForegroundColour(0x0000FF, false);
    Main->SetBackgroundColour(0x00FF00, false);
    TCollapsingPanel* side = Main->SideBarPanel();
    // Samples the bar's centre column, half a bar width down from its top, plus DY: the foreground
    // square sits at DY 0, the background at DY w - 2.
    auto colourAt = [side](int DY) {
        const TRect bar = side->SizingBarRect();
        const int w = bar.Width();
        return side->grab().toImage().pixelColor(bar.Left + w / 2, bar.Top + w / 2 + DY);
    };
    // Expanded, the bar shows no colour square at that point.
    EXPECT_NE(colourAt(0), QColor(255, 0, 0)); // expanded: a plain bar
    side->SetExpanded(false);
    ASSERT_FALSE(side->Expanded());
    const int w = side->SizingBarRect().Width();
    EXPECT_EQ(colourAt(0), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(w - 2), QColor(0, 255, 0));
    // A new colour shows on the collapsed bar at once.
    Main->SetForegroundColour(0xFF0000, false);
    // 0xFF0000 in TColor order is blue.
    EXPECT_EQ(colourAt(0), QColor(0, 0, 255));
}

// ---- Text tool ----------------------------------------------------------------------------------------

TFont TextFont(TColor Colour, int Size = 28)
{
    TFont f;
    // Bold italic text with curves and slants gives edges where any smoothing would show.
    f.Name = "DejaVu Sans";
    f.Size = Size;
    f.Color = Colour;
    f.Style = fsBold | fsItalic;
    return f;
}

TEST(TextBitmap, KeyColourAndNoBlendedPixels)
{
    const struct {
        TColor Font, Key;
    } cases[] = {{0x2040E0, clWhite}, {clWhite, clBlack}, {clBlack, clWhite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Font);
        std::unique_ptr<TBitmap> bmp = RenderTextBitmap("Swirly & curvy\nQ@g", TextFont(c.Font));
        ASSERT_FALSE(bmp->Empty());
        // The bitmap's brush holds the key, the colour its background was filled with.
        EXPECT_EQ(bmp->Canvas().Brush.Color, c.Key);
        // Either the top-left or the bottom-left pixel is key, so a glyph touching one corner does
        // not fail the check.
        EXPECT_EQ(bmp->GetPixel(0, 0) == c.Key || bmp->GetPixel(0, bmp->Height() - 1) == c.Key, true);
        int ink = 0;
        for (int y = 0; y < bmp->Height(); ++y)
            for (int x = 0; x < bmp->Width(); ++x) {
                const TColor px = bmp->GetPixel(x, y);
                // Every pixel is the key or the font colour: the text is drawn without smoothing,
                // so it can be keyed out exactly.
                ASSERT_TRUE(px == c.Key || px == c.Font) << "blended pixel at " << x << "," << y;
                ink += px == c.Font;
            }
        // More than 50 ink pixels, so the string was actually drawn.
        EXPECT_GT(ink, 50);
    }
}

TEST(TextBitmap, SizeFollowsTheLines)
{
    const TFont font = TextFont(clBlack, 20);
    std::unique_ptr<TBitmap> one = RenderTextBitmap("Wide line", font);
    // Both "\r\n" and "\n" break lines; the bitmap is as wide as its widest line.
    std::unique_ptr<TBitmap> two = RenderTextBitmap("Wide line\r\nab", font);
    std::unique_ptr<TBitmap> three = RenderTextBitmap("ab\n\nWide line", font);
    EXPECT_EQ(two->Width(), one->Width());
    EXPECT_EQ(two->Height(), 2 * one->Height());
    EXPECT_EQ(three->Width(), one->Width());
    // The empty middle line still takes a full line's height: three lines make three times the
    // height.
    EXPECT_EQ(three->Height(), 3 * one->Height());
    // '&' is text, not a mnemonic prefix.
    EXPECT_GT(RenderTextBitmap("A&B", font)->Width(), RenderTextBitmap("AB", font)->Width());
}

TEST_F(ToolPanel, AddedTextFloatsAsAKeyedSelection)
{
    TCVPicChildWin* pic = NewPicture(300, 200);
    ASSERT_NE(pic, nullptr);
    Main->Action("ActPen")->trigger();
    // Text of only spaces and line breaks is refused: false, no selection, and the tool stays the
    // pen.
    EXPECT_FALSE(Panel->AddTextToPicture("   \n  ", TextFont(clBlack)));
    EXPECT_EQ(pic->Selection(), nullptr);
    EXPECT_EQ(CurrentTool, ctPen);

    // A trailing line break is fine as long as there is visible text.
    ASSERT_TRUE(Panel->AddTextToPicture("Hi\n", TextFont(0x0000C0)));
    TPictureSelection* sel = pic->Selection();
    ASSERT_NE(sel, nullptr);
    // The font colour is not white, so white is the key made transparent.
    EXPECT_EQ(sel->TransparentColour(), clWhite);
    // The text floats: only its glyphs belong to the selection.
    EXPECT_TRUE(sel->HasMask());
    EXPECT_EQ(CurrentTool, ctSelectRect);
    EXPECT_TRUE(Main->Action("ActSelectRect")->isChecked());
    EXPECT_EQ(Panel->CurrentPageName(), "SelectionSheet");
}

TEST_F(ToolPanel, TextToolAsksForTheTextAndAddsIt)
{
    TCVPicChildWin* pic = NewPicture(300, 200);
    ASSERT_NE(pic, nullptr);
    // Cancelled: nothing is added and the text tool stays.
    QTest::mouseClick(ToolButton("ActAddText"), Qt::LeftButton);
    // The text tool's click opens the dialog titled "Add Text"; with no hook it is cancelled.
    ASSERT_EQ(UI.Dialogs, (std::vector<std::string>{"Add Text"}));
    EXPECT_EQ(pic->Selection(), nullptr);
    EXPECT_EQ(CurrentTool, ctAddText);
    // Confirmed: the text floats in the picture, the rectangle selection tool takes over, and the
    // text heads the main window's recent texts, which the dialog offered.
    Main->RecentTexts = {"older", "oldest"};
    // A limit of 2 drops "oldest" when the new text goes in at the front.
    Main->MaxRecentList = 2;
    std::vector<std::string> offered;
    UI.OnDialog = [&](QDialog& D) {
        auto* dialog = dynamic_cast<TAddTextDialog*>(&D);
        if (!dialog)
            return false;
        // Taken while the dialog is open: the list it offers is the one before the new text is
        // added.
        offered = dialog->RecentTexts();
        dialog->SetText("Hello\nthere  ");
        return true;
    };
    EXPECT_TRUE(Main->QueryAddText());
    ASSERT_NE(pic->Selection(), nullptr);
    EXPECT_EQ(CurrentTool, ctSelectRect);
    EXPECT_EQ(offered, (std::vector<std::string>{"older", "oldest"}));
    // The text is kept as entered, with its line break and trailing spaces.
    EXPECT_EQ(Main->RecentTexts, (std::vector<std::string>{"Hello\nthere  ", "older"}));
}

TEST_F(ToolPanel, TextWithoutAPictureWindowIsNotAdded)
{
    // With no picture window open, nothing is added and the pen stays the current tool.
    EXPECT_FALSE(Panel->AddTextToPicture("Hello", TextFont(clBlack)));
    EXPECT_EQ(CurrentTool, ctPen);
}

} // namespace
