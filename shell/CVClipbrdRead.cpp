#include "shell/CVClipbrdRead.h"

#include "platform/PixelRows.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

const char* const kClipboardNoAnswer = "The program holding the clipboard did not answer";

namespace {

const QLatin1String kQtImageType("application/x-qt-image");

// ---- The types a paste reads ---------------------------------------------------------------------------
// The names programs offer each format under. A group is read when its reader is here: BMP always
// (the program's own reader), the others when Qt has a reader of QtFormat.
struct TTypeGroup {
    int Rank;
    const char* QtFormat; // null: the program's own reader
    std::vector<const char*> Names;
};

const TTypeGroup kTypeGroups[] = {
    {0, "png", {"image/png", "image/x-png", "image/apng"}},
    {1, nullptr, {"image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/x-windows-bmp", "image/ms-bmp"}},
    {2, "jpeg", {"image/jpeg", "image/jpg", "image/pjpeg", "image/x-citrix-jpeg"}},
    {2, "gif", {"image/gif"}},
    {2, "ico", {"image/vnd.microsoft.icon", "image/x-icon", "image/ico", "image/icon", "image/x-ico"}},
    {2, "cur", {"image/cur", "image/x-win-bitmap"}},
    {2, "ppm", {"image/x-portable-pixmap", "image/x-portable-anymap", "image/ppm"}},
    {2, "pgm", {"image/x-portable-graymap", "image/pgm"}},
    {2, "pbm", {"image/x-portable-bitmap", "image/pbm"}},
    {2, "xbm", {"image/x-xbitmap", "image/xbm"}},
    {2, "xpm", {"image/x-xpixmap", "image/xpm"}},
};

std::vector<TPictureType> BuildPictureTypes()
{
    const QList<QByteArray> qtFormats = QImageReader::supportedImageFormats();
    std::vector<TPictureType> types;
    QHash<QString, int> seen;
    const auto add = [&](const QString& Name, int Rank) {
        const QString name = Name.toLower();
        if (!seen.contains(name)) {
            seen.insert(name, Rank);
            types.push_back({name, Rank});
        }
    };
    for (const TTypeGroup& group : kTypeGroups)
        if (!group.QtFormat || qtFormats.contains(QByteArray(group.QtFormat)))
            for (const char* name : group.Names)
                add(QString::fromLatin1(name), group.Rank);
    // Qt's own names of every reader it has, those of readers added later (plugins) among them.
    for (const QByteArray& format : qtFormats)
        add("image/" + QString::fromLatin1(format), 2);
    for (const QByteArray& mime : QImageReader::supportedMimeTypes())
        add(QString::fromLatin1(mime), 2);
    std::stable_sort(types.begin(), types.end(), [](const auto& A, const auto& B) { return A.Rank < B.Rank; });
    return types;
}

const QHash<QString, int>& TypeRanks()
{
    static const QHash<QString, int> ranks = [] {
        QHash<QString, int> r;
        for (const TPictureType& type : PictureTypes())
            r.insert(type.Name, type.Rank);
        return r;
    }();
    return ranks;
}

// ---- Reading bytes ---------------------------------------------------------------------------------------
const uint8_t* UBytes(const QByteArray& Bytes) { return reinterpret_cast<const uint8_t*>(Bytes.constData()); }
uint32_t BE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BE32(const uint8_t* p) { return BE16(p) << 16 | BE16(p + 2); }
uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LE32(const uint8_t* p) { return LE16(p) | LE16(p + 2) << 16; }

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool IsPng(const QByteArray& Bytes)
{
    return Bytes.startsWith(QByteArray::fromRawData(kPngSignature, 8));
}

// ---- Bounds of the compressed formats -------------------------------------------------------------------
// Deflate codes at most 258 bytes (one match) in 2 bits (a length and a distance code of one bit each,
// the shortest a Huffman code can be): 1032 bytes out per byte in, whatever else the stream holds.
constexpr int64_t kDeflateMostRatio = 1032;
// Huffman-coded JPEG (sequential or progressive) codes the DC value of every 8 x 8 block of every
// component in at least one bit, and the component of the greatest sampling has a block for each 8 x 8
// pixels: at most 512 pixels a byte. Arithmetic coding has no such floor (an adaptive coder spends
// a small fraction of a bit on a predictable decision).
constexpr int64_t kJpegMostPixelsPerByte = 512;
// A GIF's LZW code of w bits (w <= 12) names a dictionary string shorter than 2^w pixels: at most
// 4096 / 12 pixels a bit, 8192 / 3 a byte.
constexpr int64_t kGifMostPixelsPer3Bytes = 8192;
// An RLE-coded BMP codes at most 255 pixels (one run) in 2 bytes.
constexpr int64_t kRleMostPixelsPer2Bytes = 255;

// Whether Bytes, a PNG file, can hold the pixels its header (IHDR) names: deflate's data for them is
// one filter byte and the packed samples of each row, at most kDeflateMostRatio times the file.
bool PngCanHold(const QByteArray& Bytes)
{
    if (Bytes.size() < 29 || !IsPng(Bytes) || Bytes.mid(12, 4) != "IHDR")
        return false;
    const uint8_t* p = UBytes(Bytes);
    const int64_t w = BE32(p + 16), h = BE32(p + 20);
    const int depth = p[24];
    int channels = 0;
    switch (p[25]) {
    case 0: channels = 1; break; // grey
    case 2: channels = 3; break; // RGB
    case 3: channels = 1; break; // palette
    case 4: channels = 2; break; // grey and alpha
    case 6: channels = 4; break; // RGBA
    default: return false;
    }
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide || depth < 1 || depth > 16)
        return false;
    const int64_t rowBytes = (w * channels * depth + 7) / 8;
    return h * (1 + rowBytes) <= kDeflateMostRatio * int64_t(Bytes.size());
}

