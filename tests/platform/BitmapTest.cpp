// Bitmap storage, pixel formats, transparency, QImage sharing and the picture-format registry.
#include "platform/Graphics.h"

#include "GraphicFakes.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// One row of the size table; a non-null Error must match the EInvalidGraphic message word for
// word, so the wording of the limit messages is part of what is checked.
struct SizeCase {
    int64_t W, H;
    const char* Error; // nullptr: accepted
};

TEST(BitmapLimits, CheckPictureSizeAcceptsUpToTheLimitsAndNamesTheSize)
{
    // 65535 x 1 passes and 65536 x 1 fails, so each side stops at 65535. 16384 x 16384 passes but
    // one more row fails, even though both sides stay far below 65536. A negative side gets its
    // own message.
    const SizeCase cases[] = {
        {0, 0, nullptr},
        {65535, 1, nullptr},
        {16384, 16384, nullptr},
        {65536, 1, "Picture of 65536 x 1 pixels is too large"},
        {1, 65536, "Picture of 1 x 65536 pixels is too large"},
        {16384, 16385, "Picture of 16384 x 16385 pixels is too large"},
        {-1, 5, "Invalid picture size -1 x 5"},
    };
    // SCOPED_TRACE puts the size being tried into any failure reported inside this iteration.
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        if (!c.Error) {
            EXPECT_NO_THROW(CheckPictureSize(c.W, c.H));
            continue;
        }
        // A try/catch is used here rather than EXPECT_THROW so the message text can be compared as
        // well. ADD_FAILURE records the case where CheckPictureSize returns normally.
        try {
            CheckPictureSize(c.W, c.H);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, c.Error);
        }
    }
}

// A rejected SetSize must leave the old width, height and pixels in place, so a failed resize
// cannot leave a half-built bitmap behind.
TEST(BitmapLimits, SetSizePastTheLimitsKeepsTheBitmap)
{
    TBitmap b(3, 2);
    b.SetPixelColor(1, 1, clRed);
    // 70000 breaks the single-side limit.
    EXPECT_THROW(b.SetSize(70000, 2), EInvalidGraphic);
    // Both sides here are below 65536, so it is the 16384-square limit that rejects 20000 x 20000.
    EXPECT_THROW(b.SetSize(20000, 20000), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.GetPixel(1, 1), clRed);
}

// Pairs a pixel format with its storage bits and the padded row size expected at width 13.
struct FormatCase {
    TPixelFormat Format;
    int Bits;
    int RowBytes13; // row size for a width of 13
};
// Rows round up to a multiple of four bytes. At width 13: 13 bits fit in 2 bytes, giving 4; 52
// bits fit in 7 bytes, giving 8; 26 bytes give 28; 39 bytes give 40; 52 bytes are already aligned.
// pf15bit takes 16 bits like pf16bit.
const FormatCase kFormats[] = {
    {pf1bit, 1, 4}, {pf4bit, 4, 8}, {pf8bit, 8, 16}, {pf15bit, 16, 28},
    {pf16bit, 16, 28}, {pf24bit, 24, 40}, {pf32bit, 32, 52},
};

TEST(BitmapStorage, RowsAreTopDownAndPaddedToFourBytes)
{
    EXPECT_EQ(BitsPerPixel(pfDevice), 24);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Bits);
        EXPECT_EQ(BitsPerPixel(c.Format), c.Bits);
        TBitmap b(13, 3, c.Format);
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(b.RowBytes(), c.RowBytes13);
        // Row 0 starts at Bits() and row 2 sits two strides further on, so rows run top-down in
        // memory.
        EXPECT_EQ(b.ScanLine(0), b.Bits());
        EXPECT_EQ(b.ScanLine(2), b.Bits() + 2 * c.RowBytes13);
        // -1 and 3 lie just outside rows 0..2 of a height-3 bitmap; both must throw with the same
        // message.
        for (int y : {-1, 3}) {
            try {
                b.ScanLine(y);
                ADD_FAILURE() << "row " << y;
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(e.Message, "Scan line index out of range");
            }
        }
    }
    // Setting pfDevice stores it as pf24bit, while pfCustom is refused with EInvalidGraphic.
    TBitmap device;
    device.SetPixelFormat(pfDevice);
    EXPECT_EQ(device.PixelFormat(), pf24bit);
    EXPECT_THROW(device.SetPixelFormat(pfCustom), EInvalidGraphic);
}

