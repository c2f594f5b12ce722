// Bitmaps, pixel formats and the picture-format registry.
#include "platform/Graphics.h"

#include "platform/DecodeBudget.h"
#include "platform/HugePages.h"
#include "platform/PixelRows.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>

using namespace pixelrows;

// ---- Limits and formats ---------------------------------------------------------------------------

void CheckPictureSize(int64_t W, int64_t H)
{
    // Negative sides are rejected first. W and H are int64_t, so W * H cannot overflow for sides
    // up to 65535. A picture can pass both side checks and still fail on pixels: 20000 x 20000 is
    // 400,000,000, which is above 2^28 (268,435,456), so it raises EPictureTooLarge.
    if (W < 0 || H < 0)
        throw EInvalidGraphic(Format("Invalid picture size %d x %d", W, H));
    if (W > kMaxPictureSide || H > kMaxPictureSide || W * H > kMaxPicturePixels)
        throw EPictureTooLarge(Format("Picture of %d x %d pixels is too large", W, H));
}

// These are the bits a pixel takes in storage. pf15bit shares 16 with pf16bit because both use two
// bytes. pfCustom gives 0, and pfDevice and any other value fall through to 24.
int BitsPerPixel(TPixelFormat pf)
{
    switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    case pfCustom: return 0;
    default: return 24; // pfDevice, pf24bit
    }
}

// ---- Pixel rows ------------------------------------------------------------------------------------

