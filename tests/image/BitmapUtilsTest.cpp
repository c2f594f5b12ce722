// The position stack, colour helpers and bitmap helpers. The fast helpers are checked against
// small literal versions (kept here) on random pictures, masks and rectangles.
#include "EffectsTestSupport.h"

#include "image/BitmapUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

using namespace effects_test;

namespace {

// Runs F and returns the Message of the first E it throws, or "(nothing raised)" when F returns
// normally. Exceptions of other types pass straight through, so a wrong exception type fails the
// test instead of counting as an empty message.
template <typename E, typename F> std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return "(nothing raised)";
}

// ---- Literal versions: one candidate or one box at a time, pixels through GetPixel -------------

bool LiteralFindUnused(const TBitmap& B, const TBool2DArray* Mask, int X0, int Y0, int X1, int Y1, TColor& Colour)
{
    // Tries the candidates 0, 1, 2 and so on in order, scanning the whole rectangle [X0, X1) x
    // [Y0, Y1) for each one and skipping masked pixels. The first candidate that no pixel has is
    // the answer. The cost is candidates times pixels, so it is only practical on pictures whose
    // values are small. If every candidate is present, it returns false and leaves Colour
    // unchanged. An empty rectangle gives 0, so callers check for emptiness first.
    for (TColor c = 0; c <= 0xFFFFFF; ++c) {
        bool used = false;
        for (int y = Y0; y < Y1 && !used; ++y)
            for (int x = X0; x < X1 && !used; ++x)
                if ((!Mask || !Mask->GetItem(x, y)) && B.GetPixel(x, y) == c)
                    used = true;
        if (!used) {
            Colour = c;
            return true;
        }
    }
    return false;
}

// Box i ends at int((i + 1) * Src / Dst) - 1, and the next box starts one past it. For Src 10 and
// Dst 3 the ends are 2, 5 and 9 and the starts are 0, 3 and 6. When enlarging, a computed end can
// fall before its start and is raised to the start, which pushes later boxes past the source.
void LiteralTables(int Src, int Dst, std::vector<int>& Start, std::vector<int>& End)
{
    Start.assign(Dst, 0);
    End.assign(Dst, 0);
    for (int i = 0; i < Dst; ++i) {
        End[i] = int(double(i + 1) * Src / Dst) - 1;
        if (End[i] < Start[i])
            End[i] = Start[i];
        if (i + 1 < Dst)
            Start[i + 1] = End[i] + 1;
    }
    // Pins the last box to the source's last index whatever the clamping above produced.
    End[Dst - 1] = Src - 1;
}

// Shrinking only: the literal tables run past the source when enlarging.
void LiteralSmoothResize(const TBitmap& S, TBitmap& D, int W, int H, const TBool2DArray* Mask, TColor Empty,
                         TBool2DArray* DestMask)
{
    // DestMask is cleared, so the only items left true are those set below for boxes that have no
    // unmasked pixel.
    D.SetSize(W, H);
    if (DestMask) {
        DestMask->SetSize(W, H);
        DestMask->Fill(false);
    }
    std::vector<int> xs, xe, ys, ye;
    LiteralTables(S.Width(), W, xs, xe);
    LiteralTables(S.Height(), H, ys, ye);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The sums are long so that a large box of 255s cannot overflow. n counts only the
            // pixels the mask lets through.
            long r = 0, g = 0, b = 0, n = 0;
            for (int sy = ys[y]; sy <= ye[y]; ++sy)
                for (int sx = xs[x]; sx <= xe[x]; ++sx) {
                    if (Mask && Mask->GetItem(sx, sy))
                        continue;
                    const TColor c = S.GetPixel(sx, sy);
                    r += RedOf(c), g += GreenOf(c), b += BlueOf(c), ++n;
                }
            // A box whose every pixel is masked gets Empty and is flagged in DestMask. This only
            // happens when there is a mask.
            if (n == 0 && Mask) {
                D.SetPixelColor(x, y, Empty);
                if (DestMask)
                    DestMask->SetItem(x, y, true);
                continue;
            }
            n = std::max(n, 1L);
            // The average truncates. For example, reds 0, 1, 4 and 5 give 10 / 4 = 2. Raising n to
            // at least 1 keeps an empty box from dividing by zero.
            D.SetPixelColor(x, y, RGB(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)));
        }
}

// A picture whose colour values are small numbers, so that the lowest free one is found quickly
// by the literal search.
std::unique_ptr<TEffectsBitmap> SmallValuePicture(TRng& Rng, int W, int H, int MaxValue)
{
    // Values are drawn uniformly from 0..MaxValue, so at most MaxValue + 1 distinct values appear.
    // The value MaxValue + 1 is then always free, and the literal search ends within MaxValue + 2
    // candidates.
    auto B = MakePicture(W, H);
    std::uniform_int_distribution<int> value(0, MaxValue);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            SetPixelAt(*B, x, y, ColorToTriple(value(Rng)));
    return B;
}

} // namespace

