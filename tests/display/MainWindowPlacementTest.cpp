// The main window's size kept across runs when the window manager maximises it, tried on the program
// itself as a user does: started with fresh settings, maximised by the window manager, closed with the
// window manager's close, started again. Window managers that give the window the screen's size before
// they set its maximised state (fluxbox, xfwm4, icewm) must not leave the screen's size as its normal one.
// And the window comes up wholly on the work area, its frame included, where the stored rectangle or
// the first-run size does not fit there, and a close stores where it stands.
#include "platform/Registry.h"
#include "shell/CVSettings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <signal.h>

#include "../shell/SettingsFolder.h"
#include "WindowManagerTools.h"

namespace {

class MainWindowPlacement : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (Program && Program->state() != QProcess::NotRunning) {
            Program->kill();
            Program->waitForFinished(5000);
        }
    }
    // Starts the program (its settings in this test's own folder) and waits for its main window.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_NO_FATAL_FAILURE(WaitForTheWindow());
    }
    void Launch()
    {
        Program = std::make_unique<QProcess>();
        Program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program->start(CANVELLO_PROGRAM, {"-NoSplash"});
        ASSERT_TRUE(Program->waitForStarted(5000));
    }
    // Waits until the main window is shown and the window manager has it in its normal state.
    void WaitForTheWindow()
    {
        const QString pid = QString::number(Program->processId());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QByteArray out = RunTool("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Canvello"}, true);
                Window = out.split('\n').front().trimmed().toULongLong();
                return Window != 0;
            },
            10000))
            << "the main window did not show";
        ASSERT_TRUE(QTest::qWaitFor([&] { return IcccmState(Window) == "Normal"; }, 5000));
        StandStill();
    }
    // Closed by the window manager's close, as its title bar's button does.
    void Close()
    {
        RunTool("wmctrl", {"-i", "-c", QString::number(Window)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Program->state() == QProcess::NotRunning; }, 10000))
            << "the program did not end";
        ASSERT_EQ(Program->exitCode(), 0);
    }
    // Maximised (Add) or un-maximised by the window manager.
    void Maximise(bool Add)
    {
        RunTool("wmctrl", {"-i", "-r", QString::number(Window), "-b",
                           QString(Add ? "add" : "remove") + ",maximized_vert,maximized_horz"});
    }
    bool Maximised() const { return MaximisedByTheWindowManager(Window); }
    // The size the window's size hints carry ("specified size: W by H").
    QSize HintedSize() const
    {
        const QString hints = WindowProperty(Window, "WM_NORMAL_HINTS");
        const int at = hints.indexOf("specified size: ");
        if (at < 0)
            return {};
        const QStringList words = hints.mid(at + 16).section('\n', 0, 0).split(' ');
        return words.size() >= 3 ? QSize(words[0].toInt(), words[2].toInt()) : QSize();
    }
    // The settings a run before left: the normal rectangle, and whether the window was maximised.
    static void StorePlacement(const QRect& Normal, bool Maximised)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kMainWindowKey, true));
        reg.WriteInteger("WinNormLeft", Normal.left());
        reg.WriteInteger("WinNormTop", Normal.top());
        reg.WriteInteger("WinNormRight", Normal.left() + Normal.width());
        reg.WriteInteger("WinNormBottom", Normal.top() + Normal.height());
        reg.WriteBool("WinMaximized", Maximised);
    }
    static QRect AvailableScreen()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    // Longer than the window manager and the program take to finish a change.
    static void StandStill() { QTest::qWait(1000); }
    static int Stored(const char* Name)
    {
        TRegistry reg;
        int32_t value = -1;
        EXPECT_TRUE(reg.OpenKey(kMainWindowKey, false) && reg.TryReadInteger(Name, value)) << Name << " is not stored";
        return value;
    }
    static QSize StoredNormalSize()
    {
        return {Stored("WinNormRight") - Stored("WinNormLeft"), Stored("WinNormBottom") - Stored("WinNormTop")};
    }
    static QRect StoredNormalRect()
    {
        return {QPoint(Stored("WinNormLeft"), Stored("WinNormTop")), StoredNormalSize()};
    }
    QRect ClientRect() const { return ClientRectOnScreen(Window); }
    QSize ClientSize() const { return ClientRect().size(); }
    QRect FrameRect() const { return FrameOnScreen(Window); }
    // The window stands wholly on the work area with its frame; a close stores where it stands.
    void ExpectOnTheWorkAreaAndStoredSoOnClose()
    {
        const QRect area = WorkArea(), frame = FrameRect(), client = ClientRect();
        EXPECT_TRUE(area.contains(frame)) << "frame " << RectText(frame) << " not within the work area " << RectText(area);
        ASSERT_NO_FATAL_FAILURE(Close());
        EXPECT_EQ(StoredNormalRect(), client) << "stored " << RectText(StoredNormalRect()) << ", stood at " << RectText(client);
    }
    // Leaves a work area exactly as wide as the first-run window, with a panel's strut at the right
    // where the screen is wider.
    static void NarrowTheWorkArea(QWidget& Panel)
    {
        const QRect screen = QRect(QPoint(0, 0), WorkArea().size());
        const int reserved = screen.width() - kDefaultWindowWidth;
        ASSERT_GE(reserved, 0) << "the test screen is narrower than the first-run window";
        if (reserved == 0)
            return;
        Panel.setWindowTitle("Right panel");
        Panel.setGeometry(screen.width() - reserved, 0, reserved, 100);
        Panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
        const QString strut = QString("0, %1, 0, 0").arg(reserved);
        const QString partial = QString("0, %1, 0, 0, 0, 0, 0, %2, 0, 0, 0, 0").arg(reserved).arg(screen.height() - 1);
        const QString id = QString::number(Panel.winId());
        RunTool("xprop", {"-id", id, "-f", "_NET_WM_STRUT", "32c", "-set", "_NET_WM_STRUT", strut});
        RunTool("xprop", {"-id", id, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL", partial});
        ASSERT_TRUE(QTest::qWaitFor([&] { return WorkArea().width() == kDefaultWindowWidth; }, 5000))
            << "the window manager left the work area at " << RectText(WorkArea());
    }

    TOwnSettingsFolder Settings;
    std::unique_ptr<QProcess> Program;
    WId Window = 0;
};

TEST_F(MainWindowPlacement, MaximisedByTheWindowManagerItKeepsItsNormalSizeAcrossRestarts)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    // First run: fresh settings (the first-run size, smaller only on a screen that needs it), maximised,
    // closed maximised.
    ASSERT_NO_FATAL_FAILURE(Start());
    const QSize normal = ClientSize();
    ASSERT_EQ(normal, normal.boundedTo(QSize(kDefaultWindowWidth, kDefaultWindowHeight)));
    Maximise(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Maximised() && ClientSize().width() > normal.width(); }, 5000));
    StandStill();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Stored("WinMaximized"), 1);
    EXPECT_EQ(StoredNormalSize(), normal);

    // Second run: maximised again; un-maximised, it goes back to its normal size, and closes so.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Maximised());
    Maximise(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Maximised() && ClientSize() == normal; }, 5000))
        << "un-maximised at " << ClientSize().width() << " x " << ClientSize().height();
    StandStill();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Stored("WinMaximized"), 0);
    EXPECT_EQ(StoredNormalSize(), normal);

    // Third run: at that size, not maximised.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(Maximised());
    EXPECT_EQ(ClientSize(), normal);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Un-maximised and closed at once (Alt+F4 right after the window manager's un-maximise), the window
// stores its normal rectangle, whether the window manager maximised it in this run or it was mapped
// maximised from the settings (some window managers then know no size to give back).
TEST_F(MainWindowPlacement, UnMaximisedAndClosedAtOnceItStoresItsNormalRectangle)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    const QRect screen = AvailableScreen();
    const QRect normal(screen.left() + 100, screen.top() + 80, 850, 600);
    for (const bool startMaximised : {false, true}) {
        SCOPED_TRACE(startMaximised ? "started maximised" : "maximised by the window manager");
        StorePlacement(normal, startMaximised);
        ASSERT_NO_FATAL_FAILURE(Start());
        if (!startMaximised) {
            ASSERT_EQ(ClientSize(), normal.size());
            Maximise(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Maximised() && ClientSize().width() > normal.width(); }, 5000));
            StandStill();
        }
        ASSERT_TRUE(Maximised());
        // What the program tells the window manager while maximised keeps the normal size, which some
        // window managers give back from these hints.
        EXPECT_EQ(HintedSize(), normal.size()) << WindowProperty(Window, "WM_NORMAL_HINTS").toStdString();
        Maximise(false);
        ASSERT_NO_FATAL_FAILURE(Close());
        EXPECT_EQ(Stored("WinMaximized"), 0);
        EXPECT_EQ(StoredNormalRect(), normal);
    }
}

