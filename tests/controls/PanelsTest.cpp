// Panels: bevel drawing, collapsing-panel geometry, its state machine with a scripted host, and
// the widgets under the offscreen platform.
#include "controls/XPanels.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected colours go through the same TColor-to-QColor conversion the widgets use, and
// QColor::rgb() carries a full alpha byte, so the result compares directly with PixelAt.
QRgb Rgb(TColor C)
{
    return ColorToQColor(C).rgb();
}

// The alpha byte is forced to 0xFF so a pixel read from any image format equals the opaque values
// from Rgb and qRgb.
QRgb PixelAt(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, Y) | 0xFF000000u;
}

// The local and global positions agree on the point (1,1), which lies inside any widget of at
// least 2 by 2. sendEvent delivers the event before returning, so a check may follow at once
// without running the event loop.
void SendEnter(QWidget& W)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), W.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&W, &e);
}

// A Leave event carries no position; like SendEnter it is delivered synchronously.
void SendLeave(QWidget& W)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&W, &e);
}

// Records what the state machine asks of its panel; the cursor is wherever the test puts it.
class TScriptedHost : public TCollapseHost {
public:
    // The fixture replaces this start value with 89 in SetUp, the expanded size it gives the state
    // machine.
    int Size = 100;
    bool ChildrenVisible = true;
    // Tests turn these off to refuse a resize. Each query is logged before it is answered, so the
    // log shows whether the question came before or after a size change.
    bool AllowExpand = true, AllowCollapse = true;
    // This stands in for the real cursor: the state machine reads it when a pending hover check
    // runs.
    bool Inside = false;
    // A test reads this to tell a started timer, holding its interval, from a stopped or
    // never-started one.
    int TimerInterval = -1; // -1: no timer running
    // Only sizing, visibility and the two allow queries are logged; timer calls and Invalidate are
    // not. An empty log after a call therefore means no query, no resize and no show or hide.
    std::vector<std::string> Log;

    int PanelSize() const override { return Size; }
    // Size and log entry are both kept, so a test can check the final size as well as whether a
    // resize happened at all.
    void SetPanelSize(int S) override
    {
        Size = S;
        Log.push_back("size " + std::to_string(S));
    }
    void SetChildrenVisible(bool V) override
    {
        ChildrenVisible = V;
        Log.push_back(V ? "show" : "hide");
    }
    bool AllowExpanding() override
    {
        Log.push_back("expanding?");
        return AllowExpand;
    }
    bool AllowCollapsing() override
    {
        Log.push_back("collapsing?");
        return AllowCollapse;
    }
    // Nothing runs by itself: a test makes the timer expire by calling HoverTimerFired through the
    // fixture's Fire.
    void StartHoverTimer(int Interval) override { TimerInterval = Interval; }
    void StopHoverTimer() override { TimerInterval = -1; }
    bool CursorInClient() const override { return Inside; }
    void Invalidate() override {}
};

} // namespace

// With width 1 on a 6 by 5 image, the top row and left column take the first colour up to the
// top-right and bottom-left corners, which go to the second colour with the bottom row and right
// column; the rectangle passed in shrinks by 1 on each side, (0,0,6,5) becoming (1,1,5,4).
TEST(PanelsFrame3D, RingsTakeTheirCornersAndTheRectangleShrinks)
{
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(Qt::green);
    TRect r = Rect(0, 0, 6, 5);
    {
        // The painter's scope closes before any pixel is read, so all its drawing has reached the
        // image.
        QPainter p(&image);
        Frame3D(p, r, clWhite, clBlack, 1);
    }
    EXPECT_EQ(r, Rect(1, 1, 5, 4));
    const QRgb white = Rgb(clWhite), black = Rgb(clBlack);
    EXPECT_EQ(PixelAt(image, 0, 0), white);
    EXPECT_EQ(PixelAt(image, 4, 0), white);
    EXPECT_EQ(PixelAt(image, 5, 0), black) << "top-right corner";
    EXPECT_EQ(PixelAt(image, 0, 3), white);
    EXPECT_EQ(PixelAt(image, 0, 4), black) << "bottom-left corner";
    EXPECT_EQ(PixelAt(image, 5, 4), black);
    EXPECT_EQ(PixelAt(image, 2, 2), qRgb(0, 255, 0)) << "the inside is untouched";
}

