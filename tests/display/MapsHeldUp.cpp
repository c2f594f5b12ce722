// The test program's own xcb_map_window comes before libxcb's (the program exports its symbols): the
// xcb platform's map requests pass through it.
#include "MapsHeldUp.h"

#include "WindowManagerTools.h"

#include <QDeadlineTimer>
#include <QThread>
#include <xcb/xcb.h>

#include <dlfcn.h>

namespace {

// The states of the live object's windows; null when none lives.
std::vector<QString>* Active = nullptr;

// Sends the map request on its way and waits for the window manager to give the window a state.
void HoldUp(xcb_connection_t* Connection, xcb_window_t Window)
{
    xcb_flush(Connection);
    QString state;
    for (QDeadlineTimer deadline(5000); state.isEmpty() && !deadline.hasExpired(); QThread::msleep(10))
        state = IcccmState(Window);
    Active->push_back(state);
}

} // namespace

TMapsHeldUp::TMapsHeldUp()
{
    Active = &FStates;
}

TMapsHeldUp::~TMapsHeldUp()
{
    Active = nullptr;
}

extern "C" xcb_void_cookie_t xcb_map_window(xcb_connection_t* Connection, xcb_window_t Window)
{
    using TMap = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t);
    static const auto map = reinterpret_cast<TMap>(dlsym(RTLD_NEXT, "xcb_map_window"));
    const xcb_void_cookie_t cookie = map(Connection, Window);
    if (Active)
        HoldUp(Connection, Window);
    return cookie;
}
