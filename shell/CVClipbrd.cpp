#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdRead.h"
#include "shell/CVClipbrdSelection.h"
#include "globals/CVGlobal.h"
#include "image/ArrayObjects.h"
#include "image/BitmapUtils.h"

#include <QCoreApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <climits>
#include <set>

const char* const CVClipboardFormat = "application/x-brenick-labs-canvello";

namespace {

const char* const SBitmapNotValid = "Bitmap image is not valid";

// Transparency as a clipboard item's tag gives it: in Tag when Tag >= 0, none otherwise.
void MarkTransparent(TBitmap& Bitmap, TColor Tag)
{
    Bitmap.SetTransparent(Tag >= 0);
    Bitmap.SetTransparentColor(Tag >= 0 ? Tag : clDefault);
}

// A copy of a clipboard picture for a caller to keep, with no transparency of its own (the tag
// goes beside it), as a picture read from the private block has.
void CopyOut(const TBitmap& Picture, TBitmap& Bitmap)
{
    Bitmap.Assign(&Picture);
    MarkTransparent(Bitmap, -1);
}

// Raises what encoding the item would raise, before the clipboard changes.
void CheckEncodable(const TBitmap& Bitmap)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic("Cannot save an empty bitmap");
    constexpr int64_t kMostHeaders = TCVClipboardStream::ItemHeaderSize + 14 + 124 + 256 * 4;
    if (int64_t(Bitmap.RowBytes()) * Bitmap.Height() + kMostHeaders > INT32_MAX)
        throw ECVClipboardStreamError("Picture is too large for the clipboard");
}

// FNV-1a over the size and up to 64 evenly spread runs of 64 bytes of a picture.
uint64_t PictureFingerprint(const uint8_t* Data, int64_t Size)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (int i = 0; i < 8; ++i)
        mix(uint8_t(uint64_t(Size) >> (8 * i)));
    constexpr int64_t kRuns = 64, kRun = 64;
    const int64_t step = std::max<int64_t>(kRun, Size / kRuns);
    for (int64_t start = 0; start < Size; start += step)
        for (int64_t i = start; i < std::min(Size, start + kRun); ++i)
            mix(Data[i]);
    return h;
}

// The rows of Picture as a QImage without a copy, keeping Picture alive as long as the image (or a
// converted copy for formats Qt cannot take as they are).
QImage SharedImage(const std::shared_ptr<const TBitmap>& Picture)
{
    const TBitmap& b = *Picture;
    if (b.PixelFormat() != pf24bit && b.PixelFormat() != pf32bit)
        return BitmapToQImage(b, false);
    using TKeep = std::shared_ptr<const TBitmap>;
    return QImage(b.Bits(), b.Width(), b.Height(), b.RowBytes(),
                  b.PixelFormat() == pf24bit ? QImage::Format_BGR888 : QImage::Format_RGB32,
                  [](void* Keep) { delete static_cast<TKeep*>(Keep); }, new TKeep(Picture));
}

// Image into Bitmap laid on white, as AssignQImage does, except that its fully transparent pixels
// take the lowest colour that no other pixel has once laid on white; that colour is returned, so that
// a selection of the picture can leave them out. -1 when no pixel is fully transparent, or when every
// colour is taken (they then stay white).
TColor AssignSeeThrough(const QImage& Image, TBitmap& Bitmap)
{
    // The clear pixels are marked as the rows are laid on white, without a copy of the image.
    TBool2DArray clear;
    if (Image.hasAlphaChannel()) {
        CheckPictureSize(Image.width(), Image.height());
        clear.SetSize(Image.width(), Image.height());
    }
    bool any = false;
    Bitmap.AssignQImage(Image, [&](int Y, const QRgb* Row) {
        bool* out = clear.Row(Y);
        for (int x = 0; x < clear.Width; ++x) {
            out[x] = qAlpha(Row[x]) == 0;
            any = any || out[x];
        }
    });
    TColor colour = -1;
    if (!any || !FindUnusedColour(Bitmap, &clear, colour))
        return -1;
    FillMaskedArea(&Bitmap, &clear, colour);
    return colour;
}

} // namespace