// Each bevel that is not bvNone takes the bevel width and the border takes its own width: for the
// second case 2 + 3 + 2 = 7 per side, so 50 by 40 becomes (7,7,43,33). In the last case an inset
// of 6 on a 4 by 4 rectangle would invert it; the answer collapses to the empty (6,6,6,6).
TEST(PanelsGeometry, InnerRectCountsBevelsAndBorder)
{
    const TRect client = Rect(0, 0, 50, 40);
    EXPECT_EQ(PanelInnerRect(client, bvRaised, bvNone, 1, 0), Rect(1, 1, 49, 39));
    EXPECT_EQ(PanelInnerRect(client, bvLowered, bvRaised, 2, 3), Rect(7, 7, 43, 33));
    EXPECT_EQ(PanelInnerRect(client, bvNone, bvNone, 1, 0), client);
    EXPECT_EQ(PanelInnerRect(Rect(0, 0, 4, 4), bvRaised, bvRaised, 2, 2), Rect(6, 6, 6, 6)) << "never inverted";
}

// The bar takes 16 pixels on the side away from the aligned edge: a right-aligned panel gets it at
// x 0 to 16 with the client after it, a top-aligned one at rows 284 to 300. alClient and alNone
// have no edge, so both the bar and the client are the whole rectangle.
TEST(PanelsGeometry, BarLiesOnTheEdgeFacingTheParentsInterior)
{
    const TRect r = Rect(0, 0, 89, 300);
    const struct {
        TAlign Align;
        TRect Bar, Client;
    } cases[] = {
        {alTop, Rect(0, 284, 89, 300), Rect(0, 0, 89, 284)},
        {alBottom, Rect(0, 0, 89, 16), Rect(0, 16, 89, 300)},
        {alLeft, Rect(73, 0, 89, 300), Rect(0, 0, 73, 300)},
        {alRight, Rect(0, 0, 16, 300), Rect(16, 0, 89, 300)},
        {alClient, r, r},
        {alNone, r, r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizingBarRect(c.Align, r, 16), c.Bar) << c.Align;
        EXPECT_EQ(CollapsingClientRect(c.Align, r, 16), c.Client) << c.Align;
    }
    // The rectangle is only 10 wide, so the client's left edge lands at 16; its right edge is
    // moved to meet it instead of staying at 10.
    EXPECT_EQ(CollapsingClientRect(alRight, Rect(0, 0, 10, 20), 16), Rect(16, 0, 16, 20)) << "edges stop at each other";
}

