#pragma once
// Another program's picture, read from what it offers on the clipboard.
//
// Reading goes in two steps: the offered bytes are fetched on the GUI thread, one type at a time
// (TClipboardOffer), and each type's bytes are decoded by DecodeClipboardPicture, which keeps no state
// and runs on any thread. No decode allocates for pixels that its bytes cannot hold: a header whose
// picture could not be in the bytes that follow it is damage, refused before anything is allocated.
#include "platform/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

// The program holding the clipboard lists types but does not send their data.
CANVELLO_EXCEPTION(EClipboardNoAnswer, Exception)
extern const char* const kClipboardNoAnswer; // "The program holding the clipboard did not answer"

// ---- The types a paste reads ------------------------------------------------------------------------
// One type a picture is offered as: its name (lower case) and its place in the order of preference.
struct TPictureType {
    QString Name;
    int Rank = 2; // 0: PNG, 1: BMP, 2: the others, in the order offered
};
// Every type a paste reads a picture from: the names programs use for the formats read here (BMP by
// the program's own reader, the others by Qt's: image/png, image/x-png, image/bmp, image/x-bmp,
// image/x-ms-bmp, image/jpeg, image/jpg, image/pjpeg, image/gif, image/vnd.microsoft.icon,
// image/x-icon, image/x-portable-pixmap, ...), and Qt's own names of every reader it has. Built once;
// thread-safe. The one list behind both "the clipboard holds a picture" and the reading.
const std::vector<TPictureType>& PictureTypes();
// The types of Offered that PictureTypes names (compared ignoring case), best first: PNG, then BMP,
// then the others in the order offered.
QStringList ReadablePictureTypes(const QStringList& Offered);
// Whether data offering Formats holds a picture a paste reads: a readable type, or an image put on
// the clipboard by this process without bytes (application/x-qt-image).
bool OffersPicture(const QStringList& Formats);

// ---- Fetching the offered bytes (GUI thread) ----------------------------------------------------------
// Milliseconds of a steady clock, used to time the fetches (replaceable for tests).
extern int64_t (*ClipboardAnswerClock)();
// A fetch that gives nothing after this long has met the window system's wait for an owner that does
// not answer (Qt's X11 clipboard gives up after 5 s and returns no data); a live program that has
// nothing to send answers at once.
constexpr int64_t kNoAnswerMs = 3000;

// What the program holding the clipboard offers, fetched one type at a time. Once one type's data does
// not come within the window system's wait, the program is taken for one that does not answer: no
// further type is asked, so that a hung program costs one wait in all.
class TClipboardOffer {
public:
    explicit TClipboardOffer(const QMimeData& Data) : FData(Data) {}
    const QMimeData& Data() const { return FData; }
    // The bytes of Type; empty when the program sent none, and at once when it no longer answers.
    QByteArray Fetch(const QString& Type);
    bool Silent() const { return FSilent; }

private:
    const QMimeData& FData;
    bool FSilent = false;
};

// ---- Decoding (any thread) --------------------------------------------------------------------------
// The formats told by a picture's first bytes (never by the type it was offered as).
enum class TPictureFormat { Unknown, PNG, BMP, JPEG, GIF, ICO, PNM, XBM, XPM };
TPictureFormat SniffPictureFormat(const QByteArray& Bytes);

// Whether Bytes, a file of Format whose header gives a Size picture, are enough to hold every pixel
// of it: the uncompressed formats must hold the pixels themselves, the compressed ones as many bytes
// as their coding's greatest ratio needs (the bounds are given in the source). nullopt for a format
// with no such bound (Unknown, an arithmetic-coded JPEG): those are decoded within Qt's own
// allocation limit only. BMP files are checked by BMPBytesCanHold.
std::optional<bool> BytesCanHoldPicture(const QByteArray& Bytes, TPictureFormat Format, QSize Size);
// The same for a BMP whose headers ReadBMPInfo has read: a file without compression always (its
// reader checks the rows), an RLE file when its compressed bytes can code every pixel.
bool BMPBytesCanHold(const TBMPInfo& Info);

// The picture in Bytes; null when they do not read (damaged, cut short beyond what their reader takes,
// or too few for the picture their header claims). Raises EPictureTooLarge with the size message when
// their header gives a size beyond the program's limits, before any pixel is decoded. A BMP is read by
// the program's own reader, as File > Open reads it, with its alpha (V4 and V5 headers, alpha bit
// fields); the other formats by Qt's readers, into an image made at the size checked where the bytes
// can hold it (Qt's allocation limit, a setting of the whole process, is never changed), else within
// that limit. Keeps no state: any thread.
QImage DecodeClipboardPicture(const QByteArray& Bytes);

// ---- Reading ------------------------------------------------------------------------------------------
// The readable types Data offers, best first (ReadablePictureTypes).
QStringList ClipboardImageTypes(const QMimeData& Data);

// The bytes of one offered type; nothing when they cannot be had. May raise (EClipboardNoAnswer).
using TFetchPictureBytes = std::function<std::optional<QByteArray>(const QString& Type)>;
// The picture of the first of Types whose bytes read, on any thread. Null when none reads; raises
// EPictureTooLarge with the size message of the first type beyond the limits (TooLarge, when given,
// comes before them all) when none reads and some type held such a picture.
QImage ReadFirstClipboardImage(const QStringList& Types, const TFetchPictureBytes& Fetch, std::string TooLarge = {});

// The picture of the first of Data's readable types that reads (ReadablePictureTypes' order), each
// type's bytes decoded by DecodeClipboardPicture; a damaged type makes way for the next. Data that
// offers no such type gives its in-process image (QMimeData::setImageData), if any. A null image when
// nothing reads; raises EPictureTooLarge with the size message of the first type beyond the limits
// when nothing reads and some type held such a picture, EClipboardNoAnswer when the program holding
// the clipboard does not answer.
QImage ReadClipboardImage(const QMimeData& Data);
// The same through an offer that may already have fetched other types (and met a program that does
// not answer); TooLarge: the size message of a better source already found beyond the limits, which
// comes first.
QImage ReadClipboardImage(TClipboardOffer& Offer, std::string TooLarge = {});