// ---- Clipboard items ------------------------------------------------------------------------------------
std::shared_ptr<const TBitmap> TCVClipboardItem::Picture() const
{
    if (!FPicture && FBytes.size() > TCVClipboardStream::ItemHeaderSize) {
        try {
            auto picture = std::make_shared<TBitmap>();
            TBytesStream stream(FBytes.constData() + TCVClipboardStream::ItemHeaderSize,
                                FBytes.size() - TCVClipboardStream::ItemHeaderSize);
            ReadBMP(stream, *picture);
            MarkTransparent(*picture, Tag);
            FPicture = std::move(picture);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return FPicture;
}

const QByteArray& TCVClipboardItem::Bytes() const
{
    if (FBytes.isEmpty() && FPicture) {
        TMemoryStream item;
        TCVClipboardStream::EncodeItem(item, ItemID, *FPicture, Tag);
        FBytes = QByteArray(reinterpret_cast<const char*>(item.Memory()), static_cast<qsizetype>(item.Size()));
    }
    return FBytes;
}

uint64_t TCVClipboardItem::Fingerprint() const
{
    if (!FFingerprint) {
        if (!FBytes.isEmpty())
            FFingerprint = PictureFingerprint(reinterpret_cast<const uint8_t*>(FBytes.constData()), FBytes.size());
        else if (FPicture && FPicture->Bits())
            FFingerprint = PictureFingerprint(FPicture->Bits(), int64_t(FPicture->RowBytes()) * FPicture->Height());
        else
            FFingerprint = 0;
    }
    return *FFingerprint;
}

TCVClipboardData::TCVClipboardData(std::vector<TCVClipboardItemPtr> Items,
                                   std::shared_ptr<TClipboardImageMaker> Images)
    : FItems(std::move(Items)), FImages(std::move(Images))
{
    if (!FImages)
        FImages = std::make_shared<TClipboardImageMaker>(FItems.front()->Picture(), FItems.front()->Tag);
}

TCVClipboardData::~TCVClipboardData() = default;

namespace {
const QLatin1String kPNGType("image/png"), kBMPType("image/bmp"), kQtImageType("application/x-qt-image");
} // namespace

// Only what this program makes itself: offering a QImage would let Qt answer any other image type
// by converting the picture on the GUI thread at every request.
QStringList TCVClipboardData::formats() const
{
    return {QString::fromLatin1(CVClipboardFormat), kPNGType, kBMPType};
}

bool TCVClipboardData::hasFormat(const QString& MimeType) const
{
    return formats().contains(MimeType);
}

QVariant TCVClipboardData::retrieveData(const QString& MimeType, QMetaType Type) const
{
    try {
        if (MimeType == kPNGType || MimeType == kBMPType) {
            const QByteArray bytes = MimeType == kPNGType ? FImages->PNG() : FImages->BMP();
            return bytes.isEmpty() ? QVariant() : QVariant(bytes);
        }
        if (MimeType == QLatin1String(CVClipboardFormat)) {
            if (FBlock.isEmpty()) {
                qsizetype size = TCVClipboardStream::FirstItemOffset;
                for (const TCVClipboardItemPtr& item : FItems)
                    size += item->Bytes().size();
                QByteArray block;
                block.reserve(size);
                const auto count = static_cast<uint32_t>(FItems.size());
                for (int i = 0; i < 4; ++i)
                    block.append(char(count >> (8 * i)));
                for (const TCVClipboardItemPtr& item : FItems)
                    block.append(item->Bytes());
                FBlock = std::move(block);
            }
            return FBlock;
        }
        // Not offered, but answered for a reader in this process that asks for a QImage by name.
        if (MimeType == kQtImageType) {
            const std::shared_ptr<const TBitmap> newest = FItems.front()->Picture();
            return newest && !newest->Empty() ? QVariant(SharedImage(newest)) : QVariant();
        }
    } catch (const std::exception&) {
        // A reader outside the program gets nothing rather than an exception in the event loop.
        return QVariant();
    }
    return QMimeData::retrieveData(MimeType, Type);
}

// ---- Change notifier ----------------------------------------------------------------------------------
TClipboardChangeNotifier::TClipboardChangeNotifier(TSystemClipboard& System, int MsgID)
    : System(System), FWatcher(std::make_unique<TClipBoardWatcher>(System)), FMsg(MsgID)
{
    FWatcher->OnChange = [this](TCustomClipboardWatcher*) { Notify(); };
    SetActive(true);
}

TClipboardChangeNotifier::~TClipboardChangeNotifier() = default;

void TClipboardChangeNotifier::Notify()
{
    // A listener may add or remove listeners while it is told.
    const std::vector<QPointer<QObject>> listeners = FListeners;
    for (const QPointer<QObject>& listener : listeners) {
        if (listener) {
            TCVMessageEvent event(FMsg);
            QCoreApplication::sendEvent(listener.data(), &event);
        }
    }
}

void TClipboardChangeNotifier::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    FWatcher->Active = Value;
}

void TClipboardChangeNotifier::AddListener(QObject* Wnd)
{
    FListeners.emplace_back(Wnd);
}

void TClipboardChangeNotifier::RemoveListener(QObject* Wnd)
{
    const auto it = std::find(FListeners.begin(), FListeners.end(), Wnd);
    if (it != FListeners.end())
        FListeners.erase(it);
}

// ---- Clipboard ----------------------------------------------------------------------------------------
TCVClipboard::TCVClipboard(TSystemClipboard& System, int MsgID) : TClipboardChangeNotifier(System, MsgID) {}

TCVClipboardContents TCVClipboard::GetPriorityFormat() const
{
    const QMimeData* data = System.MimeData();
    if (!data)
        return ccEmpty;
    const QStringList formats = data->formats();
    if (formats.isEmpty())
        return ccEmpty;
    if (formats.contains(QLatin1String(CVClipboardFormat)))
        return ccCanvello;
    if (OffersPicture(formats))
        return ccBitmap;
    return ccOther;
}

void TCVClipboard::Clear()
{
    System.Clear();
}

bool TCVClipboard::OffersForeignPicture() const
{
    const QMimeData* data = System.MimeData();
    return data && OffersPicture(data->formats());
}

bool TCVClipboard::PastesForeignPicture() const
{
    switch (GetPriorityFormat()) {
    case ccBitmap: return true;
    case ccCanvello: return OffersForeignPicture() && History().empty();
    default: return false;
    }
}

bool TCVClipboard::ReadImage(TBitmap& Bitmap, TColor* SeeThrough, TClipboardOffer& Offer,
                             const std::string& TooLarge) const
{
    const QImage image = ReadClipboardImage(Offer, TooLarge);
    if (image.isNull())
        return false;
    if (SeeThrough)
        *SeeThrough = AssignSeeThrough(image, Bitmap);
    else
        Bitmap.AssignQImage(image);
    return true;
}

namespace {

// The items of a private block from outside, when it reads whole (see TCVClipboard::History).
std::vector<TCVClipboardItemPtr> ReadBlock(const QByteArray& Block, std::string* TooLarge)
{
    std::vector<TCVClipboardItemPtr> items;
    const bool whole = TCVClipboardStream::VisitBlock(
        reinterpret_cast<const uint8_t*>(Block.constData()), Block.size(),
        [&](uint32_t ItemID, TColor Tag, const uint8_t* Picture, int64_t Size) {
            // Never more than the history holds.
            if (items.size() >= size_t(TCVClipboardStream::MaxItems))
                return;
            auto item = std::make_shared<TCVClipboardItem>();
            item->ItemID = ItemID;
            item->Tag = Tag;
            // The item's bytes where they lie in the block, which it keeps.
            const auto* start = Picture - TCVClipboardStream::ItemHeaderSize;
            item->FSource = Block;
            item->FBytes = QByteArray::fromRawData(reinterpret_cast<const char*>(start),
                                                   Size + TCVClipboardStream::ItemHeaderSize);
            items.push_back(std::move(item));
        });
    if (!whole)
        return {};
    // Each picture must read within the limits: its header checked as the reader checks it, and its
    // bytes enough for the pixels it names.
    for (const TCVClipboardItemPtr& item : items) {
        try {
            TBytesStream picture(item->FBytes.constData() + TCVClipboardStream::ItemHeaderSize,
                                 item->FBytes.size() - TCVClipboardStream::ItemHeaderSize);
            if (!BMPBytesCanHold(ReadBMPInfo(picture)))
                return {};
        } catch (const EPictureTooLarge& e) {
            if (TooLarge && TooLarge->empty())
                *TooLarge = e.Message;
            return {};
        } catch (const std::exception&) {
            return {};
        }
    }
    // An item that carries the id of another program's picture, or the id of a newer item, gets the
    // lowest id that no item has, written into its bytes too (the same ids each time the block is read).
    std::set<uint32_t> used;
    std::vector<size_t> renamed;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->ItemID == TCVClipboardStream::ForeignItemID || !used.insert(items[i]->ItemID).second)
            renamed.push_back(i);
    uint32_t next = 0;
    for (size_t i : renamed) {
        while (next == TCVClipboardStream::ForeignItemID || used.count(next))
            ++next;
        used.insert(next);
        auto item = std::make_shared<TCVClipboardItem>(*items[i]);
        item->ItemID = next;
        item->FSource.clear();
        item->FBytes = QByteArray(item->FBytes.constData(), item->FBytes.size());
        for (int b = 0; b < 4; ++b)
            item->FBytes[b] = char(next >> (8 * b));
        items[i] = std::move(item);
    }
    return items;
}

} // namespace