namespace pixelrows {

// Builds each table once, on first use, as function statics. Bpp 1 gives 2 entries, Bpp 4 gives
// 16, and any other Bpp gives the 256-entry table. Entries are filled in blue, green, red,
// reserved order to match TRGBQuad.
const std::vector<TRGBQuad>& DefaultPalette(int Bpp)
{
    static const std::vector<TRGBQuad> mono{{0, 0, 0, 0}, {255, 255, 255, 0}};
    static const std::vector<TRGBQuad> sixteen = [] {
        const TColor colours[16] = {clBlack, clMaroon, clGreen,  clOlive, clNavy, clPurple,
                                    clTeal,  clGray,   clSilver, clRed,   clLime, clYellow,
                                    clBlue,  clFuchsia, clAqua,  clWhite};
        std::vector<TRGBQuad> p;
        for (TColor c : colours)
            p.push_back({GetBValue(c), GetGValue(c), GetRValue(c), 0});
        return p;
    }();
    // The 256-entry table starts with the same 16 colours. A 6 x 6 x 6 cube with channel steps of
    // 51 (0, 51, ..., 255) follows, bringing the count to 232.
    static const std::vector<TRGBQuad> full = [] {
        std::vector<TRGBQuad> p = sixteen;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back({uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
        // The loop runs until the size reaches 256, adding 24 greys from 8 to 238 in steps of 10.
        for (int i = 0; p.size() < 256; ++i)
            p.push_back({uint8_t(8 + i * 10), uint8_t(8 + i * 10), uint8_t(8 + i * 10), 0});
        return p;
    }();
    return Bpp == 1 ? mono : Bpp == 4 ? sixteen : full;
}

// Does a linear search for the smallest squared RGB distance. Because the test is strict, a tie
// keeps the earlier entry, and an exact match ends the search. The starting distance 2^30 is above
// the largest possible one (3 x 255^2 = 195075), so the first entry always takes it. An empty
// palette gives 0.
static unsigned NearestIndex(const std::vector<TRGBQuad>& Palette, uint8_t R, uint8_t G, uint8_t B)
{
    unsigned best = 0;
    int bestDist = 1 << 30;
    for (size_t i = 0; i < Palette.size(); ++i) {
        const int dr = int(Palette[i].rgbRed) - R, dg = int(Palette[i].rgbGreen) - G,
                  db = int(Palette[i].rgbBlue) - B;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = unsigned(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

unsigned TNearestColor::Index(uint8_t R, uint8_t G, uint8_t B)
{
    // R, G and B fill bits 0 to 23, and bit 24 is set in every key.
    const uint32_t key = uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16) | 0x1000000u;
    // The multiplied key, shifted right by 20, keeps the product's top 12 bits as the slot number.
    // Each slot holds one colour, so a colliding colour overwrites it and the old colour is
    // recomputed when it comes back.
    Slot& slot = FCache[(key * 2654435761u) >> 20];
    if (slot.Key != key) {
        slot.Key = key;
        slot.Index = uint8_t(NearestIndex(FPalette, R, G, B));
    }
    return slot.Index;
}

// Writes Count pixels from X0 on as TRGBQuad values with the fourth byte set to 255, except in
// 32-bit rows. An index past the colour table decodes as black.
void DecodeRow(TPixelFormat pf, const std::vector<TRGBQuad>& Palette, const uint8_t* Row, int X0,
               int Count, TRGBQuad* Out)
{
    switch (pf) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        const int bpp = BitsPerPixel(pf);
        for (int i = 0; i < Count; ++i) {
            const unsigned idx = GetIndex(Row, X0 + i, bpp);
            Out[i] = idx < Palette.size() ? Palette[idx] : TRGBQuad{};
            Out[i].rgbReserved = 255;
        }
        break;
    }
    case pf15bit:
    case pf16bit: {
        const uint8_t* p = Row + 2 * int64_t(X0);
        for (int i = 0; i < Count; ++i, p += 2) {
            // The 16-bit word is read low byte first, whatever the host's byte order.
            const unsigned v = p[0] | (p[1] << 8);
            if (pf == pf15bit)
                Out[i] = {Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), 255};
            else
                Out[i] = {Expand5(v & 31), Expand6((v >> 5) & 63), Expand5(v >> 11), 255};
        }
        break;
    }
    // 32-bit rows are laid out as TRGBQuad, so the fourth byte is copied as stored rather than
    // forced to 255.
    case pf32bit: std::memcpy(Out, Row + 4 * int64_t(X0), size_t(Count) * 4); break;
    default: {
        const uint8_t* p = Row + 3 * int64_t(X0);
        for (int i = 0; i < Count; ++i, p += 3)
            Out[i] = {p[0], p[1], p[2], 255};
        break;
    }
    }
}

// Reverses DecodeRow. Indexed formats need Nearest: without it every pixel gets index 0. The
// fourth byte of In is ignored except in 32-bit rows.
void EncodeRow(TPixelFormat pf, TNearestColor* Nearest, const TRGBQuad* In, int X0, int Count, uint8_t* Row)
{
    switch (pf) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        const int bpp = BitsPerPixel(pf);
        for (int i = 0; i < Count; ++i)
            SetIndex(Row, X0 + i, bpp, Nearest ? Nearest->Index(In[i].rgbRed, In[i].rgbGreen, In[i].rgbBlue) : 0);
        break;
    }
    case pf15bit:
    case pf16bit: {
        uint8_t* p = Row + 2 * int64_t(X0);
        for (int i = 0; i < Count; ++i, p += 2) {
            const unsigned r = In[i].rgbRed, g = In[i].rgbGreen, b = In[i].rgbBlue;
            // Each channel keeps only its top bits. For example, red 200 becomes 200 >> 3 = 25,
            // placed at bit 10 for 555 or bit 11 for 565, and green 200 becomes 200 >> 2 = 50 in
            // 565.
            const unsigned v = pf == pf15bit ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                                             : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
        break;
    }
    case pf32bit: std::memcpy(Row + 4 * int64_t(X0), In, size_t(Count) * 4); break;
    default: {
        uint8_t* p = Row + 3 * int64_t(X0);
        for (int i = 0; i < Count; ++i, p += 3) {
            p[0] = In[i].rgbBlue;
            p[1] = In[i].rgbGreen;
            p[2] = In[i].rgbRed;
        }
        break;
    }
    }
}

} // namespace pixelrows

// ---- Graphic base ------------------------------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& FileName)
{
    // Other writers are shut out while the subclass's LoadFromStream reads the file.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName)
{
    // The graphic's SaveToStream runs inside the callback, so it writes to whatever stream
    // WriteFileAtomically hands it.
    WriteFileAtomically(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TGraphic::AssignTo(TBitmap& Dest) const
{
    throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), Dest.ClassName()));
}

