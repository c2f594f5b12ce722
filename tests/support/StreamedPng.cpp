/*
 * Builds a PNG file in memory from a TPngSpec: the signature, an IHDR chunk, PLTE and tRNS chunks
 * for the palette type, then IDAT chunks streamed out of zlib a row at a time, and finally IEND.
 * TPixelWriter turns each 8-bit colour into samples of the requested colour type and depth through
 * PutSample. For the palette type it also builds the palette, which both the PLTE chunk and the
 * pixel indices use. Each row starts as a copy of a precomputed background row, and only the marks
 * on that row are written over it.
 */
#include "StreamedPng.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace streamed_png {

namespace {

// PNG stores lengths and header fields big-endian, so the most significant byte goes first.
void Put32(QByteArray& Out, uint32_t V)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        Out.append(char(V >> shift));
}

void Chunk(QByteArray& Out, const char* Type, const QByteArray& Data)
{
    Put32(Out, uint32_t(Data.size()));
    const QByteArray typed = QByteArray(Type, 4) + Data;
    Out.append(typed);
    // The CRC covers the type and the data but not the length.
    Put32(Out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

int Channels(TColourType Type)
{
    switch (Type) {
    case ctGrey:
    case ctPalette: return 1;
    case ctGreyAlpha: return 2;
    case ctRGB: return 3;
    default: return 4;
    }
}

// Sample Index of a row at Depth bits, from an 8-bit value (a palette index as it is).
void PutSample(std::vector<uint8_t>& Row, int64_t Index, int Depth, unsigned Value, bool Scale)
{
    if (Depth == 16) {
        // Multiplying by 257 maps 0..255 onto 0..65535, so 255 becomes 65535 and 128 becomes
        // 0x8080.
        const unsigned v = Scale ? Value * 257 : Value;
        Row[size_t(Index * 2)] = uint8_t(v >> 8);
        Row[size_t(Index * 2 + 1)] = uint8_t(v);
    } else if (Depth == 8) {
        Row[size_t(Index)] = uint8_t(Value);
    } else {
        // Samples below 8 bits are packed from the high bit of each byte. At depth 2, sample 5 is
        // at bit 10, so it lands in byte 1 with shift 8-2-2=4. Scaling keeps the top bits, so 200
        // becomes 3.
        const unsigned v = Scale ? Value >> (8 - Depth) : Value;
        const int64_t bit = Index * Depth;
        const int shift = 8 - Depth - int(bit % 8);
        // The sample's old bits are cleared before the OR, so a mark overwrites the background
        // sample already in the row.
        Row[size_t(bit / 8)] = uint8_t((Row[size_t(bit / 8)] & ~(((1u << Depth) - 1) << shift)) | (v << shift));
    }
}

class TPixelWriter {
public:
    explicit TPixelWriter(const TPngSpec& Spec) : FSpec(Spec)
    {
        if (Spec.ColourType == ctPalette) {
            // The background takes index 0, and each distinct mark colour gets exactly one later
            // index.
            FPalette.push_back(Spec.Background);
            for (const TMark& m : Spec.Marks)
                if (std::find(FPalette.begin(), FPalette.end(), m.Colour) == FPalette.end())
                    FPalette.push_back(m.Colour);
        }
    }
    const std::vector<TRGBA>& Palette() const { return FPalette; }

    void Put(std::vector<uint8_t>& Row, int X, TRGBA C) const
    {
        const int depth = FSpec.BitDepth, n = Channels(FSpec.ColourType);
        const int64_t at = int64_t(X) * n;
        switch (FSpec.ColourType) {
        case ctPalette:
            // The index is the colour's position in the palette, found by a linear search.
            PutSample(Row, at, depth, unsigned(std::find(FPalette.begin(), FPalette.end(), C) - FPalette.begin()), false);
            break;
        case ctGrey: PutSample(Row, at, depth, C.R, true); break;
        case ctGreyAlpha:
            PutSample(Row, at, depth, C.R, true);
            PutSample(Row, at + 1, depth, C.A, true);
            break;
        default:
            PutSample(Row, at, depth, C.R, true);
            PutSample(Row, at + 1, depth, C.G, true);
            PutSample(Row, at + 2, depth, C.B, true);
            if (FSpec.ColourType == ctRGBA)
                PutSample(Row, at + 3, depth, C.A, true);
        }
    }

private:
    // Held by reference, so the writer must not outlive the Spec it was built from.
    const TPngSpec& FSpec;
    std::vector<TRGBA> FPalette;
};

} // namespace

QByteArray StreamedPng(const TPngSpec& Spec)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    Put32(header, uint32_t(Spec.W));
    Put32(header, uint32_t(Spec.H));
    header.append(char(Spec.BitDepth));
    header.append(char(Spec.ColourType));
    header.append(QByteArray(3, '\0')); // deflate, adaptive filters, not interlaced
    Chunk(out, "IHDR", header);
    const TPixelWriter writer(Spec);
    if (Spec.ColourType == ctPalette) {
        QByteArray palette, alphas;
        for (const TRGBA& c : writer.Palette()) {
            palette.append(char(c.R)).append(char(c.G)).append(char(c.B));
            alphas.append(char(c.A));
        }
        Chunk(out, "PLTE", palette);
        Chunk(out, "tRNS", alphas);
    }
    if (Spec.HeaderOnly) {
        // A reader takes the header as read where the pixel data starts: that start, and no pixel.
        Chunk(out, "IDAT", QByteArray("\x78\x01", 2));
        return out;
    }

    // Bits per row are rounded up to whole bytes. For example, 5 grey pixels at depth 1 need 5
    // bits, which is 1 byte, and 3 RGB pixels at depth 16 need 144 bits, which is 18 bytes.
    const size_t rowBytes = size_t((int64_t(Spec.W) * Channels(Spec.ColourType) * Spec.BitDepth + 7) / 8);
    std::vector<uint8_t> background(rowBytes);
    for (int x = 0; x < Spec.W; ++x)
        writer.Put(background, x, Spec.Background);
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK)
        throw std::runtime_error("deflateInit");
    std::vector<uint8_t> pixels(rowBytes), compressed(1 << 16);
    // Deflate is called again while it fills the whole buffer, because output may still be
    // pending; each filled buffer becomes its own IDAT chunk.
    const auto drain = [&](int Flush) {
        do {
            z.next_out = compressed.data();
            z.avail_out = uInt(compressed.size());
            deflate(&z, Flush);
            const size_t made = compressed.size() - z.avail_out;
            if (made)
                Chunk(out, "IDAT", QByteArray(reinterpret_cast<const char*>(compressed.data()), qsizetype(made)));
        } while (z.avail_out == 0);
    };
    const auto feed = [&](const uint8_t* Data, size_t Size) {
        z.next_in = const_cast<Bytef*>(Data);
        z.avail_in = uInt(Size);
        drain(Z_NO_FLUSH);
    };
    for (int y = 0; y < Spec.H; ++y) {
        // Each row starts with filter type 0, meaning no filter.
        const uint8_t noFilter = 0;
        feed(&noFilter, 1);
        // Resetting to the background stops marks from the previous row carrying over.
        pixels = background;
        for (const TMark& m : Spec.Marks)
            if (m.Y == y)
                writer.Put(pixels, m.X, m.Colour);
        feed(pixels.data(), pixels.size());
    }
    // Z_FINISH pushes out the buffered data and the zlib trailer.
    drain(Z_FINISH);
    deflateEnd(&z);
    Chunk(out, "IEND", {});
    return out;
}

TRGBA OnWhite(TRGBA C)
{
    // This is alpha blending over 255 with rounding. For example, red 0 at alpha 128 gives
    // (0+255*127+127)/255 = 127.
    const auto over = [&](uint8_t V) { return uint8_t((V * C.A + 255 * (255 - C.A) + 127) / 255); };
    return {over(C.R), over(C.G), over(C.B), 255};
}

} // namespace streamed_png