TEST(BitmapStorage, NewBitmapsAreWhiteAndIndexedOnesStartAtIndexZero)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Bits);
        TBitmap b(5, 2, c.Format);
        // Indexed formats fill new pixels with palette index 0. Its colour is read from pixel 0,0
        // and checked against Palette()[0]. Formats above 8 bits must start white.
        const TColor expected = c.Bits <= 8 ? b.GetPixel(0, 0) : clWhite;
        if (c.Bits <= 8) {
            // The palette holds exactly 2^bits entries: 2, 16 or 256.
            ASSERT_EQ(b.Palette().size(), size_t(1) << c.Bits);
            const TRGBQuad& q = b.Palette()[0];
            EXPECT_EQ(expected, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(b.GetPixel(x, y), expected);
    }
}

TEST(BitmapStorage, SetSizeKeepsThePixelsInsideBothSizes)
{
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(BitsPerPixel(pf));
        TBitmap b(9, 3, pf);
        // Red has no exact entry in a 1-bit palette (it reduces to black further down), so white
        // is written there instead.
        const TColor other = pf == pf1bit ? clWhite : clRed;
        const TColor blank = b.GetPixel(0, 0);
        for (int x = 0; x < 9; ++x)
            b.SetPixelColor(x, 1, other);
        // Shrinking to 5 x 2 and then growing to 12 x 4 shows that the dropped columns and rows
        // are really discarded. They come back blank, not with their old colour.
        b.SetSize(5, 2); // drops columns 5.. and row 2
        b.SetSize(12, 4);
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(b.GetPixel(x, 0), blank) << x;
            EXPECT_EQ(b.GetPixel(x, 1), x < 5 ? other : blank) << x;
            EXPECT_EQ(b.GetPixel(x, 3), blank) << x;
        }
    }
    // Resizing to 0 x 0 gives an empty bitmap with no storage pointer at all.
    TBitmap empty;
    empty.SetSize(0, 0);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Bits(), nullptr);

    // No columns left while rows stay: nothing to copy, and growing again gives blank pixels.
    TBitmap narrow(4, 3, pf24bit);
    narrow.SetPixelColor(0, 0, clRed);
    // Width 0 with height 3 counts as Empty, yet the height survives. Growing the width again must
    // not reuse stale pixel data.
    narrow.SetWidth(0);
    EXPECT_TRUE(narrow.Empty());
    EXPECT_EQ(narrow.Height(), 3);
    narrow.SetWidth(4);
    EXPECT_EQ(narrow.GetPixel(0, 0), clWhite);
}

TEST(BitmapStorage, PixelsLastAcrossTheSizeWhereStorageMovesToHugePages)
{
    // 1000 x 1398 x 3 bytes is just under 4 MB, one more row just over; and a picture of many
    // huge pages. Corner pixels survive growing, shrinking, copying and taking; new ones are white.
    const struct {
        int W, H;
    } sizes[] = {{1000, 1398}, {1000, 1399}, {1000, 1400}, {2000, 2001}};
    // The corner colour encodes its coordinates, truncated to a byte, so each corner of each size
    // gets a distinct colour. For example, x 1999 becomes 207 and y 1397 becomes 117.
    const auto mark = [](int X, int Y) { return RGB(uint8_t(X), uint8_t(Y), 7); };
    // All 16 from/to pairs are tried, including each size to itself.
    for (const auto& from : sizes)
        for (const auto& to : sizes) {
            SCOPED_TRACE(std::to_string(from.W) + "x" + std::to_string(from.H) + " to " + std::to_string(to.W) + "x" +
                         std::to_string(to.H));
            TBitmap b(from.W, from.H, pf24bit);
            const TPoint corners[] = {{0, 0}, {from.W - 1, 0}, {0, from.H - 1}, {from.W - 1, from.H - 1}};
            for (const TPoint& p : corners)
                b.SetPixelColor(p.X, p.Y, mark(p.X, p.Y));
            // The copy is made before the resize. It must keep the original pixels however b is
            // reshaped afterwards, so the two must not share storage.
            TBitmap copy;
            copy.Assign(&b);
            b.SetSize(to.W, to.H);
            for (const TPoint& p : corners) {
                if (p.X < to.W && p.Y < to.H) {
                    EXPECT_EQ(b.GetPixel(p.X, p.Y), mark(p.X, p.Y)) << p.X << "," << p.Y;
                }
                EXPECT_EQ(copy.GetPixel(p.X, p.Y), mark(p.X, p.Y)) << p.X << "," << p.Y;
            }
            // When either side grows, the new bottom-right pixel lies in fresh storage and must be
            // white.
            if (to.W > from.W || to.H > from.H) {
                EXPECT_EQ(b.GetPixel(to.W - 1, to.H - 1), clWhite);
            }
            // For 24-bit pixels the last data byte of a row is at 3*W-1, for example byte 2999 of
            // the final row at width 1000.
            b.ScanLine(to.H - 1)[to.W * 3 - 1] = 0x12; // the last byte of the storage is there
            TBitmap taken;
            // TakeFrom moves the copy's storage into taken and leaves the copy empty, while its
            // pixels stay reachable through taken.
            taken.TakeFrom(copy);
            EXPECT_TRUE(copy.Empty());
            EXPECT_EQ(taken.GetPixel(from.W - 1, from.H - 1), mark(from.W - 1, from.H - 1));
        }
}