// A move by the window manager (the title bar dragged) counts once the window stands there: maximised
// and closed, the window comes back there on un-maximising in the next run.
TEST_F(MainWindowPlacement, MovedByTheWindowManagerItComesBackThereAfterAMaximiseAndARestart)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    const QRect screen = AvailableScreen();
    ASSERT_NO_FATAL_FAILURE(Start());
    const QPoint target = screen.topLeft() + QPoint(100, 120);
    // Where the window would reach past the screen (a small one), it is made smaller first: a window
    // left partly off the screen is moved back onto it at the next start.
    if (!screen.contains(FrameRect().translated(target - ClientRect().topLeft()))) {
        RunTool("xdotool", {"windowsize", QString::number(Window), "700", "500"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ClientSize() == QSize(700, 500); }, 5000));
        StandStill();
    }
    const QRect first = ClientRect();
    RunTool("xdotool", {"windowmove", QString::number(Window), QString::number(target.x()), QString::number(target.y())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClientRect().topLeft() != first.topLeft(); }, 5000)) << "not moved";
    StandStill();
    const QRect moved = ClientRect();
    Maximise(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Maximised() && ClientSize().width() > moved.width(); }, 5000));
    StandStill();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(StoredNormalSize(), moved.size());

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Maximised());
    Maximise(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Maximised() && ClientRect() == moved; }, 5000))
        << "un-maximised at " << ClientRect().x() << ", " << ClientRect().y() << " (" << ClientRect().width() << " x "
        << ClientRect().height() << ")";
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Left once, the maximised rectangle is forgotten: a normal window the user later gives exactly that
// rectangle (its edges dragged to the work area's, a tiling key) stays there, and closes so.
TEST_F(MainWindowPlacement, GivenItsMaximisedRectangleLaterANormalWindowKeepsIt)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    ASSERT_NO_FATAL_FAILURE(Start());
    const QSize normal = ClientSize();
    Maximise(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Maximised() && ClientSize().width() > normal.width(); }, 5000));
    StandStill();
    const QRect maximised = ClientRect();
    Maximise(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Maximised() && ClientSize() == normal; }, 5000));
    StandStill();
    // Sized, then moved until it stands there: the window manager places a moved window by its frame.
    const QString id = QString::number(Window);
    RunTool("xdotool", {"windowsize", id, QString::number(maximised.width()), QString::number(maximised.height())});
    QPoint target = maximised.topLeft();
    for (int i = 0; i < 4 && ClientRect() != maximised; ++i) {
        RunTool("xdotool", {"windowmove", id, QString::number(target.x()), QString::number(target.y())});
        QTest::qWait(300);
        target += maximised.topLeft() - ClientRect().topLeft();
    }
    if (ClientRect() != maximised)
        GTEST_SKIP() << "this window manager keeps a normal window off its maximised rectangle";
    StandStill();
    EXPECT_FALSE(Maximised());
    EXPECT_EQ(ClientRect(), maximised) << "went back to " << ClientRect().width() << " x " << ClientRect().height();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(StoredNormalSize(), maximised.size());
}

