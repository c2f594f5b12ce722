// The picture window's operations: the change flags each reports, the undo step each records (one
// undo gives back the picture and selection as they were), size changes with a floating selection,
// the clipboard operations and their failures, paste placement, crop of an irregular selection, and
// the adjustments' preview protocol.
#include "FakePicHost.h"
#include "picwin/CVPicChildWn.h"

#include "image/BitmapUtils.h"
#include "image/PicSelection.h"
#include "image/SelectionClipboard.h"
#include "image/SelectionKinds.h"
#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A clipboard that keeps the last picture and can be told to fail.
struct TFakeClipboard : ISelectionClipboard {
    // When set, CopyBitmap throws before anything is stored, and so does ShareBitmap, which goes
    // through it.
    bool Fail = false;
    int Copies = 0;
    TBitmap Last;
    // -2 differs from every tag the tests pass, whether -1 or a colour, so a tag that was never
    // set shows up.
    TColor LastTag = -2;
    bool Holds = false;
    // The picture itself when the last one came through ShareBitmap, else null.
    std::shared_ptr<TBitmap> Shared;
    void CopyBitmap(const TBitmap& Bitmap, TColor Tag) override
    {
        if (Fail)
            throw Exception("Cannot open clipboard");
        ++Copies;
        ::CopyBitmap(Bitmap, Last);
        LastTag = Tag;
        Holds = true;
        // Reset here, so Shared is non-null only when a ShareBitmap call was the last one to
        // store.
        Shared.reset();
    }
    void ShareBitmap(const std::shared_ptr<TBitmap>& Bitmap, TColor Tag) override
    {
        // Copying first keeps Last and LastTag current and lets Fail apply. Shared is set
        // afterwards because CopyBitmap clears it.
        CopyBitmap(*Bitmap, Tag);
        Shared = Bitmap;
    }
    bool HasPicture() const override { return Holds; }
    void PasteBitmap(TBitmap& Bitmap, TColor& Tag) const override
    {
        ::CopyBitmap(Last, Bitmap);
        Tag = LastTag;
    }
};

// Each channel comes from the coordinates, so moved, flipped or lost pixels show. For example, (3,
// 2) gives {24, 27, 7}. Within 20 x 16 no two pixels share a colour.
TRGBTriple Pattern(int X, int Y) { return TRGBTriple{uint8_t(X * 7 + 3), uint8_t(Y * 11 + 5), uint8_t(X * Y + 1)}; }

void FillPattern(TBitmap& B)
{
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            B.Row24(y)[x] = Pattern(x, y);
}

// A copy of a picture's pixels, kept apart from the picture.
struct TPicCopy {
    // Held by pointer so a copy can move into TState. The conversion lets it be passed wherever a
    // const TBitmap& is expected.
    std::unique_ptr<TBitmap> Bitmap = std::make_unique<TBitmap>();
    operator const TBitmap&() const { return *Bitmap; }
};

TPicCopy Copy(const TBitmap& B)
{
    TPicCopy c;
    CopyBitmap(B, *c.Bitmap);
    return c;
}

::testing::AssertionResult SamePixels(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure() << A.Width() << " x " << A.Height() << " vs " << B.Width() << " x "
                                             << B.Height();
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if (!SameTriple(A.Row24(y)[x], B.Row24(y)[x]))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
}

// What a window shows: the picture and the floating selection (bounds and pixels).
struct TState {
    TPicCopy Picture;
    bool HasSelection = false;
    TRect Bounds;
    TPicCopy SelectionPixels;
};

// Without a selection, Bounds and SelectionPixels keep their defaults.
TState StateOf(TCVPicChildWin& W)
{
    TState s;
    s.Picture = Copy(W.Picture());
    if (TPictureSelection* sel = W.Selection()) {
        s.HasSelection = true;
        s.Bounds = sel->Bounds();
        s.SelectionPixels = Copy(sel->Picture());
    }
    return s;
}

::testing::AssertionResult SameState(const TState& A, const TState& B)
{
    if (auto r = SamePixels(A.Picture, B.Picture); !r)
        return r << " (picture)";
    if (A.HasSelection != B.HasSelection)
        return ::testing::AssertionFailure() << "selection " << A.HasSelection << " vs " << B.HasSelection;
    // Selection bounds and pixels are compared only when both states have a selection.
    if (!A.HasSelection)
        return ::testing::AssertionSuccess();
    if (!(A.Bounds == B.Bounds))
        return ::testing::AssertionFailure() << "selection bounds differ";
    if (auto r = SamePixels(A.SelectionPixels, B.SelectionPixels); !r)
        return r << " (selection)";
    return ::testing::AssertionSuccess();
}

class PicOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCVGlobal();
        // The windows' clipboard operations reach this fake. TearDown removes it so no later test
        // sees a member of a destroyed fixture.
        SetSelectionClipboard(&Clipboard);
        BackgroundColour = clWhite;
        ForegroundColour = clBlack;
        // Off, so Select makes plain rectangles unless a test turns keying on.
        TransparentSelection = false;
        // A selection that cannot be made says why here, not in a modal box.
        EventExceptionHandler = [this](QWidget*, const std::string& M) { Messages.push_back(M); };
    }
    void TearDown() override
    {
        SetSelectionClipboard(nullptr);
        EventExceptionHandler = nullptr;
    }

    // A window of a W x H patterned picture, its changes and progress starts logged.
    std::unique_ptr<TCVPicChildWin> NewWindow(int W = 20, int H = 16)
    {
        auto win = std::make_unique<TCVNewPicChildWin>(nullptr, &Host, "Pic", W, H, clWhite);
        // The pattern overwrites the white fill, so every operation visibly changes pixels.
        FillPattern(win->Picture());
        win->OnPictureChange = [this](TCVPicChildWin*, TPictureChanges F) { Changes.push_back(F); };
        // Counts each time an operation starts a progress run. The preview tests use it to count
        // how often an adjustment is applied.
        win->OnProgressStart = [this](TBasicCVChild*, int) { ++ProgressStarts; };
        return win;
    }
    // The default rectangle (3, 2)-(9, 7) is 6 x 5 and lies inside the 20 x 16 picture.
    void Select(TCVPicChildWin& W, TRect R = Rect(3, 2, 9, 7)) { W.NewRectSelection(R, -1); }

    TFakeHost Host;
    TFakeClipboard Clipboard;
    std::vector<TPictureChanges> Changes;
    std::vector<std::string> Messages;
    int ProgressStarts = 0;
};

using TFlags = std::vector<TPictureChanges>;

// ---- Flags and undo of each operation -----------------------------------------------------------------

TEST_F(PicOperations, EachOperationReportsItsFlagsAndOneUndoGivesTheStateBack)
{
    struct Case {
        const char* Name;
        bool WithSelection;
        std::function<void(TCVPicChildWin&)> Run;
        TFlags Flags;
    } cases[] = {
        {"clear", false, [](TCVPicChildWin& W) { W.ClearPicture(); }, {pcPixels}},
        {"clear selection", true, [](TCVPicChildWin& W) { W.ClearPicture(); }, {pcSelectionRemoved, pcPixels}},
        {"grey", false, [](TCVPicChildWin& W) { W.GreyScale(); }, {pcPixels}},
        {"grey selection", true, [](TCVPicChildWin& W) { W.GreyScale(); }, {pcSelectionPixels}},
        {"negative", false, [](TCVPicChildWin& W) { W.Negative(); }, {pcPixels}},
        {"negative selection", true, [](TCVPicChildWin& W) { W.Negative(); }, {pcSelectionPixels}},
        {"flip", false, [](TCVPicChildWin& W) { W.Flip(); }, {pcPixels}},
        {"flip selection", true, [](TCVPicChildWin& W) { W.Flip(); }, {pcSelectionPixels}},
        {"mirror", false, [](TCVPicChildWin& W) { W.Mirror(); }, {pcPixels}},
        {"mirror selection", true, [](TCVPicChildWin& W) { W.Mirror(); }, {pcSelectionPixels}},
        {"resize", false, [](TCVPicChildWin& W) { W.ResizePicture(31, 9); }, {25}},
        {"resize selection", true, [](TCVPicChildWin& W) { W.ResizePicture(31, 9); }, {pcSelectionRemoved, 25}},
        {"resample", false, [](TCVPicChildWin& W) { W.ResamplePicture(12, 30); }, {25}},
        {"resample selection", true, [](TCVPicChildWin& W) { W.ResamplePicture(12, 30); }, {pcSelectionRemoved, 25}},
        {"enlarge", false, [](TCVPicChildWin& W) { W.EnlargeCanvas(30, 20, true, clRed); }, {25}},
        {"enlarge selection", true, [](TCVPicChildWin& W) { W.EnlargeCanvas(30, 20, false, clRed); }, {25}},
        {"crop", true, [](TCVPicChildWin& W) { W.Crop(); }, {281}},
        {"select all", false, [](TCVPicChildWin& W) { W.SelectAll(); }, {33}},
        {"select all over selection", true, [](TCVPicChildWin& W) { W.SelectAll(); }, {pcSelectionRemoved, 33}},
        {"rotate", false, [](TCVPicChildWin& W) { W.RotatePicture(30, clRed, false); }, {25}},
        {"rotate selection", true, [](TCVPicChildWin& W) { W.RotatePicture(30, clRed, false); }, {pcSelectionPixels}},
        {"brighten", false, [](TCVPicChildWin& W) { W.BrightenPicture(40, false); }, {pcPixels}},
        {"gamma selection", true, [](TCVPicChildWin& W) { W.GammaCorrectPicture(1.8, false); }, {pcSelectionPixels}},
        {"blur", false, [](TCVPicChildWin& W) { W.BlurPicture(1.5, false); }, {pcPixels}},
        {"rgb selection", true, [](TCVPicChildWin& W) { W.AdjustRGBPicture(10, -20, 30, false); }, {pcSelectionPixels}},
    };
    // Each case starts from a fresh window and must report exactly its flags, in order. It must
    // add exactly one undo step, and one Undo must restore the picture, selection and clean flag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto win = NewWindow();
        if (c.WithSelection)
            Select(*win);
        ASSERT_EQ(win->Selection() != nullptr, c.WithSelection);
        // Making the selection counts as a change, so the flag is cleared after Select.
        win->SetModified(false);
        const TState before = StateOf(*win);
        const int steps = win->UndoList().Count();
        Changes.clear();
        c.Run(*win);
        EXPECT_EQ(Changes, c.Flags);
        EXPECT_TRUE(win->Modified());
        // Guards against a case that changes nothing; its Undo check would then pass without
        // proving anything.
        EXPECT_FALSE(SameState(StateOf(*win), before)) << "the operation changed nothing";
        ASSERT_EQ(win->UndoList().Count(), steps + 1);
        win->Undo();
        EXPECT_TRUE(SameState(StateOf(*win), before));
        EXPECT_FALSE(win->Modified());
    }
}

