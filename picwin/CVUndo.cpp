// The undo list and the picture undo steps.
#include "picwin/CVUndo.h"

#include "image/BitmapUtils.h"
#include "image/PictureTiles.h"
#include "image/SelectionKinds.h"
#include "picwin/PictureScrollBx.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <new>

// Messages of the errors the undo code throws; the last is a format whose %s receives the message
// of whatever failure a step raised.
const char* const kUndoParentInvalid = "Parent Object is invalid";
const char* const kUndoParentNotPicture = "Parent Object must be a picture child window";
const char* const kUndoFailed = "Undo Error. %s";

// ---- Framework ------------------------------------------------------------------------------------

TCVBaseUndoAction::TCVBaseUndoAction(IUndoParent* Parent) : FParent(Parent)
{
    // A step cannot exist without a parent: the exception leaves the constructor, so no action
    // object is ever built for a null parent.
    if (!Parent)
        throw ECVUndoActionError(kUndoParentInvalid);
}

TCVBaseUndoAction::~TCVBaseUndoAction() { FParent = nullptr; }

TCVUndoActionFactory::TCVUndoActionFactory(IUndoParent* Parent) : FParent(Parent) {}

TCVUndoActionFactory::~TCVUndoActionFactory() { Clear(); }

// Builds a step through the class function with this list's parent and inserts it at the front, so
// index 0 is always the newest step and the one Undo runs. Example: MaxActions 3 with three steps
// held gives four, and the oldest is popped from the back; MaxActions 0 or below still keeps one.
TCVBaseUndoAction* TCVUndoActionFactory::AddAction(TCVUndoActionClass ActionClass)
{
    std::unique_ptr<TCVBaseUndoAction> action = ActionClass(FParent);
    TCVBaseUndoAction* result = action.get();
    FList.insert(FList.begin(), std::move(action));
    // The new step always stays, whatever MaxActions says: the caller is about to fill it.
    while (Count() > std::max(MaxActions, 1))
        FList.pop_back();
    return result;
}

// An index outside the list is ignored without error.
void TCVUndoActionFactory::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FList.erase(FList.begin() + Index);
}

void TCVUndoActionFactory::Clear() { FList.clear(); }

size_t TCVUndoActionFactory::HeldBytes() const
{
    size_t bytes = 0;
    for (const auto& action : FList)
        bytes += action->HeldBytes();
    return bytes;
}

// Out-of-range indexes give nullptr rather than throwing.
TCVBaseUndoAction* TCVUndoActionFactory::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? FList[size_t(Index)].get() : nullptr;
}