void TGraphic::Draw(TCanvas& Canvas, const TRect& Rect) const
{
    // Each call renders into a fresh temporary bitmap. A subclass that overrides neither Draw nor
    // AssignTo raises EConvertError here. The transparency flag is carried over before
    // TBitmap::Draw.
    TBitmap rendered;
    AssignTo(rendered);
    rendered.SetTransparent(Transparent());
    rendered.Draw(Canvas, Rect);
}

// ---- Picture-format registry --------------------------------------------------------------------
// Entries are never freed while the program runs, so that a pointer from FindFileFormat stays valid
// when another thread registers or withdraws a format; a replaced or withdrawn entry is retired, not
// deleted.

namespace {
// Active is searched by every lookup. The constructor registers BMP, creating TBitmap, so that
// format is present from the first use until it is withdrawn.
struct TFormatRegistry {
    std::mutex Lock;
    std::vector<std::unique_ptr<TFileFormat>> Active;
    std::vector<std::unique_ptr<TFileFormat>> Retired;
    TFormatRegistry()
    {
        Active.push_back(std::make_unique<TFileFormat>(
            TFileFormat{"BMP", "Bitmaps", [] { return std::unique_ptr<TGraphic>(new TBitmap); }}));
    }
};

std::string BareExtension(const std::string& Extension)
{
    // Strips one leading dot only: ".gif" becomes "gif", "..gif" becomes ".gif", and "" stays "".
    return !Extension.empty() && Extension[0] == '.' ? Extension.substr(1) : Extension;
}

TFormatRegistry& Registry()
{
    // As a function-local static, the registry is built on the first call, and the language
    // serialises that construction across threads.
    static TFormatRegistry registry;
    return registry;
}
} // namespace

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        std::function<std::unique_ptr<TGraphic>()> Create)
{
    // The entry is built before the lock is taken, so the string copies and the move of Create
    // happen outside it.
    auto entry = std::make_unique<TFileFormat>(TFileFormat{BareExtension(Extension), Description, std::move(Create)});
    TFormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // A match is replaced in place, keeping its position in the order RegisteredFileFormats
    // reports. Since registering replaces rather than adds, Active holds at most one entry per
    // extension.
    for (auto& active : r.Active)
        if (SameText(active->Extension, entry->Extension)) {
            r.Retired.push_back(std::move(active));
            active = std::move(entry);
            return;
        }
    r.Active.push_back(std::move(entry));
}

bool UnregisterFileFormat(const std::string& Extension)
{
    const std::string bare = BareExtension(Extension);
    TFormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (auto it = r.Active.begin(); it != r.Active.end(); ++it)
        if (SameText((*it)->Extension, bare)) {
            // Erasing shifts only the unique_ptrs. The TFileFormat objects stay where they are, so
            // pointers handed out earlier still point at live entries.
            r.Retired.push_back(std::move(*it));
            r.Active.erase(it);
            return true;
        }
    return false;
}

std::vector<TFileFormat> RegisteredFileFormats()
{
    TFormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    std::vector<TFileFormat> result;
    // Copies each entry by value, Create included, so the result does not change when formats are
    // later registered or withdrawn.
    for (const auto& active : r.Active)
        result.push_back(*active);
    return result;
}

const TFileFormat* FindFileFormat(const std::string& Extension)
{
    const std::string bare = BareExtension(Extension);
    TFormatRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (const auto& active : r.Active)
        if (SameText(active->Extension, bare))
            return active.get();
    return nullptr;
}

// ---- Bitmap ----------------------------------------------------------------------------------------