// Colours each format holds exactly, and a colour it has to approximate.
struct PixelCase {
    // Exact is a colour the format stores unchanged. Asked is written and Got is what must be read
    // back once the format approximates it.
    TPixelFormat Format;
    TColor Exact;
    TColor Asked, Got;
};

TEST(BitmapPixels, GetAndSetPixelInEveryFormat)
{
    // The 8-bit exact colour uses channels that are multiples of 51. At 15 and 16 bits a requested
    // 135 red reads back as 132, and 16-bit green keeps finer steps than 15-bit (65 versus 66).
    const PixelCase cases[] = {
        {pf1bit, clBlack, RGB(200, 220, 210), clWhite},
        {pf4bit, clTeal, RGB(250, 10, 12), clRed},
        {pf8bit, RGB(153, 51, 204), RGB(150, 50, 205), RGB(153, 51, 204)},
        {pf15bit, RGB(132, 66, 255), RGB(135, 70, 255), RGB(132, 66, 255)},
        {pf16bit, RGB(132, 65, 255), RGB(135, 67, 255), RGB(132, 65, 255)},
        {pf24bit, RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3)},
        {pf32bit, RGB(250, 128, 7), RGB(250, 128, 7), RGB(250, 128, 7)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(BitsPerPixel(c.Format));
        TBitmap b(4, 3, c.Format);
        b.SetPixelColor(2, 1, c.Exact);
        EXPECT_EQ(b.GetPixel(2, 1), c.Exact);
        b.SetPixelColor(3, 2, c.Asked);
        EXPECT_EQ(b.GetPixel(3, 2), c.Got);
        const TColor before = b.GetPixel(0, 0);
        // Writes outside the bitmap, at x -1 or x 4 on width 4, are ignored. Reads outside it,
        // left of column 0 or below the last row, give -1.
        b.SetPixelColor(-1, 0, c.Exact);
        b.SetPixelColor(4, 0, c.Exact);
        EXPECT_EQ(b.GetPixel(0, 0), before);
        EXPECT_EQ(b.GetPixel(-1, 0), -1);
        EXPECT_EQ(b.GetPixel(0, 3), -1);
    }
    // A system colour such as clBtnFace is stored as its resolved RGB value, not as the system
    // constant itself.
    TBitmap sys(1, 1);
    sys.SetPixelColor(0, 0, clBtnFace);
    EXPECT_EQ(sys.GetPixel(0, 0), ColorToRGB(clBtnFace));
}

TEST(BitmapPixels, ThirtyTwoBitPixelsAreOpaqueBgra)
{
    TBitmap b(2, 1, pf32bit);
    b.SetPixelColor(1, 0, RGB(10, 20, 30));
    // Pixel 1 is read straight from the row as a TRGBQuad, so the byte layout is checked, not just
    // GetPixel.
    const TRGBQuad* q = reinterpret_cast<const TRGBQuad*>(b.ScanLine(0)) + 1;
    // In memory the order is blue, green, red, then an alpha of 255; RGB(10,20,30) therefore
    // appears as 30,20,10,255.
    EXPECT_EQ(*q, (TRGBQuad{30, 20, 10, 255}));
}

TEST(BitmapFormats, ConversionsKeepColoursEachFormatHolds)
{
    // The sixteen standard colours survive every format but 1-bit; black and white survive all.
    const TColor colours[] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
                              clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};
    // Each format is a round trip from 24-bit into pf and back to pf24bit, and the pixels are then
    // compared with what was written.
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(BitsPerPixel(pf));
        TBitmap b(16, 2);
        for (int x = 0; x < 16; ++x) {
            b.SetPixelColor(x, 0, colours[x]);
            // Row 1 alternates black and white. Every format, 1-bit included, must return these
            // exactly.
            b.SetPixelColor(x, 1, x & 1 ? clWhite : clBlack);
        }
        b.SetPixelFormat(pf);
        b.SetPixelFormat(pf24bit);
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(b.GetPixel(x, 1), x & 1 ? clWhite : clBlack);
            // The sixteen standard colours in row 0 are checked only after the 4-, 8-, 24- and
            // 32-bit round trips.
            if (pf == pf4bit || pf == pf8bit || pf == pf24bit || pf == pf32bit) {
                EXPECT_EQ(b.GetPixel(x, 0), colours[x]) << x;
            }
        }
    }
}