TEST_F(PicOperations, SelfInverseOperationsRecordOnlyTheirScope)
{
    auto win = NewWindow();
    win->Flip();
    // Items(0) is the newest step. After Flip with no selection its scope is usPicture.
    auto* step = dynamic_cast<TCVPicFlipUndoAction*>(win->UndoList().Items(0));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->Scope, usPicture);
    Select(*win);
    win->Negative();
    auto* neg = dynamic_cast<TCVPicNegUndoAction*>(win->UndoList().Items(0));
    ASSERT_NE(neg, nullptr);
    // With a selection the same kind of step records usSelection instead.
    EXPECT_EQ(neg->Scope, usSelection);
    win->Mirror();
    EXPECT_NE(dynamic_cast<TCVPicMirrorUndoAction*>(win->UndoList().Items(0)), nullptr);
}

TEST_F(PicOperations, ResampleToTheCurrentSizeDoesNothingResizeRecordsAStep)
{
    auto win = NewWindow(20, 16);
    Changes.clear();
    // Resample and enlarge to the current 20 x 16 size record nothing and report nothing.
    win->ResamplePicture(20, 16);
    win->EnlargeCanvas(20, 16, true, clRed);
    EXPECT_EQ(win->UndoList().Count(), 0);
    EXPECT_TRUE(Changes.empty());
    // Resize to the same size still adds a step and reports the combined flag value 25.
    win->ResizePicture(20, 16);
    EXPECT_EQ(win->UndoList().Count(), 1);
    EXPECT_EQ(Changes, (TFlags{25}));
}

TEST_F(PicOperations, SizeChangesFitTheWindowAndUndoFitsItBack)
{
    auto win = NewWindow(20, 16);
    const QSize small = win->size();
    // Growing the picture refits the window. Undo refits it back to exactly its earlier size.
    win->ResizePicture(200, 100);
    EXPECT_EQ(win->Picture().Width(), 200);
    EXPECT_GT(win->width(), small.width());
    win->Undo();
    EXPECT_EQ(win->size(), small);
}

TEST_F(PicOperations, PasteResizeUndoUndoLeavesNoPastedPixels)
{
    auto win = NewWindow(20, 16);
    const TPicCopy original = Copy(win->Picture());
    TBitmap red(5, 4);
    red.Canvas().Brush.Color = clRed;
    red.Canvas().FillRect(Rect(0, 0, 5, 4));
    // In an unscrolled window the paste lands at (0, 0), which is the pixel checked after the
    // resize.
    ASSERT_TRUE(win->PasteBitmap(&red, -1));
    const TState pasted = StateOf(*win);
    win->ResizePicture(40, 32);
    // Resizing merges the floating selection first, so none is left and (0, 0) holds the pasted
    // colour.
    EXPECT_EQ(win->Selection(), nullptr);
    EXPECT_TRUE(SameTriple(win->Picture().Row24(0)[0], TRGBTriple{0, 0, 255})); // merged, then resized

    // The first Undo reverses both the resize and the merge made for it.
    win->Undo();
    // The selection floats again over the picture as it was before the merge.
    EXPECT_TRUE(SameState(StateOf(*win), pasted));
    // The second Undo removes the paste itself.
    win->Undo();
    EXPECT_EQ(win->Selection(), nullptr);
    EXPECT_TRUE(SamePixels(win->Picture(), original));
}

TEST_F(PicOperations, EnlargeKeepsTheFloatingSelectionThroughUndo)
{
    auto win = NewWindow(20, 16);
    Select(*win);
    const TState before = StateOf(*win);
    // Enlarging the canvas keeps the selection floating with unchanged bounds, while (0, 0) takes
    // the fill colour.
    win->EnlargeCanvas(30, 25, true, clRed);
    ASSERT_NE(win->Selection(), nullptr);
    EXPECT_EQ(win->Selection()->Bounds(), before.Bounds);
    EXPECT_TRUE(SameTriple(win->Picture().Row24(0)[0], TRGBTriple{0, 0, 255}));
    win->Undo();
    EXPECT_TRUE(SameState(StateOf(*win), before));
}

// ---- Crop and select all ---------------------------------------------------------------------------------------

