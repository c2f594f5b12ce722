/*
 * Reads one target of an X selection from another client over an xcb connection opened for that
 * read, so a long transfer blocks only the calling thread. ReadXSelection checks DISPLAY, clamps
 * the byte limit and makes one TSelectionTransfer per call. Its Read creates a hidden input-only
 * window and asks the owner to convert the selection into a property on it. It then reads that
 * property at once or, when the owner answers with type INCR, piece by piece, deleting it after
 * each piece to ask for the next. WaitFor and Property both work on FConnection, FWindow and
 * FProperty, which Read sets before calling either.
 */
#include "platform/XSelection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Frees xcb replies and events, which xcb allocates with malloc, so they are released with free
// and never with delete.
struct TFree {
    void operator()(void* P) const { std::free(P); }
};
template <class T> using TReply = std::unique_ptr<T, TFree>;

class TSelectionTransfer {
public:
    TSelectionTransfer(int64_t MaxBytes, const std::function<bool()>& Stop, std::chrono::milliseconds Silence)
        : FMax(MaxBytes), FStop(Stop), FSilence(Silence)
    {
        // xcb_connect returns a connection object even on failure, and xcb_connection_has_error
        // reports the failure, so Read checks that before sending any request.
        FConnection = xcb_connect(nullptr, nullptr);
    }
    ~TSelectionTransfer()
    {
        // FWindow stays 0 until Read creates the window, so a transfer that ended before that has
        // nothing to destroy.
        if (FWindow)
            xcb_destroy_window(FConnection, FWindow);
        xcb_disconnect(FConnection);
    }
    TSelectionTransfer(const TSelectionTransfer&) = delete;
    TSelectionTransfer& operator=(const TSelectionTransfer&) = delete;