TEST(BitmapFormats, ReducingTakesTheNearestPaletteEntry)
{
    TBitmap b(3, 1);
    b.SetPixelColor(0, 0, RGB(240, 20, 30));  // near red
    b.SetPixelColor(1, 0, RGB(100, 120, 110)); // near grey
    b.SetPixelColor(2, 0, RGB(10, 10, 120));   // near navy
    // Reducing to 4 bits gives a 16-entry palette. Each pixel takes the entry nearest its colour,
    // so 240,20,30 becomes clRed.
    b.SetPixelFormat(pf4bit);
    ASSERT_EQ(b.Palette().size(), 16u);
    EXPECT_EQ(b.GetPixel(0, 0), clRed);
    EXPECT_EQ(b.GetPixel(1, 0), clGray);
    EXPECT_EQ(b.GetPixel(2, 0), clNavy);
    // Reducing again, from 4 bits to 1 bit, works on the already reduced colours; red and navy
    // fall to black.
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.GetPixel(0, 0), clBlack);
    EXPECT_EQ(b.GetPixel(1, 0), clWhite); // grey 128 lies nearer white
    EXPECT_EQ(b.GetPixel(2, 0), clBlack);
}

TEST(BitmapFormats, IndexedToIndexedKeepsAPaletteThatFits)
{
    TBitmap b(3, 1, pf1bit);
    // TRGBQuad is ordered blue, green, red, reserved, so {0,0,255,0} is pure red.
    b.Palette() = {{0, 0, 255, 0}, {255, 0, 0, 0}}; // red, blue
    b.SetPixelColor(1, 0, clBlue);
    // Widening 1-bit to 8-bit keeps the existing entries at the same indices instead of remapping.
    // Pixel 1 still holds byte 1, and entry 0 is still red.
    b.SetPixelFormat(pf8bit);
    ASSERT_EQ(b.Palette().size(), 256u);
    EXPECT_EQ(b.Palette()[0], (TRGBQuad{0, 0, 255, 0}));
    EXPECT_EQ(b.ScanLine(0)[1], 1);
    EXPECT_EQ(b.GetPixel(0, 0), clRed);
    EXPECT_EQ(b.GetPixel(1, 0), clBlue);
}

TEST(BitmapFormats, IndicesPastAShortPaletteReadAsBlack)
{
    TBitmap b(2, 1, pf8bit);
    // Only three entries are kept, so index 200 points past the end of the palette and must read
    // as black.
    b.Palette().resize(3);
    b.ScanLine(0)[1] = 200;
    EXPECT_EQ(b.GetPixel(1, 0), clBlack);
}

// 8-bit to 24-bit, at widths that leave every remainder of four pixels and every row padding:
// each pixel takes its palette colour (black past a short palette), the padding stays white.
TEST(BitmapFormats, EightBitRowsExpandToTheirColours)
{
    const std::vector<TRGBQuad> palette = {{1, 2, 3, 0}, {250, 128, 7, 0}, {0, 255, 90, 0}, {66, 77, 88, 0}};
    // Widths 1 to 13 give every width remainder modulo four and every amount of row padding, 0 to
    // 3 bytes, at 3 bytes per pixel.
    for (int w = 1; w <= 13; ++w) {
        SCOPED_TRACE(w);
        TBitmap b(w, 3, pf8bit);
        b.Palette().assign(palette.begin(), palette.end());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                b.ScanLine(y)[x] = uint8_t(x * 7 + y * 3 == 11 ? 200 : (x * 7 + y * 3) % 4);
        // After conversion to 24 bits the palette is cleared, since direct formats carry no
        // palette.
        b.SetPixelFormat(pf24bit);
        ASSERT_EQ(b.PixelFormat(), pf24bit);
        EXPECT_TRUE(b.Palette().empty());
        for (int y = 0; y < 3; ++y) {
            const uint8_t* row = b.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const int i = x * 7 + y * 3;
                const TRGBQuad c = i == 11 ? TRGBQuad{} : palette[size_t(i % 4)];
                EXPECT_EQ(row[3 * x], c.rgbBlue) << x << "," << y;
                EXPECT_EQ(row[3 * x + 1], c.rgbGreen) << x << "," << y;
                EXPECT_EQ(row[3 * x + 2], c.rgbRed) << x << "," << y;
            }
            // The padding bytes after the last pixel must be 0xFF. For example, width 5 has 15
            // data bytes in a 16-byte row, leaving one padding byte.
            for (int p = 3 * w; p < b.RowBytes(); ++p)
                EXPECT_EQ(row[p], 0xFF) << "padding of row " << y;
        }
    }
}

