// Colour reduction and dithering.
#include "gif/GIFColorReduction.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Builds a palette entry from red, green, blue. TRGBQuad stores the channels as blue, green, red,
// then the flag byte, so the arguments are reversed here.
TRGBQuad Entry(int R, int G, int B, uint8_t Flags = 0)
{
    return TRGBQuad{static_cast<uint8_t>(B), static_cast<uint8_t>(G), static_cast<uint8_t>(R), Flags};
}

// Each level becomes an equal-channel entry flagged PC_NOCOLLAPSE. Entries stay in the order the
// levels are given, so index i is the i-th level.
TGIFPalette GrayPalette(std::initializer_list<int> Levels)
{
    TGIFPalette P;
    for (int L : Levels)
        P.push_back(Entry(L, L, L, PC_NOCOLLAPSE));
    return P;
}

// Red is the outer loop and blue the inner, so entry r*36 + g*6 + b holds (r*51, g*51, b*51).
// TNetscapeColorLookup computes exactly this index. For example, (255, 0, 51) is r=5, g=0, b=1,
// which gives index 181.
void AddColorCube(TGIFPalette& P)
{
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                P.push_back(Entry(r * 51, g * 51, b * 51));
}

// The stock colours go to entries 0-9 and 246-255 of a 256-entry palette.
void PlaceStockColors(TGIFPalette& P)
{
    // P must already hold 256 entries. The stock palette's first ten colours overwrite 0-9 and its
    // last ten overwrite 246-255.
    const TGIFPalette& Stock = StockDefaultPalette();
    std::copy(Stock.begin(), Stock.begin() + 10, P.begin());
    std::copy(Stock.begin() + 10, Stock.end(), P.begin() + 246);
}

TRGBTriple ToTriple(TColor C)
{
    // The colour goes through ColorToRGB before the channel macros read it. The result is then
    // stored in blue, green, red order.
    C = ColorToRGB(C);
    return TRGBTriple{GetBValue(C), GetGValue(C), GetRValue(C)};
}

// Maps every row of Reader into Target (pf8bit, same size) in the ditherer's serpentine order.
// With KeepOut, pixels of the colour Transparent get TransparentIndex and are skipped.
template <bool KeepOut, class D, class L>
void DitherRows(D& Ditherer, L& Lookup, TRGBRowReader& Reader, TBitmap& Target, TRGBTriple Transparent,
                uint8_t TransparentIndex)
{
    // The same ditherer serves every row. Its Column, Direction and error lines carry over from
    // row to row.
    for (int Y = 0; Y < Reader.Height(); ++Y) {
        const TRGBTriple* Src = Reader.Row(Y);
        uint8_t* Dst = Target.ScanLine(Y);
        if constexpr (KeepOut) {
            // DitherLine leaves the destination byte of a skipped pixel untouched. Prefilling the
            // row is therefore what gives transparent pixels their index.
            std::fill(Dst, Dst + Reader.Width(), TransparentIndex);
            // Returning nullptr makes the ditherer skip the pixel. The pixel is not mapped, and
            // with an error diffuser it spreads no error.
            Ditherer.DitherLine(Lookup, Dst, [&](int X) { return Src[X] == Transparent ? nullptr : Src + X; });
        } else {
            Ditherer.DitherLine(Lookup, Dst, [&](int X) { return Src + X; });
        }
        // Reverses the direction and resets Column to the new start. For kernel ditherers it also
        // rotates the error lines, so the next row starts with the error gathered for it.
        Ditherer.NextLine();
    }
}

// Runs DitherRows with the concrete ditherer of DitherMode (0..6).
template <bool KeepOut, class L>
void DitherWithMode(int DitherMode, L& Lookup, TRGBRowReader& Reader, TBitmap& Target, TRGBTriple Transparent,
                    uint8_t TransparentIndex)
{
    const int W = Reader.Width();
    // The ditherer is built as a temporary of its concrete type. DitherRows can then call that
    // type's DitherLine template and the lookup's Lookup without virtual dispatch.
    auto Run = [&](auto&& Ditherer) {
        DitherRows<KeepOut>(Ditherer, Lookup, Reader, Target, Transparent, TransparentIndex);
    };
    switch (DitherMode) {
    case DitherNone: Run(TDitherEngine(W, &Lookup)); break;
    case DitherFloydSteinberg: Run(TFloydSteinbergDitherer(W, &Lookup)); break;
    case DitherStucki: Run(TStuckiDitherer(W, &Lookup)); break;
    case DitherSierra: Run(TSierraDitherer(W, &Lookup)); break;
    case DitherJaJuNi: Run(TJaJuNiDitherer(W, &Lookup)); break;
    case DitherSteveArche: Run(TSteveArcheDitherer(W, &Lookup)); break;
    case DitherBurkes: Run(TBurkesDitherer(W, &Lookup)); break;
    // An unknown mode writes no rows. The callers check the mode with ValidDitherMode before they
    // get here.
    default: break;
    }
}

