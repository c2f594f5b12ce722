/*
 * Builds the four selection kinds and the undo snapshot. Each kind's constructor runs its work
 * inside Creating, which turns any failure into the creation error. Parent pixels are read through
 * TParentRows, a 24-bit view that is a converted copy for parents of other formats. The parent
 * itself is taken only through Writable, for the hole, after every step that can fail. Rectangle
 * copies rows straight across. Freehand paints a polygon over a canvas of the key colour and swaps
 * in parent pixels where the paint landed. The wand floods a pending map that then becomes the
 * mask.
 */
#include "image/SelectionKinds.h"

#include "image/BitmapUtils.h"
#include "image/KTGenUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Validation messages for the kinds; Creating shows each one inside kSelectionCreateError.
const char* const kInvalidRect = "Invalid selection rectangle.";
const char* const kInvalidPoints = "Invalid selection points.";
const char* const kNoFreehandColour = "Unable to find transparent colour.";
const char* const kInvalidPicture = "Picture is invalid";
const char* const kInvalidStart = "Invalid MagicWand start point.";
const char* const kWandError = "MagicWand Error.";
const char* const kInvalidSelection = "Invalid Picture Selection";

// Runs the work of a kind's constructor; any failure comes out inside the creation error.
template <typename TWork> void Creating(TWork&& Work)
{
    // Only the library Exception and std::exception are caught; their text becomes the %s of the
    // creation error. Any other thrown type passes through unwrapped.
    try {
        Work();
    } catch (const Exception& e) {
        throw EPicSelectionError(Format(kSelectionCreateError, e.Message));
    } catch (const std::exception& e) {
        throw EPicSelectionError(Format(kSelectionCreateError, e.what()));
    }
}

// The parent's pixels as 24-bit rows: the parent itself, or a converted copy of another format
// until the parent is about to be written.
class TParentRows {
public:
    // FRows starts at the parent. A parent that is not 24-bit is read through a 24-bit copy, so
    // Row24 works without converting the parent before anything has been checked.
    explicit TParentRows(TBitmap& Parent) : FParent(Parent), FRows(&Parent)
    {
        if (Parent.PixelFormat() != pf24bit) {
            CopyBitmap(Parent, FCopy);
            FCopy.SetPixelFormat(pf24bit);
            FRows = &FCopy;
        }
    }
    TBitmap& Rows() { return *FRows; }
    // The parent itself, switched to 24 bits.
    TBitmap& Writable()
    {
        // The first call converts the parent and drops the copy's pixels; later calls just return
        // the parent. The copy is not written back, so pixels must be re-read from the parent
        // after this.
        if (FRows != &FParent) {
            FParent.SetPixelFormat(pf24bit);
            FRows = &FParent;
            FCopy.SetSize(0, 0);
        }
        return FParent;
    }

private:
    TBitmap& FParent;
    TBitmap* FRows;
    TBitmap FCopy;
};

// The pixel bytes of a hole colour (system colours resolved).
TRGBTriple HoleTriple(TColor Colour) { return ColorToTriple(ColorToRGB(Colour)); }

// R must lie inside Source. Emptying Dest before the format change means no old pixels are
// converted. Each row is one memcpy of R.Width() triples: R = (2,3)-(6,5) gives a 4x2 picture from
// source rows 3 and 4, starting at column 2.
void CopyRows(TBitmap& Source, const TRect& R, TBitmap& Dest)
{
    Dest.SetSize(0, 0);
    Dest.SetPixelFormat(pf24bit);
    Dest.SetSize(R.Width(), R.Height());
    for (int y = R.Top; y < R.Bottom; ++y)
        std::memcpy(Dest.Row24(y - R.Top), Source.Row24(y) + R.Left, size_t(R.Width()) * sizeof(TRGBTriple));
}

} // namespace

// ---- Rectangle ---------------------------------------------------------------------------------------

std::unique_ptr<TRectPictureSelection> TRectPictureSelection::CreateSelection(TBitmap* ParentBitmap, TRect Rect,
                                                                              TColor BackgroundColour,
                                                                              TColor TransparentColour)
{
    return std::unique_ptr<TRectPictureSelection>(
        new TRectPictureSelection(ParentBitmap, Rect, BackgroundColour, TransparentColour));
}