TEST(BitmapAssign, CopiesEverythingAndStaysIndependent)
{
    TBitmap a(3, 2, pf8bit);
    a.SetPixelColor(2, 1, clYellow);
    a.SetTransparent(true);
    a.SetTransparentColor(clYellow);
    TBitmap b(7, 7);
    // The target starts at 7 x 7 in the default format, so every property checked below has to
    // come from a.
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.Palette(), a.Palette());
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentMode, TBitmap::tmFixed);
    EXPECT_EQ(b.TransparentColor(), clYellow);
    EXPECT_EQ(b.GetPixel(2, 1), clYellow);
    // Different storage pointers, and the later write to a leaving b unchanged, show that Assign
    // copies the pixels.
    EXPECT_NE(b.Bits(), a.Bits());
    a.SetPixelColor(2, 1, clBlack);
    EXPECT_EQ(b.GetPixel(2, 1), clYellow);

    // Assigning a bitmap to itself must keep its pixels.
    b.Assign(&b);
    EXPECT_EQ(b.GetPixel(2, 1), clYellow);
    // Assigning nullptr empties the bitmap and sets both sides to 0.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

TEST(BitmapAssign, TakeFromMakesWhatAssignMakesWithoutACopy)
{
    // Builds a 5 x 3 source with two marked pixels and the given transparency. clDefault leaves
    // the transparent colour automatic.
    const auto Make = [](TPixelFormat Format, bool Transparent, TColor Fixed) {
        auto B = std::make_unique<TBitmap>(5, 3, Format);
        B->SetPixelColor(4, 2, clYellow);
        B->SetPixelColor(0, 0, clRed);
        B->SetTransparent(Transparent);
        if (Fixed != clDefault)
            B->SetTransparentColor(Fixed);
        return B;
    };
    const struct {
        const char* Name;
        TPixelFormat Format;
        bool Transparent;
        TColor Fixed;
    } Cases[] = {
        {"24-bit, opaque", pf24bit, false, clDefault},
        {"8-bit with its palette, fixed transparent colour", pf8bit, true, clYellow},
        {"1-bit, automatic transparency", pf1bit, true, clDefault},
        {"32-bit", pf32bit, false, clDefault},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Source = Make(C.Format, C.Transparent, C.Fixed);
        // Both targets start as 7 x 7 4-bit with the opposite transparency and a fixed blue. Any
        // property that TakeFrom fails to carry over then differs from the Assign result.
        TBitmap Assigned(7, 7, pf4bit);
        Assigned.SetTransparent(!C.Transparent);
        Assigned.SetTransparentColor(clBlue);
        TBitmap Taken(7, 7, pf4bit);
        Taken.SetTransparent(!C.Transparent);
        Taken.SetTransparentColor(clBlue);
        Assigned.Assign(Source.get());
        // The pixel pointer is captured before TakeFrom, because Source is empty afterwards.
        const uint8_t* Pixels = Source->Bits();
        Taken.TakeFrom(*Source);

        // The same address shows the storage was handed over, not duplicated.
        EXPECT_EQ(Taken.Bits(), Pixels); // the storage itself, not a copy
        EXPECT_TRUE(Source->Empty());
        EXPECT_EQ(Taken.Width(), Assigned.Width());
        EXPECT_EQ(Taken.Height(), Assigned.Height());
        EXPECT_EQ(Taken.PixelFormat(), Assigned.PixelFormat());
        EXPECT_EQ(Taken.Palette(), Assigned.Palette());
        EXPECT_EQ(Taken.Transparent(), Assigned.Transparent());
        EXPECT_EQ(Taken.TransparentMode, Assigned.TransparentMode);
        EXPECT_EQ(Taken.TransparentColor(), Assigned.TransparentColor());
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 5; ++X)
                EXPECT_EQ(Taken.GetPixel(X, Y), Assigned.GetPixel(X, Y)) << X << "," << Y;
    }
    TBitmap Self(2, 2);
    Self.SetPixelColor(1, 1, clRed);
    // Taking from itself must leave the bitmap intact rather than emptying it.
    Self.TakeFrom(Self);
    EXPECT_EQ(Self.GetPixel(1, 1), clRed);
}