// A palette as a bitmap's colour table: the entry flags are not part of it.
TGIFPalette ColorTableOf(TGIFPalette Palette)
{
    // Clears the PC_NOCOLLAPSE flag that the gray palettes carry. Only plain colours then reach
    // the bitmap's colour table.
    for (TRGBQuad& E : Palette)
        E.rgbReserved = 0;
    return Palette;
}

// Accepts 0..6, from DitherNone to DitherBurkes.
bool ValidDitherMode(int DitherMode) { return DitherMode >= DitherNone && DitherMode <= DitherBurkes; }

} // namespace

// ---- Palettes -------------------------------------------------------------------------------------

const TGIFPalette& StockDefaultPalette()
{
    // A function-local static, built on the first call and shared afterwards. Entries 0-9 are the
    // first ten stock colours and 10-19 the last ten, matching how PlaceStockColors splits them.
    static const TGIFPalette Stock = {
        Entry(0, 0, 0),       Entry(128, 0, 0),     Entry(0, 128, 0),     Entry(128, 128, 0),
        Entry(0, 0, 128),     Entry(128, 0, 128),   Entry(0, 128, 128),   Entry(192, 192, 192),
        Entry(192, 220, 192), Entry(166, 202, 240), Entry(255, 251, 240), Entry(160, 160, 164),
        Entry(128, 128, 128), Entry(255, 0, 0),     Entry(0, 255, 0),     Entry(255, 255, 0),
        Entry(0, 0, 255),     Entry(255, 0, 255),   Entry(0, 255, 255),   Entry(255, 255, 255),
    };
    return Stock;
}

TGIFPalette Create216ColorPalette()
{
    TGIFPalette P;
    P.reserve(216);
    AddColorCube(P);
    return P;
}

TGIFPalette CreateGrayPalette256()
{
    TGIFPalette P(256);
    // Entry i is gray level i, so TGrayScaleLookup's luminance can serve directly as the index.
    for (int i = 0; i < 256; ++i)
        P[i] = Entry(i, i, i, PC_NOCOLLAPSE);
    return P;
}

TGIFPalette CreateBlackWhitePalette() { return GrayPalette({0x00, 0xFF}); }

TGIFPalette CreateGrayPalette4() { return GrayPalette({0x00, 0x80, 0xC0, 0xFF}); }

TGIFPalette CreateScreenHalftonePalette()
{
    // The ten placeholder entries reserve indices 0-9 for the stock colours, so the cube lands at
    // 10-225.
    TGIFPalette P(10);
    AddColorCube(P);
    // Grays k * 255 / 21 for k = 1..20, rounded; none of them is a gray of the cube.
    for (int k = 1; k <= 20; ++k) {
        // This is k*255/21 rounded to nearest. For example, k=1 gives 531/42 = 12 and k=20 gives
        // 10221/42 = 243. These grays fill entries 226-245.
        const int L = (k * 255 * 2 + 21) / 42;
        P.push_back(Entry(L, L, L));
    }
    // Pads the palette to 256 entries so that PlaceStockColors can write the last ten stock
    // colours at 246-255.
    P.resize(256);
    PlaceStockColors(P);
    return P;
}

// ---- Row reader -----------------------------------------------------------------------------------

TRGBRowReader::TRGBRowReader(const TBitmap& Bitmap)
    : FBitmap(Bitmap), FWidth(Bitmap.Width()), FHeight(Bitmap.Height())
{
    // Only converted formats need a row buffer. 24-bit and device rows are handed out straight
    // from the bitmap.
    const TPixelFormat F = Bitmap.PixelFormat();
    if (F != pf24bit && F != pfDevice)
        FRow.resize(static_cast<size_t>(FWidth));
}

