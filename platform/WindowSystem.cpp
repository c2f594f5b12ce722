// The window system queries, through the X connection of Qt's xcb platform.
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
TReply<T> Reply(T* Raw)
{
    return TReply<T>(Raw, &std::free);
}

// The X connection when Window is an X window.
xcb_connection_t* XConnection()
{
    // Only the xcb platform's windows are X windows; the offscreen one may have an X connection too.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return x11->connection();
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
    const auto reply = Reply(xcb_intern_atom_reply(
        C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The four numbers of _NET_FRAME_EXTENTS (left, right, top, bottom) when the window has them.
std::optional<QMargins> ReadExtents(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Property)
{
    const auto reply =
        Reply(xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Property, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

} // namespace

std::optional<QPoint> WindowPlaceOnScreen(const QWindow& Window)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return std::nullopt;
    const auto window = static_cast<xcb_window_t>(Window.winId());
    const auto geometry = Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const auto root =
        Reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr));
    if (!root)
        return std::nullopt;
    // Scaled by Qt's device pixel ratio about the screen's corner, which scaling leaves where it is.
    const QPoint corner = Window.screen() ? Window.screen()->geometry().topLeft() : QPoint();
    return corner + (QPoint(root->dst_x, root->dst_y) - corner) / Window.devicePixelRatio();
}

std::optional<QMargins> WindowFrameExtents(const QWindow& Window, std::chrono::milliseconds Wait)
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return std::nullopt;
    const auto window = static_cast<xcb_window_t>(Window.winId());
    const xcb_atom_t property = Atom(c, "_NET_FRAME_EXTENTS");
    std::optional<QMargins> extents = ReadExtents(c, window, property);
    if (!extents && Wait.count() > 0) {
        const auto geometry = Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry)
            return std::nullopt;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(c, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(c);
        // The answer is a property the window manager sets: read until it is there.
        const auto deadline = std::chrono::steady_clock::now() + Wait;
        while (!extents && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            extents = ReadExtents(c, window, property);
        }
    }
    if (!extents)
        return std::nullopt;
    const double ratio = Window.devicePixelRatio();
    const auto scaled = [ratio](int V) { return int(std::ceil(V / ratio)); };
    return QMargins(scaled(extents->left()), scaled(extents->top()), scaled(extents->right()), scaled(extents->bottom()));
}
