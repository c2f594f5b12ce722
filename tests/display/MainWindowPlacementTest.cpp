// The main window's size kept across runs when the window manager maximises it, tried on the program
// itself as a user does: started with fresh settings, maximised by the window manager, closed with the
// window manager's close, started again. Window managers that give the window the screen's size before
// they set its maximised state (fluxbox, xfwm4, icewm) must not leave the screen's size as its normal one.
#include "platform/Registry.h"
#include "shell/CVSettings.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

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
        Program = std::make_unique<QProcess>();
        Program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program->start(CANVELLO_PROGRAM, {"-NoSplash"});
        ASSERT_TRUE(Program->waitForStarted(5000));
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
    bool Maximised() const
    {
        const QString state = WindowProperty(Window, "_NET_WM_STATE");
        return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    QSize ClientSize() const
    {
        QSize size;
        for (const QByteArray& line : RunTool("xdotool", {"getwindowgeometry", "--shell", QString::number(Window)}).split('\n')) {
            if (line.startsWith("WIDTH="))
                size.setWidth(line.mid(6).toInt());
            else if (line.startsWith("HEIGHT="))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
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

    TOwnSettingsFolder Settings;
    std::unique_ptr<QProcess> Program;
    WId Window = 0;
};

TEST_F(MainWindowPlacement, MaximisedByTheWindowManagerItKeepsItsNormalSizeAcrossRestarts)
{
    ASSERT_TRUE(Settings.IsValid());
    SCOPED_TRACE(WindowManagerName().toStdString());
    const QSize normal(kDefaultWindowWidth, kDefaultWindowHeight);

    // First run: fresh settings, maximised, closed maximised.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ClientSize(), normal);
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

} // namespace