TEST_F(PicOperations, CropOfAFreehandSelectionFillsWhatLayOutsideWithTheBackground)
{
    BackgroundColour = clLime;
    auto win = NewWindow(20, 16);
    TFreehandPoints path;
    for (TPoint p : {TPoint{2, 2}, TPoint{14, 2}, TPoint{14, 12}})
        path.Add(p);
    // A triangle with corners (2, 2), (14, 2) and (14, 12). Its selection carries a mask and a key
    // colour for the pixels outside the triangle.
    win->NewFreehandSelection(path, -1);
    ASSERT_NE(win->Selection(), nullptr) << (Messages.empty() ? "" : Messages.back());
    ASSERT_TRUE(win->Selection()->HasMask());
    const TRect b = win->Selection()->Bounds();
    const TColor key = win->Selection()->TransparentColour();
    Changes.clear();
    win->Crop();
    EXPECT_EQ(Changes, (TFlags{281}));
    EXPECT_EQ(win->Selection(), nullptr);
    TEffectsBitmap& p = win->Picture();
    ASSERT_EQ(p.Width(), b.Width());
    ASSERT_EQ(p.Height(), b.Height());
    const TRGBTriple lime = ColorToTriple(clLime), keyRGB = ColorToTriple(key);
    // The bottom-left corner lay outside the triangle; the top-right part inside it.
    EXPECT_TRUE(SameTriple(p.Row24(p.Height() - 1)[0], lime));
    // Pixel (x, y) of the cropped picture is pixel (b.Left + x, b.Top + y) of the old one. Near
    // the top right it lies inside the triangle.
    const int x = p.Width() - 2, y = 1;
    EXPECT_TRUE(SameTriple(p.Row24(y)[x], Pattern(b.Left + x, b.Top + y)));
    // After the crop no pixel may keep the selection's key colour; those outside the triangle take
    // the background.
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            ASSERT_FALSE(SameTriple(p.Row24(y)[x], keyRGB)) << x << ", " << y;
}

TEST_F(PicOperations, CropWithoutASelectionDoesNothing)
{
    auto win = NewWindow();
    // Without a selection Crop records no step and reports nothing.
    win->Crop();
    EXPECT_EQ(win->UndoList().Count(), 0);
    EXPECT_TRUE(Changes.empty());
}

TEST_F(PicOperations, SelectAllTakesTheWholePictureWithTheNewSelectionsTransparentColour)
{
    // With keying on and TransparentIsForeground false, the new selection's key is the background
    // colour, here clRed.
    TransparentSelection = true;
    TransparentIsForeground = false;
    BackgroundColour = clRed;
    auto win = NewWindow(20, 16);
    win->SelectAll();
    ASSERT_NE(win->Selection(), nullptr);
    EXPECT_EQ(win->Selection()->Bounds(), Rect(0, 0, 20, 16));
    EXPECT_EQ(win->Selection()->TransparentColour(), clRed);
}

// ---- Clipboard -------------------------------------------------------------------------------------------------

TEST_F(PicOperations, CopyWithASelectionPutsItOnTheClipboardAndMergesItAsOneStep)
{
    auto win = NewWindow();
    Select(*win);
    const TState before = StateOf(*win);
    // The copy takes the selection's pixels and then merges the selection back where it was
    // lifted. (3, 2) shows its pattern again, and the whole operation is one step.
    EXPECT_TRUE(win->CopyToClipboard());
    EXPECT_TRUE(SamePixels(Clipboard.Last, before.SelectionPixels));
    EXPECT_EQ(win->Selection(), nullptr);
    EXPECT_TRUE(SameTriple(win->Picture().Row24(2)[3], Pattern(3, 2))); // merged back
    EXPECT_EQ(win->UndoList().Count(), 1);
    win->Undo();
    EXPECT_TRUE(SameState(StateOf(*win), before));
}