// Stored on a bigger screen, the rectangle reaches past this one's right and bottom edges: the window
// comes up wholly on the work area with its frame, at its minimum size at least, and a close stores
// where it stands; started maximised, it is so once un-maximised.
TEST_F(MainWindowPlacement, AStoredRectanglePastTheScreenComesUpWhollyOnIt)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    const QRect area = WorkArea();
    ASSERT_TRUE(area.isValid());
    const QPoint end = area.bottomRight() + QPoint(1, 1);
    const struct {
        const char* Name;
        QRect Stored;
    } cases[] = {
        // Clipped to 400 x 300: under the window's minimum height.
        {"clipped under the minimum size", QRect(end - QPoint(400, 300), QSize(900, 650))},
        // Clipped to the work area's right and bottom edges, above the minimum size: the frame goes past.
        {"clipped to the edges", QRect(area.topLeft() + QPoint(100, 50), QSize(area.width() + 500, area.height() + 200))},
    };
    for (const auto& c : cases)
        for (const bool maximised : {false, true}) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(maximised ? "started maximised, then un-maximised" : "started normal");
            ASSERT_NO_FATAL_FAILURE(StorePlacement(c.Stored, maximised));
            ASSERT_NO_FATAL_FAILURE(Start());
            if (maximised) {
                ASSERT_TRUE(Maximised());
                Maximise(false);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Maximised(); }, 5000));
                StandStill();
            }
            ASSERT_NO_FATAL_FAILURE(ExpectOnTheWorkAreaAndStoredSoOnClose());
        }
}