// ---- Position stack --------------------------------------------------------------------------

TEST(PixelPosList, PushPopOrderAndPacking)
{
    // Pushing 65535 in one coordinate with 0 in the other, and then the reverse, shows that each
    // coordinate is read back whole and that neither spills into the other.
    TPixelPosList list;
    list.Push(3, 7);
    list.Push(65535, 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.LastX(), 65535);
    EXPECT_EQ(list.LastY(), 0);
    EXPECT_EQ(list.GetX(0), 3);
    EXPECT_EQ(list.GetY(0), 7);
    // Removing the top entry exposes the one pushed before it, so Last reads in stack order while
    // GetX(0) stays the oldest entry.
    list.DeleteLast();
    EXPECT_EQ(list.LastX(), 3);
    EXPECT_EQ(list.LastY(), 7);
    list.Push(0, 65535);
    EXPECT_EQ(list.LastX(), 0);
    EXPECT_EQ(list.LastY(), 65535);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// On an empty list, LastX, LastY and DeleteLast raise the same message. After one push, index -1
// and index Count (1) are both invalid. None of the failed calls change the count.
TEST(PixelPosList, ErrorsOnEmptyStackAndBadIndex)
{
    TPixelPosList list;
    const std::string empty = "Can not get last item - the list is empty";
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.LastX(); }), empty);
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.LastY(); }), empty);
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.DeleteLast(); }), empty);
    list.Push(1, 2);
    for (int index : {-1, 1}) {
        EXPECT_FALSE(list.ValidIndex(index));
        EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.GetX(index); }), "Invalid Index");
        EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.GetY(index); }), "Invalid Index");
    }
    EXPECT_EQ(list.Count(), 1);
}

// ---- Colour helpers ----------------------------------------------------------------------------

TEST(ColourHelpers, TripleBytesAndTolerance)
{
    // The red channel comes from the low byte, so 0x336699 gives red 0x99, green 0x66 and blue
    // 0x33. TripleToColor reverses this.
    const TRGBTriple t = ColorToTriple(0x336699);
    EXPECT_EQ(t.rgbtRed, 0x99);
    EXPECT_EQ(t.rgbtGreen, 0x66);
    EXPECT_EQ(t.rgbtBlue, 0x33);
    // The top byte (0x7F here) is dropped by ColorToTriple.
    EXPECT_TRUE(SameTriple(ColorToTriple(0x7F336699), t)); // only the low three bytes count
    EXPECT_EQ(TripleToColor(t), 0x336699);

    // Each channel's difference is compared with the tolerance on its own, not summed. A blue or
    // red difference of 10 passes at 10 and fails at 9, and a green difference of 11 fails at 10.
    // (110, 90, 110) differs by 10 in all three channels and still matches at 10.
    const TRGBTriple a = Triple(100, 100, 100);
    struct Case {
        TRGBTriple B;
        int Tolerance;
        bool Match;
    } cases[] = {
        {a, 0, true},
        {Triple(100, 100, 110), 10, true},
        {Triple(100, 100, 110), 9, false},
        {Triple(90, 100, 100), 9, false},
        {Triple(100, 111, 100), 10, false},
        {Triple(110, 90, 110), 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriplesWithinTolerance(c.Tolerance, a, c.B), c.Match) << TripleText(c.B) << " at " << c.Tolerance;
}

// ---- Copies ------------------------------------------------------------------------------------

TEST(CopyBitmap, ExactPixelsFormatAndPaletteButOwnTransparency)
{
    // The source is an 8-bit picture with a full 256-entry palette and distinct indices 40..54.
    // The destination starts as a 2 x 2 24-bit picture, so the copy must change its format, size
    // and palette.
    TBitmap source(5, 3, pf8bit);
    source.Palette().assign(256, TRGBQuad{});
    for (int i = 0; i < 256; ++i)
        source.Palette()[i] = TRGBQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.ScanLine(y)[x] = uint8_t(y * 5 + x + 40);
    source.SetTransparent(true);

    TBitmap dest(2, 2, pf24bit);
    CopyBitmap(source, dest);
    EXPECT_EQ(dest.PixelFormat(), pf8bit);
    ASSERT_EQ(dest.Width(), 5);
    ASSERT_EQ(dest.Height(), 3);
    EXPECT_EQ(dest.Palette(), source.Palette());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dest.ScanLine(y)[x], source.ScanLine(y)[x]);
    // The transparency flag stays with the source. The copy does not carry it over.
    EXPECT_TRUE(source.Transparent());
    EXPECT_FALSE(dest.Transparent());
}

