/*
 * Keeps a floating piece of picture (FPicture, a 24-bit bitmap that may be shared with the
 * clipboard) placed by FBounds over a parent bitmap, with an optional mask in which True marks the
 * pixels that equal FTransparentColour and so are left out. SetPicture and Rotate trim transparent
 * edges first and then build the mask, so the mask always matches the final picture size. Drawing,
 * pasting and hole filling copy or paint only unmasked pixels. The outline is cached per zoom, and
 * setting FOutlineZoom to -1 forces a retrace. Before callbacks that may destroy the object,
 * Changed and the ants code take a weak_ptr to FAlive and check it afterwards.
 */
#include "image/PicSelection.h"

#include "image/BitmapUtils.h"
#include "image/SelectionClipboard.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// The %s is filled with a reason such as kInvalidParent.
const char* const kSelectionCreateError = "There was an error creating selection. %s";
const char* const kNoTransparentColour = "Unable not find a suitable transparent colour";

namespace {
const char* const kInvalidParent = "Parent Bitmap is invalid";
const char* const kMaskError = "Error creating selection MaskArray";
} // namespace

// ---- Creation and state ----------------------------------------------------------------------------

TPictureSelection::TPictureSelection(TBitmap* ParentBitmap)
    : FParentBitmap(ParentBitmap), FPicture(std::make_shared<TEffectsBitmap>()),
      FOutline(std::make_unique<TPicSelectionPoints>())
{
    // A null or empty parent is refused before anything uses it.
    if (IsGraphicEmpty(ParentBitmap))
        throw EPicSelectionError(Format(kSelectionCreateError, kInvalidParent));
    FPicture->SetPixelFormat(pf24bit);
}

TPictureSelection::~TPictureSelection()
{
    // A picture the clipboard shares is swapped out rather than resized, so the clipboard's copy
    // survives the destructor.
    ClearSelection();
    FParentBitmap = nullptr;
}

void TPictureSelection::Changed()
{
    // A copy: the handler may destroy the selection, and with it OnChange.
    if (const auto handler = OnChange)
        handler(this);
}

void TPictureSelection::ClearSelection()
{
    // A picture shared with the clipboard is left to it.
    if (FPicture.use_count() > 1)
        ReplacePicture(false);
    else
        FPicture->SetSize(0, 0);
    FBounds.Right = FBounds.Left; // the bounds keep the picture's size
    FBounds.Bottom = FBounds.Top;
    FOutline->Clear();
    if (FMask)
        FMask->Clear();
    FAntsTimer.reset();
    // Zoom values below 1 never reach the cache, so -1 can never match and the next UpdateOutline
    // must rebuild the outline.
    FOutlineZoom = -1;
    Moving = false;
}

void TPictureSelection::Assign(const TPictureSelection* Source)
{
    if (!Source || Source == this)
        return;
    FIrregular = Source->FIrregular;
    FParentBitmap = Source->FParentBitmap;
    CopyBitmap(*Source->FPicture, *FPicture);
    FBounds = Source->FBounds;
    // Without a source mask ours is freed, so PointInSelection and DrawOnto treat the whole
    // rectangle as opaque.
    if (Source->FMask) {
        CreateMask();
        FMask->Assign(Source->FMask.get());
    } else {
        FreeMask();
    }
    FTransparent = Source->FTransparent;
    FTransparentColour = Source->FTransparentColour;
    FOutline->Assign(Source->FOutline.get());
    FOutlineZoom = Source->FOutlineZoom;
    FAntsPhase = Source->FAntsPhase;
    // The handler is copied as well, so both selections notify the same receiver.
    OnChange = Source->OnChange;
}

void TPictureSelection::SetPicture(const TBitmap* Bitmap, TPoint TopLeft, TColor TransparentColour)
{
    if (!Bitmap)
        return;
    // Our own picture as the source: take it aside before it is cleared.
    TBitmap own;
    // ClearSelection would size our picture to 0 x 0 when it is not shared, and that would wipe
    // the source before AssignBitmap reads it.
    if (Bitmap == FPicture.get()) {
        CopyBitmap(*FPicture, own);
        Bitmap = &own;
    }
    ClearSelection();
    FIrregular = false;
    FPicture->AssignBitmap(*Bitmap);
    FBounds = ::Bounds(TopLeft.X, TopLeft.Y, FPicture->Width(), FPicture->Height());
    FTransparentColour = TransparentColour;
    // A negative colour, such as the -1 tag used for the clipboard, means no transparency.
    // Trimming comes before BuildMask because it changes the picture size.
    FTransparent = TransparentColour >= 0;
    if (FTransparent) {
        CreateMask();
        TrimTransparentEdges();
        BuildMask();
    } else {
        FreeMask();
    }
}