// A panel on the right leaves a work area exactly as wide as the first-run window: with its frame it
// does not fit.
TEST_F(MainWindowPlacement, TheFirstRunWindowComesUpWhollyOnANarrowWorkArea)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    QWidget panel;
    ASSERT_NO_FATAL_FAILURE(NarrowTheWorkArea(panel));

    ASSERT_NO_FATAL_FAILURE(Start());
    // Narrower by the frame only; as high as ever where the work area has room for it and its frame.
    const int frameHeight = FrameRect().height() - ClientRect().height();
    EXPECT_EQ(FrameRect().width(), kDefaultWindowWidth);
    EXPECT_EQ(ClientRect().height(), std::min(kDefaultWindowHeight, WorkArea().height() - frameHeight));
    ASSERT_NO_FATAL_FAILURE(ExpectOnTheWorkAreaAndStoredSoOnClose());
}

// On a loaded machine, or with a slow window manager, the frame comes long after the window is shown:
// the window is kept on the work area once the frame is known, not only when it came at once.
TEST_F(MainWindowPlacement, FramedLateByAWindowManagerHeldUpItComesUpWhollyOnTheWorkArea)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    bool ok = false;
    const pid_t manager = qEnvironmentVariableIntValue("WINDOW_MANAGER_PID", &ok);
    ASSERT_TRUE(ok && manager > 0) << "run under scripts/with-display.sh, which names the window manager's process";
    QWidget panel;
    ASSERT_NO_FATAL_FAILURE(NarrowTheWorkArea(panel));

    // Held up from before the program starts until 400 ms after its window is made: the window asks
    // to be mapped meanwhile, and the window manager frames it only when it goes on.
    ASSERT_EQ(kill(manager, SIGSTOP), 0);
    struct TGoOn {
        pid_t Manager;
        ~TGoOn() { kill(Manager, SIGCONT); }
    } goOn{manager};
    ASSERT_NO_FATAL_FAILURE(Launch());
    const QString pid = QString::number(Program->processId());
    const bool made = QTest::qWaitFor(
        [&] { return !RunTool("xdotool", {"search", "--pid", pid, "--name", "^Canvello"}, true).trimmed().isEmpty(); },
        20000);
    QTest::qWait(400);
    kill(manager, SIGCONT);
    ASSERT_TRUE(made) << "the program made no main window";
    ASSERT_NO_FATAL_FAILURE(WaitForTheWindow());
    ASSERT_NO_FATAL_FAILURE(ExpectOnTheWorkAreaAndStoredSoOnClose());
}

} // namespace