// A copy of several megabytes is split into blocks of rows: every row, padding included, arrives once.
TEST(CopyBitmap, LargeCopySplitIntoRowBlocksIsExact)
{
    // At 24 bits, widths 1501 and 4001 leave padding at the end of each row. Random bytes fill the
    // whole buffer, padding included, and memcmp over RowBytes * height checks every byte.
    TRng rng(31);
    for (const auto& [w, h] : {std::pair{1501, 1001}, std::pair{4001, 700}}) {
        TBitmap source(w, h, pf24bit);
        const size_t bytes = size_t(source.RowBytes()) * size_t(h);
        for (size_t i = 0; i < bytes; ++i)
            source.Bits()[i] = uint8_t(rng());
        TBitmap dest(3, 3, pf8bit);
        CopyBitmap(source, dest);
        ASSERT_EQ(dest.Width(), w);
        ASSERT_EQ(dest.Height(), h);
        EXPECT_EQ(dest.PixelFormat(), pf24bit);
        EXPECT_EQ(std::memcmp(dest.Bits(), source.Bits(), bytes), 0) << w << " x " << h;
    }
}

TEST(IsGraphicEmpty, NullEmptyAndNot)
{
    // A null pointer and a default-constructed bitmap count as empty. A 1 x 1 bitmap does not.
    EXPECT_TRUE(IsGraphicEmpty(nullptr));
    TBitmap empty;
    EXPECT_TRUE(IsGraphicEmpty(&empty));
    TBitmap one(1, 1);
    EXPECT_FALSE(IsGraphicEmpty(&one));
}

// ---- Unused colours ----------------------------------------------------------------------------

TEST(FindUnusedColour, LowestFreeValueWithRedFastest)
{
    // An all-black picture uses only value 0, so the lowest free value is 1. Then a red-1 pixel
    // (value 1) pushes the answer to 2.
    auto black = MakePicture(4, 3, clBlack);
    TColor c = -5;
    ASSERT_TRUE(FindUnusedColour(*black, nullptr, c));
    EXPECT_EQ(c, 1);

    SetPixelAt(*black, 2, 1, Triple(1, 0, 0));
    ASSERT_TRUE(FindUnusedColour(*black, nullptr, c));
    EXPECT_EQ(c, 2);

    // Every red of green 0 used: the next candidate is green 1.
    auto reds = MakePicture(256, 1);
    for (int x = 0; x < 256; ++x)
        SetPixelAt(*reds, x, 0, Triple(uint8_t(x), 0, 0));
    ASSERT_TRUE(FindUnusedColour(*reds, nullptr, c));
    EXPECT_EQ(c, 0x000100);

    // A masked pixel's colour does not count.
    TBool2DArray mask;
    // Masking the pixel at x = 7 (value 7) frees that value, and it is lower than 0x100.
    mask.SetSize(256, 1);
    mask.SetItem(7, 0, true);
    ASSERT_TRUE(FindUnusedColour(*reds, &mask, c));
    EXPECT_EQ(c, 7);
}

TEST(FindUnusedColour, FailuresGiveFalse)
{
    // A 3 x 4 mask on a 4 x 4 picture does not fit, so the call gives false and leaves c at 123.
    auto picture = MakePicture(4, 4, clBlack);
    TBool2DArray small;
    small.SetSize(3, 4);
    TColor c = 123;
    EXPECT_FALSE(FindUnusedColour(*picture, &small, c));
    EXPECT_EQ(c, 123);

    // Every one of the 2^24 colours present.
    TBitmap all(4096, 4096, pf24bit);
    for (int y = 0; y < 4096; ++y)
        for (int x = 0; x < 4096; ++x)
            all.Row24(y)[x] = ColorToTriple(y * 4096 + x);
    EXPECT_FALSE(FindUnusedColour(all, nullptr, c));
    // The only pixel holding 0xFFFFFF is overwritten with 0, which leaves 0xFFFFFF as the single
    // free value.
    all.Row24(4095)[4095] = ColorToTriple(0);
    ASSERT_TRUE(FindUnusedColour(all, nullptr, c));
    EXPECT_EQ(c, 0xFFFFFF);
}

TEST(FindUnusedColour, OtherPixelFormatsAreSearchedAsTheirColours)
{
    // Palette entries are blue, green, red. Indices 0 and 1 map to values 0 and 1, so the search
    // must read colours through the palette and answer 2.
    TBitmap indexed(3, 1, pf8bit);
    indexed.Palette().assign(256, TRGBQuad{});
    indexed.Palette()[1] = TRGBQuad{0, 0, 1, 0}; // red 1
    indexed.ScanLine(0)[0] = 0;
    indexed.ScanLine(0)[1] = 1;
    indexed.ScanLine(0)[2] = 0;
    TColor c = -1;
    ASSERT_TRUE(FindUnusedColour(indexed, nullptr, c));
    EXPECT_EQ(c, 2);
    // The search does not convert the picture it reads.
    EXPECT_EQ(indexed.PixelFormat(), pf8bit);
}