const TRGBTriple* TRGBRowReader::Row(int Y)
{
    const TPixelFormat F = FBitmap.PixelFormat();
    // pfDevice is read like pf24bit, through Row24.
    if (F == pf24bit || F == pfDevice)
        return FBitmap.Row24(Y);
    const uint8_t* Src = FBitmap.ScanLine(Y);
    const std::vector<TRGBQuad>& Pal = FBitmap.Palette();
    auto FromIndex = [&](unsigned Index) {
        // An index past the bitmap's palette reads as black instead of outside the table.
        if (Index >= Pal.size())
            return TRGBTriple{};
        const TRGBQuad& Q = Pal[Index];
        return TRGBTriple{Q.rgbBlue, Q.rgbGreen, Q.rgbRed};
    };
    switch (F) {
    case pf32bit:
        // Takes the first three bytes of each 4-byte pixel as blue, green, red and drops the
        // fourth.
        for (int X = 0; X < FWidth; ++X)
            FRow[X] = TRGBTriple{Src[X * 4], Src[X * 4 + 1], Src[X * 4 + 2]};
        break;
    case pf8bit:
        for (int X = 0; X < FWidth; ++X)
            FRow[X] = FromIndex(Src[X]);
        break;
    case pf4bit:
        // Two pixels per byte, high nibble first. For example, X=0 reads Src[0] >> 4 and X=1 reads
        // Src[0] & 0x0F.
        for (int X = 0; X < FWidth; ++X)
            FRow[X] = FromIndex((X & 1) ? (Src[X >> 1] & 0x0F) : (Src[X >> 1] >> 4));
        break;
    case pf1bit:
        // Eight pixels per byte, most significant bit first: X=0 reads bit 7 of Src[0], and X=9
        // reads bit 6 of Src[1].
        for (int X = 0; X < FWidth; ++X)
            FRow[X] = FromIndex((Src[X >> 3] >> (7 - (X & 7))) & 1);
        break;
    default:
        // Any other format is converted one pixel at a time through GetPixel.
        for (int X = 0; X < FWidth; ++X)
            FRow[X] = ToTriple(FBitmap.GetPixel(X, Y));
        break;
    }
    // FRow is overwritten by the next call, which is why a returned row is valid only until then.
    return FRow.data();
}

// ---- Fast lookup ----------------------------------------------------------------------------------

TFastColorLookup::TFastColorLookup(const TGIFPalette& Palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(Palette.size(), 256))), FCache(32768, kEmpty)
{
    // Caps the palette at 256 entries, since FEntries holds 256. The 32768 cache cells cover 5
    // bits per channel.
    for (int i = 0; i < FColors; ++i) {
        FEntries[i] = Palette[i];
        const TRGBQuad& E = FEntries[i];
        // The cell is built from 5 bits each of red (low), green and blue (high). For example,
        // (255, 0, 8) gives 31 | 0 | 1<<10 = 1055.
        const int Cell = (E.rgbRed >> 3) | ((E.rgbGreen >> 3) << 5) | ((E.rgbBlue >> 3) << 10);
        // The first palette entry falling in a cell claims that cell. Any colour later asked in
        // the cell then gets this entry without a search. kEmpty (0xFFFF) can never be a real
        // index below 256.
        if (FCache[Cell] == kEmpty)
            FCache[Cell] = static_cast<uint16_t>(i);
    }
}

uint16_t TFastColorLookup::Search(int Red, int Green, int Blue) const
{
    // The largest possible distance is 3*255 = 765, so the first entry always replaces this start
    // value. With no entries the search returns index 0.
    int Best = 0x30000;
    uint16_t Index = 0;
    for (int i = 0; i < FColors; ++i) {
        const TRGBQuad& E = FEntries[i];
        const int D = std::abs(Red - E.rgbRed) + std::abs(Green - E.rgbGreen) + std::abs(Blue - E.rgbBlue);
        // The strict comparison keeps the lowest index among entries at equal distance.
        if (D < Best) {
            Best = D;
            Index = static_cast<uint16_t>(i);
        }
    }
    return Index;
}

// ---- Ditherer factory -----------------------------------------------------------------------------