// Unlocked, not fixed, the arrow points toward the anchoring edge when expanded and away from it
// when collapsed: alTop gives up then down, alLeft left then right. Fixed panels get a thumb;
// locked ones an arrow turned across the axis. The last field is true only in the unlocked,
// unfixed rows, and alClient answers a default glyph.
TEST(PanelsGeometry, BarGlyphFollowsTheStateTable)
{
    const struct {
        TAlign Align;
        bool Expanded, Locked, Fixed;
        TSizingBarGlyph Glyph;
    } cases[] = {
        {alRight, true, false, true, {sgThumb, adUp, true, false}},
        {alTop, false, true, true, {sgThumb, adUp, false, false}},
        {alTop, true, true, false, {sgArrow, adRight, false, false}},
        {alLeft, false, true, false, {sgArrow, adDown, false, false}},
        {alTop, false, false, false, {sgArrow, adDown, false, true}},
        {alTop, true, false, false, {sgArrow, adUp, false, true}},
        {alBottom, true, false, false, {sgArrow, adDown, false, true}},
        {alBottom, false, false, false, {sgArrow, adUp, false, true}},
        {alLeft, false, false, false, {sgArrow, adRight, false, true}},
        {alLeft, true, false, false, {sgArrow, adLeft, false, true}},
        {alRight, true, false, false, {sgArrow, adRight, false, true}},
        {alRight, false, false, false, {sgArrow, adLeft, false, true}},
        {alClient, true, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizingBarGlyph(c.Align, c.Expanded, c.Locked, c.Fixed), c.Glyph)
            << c.Align << " expanded " << c.Expanded << " locked " << c.Locked << " fixed " << c.Fixed;
}

// ---- State machine ----------------------------------------------------------------------------------

class CollapseStateTest : public ::testing::Test {
protected:
    TScriptedHost Host;
    // The state machine drives Host for a right-aligned panel expanding to 89 with a 16-pixel bar.
    // Host is declared first, so it is constructed before State takes it.
    TCollapseState State{Host, alRight, 89, 16};
    void SetUp() override { Host.Size = 89; }
    // Stands for the host's hover timer expiring.
    void Fire() { State.HoverTimerFired(); }
};

// With a 400 ms delay, MouseLeave only starts the timer and records hcCollapse; the panel changes
// when Fire runs the check, finds Inside false and shrinks the host to the bar's 16.
TEST_F(CollapseStateTest, HoverExpandsAndCollapsesAfterTheDelayWhereTheCursorIs)
{
    State.SetDelay(400);
    Host.Inside = false;
    State.MouseLeave();
    EXPECT_EQ(Host.TimerInterval, 400);
    EXPECT_EQ(State.PendingCheck(), hcCollapse);
    EXPECT_TRUE(State.Expanded()) << "nothing before the timer fires";
    Fire();
    EXPECT_FALSE(State.Expanded());
    EXPECT_EQ(Host.Size, 16);
    EXPECT_EQ(Host.TimerInterval, -1) << "a hover timer fires once";

    // Entering sets an expand check; with the cursor inside when it runs, the host returns to 89.
    Host.Inside = true;
    State.MouseEnter();
    Fire();
    EXPECT_TRUE(State.Expanded());
    EXPECT_EQ(Host.Size, 89);
}

TEST_F(CollapseStateTest, EnteringAndLeavingWithinTheDelayChangesNothing)
{
    State.SetExpanded(false);
    Host.Log.clear();
    Host.Inside = true;
    State.MouseEnter();
    Host.Inside = false;
    State.MouseLeave();
    // The later event replaces the earlier check. When it runs the panel is already collapsed, so
    // nothing is asked or resized and the log stays empty.
    EXPECT_EQ(State.PendingCheck(), hcCollapse) << "leaving replaces the pending check";
    Fire();
    EXPECT_FALSE(State.Expanded());
    EXPECT_TRUE(Host.Log.empty());

    // Leaving the expanded panel and coming back before the check: it stays expanded.
    State.SetExpanded(true);
    // The pending check is still hcCollapse, but the cursor is inside when it runs, so the panel
    // stays expanded.
    State.MouseLeave();
    Host.Inside = true;
    Fire();
    EXPECT_TRUE(State.Expanded());
}

// A zero delay acts inside MouseLeave and MouseEnter themselves and never starts the timer.
TEST_F(CollapseStateTest, DelayZeroActsAtOnce)
{
    State.SetDelay(0);
    State.MouseLeave();
    EXPECT_FALSE(State.Expanded());
    EXPECT_EQ(Host.TimerInterval, -1);
    State.MouseEnter();
    EXPECT_TRUE(State.Expanded());
}

// Turning AutoHideControls on logs "show" at once because the panel is expanded. In the sequence
// the allow query comes first; collapsing resizes to 16 before hiding, expanding shows before
// resizing to 89.
TEST_F(CollapseStateTest, ChildrenShowBeforeGrowingAndHideAfterShrinking)
{
    State.SetAutoHideControls(true);
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"show"})) << "turning it on applies Expanded";
    Host.Log.clear();
    State.SetExpanded(false);
    State.SetExpanded(true);
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"collapsing?", "size 16", "hide", "expanding?", "show", "size 89"}));
}