bool TPictureSelection::CopyToClipboard(bool Share)
{
    try {
        ISelectionClipboard* clipboard = SelectionClipboard();
        if (!clipboard || FPicture->Empty())
            return false;
        // The tag is -1 for an unmasked picture and otherwise the key colour, so the receiver can
        // rebuild transparency.
        const TColor tag = FMask ? FTransparentColour : -1;
        if (Share && FPicture->PixelFormat() == pf24bit) {
            // Drawing a 24-bit picture back converts nothing, so the clipboard's picture stays as it is.
            clipboard->ShareBitmap(FPicture, tag);
        } else if (FMask && FPicture->PixelFormat() != pf24bit) {
            // A masked picture in another format goes over as a 24-bit copy, while FPicture keeps
            // its own format.
            TBitmap copy;
            CopyBitmap(*FPicture, copy);
            copy.SetPixelFormat(pf24bit);
            clipboard->CopyBitmap(copy, tag);
        } else {
            // The clipboard keeps a copy of its own.
            clipboard->CopyBitmap(*FPicture, tag);
        }
        return true;
    } catch (...) {
        // Any failure, including one raised by the clipboard, is reported only as false.
        return false;
    }
}

// Returns the previous picture; anyone still holding that pointer keeps the old pixels.
std::shared_ptr<TEffectsBitmap> TPictureSelection::ReplacePicture(bool CopyPixels)
{
    auto fresh = std::make_shared<TEffectsBitmap>();
    if (CopyPixels)
        CopyBitmap(*FPicture, *fresh);
    else
        fresh->SetPixelFormat(pf24bit);
    // The progress handlers are the owner's: they stay with the selection.
    fresh->OnProgressStart = std::exchange(FPicture->OnProgressStart, nullptr);
    fresh->OnProgress = std::exchange(FPicture->OnProgress, nullptr);
    fresh->OnProgressEnd = std::exchange(FPicture->OnProgressEnd, nullptr);
    return std::exchange(FPicture, std::move(fresh));
}

// Hands the current picture over and leaves an empty 24-bit one; the bounds and mask are not
// touched.
std::shared_ptr<const TBitmap> TPictureSelection::TakePicture() { return ReplacePicture(false); }

// Copy-on-write: a shared picture is duplicated before callers change pixels, so the clipboard's
// copy is not altered.
void TPictureSelection::OwnPicture()
{
    if (FPicture.use_count() > 1)
        ReplacePicture(true);
}

void TPictureSelection::SetTransparentColour(TColor Colour)
{
    // Masked pixels are repainted in the new colour, so a later BuildMask still finds them.
    if (Colour == FTransparentColour)
        return;
    FTransparentColour = Colour;
    if (FMask)
        FillMaskedArea(FPicture.get(), FMask.get(), Colour);
}

void TPictureSelection::CreateMask()
{
    if (!FMask)
        FMask = std::make_unique<TBool2DArray>();
}

// ---- Placement -------------------------------------------------------------------------------------

void TPictureSelection::MoveTo(int32_t X, int32_t Y)
{
    // Width and height stay fixed; only the offset changes.
    if (X != FBounds.Left)
        FBounds = OffsetRect(FBounds, X - FBounds.Left, 0);
    if (Y != FBounds.Top)
        FBounds = OffsetRect(FBounds, 0, Y - FBounds.Top);
}

void TPictureSelection::MoveBy(int32_t DX, int32_t DY) { FBounds = OffsetRect(FBounds, DX, DY); }

// Example: at FOutlineZoom 2, a masked pixel whose left neighbour is unmasked counts as inside,
// while at zoom 3 it does not. Note that -1, the uncached state, counts as low zoom.
bool TPictureSelection::PointInSelection(int32_t X, int32_t Y) const
{
    if (!PtInRect(FBounds, {X, Y}))
        return false;
    if (!FMask)
        return true;
    const int x = X - FBounds.Left, y = Y - FBounds.Top;
    const TBool2DArray& m = *FMask;
    // Where the mask is smaller than the bounds, the uncovered positions count as outside.
    if (!m.ValidIndex(x, y))
        return false;
    if (!m.Item(x, y))
        return true;
    if (FOutlineZoom >= 3)
        return false;
    // One pixel of grace around thin shapes at low zoom.
    return (x > 0 && !m.Item(x - 1, y)) || (y > 0 && !m.Item(x, y - 1)) || (x < m.Width - 1 && !m.Item(x + 1, y)) ||
           (y < m.Height - 1 && !m.Item(x, y + 1));
}