std::unique_ptr<TDitherEngine> CreateDitherer(int DitherMode, int Width, TColorLookup* Lookup)
{
    // A heap-allocated ditherer for code that works through TDitherEngine's virtual Dither and
    // NextLine. The lookup is passed in and not owned.
    switch (DitherMode) {
    case DitherNone: return std::make_unique<TDitherEngine>(Width, Lookup);
    case DitherFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case DitherStucki: return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case DitherSierra: return std::make_unique<TSierraDitherer>(Width, Lookup);
    case DitherJaJuNi: return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case DitherSteveArche: return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case DitherBurkes: return std::make_unique<TBurkesDitherer>(Width, Lookup);
    // Unknown modes give nullptr, like ValidDitherMode's range check.
    default: return nullptr;
    }
}

// ---- Octree ---------------------------------------------------------------------------------------

TColorQuantizer::TColorQuantizer(int MaxColors, int ColorBits)
    : FMaxColors(MaxColors), FColorBits(std::clamp(ColorBits, 0, 8))
{
    // Leaves stay at MaxColors + 1 at most, each with at most ColorBits inner nodes above it.
    FNodes.reserve(static_cast<size_t>(std::clamp(MaxColors, 1, 256) + 1) * (FColorBits + 1) + 8);
}

int32_t TColorQuantizer::NewNode(int Level)
{
    int32_t Node;
    // A freed node is reused first. Its reset clears the leaf flag, the sums and the child links
    // left from before.
    if (FFree >= 0) {
        Node = FFree;
        FFree = FNodes[Node].Next;
        FNodes[Node] = TOctreeNode();
    } else {
        Node = static_cast<int32_t>(FNodes.size());
        FNodes.emplace_back();
    }
    TOctreeNode& N = FNodes[Node];
    // Nodes at depth FColorBits are leaves and count toward FLeafCount. Shallower nodes are pushed
    // on the front of their level's reducible list, so the most recently made node is folded
    // first.
    if (Level == FColorBits) {
        N.IsLeaf = true;
        ++FLeafCount;
    } else {
        N.Next = FReducibleNodes[Level];
        FReducibleNodes[Level] = Node;
    }
    return Node;
}

void TColorQuantizer::FreeNode(int32_t Node)
{
    // Next doubles as the free-list link, since a freed node is in no reducible list.
    FNodes[Node].Next = FFree;
    FFree = Node;
}

void TColorQuantizer::AddColor(int Red, int Green, int Blue)
{
    // The root is made on the first colour. With FColorBits 0 the root is itself a leaf and
    // gathers every colour.
    if (FTree < 0)
        FTree = NewNode(0);
    int32_t Node = FTree;
    for (int Level = 0;; ++Level) {
        TOctreeNode& N = FNodes[Node];
        if (N.IsLeaf) {
            ++N.PixelCount;
            N.RedSum += static_cast<uint32_t>(Red);
            N.GreenSum += static_cast<uint32_t>(Green);
            N.BlueSum += static_cast<uint32_t>(Blue);
            return;
        }
        const int Shift = 7 - Level;
        // The child index is bit 7-Level of red, green, blue, with red as the high bit. For
        // example, at Level 0 the colour (200, 100, 50) gives 1, 0, 0, which is index 4.
        const int Index = (((Red >> Shift) & 1) << 2) | (((Green >> Shift) & 1) << 1) | ((Blue >> Shift) & 1);
        int32_t Child = N.Children[Index];
        if (Child < 0) {
            // NewNode can grow FNodes and invalidate N, so the parent is addressed again by index
            // on the next line.
            Child = NewNode(Level + 1); // may move the pool
            FNodes[Node].Children[Index] = Child;
        }
        Node = Child;
    }
}