// A refusal leaves both size and flag alone: 89 and expanded after a refused collapse, 16 and
// collapsed after a refused expand.
TEST_F(CollapseStateTest, RefusedSizingKeepsTheSizeAndTheState)
{
    Host.AllowCollapse = false;
    State.SetExpanded(false);
    EXPECT_EQ(Host.Size, 89);
    EXPECT_TRUE(State.Expanded()) << "Expanded keeps telling the truth about the size";
    Host.AllowCollapse = true;
    State.SetExpanded(false);
    Host.AllowExpand = false;
    State.SetExpanded(true);
    EXPECT_EQ(Host.Size, 16);
    EXPECT_FALSE(State.Expanded());
}

// The host already has the expanded size, so only the flag changes: AllowExpanding is not called
// and no size is set.
TEST_F(CollapseStateTest, ExpandingAtTheExpandedSizeOnlySetsTheFlag)
{
    State.SetExpanded(false); // size 16
    Host.Size = 89;           // someone gave it its expanded size already
    Host.Log.clear();
    State.SetExpanded(true);
    EXPECT_TRUE(State.Expanded());
    EXPECT_TRUE(Host.Log.empty()) << "no event, no resize";
}

// The client is 89 wide with the bar at x 0 to 16, so (5,100) hits the bar and toggles the lock.
// While locked, leaving sets no check; (40,100) lies beyond the bar and leaves the lock off.
TEST_F(CollapseStateTest, LockedPanelIgnoresHoverAndBarClicksToggleTheLock)
{
    const TRect client = Rect(0, 0, 89, 300);
    State.MouseDown({5, 100}, client); // on the bar
    EXPECT_TRUE(State.Locked());
    Host.Inside = false;
    State.MouseLeave();
    EXPECT_EQ(State.PendingCheck(), hcNone);
    EXPECT_TRUE(State.Expanded());

    State.MouseDown({5, 100}, client);
    EXPECT_FALSE(State.Locked());
    EXPECT_TRUE(State.Expanded()) << "unlocking an expanded panel leaves it expanded";

    State.MouseDown({40, 100}, client); // beside the bar
    EXPECT_FALSE(State.Locked());
}

// The collapsed client is only the bar. Clicking it while an expand check waits cancels the check
// and stops the timer, so the panel stays collapsed under the lock; the second click unlocks and
// expands at once to 89.
TEST_F(CollapseStateTest, BarClickCancelsThePendingHoverAndUnlockingExpands)
{
    State.SetExpanded(false);
    const TRect client = Rect(0, 0, 16, 300);
    Host.Inside = true;
    State.MouseEnter();
    State.MouseDown({3, 3}, client);
    EXPECT_TRUE(State.Locked());
    EXPECT_EQ(State.PendingCheck(), hcNone);
    EXPECT_EQ(Host.TimerInterval, -1);
    EXPECT_FALSE(State.Expanded()) << "locked collapsed";
    State.MouseDown({3, 3}, client);
    EXPECT_FALSE(State.Locked());
    EXPECT_TRUE(State.Expanded());
    EXPECT_EQ(Host.Size, 89);
}

