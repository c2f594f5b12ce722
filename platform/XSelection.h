#pragma once
// Reading what another program offers on an X11 selection, on any thread, over an X connection of its
// own: the GUI thread's connection (Qt's) waits in a loop of its own for a large transfer and answers
// nothing meanwhile.
#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// The bytes of Target (a MIME type such as "image/png") on the selection Selection ("CLIPBOARD"),
// whole, in one piece or in many (INCR). Nothing when there is no X display, no owner, the owner
// refuses or sends something other than bytes, more than MaxBytes would arrive (checked against
// every size the owner gives, before the bytes are taken), the owner is silent for Silence, or Stop
// answers true (asked before the request is made: once made, the transfer is taken to its end, as an
// owner left half-way would serve no one else).
std::optional<QByteArray> ReadXSelection(const char* Selection, const char* Target, int64_t MaxBytes,
                                         const std::function<bool()>& Stop,
                                         std::chrono::milliseconds Silence = std::chrono::milliseconds(5000));