// A keyed selection of the whole picture, dropped by each command that drops one: its pixels go on
// the clipboard and back onto the picture exactly (keyed ones leave what lies beneath), and one Undo
// gives back the picture and the keyed selection as they were.
TEST_F(PicOperations, DroppingAKeyedWholePictureSelectionPutsItBackAndUndoesExactly)
{
    TransparentSelection = true;
    TransparentIsForeground = false;
    BackgroundColour = clRed;
    struct Case {
        const char* Name;
        std::function<bool(TCVPicChildWin&)> Run;
        bool OnClipboard;
        bool Merged; // else the hole the selection left stays on the picture
    } cases[] = {
        {"copy", [](TCVPicChildWin& W) { return W.CopyToClipboard(); }, true, true},
        {"cut", [](TCVPicChildWin& W) { return W.CutToClipboard(); }, true, false},
        {"paste", [](TCVPicChildWin& W) { return W.PasteFromClipboard(); }, false, true},
        // Merges, then lifts the whole picture again.
        {"select all", [](TCVPicChildWin& W) { return W.SelectAll(), true; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap small(2, 2);
        // A fresh 2 x 2 picture per case gives the paste case something to paste. The copy and cut
        // cases overwrite it.
        Clipboard.CopyBitmap(small, -1);
        auto win = NewWindow();
        // Keyed pixels at the edges and inside; the corners keep the selection the picture's size.
        for (const TPoint p : {Point(0, 3), Point(19, 7), Point(5, 0), Point(8, 15), Point(10, 10), Point(11, 10)})
            win->Picture().Row24(p.Y)[p.X] = TRGBTriple{0, 0, 255};
        const TPicCopy original = Copy(win->Picture());
        // SelectAll lifts the whole picture, so the picture left beneath it is the hole.
        win->SelectAll();
        ASSERT_TRUE(win->Selection()->HasMask());
        const TState before = StateOf(*win);
        const int steps = win->UndoList().Count();

        ASSERT_TRUE(c.Run(*win));
        if (c.OnClipboard) {
            EXPECT_TRUE(SamePixels(Clipboard.Last, before.SelectionPixels));
            EXPECT_EQ(Clipboard.LastTag, clRed);
        }
        // Copy and paste merge the selection back and give the original picture. Cut leaves the
        // hole, and SelectAll merges and then lifts again, which also leaves the hole.
        EXPECT_TRUE(SamePixels(win->Picture(), c.Merged ? original : before.Picture));
        EXPECT_EQ(win->UndoList().Count(), steps + 1);

        win->Undo();
        EXPECT_TRUE(SameState(StateOf(*win), before));
        ASSERT_NE(win->Selection(), nullptr);
        EXPECT_TRUE(win->Selection()->HasMask());
        EXPECT_EQ(win->Selection()->TransparentColour(), clRed);
    }
}

// A selection put back where nothing but one colour lies beneath it (the hole it was lifted from, or
// nothing at all) needs no copy of the picture for its undo step; anywhere else the step keeps the
// copy. Either way the picture is the put-back's and one Undo gives back exactly what was there.
TEST_F(PicOperations, APutBackOverOneColourKeepsNoPictureCopyAndUndoesExactly)
{
    BackgroundColour = clRed;
    enum TOp { opCopy, opPaste };
    struct Case {
        const char* Name;
        TRect Area;
        bool Keyed;
        TPoint Move;
        TOp Op;
        bool OnlyTheColour;
    } cases[] = {
        {"copy in place", Rect(3, 2, 9, 7), false, Point(0, 0), opCopy, true},
        {"copy of the whole picture, keyed", Rect(0, 0, 20, 16), true, Point(0, 0), opCopy, true},
        {"copy in place, keyed", Rect(2, 1, 15, 13), true, Point(0, 0), opCopy, true},
        {"paste over a selection in place", Rect(3, 2, 9, 7), false, Point(0, 0), opPaste, true},
        {"copy moved onto the picture", Rect(3, 2, 9, 7), false, Point(1, 0), opCopy, false},
        {"copy moved onto the picture, keyed", Rect(2, 1, 15, 13), true, Point(-1, 2), opCopy, false},
        {"copy moved partly off the picture", Rect(3, 2, 9, 7), false, Point(-5, 12), opCopy, false},
        {"copy moved wholly off the picture", Rect(3, 2, 9, 7), false, Point(30, 0), opCopy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto win = NewWindow();
        // Keyed pixels inside, on the edges and in the corners.
        for (const TPoint p : {Point(0, 0), Point(19, 15), Point(4, 3), Point(5, 3), Point(14, 12), Point(8, 1)})
            win->Picture().Row24(p.Y)[p.X] = TRGBTriple{0, 255, 0};
        // clLime keys the selection; TColor(-1) makes a plain one, as the HasMask check confirms.
        win->NewRectSelection(c.Area, c.Keyed ? clLime : TColor(-1));
        ASSERT_NE(win->Selection(), nullptr);
        ASSERT_EQ(win->Selection()->HasMask(), c.Keyed);
        // Moved before the snapshot, so the state Undo must restore includes the move.
        win->Selection()->MoveBy(c.Move.X, c.Move.Y);
        const TState before = StateOf(*win);
        // The expected result is the selection pasted onto a copy of the picture at its moved
        // place.
        TPicCopy expected = Copy(win->Picture());
        win->Selection()->PasteInto(expected.Bitmap.get());
        TBitmap pasted(2, 2);
        Clipboard.CopyBitmap(pasted, -1);

        ASSERT_TRUE(c.Op == opCopy ? win->CopyToClipboard() : win->PasteFromClipboard());
        const auto* step = dynamic_cast<const TCVPicGenUndoAction*>(win->UndoList().Items(0));
        ASSERT_NE(step, nullptr);
        // The step keeps no copy of the picture exactly when only one colour lies beneath. Moved
        // by (30, 0), the rectangle (3, 2)-(9, 7) becomes (33, 2)-(39, 7) and leaves the 20-wide
        // picture entirely. Moved by (-5, 12), it becomes (-2, 14)-(4, 19) and still covers
        // patterned pixels.
        EXPECT_EQ(step->PutBack(), c.OnlyTheColour);
        EXPECT_EQ(step->Bitmap() == nullptr, c.OnlyTheColour);
        EXPECT_TRUE(SamePixels(win->Picture(), expected));

        win->Undo();
        EXPECT_TRUE(SameState(StateOf(*win), before));
        ASSERT_NE(win->Selection(), nullptr);
        EXPECT_EQ(win->Selection()->HasMask(), c.Keyed);
    }
}

// The clipboard keeps the copied or cut selection's own picture, which the undo step keeps too: no
// copy is made, and what the selection goes through after an Undo never reaches the clipboard.
TEST_F(PicOperations, ACopiedOrCutSelectionGoesToTheClipboardWithoutACopyAndStaysAsCopied)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        auto win = NewWindow();
        Select(*win);
        const TState before = StateOf(*win);
        ASSERT_TRUE(cut ? win->CutToClipboard() : win->CopyToClipboard());
        // A non-null Shared shows that the window handed its bitmap over through ShareBitmap
        // rather than having it copied.
        ASSERT_NE(Clipboard.Shared, nullptr);
        const auto* step = dynamic_cast<const TCVPicGenUndoAction*>(win->UndoList().Items(0));
        ASSERT_NE(step, nullptr);
        ASSERT_NE(step->Selection(), nullptr);
        // The undo step and the clipboard hold the same bitmap object.
        EXPECT_EQ(step->Selection()->Picture.get(), Clipboard.Shared.get());
        EXPECT_TRUE(SamePixels(*Clipboard.Shared, before.SelectionPixels));

        win->Undo();
        ASSERT_NE(win->Selection(), nullptr);
        // After the Undo, editing the restored selection changes its own pixels and leaves the
        // clipboard's as they were copied.
        win->Negative();
        win->Flip();
        EXPECT_FALSE(SamePixels(win->Selection()->Picture(), before.SelectionPixels));
        EXPECT_TRUE(SamePixels(*Clipboard.Shared, before.SelectionPixels));
        win->DropSelection(true, false);
        // Once the window is gone, the clipboard's shared_ptr still keeps the bitmap alive and
        // unchanged.
        win.reset();
        EXPECT_TRUE(SamePixels(*Clipboard.Shared, before.SelectionPixels));
    }
}

TEST_F(PicOperations, CopyWithoutASelectionCopiesThePictureUntagged)
{
    auto win = NewWindow();
    EXPECT_TRUE(win->CopyToClipboard());
    EXPECT_TRUE(SamePixels(Clipboard.Last, win->Picture()));
    // A whole-picture copy is tagged -1 and, with no selection to merge, adds no step.
    EXPECT_EQ(Clipboard.LastTag, -1);
    EXPECT_EQ(win->UndoList().Count(), 0);
}

TEST_F(PicOperations, CutWithASelectionDiscardsItOnlyAfterACopy)
{
    auto win = NewWindow();
    Select(*win);
    const TState before = StateOf(*win);
    EXPECT_TRUE(win->CutToClipboard());
    EXPECT_TRUE(SamePixels(Clipboard.Last, before.SelectionPixels));
    EXPECT_EQ(win->Selection(), nullptr);
    // Cut discards the lifted selection without merging it, so the picture keeps its hole.
    EXPECT_TRUE(SamePixels(win->Picture(), before.Picture)); // the hole stays, nothing merged
    ASSERT_EQ(win->UndoList().Count(), 1);
    win->Undo();
    EXPECT_TRUE(SameState(StateOf(*win), before));
}

TEST_F(PicOperations, AFailedCopyOrCutChangesNothingAndSaysSo)
{
    // The fake now throws on every copy. Each of the four combinations must return false and leave
    // state, steps, flags and the clean flag untouched.
    Clipboard.Fail = true;
    for (bool selection : {true, false}) {
        for (bool cut : {true, false}) {
            SCOPED_TRACE(std::string(cut ? "cut" : "copy") + (selection ? " with selection" : ""));
            auto win = NewWindow();
            if (selection)
                Select(*win);
            win->SetModified(false);
            const TState before = StateOf(*win);
            Changes.clear();
            EXPECT_FALSE(cut ? win->CutToClipboard() : win->CopyToClipboard());
            EXPECT_TRUE(SameState(StateOf(*win), before));
            EXPECT_EQ(win->UndoList().Count(), 0);
            EXPECT_TRUE(Changes.empty());
            EXPECT_FALSE(win->Modified());
        }
    }
    // No clipboard at all fails the same way.
    SetSelectionClipboard(nullptr);
    auto win = NewWindow();
    EXPECT_FALSE(win->CutToClipboard());
    EXPECT_EQ(win->UndoList().Count(), 0);
    EXPECT_FALSE(win->PasteFromClipboard());
}

TEST_F(PicOperations, CutWithoutASelectionCopiesThenClearsAsItsOwnStep)
{
    auto win = NewWindow();
    const TPicCopy before = Copy(win->Picture());
    EXPECT_TRUE(win->CutToClipboard());
    EXPECT_TRUE(SamePixels(Clipboard.Last, before));
    // The cut clears the picture to the background, white here, and that clearing is undone as a
    // step of its own.
    EXPECT_TRUE(SameTriple(win->Picture().Row24(5)[5], WhiteTriple));
    win->Undo();
    EXPECT_TRUE(SamePixels(win->Picture(), before));
}

TEST_F(PicOperations, PasteLandsAtTheVisibleRectanglesTopLeft)
{
    auto win = NewWindow(400, 300);
    win->resize(120, 100);
    // Scrolling to (200, 150) inside a 120 x 100 window moves the visible rectangle away from the
    // origin, as the two asserts check.
    win->ScrollTo(200, 150);
    const TRect visible = win->PictureScrollBox().VisibleRect();
    ASSERT_GT(visible.Left, 0);
    ASSERT_GT(visible.Top, 0);

    TBitmap blue(6, 5);
    blue.Canvas().Brush.Color = clBlue;
    blue.Canvas().FillRect(Rect(0, 0, 6, 5));
    Changes.clear();
    // A null bitmap pastes nothing and returns false.
    EXPECT_FALSE(win->PasteBitmap(nullptr, -1));
    ASSERT_TRUE(win->PasteBitmap(&blue, -1));
    EXPECT_EQ(Changes, (TFlags{33}));
    EXPECT_EQ(win->Selection()->Bounds(), Rect(visible.Left, visible.Top, visible.Left + 6, visible.Top + 5));

    // From the clipboard, with its tag as the transparent colour; the old selection is merged.
    Clipboard.CopyBitmap(blue, clBlue);
    Changes.clear();
    ASSERT_TRUE(win->PasteFromClipboard());
    EXPECT_EQ(Changes, (TFlags{pcSelectionRemoved, 33}));
    EXPECT_EQ(win->Selection()->TransparentColour(), clBlue);
    // The first paste has been merged, so its colour now lies in the picture at the visible top
    // left.
    EXPECT_TRUE(SameTriple(win->Picture().Row24(visible.Top)[visible.Left], TRGBTriple{255, 0, 0}));
    win->Undo(); // the second paste: the first one floats again
    EXPECT_EQ(win->Selection()->Bounds().Width(), 6);
    EXPECT_TRUE(SameTriple(win->Picture().Row24(visible.Top)[visible.Left], Pattern(visible.Left, visible.Top)));
    win->Undo(); // the first paste: no selection
    EXPECT_EQ(win->Selection(), nullptr);
}

// ---- Adjustments and preview ------------------------------------------------------------------------------------

TPicCopy Brightened(const TBitmap& Source, int Amount)
{
    TEffectsBitmap b;
    CopyBitmap(Source, b);
    b.Brighten(Amount, nullptr);
    return Copy(b);
}

TEST_F(PicOperations, CommittingThePreviewedValueKeepsItCommittingAnotherAppliesItOnce)
{
    struct Case {
        int Commit;
    } cases[] = {{30}, {20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Commit);
        auto win = NewWindow();
        win->SetModified(false);
        const TPicCopy original = Copy(win->Picture());
        win->BrightenPicture(20, true);
        win->BrightenPicture(30, true);
        EXPECT_TRUE(win->IsPreviewing());
        // The second preview starts from the original picture, not from the first preview, so the
        // picture equals the original brightened once by 30.
        EXPECT_TRUE(SamePixels(win->Picture(), Brightened(original, 30))) << "previews start from the original";
        EXPECT_FALSE(win->Modified());
        EXPECT_EQ(win->UndoList().Count(), 0);

        ProgressStarts = 0;
        Changes.clear();
        win->BrightenPicture(c.Commit, false);
        EXPECT_FALSE(win->IsPreviewing());
        EXPECT_TRUE(SamePixels(win->Picture(), Brightened(original, c.Commit)));
        // Committing the value already shown reuses the preview with no application. Committing 20
        // applies it once, to the original.
        EXPECT_EQ(ProgressStarts, c.Commit == 30 ? 0 : 1) << "applications at the commit";
        EXPECT_EQ(Changes.back(), pcPixels);
        EXPECT_TRUE(win->Modified());
        ASSERT_EQ(win->UndoList().Count(), 1);
        win->Undo();
        EXPECT_TRUE(SamePixels(win->Picture(), original));
    }
}

TEST_F(PicOperations, RepeatingAPreviewWithTheSameValuesAppliesNothing)
{
    auto win = NewWindow();
    win->AdjustRGBPicture(10, 0, -5, true);
    const TPicCopy shown = Copy(win->Picture());
    ProgressStarts = 0;
    Changes.clear();
    // Repeating the shown values starts no application and reports nothing.
    win->AdjustRGBPicture(10, 0, -5, true);
    EXPECT_EQ(ProgressStarts, 0);
    EXPECT_TRUE(Changes.empty());
    EXPECT_TRUE(SamePixels(win->Picture(), shown));
    // Other values of the same kind are another preview, from the original.
    win->AdjustRGBPicture(10, 0, 5, true);
    EXPECT_EQ(ProgressStarts, 1);
}

TEST_F(PicOperations, CancellingARotatePreviewRestoresTheSizeAndRefits)
{
    auto win = NewWindow(40, 10);
    const TPicCopy original = Copy(win->Picture());
    const QSize fitted = win->size();
    // Rotating 40 x 10 by 90 gives 10 x 40, and the window refits to the preview.
    win->RotatePicture(90, clRed, true);
    EXPECT_EQ(win->Picture().Width(), 10);
    EXPECT_EQ(win->Picture().Height(), 40);
    EXPECT_NE(win->size(), fitted);
    Changes.clear();
    // Ending the preview restores the 40 x 10 picture and the fitted size, reports the combined
    // value 25 once, and records no step.
    win->EndPreview();
    EXPECT_FALSE(win->IsPreviewing());
    EXPECT_TRUE(SamePixels(win->Picture(), original));
    EXPECT_EQ(win->size(), fitted);
    EXPECT_EQ(Changes, (TFlags{25}));
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(win->UndoList().Count(), 0);
    win->EndPreview(); // nothing when not previewing
    EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(PicOperations, ACommittedRotatePreviewUndoesToTheOriginalSize)
{
    auto win = NewWindow(40, 10);
    const TPicCopy original = Copy(win->Picture());
    win->RotatePicture(45, clRed, true);
    win->RotatePicture(90, clRed, true);
    Changes.clear();
    // Committing 90 after previews of 45 and 90 applies to the original. The single Undo then
    // gives back 40 x 10, not the 45-degree preview.
    win->RotatePicture(90, clRed, false);
    EXPECT_EQ(Changes, (TFlags{25}));
    EXPECT_EQ(win->Picture().Width(), 10);
    win->Undo();
    EXPECT_TRUE(SamePixels(win->Picture(), original));
}

TEST_F(PicOperations, APreviewOfTheSelectionRestoresOnlyTheSelection)
{
    auto win = NewWindow();
    Select(*win);
    const TState before = StateOf(*win);
    win->GammaCorrectPicture(2.0, true);
    // A preview with a selection changes only the selection's pixels; the picture beneath stays as
    // it was.
    EXPECT_TRUE(SamePixels(win->Picture(), before.Picture));
    EXPECT_FALSE(SamePixels(win->Selection()->Picture(), before.SelectionPixels));
    Changes.clear();
    win->EndPreview();
    EXPECT_EQ(Changes, (TFlags{pcSelectionPixels}));
    EXPECT_TRUE(SameState(StateOf(*win), before));

    // Rotating a previewed selection and committing it: one undo gives back the unrotated one.
    win->RotatePicture(30, clRed, true);
    win->RotatePicture(30, clRed, false);
    // Rotating the selection changes its bounds. One Undo brings back both its old bounds and its
    // old pixels.
    EXPECT_NE(win->Selection()->Bounds(), before.Bounds);
    win->Undo();
    EXPECT_TRUE(SameState(StateOf(*win), before));
}

TEST_F(PicOperations, NeutralValuesCommittedWithoutPreviewRecordAStepAndChangeNothing)
{
    struct Case {
        const char* Name;
        std::function<void(TCVPicChildWin&)> Run;
    } cases[] = {
        {"rotate 0", [](TCVPicChildWin& W) { W.RotatePicture(0, clRed, false); }},
        {"brighten 0", [](TCVPicChildWin& W) { W.BrightenPicture(0, false); }},
        {"gamma 1", [](TCVPicChildWin& W) { W.GammaCorrectPicture(1.0, false); }},
        {"blur 0", [](TCVPicChildWin& W) { W.BlurPicture(0, false); }},
        {"rgb 0", [](TCVPicChildWin& W) { W.AdjustRGBPicture(0, 0, 0, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto win = NewWindow();
        win->SetModified(false);
        const TPicCopy before = Copy(win->Picture());
        Changes.clear();
        // Neutral values change no pixel and report no flag, yet each commit still records one
        // step and leaves the clean flag unchanged.
        c.Run(*win);
        EXPECT_TRUE(Changes.empty());
        EXPECT_EQ(win->UndoList().Count(), 1);
        EXPECT_TRUE(SamePixels(win->Picture(), before));
        EXPECT_FALSE(win->Modified());
    }
}

TEST_F(PicOperations, CommittingANeutralValueAfterAPreviewGivesTheOriginalBack)
{
    auto win = NewWindow();
    const TPicCopy original = Copy(win->Picture());
    win->BlurPicture(2.0, true);
    // A neutral commit after a blur preview ends the preview, restores the original and still
    // records one step.
    win->BlurPicture(0, false);
    EXPECT_FALSE(win->IsPreviewing());
    EXPECT_TRUE(SamePixels(win->Picture(), original));
    EXPECT_EQ(win->UndoList().Count(), 1);
}

TEST_F(PicOperations, AnAdjustmentThatFailsLeavesNoPreviewNoStepAndAnUnmodifiedPicture)
{
    // Rotated by 45 degrees a 10 x 30000 picture would pass the pixel limit; by 90 it fits.
    struct Case {
        const char* Name;
        std::function<void(TCVPicChildWin&)> Before;
    } cases[] = {
        {"failed first preview", [](TCVPicChildWin&) {}},
        {"failed preview after a shown one", [](TCVPicChildWin& W) { W.RotatePicture(90, clRed, true); }},
        {"earlier step kept", [](TCVPicChildWin& W) { W.Flip(); }},
    };
    const auto expectRotateError = [](TCVPicChildWin& W, bool Preview) {
        try {
            W.RotatePicture(45, clRed, Preview);
            ADD_FAILURE() << "the rotation did not fail";
        } catch (const std::exception& E) {
            // Only the fixed parts of the message are checked, because the pixel count between
            // them is not pinned here.
            EXPECT_NE(std::string(E.what()).find("Rotate Error. Picture of"), std::string::npos) << E.what();
            EXPECT_NE(std::string(E.what()).find("pixels is too large"), std::string::npos) << E.what();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto win = NewWindow(10, 30000);
        c.Before(*win);
        win->SetModified(false);
        const int steps = win->UndoList().Count();
        // While a 90-degree preview is shown, the picture is rotated, so the original is taken
        // from the preview's saved bitmap.
        const TPicCopy original = Copy(win->IsPreviewing() ? *win->Preview().SavedBitmap() : win->Picture());

        expectRotateError(*win, true);
        EXPECT_FALSE(win->IsPreviewing()) << "the failed parameters count as shown";
        EXPECT_TRUE(SamePixels(win->Picture(), original));
        // A count of 0 means every update the operation began was ended, even though it raised.
        EXPECT_EQ(win->PictureScrollBox().UpdateCount(), 0);

        // OK then applies the rotation again, and it fails again.
        expectRotateError(*win, false);
        EXPECT_FALSE(win->IsPreviewing());
        EXPECT_TRUE(SamePixels(win->Picture(), original));
        EXPECT_FALSE(win->Modified());
        // The failed commit must leave the step count as it was before, including the earlier Flip
        // step.
        EXPECT_EQ(win->UndoList().Count(), steps) << "an undo step for a change not made";
        EXPECT_FALSE(TBasicCVChild::WaitCursorShown());
    }
}

TEST_F(PicOperations, AFailingOperationStillEndsTheWaitAndTheUpdate)
{
    auto win = NewWindow();
    // Far beyond what a picture may hold: the picture operation raises.
    EXPECT_ANY_THROW(win->ResizePicture(65535, 65535));
    EXPECT_EQ(win->PictureScrollBox().UpdateCount(), 0);
    EXPECT_FALSE(TBasicCVChild::WaitCursorShown());
}

} // namespace