bool TColorQuantizer::ReduceTree()
{
    // Starts at the deepest level that can hold inner nodes and climbs until a level with a
    // reducible node is found, stopping at level 0.
    int Level = FColorBits - 1;
    while (Level > 0 && FReducibleNodes[Level] < 0)
        --Level;
    // There is nothing to fold when no inner node is left, for example when only the root remains
    // as a leaf, or when FColorBits is 0.
    if (Level < 0 || FReducibleNodes[Level] < 0)
        return false;
    const int32_t Node = FReducibleNodes[Level];
    TOctreeNode& N = FNodes[Node];
    // Removes the node from its list, since it is about to become a leaf. Because every deeper
    // list is already empty, all its children are leaves.
    FReducibleNodes[Level] = N.Next;
    N.Next = -1;
    int Children = 0;
    // The children's counts and sums move into the node and the children go to the free list.
    // Their colours then average together in the new leaf.
    for (int32_t& C : N.Children) {
        if (C < 0)
            continue;
        const TOctreeNode& Child = FNodes[C];
        N.PixelCount += Child.PixelCount;
        N.RedSum += Child.RedSum;
        N.GreenSum += Child.GreenSum;
        N.BlueSum += Child.BlueSum;
        FreeNode(C);
        C = -1;
        ++Children;
    }
    N.IsLeaf = true;
    // The folded children are replaced by one leaf. For example, folding three children lowers
    // FLeafCount by 2.
    FLeafCount -= Children - 1;
    return true;
}

std::vector<TRGBQuad> TColorQuantizer::ColorTable() const
{
    std::vector<TRGBQuad> Table;
    Table.reserve(static_cast<size_t>(FLeafCount));
    // A recursive lambda that passes itself as Self. It visits children 0 to 7 in turn, so entries
    // follow the tree's depth-first order.
    auto Collect = [&](auto&& Self, int32_t Node) -> void {
        const TOctreeNode& N = FNodes[Node];
        if (N.IsLeaf) {
            // A leaf's colour is its channel sums divided by its pixel count, truncated. A leaf
            // without pixels gives a black entry.
            if (N.PixelCount == 0)
                Table.push_back(TRGBQuad{});
            else
                Table.push_back(Entry(static_cast<int>(N.RedSum / N.PixelCount),
                                      static_cast<int>(N.GreenSum / N.PixelCount),
                                      static_cast<int>(N.BlueSum / N.PixelCount)));
            return;
        }
        for (int32_t C : N.Children)
            if (C >= 0)
                Self(Self, C);
    };
    // With no colours added there is no tree, and the table is empty.
    if (FTree >= 0)
        Collect(Collect, FTree);
    return Table;
}

namespace {

// Quantizes the pixels of Reader (all, or those that are not Transparent) and returns the colours.
template <bool KeepOut>
std::vector<TRGBQuad> QuantizeRows(TRGBRowReader& Reader, int MaxColors, int ColorBits, TRGBTriple Transparent)
{
    TColorQuantizer Q(MaxColors, ColorBits);
    // Add folds the tree after each pixel, so the leaf count and the pool stay bounded by
    // MaxColors however many pixels there are.
    for (int Y = 0; Y < Reader.Height(); ++Y) {
        const TRGBTriple* Row = Reader.Row(Y);
        for (int X = 0; X < Reader.Width(); ++X) {
            const TRGBTriple P = Row[X];
            // With KeepOut, pixels equal to Transparent never enter the tree, so they have no
            // influence on the palette.
            if (!KeepOut || !(P == Transparent))
                Q.Add(P.rgbtRed, P.rgbtGreen, P.rgbtBlue);
        }
    }
    std::vector<TRGBQuad> Table = Q.ColorTable();
    // ReduceTree cannot fold below a single leaf, so with MaxColors 0 one colour would remain. The
    // table is cut back to MaxColors here.
    if (static_cast<int>(Table.size()) > MaxColors)
        Table.resize(static_cast<size_t>(std::max(MaxColors, 0)));
    return Table;
}

} // namespace

TGIFPalette CreateOptimizedPalette(TRGBRowReader& Reader, int Colors, int ColorBits, bool KeepStockColors)
{
    // With stock colours the quantizer gets 236 slots at offset 10. That is exactly 10-245,
    // between the two stock blocks.
    Colors = std::clamp(Colors, 0, 256);
    const int MaxColors = KeepStockColors ? 236 : Colors;
    const int Offset = KeepStockColors ? 10 : 0;
    TGIFPalette Palette(KeepStockColors ? 256 : static_cast<size_t>(Colors));
    if (KeepStockColors)
        PlaceStockColors(Palette);
    const std::vector<TRGBQuad> Table = QuantizeRows<false>(Reader, MaxColors, ColorBits, TRGBTriple{});
    // The table holds at most MaxColors entries, so it fits from Offset on. Entries it does not
    // reach keep the default, black TRGBQuad.
    std::copy(Table.begin(), Table.end(), Palette.begin() + Offset);
    return Palette;
}