namespace {
// White in every stored format: 0xFF bytes, or palette index 0.
uint8_t WhiteByte(TPixelFormat pf) { return IsIndexed(pf) ? 0 : 0xFF; }

// From this size on storage starts on a huge-page boundary and its whole huge pages are asked for.
// (A window's screen-sized buffers stay below it: a cold huge page costs more there than it saves.)
constexpr size_t kHugeStorage = 2 * kHugePageBytes;

// Every byte is set to Fill, or left unset without one (the caller writes them all). The pages of
// a big buffer are mapped before its first touch (see TUnsetAllocator for its huge pages): a 6000 x
// 4000 picture otherwise spends tens of milliseconds in page faults.
TBitmap::TPixelBytes NewRows(int64_t Bytes, std::optional<uint8_t> Fill, bool MapNow = true)
{
    // A bad_alloc from reserve or resize is turned into EOutOfMemory.
    try {
        TBitmap::TPixelBytes v;
        constexpr size_t kPrefault = size_t(256) << 10;
        // Buffers of 256 KiB and up reserve their exact size first, so data() is the final block
        // before its pages are mapped or kept small; smaller ones skip this. For example, a 6000 x
        // 4000 24-bit picture with an 18000-byte stride is 72,000,000 bytes.
        if (size_t(Bytes) >= kPrefault) {
            v.reserve(size_t(Bytes));
            if (MapNow)
                MapPagesNow(v.data(), size_t(Bytes));
            else
                KeepPagesSmall(v.data(), size_t(Bytes));
        }
        if (Fill)
            v.resize(size_t(Bytes), *Fill);
        else
            v.resize(size_t(Bytes));
        return v;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

// 8-bit rows to 24-bit rows (blue, green, red), as DecodeRow and EncodeRow make them: indices past
// the colour table give black, the padding past each row's pixels is white. The colours are taken
// as 32-bit words and four pixels are written as three whole words.
static_assert(std::endian::native == std::endian::little, "colour words are stored as little-endian bytes");
// Reads Src as one byte per pixel, so it handles 8-bit rows only. Each colour word holds blue in
// byte 0, green in byte 1 and red in byte 2, with the top byte 0. Entries past the palette's end
// stay 0, which is black.
void ExpandIndicesTo24(const std::vector<TRGBQuad>& Palette, const uint8_t* Src, int64_t SrcStride, int Width,
                       int Height, uint8_t* Dst, int64_t DstStride)
{
    uint32_t colours[256] = {};
    for (size_t i = 0; i < std::min<size_t>(Palette.size(), 256); ++i)
        colours[i] = Palette[i].rgbBlue | (uint32_t(Palette[i].rgbGreen) << 8) | (uint32_t(Palette[i].rgbRed) << 16);
    const size_t used = size_t(Width) * 3;
    for (int y = 0; y < Height; ++y) {
        const uint8_t* s = Src + int64_t(y) * SrcStride;
        uint8_t* d = Dst + int64_t(y) * DstStride;
        int x = 0;
        for (; x + 4 <= Width; x += 4, d += 12) {
            const uint32_t c0 = colours[s[x]], c1 = colours[s[x + 1]], c2 = colours[s[x + 2]], c3 = colours[s[x + 3]];
            // The words are c0's three bytes plus c1's blue; c1's green and red plus c2's blue and
            // green; then c2's red plus c3's three bytes. On a little-endian host they land as B0
            // G0 R0 B1 G1 R1 B2 G2 R2 B3 G3 R3.
            const uint32_t w[3] = {c0 | (c1 << 24), (c1 >> 8) | (c2 << 16), (c2 >> 16) | (c3 << 8)};
            std::memcpy(d, w, 12);
        }
        // The last zero to three pixels of the row are written byte by byte.
        for (; x < Width; ++x, d += 3) {
            const uint32_t c = colours[s[x]];
            d[0] = uint8_t(c);
            d[1] = uint8_t(c >> 8);
            d[2] = uint8_t(c >> 16);
        }
        // For example, width 5 uses 15 bytes; with a 16-byte stride one padding byte gets 0xFF.
        // DstStride must be at least 3 x Width.
        std::memset(Dst + int64_t(y) * DstStride + used, 0xFF, size_t(DstStride) - used);
    }
}

// A colour table of exactly 2^Bpp entries: Source's, padded with black, when it fits; else the default.
std::vector<TRGBQuad> PaletteFor(int Bpp, const std::vector<TRGBQuad>* Source)
{
    // Bpp 1, 4 and 8 give 2, 16 and 256 entries. A Source with more entries than that is dropped
    // whole, not cut, and the default table is used. A shorter table is padded with zeroed
    // entries.
    const size_t entries = size_t(1) << Bpp;
    std::vector<TRGBQuad> p = Source && Source->size() <= entries ? *Source : DefaultPalette(Bpp);
    p.resize(entries);
    return p;
}
} // namespace

void* TBitmap::AllocatePixelStorage(size_t Bytes)
{
    // A picture decoded to be shown small stops here when its pixels would pass its budget.
    ChargeDecodeMemory(static_cast<int64_t>(Bytes));
    return Bytes < kHugeStorage ? std::allocator<uint8_t>().allocate(Bytes) : AllocateOnHugePages(Bytes);
}

void TBitmap::FreePixelStorage(void* P, size_t Bytes) noexcept
{
    // Uses the same size test as AllocatePixelStorage, so a block is freed by the path that
    // allocated it; the vector passes back the byte count it allocated.
    if (Bytes < kHugeStorage)
        std::allocator<uint8_t>().deallocate(static_cast<uint8_t*>(P), Bytes);
    else
        std::free(P);
}

// The canvas holds a reference to this bitmap.
TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int W, int H, TPixelFormat Format) : TBitmap()
{
    // Setting the format first lets SetSize allocate straight in that format. On a new bitmap the
    // conversion finds no pixels to convert.
    SetPixelFormat(Format);
    SetSize(W, H);
}

TBitmap::~TBitmap() = default;

void TBitmap::Allocate(int W, int H, TPixelFormat pf, std::optional<uint8_t> Fill, bool MapNow)
{
    // The fields change only after NewRows succeeds, so a throw from the check or from the
    // allocation leaves the bitmap as it was. The palette is not touched.
    CheckPictureSize(W, H);
    const int64_t stride = RowStride(W, BitsPerPixel(pf));
    FBits = NewRows(stride * H, Fill, MapNow);
    FWidth = W;
    FHeight = H;
    FRowBytes = int(stride);
    FPixelFormat = pf;
}

void TBitmap::AllocateForWriting(int W, int H, TPixelFormat pf, bool MapNow)
{
    Allocate(W, H, pf, std::nullopt, MapNow);
    // Pixel bytes are rounded up to whole bytes. For example, 1-bit width 10 uses 2 bytes of a
    // 4-byte stride, and the other 2 are zeroed.
    const int64_t used = (int64_t(W) * BitsPerPixel(pf) + 7) / 8;
    if (used < FRowBytes)
        for (int y = 0; y < H; ++y)
            std::memset(FBits.data() + int64_t(y) * FRowBytes + used, 0, size_t(FRowBytes - used));
    // An indexed format gets a fresh full default table, replacing any earlier palette.
    FPalette = IsIndexed(pf) ? PaletteFor(BitsPerPixel(pf), nullptr) : std::vector<TRGBQuad>();
}

void TBitmap::TakePixels(TBitmap& Other)
{
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
    FPixelFormat = Other.FPixelFormat;
    FRowBytes = Other.FRowBytes;
    FBits = std::move(Other.FBits);
    FPalette = std::move(Other.FPalette);
    // Other's vectors are cleared explicitly, so its state after the move is empty rather than
    // left to the moved-from state.
    Other.FBits.clear();
    Other.FPalette.clear();
    Other.FWidth = Other.FHeight = Other.FRowBytes = 0;
}

void TBitmap::SetSize(int W, int H)
{
    // An unchanged size returns before CheckPictureSize and before any allocation.
    if (W == FWidth && H == FHeight)
        return;
    CheckPictureSize(W, H);
    const int bpp = BitsPerPixel(FPixelFormat);
    const int64_t stride = RowStride(W, bpp);
    // The new buffer starts white, so only the overlap needs copying. For example, going from 10 x
    // 10 to 5 x 20 at 24 bits copies 15 bytes in each of 10 rows.
    TPixelBytes bits = NewRows(stride * H, WhiteByte(FPixelFormat));
    const int keepW = std::min(W, FWidth);
    // With a zero old width FBits can be empty, and this keeps the loop from reading it.
    const int keepH = keepW > 0 ? std::min(H, FHeight) : 0; // no rows to keep when no column is kept
    for (int y = 0; y < keepH; ++y) {
        const uint8_t* src = FBits.data() + int64_t(y) * FRowBytes;
        uint8_t* dst = bits.data() + y * stride;
        // Whole-byte formats copy bpp / 8 bytes per pixel at once. 1-bit and 4-bit rows are moved
        // index by index because pixels share bytes.
        if (bpp >= 8)
            std::memcpy(dst, src, size_t(keepW) * (bpp / 8));
        else
            for (int x = 0; x < keepW; ++x)
                SetIndex(dst, x, bpp, GetIndex(src, x, bpp));
    }
    FBits.swap(bits);
    FWidth = W;
    FHeight = H;
    FRowBytes = int(stride);
    // A palette that is already there is kept; a default is set only when none exists.
    if (IsIndexed(FPixelFormat) && FPalette.empty())
        FPalette = PaletteFor(bpp, nullptr);
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == pfCustom)
        throw EInvalidGraphic("Invalid pixel format");
    const TPixelFormat pf = StoredFormat(Value);
    if (pf == FPixelFormat)
        return;
    const int bpp = BitsPerPixel(pf);
    std::vector<TRGBQuad> palette;
    bool sameIndices = false;
    if (IsIndexed(pf)) {
        // Indices stay valid when the old colour table fits the new format.
        sameIndices = IsIndexed(FPixelFormat) && FPalette.size() <= (size_t(1) << bpp);
        palette = PaletteFor(bpp, sameIndices ? &FPalette : nullptr);
    }
    const int64_t stride = RowStride(FWidth, bpp);
    // The 8-bit to 24-bit conversion takes a table-driven path that writes every pixel byte and
    // the padding.
    if (FPixelFormat == pf8bit && pf == pf24bit) {
        // Every pixel byte is written: only the padding past each row gets the fill.
        TPixelBytes bits = NewRows(stride * FHeight, std::nullopt);
        ExpandIndicesTo24(FPalette, FBits.data(), FRowBytes, FWidth, FHeight, bits.data(), stride);
        FBits.swap(bits);
        FPalette.clear();
        FPixelFormat = pf;
        FRowBytes = int(stride);
        return;
    }
    // The white fill covers row padding, and the whole buffer when the width is 0 and no row is
    // converted.
    TPixelBytes bits = NewRows(stride * FHeight, WhiteByte(pf));
    if (FWidth > 0) {
        const int oldBpp = BitsPerPixel(FPixelFormat);
        std::vector<TRGBQuad> row(static_cast<size_t>(FWidth));
        TNearestColor nearest(palette);
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* src = FBits.data() + int64_t(y) * FRowBytes;
            uint8_t* dst = bits.data() + y * stride;
            if (sameIndices) {
                for (int x = 0; x < FWidth; ++x)
                    SetIndex(dst, x, bpp, GetIndex(src, x, oldBpp));
                continue;
            }
            // Each row is decoded to quads and re-encoded. When the target is not indexed,
            // EncodeRow does not use nearest.
            DecodeRow(FPixelFormat, FPalette, src, 0, FWidth, row.data());
            EncodeRow(pf, &nearest, row.data(), 0, FWidth, dst);
        }
    }
    FBits.swap(bits);
    // A target that is not indexed receives the empty palette built above.
    FPalette.swap(palette);
    FPixelFormat = pf;
    FRowBytes = int(stride);
}