// A fixed panel ignores SetExpanded(false) and bar clicks. An alClient panel has no bar, so clicks
// set no lock, leaving sets no check, and collapsing asks nothing and resizes nothing.
TEST_F(CollapseStateTest, FixedAndOtherAlignmentsFreezeThePanel)
{
    State.SetFixed(true);
    State.SetExpanded(false);
    EXPECT_TRUE(State.Expanded());
    State.MouseDown({5, 5}, Rect(0, 0, 89, 300));
    EXPECT_FALSE(State.Locked());

    State.SetFixed(false);
    State.SetAlign(alClient);
    State.MouseDown({5, 5}, Rect(0, 0, 89, 300));
    EXPECT_FALSE(State.Locked()) << "no bar to click";
    State.MouseLeave();
    EXPECT_EQ(State.PendingCheck(), hcNone);
    Host.Log.clear();
    State.SetExpanded(false);
    EXPECT_TRUE(Host.Log.empty()) << "the panel does not collapse";
}

// 16 is not larger than the bar and is refused, keeping 89; 120 is taken but only used at the next
// expansion. Once collapsed, the host follows the bar to 20, and a bar of 150, past 120, raises
// the expanded size to 150.
TEST_F(CollapseStateTest, SizesRefuseTooSmallExpandedSizesAndBarGrowthCarriesIt)
{
    State.SetExpandedSize(16);
    EXPECT_EQ(State.ExpandedSize(), 89) << "not greater than the bar";
    State.SetExpandedSize(120);
    EXPECT_EQ(State.ExpandedSize(), 120);
    EXPECT_EQ(Host.Size, 89) << "nothing resizes until the next expansion";

    State.SetExpanded(false);
    State.SetBarSize(20);
    EXPECT_EQ(Host.Size, 20) << "a collapsed panel follows the bar";
    State.SetBarSize(150);
    EXPECT_EQ(State.ExpandedSize(), 150);
}

// ---- Widgets -------------------------------------------------------------------------------------------

TEST(PanelsWidgets, GraphicControlEnterLeaveAndClick)
{
    TXCanvello box;
    std::vector<std::string> log;
    box.OnMouseEnter = [&](QWidget* s) { log.push_back(s == &box ? "enter" : "?"); };
    box.OnMouseLeave = [&](QWidget*) { log.push_back("leave"); };
    box.OnClick = [&](QWidget*) { log.push_back("click"); };
    box.OnMouseDown = [&](QWidget*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    box.show();
    // A leave without an enter before it reports nothing, and of the two leaves sent later only
    // the first is logged.
    SendLeave(box); // no enter first: reports nothing
    SendEnter(box);
    EXPECT_TRUE(box.MouseInside());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(3, 4));
    SendLeave(box);
    SendLeave(box);
    EXPECT_FALSE(box.MouseInside());
    // Buttons are logged as Qt's values, 1 for left and 2 for right, with widget-local
    // coordinates; the right-button press gives no click.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "down 1 10,20", "click", "down 2 3,4", "leave"}));

    // A press dragged out of the control before its release is no click.
    log.clear();
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
    // The release at x 200 lies outside the 105-wide box, so only the press is logged.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 10,10"}));
}

TEST(PanelsWidgets, PaintBoxFillsItsColourThenCallsOnPaint)
{
    TXCanvello box;
    EXPECT_EQ(box.size(), QSize(105, 105));
    box.SetColor(clRed);
    // The handler darkens the painter's brush colour, which must already be Color; pixel (50,50)
    // is outside its 10 by 10 square and shows the plain fill.
    box.OnPaint = [](QWidget*, QPainter& c) { c.fillRect(QRect(0, 0, 10, 10), c.brush().color().darker()); };
    const QImage image = box.grab().toImage();
    EXPECT_EQ(PixelAt(image, 50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 5, 5), QColor(255, 0, 0).darker().rgb()) << "the handler gets the brush of Color";
}