// ---- Drawing and pasting ---------------------------------------------------------------------------

void TPictureSelection::DrawOnto(TBitmap& Target, const TRect& Clip)
{
    TRect inside;
    // Clip is Target's rectangle in picture coordinates. Example: with FBounds (10,10,30,30) and
    // Clip (0,0,20,20) on a 20 x 20 target, inside is (10,10,20,20), sx is 0 and dx is 10.
    if (!IntersectRect(inside, FBounds, Clip) || FPicture->Empty() || Target.Empty())
        return;
    // Only what lands on Target.
    const TRect targetArea = ::Bounds(Clip.Left, Clip.Top, Target.Width(), Target.Height());
    if (!IntersectRect(inside, inside, targetArea))
        return;
    // The check runs before Target is converted, so a bad mask raises an error before anything
    // changes.
    CheckMaskCovers(FMask.get(), FPicture->Width(), FPicture->Height());
    if (Target.PixelFormat() != pf24bit)
        Target.SetPixelFormat(pf24bit);
    const int sx = inside.Left - FBounds.Left, dx = inside.Left - Clip.Left, w = inside.Width();
    for (int y = inside.Top; y < inside.Bottom; ++y) {
        const int sy = y - FBounds.Top;
        const TRGBTriple* src = FPicture->Row24(sy) + sx;
        TRGBTriple* dst = Target.Row24(y - Clip.Top) + dx;
        if (!FMask) {
            std::memcpy(dst, src, size_t(w) * sizeof(TRGBTriple));
            continue;
        }
        const bool* masked = FMask->Row(sy) + sx;
        for (int x = 0; x < w; ++x)
            if (!masked[x])
                dst[x] = src[x];
    }
}

void TPictureSelection::UpdateOutline(const TRect& R, int32_t Zoom)
{
    if (Zoom < 1)
        return;
    // With the same zoom only the origin moves, and the traced polygons are reused.
    if (Zoom == FOutlineZoom) {
        FOutline->SetOrigin(R.TopLeft());
        return;
    }
    FOutlineZoom = Zoom;
    FOutline->Clear();
    // Only a masked irregular or transparent selection is traced; any other case outlines the
    // plain rectangle.
    if ((FIrregular || FTransparent) && FMask) {
        TraceMaskOutline(*FMask, Zoom, *FOutline);
        FOutline->SetOrigin(R.TopLeft());
    } else {
        FOutline->SetOrigin(R.TopLeft());
        FOutline->AddPolygon()->SetFromRect(R);
    }
}

void TPictureSelection::DrawOutline(TBitmap& Target, TPoint Origin, TRect R, int32_t Zoom)
{
    if (Zoom < 1)
        return;
    // R is made relative to Origin, the point where Target's top-left lies.
    UpdateOutline(OffsetRect(R, -Origin.X, -Origin.Y), Zoom);
    FOutline->DrawDashes(Target, FAntsPhase);
}

void TPictureSelection::DrawOutline(QImage& Target, TPoint Origin, TRect R, int32_t Zoom)
{
    if (Zoom < 1)
        return;
    UpdateOutline(OffsetRect(R, -Origin.X, -Origin.Y), Zoom);
    FOutline->DrawDashes(Target, FAntsPhase);
}

void TPictureSelection::PasteInto(TBitmap* Target)
{
    // Nothing is done when the selection lies wholly to the right of or below the target, or when
    // its right or bottom edge is negative.
    if (!Target || Target->Width() <= FBounds.Left || Target->Height() <= FBounds.Top || FBounds.Right < 0 ||
        FBounds.Bottom < 0)
        return;
    // DrawMaskedBitmap switches Target to 24-bit. An unmasked selection on a target of another
    // format is drawn through the canvas instead, which keeps that format.
    if (FMask || Target->PixelFormat() == pf24bit)
        DrawMaskedBitmap(FPicture.get(), Target, FBounds.Left, FBounds.Top, FMask.get());
    else
        Target->Canvas().Draw(FBounds.Left, FBounds.Top, *FPicture);
}