TEST(BitmapAssign, OtherGraphicsRenderThemselvesOrRefuse)
{
    TBitmap b;
    TRenderedGraphic rendered;
    // The fake renders itself onto the bitmap; lime and blue are the colours expected at its first
    // two pixels.
    b.Assign(&rendered);
    EXPECT_EQ(b.GetPixel(0, 0), clLime);
    EXPECT_EQ(b.GetPixel(1, 0), clBlue);
    TOpaqueGraphic opaque;
    try {
        // A graphic that cannot render is refused with EConvertError, and the message names both
        // class names.
        b.Assign(&opaque);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TOpaqueGraphic to a TBitmap");
    }
}

TEST(BitmapTransparency, AutoModeTakesTheBottomLeftPixel)
{
    // In auto mode the transparent colour is whatever pixel (0, Height-1) holds, read again after
    // every change.
    TBitmap b(3, 3);
    b.SetPixelColor(0, 2, clFuchsia);
    EXPECT_EQ(b.TransparentMode, TBitmap::tmAuto);
    EXPECT_EQ(b.TransparentColor(), clFuchsia);
    b.SetPixelColor(0, 2, clGreen);
    EXPECT_EQ(b.TransparentColor(), clGreen);
    // A fixed colour switches to tmFixed. Passing clDefault returns to tmAuto, which again follows
    // the bottom-left pixel.
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode, TBitmap::tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
    b.SetTransparentColor(clDefault);
    EXPECT_EQ(b.TransparentMode, TBitmap::tmAuto);
    EXPECT_EQ(b.TransparentColor(), clGreen);
}

TEST(BitmapQImage, TwentyFourAndThirtyTwoBitRowsAreShared)
{
    for (TPixelFormat pf : {pf24bit, pf32bit}) {
        SCOPED_TRACE(BitsPerPixel(pf));
        TBitmap b(5, 3, pf);
        QImage image = b.AsQImage();
        ASSERT_EQ(image.width(), 5);
        ASSERT_EQ(image.height(), 3);
        // For 24- and 32-bit the QImage shares the bitmap's rows: the same first byte and the same
        // stride, for example 5 pixels at 3 bytes padded to 16. Writes on either side show on the
        // other.
        EXPECT_EQ(image.constBits(), b.Bits());
        EXPECT_EQ(image.bytesPerLine(), b.RowBytes());
        image.setPixelColor(4, 2, QColor(10, 20, 30));
        EXPECT_EQ(b.GetPixel(4, 2), RGB(10, 20, 30));
        b.SetPixelColor(1, 0, RGB(200, 100, 50));
        EXPECT_EQ(image.pixelColor(1, 0), QColor(200, 100, 50));
    }
}

TEST(BitmapQImage, OtherFormatsGiveAConvertedCopy)
{
    TBitmap b(4, 2, pf4bit);
    b.SetPixelColor(3, 1, clOlive);
    const QImage image = b.AsQImage();
    // A 4-bit bitmap cannot share its rows, so the QImage is a converted copy; clOlive comes out
    // as 0x80,0x80,0.
    EXPECT_EQ(image.pixelColor(3, 1), QColor(0x80, 0x80, 0));
    // An empty bitmap gives a null QImage.
    EXPECT_TRUE(TBitmap().AsQImage().isNull());
}

TEST(BitmapQImage, AssignQImageCopiesIntoTwentyFourBits)
{
    QImage image(7, 2, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3));
    image.setPixelColor(6, 1, QColor(250, 0, 9));
    TBitmap b(2, 2, pf8bit);
    // Any QImage is copied into 24-bit storage, replacing the 8-bit format. 7 pixels take 21
    // bytes, padded to a 24-byte row.
    b.AssignQImage(image);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.RowBytes(), 24);
    EXPECT_EQ(b.GetPixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(b.GetPixel(6, 1), RGB(250, 0, 9));
    // Assigning a null QImage empties the bitmap.
    b.AssignQImage(QImage());
    EXPECT_TRUE(b.Empty());
}