TEST(PanelsWidgets, PanelDrawsItsBevelsAndKeepsChildrenInside)
{
    QWidget parent;
    parent.resize(200, 100);
    TXPanel panel(&parent);
    panel.setGeometry(0, 0, 60, 40);
    panel.SetBevelOuter(bvLowered);
    panel.SetBorderWidth(2);
    panel.SetBevelInner(bvRaised);
    // Lowered outer bevel 1, border 2 and raised inner bevel 1 give an inset of 4: 60 by 40
    // becomes (4,4,52,32). Pixel (0,0) is the outer bevel, (1,1) the border, (3,3) and (56,36) the
    // inner bevel.
    EXPECT_EQ(panel.contentsRect(), QRect(4, 4, 52, 32));
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(PixelAt(image, 0, 0), Rgb(clBtnShadow)) << "lowered: shadow at the top left";
    EXPECT_EQ(PixelAt(image, 59, 39), Rgb(clBtnHighlight));
    EXPECT_EQ(PixelAt(image, 1, 1), Rgb(clBtnFace)) << "border in the panel colour";
    EXPECT_EQ(PixelAt(image, 3, 3), Rgb(clBtnHighlight)) << "inner raised bevel";
    EXPECT_EQ(PixelAt(image, 56, 36), Rgb(clBtnShadow));
    EXPECT_EQ(PixelAt(image, 30, 20), Rgb(clBtnFace));

    // Aligned to an edge outside any layout, it follows the parent's size.
    parent.show();
    // Bottom-aligned under a 200 by 100 parent, the 40-high panel sits at y 60 across the whole
    // width; a 300 by 150 parent moves it to y 110.
    panel.SetAlign(alBottom);
    EXPECT_EQ(panel.geometry(), QRect(0, 60, 200, 40));
    parent.resize(300, 150);
    EXPECT_EQ(panel.geometry(), QRect(0, 110, 300, 40));
}

TEST(PanelsWidgets, ToolBarReportsItsOwnVisibility)
{
    QWidget parent;
    TXToolBar bar(&parent);
    int changes = 0;
    bar.OnVisibleChange = [&](QWidget*) { ++changes; };
    parent.show();
    // Showing the parent makes the bar visible without its own visibility flag changing, so the
    // handler is not called; the explicit hide and show count 2.
    EXPECT_EQ(changes, 0) << "shown with the parent: its own visibility did not change";
    bar.hide();
    bar.show();
    EXPECT_EQ(changes, 2);
}

TEST(PanelsWidgets, ScrollBoxRunsOnResize)
{
    TXScrollBox box;
    int resizes = 0;
    box.OnResize = [&](QWidget*) { ++resizes; };
    box.SetClearOnPaint(false);
    EXPECT_FALSE(box.viewport()->autoFillBackground());
    box.resize(120, 80);
    box.show();
    box.resize(130, 90);
    // The test only asks for at least one OnResize call, not a count per resize.
    EXPECT_GE(resizes, 1);
}

TEST(PanelsWidgets, TabControlTabsTakeTheirWidth)
{
    TXTabControl tabs;
    tabs.Tabs()->addTab("1");
    tabs.Tabs()->addTab("2");
    // Each tab takes exactly 40, so the second tab begins at x 40.
    tabs.SetTabWidth(40);
    EXPECT_EQ(tabs.Tabs()->tabRect(0).width(), 40);
    EXPECT_EQ(tabs.Tabs()->tabRect(1).left(), 40);
}

class CollapsingPanelTest : public ::testing::Test {
protected:
    QWidget Parent;
    TCollapsingPanel* Panel = nullptr;
    QLabel* Child = nullptr;
    // The panel is fixed at 89 wide and expands to 89, with one label to hide; the parent is shown
    // and exposed so geometry and grabs reflect a laid-out window.
    void SetUp() override
    {
        Parent.resize(400, 300);
        Panel = new TCollapsingPanel(&Parent);
        Panel->setFixedWidth(89);
        Panel->SetExpandedSize(89);
        Panel->SetAutoHideControls(true);
        Child = new QLabel("colours", Panel);
        Parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
    }
    // The collapsed size equals the bar's width.
    int Bar() const { return Panel->CollapsedSize(); }
};