TRectPictureSelection::TRectPictureSelection(TBitmap* ParentBitmap, TRect R, TColor BackgroundColour,
                                             TColor TransparentColour)
    : TPictureSelection(ParentBitmap)
{
    Creating([&] {
        FIrregular = false;
        FTransparentColour = TransparentColour;
        // The mask is allocated up front only when the caller gives a transparent colour;
        // BuildMask fills it after the trim.
        if (TransparentColour >= 0) {
            FTransparent = true;
            CreateMask();
        }
        TBitmap& parent = *FParentBitmap;
        // Example: on a 100x50 parent, R = (120,-3)-(40,30) normalizes to (40,-3)-(120,30) and
        // clamps to (40,0)-(100,30), a 60x30 selection.
        NormalizeRect(R);
        R.Left = ClampValue(R.Left, 0, parent.Width());
        R.Right = ClampValue(R.Right, 0, parent.Width());
        R.Top = ClampValue(R.Top, 0, parent.Height());
        R.Bottom = ClampValue(R.Bottom, 0, parent.Height());
        // A rectangle wholly off the picture clamps to zero width or height and is rejected here,
        // before any pixel is copied.
        if (R.Left == R.Right || R.Top == R.Bottom)
            throw EPicSelectionError(kInvalidRect);
        FBounds = R;
        TParentRows rows(parent);
        CopyRows(rows.Rows(), R, *FPicture);
        // Without a transparent colour the whole rectangle is filled through the parent's canvas.
        // Its brush is saved and restored so later drawing on the parent is unaffected.
        if (TransparentColour < 0) {
            TCanvas& canvas = parent.Canvas();
            const TBrush brush = canvas.Brush;
            canvas.Brush.Color = BackgroundColour;
            canvas.Brush.Style = bsSolid;
            canvas.FillRect(R);
            canvas.Brush = brush;
        } else {
            // Trimming first shrinks Bounds, so the mask and the hole cover only the kept pixels.
            TrimTransparentEdges();
            BuildMask();
            FillParentHole(BackgroundColour);
        }
    });
}

// ---- Freehand ----------------------------------------------------------------------------------------

std::unique_ptr<TFreehandPictureSelection> TFreehandPictureSelection::CreateSelection(TBitmap* ParentBitmap,
                                                                                      TFreehandPoints& Points,
                                                                                      TColor BackgroundColour,
                                                                                      TColor TransparentColour)
{
    return std::unique_ptr<TFreehandPictureSelection>(
        new TFreehandPictureSelection(ParentBitmap, Points, BackgroundColour, TransparentColour));
}

TFreehandPictureSelection::TFreehandPictureSelection(TBitmap* ParentBitmap, TFreehandPoints& Points,
                                                     TColor BackgroundColour, TColor TransparentColour)
    : TPictureSelection(ParentBitmap)
{
    // The mask is always created. FTransparent records only whether the caller gave a colour, even
    // when a key colour is found below.
    Creating([&] {
        FIrregular = true;
        FTransparentColour = TransparentColour;
        CreateMask();
        FTransparent = TransparentColour >= 0;
        if (Points.Count() == 0)
            throw EPicSelectionError(kInvalidPoints);
        TBitmap& parent = *FParentBitmap;
        // The greatest X and Y become the exclusive right and bottom: the polygon fill leaves out
        // its right and bottom boundary.
        TRect b;
        Points.GetBounds(b);
        b.Left = std::max(b.Left, 0);
        b.Top = std::max(b.Top, 0);
        b.Right = std::min(b.Right, parent.Width());
        b.Bottom = std::min(b.Bottom, parent.Height());
        if (b.Right <= b.Left || b.Bottom <= b.Top) // no area, or wholly off the picture
            throw EPicSelectionError(kInvalidPoints);
        FBounds = b;
        TParentRows rows(parent);
        // With no colour given, a colour absent from the parent within b becomes the key, so no
        // lifted pixel can be mistaken for an unselected one.
        if (TransparentColour < 0) {
            TColor unused;
            if (!FindUnusedColourInRect(rows.Rows(), b, unused))
                throw EPicSelectionError(kNoFreehandColour);
            FTransparentColour = unused;
        }
        const TRGBTriple key = ColorToTriple(FTransparentColour);
        // The polygon paint must differ from the key to be told apart: black, or white when the
        // key is black.
        const TColor fillColour = SameTriple(key, ColorToTriple(clBlack)) ? clWhite : clBlack;
        const TRGBTriple fill = ColorToTriple(fillColour);
        const int W = b.Width(), H = b.Height();
        FPicture->SetSize(0, 0);
        FPicture->SetPixelFormat(pf24bit);
        FPicture->SetSize(W, H);
        for (int y = 0; y < H; ++y)
            std::fill_n(FPicture->Row24(y), W, key);
        // Points are shifted into picture coordinates, and the caller's list stays shifted. With
        // the pen cleared only the polygon's interior is painted.
        Points.Offset(-b.Left, -b.Top);
        TCanvas& canvas = FPicture->Canvas();
        canvas.Pen.Style = psClear;
        canvas.Brush.Color = fillColour;
        canvas.Brush.Style = bsSolid;
        canvas.Polygon(Points.Points());
        canvas.Pen.Style = psSolid;
        TBitmap& source = rows.Rows();
        // Each painted pixel takes the parent pixel under it and the rest keep the key colour. A
        // parent pixel equal to the paint colour is harmless, because the test reads the picture,
        // not the parent.
        for (int y = 0; y < H; ++y) {
            TRGBTriple* row = FPicture->Row24(y);
            const TRGBTriple* from = source.Row24(b.Top + y) + b.Left;
            for (int x = 0; x < W; ++x)
                if (SameTriple(row[x], fill))
                    row[x] = from[x];
        }
        TrimTransparentEdges();
        BuildMask();
        // The parent is converted and written only after the trim and mask, the last steps that
        // can raise.
        rows.Writable();
        FillParentHole(BackgroundColour);
    });
}

