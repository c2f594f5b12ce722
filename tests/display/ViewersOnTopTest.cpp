// The two viewers as the window manager stacks them: floating, each is a tool window of the main
// window and stays above it when the main window is clicked and activated, whether it was shown from
// the View menu or brought back at start-up by the settings of the run before, and comes back in the
// normal state after the window manager minimised it, also where the program is held up after it asks
// for the viewer to be mapped; brought back, they leave the main window painted and ask for no attention.
#include "platform/Registry.h"
#include "shell/CVMain.h"
#include "shell/CVSettings.h"
#include "shell/CbViewer.h"
#include "shell/Viewer.h"

#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "../shell/FrameFixture.h"
#include "../shell/SettingsFolder.h"
#include "MapsHeldUp.h"
#include "WindowManagerTools.h"

namespace {

// Counts the presses of a mouse button a widget receives (the second of two quick ones at one place
// comes as a double click).
class TPressCounter : public QObject {
public:
    explicit TPressCounter(QWidget* Watched) : QObject(Watched) { Watched->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
            ++Count;
        return false;
    }
};

class ViewersOnTop : public FrameFixture {
protected:
    // The frame shown at its stored place (or at Size the first time) and put on the screen by the
    // window manager.
    void StartAndWait(QSize Size = QSize())
    {
        StartFrame(Size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }
    // Both viewers shown, floating, and managed by the window manager.
    void ExpectViewersShown()
    {
        ASSERT_TRUE(Main->ViewerShown());
        ASSERT_TRUE(Main->CbViewerShown());
        for (QWidget* w : Viewers()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            ASSERT_TRUE(w->isWindow());
        }
        const std::vector<WId> managed = {Main->winId(), Main->Viewer()->winId(), Main->CbViewer()->winId()};
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<WId> stack = StackingOrder();
                return std::all_of(managed.begin(), managed.end(),
                                   [&](WId w) { return std::find(stack.begin(), stack.end(), w) != stack.end(); });
            },
            5000))
            << "the window manager does not list all three windows";
    }
    // A click into the picture area where no viewer covers it, then the frame activated: the frame is
    // the active window and both viewers are still above it.
    void ClickFrameAndExpectViewersAbove()
    {
        QWidget* area = Main->MdiArea()->viewport();
        const QPoint at = area->mapToGlobal(QPoint(15, area->height() - 15));
        for (QWidget* w : Viewers())
            ASSERT_FALSE(w->frameGeometry().contains(at)) << "a viewer covers the place clicked";
        // The window manager acts on a click (focus, raise) before it lets the program have it.
        auto* presses = new TPressCounter(area);
        RunTool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses->Count > 0; }, 5000)) << "the click did not arrive";
        delete presses;
        Main->activateWindow();
        const WId main = Main->winId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() == main; }, 5000));

        const std::vector<WId> stack = StackingOrder();
        const auto place = [&](WId w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        EXPECT_GT(place(Main->Viewer()->winId()), place(main)) << "the Viewer went behind the main window";
        EXPECT_GT(place(Main->CbViewer()->winId()), place(main)) << "the Clipboard Viewer went behind the main window";
    }
    std::vector<QWidget*> Viewers() const { return {Main->Viewer(), Main->CbViewer()}; }
    // Each viewer with the View menu command that shows and hides it.
    std::vector<std::pair<const char*, QWidget*>> ViewerCommands() const
    {
        return {{"ActViewerStartStop", Main->Viewer()}, {"ActCbViewerStartStop", Main->CbViewer()}};
    }
    // The frame at a place of its own, both viewers shown from the View menu.
    void StartWithBothViewersShown()
    {
        ASSERT_TRUE(Settings.IsValid());
        ASSERT_NO_FATAL_FAILURE(StartAndWait(QSize(900, 640)));
        Main->move(60, 50);
        for (const auto& [action, viewer] : ViewerCommands())
            Main->Action(action)->trigger();
        ASSERT_NO_FATAL_FAILURE(ExpectViewersShown());
    }
    // The window manager minimises the shown viewer, the user hides it and shows it again from the View
    // menu: the window manager takes it on in the normal state, it is back on the screen, not minimised,
    // above the main window, and the main window is still on the screen.
    void MinimiseHideAndShowAgain(const char* Action, QWidget* Viewer)
    {
        const WId main = Main->winId();
        const WId minimised = Viewer->winId();
        RunTool("xdotool", {"windowminimize", QString::number(minimised)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return IcccmState(minimised) == "Iconic"; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Viewer->isMinimized(); }, 5000));
        QAction* command = Main->Action(Action);
        command->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Viewer->isHidden(); }, 3000));
        // A window manager that minimised the whole program: the user brings the main window back first.
        if (IcccmState(main) != "Normal") {
            Main->showNormal();
            Main->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return IcccmState(main) == "Normal"; }, 5000));
        }
        {
            // As on a loaded machine, the program waits after each map request until the window manager
            // has taken the window on, which it does as the window is at that request.
            TMapsHeldUp held;
            command->trigger();
            ASSERT_TRUE(command->isChecked());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer));
            ASSERT_FALSE(held.States().empty()) << "the viewer was not mapped";
            for (const QString& state : held.States())
                EXPECT_EQ(state.toStdString(), "Normal") << "the state the window manager took the viewer on in";
        }
        const WId shown = Viewer->winId();
        EXPECT_TRUE(QTest::qWaitFor([&] { return IcccmState(shown) == "Normal"; }, 5000))
            << "the viewer's window is " << IcccmState(shown).toStdString();
        // The program learns the state from the window manager's notice, which may come after.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Viewer->isMinimized(); }, 5000));
        EXPECT_FALSE(WindowProperty(shown, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"));
        QTest::qWait(300);
        EXPECT_EQ(IcccmState(main), "Normal") << "the main window went off the screen";
        const std::vector<WId> stack = StackingOrder();
        const auto place = [&](WId w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        EXPECT_GT(place(shown), place(main)) << "the viewer is behind the main window";
    }
    // Settings as a run that closed with both viewers shown leaves them.
    static void StoreViewersShown()
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kMainWindowKey, true));
        reg.WriteBool("ViewerIsVisible", true);
        reg.WriteBool("CbViewerIsVisible", true);
    }

    TOwnSettingsFolder Settings;
};

