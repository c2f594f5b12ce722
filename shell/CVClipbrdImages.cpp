#include "shell/CVClipbrdImages.h"
#include "image/BitmapUtils.h"
#include "image/EffectsRowsImpl.h"

#include <QRunnable>
#include <QThreadPool>

#include <libdeflate.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

void PutBE32(uint8_t* P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}

// ---- Joining raw deflate streams ---------------------------------------------------------------------
// A band is deflated on its own into a complete stream whose last block is marked final. To let the
// next band follow, that mark is cleared and an empty stored block (a sync boundary) brings the
// stream back to a byte boundary. Finding the last block means walking the blocks, which for coded
// blocks means reading their symbols; nothing is written out.

class TBitReader {
public:
    TBitReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    // The next Count bits (at most 32), lowest first, without moving on; zeros past the end.
    uint32_t Peek(int Count) const
    {
        const size_t byte = FPos >> 3;
        uint64_t v = 0;
        if (byte + 8 <= FSize)
            std::memcpy(&v, FData + byte, 8);
        else if (byte < FSize)
            std::memcpy(&v, FData + byte, FSize - byte);
        v >>= FPos & 7;
        return uint32_t(v & ((uint64_t(1) << Count) - 1));
    }
    void Skip(size_t Count) { FPos += Count; }
    uint32_t Get(int Count)
    {
        const uint32_t v = Peek(Count);
        FPos += size_t(Count);
        return v;
    }
    void AlignToByte() { FPos = (FPos + 7) & ~size_t(7); }
    size_t Position() const { return FPos; }
    bool Overrun() const { return FPos > FSize * 8; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// A canonical Huffman code as a table indexed by the next MaxLength bits of the stream.
class THuffman {
public:
    static constexpr int kMaxLength = 15;
    // False for lengths that over-subscribe the code. Unused entries stay invalid.
    bool Build(const uint8_t* Lengths, int Count)
    {
        int counts[kMaxLength + 1] = {};
        FMaxLength = 0;
        for (int i = 0; i < Count; ++i) {
            ++counts[Lengths[i]];
            FMaxLength = std::max<int>(FMaxLength, Lengths[i]);
        }
        counts[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxLength; ++len) {
            left = (left << 1) - counts[len];
            if (left < 0)
                return false;
        }
        FMaxLength = std::max(FMaxLength, 1);
        FTable.assign(size_t(1) << FMaxLength, 0);
        uint32_t next[kMaxLength + 2] = {};
        uint32_t code = 0;
        for (int len = 1; len <= kMaxLength; ++len) {
            code = (code + uint32_t(counts[len - 1])) << 1;
            next[len] = code;
        }
        for (int sym = 0; sym < Count; ++sym) {
            const int len = Lengths[sym];
            if (!len)
                continue;
            uint32_t c = next[len]++, reversed = 0;
            for (int i = 0; i < len; ++i, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            for (uint32_t i = reversed; i < FTable.size(); i += uint32_t(1) << len)
                FTable[i] = uint32_t(sym) | uint32_t(len) << 16;
        }
        return true;
    }
    // The next symbol, or -1 for bits that are no code.
    int Decode(TBitReader& Bits) const
    {
        const uint32_t entry = FTable[Bits.Peek(FMaxLength)];
        const int len = int(entry >> 16);
        if (!len)
            return -1;
        Bits.Skip(size_t(len));
        return int(entry & 0xFFFF);
    }

private:
    std::vector<uint32_t> FTable;
    int FMaxLength = 1;
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Reads the symbols of one coded block up to its end-of-block code.
bool SkipCodedBlock(TBitReader& Bits, const THuffman& Literals, const THuffman& Distances)
{
    for (;;) {
        const int sym = Literals.Decode(Bits);
        if (sym < 0 || sym > 285 || Bits.Overrun())
            return false;
        if (sym < 256)
            continue;
        if (sym == 256)
            return true;
        Bits.Skip(kLengthExtra[sym - 257]);
        const int dist = Distances.Decode(Bits);
        if (dist < 0 || dist > 29)
            return false;
        Bits.Skip(kDistanceExtra[dist]);
    }
}

// Reads the code lengths of a dynamic block and builds its two codes.
bool ReadDynamicCodes(TBitReader& Bits, THuffman& Literals, THuffman& Distances)
{
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int literals = int(Bits.Get(5)) + 257, distances = int(Bits.Get(5)) + 1, codeLengths = int(Bits.Get(4)) + 4;
    if (literals > 286 || distances > 30)
        return false;
    uint8_t clLengths[19] = {};
    for (int i = 0; i < codeLengths; ++i)
        clLengths[kOrder[i]] = uint8_t(Bits.Get(3));
    THuffman clCode;
    if (!clCode.Build(clLengths, 19))
        return false;
    uint8_t lengths[286 + 30] = {};
    const int total = literals + distances;
    for (int i = 0; i < total;) {
        const int sym = clCode.Decode(Bits);
        if (sym < 0 || Bits.Overrun())
            return false;
        int repeat = 1;
        uint8_t value = uint8_t(sym);
        if (sym == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + int(Bits.Get(2));
        } else if (sym == 17) {
            value = 0;
            repeat = 3 + int(Bits.Get(3));
        } else if (sym == 18) {
            value = 0;
            repeat = 11 + int(Bits.Get(7));
        }
        if (i + repeat > total)
            return false;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return Literals.Build(lengths, literals) && Distances.Build(lengths + literals, distances);
}

// Turns a complete raw deflate stream of Size bytes into one that goes on after it: the last block
// is no longer final and an empty stored block follows it. Data must have room for 5 more bytes;
// Size becomes the new length. False when the stream cannot be read.
bool MakeNonFinal(uint8_t* Data, size_t& Size)
{
    TBitReader bits(Data, Size);
    THuffman fixedLiterals, fixedDistances, literals, distances;
    size_t lastStart = 0;
    bool fixedBuilt = false;
    for (bool final = false; !final;) {
        lastStart = bits.Position();
        final = bits.Get(1) != 0;
        switch (bits.Get(2)) {
        case 0: {
            bits.AlignToByte();
            const uint32_t len = bits.Get(16), nlen = bits.Get(16);
            if ((len ^ nlen) != 0xFFFF)
                return false;
            bits.Skip(size_t(len) * 8);
            break;
        }
        case 1:
            if (!fixedBuilt) {
                uint8_t lengths[288 + 30];
                std::fill(lengths, lengths + 144, 8);
                std::fill(lengths + 144, lengths + 256, 9);
                std::fill(lengths + 256, lengths + 280, 7);
                std::fill(lengths + 280, lengths + 288, 8);
                std::fill(lengths + 288, lengths + 288 + 30, 5);
                fixedBuilt = fixedLiterals.Build(lengths, 288) && fixedDistances.Build(lengths + 288, 30);
            }
            if (!SkipCodedBlock(bits, fixedLiterals, fixedDistances))
                return false;
            break;
        case 2:
            if (!ReadDynamicCodes(bits, literals, distances) || !SkipCodedBlock(bits, literals, distances))
                return false;
            break;
        default:
            return false;
        }
        if (bits.Overrun())
            return false;
    }
    const size_t end = bits.Position();
    size_t bytes = (end + 7) / 8;
    if (bytes > Size)
        return false;
    Data[lastStart >> 3] &= uint8_t(~(1u << (lastStart & 7)));
    if (end & 7)
        Data[end >> 3] &= uint8_t((1u << (end & 7)) - 1);
    // The stored block's three header bits, all zero, go into the padding, or into a new zero byte
    // when fewer than three bits are left; then LEN 0 and NLEN 0xFFFF from the next byte boundary.
    if (bytes * 8 - end < 3)
        Data[bytes++] = 0;
    static constexpr uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(Data + bytes, kEmptyStored, 4);
    Size = bytes + 4;
    return true;
}

// Adler-32 of two pieces joined: A of the first, B of the second, LengthB the second's length.
uint32_t JoinAdler32(uint32_t A, uint32_t B, uint64_t LengthB)
{
    constexpr uint64_t kBase = 65521;
    const uint64_t a1 = A & 0xFFFF, b1 = A >> 16, a2 = B & 0xFFFF, b2 = B >> 16;
    const uint64_t sum = (a1 + a2 + kBase - 1) % kBase;
    const uint64_t weighted = (b1 + b2 + (LengthB % kBase) * ((a1 + kBase - 1) % kBase)) % kBase;
    return uint32_t(sum | weighted << 16);
}

// ---- Filters ------------------------------------------------------------------------------------------
// Each row is filtered with Sub (the difference to the pixel on the left) or Up (to the pixel above),
// whichever gives the smaller sum of magnitudes: the cheap filters that suit photographs best. The
// first row has only Sub.
void FilterRow(const uint8_t* Row, const uint8_t* Above, int64_t Bytes, uint8_t* Out)
{
    uint64_t sub = 0, up = 0;
    for (int64_t i = 0; i < Bytes; ++i) {
        const int8_t s = int8_t(Row[i] - (i >= 3 ? Row[i - 3] : 0));
        sub += uint64_t(s < 0 ? -s : s);
    }
    if (Above)
        for (int64_t i = 0; i < Bytes; ++i) {
            const int8_t u = int8_t(Row[i] - Above[i]);
            up += uint64_t(u < 0 ? -u : u);
        }
    if (Above && up < sub) {
        Out[0] = 2;
        for (int64_t i = 0; i < Bytes; ++i)
            Out[1 + i] = uint8_t(Row[i] - Above[i]);
    } else {
        Out[0] = 1;
        for (int64_t i = 0; i < std::min<int64_t>(3, Bytes); ++i)
            Out[1 + i] = Row[i];
        for (int64_t i = 3; i < Bytes; ++i)
            Out[1 + i] = uint8_t(Row[i] - Row[i - 3]);
    }
}

// A row of blue-green-red pixels as red-green-blue.
void ToRGB(const uint8_t* Row, int Width, uint8_t* Out)
{
    for (int x = 0; x < Width; ++x, Row += 3, Out += 3) {
        Out[0] = Row[2];
        Out[1] = Row[1];
        Out[2] = Row[0];
    }
}

// The picture itself when it is 24-bit, else a 24-bit copy kept in Holder.
const TBitmap& As24(const TBitmap& Picture, std::unique_ptr<TBitmap>& Holder)
{
    if (Picture.PixelFormat() == pf24bit)
        return Picture;
    Holder = std::make_unique<TBitmap>();
    Holder->Assign(&Picture);
    Holder->SetPixelFormat(pf24bit);
    return *Holder;
}

struct TCancelled {};
struct TJoinFailed {};

// One band of rows as a finished IDAT chunk (length, type, data, CRC).
struct TBandChunk {
    std::vector<uint8_t> Bytes;
    uint32_t Adler = 1;
    int64_t RawSize = 0;
};

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Appends a chunk whose data is Data.
void AppendChunk(QByteArray& Out, const char* Type, const uint8_t* Data, uint32_t Size)
{
    uint8_t head[8];
    PutBE32(head, Size);
    std::memcpy(head + 4, Type, 4);
    Out.append(reinterpret_cast<const char*>(head), 8);
    Out.append(reinterpret_cast<const char*>(Data), Size);
    uint8_t crc[4];
    // (A null buffer would make libdeflate return its starting value.)
    PutBE32(crc, Size ? libdeflate_crc32(libdeflate_crc32(0, Type, 4), Data, Size) : libdeflate_crc32(0, Type, 4));
    Out.append(reinterpret_cast<const char*>(crc), 4);
}

// Encodes with RowsPerBand rows in each band into Out, the pixels of SeeThrough (when >= 0) fully
// transparent. TJoinFailed when a band cannot be joined to the next, TCancelled when cancelled.
void EncodeBands(const TBitmap& Picture, TColor SeeThrough, int RowsPerBand, const std::atomic<bool>* Cancel,
                 QByteArray& Out)
{
    const int W = Picture.Width(), H = Picture.Height();
    const int64_t rowBytes = int64_t(W) * 3, rawRow = rowBytes + 1;
    const int bands = (H + RowsPerBand - 1) / RowsPerBand;
    std::vector<TBandChunk> chunks(static_cast<size_t>(bands));

    effects_impl::ParallelRows(bands, 1, int64_t(RowsPerBand) * W, [&](int Begin, int End) {
        std::vector<uint8_t> raw, current, above;
        for (int b = Begin; b < End; ++b) {
            if (Cancel && Cancel->load(std::memory_order_relaxed))
                throw TCancelled{};
            const int y0 = b * RowsPerBand, y1 = std::min(H, y0 + RowsPerBand);
            raw.resize(size_t(rawRow * (y1 - y0)));
            // Rows in PNG's order of channels (red first); the row above the band too.
            current.resize(size_t(rowBytes));
            above.resize(size_t(rowBytes));
            if (y0 > 0)
                ToRGB(Picture.ScanLine(y0 - 1), W, above.data());
            for (int y = y0; y < y1; ++y) {
                ToRGB(Picture.ScanLine(y), W, current.data());
                FilterRow(current.data(), y ? above.data() : nullptr, rowBytes, raw.data() + rawRow * (y - y0));
                std::swap(current, above);
            }
            TBandChunk& chunk = chunks[size_t(b)];
            chunk.RawSize = int64_t(raw.size());
            chunk.Adler = libdeflate_adler32(1, raw.data(), raw.size());
            std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
                libdeflate_alloc_compressor(1), libdeflate_free_compressor);
            if (!compressor)
                throw std::bad_alloc();
            const bool first = b == 0, last = b == bands - 1;
            // Length and type, the zlib header before the first band, room for the sync boundary
            // (or the Adler-32 after the last band) and the CRC.
            const size_t lead = 8 + (first ? 2 : 0);
            chunk.Bytes.resize(lead + libdeflate_deflate_compress_bound(compressor.get(), raw.size()) + 5 + 4);
            size_t size = libdeflate_deflate_compress(compressor.get(), raw.data(), raw.size(), chunk.Bytes.data() + lead,
                                                      chunk.Bytes.size() - lead - 9);
            if (size == 0)
                throw std::runtime_error("PNG deflate failed");
            if (!last && !MakeNonFinal(chunk.Bytes.data() + lead, size))
                throw TJoinFailed{};
            if (first) {
                chunk.Bytes[8] = 0x78; // deflate, 32K window
                chunk.Bytes[9] = 0x01; // fastest, no dictionary
            }
            size += lead;
            chunk.Bytes.resize(size + (last ? 4 : 0)); // the Adler-32 is filled in after the join
            PutBE32(chunk.Bytes.data(), uint32_t(chunk.Bytes.size() - 8));
            std::memcpy(chunk.Bytes.data() + 4, "IDAT", 4);
        }
    }, nullptr);

    uint32_t adler = 1;
    for (const TBandChunk& chunk : chunks)
        adler = JoinAdler32(adler, chunk.Adler, uint64_t(chunk.RawSize));
    TBandChunk& lastChunk = chunks.back();
    PutBE32(lastChunk.Bytes.data() + lastChunk.Bytes.size() - 4, adler);

    // The transparent colour as an RGB PNG names it: one 16-bit sample a channel, red first.
    const int64_t trnsSize = SeeThrough >= 0 ? 12 + 6 : 0;
    int64_t total = 8 + 25 + trnsSize + 12;
    for (const TBandChunk& chunk : chunks)
        total += int64_t(chunk.Bytes.size()) + 4;
    if (total > INT32_MAX)
        throw std::length_error("Picture is too large for the clipboard");
    Out.clear();
    Out.reserve(qsizetype(total));
    Out.append(reinterpret_cast<const char*>(kSignature), 8);
    uint8_t header[13] = {};
    PutBE32(header, uint32_t(W));
    PutBE32(header + 4, uint32_t(H));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    AppendChunk(Out, "IHDR", header, 13);
    if (SeeThrough >= 0) {
        const TRGBTriple c = ColorToTriple(SeeThrough);
        const uint8_t samples[6] = {0, c.rgbtRed, 0, c.rgbtGreen, 0, c.rgbtBlue};
        AppendChunk(Out, "tRNS", samples, 6);
    }
    // The chunks' CRCs, on the bands' threads, then the bands into place.
    Out.resize(qsizetype(total) - 12);
    std::vector<int64_t> offsets(chunks.size());
    int64_t at = 8 + 25 + trnsSize;
    for (size_t i = 0; i < chunks.size(); ++i) {
        offsets[i] = at;
        at += int64_t(chunks[i].Bytes.size()) + 4;
    }
    char* base = Out.data();
    effects_impl::ParallelRows(bands, 1, int64_t(RowsPerBand) * W / 4, [&](int Begin, int End) {
        for (int b = Begin; b < End; ++b) {
            const std::vector<uint8_t>& bytes = chunks[size_t(b)].Bytes;
            std::memcpy(base + offsets[size_t(b)], bytes.data(), bytes.size());
            PutBE32(reinterpret_cast<uint8_t*>(base) + offsets[size_t(b)] + bytes.size(),
                    libdeflate_crc32(0, bytes.data() + 4, bytes.size() - 4));
        }
    }, nullptr);
    AppendChunk(Out, "IEND", nullptr, 0);
}

} // namespace

QByteArray EncodeClipboardPNG(const TBitmap& Picture, TColor SeeThrough, const std::atomic<bool>* Cancel,
                              int64_t BandBytes)
{
    if (Picture.Empty())
        return {};
    std::unique_ptr<TBitmap> holder;
    const TBitmap& picture = As24(Picture, holder);
    const int64_t rawRow = int64_t(picture.Width()) * 3 + 1;
    const int rowsPerBand = int(std::clamp<int64_t>(BandBytes / rawRow, 1, picture.Height()));
    QByteArray out;
    try {
        try {
            EncodeBands(picture, SeeThrough, rowsPerBand, Cancel, out);
        } catch (const TJoinFailed&) {
            // One band needs no joining.
            EncodeBands(picture, SeeThrough, picture.Height(), Cancel, out);
        }
    } catch (const TCancelled&) {
        return {};
    }
    return out;
}

namespace {

// Writes into a QByteArray that was given room for everything, so that nothing moves.
class TByteArrayStream : public TStream {
public:
    explicit TByteArrayStream(QByteArray& Bytes) : FBytes(Bytes) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        FBytes.append(static_cast<const char*>(Buffer), qsizetype(Count));
        return Count;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        if (Origin == soEnd || (Origin == soCurrent && Offset == 0) || (Origin == soBeginning && Offset == FBytes.size()))
            return FBytes.size();
        throw EStreamError("Stream seek error");
    }

private:
    QByteArray& FBytes;
};

} // namespace

QByteArray EncodeClipboardBMP(const TBitmap& Picture)
{
    if (Picture.Empty())
        return {};
    std::unique_ptr<TBitmap> holder;
    const TBitmap& picture = As24(Picture, holder);
    QByteArray out;
    // File and info headers, then the rows.
    out.reserve(qsizetype(14 + 40 + int64_t(picture.RowBytes()) * picture.Height()));
    TByteArrayStream stream(out);
    WriteBMP(stream, picture);
    return out;
}

// ---- The maker ------------------------------------------------------------------------------------------
struct TClipboardImageMaker::TState {
    std::shared_ptr<const TBitmap> Picture;
    TColor SeeThrough = -1;
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable Done;
    bool PNGDone = false, BMPDone = false;
    QByteArray PNGBytes, BMPBytes;
};

namespace {

// The clipboard's own workers, so that its files never wait behind other work; its end waits for them.
QThreadPool& MakerPool()
{
    static QThreadPool pool;
    return pool;
}

void Run(const std::shared_ptr<TClipboardImageMaker::TState>& State, bool PNG)
{
    QByteArray bytes;
    try {
        if (!State->Cancel && State->Picture)
            bytes = PNG ? EncodeClipboardPNG(*State->Picture, State->SeeThrough, &State->Cancel)
                        : EncodeClipboardBMP(*State->Picture);
    } catch (const std::exception&) {
        bytes.clear();
    }
    std::lock_guard<std::mutex> g(State->Lock);
    (PNG ? State->PNGBytes : State->BMPBytes) = std::move(bytes);
    (PNG ? State->PNGDone : State->BMPDone) = true;
    State->Done.notify_all();
}

} // namespace

TClipboardImageMaker::TClipboardImageMaker(std::shared_ptr<const TBitmap> Picture, TColor SeeThrough)
    : FState(std::make_shared<TState>())
{
    FState->Picture = std::move(Picture);
    FState->SeeThrough = SeeThrough;
    const std::shared_ptr<TState> state = FState;
    MakerPool().start([state] { Run(state, false); });
    MakerPool().start([state] { Run(state, true); });
}

TClipboardImageMaker::~TClipboardImageMaker()
{
    FState->Cancel = true;
}

QByteArray TClipboardImageMaker::PNG() const
{
    std::unique_lock<std::mutex> g(FState->Lock);
    FState->Done.wait(g, [this] { return FState->PNGDone; });
    return FState->PNGBytes;
}

QByteArray TClipboardImageMaker::BMP() const
{
    std::unique_lock<std::mutex> g(FState->Lock);
    FState->Done.wait(g, [this] { return FState->BMPDone; });
    return FState->BMPBytes;
}