TGIFPalette CreateOptimizedPaletteFromBitmap(TBitmap& Bitmap, int Colors, int ColorBits, bool KeepStockColors)
{
    // Source stays alive until the palette is built, covering the whole time Reader reads the
    // bitmap's rows.
    TDIBReader Source(Bitmap, pf24bit);
    TRGBRowReader Reader(Bitmap);
    return CreateOptimizedPalette(Reader, Colors, ColorBits, KeepStockColors);
}

// ---- Reduction ------------------------------------------------------------------------------------

std::unique_ptr<TBitmap> ReduceColors(TBitmap& Bitmap, int ReductionMethod, int DitherMode, int ReductionBits,
                                      const TGIFPalette& Palette)
{
    // The reader lives only for this block. Its effect on Bitmap's format stays after it ends, and
    // the copy below reads that.
    if (ReductionMethod != ReduceNone) {
        TDIBReader Source(Bitmap, pf24bit); // the bitmap is read as 24-bit rows and left so
    }
    return ReduceColorsKeepingSource(Bitmap, ReductionMethod, DitherMode, ReductionBits, Palette);
}

std::unique_ptr<TBitmap> ReduceColorsKeepingSource(const TBitmap& Bitmap, int ReductionMethod, int DitherMode,
                                                   int ReductionBits, const TGIFPalette& Palette)
{
    auto Result = std::make_unique<TBitmap>();
    // ReduceNone skips palettes and dithering and gives a 24-bit copy.
    if (ReductionMethod == ReduceNone) {
        Result->Assign(&Bitmap);
        Result->SetPixelFormat(pf24bit);
        return Result;
    }
    // A large target is sized while it has one bit per pixel, the cheapest format to resize.
    if (static_cast<int64_t>(Bitmap.Width()) * Bitmap.Height() > 500000)
        Result->SetPixelFormat(pf1bit);
    // Out-of-range methods or dither modes return the bare bitmap made so far, with no palette and
    // no rows written.
    if (ReductionMethod < ReduceNone || ReductionMethod > ReduceGivenPalette || !ValidDitherMode(DitherMode))
        return Result;

    TRGBRowReader Reader(Bitmap);
    TGIFPalette Pal;
    switch (ReductionMethod) {
    case ReduceStockPalette: Pal = StockDefaultPalette(); break;
    case ReduceHalftone: Pal = CreateScreenHalftonePalette(); break;
    case ReduceFourGrays: Pal = CreateGrayPalette4(); break;
    case ReduceTwoColors: Pal = CreateBlackWhitePalette(); break;
    case ReduceGrayRamp: Pal = CreateGrayPalette256(); break;
    case ReduceColorCube: Pal = Create216ColorPalette(); break;
    case ReduceOctree:
        // ReductionBits is taken in 1..8 and gives 2^bits colours. For example, 4 bits gives 16
        // colours.
        Pal = CreateOptimizedPalette(Reader, 1 << std::clamp(ReductionBits, 1, 8), 8, false);
        break;
    case ReduceOctreeWithStock: Pal = CreateOptimizedPalette(Reader, 256, 8, true); break;
    default: Pal = Palette; break;
    }

    auto Run = [&](auto& Lookup) {
        // An empty palette, for example an empty given palette, leaves Result without pixel data.
        if (Lookup.Colors() == 0)
            return;
        // The colour table is written without the entry flags. Writer sets Result to pf8bit at the
        // source's size before the dithering writes its scanlines.
        TDIBWriter Writer(*Result, pf8bit, Bitmap.Width(), Bitmap.Height(), ColorTableOf(Pal));
        DitherWithMode<false>(DitherMode, Lookup, Reader, *Result, TRGBTriple{}, 0);
    };
    // The three fixed palettes are mapped arithmetically by lookups whose indices match their
    // entry order. Every other palette goes through TFastColorLookup.
    switch (ReductionMethod) {
    case ReduceTwoColors: {
        TMonochromeLookup L;
        Run(L);
        break;
    }
    case ReduceGrayRamp: {
        TGrayScaleLookup L;
        Run(L);
        break;
    }
    case ReduceColorCube: {
        TNetscapeColorLookup L;
        Run(L);
        break;
    }
    default: {
        TFastColorLookup L(Pal);
        Run(L);
        break;
    }
    }
    return Result;
}

