// The undo list and the picture undo steps, run against a stand-in picture window that owns a real
// picture view and selection.
#include "picwin/CVUndo.h"

#include "image/EffectsTestSupport.h"
#include "image/SelectionKinds.h"
#include "picwin/PictureScrollBx.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace effects_test;

namespace {

// An undo parent and nothing more. The list takes it for plain steps, but picture steps refuse it
// because it is no IUndoTarget, as the second list test checks.
struct TPlainParent : IUndoParent {};

// A step that logs its id when undone and counts the live steps.
class TLoggingAction : public TCVBaseUndoAction {
public:
    // Alive goes up here and down in the destructor, so it always equals the number of steps not
    // yet freed. The tests compare it with Count to prove that the list deletes every step it
    // drops or undoes.
    explicit TLoggingAction(IUndoParent* Parent) : TCVBaseUndoAction(Parent) { ++Alive; }
    ~TLoggingAction() override { --Alive; }
    void Undo() override
    {
        // The id is logged before During runs, so Log keeps the order in which steps were undone
        // even when During calls back into the list.
        Log.push_back(Id);
        if (During)
            During();
    }
    int Id = 0;
    // An optional hook run inside Undo, so a test can inspect the list and the cursor while a step
    // is running.
    std::function<void()> During;
    // Both statics are shared by every instance and every test. Log is cleared by each test that
    // reads it, while Alive has no reset and relies on each list freeing its steps.
    static inline int Alive = 0;
    static inline std::vector<int> Log;
};

// A picture window that records what the undo code asks of it. Waits and WaitEnds count the
// hourglass calls, Fits keeps each BestFit size, Changes keeps each non-empty change report, and
// the selection lives in Sel over the real picture in Box.
class TFakePictureWindow : public IUndoTarget {
public:
    TFakePictureWindow(int W, int H)
    {
        EXPECT_TRUE(Box.NewPicture(W, H, clWhite));
        // The fixed seed gives every window of the same size the same starting pixels.
        TRng rng(7);
        RandomizePicture(Box.Bitmap(), rng);
    }

    TPictureScrollBox& PictureScrollBox() override { return Box; }
    TPictureSelection* Selection() override { return Sel.get(); }
    void BeginWait() override { ++Waits; }
    void EndWait() override { ++WaitEnds; }
    void NewBitmapSelection(const TBitmap* Bitmap, TPoint Origin, TColor TransparentColour) override
    {
        // Assigning to the unique_ptr frees any earlier selection, so there is at most one
        // floating selection.
        Sel = TBitmapPictureSelection::CreateSelection(&Box.Bitmap(), Bitmap, Origin, TransparentColour);
    }
    void RemoveSelection() override
    {
        // Removed counts only this path. A test that resets Sel directly leaves it at zero, which
        // lets the selection test tell a real removal apart.
        Sel.reset();
        ++Removed;
    }
    bool BestFit(int PicWidth, int PicHeight) override
    {
        Fits.push_back({PicWidth, PicHeight});
        // It always reports success and only records the size asked for.
        return true;
    }
    void Changed(TPictureChanges Flags, bool SetModifiedFlag) override
    {
        // Empty flag sets are dropped here, so Changes holds only calls that reported something,
        // and an empty Changes means nothing was reported.
        if (!Flags)
            return;
        Changes.push_back({Flags, SetModifiedFlag});
        // Only a pixel change sent with the modify flag sets FModified. A report without that flag
        // leaves Modified untouched, so any change to it then has to come through SetModified.
        if (SetModifiedFlag && (Flags & pcPixels))
            FModified = true;
    }
    bool Modified() const override { return FModified; }
    void SetModified(bool Value) override { FModified = Value; }

    // A floating selection of a random W x H picture at (X, Y).
    void MakeSelection(int X, int Y, int W, int H, TColor TransparentColour = -1)
    {
        // The fixed seed makes repeated calls with the same size give the same picture. The
        // default transparent colour of -1 gives a selection without a mask, as the tests check
        // with HasMask.
        TRng rng(11);
        auto picture = RandomPicture(rng, W, H, 4);
        NewBitmapSelection(picture.get(), Point(X, Y), TransparentColour);
    }