    std::optional<QByteArray> Read(const char* Selection, const char* Target)
    {
        if (xcb_connection_has_error(FConnection))
            return std::nullopt;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        if (!screen)
            return std::nullopt;
        // A window of our own, never shown, where the owner puts the bytes.
        FWindow = xcb_generate_id(FConnection);
        const uint32_t values[] = {uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE)};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, values);
        // An atom that cannot be interned comes back as XCB_ATOM_NONE, which is zero. Returning
        // here still leaves the created window for the destructor.
        const xcb_atom_t selection = Atom(Selection), target = Atom(Target), incr = Atom("INCR");
        FProperty = Atom("CANVELLO_SELECTION");
        if (!selection || !target || !incr || !FProperty)
            return std::nullopt;
        // Asked only before the request: once made, the transfer is taken to its end, as an owner left
        // half-way through waits on and serves no other reader meanwhile, Qt's GUI thread included.
        if (FStop && FStop())
            return std::nullopt;
        // The owner answers with a SelectionNotify event on FWindow; its property is none when the
        // owner refuses.
        xcb_convert_selection(FConnection, FWindow, selection, target, FProperty, XCB_CURRENT_TIME);
        xcb_flush(FConnection);

        TReply<xcb_generic_event_t> notice = WaitFor([](const xcb_generic_event_t* E) {
            // The high bit of response_type marks an event sent by another client, as the owner's
            // SelectionNotify is, so it is masked off before the type is compared.
            return (E->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
        });
        if (!notice || reinterpret_cast<const xcb_selection_notify_event_t*>(notice.get())->property == XCB_NONE)
            return std::nullopt;
        // The size first, without the bytes.
        TReply<xcb_get_property_reply_t> head = Property(false, 0);
        if (!head)
            return std::nullopt;
        // Asking for zero words returns no value, but type, format and bytes_after give the whole
        // size: a 3000-byte PNG comes back with bytes_after 3000 and length 0.
        if (head->type != incr) {
            if (head->format != 8 && head->bytes_after != 0)
                return std::nullopt;
            // The limit is checked before any byte is fetched, so an offer that is too large costs
            // only one round trip.
            if (int64_t(head->bytes_after) > FMax)
                return std::nullopt;
            TReply<xcb_get_property_reply_t> all = Property(true, head->bytes_after);
            if (!all || (all->format != 8 && xcb_get_property_value_length(all.get()) != 0) || all->bytes_after != 0)
                return std::nullopt;
            return QByteArray(static_cast<const char*>(xcb_get_property_value(all.get())),
                              xcb_get_property_value_length(all.get()));
        }
        // In pieces: the owner gives a lower bound of the size (some give none), then a piece each
        // time the property is deleted, and an empty one at the end.
        TReply<xcb_get_property_reply_t> bound = Property(true, 4);
        if (!bound)
            return std::nullopt;
        const int boundLength = xcb_get_property_value_length(bound.get());
        // An INCR property holds one 32-bit number, the lower bound of the size; an empty one is
        // taken as no bound.
        if (boundLength != 0 && (bound->format != 32 || boundLength != 4))
            return std::nullopt;
        const uint32_t atLeast = boundLength ? *static_cast<const uint32_t*>(xcb_get_property_value(bound.get())) : 0;
        if (int64_t(atLeast) > FMax)
            return std::nullopt;
        xcb_flush(FConnection);
        QByteArray bytes;
        // The bound only reserves memory, and at most 64 << 20 = 67108864 bytes, so an owner that
        // overstates the size cannot make the reserve alone take more.
        bytes.reserve(qsizetype(std::min<int64_t>(atLeast, 64 << 20)));
        for (;;) {
            // Only a new value on our property counts. Its deletion by the read above also raises
            // PropertyNotify, and that event is skipped here.
            TReply<xcb_generic_event_t> next = WaitFor([this](const xcb_generic_event_t* E) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(E);
                return (E->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->atom == FProperty &&
                       p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!next)
                return std::nullopt;
            TReply<xcb_get_property_reply_t> size = Property(false, 0);
            if (!size || (size->format != 8 && size->bytes_after != 0))
                return std::nullopt;
            // The check covers what is already held plus this piece: with a 64 MB limit, 60 MB
            // read and a 10 MB piece fail before the piece is fetched.
            if (bytes.size() + int64_t(size->bytes_after) > FMax)
                return std::nullopt;
            // Deleting the property as the piece is read tells the owner to write the next piece.
            TReply<xcb_get_property_reply_t> piece = Property(true, size->bytes_after);
            if (!piece || piece->bytes_after != 0)
                return std::nullopt;
            const int length = xcb_get_property_value_length(piece.get());
            xcb_flush(FConnection);
            // The zero-length piece ends the transfer. It has already been deleted above, which
            // completes the exchange the owner waits for.
            if (length == 0)
                return bytes;
            if (piece->format != 8 || length > int64_t(size->bytes_after))
                return std::nullopt;
            bytes.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
        }
    }

private:
    xcb_atom_t Atom(const char* Name)
    {
        TReply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(Name)), Name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Our property's bytes up to Bytes (all of them when Bytes covers them), deleted with Delete when
    // they are all read.
    TReply<xcb_get_property_reply_t> Property(bool Delete, uint32_t Bytes)
    {
        // Bytes is rounded up to the 32-bit words get_property counts in: 5 bytes ask for 2 words,
        // and 0 asks for none.
        const uint32_t words = Bytes / 4 + (Bytes % 4 != 0);
        return TReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            FConnection,
            xcb_get_property(FConnection, Delete, FWindow, FProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
    }

    // The next event that Wanted takes; null when the owner is silent too long or the connection fails.
    template <class TWanted> TReply<xcb_generic_event_t> WaitFor(TWanted Wanted)
    {
        using clock = std::chrono::steady_clock;
        // The deadline is fixed once per call, so unwanted events do not extend it; Silence counts
        // from the start of each wait.
        const clock::time_point giveUp = clock::now() + FSilence;
        for (;;) {
            if (xcb_connection_has_error(FConnection))
                return nullptr;
            // Drains every event already queued; each unwanted one is freed when its TReply leaves
            // the loop body.
            while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) {
                TReply<xcb_generic_event_t> event(e);
                if (Wanted(e))
                    return event;
            }
            if (clock::now() >= giveUp)
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(FConnection), POLLIN, 0};
            // Waits on the connection's socket for at most 50 ms, so the deadline and the
            // connection error are checked at least that often even when nothing arrives.
            poll(&fd, 1, 50);
        }
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FWindow = 0;
    xcb_atom_t FProperty = 0;
    int64_t FMax;
    std::function<bool()> FStop;
    std::chrono::milliseconds FSilence;
};

} // namespace

std::optional<QByteArray> ReadXSelection(const char* Selection, const char* Target, int64_t MaxBytes,
                                         const std::function<bool()>& Stop, std::chrono::milliseconds Silence)
{
    // Without DISPLAY, xcb_connect has no display to open.
    if (!std::getenv("DISPLAY"))
        return std::nullopt;
    // A property's length is an int in xcb's replies.
    TSelectionTransfer transfer(std::min<int64_t>(MaxBytes, INT32_MAX), Stop, Silence);
    return transfer.Read(Selection, Target);
}