std::vector<TCVClipboardItemPtr> TCVClipboard::History(TClipboardOffer* Offer, std::string* TooLarge) const
{
    if (GetPriorityFormat() != ccCanvello)
        return {};
    const QMimeData* data = System.MimeData();
    if (const auto* own = dynamic_cast<const TCVClipboardData*>(data))
        return own->Items();
    std::optional<TClipboardOffer> local;
    if (!Offer)
        Offer = &local.emplace(*data);
    return ReadBlock(Offer->Fetch(QString::fromLatin1(CVClipboardFormat)), TooLarge);
}

void TCVClipboard::Publish(std::vector<TCVClipboardItemPtr> Items)
{
    if (Items.empty())
        Clear();
    else {
        // A history whose newest picture stays (an older item deleted) keeps the files made of it.
        std::shared_ptr<TClipboardImageMaker> images;
        if (const auto* own = dynamic_cast<const TCVClipboardData*>(System.MimeData()))
            if (own->Items().front() == Items.front())
                images = own->Images();
        System.SetMimeData(std::make_unique<TCVClipboardData>(std::move(Items), std::move(images)));
    }
}

void TCVClipboard::CopyBitmap(const TBitmap* Bitmap, TColor Tag)
{
    if (!Bitmap)
        return;
    CheckEncodable(*Bitmap);
    // Format, palette and pixels (a threaded copy); the transparency is the tag's.
    auto picture = std::make_shared<TBitmap>();
    ::CopyBitmap(*Bitmap, *picture);
    ShareBitmap(std::move(picture), Tag);
}