    TPictureScrollBox Box;
    std::unique_ptr<TPictureSelection> Sel;
    bool FModified = false;
    int Waits = 0, WaitEnds = 0, Removed = 0;
    std::vector<TPoint> Fits;
    std::vector<std::pair<TPictureChanges, bool>> Changes;
};

// A picture step with a Restore of the test's own.
class TScriptedStep : public TCVPicUndoAction {
public:
    using TCVPicUndoAction::TCVPicUndoAction;
    // Flags is passed by reference, so whatever the script adds is what the list later reports to
    // Changed, even when the script throws afterwards.
    void Restore(IUndoTarget& Window, TPictureChanges& Flags) override { Script(Window, Flags); }
    std::function<void(IUndoTarget&, TPictureChanges&)> Script;
};

} // namespace

// ---- The list ---------------------------------------------------------------------------------------

TEST(UndoList, KeepsTheFiveNewestAndUndoesNewestFirst)
{
    // The list keeps at most MaxActions steps, newest first at index 0. Six additions with a depth
    // of 5 drop id 1, so indexes 0 to 4 hold ids 6 down to 2.
    TPlainParent parent;
    TLoggingAction::Log.clear();
    {
        TCVUndoActionFactory list(&parent);
        EXPECT_EQ(list.MaxActions, 5);
        for (int id = 1; id <= 6; ++id) {
            auto* step = list.AddAction<TLoggingAction>();
            step->Id = id;
            EXPECT_EQ(list.Items(0), step);
            EXPECT_EQ(step->Parent(), &parent);
        }
        // The sixth change pushed out the first.
        EXPECT_EQ(list.Count(), 5);
        EXPECT_EQ(TLoggingAction::Alive, 5);
        EXPECT_EQ(static_cast<TLoggingAction*>(list.Items(4))->Id, 2);

        // Each Undo takes the newest step out and frees it. Two calls run 6 and then 5, leaving
        // ids 4, 3 and 2.
        EXPECT_TRUE(list.Undo());
        EXPECT_TRUE(list.Undo());
        EXPECT_EQ(TLoggingAction::Log, (std::vector<int>{6, 5}));
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(TLoggingAction::Alive, 3) << "an undone step is freed";

        // With three steps the valid indexes are 0 to 2, so both -1 and 3 are ignored.
        list.Delete(-1);
        list.Delete(3);
        EXPECT_EQ(list.Count(), 3) << "indexes outside the list are ignored";
        // Deleting index 1 takes id 3 out of 4, 3, 2 and leaves 4, 2. Items past the end return
        // null.
        list.Delete(1);
        EXPECT_EQ(static_cast<TLoggingAction*>(list.Items(1))->Id, 2);
        EXPECT_EQ(list.Items(2), nullptr);

        // A smaller depth takes effect at the next step; the new step always stays.
        list.MaxActions = 0;
        // With the depth at 0, adding trims every older step but still keeps the new one, so Count
        // is 1.
        list.AddAction<TLoggingAction>()->Id = 7;
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(static_cast<TLoggingAction*>(list.Items(0))->Id, 7);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(TLoggingAction::Alive, 0);

        TLoggingAction::Log.clear();
        EXPECT_FALSE(list.Undo()) << "an empty list";
        EXPECT_TRUE(TLoggingAction::Log.empty());
        // Two steps are left in the list on purpose, so that leaving the scope proves the list's
        // destructor frees them.
        list.AddAction<TLoggingAction>();
        list.AddAction<TLoggingAction>();
    }
    EXPECT_EQ(TLoggingAction::Alive, 0) << "the list frees its steps";
}