// ---- Exact palettes -------------------------------------------------------------------------------

namespace {

uint32_t ColorKey(const TRGBTriple& P)
{
    // A 24-bit key of red, green, blue from high to low, so ascending keys sort by red, then
    // green, then blue.
    return (uint32_t(P.rgbtRed) << 16) | (uint32_t(P.rgbtGreen) << 8) | P.rgbtBlue;
}

// The distinct colours of a picture of few colours: an open-addressed table of 24-bit colour keys,
// small enough to stay in the first-level cache, each key with its palette index.
class TExactColorTable {
public:
    // All 24-bit keys are below this value, so it can mark empty slots.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit key
    TExactColorTable() { FKeys.fill(kEmpty); }

    // Adds Key; false when it is new and the table already holds Max keys.
    bool Add(uint32_t Key, int Max)
    {
        // Slot returns either the slot holding Key or the empty slot where Key would go.
        const uint32_t S = Slot(Key);
        if (FKeys[S] == Key)
            return true;
        // The limit rejects only new keys. A colour already counted is accepted even when the
        // table is full.
        if (FCount == Max)
            return false;
        FKeys[S] = Key;
        ++FCount;
        return true;
    }
    // The index of a key that was added.
    uint8_t IndexOf(uint32_t Key) const { return FIndex[Slot(Key)]; }

    // Numbers the keys in ascending order and gives them as palette entries in that order.
    TGIFPalette Number()
    {
        // Indices are given only here, so IndexOf is meaningful only after Number.
        std::vector<uint32_t> Sorted;
        Sorted.reserve(static_cast<size_t>(FCount));
        for (uint32_t K : FKeys)
            if (K != kEmpty)
                Sorted.push_back(K);
        std::sort(Sorted.begin(), Sorted.end());
        TGIFPalette Palette;
        // The extra entry leaves room for the transparent colour, which MapExactly appends after
        // the numbered ones.
        Palette.reserve(Sorted.size() + 1);
        for (size_t I = 0; I < Sorted.size(); ++I) {
            const uint32_t K = Sorted[I];
            FIndex[Slot(K)] = static_cast<uint8_t>(I);
            Palette.push_back(Entry(int(K >> 16), int((K >> 8) & 0xFF), int(K & 0xFF)));
        }
        return Palette;
    }

private:
    // The table stays at most a quarter full, which keeps probe runs short. An empty slot always
    // exists, so Slot's probing always ends.
    static constexpr int kBits = 10; // 1024 slots for at most 257 keys
    static constexpr uint32_t kSlots = 1u << kBits;
    uint32_t Slot(uint32_t Key) const
    {
        // Multiplicative hashing: the top kBits bits of the product give the start slot.
        uint32_t S = (Key * 0x9E3779B1u) >> (32 - kBits);
        // Linear probing, wrapping at the end of the table through the mask.
        while (FKeys[S] != Key && FKeys[S] != kEmpty)
            S = (S + 1) & (kSlots - 1);
        return S;
    }
    std::array<uint32_t, kSlots> FKeys;
    std::array<uint8_t, kSlots> FIndex{};
    int FCount = 0;
};

// The picture's colours (without Transparent when KeepOut) into an exact palette and a pf8bit
// bitmap indexing it, Transparent's pixels taking the entry after them; nullptr when there are
// more than MaxColors. Runs of one colour are looked up once.
template <bool KeepOut>
std::unique_ptr<TBitmap> MapExactly(const TBitmap& Bitmap, int MaxColors, TRGBTriple Transparent,
                                    int& TransparentIndex)
{
    // Set first so every early return reports -1.
    TransparentIndex = -1;
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0)
        return nullptr;
    TRGBRowReader Reader(Bitmap);
    const int W = Reader.Width(), H = Reader.Height();
    // Without KeepOut, T is the empty marker, which no 24-bit key equals, so no pixel is treated
    // as transparent.
    const uint32_t T = KeepOut ? ColorKey(Transparent) : TExactColorTable::kEmpty;
    TExactColorTable Table;
    uint32_t Last = TExactColorTable::kEmpty;
    for (int Y = 0; Y < H; ++Y) {
        const TRGBTriple* Row = Reader.Row(Y);
        for (int X = 0; X < W; ++X) {
            const uint32_t K = ColorKey(Row[X]);
            // A run of one colour is checked once. Last carries across rows here, since a repeated
            // key is already in the table.
            if (K == Last)
                continue;
            Last = K;
            // Returns at the first colour past MaxColors without reading the rest of the picture.
            if (K != T && !Table.Add(K, MaxColors))
                return nullptr;
        }
    }
    TGIFPalette Pal = Table.Number();
    // The transparent entry goes right after the n exact colours. With MaxColors 255 that is index
    // 255 at most. TIndex is used only with KeepOut.
    const uint8_t TIndex = static_cast<uint8_t>(Pal.size());
    if (KeepOut)
        Pal.push_back(TRGBQuad{Transparent.rgbtBlue, Transparent.rgbtGreen, Transparent.rgbtRed, 0});