void TCVClipboard::ShareBitmap(std::shared_ptr<TBitmap> Bitmap, TColor Tag)
{
    if (!Bitmap)
        return;
    CheckEncodable(*Bitmap);
    std::vector<TCVClipboardItemPtr> items;
    std::set<uint32_t> used;
    auto newItem = [&used](std::shared_ptr<TBitmap> Picture, TColor ItemTag) {
        auto item = std::make_shared<TCVClipboardItem>();
        item->ItemID = TCVClipboardStream::NewItemID(used);
        item->Tag = ItemTag;
        MarkTransparent(*Picture, ItemTag);
        item->FPicture = std::move(Picture);
        used.insert(item->ItemID);
        return item;
    };
    const TCVClipboardContents contents = GetPriorityFormat();
    std::optional<TClipboardOffer> offer;
    if (contents >= ccCanvello)
        offer.emplace(*System.MimeData());
    if (contents == ccCanvello) {
        items = History(&*offer);
        if (items.size() > size_t(TCVClipboardStream::MaxItems - 1))
            items.resize(size_t(TCVClipboardStream::MaxItems - 1));
        for (const TCVClipboardItemPtr& item : items)
            used.insert(item->ItemID);
    }
    if (contents == ccBitmap || (contents == ccCanvello && items.empty() && OffersForeignPicture())) {
        // Another program's picture starts the history.
        try {
            auto foreign = std::make_shared<TBitmap>();
            if (ReadImage(*foreign, nullptr, *offer))
                items.push_back(newItem(std::move(foreign), -1));
        } catch (const std::exception&) {
            items.clear();
        }
    }
    items.insert(items.begin(), newItem(std::move(Bitmap), Tag));
    Publish(std::move(items));
}