TEST_F(ViewersOnTop, ShownFromTheMenuOrBroughtBackAtStartUpTheyStayAboveTheClickedFrame)
{
    ASSERT_TRUE(Settings.IsValid());
    // First run: both shown from the View menu.
    ASSERT_NO_FATAL_FAILURE(StartAndWait(QSize(900, 640)));
    Main->move(60, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->pos() == QPoint(60, 50); }, 3000));
    for (const char* name : {"ActViewerStartStop", "ActCbViewerStartStop"})
        Main->Action(name)->trigger();
    {
        SCOPED_TRACE("shown from the View menu");
        ASSERT_NO_FATAL_FAILURE(ExpectViewersShown());
        ClickFrameAndExpectViewersAbove();
    }
    // The program closes with both shown, and starts again from what it stored.
    ASSERT_TRUE(Main->close());
    Main.reset();
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    {
        SCOPED_TRACE("brought back at start-up");
        ASSERT_NO_FATAL_FAILURE(ExpectViewersShown());
        ClickFrameAndExpectViewersAbove();
    }
}

} // namespace

namespace {

// Minimised by the window manager, on its own (fluxbox, xfwm4) or with the whole program (openbox), then
// hidden and shown again from the View menu: each viewer comes back on the screen in the normal state,
// above the main window, and the main window stays on the screen.
TEST_F(ViewersOnTop, AViewerTheWindowManagerMinimisedIsNormalWhenShownAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartWithBothViewersShown());
    for (const auto& [action, viewer] : ViewerCommands()) {
        SCOPED_TRACE(action);
        MinimiseHideAndShowAgain(action, viewer);
    }
}