bool TCVUndoActionFactory::Undo()
{
    // Returns false when there is no step or while a step is already running, for example when
    // something the step triggers calls Undo again.
    if (FUndoing || FList.empty())
        return false;
    // Out of the list before it runs: whatever happens meanwhile cannot run it a second time.
    std::unique_ptr<TCVBaseUndoAction> action = std::move(FList.front());
    FList.erase(FList.begin());

    // Sets the flag and the wait cursor for the run and takes both back in its destructor, also
    // when the step throws, so a failed undo neither leaves the cursor busy nor blocks later
    // undos.
    struct TUndoScope {
        bool& Undoing;
        explicit TUndoScope(bool& Flag) : Undoing(Flag)
        {
            Undoing = true;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~TUndoScope()
        {
            QGuiApplication::restoreOverrideCursor();
            Undoing = false;
        }
    } scope(FUndoing);

    // Every failure leaves as ECVUndoActionError: the step's own errors pass unchanged, and others
    // have their message wrapped in the failure format. Either way the step is already out of the
    // list and is destroyed with it.
    try {
        action->Undo();
    } catch (const ECVUndoActionError&) {
        throw;
    } catch (const Exception& e) {
        throw ECVUndoActionError(Format(kUndoFailed, e.Message));
    } catch (const std::bad_alloc&) {
        throw ECVUndoActionError(Format(kUndoFailed, "Out of memory"));
    } catch (const std::exception& e) {
        throw ECVUndoActionError(Format(kUndoFailed, e.what()));
    }
    return true;
}

// ---- Picture steps ----------------------------------------------------------------------------------

namespace {

// Picture steps need a window that can take them back: a parent that is no IUndoTarget makes the
// step's construction throw.
IUndoTarget* PictureWindowOf(IUndoParent* Parent)
{
    auto* window = dynamic_cast<IUndoTarget*>(Parent);
    if (!window)
        throw ECVUndoActionError(kUndoParentNotPicture);
    return window;
}

} // namespace

TCVPicUndoAction::TCVPicUndoAction(IUndoParent* Parent)
    : TCVBaseUndoAction(Parent), FWindow(PictureWindowOf(Parent))
{
}

// Runs Restore between the window's wait calls and inside a view update. Restore collects in flags
// what it changed, and listeners hear of it only after the view updates again; on success the
// modified mark returns to the WasModified the step kept.
void TCVPicUndoAction::Undo()
{
    IUndoTarget& window = Window();
    window.BeginWait();
    struct TWaitScope {
        IUndoTarget& Window;
        ~TWaitScope() { Window.EndWait(); }
    } wait{window};

    TPictureScrollBox& view = window.PictureScrollBox();
    TPictureChanges flags = 0;
    view.BeginUpdate();
    try {
        Restore(window, flags);
    } catch (...) {
        // The view repaints again and listeners learn what did change before the failure; the
        // picture is no longer what it was, so it counts as modified.
        try {
            view.EndUpdate();
            window.Changed(flags, true);
        } catch (...) {
        }
        throw;
    }
    view.EndUpdate();
    window.Changed(flags, false);
    window.SetModified(WasModified);
}

// ---- Changed rectangle ---------------------------------------------------------------------------------

namespace {

// Bytes compared per memcmp call before the search narrows down byte by byte.
constexpr size_t kCompareBlock = 256;

// The index of the first byte below N where A and B differ, or N.
size_t FirstDifference(const uint8_t* A, const uint8_t* B, size_t N)
{
    size_t i = 0;
    // Whole equal blocks are skipped first, then the byte loop finds the exact spot. Example:
    // N=600 with the first difference at 300: block 0–255 is equal, block 256–511 is not, so the
    // byte loop stops at 300.
    while (i + kCompareBlock <= N && std::memcmp(A + i, B + i, kCompareBlock) == 0)
        i += kCompareBlock;
    while (i < N && A[i] == B[i])
        ++i;
    return i;
}

// One past the last byte below N where A and B differ, or 0.
size_t LastDifferenceEnd(const uint8_t* A, const uint8_t* B, size_t N)
{
    // Works backward the same way. Example: N=600 with the last difference at 100: block 344–599
    // is equal, so end becomes 344; block 88–343 differs, and the byte loop stops at end=101.
    size_t end = N;
    while (end >= kCompareBlock && std::memcmp(A + end - kCompareBlock, B + end - kCompareBlock, kCompareBlock) == 0)
        end -= kCompareBlock;
    while (end > 0 && A[end - 1] == B[end - 1])
        --end;
    return end;
}

} // namespace

// Returns false when the bitmaps cannot be compared (format or size differ, or neither 24 nor 32
// bit). Returns true with an empty rectangle when nothing differs or there are no pixels.
// Otherwise it returns the smallest rectangle, with right and bottom exclusive, that holds every
// differing byte.
bool FindChangedRect(const TBitmap& A, const TBitmap& B, TRect& Changed)
{
    Changed = Rect(0, 0, 0, 0);
    if (A.PixelFormat() != B.PixelFormat() || A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    if (A.PixelFormat() != pf24bit && A.PixelFormat() != pf32bit)
        return false;
    const int w = A.Width(), h = A.Height();
    if (w <= 0 || h <= 0 || !A.Bits() || !B.Bits())
        return true;
    const size_t pixelBytes = A.PixelFormat() == pf24bit ? 3 : 4;
    const size_t rowBytes = size_t(w) * pixelBytes; // the padding at the end of a row is no pixel
    const uint8_t* bitsA = A.Bits();
    const uint8_t* bitsB = B.Bits();
    const size_t strideA = size_t(A.RowBytes()), strideB = size_t(B.RowBytes());
    auto rowA = [&](int y) { return bitsA + size_t(y) * strideA; };
    auto rowB = [&](int y) { return bitsB + size_t(y) * strideB; };

    int top = 0;
    while (top < h && std::memcmp(rowA(top), rowB(top), rowBytes) == 0)
        ++top;
    if (top == h)
        return true;
    // The downward search stops at top at the latest, and top is known to differ.
    int bottom = h - 1;
    while (bottom > top && std::memcmp(rowA(bottom), rowB(bottom), rowBytes) == 0)
        --bottom;

    // Each row is searched only outside the columns already known to differ.
    size_t first = rowBytes, end = 0;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = rowA(y);
        const uint8_t* b = rowB(y);
        // first only shrinks: each row is compared only before the current first, so a row that is
        // equal there leaves it unchanged.
        first = std::min(first, FirstDifference(a, b, first));
        // end only grows: the tail search starts at end, and a difference found past it moves end
        // to the byte after it. Example: rowBytes 30, end 9, a new difference at byte 20 returns
        // 12, so end becomes 21. Once end reaches rowBytes, no row is searched for it.
        if (end < rowBytes) {
            const size_t tail = LastDifferenceEnd(a + end, b + end, rowBytes - end);
            if (tail > 0)
                end += tail;
        }
    }
    // Bytes become pixels: first rounds down to its pixel, and the pixel of the last differing
    // byte, plus one, is the exclusive right. With 24 bit, first=6 and end=21 give left 2 and
    // right 20/3+1=7. end is at least 1 here because the top row differs.
    Changed = Rect(int32_t(first / pixelBytes), top, int32_t((end - 1) / pixelBytes + 1), bottom + 1);
    return true;
}

// ---- General step ------------------------------------------------------------------------------------

TCVPicGenUndoAction::~TCVPicGenUndoAction() { EndTiles(); }

// Drops every saved form of the picture except FBitmap: the tiles, the compacted rectangle and the
// put-back data. The setters call it first so that one form at a time is in use; they clear or
// reuse FBitmap themselves.
void TCVPicGenUndoAction::ForgetPicture()
{
    EndTiles();
    FTiles.reset();
    FCompacted = false;
    FCompactRect = Rect(0, 0, 0, 0);
    FPutBack = false;
    FPutBackColour.reset();
    FPutBackMask.reset();
}

// Hooks the tile store into the picture through UndoTiles so that drawing code such as
// SaveUndoTiles can save each tile before its first change. The picture is remembered so that it
// can be unhooked later.
void TCVPicGenUndoAction::BeginTiles(TEffectsBitmap& Picture)
{
    ForgetPicture();
    FBitmap.reset();
    FTiles = std::make_unique<TPictureTiles>(Picture);
    Picture.UndoTiles = FTiles.get();
    FTilesPicture = &Picture;
}

void TCVPicGenUndoAction::EndTiles()
{
    // Unhooks only while the picture still points at this step's tiles, so a hook set by a newer
    // step is left alone.
    if (FTilesPicture && FTilesPicture->UndoTiles == FTiles.get())
        FTilesPicture->UndoTiles = nullptr;
    FTilesPicture = nullptr;
}

void TCVPicGenUndoAction::SetBitmap(const TBitmap* Bitmap)
{
    ForgetPicture();
    if (!Bitmap) {
        FBitmap.reset();
        return;
    }
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    CopyBitmap(*Bitmap, *FBitmap);
}

void TCVPicGenUndoAction::TakeBitmap(std::unique_ptr<TBitmap> Bitmap)
{
    ForgetPicture();
    FBitmap = std::move(Bitmap);
}

// Shrinks a full copy to the rectangle that differs from Current and keeps the full size for
// Restore. Returns false when there is no copy, it is already compacted or the bitmaps cannot be
// compared. An unchanged picture leaves an empty rectangle and no bitmap at all.
bool TCVPicGenUndoAction::Compact(const TBitmap& Current)
{
    if (!FBitmap || FCompacted)
        return false;
    TRect changed;
    if (!FindChangedRect(*FBitmap, Current, changed))
        return false;
    std::unique_ptr<TBitmap> patch;
    if (!IsRectEmpty(changed)) {
        try {
            patch = std::make_unique<TBitmap>();
            patch->SetPixelFormat(FBitmap->PixelFormat());
            patch->SetSize(changed.Width(), changed.Height());
        } catch (...) {
            // Short of memory for the rectangle: the whole copy stays, undo works as before.
            return false;
        }
        const size_t pixelBytes = FBitmap->PixelFormat() == pf24bit ? 3 : 4;
        const size_t offset = size_t(changed.Left) * pixelBytes, length = size_t(changed.Width()) * pixelBytes;
        // Rows are copied byte for byte; FindChangedRect has already checked that both formats
        // match and are 24 or 32 bit.
        for (int y = 0; y < changed.Height(); ++y)
            std::memcpy(patch->ScanLine(y), FBitmap->ScanLine(changed.Top + y) + offset, length);
    }
    FFullWidth = FBitmap->Width();
    FFullHeight = FBitmap->Height();
    FCompactRect = changed;
    FBitmap = std::move(patch);
    FCompacted = true;
    return true;
}

size_t TCVPicGenUndoAction::HeldBytes() const
{
    size_t bytes = 0;
    // Bitmaps count whole rows including padding; the mask counts width times height.
    if (FBitmap)
        bytes += size_t(FBitmap->RowBytes()) * size_t(FBitmap->Height());
    if (FSelection)
        bytes += size_t(FSelection->Picture->RowBytes()) * size_t(FSelection->Picture->Height());
    if (FPutBackMask)
        bytes += size_t(FPutBackMask->Width) * size_t(FPutBackMask->Height);
    if (FTiles)
        bytes += FTiles->HeldBytes();
    return bytes;
}

void TCVPicGenUndoAction::SetSelection(const TPictureSelection* Selection)
{
    if (!Selection)
        FSelection.reset();
    else if (FSelection)
        FSelection->Assign(Selection);
    else
        FSelection = std::make_unique<TCVCompactSelection>(Selection);
}

void TCVPicGenUndoAction::TakeSelection(TPictureSelection& Selection)
{
    if (!FSelection)
        FSelection = std::make_unique<TCVCompactSelection>();
    FSelection->Take(Selection);
}

// Records the undo of putting a selection back: it holds no picture copy, only the selection, the
// mask taken from it and the colour that Restore fills under that mask when one was given.
void TCVPicGenUndoAction::TakePutBack(TPictureSelection& Selection, std::optional<TRGBTriple> Colour)
{
    TakeSelection(Selection);
    ForgetPicture();
    FBitmap.reset();
    FPutBack = true;
    FPutBackColour = Colour;
    FPutBackMask = Selection.TakeMask();
}

// Uses the first saved form present: tiles, then the compacted rectangle, then a full copy, then
// put-back data. After that it restores or removes the selection and fits the window if the size
// differs.
void TCVPicGenUndoAction::Restore(IUndoTarget& Window, TPictureChanges& Flags)
{
    TEffectsBitmap& picture = Window.PictureScrollBox().Bitmap();
    bool sizeChanged = false;
    if (FTiles) {
        EndTiles();
        // The size is compared before the tiles are put back, because putting them back can change
        // the picture's size.
        sizeChanged = FTiles->Width() != picture.Width() || FTiles->Height() != picture.Height();
        FTiles->Restore(picture);
        Flags |= pcPixels;
    } else if (FCompacted) {
        // Only the rectangle goes back; the rest of the picture is the copy's already.
        sizeChanged = FFullWidth != picture.Width() || FFullHeight != picture.Height();
        if (sizeChanged)
            picture.SetSize(FFullWidth, FFullHeight);
        if (FBitmap) {
            // With the same format, rows go straight to the rectangle's offset; otherwise the
            // patch is drawn through the canvas at the rectangle's corner.
            if (FBitmap->PixelFormat() == picture.PixelFormat()) {
                const size_t pixelBytes = FBitmap->PixelFormat() == pf24bit ? 3 : 4;
                const size_t offset = size_t(FCompactRect.Left) * pixelBytes;
                const size_t length = size_t(FCompactRect.Width()) * pixelBytes;
                for (int y = 0; y < FCompactRect.Height(); ++y)
                    std::memcpy(picture.ScanLine(FCompactRect.Top + y) + offset, FBitmap->ScanLine(y), length);
            } else {
                picture.Canvas().Draw(FCompactRect.Left, FCompactRect.Top, *FBitmap);
            }
        }
        Flags |= pcPixels;
    } else if (FBitmap) {
        sizeChanged = FBitmap->Width() != picture.Width() || FBitmap->Height() != picture.Height();
        picture.AssignBitmap(*FBitmap);
        Flags |= pcPixels;
    } else if (FPutBack && FSelection) {
        // The put-back wrote only where the selection lay, over pixels of one colour.
        if (FPutBackColour)
            FillUnderMask(picture, FSelection->Picture->Width(), FSelection->Picture->Height(), FSelection->Left,
                          FSelection->Top, FPutBackMask.get(), *FPutBackColour);
        Flags |= pcPixels;
    }
    if (FSelection) {
        const TPoint origin = Point(FSelection->Left, FSelection->Top);
        // An existing selection takes the saved pixels; otherwise a new one is made, and it is
        // flagged new only if the window really created it.
        if (TPictureSelection* selection = Window.Selection()) {
            selection->SetPicture(FSelection->Picture.get(), origin, FSelection->TransparentColour);
            Flags |= pcSelectionPixels;
        } else {
            Window.NewBitmapSelection(FSelection->Picture.get(), origin, FSelection->TransparentColour);
            if (Window.Selection())
                Flags |= pcSelectionNew;
        }
    } else if (Window.Selection()) {
        Window.RemoveSelection();
        Flags |= pcSelectionRemoved;
    }
    if (sizeChanged) {
        // The window is fitted to the restored picture only when its dimensions changed.
        Window.BestFit(picture.Width(), picture.Height());
        Flags |= pcWindowSize | pcPictureSize;
    }
}

// These steps hold no pixels: applying the same operation again takes it back. Scope chooses the
// picture, the selection or both, and the selection part is skipped when there is no selection.
void TCVPicRevUndoAction::Restore(IUndoTarget& Window, TPictureChanges& Flags)
{
    if (Scope == usPicture || Scope == usPictureAndSelection) {
        ApplyToPicture(Window.PictureScrollBox().Bitmap());
        Flags |= pcPixels;
    }
    if (Scope == usSelection || Scope == usPictureAndSelection) {
        if (TPictureSelection* selection = Window.Selection()) {
            ApplyToSelection(*selection);
            Flags |= pcSelectionPixels;
        }
    }
}

void TCVPicFlipUndoAction::ApplyToPicture(TEffectsBitmap& Picture) { Picture.Flip(); }
void TCVPicFlipUndoAction::ApplyToSelection(TPictureSelection& Selection) { Selection.Flip(); }
void TCVPicMirrorUndoAction::ApplyToPicture(TEffectsBitmap& Picture) { Picture.Mirror(); }
void TCVPicMirrorUndoAction::ApplyToSelection(TPictureSelection& Selection) { Selection.Mirror(); }
void TCVPicNegUndoAction::ApplyToPicture(TEffectsBitmap& Picture) { Picture.Negative(nullptr); }
void TCVPicNegUndoAction::ApplyToSelection(TPictureSelection& Selection) { Selection.Negative(); }