bool TPictureSelection::ParentUniformUnder(std::optional<TRGBTriple>& Colour) const
{
    // Cleared first, so Colour is empty whenever false is returned.
    Colour.reset();
    if (!FParentBitmap || FPicture->PixelFormat() != pf24bit)
        return false;
    return UniformUnderMask(*FParentBitmap, FPicture->Width(), FPicture->Height(), FBounds.Left, FBounds.Top,
                            FMask.get(), Colour);
}

// ---- Marching ants ---------------------------------------------------------------------------------

void TPictureSelection::StartMarchingAnts(bool Immediately)
{
    // The old timer is destroyed before the new one is created, so two timers never tick at once.
    FAntsTimer.reset();
    FAntsTimer = CreateAntsTimer(kAntsInterval, [this] { AntsTick(); });
    if (Immediately) {
        const std::weak_ptr<int> alive = FAlive;
        AntsTick();
        if (alive.expired())
            return;
    }
    if (FAntsTimer) // the tick's handler may have stopped the ants
        FAntsTimer->SetEnabled(true);
}

void TPictureSelection::StopMarchingAnts() { FAntsTimer.reset(); }

void TPictureSelection::AntsTick()
{
    const std::weak_ptr<int> alive = FAlive;
    Changed();
    if (alive.expired()) // the change handler destroyed the selection
        return;
    // The phase cycles through 0..5 and shifts the dash pattern on each tick.
    FAntsPhase = (FAntsPhase + 1) % 6;
}

// ---- Effects ---------------------------------------------------------------------------------------

void TPictureSelection::AfterToneEffect()
{
    // A tone effect can turn an unmasked pixel into the key colour, so a fresh colour unused by
    // unmasked pixels is chosen and the masked pixels are repainted with it.
    if (FMask)
        PickTransparentColour();
}

void TPictureSelection::GreyScale()
{
    FPicture->GreyScale(FMask.get());
    if (FMask)
        SetTransparentColour(clRed); // no grey pixel is pure red
}

void TPictureSelection::Negative()
{
    // Every pixel is inverted, masked ones included, so the key is inverted the same way. For
    // example, key (255,0,0) becomes (0,255,255).
    FPicture->Negative(nullptr);
    if (FMask)
        FTransparentColour = RGB(uint8_t(255 - RedOf(FTransparentColour)), uint8_t(255 - GreenOf(FTransparentColour)),
                                 uint8_t(255 - BlueOf(FTransparentColour)));
}

void TPictureSelection::Flip()
{
    // Pixels move but keep their colours, so the mask is rebuilt from the key and the outline is
    // retraced.
    FPicture->Flip();
    if (FMask)
        BuildMask();
    FOutlineZoom = -1;
}

void TPictureSelection::Mirror()
{
    FPicture->Mirror();
    if (FMask)
        BuildMask();
    FOutlineZoom = -1;
}

void TPictureSelection::Brighten(int Percent)
{
    // Values that cannot change any pixel return early here and in the effects below, so no
    // transparent colour is re-picked for nothing.
    if (Percent == 0)
        return;
    FPicture->Brighten(Percent, FMask.get());
    AfterToneEffect();
}

void TPictureSelection::GammaCorrect(double Gamma)
{
    if (Gamma == 1.0 || std::isnan(Gamma))
        return;
    FPicture->GammaCorrect(FMask.get(), Gamma);
    AfterToneEffect();
}

void TPictureSelection::Blur(double Radius)
{
    if (Radius == 0.0 || std::isnan(Radius))
        return;
    FPicture->Blur(FMask.get(), Radius);
    AfterToneEffect();
}

void TPictureSelection::AdjustRGB(int RedPercent, int GreenPercent, int BluePercent)
{
    if (RedPercent == 0 && GreenPercent == 0 && BluePercent == 0)
        return;
    FPicture->AdjustRGB(RedPercent, GreenPercent, BluePercent, FMask.get());
    AfterToneEffect();
}

void TPictureSelection::Rotate(int Degrees)
{
    if (Degrees <= 0)
        return;
    // The selection changes only once the picture has turned.
    const bool hadMask = FMask != nullptr;
    TColor colour = FTransparentColour;
    // An unmasked picture needs a colour that no pixel uses, which fills the corners the turn
    // uncovers and then becomes the key.
    if (!hadMask && !FindUnusedColour(*FPicture, nullptr, colour))
        throw EPicSelectionError(kNoTransparentColour);
    FPicture->Rotate(Degrees, colour);
    if (!hadMask) {
        FIrregular = true;
        CreateMask();
        FTransparentColour = colour;
    }
    TrimTransparentEdges();
    BuildMask();
    // Trimming returns early when content touches all edges, yet the turn has still changed the
    // size, so the bounds are set here.
    FBounds.Right = FBounds.Left + FPicture->Width();
    FBounds.Bottom = FBounds.Top + FPicture->Height();
    FOutlineZoom = -1;
}

