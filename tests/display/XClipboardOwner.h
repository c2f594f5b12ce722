#pragma once
// Another program holding the X11 clipboard, for the tests of pastes from other programs: an X client
// of its own (its own connection, on a thread of its own) that takes the CLIPBOARD selection and
// offers several types at once, as a browser or an image editor does, each with the bytes given.
// In the Silent mode it stands for a hung program: it lists its types (TARGETS) but never sends
// their data.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TXClipboardOwner {
public:
    enum class TMode { Answer, Silent };
    struct TOffer {
        std::string Type;
        QByteArray Bytes;
    };

    // Takes the clipboard on the display of $DISPLAY and serves Offers (in that order in TARGETS)
    // until destroyed or until another client takes the clipboard. Each type's bytes go in one
    // property (no INCR transfer), so each must fit in one request.
    explicit TXClipboardOwner(std::vector<TOffer> Offers, TMode Mode = TMode::Answer);
    ~TXClipboardOwner();
    TXClipboardOwner(const TXClipboardOwner&) = delete;
    TXClipboardOwner& operator=(const TXClipboardOwner&) = delete;

    // Whether it holds the clipboard (false before it took it, or once another client took it).
    bool Owns() const { return FOwns; }
    // The error that kept it from serving, or "".
    std::string Error() const;
    // How often the data of Type was asked for (TARGETS included).
    int Requests(const std::string& Type) const;

private:
    void Run();

    std::vector<TOffer> FOffers;
    TMode FMode;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOwns{false};
    std::atomic<bool> FReady{false};
    mutable std::mutex FLock;
    std::string FError;
    std::map<std::string, int> FRequests;
    std::thread FThread;
};
