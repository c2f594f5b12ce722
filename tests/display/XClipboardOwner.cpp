/*
 * Simulates another X client holding the CLIPBOARD selection, on a worker thread with its own
 * connection. The constructor starts Run and waits up to five seconds, in 2 ms sleeps, for FReady.
 * Run sets FReady once it has taken and confirmed the selection, or once it has failed. It then
 * answers SelectionRequest events until FStop is set or the connection breaks. FLock guards FError
 * and FRequests, which the test thread reads through Error and Requests, and the destructor sets
 * FStop and joins.
 */
#include "XClipboardOwner.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Passing 0 for only_if_exists makes the server create the atom if needed; a failed reply gives
// XCB_ATOM_NONE, and the reply is released with free as XCB replies are.
xcb_atom_t Intern(xcb_connection_t* C, const std::string& Name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(Name.size()), Name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

TXClipboardOwner::TXClipboardOwner(std::vector<TOffer> Offers, TMode Mode) : FOffers(std::move(Offers)), FMode(Mode)
{
    // The thread starts only after FOffers and FMode are set by the initializer list, so Run reads
    // them complete.
    FThread = std::thread([this] { Run(); });
    // Until it holds the clipboard (or has failed to).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!FReady && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TXClipboardOwner::~TXClipboardOwner()
{
    FStop = true;
    FThread.join();
}

std::string TXClipboardOwner::Error() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FError;
}

int TXClipboardOwner::Requests(const std::string& Type) const
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FRequests.find(Type);
    return it == FRequests.end() ? 0 : it->second;
}

void TXClipboardOwner::Run()
{
    // The failure path sets FReady as well, so the constructor's wait ends at once instead of
    // running out its five seconds.
    const auto fail = [this](const std::string& Why) {
        std::lock_guard<std::mutex> lock(FLock);
        FError = Why;
        FReady = true;
    };
    // The deleter disconnects on every return from Run, the early failure returns included.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, nullptr),
                                                                               xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return fail("cannot connect to the display");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = Intern(c, "CLIPBOARD"), targets = Intern(c, "TARGETS");
    std::vector<xcb_atom_t> types;
    for (const TOffer& offer : FOffers)
        types.push_back(Intern(c, offer.Type));
    // XCB gives the maximum request length in four-byte units, so multiplying by 4 gives bytes,
    // less a margin of 64.
    const uint64_t mostBytes = uint64_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    for (const TOffer& offer : FOffers)
        if (uint64_t(offer.Bytes.size()) > mostBytes)
            return fail("the bytes of " + offer.Type + " do not fit in one request");

    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Reading the owner back confirms the set took effect, since xcb_set_selection_owner sends no
    // reply of its own.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return fail("could not take the clipboard");
    FOwns = true;
    FReady = true;

    // The 20 ms poll timeout bounds how long the destructor waits after setting FStop.
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!FStop) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                break;
            poll(&fd, 1, 20);
            continue;
        }
        // Masking with 0x7F drops the bit that marks events delivered through SendEvent, so those
        // are matched too.
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_CLEAR) {
            FOwns = false;
        } else if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            // Obsolete clients name no property: the target's name stands for it.
            const xcb_atom_t property = request->property ? request->property : request->target;
            xcb_atom_t answered = XCB_ATOM_NONE;
            bool send = true;
            // The TARGETS answer lists TARGETS itself and then each offered type in offer order,
            // as 32-bit atoms.
            if (request->target == targets) {
                std::vector<xcb_atom_t> list{targets};
                list.insert(list.end(), types.begin(), types.end());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                    uint32_t(list.size()), list.data());
                answered = property;
                std::lock_guard<std::mutex> lock(FLock);
                ++FRequests["TARGETS"];
            } else {
                // The first matching offer wins. A target that matches none leaves answered as
                // None, so the notify refuses the request.
                for (size_t i = 0; i < types.size(); ++i) {
                    if (types[i] != request->target)
                        continue;
                    {
                        std::lock_guard<std::mutex> lock(FLock);
                        ++FRequests[FOffers[i].Type];
                    }
                    // The request is counted before Silent skips the answer, so Requests still
                    // reports what was asked.
                    if (FMode == TMode::Silent) {
                        // A hung program: no answer at all.
                        send = false;
                        break;
                    }
                    // The whole payload goes in one property, which the size check before taking
                    // the clipboard allows.
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                        uint32_t(FOffers[i].Bytes.size()), FOffers[i].Bytes.constData());
                    answered = property;
                    break;
                }
            }
            if (send) {
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = answered;
                // With an empty event mask the event goes to the client that created the requestor
                // window.
                xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
            }
            // Flushing after each request keeps the reply from sitting in the output buffer while
            // the loop polls.
            xcb_flush(c);
        }
        std::free(event);
    }
    // The selection is released only while it is still held, leaving a clipboard another client
    // took to that client.
    if (FOwns)
        xcb_set_selection_owner(c, XCB_NONE, clipboard, XCB_CURRENT_TIME);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    FOwns = false;
}