void TCVClipboard::PasteBitmap(TBitmap* Bitmap, TColor& Tag, bool SeeThrough) const
{
    if (!Bitmap)
        return;
    const TCVClipboardContents contents = GetPriorityFormat();
    if (contents < ccCanvello)
        return;
    TClipboardOffer offer(*System.MimeData());
    std::string tooLarge;
    if (contents == ccCanvello) {
        const std::vector<TCVClipboardItemPtr> items = History(&offer, &tooLarge);
        if (!items.empty()) {
            if (const std::shared_ptr<const TBitmap> picture = items.front()->Picture()) {
                CopyOut(*picture, *Bitmap);
                Tag = items.front()->Tag;
                return;
            }
        }
        // A damaged block: the other types offered beside it are read.
    }
    TColor seeThrough = -1;
    if (!ReadImage(*Bitmap, SeeThrough ? &seeThrough : nullptr, offer, tooLarge))
        throw EInvalidGraphic("Bitmap image is not valid");
    Tag = seeThrough;
}

void TCVClipboard::DeleteItem(uint32_t ItemID)
{
    if (ItemID == TCVClipboardStream::ForeignItemID) {
        Clear();
        return;
    }
    std::vector<TCVClipboardItemPtr> items = History();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& I) { return I->ItemID == ItemID; });
    if (it == items.end())
        return;
    items.erase(it);
    Publish(std::move(items));
}

void TCVClipboard::PromoteItem(uint32_t ItemID)
{
    std::vector<TCVClipboardItemPtr> items = History();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& I) { return I->ItemID == ItemID; });
    if (it == items.end() || it == items.begin())
        return;
    std::rotate(items.begin(), it, it + 1);
    Publish(std::move(items));
}

void TCVClipboard::EnumItems(const TEnumClipboardItemsEvent& Callback) const
{
    if (!Callback)
        return;
    try {
        bool next = true;
        TBitmap bitmap;
        const TCVClipboardContents contents = GetPriorityFormat();
        if (contents < ccCanvello)
            return;
        TClipboardOffer offer(*System.MimeData());
        if (contents == ccCanvello) {
            const std::vector<TCVClipboardItemPtr> items = History(&offer);
            for (const TCVClipboardItemPtr& item : items) {
                const std::shared_ptr<const TBitmap> picture = item->Picture();
                if (!next || !picture)
                    break;
                CopyOut(*picture, bitmap);
                Callback(item->ItemID, bitmap, item->Tag, next);
            }
            if (!items.empty() || !OffersForeignPicture())
                return;
        }
        if (ReadImage(bitmap, nullptr, offer))
            Callback(TCVClipboardStream::ForeignItemID, bitmap, -1, next);
    } catch (const std::exception& e) {
        try {
            throw Exception(std::string("ENumCVClipboardItems error") + e.what());
        } catch (...) {
            ReportEventException(nullptr);
        }
    }
}

std::vector<TCVClipboard::TItemInfo> TCVClipboard::ItemInfos() const
{
    std::vector<TItemInfo> infos;
    switch (GetPriorityFormat()) {
    case ccBitmap: infos.push_back({TCVClipboardStream::ForeignItemID, -1, 0}); break;
    case ccCanvello: {
        TClipboardOffer offer(*System.MimeData());
        for (const TCVClipboardItemPtr& item : History(&offer))
            infos.push_back({item->ItemID, item->Tag, item->Fingerprint()});
        if (infos.empty() && !offer.Silent() && OffersForeignPicture())
            infos.push_back({TCVClipboardStream::ForeignItemID, -1, 0});
        break;
    }
    default: break;
    }
    return infos;
}

std::shared_ptr<const TBitmap> TCVClipboard::ItemPicture(uint32_t ItemID) const
{
    const TCVClipboardContents contents = GetPriorityFormat();
    if (contents < ccCanvello)
        return nullptr;
    TClipboardOffer offer(*System.MimeData());
    const std::vector<TCVClipboardItemPtr> items = History(&offer);
    if (ItemID == TCVClipboardStream::ForeignItemID) {
        if (!items.empty())
            return nullptr;
        auto bitmap = std::make_shared<TBitmap>();
        try {
            if (ReadImage(*bitmap, nullptr, offer))
                return bitmap;
        } catch (const std::exception&) {
            // Too large for the program, no memory for it, or no answer.
        }
        return nullptr;
    }
    for (const TCVClipboardItemPtr& item : items)
        if (item->ItemID == ItemID)
            return item->Picture();
    return nullptr;
}

bool TCVClipboard::ForeignHistoryOffThread() const
{
    return GetPriorityFormat() == ccCanvello && !dynamic_cast<const TCVClipboardData*>(System.MimeData()) &&
           System.OffThreadFetch();
}

