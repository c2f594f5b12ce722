#pragma once
// What the program asks of the window system about its own top-level windows: where one stands and
// how wide a frame the window manager puts around it. Answered by the X server where the windows are X
// windows (the xcb platform); elsewhere (offscreen, Wayland) nothing is known.
#include <QMargins>
#include <QPoint>

#include <chrono>
#include <optional>

class QWindow;

// Where the client area of Window stands on the screen as the X server has it, in Qt's coordinates;
// nothing off X11 or when the server does not answer.
std::optional<QPoint> WindowPlaceOnScreen(const QWindow& Window);

// The widths of the frame and title bar the window manager puts around Window (_NET_FRAME_EXTENTS), in
// Qt's coordinates, rounded up. A window manager sets them once it frames the window; for a window it
// has not framed yet it is asked for them (_NET_REQUEST_FRAME_EXTENTS) and given up to Wait to answer.
// Nothing off X11 or without an answer.
std::optional<QMargins> WindowFrameExtents(const QWindow& Window,
                                           std::chrono::milliseconds Wait = std::chrono::milliseconds(0));