TEST(FindUnusedColourInRect, SearchesExactlyTheRectangleRightAndBottomExclusive)
{
    // Colour values 0..19 in a 5 x 4 picture: pixel (x, y) has value y * 5 + x.
    auto p = MakePicture(5, 4);
    // Pixel (x, y) holds y * 5 + x. For example, Rect(0, 0, 2, 1) covers values 0 and 1, so the
    // answer is 2, and the whole picture holds 0..19, so the answer is 20. Reversed corners are
    // put in order, outer parts are clipped, and an empty result is not found.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            SetPixelAt(*p, x, y, ColorToTriple(y * 5 + x));
    struct Case {
        TRect R;
        bool Found;
        TColor Colour;
    } cases[] = {
        {Rect(0, 0, 1, 1), true, 1},    // one pixel, value 0
        {Rect(1, 0, 2, 1), true, 0},    // one pixel, value 1
        {Rect(0, 0, 2, 1), true, 2},    // values 0, 1; column 2 not included
        {Rect(0, 0, 5, 4), true, 20},   // the whole picture
        {Rect(-9, -9, 99, 99), true, 20}, // clipped to the picture
        {Rect(2, 1, 0, 0), true, 2},    // put in order: (0, 0, 2, 1)
        {Rect(0, 0, 1, 2), true, 1},    // values 0 and 5
        {Rect(3, 3, 3, 4), false, 0},   // no column
        {Rect(5, 0, 9, 4), false, 0},   // right of the picture
        {Rect(0, -3, 5, 0), false, 0},  // above the picture
    };
    // Colour must stay at -7 whenever nothing is found.
    for (const Case& c : cases) {
        TColor colour = -7;
        EXPECT_EQ(FindUnusedColourInRect(*p, c.R, colour), c.Found)
            << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom;
        EXPECT_EQ(colour, c.Found ? c.Colour : -7);
    }
}

TEST(FindUnusedColour, FastEqualsLiteralOnRandomPictures)
{
    // There are 40 rounds on pictures up to 23 x 19 whose values run up to w * h + 3. Mask density
    // is 0, 0.3 or 0.6, and odd rounds use the mask.
    TRng rng(101);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 23), h = 1 + int(rng() % 19);
        auto p = SmallValuePicture(rng, w, h, int(rng() % (w * h + 4)));
        auto mask = RandomMask(rng, w, h, (rng() % 3) * 0.3);
        const TBool2DArray* m = round % 2 ? mask.get() : nullptr;
        TColor fast = -1, literal = -2;
        ASSERT_TRUE(FindUnusedColour(*p, m, fast));
        ASSERT_TRUE(LiteralFindUnused(*p, m, 0, 0, w, h, literal));
        EXPECT_EQ(fast, literal) << "round " << round;

        // The corners are drawn from -3..w + 3 and -3..h + 3. They may be reversed or outside the
        // picture and are normalised and clipped here the same way the fixed cases above expect.
        std::uniform_int_distribution<int> xs(-3, w + 3), ys(-3, h + 3);
        const TRect r = Rect(xs(rng), ys(rng), xs(rng), ys(rng));
        const int x0 = std::max(0, std::min(r.Left, r.Right)), x1 = std::min(w, std::max(r.Left, r.Right));
        const int y0 = std::max(0, std::min(r.Top, r.Bottom)), y1 = std::min(h, std::max(r.Top, r.Bottom));
        // An empty clipped rectangle must give false, and the literal search is skipped for it
        // because it would answer 0.
        const bool expected = x1 > x0 && y1 > y0 && LiteralFindUnused(*p, nullptr, x0, y0, x1, y1, literal);
        fast = -1;
        EXPECT_EQ(FindUnusedColourInRect(*p, r, fast), expected) << "round " << round;
        if (expected) {
            EXPECT_EQ(fast, literal) << "round " << round;
        }
    }
}

// ---- Area averaging ----------------------------------------------------------------------------

TEST(BuildShrinkTables, BoxesCoverTheSourceOnce)
{
    // Each case lists the start and end source index of every destination box. A shrink's boxes
    // are consecutive, with no gaps or overlaps, and the last one ends at Src - 1.
    struct Case {
        int Src, Dst;
        std::vector<int> Start, End;
    } cases[] = {
        {5, 2, {0, 2}, {1, 4}},
        {4, 2, {0, 2}, {1, 3}},
        {7, 7, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        {10, 3, {0, 3, 6}, {2, 5, 9}},
        {6000, 1, {0}, {5999}},
        {2, 5, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}}, // enlarging: the source index under each
        {0, 2, {0, 0}, {-1, -1}},                 // no source: empty boxes
    };
    for (const Case& c : cases) {
        TIntegerArray start, end;
        BuildShrinkTables(c.Src, c.Dst, start, end);
        EXPECT_EQ(std::vector<int>(start.begin(), start.end()), c.Start) << c.Src << " -> " << c.Dst;
        EXPECT_EQ(std::vector<int>(end.begin(), end.end()), c.End) << c.Src << " -> " << c.Dst;
    }
    // There are 200 random shrinks, with dst between 1 and src, so the literal tables never run
    // past the source.
    TRng rng(7);
    for (int round = 0; round < 200; ++round) {
        const int src = 1 + int(rng() % 500), dst = 1 + int(rng() % src);
        TIntegerArray start, end;
        BuildShrinkTables(src, dst, start, end);
        std::vector<int> ls, le;
        LiteralTables(src, dst, ls, le);
        ASSERT_EQ(std::vector<int>(start.begin(), start.end()), ls);
        ASSERT_EQ(std::vector<int>(end.begin(), end.end()), le);
    }
}

