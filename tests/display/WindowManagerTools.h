#pragma once
// Asking the X server and the window manager about windows, and driving the window manager, through
// the command-line tools that scripts/setup.sh installs (xprop, xdotool, wmctrl); and pinging a window
// as the window manager does, over an X connection of the test's own.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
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

// Pings a top-level window as the window manager does every Period for Span, from an X connection and a
// thread of its own (so neither the window's thread nor Qt's connection ever holds it), and keeps how
// long each answer took; one still unanswered when the pinging ends gets a second more, then counts the
// time it waited. The ping is a WM_PROTOCOLS message of _NET_WM_PING sent to the window's own client;
// Qt's xcb platform answers it from the window's thread by sending it back to the root window with the
// masks StructureNotify and SubstructureRedirect. SubstructureRedirect is the window manager's alone, so
// the answers reach this connection through StructureNotify on the root: a listener on
// SubstructureNotify, as xev -root -event substructure is, never sees one.
class TWindowPinger {
public:
    using ms = std::chrono::milliseconds;
    TWindowPinger(WId Window, ms Period = ms(100), ms Span = ms(6000))
        : FWindow(xcb_window_t(Window))
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection)) {
            ADD_FAILURE() << "no X connection of its own for the pings";
            return;
        }
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FProtocols = Atom("WM_PROTOCOLS");
        FPing = Atom("_NET_WM_PING");
        // Only a window that offers the protocol is pinged by a window manager.
        bool offered = false;
        if (xcb_get_property_reply_t* r = xcb_get_property_reply(
                FConnection, xcb_get_property(FConnection, 0, FWindow, FProtocols, XCB_ATOM_ATOM, 0, 64), nullptr)) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            offered = std::find(atoms, atoms + xcb_get_property_value_length(r) / 4, FPing) !=
                      atoms + xcb_get_property_value_length(r) / 4;
            free(r);
        }
        if (!offered) {
            ADD_FAILURE() << "the window " << Window << " does not list _NET_WM_PING in its WM_PROTOCOLS";
            return;
        }
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
        FThread = std::thread([this, Period, Span] { Run(Period, Span); });
    }
    ~TWindowPinger()
    {
        if (FThread.joinable())
            FThread.join();
        xcb_disconnect(FConnection);
    }
    TWindowPinger(const TWindowPinger&) = delete;
    TWindowPinger& operator=(const TWindowPinger&) = delete;

    // The pinging is over and every answer in or given up: the window's thread may wait for it now.
    bool Finished() const { return FFinished || !FThread.joinable(); }
    // How long each ping took to be answered, in the order sent (empty when none could be sent). Joins
    // the pinging thread: called before Finished, it holds the answers up itself.
    std::vector<ms> Times()
    {
        if (FThread.joinable())
            FThread.join();
        return FTimes;
    }

private:
    using clock = std::chrono::steady_clock;
    xcb_atom_t Atom(const char* Name)
    {
        xcb_atom_t atom = XCB_ATOM_NONE;
        if (xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(Name)), Name), nullptr)) {
            atom = r->atom;
            free(r);
        }
        return atom;
    }
    void Send(uint32_t Stamp)
    {
        xcb_client_message_event_t e;
        memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = FWindow;
        e.type = FProtocols;
        e.data.data32[0] = FPing;
        e.data.data32[1] = Stamp;
        e.data.data32[2] = FWindow;
        // No mask: the message goes to the client that made the window.
        xcb_send_event(FConnection, 0, FWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(FConnection);
    }
    // Takes the answers that have come, each the ping sent back (as a sent event) with its stamp.
    void TakeAnswers(std::vector<clock::time_point>& Answered)
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(FConnection)) {
            if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
                const uint32_t stamp = m->data.data32[1];
                if (m->type == FProtocols && m->data.data32[0] == FPing && m->data.data32[2] == FWindow &&
                    stamp >= FirstStamp && stamp - FirstStamp < Answered.size() &&
                    Answered[stamp - FirstStamp] == clock::time_point())
                    Answered[stamp - FirstStamp] = clock::now();
            }
            free(ev);
        }
    }
    // Waits for the X connection until Until at most.
    void Wait(clock::time_point Until)
    {
        const auto left = std::chrono::duration_cast<ms>(Until - clock::now()).count();
        if (left <= 0)
            return;
        pollfd p = {xcb_get_file_descriptor(FConnection), POLLIN, 0};
        poll(&p, 1, int(std::min<long long>(left, 10)));
    }
    void Run(ms Period, ms Span)
    {
        const clock::time_point start = clock::now(), end = start + Span;
        std::vector<clock::time_point> sent;
        std::vector<clock::time_point> answered;
        sent.reserve(size_t(Span / Period) + 1);
        answered.reserve(sent.capacity());
        for (clock::time_point next = start; next < end && !xcb_connection_has_error(FConnection); next += Period) {
            while (clock::now() < next) {
                TakeAnswers(answered);
                Wait(next);
            }
            sent.push_back(clock::now());
            answered.push_back(clock::time_point());
            Send(FirstStamp + uint32_t(sent.size() - 1));
        }
        const clock::time_point last = clock::now() + ms(1000);
        auto open = [&] { return std::count(answered.begin(), answered.end(), clock::time_point()) > 0; };
        while (!xcb_connection_has_error(FConnection) && clock::now() < last && (TakeAnswers(answered), open()))
            Wait(last);
        for (size_t k = 0; k < sent.size(); ++k)
            FTimes.push_back(std::chrono::duration_cast<ms>(
                (answered[k] == clock::time_point() ? clock::now() : answered[k]) - sent[k]));
        FFinished = true;
    }

    // The stamps of the pings count up from here.
    static constexpr uint32_t FirstStamp = 1000;
    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FWindow, FRoot = 0;
    xcb_atom_t FProtocols = 0, FPing = 0;
    std::vector<ms> FTimes;
    std::atomic<bool> FFinished = false;
    std::thread FThread;
};