uint8_t* TBitmap::ScanLine(int Y)
{
    // A zero width means there is no storage to point into, even when FHeight is positive.
    if (Y < 0 || Y >= FHeight || FWidth == 0)
        throw EInvalidGraphic("Scan line index out of range");
    return FBits.data() + int64_t(Y) * FRowBytes;
}

const uint8_t* TBitmap::ScanLine(int Y) const
{
    return const_cast<TBitmap*>(this)->ScanLine(Y);
}

TColor TBitmap::GetPixel(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return -1;
    TRGBQuad q;
    // Decodes one pixel by passing X as X0 and 1 as Count.
    DecodeRow(FPixelFormat, FPalette, FBits.data() + int64_t(Y) * FRowBytes, X, 1, &q);
    return QuadColor(q);
}

void TBitmap::SetPixelColor(int X, int Y, TColor C)
{
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return;
    // ColorToRGB resolves system colours before the quad is built. An indexed target searches the
    // palette directly, with no cache, since only one pixel is set.
    const TRGBQuad q = ColorQuad(ColorToRGB(C));
    uint8_t* row = FBits.data() + int64_t(Y) * FRowBytes;
    if (IsIndexed(FPixelFormat))
        SetIndex(row, X, BitsPerPixel(FPixelFormat), NearestIndex(FPalette, q.rgbRed, q.rgbGreen, q.rgbBlue));
    else
        EncodeRow(FPixelFormat, nullptr, &q, X, 1, row);
}