TEST(SmoothResize, AveragesBoxes)
{
    // 4 x 4 to 2 x 2: 2 x 2 blocks; red holds x + 4y, green 10 * x.
    auto p = MakePicture(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixelAt(*p, x, y, Triple(uint8_t(x + 4 * y), uint8_t(10 * x), 200));
    TBitmap d;
    SmoothResize(*p, d, 2, 2);
    ASSERT_EQ(d.Width(), 2);
    EXPECT_EQ(d.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelAt(d, 0, 0), Triple((0 + 1 + 4 + 5) / 4, 5, 200));
    EXPECT_EQ(PixelAt(d, 1, 1), Triple((10 + 11 + 14 + 15) / 4, 25, 200));

    // 5 x 5 to 2 x 2: boxes 0..1 and 2..4 on each axis.
    auto q = MakePicture(5, 5, clBlack);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            SetPixelAt(*q, x, y, Triple(90, 0, 0));
    SetPixelAt(*q, 1, 1, Triple(0, 100, 0));
    SmoothResize(*q, d, 2, 2);
    EXPECT_EQ(PixelAt(d, 0, 0), Triple(0, 25, 0));
    EXPECT_EQ(PixelAt(d, 1, 1), Triple(90, 0, 0));
    EXPECT_EQ(PixelAt(d, 1, 0), Triple(0, 0, 0));
}

TEST(SmoothResize, SameSizeCopiesAndEnlargingRepeatsPixels)
{
    // At the same size an 8-bit picture keeps its format instead of being averaged into 24 bits.
    TBitmap indexed(3, 2, pf8bit);
    TBitmap d;
    SmoothResize(indexed, d, 3, 2);
    EXPECT_EQ(d.PixelFormat(), pf8bit);

    // Enlarging from 2 x 2 to 4 x 3 repeats source pixel (x * 2 / 4, y * 2 / 3). For example,
    // destination (3, 2) takes source (1, 1).
    auto p = MakePicture(2, 2);
    SetPixelAt(*p, 0, 0, Triple(1, 2, 3));
    SetPixelAt(*p, 1, 0, Triple(4, 5, 6));
    SetPixelAt(*p, 0, 1, Triple(7, 8, 9));
    SetPixelAt(*p, 1, 1, Triple(10, 11, 12));
    SmoothResize(*p, d, 4, 3);
    ASSERT_EQ(d.Width(), 4);
    ASSERT_EQ(d.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(d, x, y), PixelAt(*p, x * 2 / 4, y * 2 / 3)) << x << "," << y;
}

TEST(SmoothResize, FastEqualsLiteralAndInPlaceMatches)
{
    // Shrinking is checked against the literal version. SmoothResizeBitmap resizes the picture in
    // place and must give the same pixels.
    TRng rng(55);
    for (int round = 0; round < 30; ++round) {
        const int w = 1 + int(rng() % 60), h = 1 + int(rng() % 40);
        const int dw = 1 + int(rng() % w), dh = 1 + int(rng() % h);
        auto p = RandomPicture(rng, w, h);
        TBitmap fast, literal(1, 1);
        SmoothResize(*p, fast, dw, dh);
        LiteralSmoothResize(*p, literal, dw, dh, nullptr, 0, nullptr);
        ASSERT_TRUE(SamePixels(fast, literal)) << w << "x" << h << " -> " << dw << "x" << dh;
        SmoothResizeBitmap(*p, dw, dh);
        ASSERT_TRUE(SamePixels(*p, literal));
    }
}

TEST(SmoothResizeMasked, MaskedBoxesGiveEmptyColour)
{
    // Left half masked, shrunk to a quarter: boxes wholly in the left half are empty.
    TRng rng(3);
    auto p = RandomPicture(rng, 8, 8);
    TBool2DArray mask;
    mask.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            mask.SetItem(x, y, true);
    TBitmap d;
    TBool2DArray destMask;
    SmoothResizeMasked(*p, d, 2, 2, mask, clRed, &destMask);
    ASSERT_EQ(destMask.Width, 2);
    ASSERT_EQ(destMask.Height, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(PixelAt(d, 0, y), ColorToTriple(clRed));
        EXPECT_TRUE(destMask.GetItem(0, y));
        EXPECT_FALSE(destMask.GetItem(1, y));
    }
    // A box half masked averages only its unmasked pixels.
    SmoothResizeMasked(*p, d, 1, 1, mask, clRed, nullptr);
    TBitmap right;
    auto half = MakePicture(4, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixelAt(*half, x, y, PixelAt(*p, x + 4, y));
    SmoothResize(*half, right, 1, 1);
    EXPECT_EQ(PixelAt(d, 0, 0), PixelAt(right, 0, 0));
}

TEST(SmoothResizeMasked, SameSizeCopiesPictureAndMask)
{
    // At the same size, every pixel is copied, masked ones included, and the 2 x 2 destination
    // mask is resized to 6 x 5 and becomes a copy of the source mask.
    TRng rng(4);
    auto p = RandomPicture(rng, 6, 5);
    auto mask = RandomMask(rng, 6, 5, 0.5);
    TBitmap d;
    TBool2DArray destMask;
    destMask.SetSize(2, 2);
    SmoothResizeMasked(*p, d, 6, 5, *mask, clRed, &destMask);
    EXPECT_TRUE(SamePixels(d, *p));
    ASSERT_EQ(destMask.Width, 6);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(destMask.GetItem(x, y), mask->GetItem(x, y));
}

TEST(SmoothResizeMasked, FastEqualsLiteral)
{
    // There are 30 random masked shrinks with mask density 0.2 to 0.8.
    TRng rng(77);
    for (int round = 0; round < 30; ++round) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
        const int dw = 1 + int(rng() % w), dh = 1 + int(rng() % h);
        // The same-size path copies masked pixels, while the literal version would turn each
        // masked 1 x 1 box into the empty colour, so those rounds are skipped.
        if (dw == w && dh == h)
            continue;
        auto p = RandomPicture(rng, w, h);
        auto mask = RandomMask(rng, w, h, 0.2 + 0.2 * (round % 4));
        TBitmap fast, literal(1, 1);
        TBool2DArray fastMask, literalMask;
        SmoothResizeMasked(*p, fast, dw, dh, *mask, 0x123456, &fastMask);
        LiteralSmoothResize(*p, literal, dw, dh, mask.get(), 0x123456, &literalMask);
        ASSERT_TRUE(SamePixels(fast, literal)) << "round " << round;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_EQ(fastMask.GetItem(x, y), literalMask.GetItem(x, y));
    }
}

// ---- Drawing through masks ---------------------------------------------------------------------

TEST(DrawMaskedBitmap, ShiftsClipsAndSkipsMaskedPixels)
{
    // Null bitmaps raise Exception with this message.
    EXPECT_EQ(MessageOf<Exception>([] { DrawMaskedBitmap(nullptr, nullptr, 0, 0, nullptr); }),
              "DrawMaskedBitmap Error - Invalid bitmap/s");

    TRng rng(9);
    for (int round = 0; round < 40; ++round) {
        const int sw = 1 + int(rng() % 12), sh = 1 + int(rng() % 12), dw = 1 + int(rng() % 12), dh = 1 + int(rng() % 12);
        auto src = RandomPicture(rng, sw, sh);
        auto dst = RandomPicture(rng, dw, dh);
        auto mask = RandomMask(rng, sw, sh, 0.4);
        const TBool2DArray* m = round % 3 ? mask.get() : nullptr;
        // Shifts run from -12 to 12 on pictures up to 12 wide and high, so the source is often cut
        // on some side or lies wholly off the destination. Every third round draws without a mask.
        const int dx = int(rng() % 25) - 12, dy = int(rng() % 25) - 12;
        auto expected = ClonePicture(*dst);
        // The expected result copies each source pixel that lands inside the destination and is
        // not masked.
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                if (x + dx >= 0 && x + dx < dw && y + dy >= 0 && y + dy < dh && !(m && m->GetItem(x, y)))
                    SetPixelAt(*expected, x + dx, y + dy, PixelAt(*src, x, y));
        DrawMaskedBitmap(src.get(), dst.get(), dx, dy, m);
        ASSERT_TRUE(SamePixels(*dst, *expected)) << "shift " << dx << "," << dy;
    }

    // DX = -3 skips the first three source columns and writes from column 0.
    auto src = MakePicture(5, 1, clRed);
    SetPixelAt(*src, 3, 0, Triple(1, 2, 3));
    auto dst = MakePicture(5, 1, clBlack);
    DrawMaskedBitmap(src.get(), dst.get(), -3, 0, nullptr);
    EXPECT_EQ(PixelAt(*dst, 0, 0), Triple(1, 2, 3));
    EXPECT_EQ(PixelAt(*dst, 1, 0), ColorToTriple(clRed));
    EXPECT_EQ(PixelAt(*dst, 2, 0), ColorToTriple(clBlack));
}

// Masks whose runs start and end at the row's edges and at every offset within a block of sixteen
// items (the masked routines find runs sixteen items at a time).
enum TMaskPattern { pNone, pAll, pEdges, pFirstOnly, pLastOnly, pRuns, pSparse };
// The masked-draw tests run every pattern on every placement.
constexpr TMaskPattern kMaskPatterns[] = {pNone, pAll, pEdges, pFirstOnly, pLastOnly, pRuns, pSparse};

// A true item is masked. pEdges masks only the first and last items, pFirstOnly leaves only the
// first item unmasked, and pLastOnly leaves only the last item unmasked.
void FillMask(TBool2DArray& Mask, TMaskPattern Pattern, TRng& Rng)
{
    const int w = Mask.Width;
    for (int y = 0; y < Mask.Height; ++y) {
        int run = 0;
        // The starting value alternates by row, so that neighbouring rows do not share run
        // boundaries.
        bool value = y % 2 == 0;
        for (int x = 0; x < w; ++x) {
            bool item = false;
            switch (Pattern) {
            case pNone: item = false; break;
            case pAll: item = true; break;
            case pEdges: item = x == 0 || x == w - 1; break;
            case pFirstOnly: item = x != 0; break;
            case pLastOnly: item = x != w - 1; break;
            case pRuns:
                // Runs of 1 to 40 items, so that they end before, on and after block borders.
                if (run-- <= 0) {
                    value = !value;
                    run = int(Rng() % 40);
                }
                item = value;
                break;
            case pSparse: item = Rng() % 23 == 0; break;
            }
            Mask.SetItem(x, y, item);
        }
    }
}

// A source of SW x SH drawn at (DX, DY) onto a picture of SW + 2 x SH + 1: every width around the
// block size, placements cut on each side, and a picture large enough to be split among threads.
struct TPlacement {
    // The destination is SW + 2 wide and SH + 1 high, so a shift of 2 fits exactly, a shift of 3
    // cuts the right column, and negative shifts cut the left or top.
    int SW, SH, DX, DY;
    std::string Name() const
    {
        return std::to_string(SW) + " x " + std::to_string(SH) + " at " + std::to_string(DX) + "," + std::to_string(DY);
    }
};

// Widths 1..17 cover every width below, at and just above a block of sixteen, with heights 3..6.
// The extra cases are cut on different sides, and 701 x 301 is the large one.
std::vector<TPlacement> MaskedPlacements()
{
    std::vector<TPlacement> cases;
    for (int w = 1; w <= 17; ++w)
        cases.push_back({w, 3 + w % 4, 0, 0});
    cases.insert(cases.end(), {{31, 5, 2, 1}, {33, 7, -5, -2}, {47, 9, -17, 3}, {64, 3, 3, -1}, {701, 301, -3, 2}});
    return cases;
}

// The destination pixels a masked draw of the placement writes, row-major.
std::vector<TPoint> WrittenPixels(const TPlacement& C, const TBitmap& Dest, const TBool2DArray& Mask)
{
    // These are the in-bounds, unmasked source pixels, shifted into destination coordinates in
    // row-major order.
    std::vector<TPoint> written;
    for (int y = 0; y < C.SH; ++y)
        for (int x = 0; x < C.SW; ++x)
            if (x + C.DX >= 0 && x + C.DX < Dest.Width() && y + C.DY >= 0 && y + C.DY < Dest.Height() &&
                !Mask.GetItem(x, y))
                written.push_back(Point(x + C.DX, y + C.DY));
    return written;
}

// The masked draw copies runs of unmasked pixels, finding them sixteen mask items at a time, on
// several threads for large pictures.
TEST(DrawMaskedBitmap, RunsOfUnmaskedPixelsMatchThePixelByPixelDraw)
{
    // The expected picture copies the source pixel under each written destination pixel. Anything
    // else in the destination must stay as it was.
    TRng rng(77);
    for (const TPlacement& c : MaskedPlacements()) {
        for (TMaskPattern pattern : kMaskPatterns) {
            SCOPED_TRACE(c.Name() + ", pattern " + std::to_string(int(pattern)));
            auto src = RandomPicture(rng, c.SW, c.SH);
            auto dst = RandomPicture(rng, c.SW + 2, c.SH + 1);
            TBool2DArray mask;
            mask.SetSize(c.SW, c.SH);
            FillMask(mask, pattern, rng);
            auto expected = ClonePicture(*dst);
            for (const TPoint p : WrittenPixels(c, *dst, mask))
                SetPixelAt(*expected, p.X, p.Y, PixelAt(*src, p.X - c.DX, p.Y - c.DY));
            DrawMaskedBitmap(src.get(), dst.get(), c.DX, c.DY, &mask);
            ASSERT_TRUE(SamePixels(*dst, *expected));
        }
    }
}

// What undoing a put-back over one colour relies on: the check looks at exactly the pixels the masked
// draw writes (one of them changed in any channel is found, anywhere; one it does not write is not
// looked at), and the fill writes exactly those pixels.
TEST(DrawMaskedBitmap, TheOneColourCheckAndTheFillCoverThePixelsTheDrawWrites)
{
    // For each placement, pattern and with or without a mask, FillUnderMask must equal a masked
    // draw of a solid source. UniformUnderMask must then succeed, reporting the colour when pixels
    // were written and no colour when none were.
    TRng rng(78);
    const TRGBTriple colour = Triple(10, 200, 30);
    for (const TPlacement& c : MaskedPlacements()) {
        for (TMaskPattern pattern : kMaskPatterns) {
            for (const bool withMask : {true, false}) {
                SCOPED_TRACE(c.Name() + ", pattern " + std::to_string(int(pattern)) + (withMask ? "" : ", no mask"));
                auto dst = RandomPicture(rng, c.SW + 2, c.SH + 1);
                TBool2DArray mask;
                mask.SetSize(c.SW, c.SH);
                if (withMask)
                    FillMask(mask, pattern, rng);
                const TBool2DArray* m = withMask ? &mask : nullptr;
                const std::vector<TPoint> written = WrittenPixels(c, *dst, mask);

                // The fill is the masked draw of a source all of that colour.
                auto solid = MakePicture(c.SW, c.SH, RGB(colour.rgbtRed, colour.rgbtGreen, colour.rgbtBlue));
                auto drawn = ClonePicture(*dst);
                DrawMaskedBitmap(solid.get(), drawn.get(), c.DX, c.DY, m);
                auto filled = ClonePicture(*dst);
                FillUnderMask(*filled, c.SW, c.SH, c.DX, c.DY, m, colour);
                ASSERT_TRUE(SamePixels(*filled, *drawn));

                std::optional<TRGBTriple> found;
                ASSERT_TRUE(UniformUnderMask(*filled, c.SW, c.SH, c.DX, c.DY, m, found));
                ASSERT_EQ(found.has_value(), !written.empty());
                if (found) {
                    EXPECT_EQ(*found, colour);
                }
                if (written.empty())
                    continue;
                // One written pixel off by one in one channel: the first, the last, one between.
                const size_t picks[] = {0, written.size() - 1, size_t(rng() % written.size())};
                for (size_t i = 0; i < 3; ++i) {
                    auto changed = ClonePicture(*filled);
                    TRGBTriple off = colour;
                    (i == 0 ? off.rgbtBlue : i == 1 ? off.rgbtGreen : off.rgbtRed) += 1;
                    SetPixelAt(*changed, written[picks[i]].X, written[picks[i]].Y, off);
                    // A single changed written pixel must make the check fail and clear found.
                    EXPECT_FALSE(UniformUnderMask(*changed, c.SW, c.SH, c.DX, c.DY, m, found)) << "pick " << i;
                    EXPECT_FALSE(found.has_value());
                }
            }
        }
    }
    // Only a 24-bit picture is looked at.
    auto indexed = MakePicture(4, 4, clWhite);
    indexed->SetPixelFormat(pf8bit);
    std::optional<TRGBTriple> found;
    EXPECT_FALSE(UniformUnderMask(*indexed, 2, 2, 0, 0, nullptr, found));
}

// The target colour is (50, 60, 70), checked channel by channel. (60, 60, 70) differs by 10 in
// red, so it changes at tolerance 10. (50, 71, 70) differs by 11 in green, so it changes only at
// 255. (40, 50, 80) differs by 10 in every channel, so it changes at 10.
TEST(ReplaceBitmapColour, ToleranceDecidesWhichPixelsChange)
{
    struct Case {
        int Tolerance;
        std::vector<bool> Changed;
    } cases[] = {{0, {true, false, false, false}}, {10, {true, true, false, true}}, {255, {true, true, true, true}}};
    const TRGBTriple pixels[] = {Triple(50, 60, 70), Triple(60, 60, 70), Triple(50, 71, 70), Triple(40, 50, 80)};
    for (const Case& c : cases) {
        auto p = MakePicture(4, 1);
        for (int x = 0; x < 4; ++x)
            SetPixelAt(*p, x, 0, pixels[x]);
        ReplaceBitmapColour(*p, RGB(50, 60, 70), clWhite, c.Tolerance);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(*p, x, 0) == ColorToTriple(clWhite), c.Changed[x]) << "tolerance " << c.Tolerance << " x " << x;
    }
}

// Every masked pixel becomes lime, and every unmasked pixel keeps its earlier colour.
TEST(FillMaskedArea, PaintsMaskedPixelsOnly)
{
    TRng rng(12);
    auto p = RandomPicture(rng, 7, 6);
    auto before = ClonePicture(*p);
    auto mask = RandomMask(rng, 7, 6, 0.5);
    FillMaskedArea(p.get(), mask.get(), clLime);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(PixelAt(*p, x, y), mask->GetItem(x, y) ? ColorToTriple(clLime) : PixelAt(*before, x, y));

    // A null picture or a null mask must return without throwing.
    FillMaskedArea(nullptr, mask.get(), clRed);
    FillMaskedArea(p.get(), nullptr, clRed);
    auto kept = ClonePicture(*p);
    // A 7 x 5 mask on a 7 x 6 picture raises EBool2DArrayError. The picture must be unchanged
    // afterwards, so the size mismatch is caught before any pixel is written.
    TBool2DArray small;
    small.SetSize(7, 5);
    small.Fill(true);
    EXPECT_THROW(FillMaskedArea(p.get(), &small, clRed), EBool2DArrayError);
    EXPECT_TRUE(SamePixels(*p, *kept));
}