// Maximised by the user, then minimised by the window manager, hidden and shown again from the View
// menu: only the minimised state goes, each viewer comes back maximised.
TEST_F(ViewersOnTop, AViewerMaximisedThenMinimisedComesBackMaximised)
{
    ASSERT_NO_FATAL_FAILURE(StartWithBothViewersShown());
    for (const auto& [action, viewer] : ViewerCommands()) {
        SCOPED_TRACE(action);
        const WId own = viewer->winId();
        RunTool("wmctrl", {"-i", "-r", QString::number(own), "-b", "add,maximized_vert,maximized_horz"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return MaximisedByTheWindowManager(own) && viewer->isMaximized(); }, 5000))
            << "the window manager did not maximise the viewer";
        MinimiseHideAndShowAgain(action, viewer);
        const WId shown = viewer->winId();
        EXPECT_TRUE(QTest::qWaitFor([&] { return MaximisedByTheWindowManager(shown); }, 5000))
            << "the viewer came back " << WindowProperty(shown, "_NET_WM_STATE").toStdString();
        EXPECT_TRUE(viewer->isMaximized());
    }
}

// The share of the main window's own pixels on the screen that are black: what the window system shows
// of a window that never painted.
double UnpaintedShare(QWidget* Window)
{
    const QRect g = Window->geometry();
    const QImage shot = Window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    if (shot.isNull() || shot.width() * shot.height() == 0)
        return 1;
    int64_t black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            black += (shot.pixel(x, y) & 0xFFFFFF) == 0;
    return double(black) / (double(shot.width()) * shot.height());
}

// The viewers brought back at start-up wait for the main window's first expose; the main window still
// gets it and paints itself whole.
TEST_F(ViewersOnTop, BroughtBackAtStartUpTheyLeaveTheMainWindowPaintedWhole)
{
    ASSERT_TRUE(Settings.IsValid());
    ASSERT_NO_FATAL_FAILURE(StoreViewersShown());
    ASSERT_NO_FATAL_FAILURE(StartAndWait(QSize(900, 640)));
    ASSERT_NO_FATAL_FAILURE(ExpectViewersShown());
    // Painted: at most a few dark pixels (text, lines) are black.
    EXPECT_TRUE(QTest::qWaitFor([&] { return UnpaintedShare(Main.get()) < 0.02; }, 3000))
        << "black: " << UnpaintedShare(Main.get()) * 100 << "% of the main window";
}

// Brought back at start-up, the viewers come on the screen without asking for attention (a task bar
// button that keeps flashing), whichever of them the window manager gave the focus, and each still takes
// the focus when the user clicks into it.
TEST_F(ViewersOnTop, BroughtBackAtStartUpTheyAskForNoAttentionAndTakeTheFocusOnAClick)
{
    ASSERT_TRUE(Settings.IsValid());
    ASSERT_NO_FATAL_FAILURE(StoreViewersShown());
    // Side by side, so that a click reaches each.
    for (const auto& [key, left] : {std::pair{kViewerKey, 100}, std::pair{kCbViewerKey, 500}}) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger("Left", left);
        reg.WriteInteger("Top", 150);
    }
    ASSERT_NO_FATAL_FAILURE(StartAndWait(QSize(900, 640)));
    ASSERT_NO_FATAL_FAILURE(ExpectViewersShown());
    ASSERT_FALSE(Main->Viewer()->frameGeometry().intersects(Main->CbViewer()->frameGeometry()));
    const auto asksForAttention = [](QWidget* W) {
        return WindowProperty(W->winId(), "_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION");
    };
    // The window manager decides when it maps a window: by now it has, for all three.
    QTest::qWait(300);
    EXPECT_FALSE(asksForAttention(Main.get())) << "the main window asks for attention";
    for (QWidget* w : Viewers())
        EXPECT_FALSE(asksForAttention(w)) << w->windowTitle().toStdString() << " asks for attention";
    for (QWidget* w : Viewers()) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        const QPoint at = w->mapToGlobal(QPoint(w->width() / 2, 8));
        RunTool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        const WId own = w->winId();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() == own; }, 5000)) << "a click does not activate it";
        EXPECT_FALSE(asksForAttention(w));
    }
}

} // namespace
