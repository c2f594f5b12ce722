#pragma once
// Asking the X server and the window manager about windows, and driving the window manager, through
// the command-line tools that scripts/setup.sh installs (xprop, xdotool, wmctrl).
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs Program with Args to its end; gives what it wrote, empty when it failed (a test failure unless
// a failure is one of the answers, as a search that finds nothing).
inline QByteArray RunTool(const QString& Program, const QStringList& Args, bool MayFail = false)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForStarted(5000)) {
        ADD_FAILURE() << Program.toStdString() << " is needed for this test";
        return {};
    }
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        if (MayFail && p.state() == QProcess::NotRunning)
            return {};
        ADD_FAILURE() << Program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// A window list of the root window ("NAME: window id # 0x1, 0x2"), in its order.
inline std::vector<WId> RootWindowList(const char* Property)
{
    const QByteArray out = RunTool("xprop", {"-root", "-notype", Property});
    std::vector<WId> ids;
    const int at = out.indexOf('#');
    if (at < 0)
        return ids;
    for (const QByteArray& item : out.mid(at + 1).split(',')) {
        bool ok = false;
        const WId id = item.trimmed().toULongLong(&ok, 0);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

// The window's own rectangle on the screen as the X server has it, without the frame: where it really
// stands, which Qt's geometry only reports.
inline QRect ClientRectOnScreen(WId Window)
{
    QRect r;
    for (const QByteArray& raw : RunTool("xwininfo", {"-id", QString::number(Window)}).split('\n')) {
        const QByteArray line = raw.trimmed();
        const int value = line.mid(line.indexOf(':') + 1).trimmed().toInt();
        if (line.startsWith("Absolute upper-left X:"))
            r.moveLeft(value);
        else if (line.startsWith("Absolute upper-left Y:"))
            r.moveTop(value);
        else if (line.startsWith("Width:"))
            r.setWidth(value);
        else if (line.startsWith("Height:"))
            r.setHeight(value);
    }
    return r;
}

// The managed windows, bottom first.
inline std::vector<WId> StackingOrder()
{
    return RootWindowList("_NET_CLIENT_LIST_STACKING");
}

inline WId ActiveWindow()
{
    const std::vector<WId> ids = RootWindowList("_NET_ACTIVE_WINDOW");
    return ids.empty() ? 0 : ids.front();
}

// What xprop says of a property of a window ("" when the window has none).
inline QString WindowProperty(WId Window, const char* Property)
{
    const QByteArray out = RunTool("xprop", {"-id", QString::number(Window), Property});
    return out.contains("not found") ? QString() : QString::fromLatin1(out).trimmed();
}

// The ICCCM state the window manager gives a window: "Normal", "Iconic", "Withdrawn" ("" when none).
inline QString IcccmState(WId Window)
{
    const QString out = WindowProperty(Window, "WM_STATE");
    const int at = out.indexOf("window state: ");
    return at < 0 ? QString() : out.mid(at + 14).section('\n', 0, 0).trimmed();
}

// The window manager holds the window maximised both ways.
inline bool MaximisedByTheWindowManager(WId Window)
{
    const QString state = WindowProperty(Window, "_NET_WM_STATE");
    return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The name the running window manager gives itself ("Openbox", "Fluxbox", "Xfwm4"...).
inline QString WindowManagerName()
{
    const std::vector<WId> check = RootWindowList("_NET_SUPPORTING_WM_CHECK");
    if (check.empty())
        return {};
    const QString out = WindowProperty(check.front(), "_NET_WM_NAME");
    const int at = out.indexOf('"');
    return at < 0 ? QString() : out.mid(at + 1).section('"', 0, 0);
}

// The numbers after the "=" of what xprop says of a property.
inline QList<int> Numbers(const QString& Property)
{
    QList<int> numbers;
    const int at = Property.indexOf('=');
    if (at >= 0)
        for (const QString& item : Property.mid(at + 1).split(',', Qt::SkipEmptyParts))
            numbers.push_back(item.trimmed().toInt());
    return numbers;
}

// The window as it stands on the screen with the window manager's frame (_NET_FRAME_EXTENTS: left,
// right, top, bottom), in the X server's pixels.
inline QRect FrameOnScreen(WId Window)
{
    const QList<int> e = Numbers(WindowProperty(Window, "_NET_FRAME_EXTENTS"));
    EXPECT_EQ(e.size(), 4) << "the window manager gives no frame extents";
    const QRect client = ClientRectOnScreen(Window);
    return e.size() == 4 ? client.adjusted(-e[0], -e[2], e[1], e[3]) : client;
}

// The work area of the first desktop (_NET_WORKAREA), in the X server's pixels.
inline QRect WorkArea()
{
    const QList<int> a = Numbers(QString::fromLatin1(RunTool("xprop", {"-root", "_NET_WORKAREA"})));
    EXPECT_GE(a.size(), 4) << "the window manager gives no work area";
    return a.size() >= 4 ? QRect(a[0], a[1], a[2], a[3]) : QRect();
}

// "W x H at X, Y", for messages.
inline std::string RectText(const QRect& R)
{
    return std::to_string(R.width()) + " x " + std::to_string(R.height()) + " at " + std::to_string(R.x()) + ", " +
           std::to_string(R.y());
}