void TBitmap::Assign(const TGraphic* Source)
{
    if (Source == this)
        return;
    // Empties the pixels but keeps the pixel format and the transparency settings. An indexed
    // format keeps a full default palette.
    if (!Source) {
        FBits.clear();
        FPalette = IsIndexed(FPixelFormat) ? PaletteFor(BitsPerPixel(FPixelFormat), nullptr) : std::vector<TRGBQuad>{};
        FWidth = FHeight = FRowBytes = 0;
        return;
    }
    const auto* source = dynamic_cast<const TBitmap*>(Source);
    if (!source) {
        // A graphic that does not override AssignTo raises EConvertError here.
        Source->AssignTo(*this);
        return;
    }
    // One block copy: a copy of the vector would construct its bytes one by one through the allocator.
    TPixelBytes bits = NewRows(int64_t(source->FBits.size()), std::nullopt);
    if (!bits.empty())
        std::memcpy(bits.data(), source->FBits.data(), bits.size());
    FBits.swap(bits);
    FPalette = source->FPalette;
    FWidth = source->FWidth;
    FHeight = source->FHeight;
    FRowBytes = source->FRowBytes;
    FPixelFormat = source->FPixelFormat;
    CopyTransparency(*source);
}

void TBitmap::CopyTransparency(const TBitmap& Source)
{
    FTransparent = Source.FTransparent;
    TransparentMode = Source.TransparentMode;
    FTransparentColor = Source.FTransparentColor;
}