// An image with transparency comes in laid on white paper, whatever its format: transparent white,
// half transparent blended (255,0,0 at alpha 128 gives 255,127,127), opaque unchanged.
TEST(BitmapQImage, TransparencyIsLaidOnWhite)
{
    // Straight colours with their alpha, and the colour the bitmap must get (within 1).
    const struct {
        // In is a straight, non-premultiplied colour with alpha. Out is the expected colour
        // c*a/255 + (255-a). For example, 60,100,200 at alpha 64 gives 15+191, 25+191, 50+191,
        // which is 206,216,241.
        QRgb In;
        TColor Out;
    } Pixels[] = {
        {qRgba(0, 0, 0, 0), RGB(255, 255, 255)},       {qRgba(255, 0, 0, 0), RGB(255, 255, 255)},
        {qRgba(255, 0, 0, 128), RGB(255, 127, 127)},   {qRgba(0, 0, 0, 128), RGB(127, 127, 127)},
        {qRgba(20, 200, 90, 255), RGB(20, 200, 90)},   {qRgba(0, 0, 255, 1), RGB(254, 254, 255)},
        {qRgba(10, 20, 30, 254), RGB(11, 21, 31)},
        // Mid-tones at partial alpha: a straight-alpha conversion gives 127,255,255 here.
        {qRgba(0, 128, 255, 128), RGB(127, 191, 255)}, {qRgba(60, 100, 200, 64), RGB(206, 216, 241)},
    };
    const int n = int(std::size(Pixels));
    // Builds the row in straight ARGB32 and converts it with Qt, so each format receives the same
    // colours.
    const auto straight = [&](QImage::Format Format) {
        QImage image(n, 1, QImage::Format_ARGB32);
        for (int x = 0; x < n; ++x)
            image.setPixel(x, 0, Pixels[x].In);
        return image.convertToFormat(Format);
    };
    // Premultiplied data set directly, as another program hands it over.
    QImage premultiplied(n, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < n; ++x)
        premultiplied.setPixel(x, 0, qPremultiply(Pixels[x].In));
    // One colour-table entry per pixel: the indexed case carries alpha through its table rather
    // than through the pixel data.
    QImage indexed(n, 1, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int x = 0; x < n; ++x)
        table.push_back(Pixels[x].In);
    indexed.setColorTable(table);
    for (int x = 0; x < n; ++x)
        indexed.setPixel(x, 0, uint(x));
    const struct {
        const char* Name;
        QImage Image;
    } Cases[] = {
        {"straight", straight(QImage::Format_ARGB32)},
        {"premultiplied", premultiplied},
        {"RGBA bytes", straight(QImage::Format_RGBA8888)},
        {"16-bit premultiplied", straight(QImage::Format_RGBA64_Premultiplied)},
        {"indexed", indexed},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each image must report an alpha channel; otherwise the blending onto white would not be
        // tested.
        ASSERT_TRUE(Case.Image.hasAlphaChannel());
        TBitmap b;
        b.AssignQImage(Case.Image);
        ASSERT_EQ(b.PixelFormat(), pf24bit);
        ASSERT_EQ(b.Width(), n);
        for (int x = 0; x < n; ++x) {
            const TColor got = b.GetPixel(x, 0), want = Pixels[x].Out;
            // A tolerance of 1 allows the rounding differences between straight, premultiplied and
            // 16-bit channels.
            EXPECT_NEAR(GetRValue(got), GetRValue(want), 1) << "pixel " << x;
            EXPECT_NEAR(GetGValue(got), GetGValue(want), 1) << "pixel " << x;
            EXPECT_NEAR(GetBValue(got), GetBValue(want), 1) << "pixel " << x;
        }
    }
    // A premultiplied channel above its alpha (invalid data) stays white, not wrapped round.
    QImage invalid(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Premultiplied red 250 at alpha 10 would give 250+245. The expected red of 255 shows the sum
    // is capped, while green is 0+245.
    invalid.setPixel(0, 0, qRgba(250, 0, 0, 10));
    TBitmap b;
    b.AssignQImage(invalid);
    EXPECT_EQ(b.GetPixel(0, 0), RGB(255, 245, 245));
}

// Withdraws the formats a test registered, also when the test ends early: the registry lives as long
// as the program.
class TTestFormats {
public:
    explicit TTestFormats(std::vector<std::string> Extensions) : FExtensions(std::move(Extensions)) {}
    // Runs during stack unwinding as well, so every listed extension is withdrawn even after a
    // failed assertion.
    ~TTestFormats()
    {
        for (const std::string& e : FExtensions)
            UnregisterFileFormat(e);
    }
    // Not copyable, so exactly one object withdraws the listed extensions.
    TTestFormats(const TTestFormats&) = delete;
    TTestFormats& operator=(const TTestFormats&) = delete;

private:
    std::vector<std::string> FExtensions;
};

// The factory handed to RegisterFileFormat; each call returns a new TBitmap behind a TGraphic
// pointer.
std::unique_ptr<TGraphic> NewBitmap() { return std::unique_ptr<TGraphic>(new TBitmap); }

TEST(FileFormats, RegistryFindsByExtensionAndReplaces)
{
    const TTestFormats withdraw({"QQZ"});
    // Lookups take the extension with or without a leading dot and in any letter case, as the
    // mixed forms below show.
    const TFileFormat* bmp = FindFileFormat(".bmp");
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(std::string(bmp->Create()->ClassName()), "TBitmap");
    EXPECT_EQ(FindFileFormat("QQZ"), nullptr);

    RegisterFileFormat("QQZ", "First", NewBitmap);
    const TFileFormat* first = FindFileFormat(".qqz");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Description, "First");
    // Registering the same extension again replaces the entry that lookups return. The pointer
    // returned earlier still reads "First", so the old entry is not overwritten in place.
    RegisterFileFormat(".Qqz", "Second", NewBitmap);
    EXPECT_EQ(FindFileFormat("qqz")->Description, "Second");
    EXPECT_EQ(first->Description, "First"); // an earlier answer stays readable
    // After two registrations under different spellings, the list holds exactly one entry for the
    // extension.
    int found = 0;
    for (const TFileFormat& f : RegisteredFileFormats())
        found += SameText(f.Extension, "QQZ");
    EXPECT_EQ(found, 1);
}

