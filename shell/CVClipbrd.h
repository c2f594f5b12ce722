#pragma once
// The program's clipboard: a history of up to ten pictures kept on the system clipboard in the
// private format "Brenick_Labs Canvello" (MIME type CVClipboardFormat), beside the newest picture as
// ordinary image data for other programs, and the notices of clipboard changes sent to listeners.
#include "shell/CBWatcher.h"
#include "shell/CVClipbrdImages.h"
#include "shell/CVClipbrdStream.h"

#include <QByteArray>
#include <QEvent>
#include <QMimeData>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's message for "the clipboard changed" (both parameters 0).
constexpr int WM_CLIPBOARD_CHANGED = 0x40A;

// A program message delivered to a QObject as an event of type QEvent::User + Msg.
class TCVMessageEvent : public QEvent {
public:
    explicit TCVMessageEvent(int Msg, intptr_t WParam = 0, intptr_t LParam = 0)
        : QEvent(EventType(Msg)), Msg(Msg), WParam(WParam), LParam(LParam)
    {
    }
    static constexpr QEvent::Type EventType(int Msg) { return static_cast<QEvent::Type>(QEvent::User + Msg); }

    int Msg;
    intptr_t WParam;
    intptr_t LParam;
};

// Sends Msg to every listener, in the order they were added, whenever the clipboard changes.
// Listeners are held weakly: one destroyed without being removed is skipped.
class TClipboardChangeNotifier {
public:
    TClipboardChangeNotifier(TSystemClipboard& System, int MsgID);
    virtual ~TClipboardChangeNotifier();
    TClipboardChangeNotifier(const TClipboardChangeNotifier&) = delete;
    TClipboardChangeNotifier& operator=(const TClipboardChangeNotifier&) = delete;

    // Delivers the message to each listener at once (sendEvent), before returning.
    virtual void Notify();
    virtual void SetActive(bool Value);
    bool Active() const { return FActive; }

    // No duplicate check: a listener added twice hears every change twice.
    void AddListener(QObject* Wnd);
    // Removes the first occurrence, if any.
    void RemoveListener(QObject* Wnd);

    int Msg() const { return FMsg; }
    TClipBoardWatcher& Watcher() { return *FWatcher; }

protected:
    TSystemClipboard& System;

private:
    std::unique_ptr<TClipBoardWatcher> FWatcher;
    std::vector<QPointer<QObject>> FListeners;
    int FMsg;
    bool FActive = false;
};

// The MIME type of the private format.
extern const char* const CVClipboardFormat;

// One picture of the history as the clipboard keeps it: the picture itself when this program put it
// there, the item's bytes in the private format when they came from outside. Each side is made from
// the other when first asked for, and kept. Not changed once on the clipboard.
struct TCVClipboardItem {
    uint32_t ItemID = 0;
    TColor Tag = -1;
    // The picture (transparent in Tag when Tag >= 0), or null; null from Picture() when unreadable.
    std::shared_ptr<const TBitmap> Picture() const;
    // Id, size, tag and the picture as a BMP file.
    const QByteArray& Bytes() const;
    // What tells two pictures apart without reading them whole.
    uint64_t Fingerprint() const;

    mutable std::shared_ptr<const TBitmap> FPicture;
    QByteArray FSource; // the block that FBytes lies in, when it came from one
    mutable QByteArray FBytes;
    mutable std::optional<uint64_t> FFingerprint;
};
using TCVClipboardItemPtr = std::shared_ptr<const TCVClipboardItem>;

// The clipboard's data while this program owns it: the history's items, shared and not encoded. The
// newest picture goes out as image/png and image/bmp, both made on a worker thread from the moment
// the data exists, so that a request from another program (answered on the GUI thread) waits at most
// for what is still missing; the PNG is fully transparent in the newest item's tag colour, if any.
// The private block is made when someone reads it.
class TCVClipboardData : public QMimeData {
public:
    // Items: newest first, at least one.
    // Images: the PNG and BMP being made of the same newest picture, when an earlier data had them.
    explicit TCVClipboardData(std::vector<TCVClipboardItemPtr> Items,
                              std::shared_ptr<TClipboardImageMaker> Images = nullptr);
    ~TCVClipboardData() override;
    const std::vector<TCVClipboardItemPtr>& Items() const { return FItems; }
    const std::shared_ptr<TClipboardImageMaker>& Images() const { return FImages; }
    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    std::vector<TCVClipboardItemPtr> FItems;
    mutable QByteArray FBlock;
    std::shared_ptr<TClipboardImageMaker> FImages;
};

// Another program's picture as read for the clipboard viewer: the picture, or why it does not read
// (the message a paste of it raises). Another program's private block that reads whole gives its
// items instead (History, newest first, as TCVClipboard::History takes them); a damaged block alone
// gives Nothing.
struct TForeignPicture {
    std::shared_ptr<const TBitmap> Bitmap;
    std::string Error;
    std::vector<TCVClipboardItemPtr> History;
    bool Nothing = false;
};
// Reads it on any thread, once; Stop (null for never), asked now and then, answers true to give up
// (the result is then of no use).
using TForeignPictureJob = std::function<TForeignPicture(const std::function<bool()>& Stop)>;

// What GetPriorityFormat finds, best first.
enum TCVClipboardContents : int {
    ccOther = -1,  // data, but neither format
    ccEmpty = 0,   // nothing at all
    ccCanvello = 1, // the program's history
    ccBitmap = 2,   // another program's picture
};

// Called for each picture of the clipboard, newest first; setting Continue to false stops.
using TEnumClipboardItemsEvent = std::function<void(uint32_t ItemID, TBitmap& Bitmap, TColor Tag, bool& Continue)>;

class TClipboardOffer;