// ---- Pasted picture ----------------------------------------------------------------------------------

std::unique_ptr<TBitmapPictureSelection> TBitmapPictureSelection::CreateSelection(TBitmap* ParentBitmap,
                                                                                  const TBitmap* Picture, TPoint TopLeft,
                                                                                  TColor TransparentColour)
{
    return std::unique_ptr<TBitmapPictureSelection>(
        new TBitmapPictureSelection(ParentBitmap, Picture, TopLeft, TransparentColour));
}

TBitmapPictureSelection::TBitmapPictureSelection(TBitmap* ParentBitmap, const TBitmap* Picture, TPoint TopLeft,
                                                 TColor TransparentColour)
    : TPictureSelection(ParentBitmap)
{
    Creating([&] {
        // The parent is never written here. Bounds is TopLeft plus the picture's size and may lie
        // partly off the parent.
        if (!Picture)
            throw EPicSelectionError(kInvalidPicture);
        FIrregular = false;
        FTransparentColour = TransparentColour;
        if (TransparentColour >= 0) {
            FTransparent = true;
            CreateMask();
        }
        FPicture->AssignBitmap(*Picture);
        FBounds = ::Bounds(TopLeft.X, TopLeft.Y, FPicture->Width(), FPicture->Height());
        // The trim moves Bounds by the rows and columns it removes.
        if (TransparentColour >= 0) {
            TrimTransparentEdges();
            BuildMask();
        }
    });
}

// ---- Magic wand --------------------------------------------------------------------------------------

std::unique_ptr<TMagicWandPictureSelection> TMagicWandPictureSelection::CreateSelection(TBitmap* ParentBitmap,
                                                                                        TPoint StartPoint,
                                                                                        int32_t Tolerance,
                                                                                        TColor BackgroundColour)
{
    return std::unique_ptr<TMagicWandPictureSelection>(
        new TMagicWandPictureSelection(ParentBitmap, StartPoint, Tolerance, BackgroundColour));
}

namespace {

// Grows the 4-connected area around the seed whose colours lie within Tolerance of the seed's, in
// horizontal runs. Visited items start True (pending) and become False when reached; Area receives
// the inclusive bounds of the reached pixels.
void GrowWandArea(TBitmap& Picture, TPoint Seed, int32_t Tolerance, TBool2DArray& Visited, TRect& Area)
{
    const int W = Picture.Width(), H = Picture.Height();
    std::vector<const TRGBTriple*> rows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y)
        rows[size_t(y)] = Picture.Row24(y);
    // Seed must lie inside the picture; the wand constructor checks this before calling.
    const TRGBTriple seed = rows[size_t(Seed.Y)][Seed.X];
    auto matches = [&](const TRGBTriple& p) { return TriplesWithinTolerance(Tolerance, p, seed); };
    Area = {Seed.X, Seed.Y, Seed.X, Seed.Y};
    TPixelPosList stack;
    stack.Push(Seed.X, Seed.Y);
    while (stack.Count() > 0) {
        const int x = stack.LastX(), y = stack.LastY();
        stack.DeleteLast();
        bool* pending = Visited.Row(y);
        // A pixel pushed twice, or covered by another run since it was pushed, is skipped.
        if (!pending[x])
            continue;
        const TRGBTriple* row = rows[size_t(y)];
        // The run grows both ways over pending, matching pixels. With matches at x = 3..7 and the
        // seed at 5, l = 3 and r = 7, and items 3..7 become False.
        int l = x, r = x;
        while (l > 0 && pending[l - 1] && matches(row[l - 1]))
            --l;
        while (r < W - 1 && pending[r + 1] && matches(row[r + 1]))
            ++r;
        std::fill(pending + l, pending + r + 1, false);
        Area.Left = std::min(Area.Left, l);
        Area.Right = std::max(Area.Right, r);
        Area.Top = std::min(Area.Top, y);
        Area.Bottom = std::max(Area.Bottom, y);
        // Only the first pixel of each pending matching stretch above and below l..r is pushed.
        // Its own scan later widens that run, possibly past l..r.
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= H)
                continue;
            const bool* next = Visited.Row(ny);
            const TRGBTriple* nrow = rows[size_t(ny)];
            bool inRun = false;
            for (int i = l; i <= r; ++i) {
                const bool take = next[i] && matches(nrow[i]);
                if (take && !inRun)
                    stack.Push(i, ny);
                inRun = take;
            }
        }
    }
}

} // namespace