TEST(FileFormats, AWithdrawnFormatIsFoundNoMoreAndItsEarlierAnswerStaysReadable)
{
    const TTestFormats withdraw({"QQW"});
    RegisterFileFormat("QQW", "Withdrawn", NewBitmap);
    const TFileFormat* before = FindFileFormat("qqw");
    ASSERT_NE(before, nullptr);
    const size_t count = RegisteredFileFormats().size();

    // Withdrawal accepts the same spellings as lookup and reduces the list by exactly one.
    EXPECT_TRUE(UnregisterFileFormat(".Qqw")); // with a dot, in another case
    EXPECT_EQ(FindFileFormat("QQW"), nullptr);
    EXPECT_EQ(RegisteredFileFormats().size(), count - 1);
    EXPECT_EQ(before->Description, "Withdrawn");
    // UnregisterFileFormat returns false when nothing matches: after a second withdrawal, or for
    // an empty extension.
    EXPECT_FALSE(UnregisterFileFormat("QQW")) << "withdrawn twice";
    EXPECT_FALSE(UnregisterFileFormat("")) << "no extension";
    EXPECT_NE(FindFileFormat("bmp"), nullptr) << "the others stay";

    // A withdrawn extension can be registered again, and lookups then return the new description.
    RegisterFileFormat("QQW", "Again", NewBitmap);
    ASSERT_NE(FindFileFormat("qqw"), nullptr);
    EXPECT_EQ(FindFileFormat("qqw")->Description, "Again");
}

TEST(FileFormats, RegistryIsSafeFromSeveralThreads)
{
    const TTestFormats withdraw({"T0", "T1", "T2", "T3"});
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &misses] {
            const std::string own = "T" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                RegisterFileFormat(own, "Thread", NewBitmap);
                if (!FindFileFormat("bmp") || !FindFileFormat("t" + std::to_string(t)))
                    ++misses;
                RegisteredFileFormats();
                // On odd rounds the thread withdraws its extension. Withdrawal must succeed, and a
                // lookup straight after must miss; any other outcome counts as a miss.
                if (i % 2 && (!UnregisterFileFormat(own) || FindFileFormat(own)))
                    ++misses;
            }
        });
    for (auto& th : threads)
        th.join();
    // misses is atomic because all four threads may increment it.
    EXPECT_EQ(misses, 0);
}

class BitmapFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory name combines the process id and the test name, so concurrent runs and
        // tests do not collide. TearDown removes it with its contents.
        Dir = std::filesystem::temp_directory_path() /
              ("bitmap-files-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::filesystem::path Dir;
};

TEST_F(BitmapFiles, SaveAndLoadThroughFiles)
{
    const std::string name = (Dir / "p.bmp").string();
    TBitmap b(6, 4);
    b.SetPixelColor(5, 3, clPurple);
    // Round trip through a .bmp file: the size and the corner pixel must come back after
    // reloading.
    b.SaveToFile(name);
    TBitmap c;
    c.LoadFromFile(name);
    EXPECT_EQ(c.Width(), 6);
    EXPECT_EQ(c.GetPixel(5, 3), clPurple);
    // Loading a file that does not exist throws EFOpenError.
    EXPECT_THROW(c.LoadFromFile((Dir / "missing.bmp").string()), EFOpenError);
}

TEST_F(BitmapFiles, AFailedSaveLeavesTheOldFile)
{
    const std::string name = (Dir / "keep.bmp").string();
    {
        // The inner braces close the stream, so the old contents are on disk before the save is
        // attempted.
        std::ofstream(name) << "old contents";
    }
    TBitmap empty;
    // Saving an empty bitmap throws EInvalidGraphic.
    EXPECT_THROW(empty.SaveToFile(name), EInvalidGraphic);
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old contents");
    // The directory must still hold only the original file, so the failed save leaves no partial
    // or temporary file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 1);
}

} // namespace