    auto Result = std::make_unique<TBitmap>();
    TDIBWriter Writer(*Result, pf8bit, W, H, Pal);
    for (int Y = 0; Y < H; ++Y) {
        const TRGBTriple* Src = Reader.Row(Y);
        uint8_t* Dst = Result->ScanLine(Y);
        // Last is reset for each row, so Index is recomputed at the start of every row.
        Last = TExactColorTable::kEmpty;
        uint8_t Index = 0;
        for (int X = 0; X < W; ++X) {
            const uint32_t K = ColorKey(Src[X]);
            if (K != Last) {
                Last = K;
                // Pixels of the transparent colour take TIndex. Every other colour takes the index
                // Number gave it.
                Index = K == T ? TIndex : Table.IndexOf(K);
            }
            Dst[X] = Index;
        }
    }
    if (KeepOut)
        TransparentIndex = TIndex;
    return Result;
}

} // namespace

std::unique_ptr<TBitmap> ReduceColorsExact(const TBitmap& Bitmap)
{
    int Unused;
    // Allows 256 colours, since no entry is kept for transparency.
    return MapExactly<false>(Bitmap, 256, TRGBTriple{}, Unused);
}

std::unique_ptr<TBitmap> ReduceColorsExactTransparent(const TBitmap& Bitmap, TColor TransparentColor,
                                                      int& TransparentIndex)
{
    // 255 colours leave room for the transparent entry as the 256th.
    return MapExactly<true>(Bitmap, 255, ToTriple(TransparentColor), TransparentIndex);
}

std::unique_ptr<TBitmap> ReduceColorsTransparent(const TBitmap& Bitmap, TColor TransparentColor,
                                                 int& TransparentIndex, int DitherMode)
{
    TransparentIndex = -1;
    auto Result = std::make_unique<TBitmap>();
    if (!ValidDitherMode(DitherMode))
        return Result;
    const TRGBTriple T = ToTriple(TransparentColor);
    TRGBRowReader Reader(Bitmap);
    // Transparent pixels are left out of the octree, so all 255 entries go to the other colours.
    // If every pixel is transparent, Pal is empty and the transparent entry becomes index 0.
    TGIFPalette Pal = QuantizeRows<true>(Reader, 255, 8, T);
    // A quantized colour equal to the transparent one would turn transparent once the file is read
    // back by colour; move it by one step of blue.
    for (TRGBQuad& E : Pal)
        if (E.rgbRed == T.rgbtRed && E.rgbGreen == T.rgbtGreen && E.rgbBlue == T.rgbtBlue)
            E.rgbBlue ^= 1;
    // n, the index the transparent colour receives.
    const int Index = static_cast<int>(Pal.size());
    TFastColorLookup Lookup(Pal); // the transparent entry is not among its colours
    // Appended after the lookup was built, so the lookup never maps a pixel to this entry.
    Pal.push_back(TRGBQuad{T.rgbtBlue, T.rgbtGreen, T.rgbtRed, 0});

    TDIBWriter Writer(*Result, pf8bit, Bitmap.Width(), Bitmap.Height(), Pal);
    // With KeepOut, transparent pixels are prefilled with Index and skipped. They neither receive
    // nor spread diffusion error.
    DitherWithMode<true>(DitherMode, Lookup, Reader, *Result, T, static_cast<uint8_t>(Index));
    // Set only after the bitmap is written. An invalid dither mode returns earlier with -1.
    TransparentIndex = Index;
    return Result;
}