void TBitmap::TakeFrom(TBitmap& Other)
{
    if (&Other == this)
        return;
    TakePixels(Other);
    CopyTransparency(Other);
}

TColor TBitmap::TransparentColor() const
{
    // tmFixed with clDefault still falls through to the automatic rule.
    if (TransparentMode == tmFixed && FTransparentColor != clDefault)
        return ColorToRGB(FTransparentColor);
    // Rows run top-down, so (0, FHeight - 1) is the bottom-left pixel.
    return Empty() ? clDefault : GetPixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor C)
{
    FTransparentColor = C;
    // Passing clDefault switches back to tmAuto.
    TransparentMode = C == clDefault ? tmAuto : tmFixed;
}

void TBitmap::LoadFromStream(TStream& Stream) { ReadBMP(Stream, *this); }

void TBitmap::SaveToStream(TStream& Stream) { WriteBMP(Stream, *this); }

QImage TBitmap::AsQImage()
{
    if (Empty())
        return QImage();
    if (FPixelFormat == pf24bit)
        return QImage(FBits.data(), FWidth, FHeight, FRowBytes, QImage::Format_BGR888);
    if (FPixelFormat == pf32bit)
        return QImage(FBits.data(), FWidth, FHeight, FRowBytes, QImage::Format_RGB32);
    TBitmap copy;
    copy.Assign(this);
    copy.SetPixelFormat(pf24bit);
    // copy() detaches the image from the temporary bitmap's rows, which are freed when copy goes
    // out of scope.
    return copy.AsQImage().copy();
}