// ---- Mask, trim and hole -----------------------------------------------------------------------------

void TPictureSelection::PickTransparentColour()
{
    TColor colour;
    // Masked pixels are skipped because they hold the old key colour.
    if (!FindUnusedColour(*FPicture, FMask.get(), colour))
        throw EPicSelectionError(kNoTransparentColour);
    SetTransparentColour(colour);
}

void TPictureSelection::BuildMask()
{
    // An empty picture raises an error instead of leaving a 0 x 0 mask.
    if (FPicture->Empty())
        throw EPicSelectionError(kMaskError);
    CreateMask();
    const int W = FPicture->Width(), H = FPicture->Height();
    FMask->SetSize(W, H);
    const TRGBTriple key = ColorToTriple(FTransparentColour);
    for (int y = 0; y < H; ++y) {
        const TRGBTriple* row = FPicture->Row24(y);
        bool* masked = FMask->Row(y);
        for (int x = 0; x < W; ++x)
            masked[x] = SameTriple(row[x], key);
    }
}

void TPictureSelection::TrimTransparentEdges()
{
    if (FPicture->Empty())
        return;
    const int W = FPicture->Width(), H = FPicture->Height();
    const TRGBTriple key = ColorToTriple(FTransparentColour);
    // Example: in a 5-wide picture with content in columns 1..3 and rows 2..4, the result is a 3 x
    // 3 picture, with Left raised by 1 and Top raised by 2.
    int minX = W, maxX = -1, minY = -1, maxY = -1;
    for (int y = 0; y < H; ++y) {
        const TRGBTriple* row = FPicture->Row24(y);
        int first = 0;
        while (first < W && SameTriple(row[first], key))
            ++first;
        if (first == W)
            continue;
        int last = W - 1;
        // No bound check is needed, because first marks a non-key pixel in this row.
        while (SameTriple(row[last], key))
            --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY < 0)
            minY = y;
        maxY = y;
    }
    // A single row or column of content is left untrimmed.
    if (minY < 0 || minY >= maxY || minX >= maxX)
        return; // no content, or content in one row or one column
    if (minX < 1 && maxX >= W - 1 && minY < 1 && maxY >= H - 1)
        return; // content on all four edges
    TBitmap trimmed(maxX - minX + 1, maxY - minY + 1, pf24bit);
    for (int y = minY; y <= maxY; ++y)
        std::memcpy(trimmed.Row24(y - minY), FPicture->Row24(y) + minX, size_t(trimmed.Width()) * sizeof(TRGBTriple));
    // Left and Top shift by the cut amount, so the content stays where it was on the parent.
    CopyBitmap(trimmed, *FPicture);
    FBounds.Left += minX;
    FBounds.Top += minY;
    FBounds.Right = FBounds.Left + FPicture->Width();
    FBounds.Bottom = FBounds.Top + FPicture->Height();
}

void TPictureSelection::FillParentHole(TColor Colour)
{
    if (!FParentBitmap || FPicture->Empty())
        return;
    // The check comes before the parent is converted, so a mask that is too small raises an error
    // with the parent untouched.
    CheckMaskCovers(FMask.get(), FPicture->Width(), FPicture->Height());
    TBitmap& parent = *FParentBitmap;
    // Only the part of the selection that lies on the parent.
    TRect area;
    if (!IntersectRect(area, FBounds, Rect(0, 0, parent.Width(), parent.Height())))
        return;
    if (parent.PixelFormat() != pf24bit)
        parent.SetPixelFormat(pf24bit);
    // ColorToRGB turns Colour into a plain RGB value before its bytes are taken.
    const TRGBTriple colour = ColorToTriple(ColorToRGB(Colour));
    const int sx = area.Left - FBounds.Left;
    for (int y = area.Top; y < area.Bottom; ++y) {
        TRGBTriple* dst = parent.Row24(y) + area.Left;
        // Without a mask the whole overlapping rectangle is painted.
        const bool* masked = FMask ? FMask->Row(y - FBounds.Top) + sx : nullptr;
        for (int x = 0; x < area.Width(); ++x)
            if (!masked || !masked[x])
                dst[x] = colour;
    }
}