class TCVClipboard : public TClipboardChangeNotifier {
public:
    // System must outlive the object.
    explicit TCVClipboard(TSystemClipboard& System, int MsgID = WM_CLIPBOARD_CHANGED);

    // From the formats offered, without reading their data: the private format, else a picture in a
    // type that a paste reads (ReadablePictureTypes), else other data or nothing.
    TCVClipboardContents GetPriorityFormat() const;
    bool HasPicture() const { return GetPriorityFormat() >= ccCanvello; }
    // Whether a paste takes another program's picture: ccBitmap, or a private block that does not read
    // whole beside a picture in a readable type.
    bool PastesForeignPicture() const;
    void Clear();

    // Puts Bitmap first in the history with Tag (its transparent colour, -1 for none); another
    // program's picture on the clipboard becomes the second item. The clipboard is replaced in one
    // step, after the new contents are complete: a failure leaves it as it was. Nothing for null.
    void CopyBitmap(const TBitmap* Bitmap, TColor Tag);
    void CopyBitmapNoTag(const TBitmap* Bitmap) { CopyBitmap(Bitmap, -1); }
    // CopyBitmap keeping Bitmap itself (its transparency set from Tag) instead of a copy: the caller
    // changes it no more. Nothing for null.
    void ShareBitmap(std::shared_ptr<TBitmap> Bitmap, TColor Tag);
    // The newest picture and its tag. Another program's picture is laid on white with tag -1; with
    // SeeThrough (a paste into a picture) its fully transparent pixels take instead a colour no other
    // pixel has, which becomes the tag. A private block that does not read whole is a damaged type:
    // the other offered types are read instead. Raises EInvalidGraphic "Bitmap image is not valid"
    // when nothing offered reads, EPictureTooLarge with the size message of the first (best) type
    // beyond the limits when nothing else reads, EClipboardNoAnswer when the program holding the
    // clipboard does not send what it offers. Nothing for null or a clipboard without a picture.
    void PasteBitmap(TBitmap* Bitmap, TColor& Tag, bool SeeThrough = false) const;
    // Removes one picture of the history (TCVClipboardStream::ForeignItemID: the other program's
    // picture, which empties the clipboard); the clipboard is emptied with the last one. An id that
    // is not in the history changes nothing.
    void DeleteItem(uint32_t ItemID);
    // Makes the picture the newest (and the one other programs paste). Nothing for the newest or an
    // unknown id.
    void PromoteItem(uint32_t ItemID);
    // Passes every picture to Callback; another program's picture (also beside a private block that
    // does not read whole) comes as one item with ForeignItemID and tag -1. A failure is reported as
    // "ENumCVClipboardItems error" + its message.
    void EnumItems(const TEnumClipboardItemsEvent& Callback) const;

    // What tells the pictures apart without reading them: the id, the tag and a fingerprint of the
    // picture's bytes (ids come from clock ticks, so another program's history may reuse one).
    struct TItemInfo {
        uint32_t ItemID = 0;
        TColor Tag = -1;
        uint64_t Fingerprint = 0;
    };
    // Every picture's info, newest first, read where the clipboard keeps them (nothing copied or
    // decoded); another program's picture is one item with ForeignItemID. Empty for a clipboard
    // without pictures or with only a damaged block.
    std::vector<TItemInfo> ItemInfos() const;
    // The picture of one item, transparent in its tag when it has one, shared with the clipboard
    // where it keeps it; null when it is not there or cannot be read.
    std::shared_ptr<const TBitmap> ItemPicture(uint32_t ItemID) const;
    // Made on the GUI thread from the clipboard as it is: the read of another program's picture, to
    // run on any thread (its bytes fetched there too where the system clipboard allows it); null
    // when the clipboard holds no such picture. With ForeignHistoryOffThread, the read of the
    // private block there: its items, else the other offered types' picture when it is damaged.
    TForeignPictureJob ForeignPictureJob() const;
    // Whether the clipboard holds another program's private block that the system clipboard fetches
    // off the GUI thread: ItemInfos would wait for it here, ForeignPictureJob reads it there.
    bool ForeignHistoryOffThread() const;

private:
    // The history, newest first: this program's items as they are, a block put there from outside
    // read into items when it reads whole: its count agrees with its items (at least one), and each
    // item's picture header is within the limits and its bytes hold the picture. At most MaxItems
    // are taken; an item whose id is ForeignItemID or that of a newer item gets an id of its own. None
    // for a damaged block (TooLarge, when given, receives the size message of an item beyond the
    // limits), or unless the private format comes first. Offer: what fetches the block (one is made
    // when null).
    std::vector<TCVClipboardItemPtr> History(TClipboardOffer* Offer = nullptr, std::string* TooLarge = nullptr) const;
    // Another program's picture into Bitmap, read through Offer; false when nothing offered reads.
    // With SeeThrough, its fully transparent pixels take a colour of their own, given there (-1 for
    // none). TooLarge: the size message of the private block, which comes first.
    bool ReadImage(TBitmap& Bitmap, TColor* SeeThrough, TClipboardOffer& Offer, const std::string& TooLarge = {}) const;
    // Whether the clipboard's data, without a history that reads whole, offers another picture.
    bool OffersForeignPicture() const;
    // Replaces the clipboard with Items (newest first), or empties it for none.
    void Publish(std::vector<TCVClipboardItemPtr> Items);
};

// The program's clipboard over the desktop's clipboard (null before InitCVClipboard).
extern TCVClipboard* CVClipboard;
// Creates CVClipboard (needs the application object) and lets the selections copy to it; does
// nothing when it exists.
void InitCVClipboard();
// Frees CVClipboard; call before the application object goes.
void DoneCVClipboard();