namespace {

// Image converted to Format a band of rows at a time, each band handed to Band(Converted, FirstRow):
// no whole copy of the picture is made beside it.
void ForEachConvertedBand(const QImage& Image, QImage::Format Format,
                          const std::function<void(const QImage&, int)>& Band)
{
    // At most 64 converted rows exist at a time beside the source image.
    constexpr int kBandRows = 64;
    for (int y = 0; y < Image.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, Image.height() - y);
        // This QImage constructor wraps Image's rows without copying them. A wrapper of an indexed
        // format starts with no colour table, so the table is set on the next lines.
        QImage rowsOf(Image.constScanLine(y), Image.width(), rows, Image.bytesPerLine(), Image.format());
        if (Image.format() == QImage::Format_Indexed8 || Image.format() == QImage::Format_Mono ||
            Image.format() == QImage::Format_MonoLSB)
            rowsOf.setColorTable(Image.colorTable());
        // When the image is already in Format, the wrapper itself is handed over, with no
        // conversion.
        const QImage converted = Image.format() == Format ? rowsOf : rowsOf.convertToFormat(Format);
        // Qt's convertToFormat returns a null image when it cannot allocate.
        if (converted.isNull())
            throw EOutOfMemory("Out of memory");
        Band(converted, y);
    }
}

} // namespace

void TBitmap::AssignQImage(const QImage& Image, const TAlphaRowEvent& EachAlphaRow)
{
    // A null image leaves an empty 24-bit bitmap.
    if (Image.isNull()) {
        FBits.clear();
        FPalette.clear();
        FWidth = FHeight = FRowBytes = 0;
        FPixelFormat = pf24bit;
        return;
    }
    CheckPictureSize(Image.width(), Image.height());
    const int64_t stride = RowStride(Image.width(), 24);
    // With a fill of 0, the padding bytes past each row's 3 x width bytes end up zero.
    TPixelBytes bits = NewRows(stride * Image.height(), 0);
    if (Image.hasAlphaChannel()) {
        // A 24-bit picture has no transparency: the image is laid on white paper, as a new picture's.
        // Premultiplied, each channel over white is the channel plus what the alpha leaves uncovered.
        ForEachConvertedBand(Image, QImage::Format_ARGB32_Premultiplied, [&](const QImage& Argb, int Top) {
            for (int y = 0; y < Argb.height(); ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(Argb.constScanLine(y));
                auto* out = reinterpret_cast<TRGBTriple*>(bits.data() + (Top + y) * stride);
                if (EachAlphaRow)
                    EachAlphaRow(Top + y, in);
                for (int x = 0; x < Argb.width(); ++x) {
                    // For example, a premultiplied half-transparent red (red 128, alpha 128) has
                    // 127 uncovered, giving red 255, green 127 and blue 127. A fully transparent
                    // pixel gives white.
                    const int uncovered = 255 - qAlpha(in[x]);
                    // Capped: premultiplied data from elsewhere may hold a channel above its alpha.
                    const auto over = [uncovered](int C) { return uint8_t(std::min(255, C + uncovered)); };
                    out[x] = TRGBTriple{over(qBlue(in[x])), over(qGreen(in[x])), over(qRed(in[x]))};
                }
            }
        });
    } else {
        // Format_BGR888 bytes already run blue, green, red, which is the 24-bit row layout, so
        // rows are copied as they are.
        ForEachConvertedBand(Image, QImage::Format_BGR888, [&](const QImage& Bgr, int Top) {
            for (int y = 0; y < Bgr.height(); ++y)
                std::memcpy(bits.data() + (Top + y) * stride, Bgr.constScanLine(y), size_t(Bgr.width()) * 3);
        });
    }
    // The fields are set only after every band is done, so a throw during conversion leaves the
    // bitmap unchanged.
    FBits.swap(bits);
    FPalette.clear();
    FWidth = Image.width();
    FHeight = Image.height();
    FRowBytes = int(stride);
    FPixelFormat = pf24bit;
}