TEST_F(CollapsingPanelTest, StartsRightAlignedExpandedAndOpenOnTheLeft)
{
    EXPECT_EQ(Panel->Align(), alRight);
    EXPECT_TRUE(Panel->Expanded());
    EXPECT_FALSE(Panel->Locked());
    EXPECT_EQ(Panel->Delay(), 200);
    EXPECT_GT(Bar(), 4);
    // A right-aligned panel 89 wide in a 400 by 300 parent stands at x 311 over the full height,
    // its bar at the left of its own area.
    EXPECT_EQ(Panel->geometry(), QRect(400 - 89, 0, 89, 300));
    EXPECT_EQ(Panel->SizingBarRect(), Rect(0, 0, Bar(), 300));
    EXPECT_EQ(Panel->contentsRect().left(), 1 + Bar()) << "raised bevel and bar";
}

TEST_F(CollapsingPanelTest, HoverDelayCollapsesAndExpandsWithTheChildren)
{
    Panel->SetDelay(30);
    // (10,10) in the parent is far left of the panel at x 311, so the check finds the cursor
    // outside. Where setPos has no effect the panel stays expanded and the test is skipped.
    QCursor::setPos(Parent.mapToGlobal(QPoint(10, 10))); // outside the panel
    SendEnter(*Panel);
    SendLeave(*Panel);
    EXPECT_TRUE(Panel->HoverPending());
    EXPECT_TRUE(Panel->Expanded());
    // QTRY_VERIFY runs the event loop until the 30 ms timer has fired and the check has run.
    QTRY_VERIFY(!Panel->HoverPending());
    if (Panel->Expanded())
        GTEST_SKIP() << "this platform does not move the cursor";
    EXPECT_EQ(Panel->width(), Bar());
    EXPECT_EQ(Panel->x(), 400 - Bar()) << "stays on the right edge";
    EXPECT_TRUE(Child->isHidden());

    // The collapsed panel is only the bar, wider than 4, so local (2,50) lies on it.
    QCursor::setPos(Panel->mapToGlobal(QPoint(2, 50)));
    SendEnter(*Panel);
    QTRY_VERIFY(!Panel->HoverPending());
    EXPECT_TRUE(Panel->Expanded());
    EXPECT_EQ(Panel->width(), 89);
    EXPECT_FALSE(Child->isHidden());
}

TEST_F(CollapsingPanelTest, ClickOnTheBarLocksAndUnlockingExpands)
{
    // With zero delay, leaving collapses during SendLeave and asks OnCollapsing exactly once.
    Panel->SetDelay(0);
    bool allowCollapse = true;
    int collapsing = 0;
    Panel->OnCollapsing = [&](QWidget*, bool& Allow) {
        ++collapsing;
        Allow = allowCollapse;
    };
    SendEnter(*Panel);
    SendLeave(*Panel);
    EXPECT_FALSE(Panel->Expanded());
    EXPECT_EQ(collapsing, 1);

    // The click at x 2 falls on the bar; a right-button click locks it just as the left one does.
    QTest::mouseClick(Panel, Qt::RightButton, {}, QPoint(2, 100)); // any button
    EXPECT_TRUE(Panel->Locked());
    SendEnter(*Panel);
    EXPECT_FALSE(Panel->Expanded()) << "a locked panel ignores hovering";
    QTest::mouseClick(Panel, Qt::LeftButton, {}, QPoint(2, 100));
    EXPECT_FALSE(Panel->Locked());
    EXPECT_TRUE(Panel->Expanded());
    EXPECT_EQ(Panel->width(), 89);

    // With collapsing refused, the leave changes neither the flag nor the width.
    allowCollapse = false;
    SendLeave(*Panel);
    EXPECT_TRUE(Panel->Expanded());
    EXPECT_EQ(Panel->width(), 89);
}

