#pragma once
// While an object of this class lives, the program is held up right after each request to map one of
// its windows until the window manager has taken the window on, as a loaded machine can hold it between
// that request and the next: the window manager then acts on the window as it was at the request,
// whatever the program meant to change next. The object keeps the ICCCM state the window manager gave
// each window mapped meanwhile ("" where it did not take the window on within 5 s).
#include <QString>

#include <vector>

class TMapsHeldUp {
public:
    TMapsHeldUp();
    ~TMapsHeldUp();
    TMapsHeldUp(const TMapsHeldUp&) = delete;
    TMapsHeldUp& operator=(const TMapsHeldUp&) = delete;

    // In the order of the map requests.
    const std::vector<QString>& States() const { return FStates; }

private:
    std::vector<QString> FStates;
};