TForeignPictureJob TCVClipboard::ForeignPictureJob() const
{
    const QMimeData* data = System.MimeData();
    const bool block = data && ForeignHistoryOffThread();
    if (!data || (!block && !PastesForeignPicture()))
        return nullptr;
    const QStringList types = ClipboardImageTypes(*data);
    QImage inProcess;
    if (types.isEmpty() && !block)
        inProcess = qvariant_cast<QImage>(data->imageData());
    // Where no other thread can fetch them, the bytes are taken here (shared, for data in memory), up
    // to a type the program holding the clipboard does not answer for.
    const TSystemClipboard::TFetch fetch = System.OffThreadFetch();
    std::vector<std::pair<QString, QByteArray>> fetched;
    bool silent = false;
    if (!fetch) {
        TClipboardOffer offer(*data);
        for (const QString& type : types) {
            QByteArray bytes = offer.Fetch(type);
            if ((silent = offer.Silent()))
                break;
            fetched.emplace_back(type, std::move(bytes));
        }
    }
    return [types, inProcess, fetch, fetched, silent, block](const std::function<bool()>& Stop) {
        const auto stopped = [&Stop] { return Stop && Stop(); };
        // Once one type does not come within the wait, none is asked again.
        const auto fetchOrSilent = [&](const QString& Type) -> std::optional<QByteArray> {
            const int64_t start = ClipboardAnswerClock();
            std::optional<QByteArray> bytes = fetch(Type, Stop);
            if (stopped())
                return std::nullopt;
            if (!bytes && ClipboardAnswerClock() - start >= kNoAnswerMs)
                throw EClipboardNoAnswer(kClipboardNoAnswer);
            return bytes;
        };
        TForeignPicture result;
        try {
            std::string tooLarge;
            if (block) {
                if (const std::optional<QByteArray> bytes = fetchOrSilent(QString::fromLatin1(CVClipboardFormat)))
                    result.History = ReadBlock(*bytes, &tooLarge);
                if (stopped())
                    return result;
                if (!result.History.empty()) {
                    // What the viewer needs first, read here: every item's fingerprint, the newest picture.
                    for (const TCVClipboardItemPtr& item : result.History)
                        item->Fingerprint();
                    result.History.front()->Picture();
                    return result;
                }
                // A damaged block: the picture types offered beside it, if any.
                if (types.isEmpty()) {
                    result.Nothing = true;
                    return result;
                }
            }
            const QImage image =
                types.isEmpty() ? inProcess
                                : ReadFirstClipboardImage(
                                      types,
                                      [&](const QString& Type) -> std::optional<QByteArray> {
                                          if (stopped())
                                              return std::nullopt;
                                          if (fetch)
                                              return fetchOrSilent(Type);
                                          for (const auto& [type, bytes] : fetched)
                                              if (type == Type)
                                                  return bytes;
                                          if (silent)
                                              throw EClipboardNoAnswer(kClipboardNoAnswer);
                                          return std::nullopt;
                                      },
                                      tooLarge);
            if (stopped())
                return result;
            if (image.isNull())
                throw EInvalidGraphic(SBitmapNotValid);
            auto bitmap = std::make_shared<TBitmap>();
            bitmap->AssignQImage(image);
            result.Bitmap = std::move(bitmap);
        } catch (const std::exception& e) {
            // Too large for the program, not a picture, no memory for it, or no answer.
            result.Error = e.what();
        }
        return result;
    };
}

// ---- The program's clipboard ------------------------------------------------------------------------
TCVClipboard* CVClipboard = nullptr;

namespace {
std::unique_ptr<TQtSystemClipboard> GSystemClipboard;
std::unique_ptr<TCVClipboard> GClipboard;
std::unique_ptr<TCVSelectionClipboard> GSelectionClipboard;
} // namespace

void InitCVClipboard()
{
    if (CVClipboard)
        return;
    GSystemClipboard = std::make_unique<TQtSystemClipboard>();
    GClipboard = std::make_unique<TCVClipboard>(*GSystemClipboard);
    GSelectionClipboard = std::make_unique<TCVSelectionClipboard>(*GClipboard);
    CVClipboard = GClipboard.get();
    SetSelectionClipboard(GSelectionClipboard.get());
}

void DoneCVClipboard()
{
    if (SelectionClipboard() == GSelectionClipboard.get())
        SetSelectionClipboard(nullptr);
    CVClipboard = nullptr;
    GSelectionClipboard.reset();
    GClipboard.reset();
    GSystemClipboard.reset();
}