TEST_F(CollapsingPanelTest, BarIsDrawnWithItsArrowAndTheOwnersDrawing)
{
    Panel->SetColor(clBtnFace);
    int calls = 0;
    QRect drawn;
    Panel->OnDrawSizingBar = [&](QWidget*, QPainter& c, const QRect& r) {
        ++calls;
        drawn = r;
        c.fillRect(QRect(2, 2, 4, 4), Qt::red);
    };
    QImage image = Panel->grab().toImage();
    EXPECT_GE(calls, 1);
    // The handler gets the bar's rectangle, and its red square at (3,3) survives in the grab, so
    // it draws after the bar's own fill.
    EXPECT_EQ(drawn, QRect(0, 0, Bar(), 300));
    EXPECT_EQ(PixelAt(image, 3, 3), qRgb(255, 0, 0));
    const QPoint middle = QRect(0, 0, Bar(), 300).center();
    // Only the bar's centre holds the arrow in clBtnText; (middle.x, 20) and the client point
    // (50,150) show the panel colour.
    EXPECT_EQ(PixelAt(image, middle.x(), middle.y()), Rgb(clBtnText)) << "the arrow in the bar's middle";
    EXPECT_EQ(PixelAt(image, middle.x(), 20), Rgb(clBtnFace));
    EXPECT_EQ(PixelAt(image, 50, 150), Rgb(clBtnFace));

    Panel->OnDrawSizingBar = nullptr;
    Panel->SetFixed(true);
    image = Panel->grab().toImage();
    EXPECT_EQ(PixelAt(image, middle.x(), middle.y()), Rgb(clBtnFace)) << "a fixed panel shows no arrow";

    Panel->SetFixed(false);
    Panel->SetAlign(alClient);
    image = Panel->grab().toImage();
    EXPECT_EQ(PixelAt(image, middle.x(), middle.y()), Rgb(clBtnFace)) << "no bar without an edge";
}

TEST_F(CollapsingPanelTest, TopAlignmentSizesTheHeight)
{
    // Top-aligned, the panel spans the parent's 400-pixel width and sizes its height: Bar() when
    // collapsed, 60 when expanded.
    Panel->SetAlign(alTop);
    Panel->SetExpandedSize(60);
    Panel->SetDelay(0);
    SendEnter(*Panel);
    SendLeave(*Panel);
    EXPECT_EQ(Panel->geometry(), QRect(0, 0, 400, Bar()));
    EXPECT_EQ(Panel->SizingBarRect(), Rect(0, 0, 400, Bar()));
    SendEnter(*Panel);
    EXPECT_EQ(Panel->geometry(), QRect(0, 0, 400, 60));
    // The bar is at the bottom, so the contents end one bevel pixel and Bar() above 60.
    EXPECT_EQ(Panel->contentsRect().bottom() + 1, 60 - 1 - Bar()) << "bar at the bottom";
}

// Bars lined up in order: a new row starts where the next bar would pass the width; a bar wider
// than the whole width still gets a row (of its own), never an empty row before it.
TEST(PanelsControlBar, RowsStartWhereTheNextBarWouldNotFit)
{
    const struct {
        const char* Name;
        std::vector<int> Widths;
        int Available;
        std::vector<size_t> Starts;
    } cases[] = {
        {"all on one row", {100, 200, 300}, 600, {}},
        {"exactly full, then over by one", {100, 200, 300, 1}, 600, {3}},
        {"wraps twice", {300, 300, 300, 300, 100}, 650, {2, 4}},
        {"wide bar first", {900, 100, 100}, 600, {1}},
        {"wide bar in the middle", {100, 900, 100}, 600, {1, 2}},
        {"no bars", {}, 600, {}},
        {"no room at all", {50, 50}, 0, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Indices name the bars that start a new row; the first row's start is not listed. In
        // "wraps twice", 300 + 300 = 600 fits 650, the third bar would make 900 and starts a row
        // at 2, and the fifth would make 700 and starts one at 4. With no room, the first bar
        // still takes row one and the second starts row two.
        EXPECT_EQ(ControlBarRowStarts(c.Widths, c.Available), c.Starts);
    }
}