TEST(UndoList, StepsThatCannotBeMadeAreNotInserted)
{
    // With a null parent AddAction throws, and the failed step is never inserted, so Count stays
    // 0.
    TCVUndoActionFactory orphan(nullptr);
    try {
        orphan.AddAction<TLoggingAction>();
        FAIL() << "a step without a parent";
    } catch (const ECVUndoActionError& e) {
        EXPECT_EQ(e.Message, "Parent Object is invalid");
    }
    EXPECT_EQ(orphan.Count(), 0);

    TPlainParent parent;
    TCVUndoActionFactory list(&parent);
    list.AddAction<TLoggingAction>();
    try {
        // A general picture step needs its parent to be a picture window. TPlainParent is not one,
        // so this throws and the existing step stays alone.
        list.AddAction<TCVPicGenUndoAction>();
        FAIL() << "a picture step on something that is no picture window";
    } catch (const ECVUndoActionError& e) {
        EXPECT_EQ(e.Message, "Parent Object must be a picture child window");
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST(UndoList, AStepRunsOnceUnderTheHourglassAndUndoDoesNotNest)
{
    TPlainParent parent;
    TCVUndoActionFactory list(&parent);
    TLoggingAction::Log.clear();
    list.AddAction<TLoggingAction>()->Id = 1;
    auto* newest = list.AddAction<TLoggingAction>();
    newest->Id = 2;
    bool nested = true;
    int countDuring = -1;
    // This runs inside the newest step's Undo. It checks that the wait cursor is up and that
    // Undoing is set, and it takes the count after the step has already left the list.
    newest->During = [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        EXPECT_TRUE(cursor && cursor->shape() == Qt::WaitCursor);
        EXPECT_TRUE(list.Undoing());
        countDuring = list.Count();
        // A nested Undo returns false while another is running and does not touch the older step.
        nested = list.Undo();
    };
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(countDuring, 1) << "the running step has left the list";
    EXPECT_FALSE(nested);
    EXPECT_EQ(TLoggingAction::Log, (std::vector<int>{2}));
    EXPECT_EQ(list.Count(), 1) << "the older step is still there";
    // The override cursor is taken down again once the step has finished.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(list.Undoing());
}

TEST(UndoList, AFailingStepComesOutAsAnUndoErrorWithViewAndCursorBack)
{
    // Each case throws a different kind of error from inside Restore. An ECVUndoActionError passes
    // through unchanged, while the others are rewrapped with an "Undo Error. " prefix, and
    // bad_alloc becomes "Out of memory".
    const struct {
        const char* Name;
        std::function<void()> Throw;
        std::string Message;
    } cases[] = {
        {"exception", [] { throw EXBitmapError("Resizing Error. broken"); }, "Undo Error. Resizing Error. broken"},
        {"out of memory", [] { throw std::bad_alloc(); }, "Undo Error. Out of memory"},
        {"standard", [] { throw std::runtime_error("odd"); }, "Undo Error. odd"},
        {"undo error", [] { throw ECVUndoActionError("as is"); }, "as is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh window for each case, so every counter starts at zero.
        TFakePictureWindow window(8, 6);
        TCVUndoActionFactory list(&window);
        // An older step stays underneath, so that the last check can prove the list still undoes
        // after a failure.
        list.AddAction<TCVPicGenUndoAction>();
        auto* step = list.AddAction<TScriptedStep>();
        int updatesDuring = 0;
        // The script notes the view's update count while restoring, which is 1 because repainting
        // is suspended. It then changes pixels, reports pcPixels and throws.
        step->Script = [&](IUndoTarget& w, TPictureChanges& flags) {
            updatesDuring = w.PictureScrollBox().UpdateCount();
            w.PictureScrollBox().Bitmap().Negative(nullptr);
            flags |= pcPixels;
            c.Throw();
        };
        try {
            list.Undo();
            FAIL() << "no error";
        } catch (const ECVUndoActionError& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
        // Update count 1 during the step and 0 afterwards shows that repainting is resumed even
        // though Restore threw.
        EXPECT_EQ(updatesDuring, 1);
        EXPECT_EQ(window.Box.UpdateCount(), 0) << "the view repaints again";
        EXPECT_EQ(window.Waits, 1);
        EXPECT_EQ(window.WaitEnds, 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // What did change is reported, and counts as a modification.
        ASSERT_EQ(window.Changes.size(), 1u);
        // The partial change is reported with the modify flag set, so the fake marks the picture
        // modified.
        EXPECT_EQ(window.Changes[0], std::make_pair(TPictureChanges(pcPixels), true));
        EXPECT_TRUE(window.Modified());
        EXPECT_EQ(list.Count(), 1) << "the failed step is gone";
        EXPECT_FALSE(list.Undoing());
        EXPECT_TRUE(list.Undo()) << "the list still works";
    }
}

// ---- General picture steps --------------------------------------------------------------------------

TEST(PictureUndo, AGeneralStepPutsBackPixelsAndModified)
{
    // Each case pairs the Modified value when the step was recorded with the value just before
    // undo. Undo must put back the first one.
    const struct {
        bool ModifiedWhenRecorded;
        bool ModifiedBeforeUndo;
    } cases[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ModifiedWhenRecorded);
        TFakePictureWindow window(12, 9);
        TEffectsBitmap& picture = window.Box.Bitmap();
        const auto before = ClonePicture(picture);
        TCVUndoActionFactory list(&window);
        window.FModified = c.ModifiedWhenRecorded;
        auto* step = list.AddAction<TCVPicGenUndoAction>();
        // WasModified is filled in by the caller, not by AddAction. SetBitmap then stores a copy
        // of the current pixels.
        step->WasModified = window.Modified();
        step->SetBitmap(&picture);

        picture.SetPenColour(clRed);
        picture.Canvas().Pen.Width = 3;
        picture.PenLine(1, 1, 10, 7);
        // Changing Modified after recording checks that undo restores the recorded value rather
        // than keeping the current one.
        window.FModified = c.ModifiedBeforeUndo;

        ASSERT_TRUE(list.Undo());
        EXPECT_TRUE(SamePixels(picture, *before));
        EXPECT_EQ(window.Modified(), c.ModifiedWhenRecorded);
        ASSERT_EQ(window.Changes.size(), 1u);
        // The report carries no modify flag, so Changed leaves FModified alone. The restored
        // Modified therefore comes from WasModified through SetModified.
        EXPECT_EQ(window.Changes[0], std::make_pair(TPictureChanges(pcPixels), false));
        EXPECT_TRUE(window.Fits.empty()) << "same size: no refit";
        EXPECT_EQ(window.Waits, 1);
        EXPECT_EQ(window.WaitEnds, 1);
        EXPECT_EQ(window.Box.UpdateCount(), 0);
    }
}

// A 30 x 20 picture is resized to 50 x 7. Undo must bring back the 30 x 20 pixels, ask BestFit for
// 30 x 20, and report the window-size and picture-size changes along with the pixels.
TEST(PictureUndo, UndoingAResizeRestoresTheSizeAndRefits)
{
    TFakePictureWindow window(30, 20);
    TEffectsBitmap& picture = window.Box.Bitmap();
    const auto before = ClonePicture(picture);
    TCVUndoActionFactory list(&window);
    list.AddAction<TCVPicGenUndoAction>()->SetBitmap(&picture);
    picture.Resize(50, 7);

    ASSERT_TRUE(list.Undo());
    EXPECT_TRUE(SamePixels(picture, *before));
    ASSERT_EQ(window.Fits.size(), 1u);
    EXPECT_EQ(window.Fits[0], Point(30, 20));
    ASSERT_EQ(window.Changes.size(), 1u);
    EXPECT_EQ(window.Changes[0].first, pcPixels | pcWindowSize | pcPictureSize);
}

TEST(PictureUndo, TheStoredCopiesAreTheirOwnAndCanBeRefreshedOrDropped)
{
    TFakePictureWindow window(10, 10);
    TCVUndoActionFactory list(&window);
    auto* step = list.AddAction<TCVPicGenUndoAction>();
    step->SetBitmap(&window.Box.Bitmap());
    const auto recorded = ClonePicture(window.Box.Bitmap());
    FillPicture(window.Box.Bitmap(), clBlue);
    ASSERT_NE(step->Bitmap(), nullptr);
    // Filling the live picture blue leaves the stored pixels unchanged.
    EXPECT_TRUE(SamePixels(*step->Bitmap(), *recorded)) << "a copy, not a reference";

    window.MakeSelection(1, 2, 4, 3);
    // The stored selection is a snapshot at Left 1. Moving the live one to (5, 6) changes it only
    // once SetSelection is called again.
    step->SetSelection(window.Sel.get());
    window.Sel->MoveTo(5, 6);
    ASSERT_NE(step->Selection(), nullptr);
    EXPECT_EQ(step->Selection()->Left, 1);
    step->SetSelection(window.Sel.get());
    EXPECT_EQ(step->Selection()->Left, 5) << "refreshed";
    EXPECT_EQ(step->Selection()->Top, 6);

    // Passing null drops each stored copy.
    step->SetBitmap(nullptr);
    step->SetSelection(nullptr);
    EXPECT_EQ(step->Bitmap(), nullptr);
    EXPECT_EQ(step->Selection(), nullptr);
}

TEST(PictureUndo, TheFloatingSelectionComesBackAsRecorded)
{
    enum TNow { None, Moved, Extra };
    // Recorded and Transparent describe the selection when the step was recorded, Now describes it
    // at undo time, and Flags lists what is reported besides pcPixels. For example, a selection
    // made since is removed and reported as pcSelectionRemoved.
    const struct {
        const char* Name;
        bool Recorded;         // a selection when the step was recorded
        TColor Transparent;    // its transparent colour
        TNow Now;              // the selection at undo time
        TPictureChanges Flags; // besides pcPixels
    } cases[] = {
        {"removed since", true, -1, None, pcSelectionNew},
        {"removed since, transparent", true, 0x555555, None, pcSelectionNew},
        {"moved and changed since", true, -1, Moved, pcSelectionPixels},
        {"made since", false, -1, Extra, pcSelectionRemoved},
        {"none then or now", false, -1, None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakePictureWindow window(20, 16);
        TCVUndoActionFactory list(&window);
        auto* step = list.AddAction<TCVPicGenUndoAction>();
        std::unique_ptr<TEffectsBitmap> recordedPicture;
        TRect recordedBounds;
        if (c.Recorded) {
            // A 6 x 5 selection at (3, 4). Its pixels and bounds are copied before the step
            // records it, for comparison after undo.
            window.MakeSelection(3, 4, 6, 5, c.Transparent);
            recordedPicture = ClonePicture(window.Sel->Picture());
            recordedBounds = window.Sel->Bounds();
            EXPECT_EQ(window.Sel->HasMask(), c.Transparent >= 0);
        }
        step->SetBitmap(&window.Box.Bitmap());
        step->SetSelection(window.Sel.get());
        const auto picture = ClonePicture(window.Box.Bitmap());

        // None resets Sel directly instead of calling RemoveSelection. Moved shifts and inverts
        // the selection, and Extra makes a new one at (0, 0).
        if (c.Now == None)
            window.Sel.reset();
        else if (c.Now == Moved) {
            window.Sel->MoveTo(11, 9);
            window.Sel->Negative();
        } else
            window.MakeSelection(0, 0, 5, 5);
        // The green fill makes sure the picture's pixels really have to be restored.
        FillPicture(window.Box.Bitmap(), clGreen);

        ASSERT_TRUE(list.Undo());
        EXPECT_TRUE(SamePixels(window.Box.Bitmap(), *picture));
        ASSERT_EQ(window.Changes.size(), 1u);
        EXPECT_EQ(window.Changes[0].first, pcPixels | c.Flags);
        // Only a selection made since the step was recorded goes through RemoveSelection. In every
        // other case Removed stays 0.
        EXPECT_EQ(window.Removed, c.Now == Extra ? 1 : 0);
        if (!c.Recorded) {
            EXPECT_EQ(window.Sel, nullptr);
            continue;
        }
        ASSERT_NE(window.Sel, nullptr);
        // The restored selection matches the recording in bounds, pixels, mask and transparent
        // colour.
        EXPECT_EQ(window.Sel->Bounds(), recordedBounds);
        EXPECT_TRUE(SamePixels(window.Sel->Picture(), *recordedPicture));
        EXPECT_EQ(window.Sel->HasMask(), c.Transparent >= 0);
        if (c.Transparent >= 0) {
            EXPECT_EQ(window.Sel->TransparentColour(), c.Transparent);
        }
    }
}

// ---- Reversible steps -------------------------------------------------------------------------------

TEST(PictureUndo, ReversibleStepsDoTheirOperationAgainOverTheirScope)
{
    // Each row pairs a reversible step class with the operation it undoes. Flip, mirror and
    // negative each undo themselves when applied twice, so the step restores by running the
    // operation again.
    struct TOperation {
        const char* Name;
        TCVUndoActionClass Class;
        std::function<void(TEffectsBitmap&)> OnPicture;
        std::function<void(TPictureSelection&)> OnSelection;
    };
    const TOperation operations[] = {
        {"flip", &CreateUndoAction<TCVPicFlipUndoAction>, [](TEffectsBitmap& b) { b.Flip(); },
         [](TPictureSelection& s) { s.Flip(); }},
        {"mirror", &CreateUndoAction<TCVPicMirrorUndoAction>, [](TEffectsBitmap& b) { b.Mirror(); },
         [](TPictureSelection& s) { s.Mirror(); }},
        {"negative", &CreateUndoAction<TCVPicNegUndoAction>, [](TEffectsBitmap& b) { b.Negative(nullptr); },
         [](TPictureSelection& s) { s.Negative(); }},
    };
    // Scope chooses the picture, the selection or both, and Flags is the change expected.
    // Selection scope with no selection left has nothing to redo and reports nothing.
    const struct {
        uint8_t Scope;
        bool WithSelection;
        TPictureChanges Flags;
    } scopes[] = {
        {usPicture, true, pcPixels},
        {usSelection, true, pcSelectionPixels},
        {usPictureAndSelection, true, pcPixels | pcSelectionPixels},
        {usPictureAndSelection, false, pcPixels},
        {usSelection, false, 0}, // the selection has gone: nothing to do
    };
    for (const auto& op : operations)
        for (const auto& s : scopes) {
            SCOPED_TRACE(std::string(op.Name) + " scope " + std::to_string(s.Scope) +
                         (s.WithSelection ? " with selection" : " without selection"));
            TFakePictureWindow window(9, 7);
            if (s.WithSelection)
                window.MakeSelection(2, 1, 5, 4);
            const auto picture = ClonePicture(window.Box.Bitmap());
            // With no selection there is nothing to compare, so this stays null.
            const auto selection = s.WithSelection ? ClonePicture(window.Sel->Picture()) : nullptr;

            TCVUndoActionFactory list(&window);
            // AddAction takes the class's factory function. The result is cast so that Scope can
            // be set.
            auto* step = static_cast<TCVPicRevUndoAction*>(list.AddAction(op.Class));
            step->Scope = s.Scope;
            // The edit is applied only to what the scope covers. No pixels are stored in the step,
            // so undo relies on the picture being exactly as the edit left it.
            if (s.Scope != usSelection)
                op.OnPicture(window.Box.Bitmap());
            if (s.Scope != usPicture && window.Sel)
                op.OnSelection(*window.Sel);

            ASSERT_TRUE(list.Undo());
            EXPECT_TRUE(SamePixels(window.Box.Bitmap(), *picture));
            if (selection) {
                EXPECT_TRUE(SamePixels(window.Sel->Picture(), *selection));
            }
            // Empty expected flags mean that no change report may arrive at all.
            if (s.Flags) {
                ASSERT_EQ(window.Changes.size(), 1u);
                EXPECT_EQ(window.Changes[0].first, s.Flags);
            } else
                EXPECT_TRUE(window.Changes.empty());
        }
}