// The size and coding of a JPEG's frame (its first SOF segment), as the markers before the image data
// give it; nullopt when there is none.
struct TJpegFrame {
    int W = 0, H = 0;
    bool Arithmetic = false;
};
std::optional<TJpegFrame> JpegFrame(const QByteArray& Bytes)
{
    const uint8_t* b = UBytes(Bytes);
    const int64_t n = Bytes.size();
    int64_t pos = 2;
    while (pos + 1 < n) {
        // Bytes between segments are skipped, as the library skips them (with a warning).
        if (b[pos] != 0xFF || b[pos + 1] == 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = b[pos + 1];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || pos + 4 > n)
            return std::nullopt;
        const int64_t length = BE16(b + pos + 2);
        if (length < 2)
            return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (pos + 9 > n)
                return std::nullopt;
            return TJpegFrame{int(BE16(b + pos + 7)), int(BE16(b + pos + 5)), marker >= 0xC9};
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

// Whether an ICO or CUR file can hold each of its images: a PNG image as a PNG file does, a bitmap
// image its rows (the colour mask's; the transparency mask may be missing). Raises EPictureTooLarge
// for an image beyond the limits (the directory's sizes, which Qt reports, stop at 256).
bool IcoCanHold(const QByteArray& Bytes)
{
    const uint8_t* b = UBytes(Bytes);
    const int64_t n = Bytes.size();
    if (n < 6)
        return false;
    const int64_t count = LE16(b + 4);
    if (count == 0 || 6 + 16 * count > n)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        // The reader goes on from the image's offset as far as the file goes.
        const int64_t offset = LE32(b + 6 + 16 * i + 12);
        if (offset >= n)
            return false;
        const QByteArray image = QByteArray::fromRawData(Bytes.constData() + offset, n - offset);
        if (IsPng(image)) {
            if (image.size() < 24)
                return false;
            CheckPictureSize(BE32(b + offset + 16), BE32(b + offset + 20));
            if (!PngCanHold(image))
                return false;
            continue;
        }
        if (image.size() < 40)
            return false;
        const uint8_t* h = b + offset;
        const int64_t headerSize = LE32(h), w = int32_t(LE32(h + 4)), doubleHeight = int32_t(LE32(h + 8));
        const int bpp = int(LE16(h + 14));
        // The height counts the colour mask and the transparency mask.
        const int64_t height = std::abs(doubleHeight) / 2;
        if (w < 1 || headerSize < 40)
            return false;
        CheckPictureSize(w, height);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return false;
        if (headerSize + pixelrows::RowStride(w, bpp) * height > image.size())
            return false;
    }
    return true;
}

// The name of Qt's reader of a format (empty: Qt's reader is chosen by the bytes).
const char* QtFormatName(TPictureFormat Format)
{
    switch (Format) {
    case TPictureFormat::PNG: return "png";
    case TPictureFormat::JPEG: return "jpeg";
    case TPictureFormat::GIF: return "gif";
    case TPictureFormat::ICO: return "ico";
    case TPictureFormat::PNM: return "ppm";
    case TPictureFormat::XBM: return "xbm";
    case TPictureFormat::XPM: return "xpm";
    default: return "";
    }
}

// ---- Decoding -----------------------------------------------------------------------------------------
// A QImage over the rows of a bitmap the BMP reader made, keeping it alive as long as the image: a
// 32-bit one with its alpha when Alpha, opaque otherwise.
QImage ShareBitmapRows(const std::shared_ptr<TBitmap>& Bitmap, bool Alpha)
{
    TBitmap& b = *Bitmap;
    QImage::Format format = QImage::Format_Invalid;
    QList<QRgb> colours;
    switch (b.PixelFormat()) {
    case pf24bit: format = QImage::Format_BGR888; break;
    case pf32bit: format = Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32; break;
    case pf1bit:
    case pf8bit:
        format = b.PixelFormat() == pf1bit ? QImage::Format_Mono : QImage::Format_Indexed8;
        for (const TRGBQuad& q : b.Palette())
            colours.append(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        break;
    default:
        // 4 bits a pixel: Qt has no such format.
        b.SetPixelFormat(pf24bit);
        format = QImage::Format_BGR888;
        break;
    }
    using TKeep = std::shared_ptr<TBitmap>;
    QImage image(b.Bits(), b.Width(), b.Height(), b.RowBytes(), format,
                 [](void* Keep) { delete static_cast<TKeep*>(Keep); }, new TKeep(Bitmap));
    if (!colours.isEmpty())
        image.setColorTable(colours);
    return image;
}

// A BMP read as File > Open reads it, with its alpha where its header gives one.
QImage DecodeBMP(const QByteArray& Bytes)
{
    try {
        TBytesStream stream(Bytes.constData(), Bytes.size());
        const TBMPInfo info = ReadBMPInfo(stream);
        if (!BMPBytesCanHold(info))
            return QImage();
        stream.SetPosition(0);
        auto bitmap = std::make_shared<TBitmap>();
        ReadBMP(stream, *bitmap, true);
        return ShareBitmapRows(bitmap, info.AlphaMask != 0 && bitmap->PixelFormat() == pf32bit);
    } catch (const EPictureTooLarge&) {
        throw;
    } catch (const EInvalidGraphic&) {
        return QImage();
    }
}

int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- The types a paste reads ---------------------------------------------------------------------------
const std::vector<TPictureType>& PictureTypes()
{
    static const std::vector<TPictureType> types = BuildPictureTypes();
    return types;
}

QStringList ReadablePictureTypes(const QStringList& Offered)
{
    const QHash<QString, int>& ranks = TypeRanks();
    std::vector<std::pair<int, QString>> found;
    for (const QString& type : Offered) {
        const auto rank = ranks.constFind(type.toLower());
        if (rank != ranks.cend() &&
            std::none_of(found.begin(), found.end(), [&](const auto& F) { return F.second == type; }))
            found.emplace_back(*rank, type);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    QStringList types;
    for (const auto& f : found)
        types.append(f.second);
    return types;
}

bool OffersPicture(const QStringList& Formats)
{
    return !ReadablePictureTypes(Formats).isEmpty() || Formats.contains(kQtImageType);
}

// ---- Fetching ------------------------------------------------------------------------------------------
int64_t (*ClipboardAnswerClock)() = SteadyMilliseconds;

QByteArray TClipboardOffer::Fetch(const QString& Type)
{
    if (FSilent)
        return QByteArray();
    const int64_t start = ClipboardAnswerClock();
    QByteArray bytes = FData.data(Type);
    if (bytes.isEmpty() && ClipboardAnswerClock() - start >= kNoAnswerMs)
        FSilent = true;
    return bytes;
}

// ---- Decoding ------------------------------------------------------------------------------------------
TPictureFormat SniffPictureFormat(const QByteArray& Bytes)
{
    if (IsPng(Bytes))
        return TPictureFormat::PNG;
    if (Bytes.startsWith("BM"))
        return TPictureFormat::BMP;
    if (Bytes.startsWith("\xFF\xD8"))
        return TPictureFormat::JPEG;
    if (Bytes.startsWith("GIF87a") || Bytes.startsWith("GIF89a"))
        return TPictureFormat::GIF;
    if (Bytes.size() >= 6 && (Bytes.startsWith(QByteArray("\0\0\1\0", 4)) || Bytes.startsWith(QByteArray("\0\0\2\0", 4))))
        return TPictureFormat::ICO;
    if (Bytes.size() >= 3 && Bytes[0] == 'P' && Bytes[1] >= '1' && Bytes[1] <= '6' &&
        QByteArray(" \t\r\n#").contains(Bytes[2]))
        return TPictureFormat::PNM;
    if (Bytes.startsWith("/* XPM"))
        return TPictureFormat::XPM;
    const QByteArray head = Bytes.left(1024);
    if (head.contains("#define") && head.contains("_width"))
        return TPictureFormat::XBM;
    return TPictureFormat::Unknown;
}

std::optional<bool> BytesCanHoldPicture(const QByteArray& Bytes, TPictureFormat Format, QSize Size)
{
    if (Format == TPictureFormat::PNG)
        return PngCanHold(Bytes);
    if (Format == TPictureFormat::ICO)
        return IcoCanHold(Bytes);
    if (Format == TPictureFormat::Unknown || Format == TPictureFormat::BMP)
        return std::nullopt;
    if (!Size.isValid() || Size.isEmpty() || Size.width() > kMaxPictureSide || Size.height() > kMaxPictureSide)
        return false;
    const int64_t w = Size.width(), h = Size.height(), bytes = Bytes.size();
    switch (Format) {
    case TPictureFormat::JPEG: {
        const std::optional<TJpegFrame> frame = JpegFrame(Bytes);
        if (!frame)
            return false;
        if (frame->Arithmetic)
            return std::nullopt;
        return w * h <= kJpegMostPixelsPerByte * bytes;
    }
    case TPictureFormat::GIF: return w * h * 3 <= kGifMostPixelsPer3Bytes * bytes;
    case TPictureFormat::PNM: {
        // Each sample takes at least one byte: one character in the plain forms (P1 to P3), one byte
        // in the raw ones (two above 255), but for raw bitmaps (P4), eight pixels a byte.
        const char kind = Bytes[1];
        const int64_t samples = kind == '3' || kind == '6' ? 3 * w * h : w * h;
        return (kind == '4' ? (w + 7) / 8 * h : samples) <= bytes;
    }
    case TPictureFormat::XBM:
        // Each byte of eight pixels is written as at least one character.
        return (w + 7) / 8 * h <= bytes;
    case TPictureFormat::XPM:
        // Each pixel is written as at least one character.
        return w * h <= bytes;
    default: return std::nullopt;
    }
}

bool BMPBytesCanHold(const TBMPInfo& Info)
{
    if (!Info.RLE())
        return true;
    return 2 * int64_t(Info.Width) * Info.Height <= kRleMostPixelsPer2Bytes * Info.PixelBytes;
}

QImage DecodeClipboardPicture(const QByteArray& Bytes)
{
    const TPictureFormat format = SniffPictureFormat(Bytes);
    if (format == TPictureFormat::BMP)
        return DecodeBMP(Bytes);
    QByteArray bytes = Bytes; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // A format told by the bytes is read by its own reader, whose bounds are checked below; any
    // other is left to Qt to tell.
    QImageReader reader(&buffer, QtFormatName(format));
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(size.width(), size.height());
    bool bounded = false;
    if (format != TPictureFormat::Unknown) {
        if (!size.isValid())
            return QImage();
        const std::optional<bool> holds = BytesCanHoldPicture(Bytes, format, size);
        if (holds == false)
            return QImage();
        bounded = holds.has_value();
    }
    // Qt's reader refuses a decode beyond its allocation limit, a setting of the whole process that
    // other readers rely on, and the picture may be read on any thread: the limit stays as it is.
    // Where the bytes can hold the picture, the image is made here at the size already checked, in the
    // format the reader decodes to, and the reader fills it without allocating one of its own. A format
    // without a bound is decoded within Qt's own limit.
    QImage image;
    if (bounded && reader.imageFormat() != QImage::Format_Invalid)
        image = QImage(size, reader.imageFormat());
    if (!reader.read(&image))
        image = QImage();
    if (!image.isNull())
        CheckPictureSize(image.width(), image.height());
    return image;
}

// ---- Reading ------------------------------------------------------------------------------------------
QStringList ClipboardImageTypes(const QMimeData& Data)
{
    return ReadablePictureTypes(Data.formats());
}

QImage ReadFirstClipboardImage(const QStringList& Types, const TFetchPictureBytes& Fetch, std::string TooLarge)
{
    for (const QString& type : Types) {
        const std::optional<QByteArray> bytes = Fetch(type);
        if (!bytes)
            continue;
        try {
            QImage image = DecodeClipboardPicture(*bytes);
            if (!image.isNull())
                return image;
        } catch (const EPictureTooLarge& e) {
            if (TooLarge.empty())
                TooLarge = e.Message;
        }
    }
    if (!TooLarge.empty())
        throw EPictureTooLarge(TooLarge);
    return QImage();
}

QImage ReadClipboardImage(const QMimeData& Data)
{
    TClipboardOffer offer(Data);
    return ReadClipboardImage(offer);
}

QImage ReadClipboardImage(TClipboardOffer& Offer, std::string TooLarge)
{
    if (Offer.Silent())
        throw EClipboardNoAnswer(kClipboardNoAnswer);
    const QMimeData& data = Offer.Data();
    const QStringList types = ClipboardImageTypes(data);
    if (types.isEmpty()) {
        // Only an image put there by this process without bytes.
        QImage image = data.hasImage() ? qvariant_cast<QImage>(data.imageData()) : QImage();
        if (image.isNull() && !TooLarge.empty())
            throw EPictureTooLarge(TooLarge);
        return image;
    }
    return ReadFirstClipboardImage(
        types,
        [&Offer](const QString& Type) -> std::optional<QByteArray> {
            QByteArray bytes = Offer.Fetch(Type);
            if (Offer.Silent())
                throw EClipboardNoAnswer(kClipboardNoAnswer);
            return bytes;
        },
        std::move(TooLarge));
}