TMagicWandPictureSelection::TMagicWandPictureSelection(TBitmap* ParentBitmap, TPoint StartPoint, int32_t Tolerance,
                                                       TColor BackgroundColour)
    : TPictureSelection(ParentBitmap)
{
    Creating([&] {
        FIrregular = true;
        CreateMask();
        TBitmap& parent = *FParentBitmap;
        if (StartPoint.X < 0 || StartPoint.X >= parent.Width() || StartPoint.Y < 0 || StartPoint.Y >= parent.Height())
            throw EPicSelectionError(kInvalidStart);
        TParentRows rows(parent);
        TBool2DArray visited;
        visited.SetSize(parent.Width(), parent.Height());
        visited.Fill(true);
        TRect area;
        // Any failure while growing becomes kWandError, which Creating then wraps.
        try {
            GrowWandArea(rows.Rows(), StartPoint, Tolerance, visited, area);
        } catch (...) {
            throw Exception(kWandError);
        }
        // Area is inclusive. Area (3,2)-(7,4) becomes (3,2)-(8,5), a 5x3 picture.
        ++area.Right;
        ++area.Bottom;
        FBounds = area;
        TColor unused;
        // The key must be absent from the parent within area, so key pixels in the picture are
        // exactly the masked ones.
        if (!FindUnusedColourInRect(rows.Rows(), area, unused))
            throw EPicSelectionError(kNoTransparentColour);
        FTransparentColour = unused;
        const int W = area.Width(), H = area.Height();
        FPicture->SetSize(0, 0);
        FPicture->SetPixelFormat(pf24bit);
        FPicture->SetSize(W, H);
        FMask->SetSize(W, H);
        // Lifting: the reached pixels move into the picture and leave the hole colour behind.
        TBitmap& target = rows.Writable();
        const TRGBTriple key = ColorToTriple(unused), hole = HoleTriple(BackgroundColour);
        for (int y = 0; y < H; ++y) {
            const bool* reached = visited.Row(area.Top + y) + area.Left;
            TRGBTriple* from = target.Row24(area.Top + y) + area.Left;
            TRGBTriple* to = FPicture->Row24(y);
            bool* masked = FMask->Row(y);
            for (int x = 0; x < W; ++x) {
                // Items still True were never reached, so they are masked and painted with the
                // key. Items that turned False were reached: their pixel moves into the picture
                // and the parent gets the hole colour.
                masked[x] = reached[x];
                if (reached[x]) {
                    to[x] = key;
                } else {
                    to[x] = from[x];
                    from[x] = hole;
                }
            }
        }
    });
}

// ---- Snapshot ----------------------------------------------------------------------------------------

TCVCompactSelection::TCVCompactSelection(const TPictureSelection* Selection) { Assign(Selection); }

void TCVCompactSelection::Assign(const TPictureSelection* Selection)
{
    // The pixels are copied, so later effects on the selection do not reach the snapshot. Without
    // a mask the colour is stored as -1 even when the selection holds one.
    if (!Selection)
        throw EPicSelectionError(kInvalidSelection);
    auto copy = std::make_shared<TBitmap>();
    CopyBitmap(Selection->Picture(), *copy);
    Picture = std::move(copy);
    Left = Selection->Bounds().Left;
    Top = Selection->Bounds().Top;
    TransparentColour = Selection->HasMask() ? Selection->TransparentColour() : -1;
}

void TCVCompactSelection::Take(TPictureSelection& Selection)
{
    // The picture is moved, not copied; the selection is left empty and is meant to be dropped.
    Picture = Selection.TakePicture();
    Left = Selection.Bounds().Left;
    Top = Selection.Bounds().Top;
    TransparentColour = Selection.HasMask() ? Selection.TransparentColour() : -1;
}
