// The picture window: its three kinds and their errors, change flags and status panels, best fit,
// zoom by wheel, saving with a floating selection, and the plain pen stroke with its undo step.
#include "FakePicHost.h"
#include "picwin/CVPicChildWn.h"

#include "controls/XStatusbar.h"
#include "image/BitmapUtils.h"
#include "image/PicSelection.h"
#include "image/SelectionKinds.h"
#include "image/XBitmap.h"
#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

std::string WriteBitmap(const QTemporaryDir& Dir, const std::string& Name, int W, int H, TRGBTriple Colour)
{
    TXBitmap b;
    b.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.Row24(y)[x] = Colour;
    const std::string path = Dir.filePath(QString::fromStdString(Name)).toStdString();
    b.SavePictureToFile(path, false);
    return path;
}

class PicChildWin : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCVGlobal();
        ASSERT_TRUE(Dir.isValid());
        for (int i = 0; i < 4; ++i)
            Bar.AddPanel();
        CurrentTool = ctPen;
        ForegroundColour = clBlack;
        BackgroundColour = clWhite;
        PenSettings.Width = 1;
    }
    // A new window of a W x H white picture, with the status bar and change log wired.
    std::unique_ptr<TCVPicChildWin> NewWindow(int W, int H)
    {
        auto win = std::make_unique<TCVNewPicChildWin>(nullptr, &Host, "Pic", W, H, clWhite);
        win->SetStatusBar(&Bar);
        win->OnPictureChange = [this](TCVPicChildWin*, TPictureChanges F) { Changes.push_back(F); };
        win->OnUndoCountChange = [this](TCVPicChildWin*, int C) { UndoCounts.push_back(C); };
        return win;
    }
    std::string Panel(int I) const { return Bar.Panels(I)->Text(); }

    QTemporaryDir Dir;
    TFakeHost Host;
    TXStatusBar Bar;
    std::vector<TPictureChanges> Changes;
    std::vector<int> UndoCounts;
};

// A new window's caption carries its zoom as "[1:1]". Panel 1 shows the size as "30w x 20h", and
// an empty panel 2 means not modified.
TEST_F(PicChildWin, KindsMakeTheirPictureAndCaption)
{
    auto fresh = NewWindow(30, 20);
    EXPECT_EQ(fresh->windowTitle().toStdString(), "Pic [1:1]");
    EXPECT_EQ(fresh->FileName(), "");
    EXPECT_EQ(fresh->Picture().Width(), 30);
    EXPECT_EQ(Panel(1), "30w x 20h");
    EXPECT_EQ(Panel(2), "");

    // 7 x 5, so that pixel (6, 4) is the last one. Checking it shows the whole file was read, not
    // just its first rows.
    const std::string path = WriteBitmap(Dir, "red.bmp", 7, 5, TRGBTriple{0, 0, 255});
    TCVFilePicChildWin file(nullptr, &Host, path);
    EXPECT_EQ(file.FileName(), path);
    EXPECT_EQ(file.DisplayName(), "red.bmp");
    EXPECT_EQ(file.windowTitle().toStdString(), "red.bmp [1:1]");
    EXPECT_TRUE(SameTriple(file.Picture().Row24(4)[6], TRGBTriple{0, 0, 255}));
    EXPECT_FALSE(file.Modified());

    // The copy kind reads another window's picture through a pointer and takes its size, but not
    // its file name.
    TCVCopyPicChildWin copy(nullptr, &Host, "Copy", &file.Picture());
    EXPECT_EQ(copy.Picture().Width(), 7);
    EXPECT_EQ(copy.FileName(), "");
}

TEST_F(PicChildWin, ConstructorsRaiseClearErrors)
{
    const std::string missing = Dir.filePath("none.bmp").toStdString();
    const std::string damaged = Dir.filePath("damaged.bmp").toStdString();
    // A file that starts with the bitmap letters but holds text. Loading it must fail with the
    // two-line message expected below.
    std::ofstream(damaged) << "BM this is not a bitmap";
    struct Case {
        std::function<void()> Make;
        std::string Message;
    } cases[] = {
        {[&] { TCVFilePicChildWin w(nullptr, &Host, missing); }, "File " + missing + " does not exist"},
        {[&] { TCVFilePicChildWin w(nullptr, &Host, damaged); },
         "Invalid Picture format in " + damaged + "\nBitmap image is not valid"},
        {[&] { TCVCopyPicChildWin w(nullptr, &Host, "X", nullptr); }, "Invalid Picture"},
        {[&] { TCVNewPicChildWin w(nullptr, &Host, "X", 70000, 70000, clWhite); },
         "Unable to create a picture of 70000 x 70000 pixels"},
        {[&] { TCVNewPicChildWin w(nullptr, &Host, "X", 0, 10, clWhite); }, "Unable to create a picture of 0 x 10 pixels"},
    };
    // Each case builds a window inside a lambda and must raise ECanvelloError with exactly its
    // message. An exception of another type leaves the lambda and fails the test.
    for (const Case& c : cases) {
        try {
            c.Make();
            // Reached only when the constructor returned without raising.
            ADD_FAILURE() << "no error for: " << c.Message;
        } catch (const ECanvelloError& E) {
            EXPECT_EQ(E.Message, c.Message);
        }
    }
}

TEST_F(PicChildWin, ChangedSetsModifiedOnlyForSavedChanges)
{
    auto win = NewWindow(10, 10);
    // An empty flag set reports nothing at all, as the final Changes check confirms: three
    // entries, not four.
    win->Changed(0, true);
    EXPECT_TRUE(Changes.empty());
    // The false second argument still reports the flags, but never sets Modified.
    win->Changed(pcPixels, false); // previews and undo
    EXPECT_FALSE(win->Modified());
    // View and zoom flags change nothing that is saved, so Modified stays false even with true.
    win->Changed(pcView | pcZoom, true);
    EXPECT_FALSE(win->Modified());
    win->Changed(pcPixels, true);
    EXPECT_TRUE(win->Modified());
    EXPECT_EQ(Panel(2), "Modified");
    EXPECT_EQ(Changes, (std::vector<TPictureChanges>{pcPixels, pcView | pcZoom, pcPixels}));

    // A floating selection's pixels are saved with the picture: moving or editing it is a change.
    for (TPictureChanges f : {pcSelectionMoved, pcSelectionPixels, pcSelectionRemoved}) {
        // Clearing the flag each round also clears panel 2, so each selection flag is checked on
        // its own.
        win->SetModified(false);
        EXPECT_EQ(Panel(2), "");
        win->Changed(f, true);
        EXPECT_TRUE(win->Modified()) << f;
    }
}

TEST_F(PicChildWin, BestFitSizesToTheZoomedPicture)
{
    // A tiny picture gets the frame plus itself in height, and the title bar's needs in width.
    auto tiny = NewWindow(1, 1);
    // The constructor already fits the window. For 1 x 1 the title bar's minimum width wins over
    // the picture's width, as the next line asserts.
    EXPECT_EQ(tiny->width(), std::max(1 + tiny->NonClientWidth, tiny->TitleBarMinWidth()));
    EXPECT_GT(tiny->width(), 1 + tiny->NonClientWidth);
    EXPECT_EQ(tiny->height(), 1 + tiny->NonClientHeight);
    // BestFit returns false when the window already has the size it would set.
    EXPECT_FALSE(tiny->BestFit()); // already that size

    // Wider than the area but not taller: the full width, its height plus the horizontal bar.
    Host.AreaW = 200;
    Host.AreaH = 300;
    auto wide = NewWindow(400, 100);
    EXPECT_EQ(wide->width(), 200);
    EXPECT_EQ(wide->height(), 100 + wide->NonClientHeight + SM_CYHSCROLL);
    // Taller than the area as well: capped both ways.
    auto big = NewWindow(400, 400);
    EXPECT_EQ(big->width(), 200);
    EXPECT_EQ(big->height(), 300);
}

TEST_F(PicChildWin, BestFitLeavesAMaximisedWindow)
{
    QMdiArea area;
    area.resize(600, 500);
    area.show();
    // addSubWindow parents the window to the area, which deletes it with itself, so there is no
    // unique_ptr here.
    auto* win = new TCVNewPicChildWin(nullptr, &Host, "Pic", 50, 50, clWhite);
    area.addSubWindow(win);
    win->showMaximized();
    const QRect before = win->geometry();
    // A maximised window is left alone: BestFit reports no change and the geometry stays as it
    // was.
    EXPECT_FALSE(win->BestFit(10, 10));
    EXPECT_EQ(win->geometry(), before);
}

TEST_F(PicChildWin, WheelZoomsAndReportsEvenAtTheLimit)
{
    // At 200 pixels wide the picture, not the title bar's minimum width, decides the window width
    // at every zoom. That keeps the width check exact.
    auto win = NewWindow(200, 10); // wide enough for its title bar at every zoom
    auto wheel = [&](int Delta) {
        // An angle delta of 120 is one wheel notch; a positive value zooms in and a negative one
        // zooms out.
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(win.get(), &e);
    };
    wheel(120);
    EXPECT_EQ(win->ZoomFactor(), 2);
    EXPECT_EQ(win->windowTitle().toStdString(), "Pic [2:1]");
    // A 200-wide picture at zoom 2 is 400 wide, plus the frame.
    EXPECT_EQ(win->width(), 400 + win->NonClientWidth);
    wheel(-120);
    // The first notch down returns to zoom 1. The second finds no lower zoom, yet it still reports
    // pcZoom | pcWindowSize, which the last entry of Changes shows.
    wheel(-120);
    EXPECT_EQ(win->ZoomFactor(), 1);
    ASSERT_FALSE(Changes.empty());
    EXPECT_EQ(Changes.back(), pcZoom | pcWindowSize);
    EXPECT_FALSE(win->Modified());
}

TEST_F(PicChildWin, SaveMergesTheSelectionIntoTheFileOnly)
{
    auto win = NewWindow(4, 4);
    TBitmap red(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            red.Row24(y)[x] = TRGBTriple{0, 0, 255};
    // A 2 x 2 floating selection at (1, 1) with tag -1. Making it sets Modified and reports
    // pcPixels | pcSelectionNew.
    win->NewBitmapSelection(&red, Point(1, 1), -1);
    ASSERT_NE(win->Selection(), nullptr);
    EXPECT_TRUE(win->Modified());
    EXPECT_EQ(Changes.back(), pcPixels | pcSelectionNew);

    const std::string path = Dir.filePath("merged.bmp").toStdString();
    // Saving writes the picture with the selection pasted in, keeps the selection floating, clears
    // Modified, and adopts the new name for the file name and caption.
    ASSERT_TRUE(win->SaveToFile(path));
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(win->FileName(), path);
    EXPECT_EQ(win->windowTitle().toStdString(), "merged.bmp [1:1]");
    EXPECT_NE(win->Selection(), nullptr);
    EXPECT_TRUE(SameTriple(win->Picture().Row24(1)[1], WhiteTriple)); // the picture stays unmerged

    // The saved file holds the selection's colour at (1, 1) and the picture's white at (0, 0),
    // outside the selection.
    TXBitmap saved;
    saved.LoadPictureFromFile(path, false);
    EXPECT_TRUE(SameTriple(saved.Row24(1)[1], TRGBTriple{0, 0, 255}));
    EXPECT_TRUE(SameTriple(saved.Row24(0)[0], WhiteTriple));

    // Saving under the same name keeps the caption; a failed save keeps name and flag.
    win->setWindowTitle("untouched");
    ASSERT_TRUE(win->SaveToFile(path));
    EXPECT_EQ(win->windowTitle().toStdString(), "untouched");
    win->Changed(pcPixels, true);
    // The folder does not exist, so the save returns false and leaves both the file name and
    // Modified as they were.
    EXPECT_FALSE(win->SaveToFile(Dir.filePath("no/such/folder/x.bmp").toStdString()));
    EXPECT_TRUE(win->Modified());
    EXPECT_EQ(win->FileName(), path);
}

TEST_F(PicChildWin, DroppingASelectionWithoutPastingIsAChange)
{
    auto win = NewWindow(4, 4);
    TBitmap red(1, 1);
    red.Row24(0)[0] = TRGBTriple{0, 0, 255};
    win->NewBitmapSelection(&red, Point(0, 0), -1);
    win->SetModified(false);
    // Dropped without pasting it into the picture, the selection is gone. The window still counts
    // that as a change and reports pcSelectionRemoved.
    win->DropSelection(false, true);
    EXPECT_EQ(win->Selection(), nullptr);
    EXPECT_TRUE(win->Modified());
    EXPECT_TRUE(Changes.back() & pcSelectionRemoved);
}

TEST_F(PicChildWin, ASelectionThatCannotBeMadeLeavesNoneAndSaysWhy)
{
    auto win = NewWindow(4, 4);
    std::vector<std::string> shown;
    // The handler collects messages instead of showing them. It captures shown by reference, so it
    // is reset before any assertion can end the test and leave it pointing at a dead vector.
    EventExceptionHandler = [&](QWidget*, const std::string& Message) { shown.push_back(Message); };
    TBitmap red(1, 1);
    win->NewBitmapSelection(&red, Point(0, 0), -1);
    ASSERT_NE(win->Selection(), nullptr);
    // Rect(10, 10, 20, 20) lies wholly outside the 4 x 4 picture, so no selection can be made. The
    // old one is still gone, and one message is passed to the handler.
    win->NewRectSelection(Rect(10, 10, 20, 20), -1); // outside the picture: the old selection goes, none comes
    EventExceptionHandler = nullptr;
    EXPECT_EQ(win->Selection(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 checks only that the message starts with the prefix.
    EXPECT_EQ(shown[0].rfind("There was an error creating selection. ", 0), 0u) << shown[0];
}

TEST_F(PicChildWin, PenStrokePaintsAndUndoRestores)
{
    auto win = NewWindow(20, 20);
    TPictureScrollBox& box = win->PictureScrollBox();
    // The view is given a size and painted before picture coordinates are turned into client
    // coordinates for the mouse calls.
    box.resize(100, 100);
    box.RepaintAll();
    // The window must have hooked the view's handlers; the calls below invoke them directly.
    ASSERT_TRUE(box.OnMouseDown);
    // With the globals from SetUp (black pen, width 1), a stroke from (2, 3) to (8, 3) blackens
    // row 3 from x = 2 to 8 and leaves row 4 white.
    box.OnMouseDown(&box, mbLeft, ssLeft, box.PictureToClientX(2), box.PictureToClientY(3));
    box.OnMouseMove(&box, ssLeft, box.PictureToClientX(8), box.PictureToClientY(3));
    box.OnMouseUp(&box, mbLeft, 0, box.PictureToClientX(8), box.PictureToClientY(3));
    EXPECT_TRUE(SameTriple(win->Picture().Row24(3)[2], TRGBTriple{0, 0, 0}));
    EXPECT_TRUE(SameTriple(win->Picture().Row24(3)[5], TRGBTriple{0, 0, 0}));
    EXPECT_TRUE(SameTriple(win->Picture().Row24(4)[5], WhiteTriple));
    EXPECT_TRUE(win->Modified());
    // Panel 3 shows the last pointer position as "x , y", here the mouse-up point.
    EXPECT_EQ(Panel(3), "8 , 3");
    EXPECT_EQ(UndoCounts, std::vector<int>{1});
    EXPECT_TRUE(win->CanUndo());

    // A move without a pressed button paints nothing.
    box.OnMouseMove(&box, 0, box.PictureToClientX(2), box.PictureToClientY(10));
    EXPECT_TRUE(SameTriple(win->Picture().Row24(10)[2], WhiteTriple));

    // Undoing the only step brings back the picture as it was when Modified was last cleared. The
    // flag drops, and the count 0 is reported.
    win->Undo();
    EXPECT_TRUE(SameTriple(win->Picture().Row24(3)[2], WhiteTriple));
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(UndoCounts.back(), 0);
    EXPECT_FALSE(win->CanUndo());
}

TEST_F(PicChildWin, PenFollowsRealMouseEvents)
{
    QMdiArea area;
    area.resize(400, 400);
    area.show();
    // Real Qt events through the canvas widget, not through the view's handler calls. The window
    // sits in a shown MDI area so it can receive them.
    auto* win = new TCVNewPicChildWin(nullptr, &Host, "Pic", 50, 50, clWhite);
    area.addSubWindow(win);
    win->show();
    TPictureScrollBox& box = win->PictureScrollBox();
    box.RepaintAll();
    QWidget* canvas = box.CanvasControl();
    const QPoint from(box.PictureToClientX(5), box.PictureToClientY(5)), to(box.PictureToClientX(20), box.PictureToClientY(5));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // The move event is built by hand with the left button in its buttons state; the handler is
    // then expected to continue the stroke.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    // (12, 5) lies between the stroke's ends at x = 5 and x = 20.
    EXPECT_TRUE(SameTriple(win->Picture().Row24(5)[12], TRGBTriple{0, 0, 0}));
    EXPECT_TRUE(win->Modified());
}

// Panel 3 follows the pointer over the picture; moving on over the view beyond the picture leaves the
// last position standing, and leaving the view clears it.
TEST_F(PicChildWin, CursorPositionIsWrittenOnlyOverThePicture)
{
    QMdiArea area;
    area.resize(400, 400);
    area.show();
    // A 20 x 10 picture in a 200 x 200 window leaves view area below and to the right of the
    // picture.
    auto* win = new TCVNewPicChildWin(nullptr, &Host, "Pic", 20, 10, clWhite);
    win->SetStatusBar(&Bar);
    area.addSubWindow(win);
    win->resize(200, 200);
    win->show();
    area.setActiveSubWindow(win);
    TPictureScrollBox& box = win->PictureScrollBox();
    box.RepaintAll();
    QWidget* canvas = box.CanvasControl();
    // Confirms that (7, 15) really falls outside the picture, so the "below" move tests what it
    // claims.
    ASSERT_FALSE(box.PointInPicture(box.PictureToClientX(7), box.PictureToClientY(15)));
    // The pointer enters the canvas before it moves over it.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), canvas->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(canvas, &enter);
    auto moveTo = [&](int PX, int PY) {
        const QPointF at(box.PictureToClientX(PX), box.PictureToClientY(PY));
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
    };
    moveTo(4, 6);
    EXPECT_EQ(Panel(3), "4 , 6");
    moveTo(7, 15); // below the picture
    EXPECT_EQ(Panel(3), "4 , 6");
    moveTo(25, 2); // right of the picture
    EXPECT_EQ(Panel(3), "4 , 6");
    // (19, 9) is the picture's last pixel, so the corner still counts as over the picture.
    moveTo(19, 9);
    EXPECT_EQ(Panel(3), "19 , 9");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    EXPECT_EQ(Panel(3), "");
}

// ---- Undo after a save, failed undo steps -----------------------------------------------------------------

// A pen stroke from (X0, Y) to (X1, Y) through the view's mouse events.
void Stroke(TCVPicChildWin& Win, int X0, int X1, int Y)
{
    // The caller must size the view first, as the tests below do, or the client coordinates would
    // not hit the picture.
    TPictureScrollBox& box = Win.PictureScrollBox();
    box.OnMouseDown(&box, mbLeft, ssLeft, box.PictureToClientX(X0), box.PictureToClientY(Y));
    box.OnMouseMove(&box, ssLeft, box.PictureToClientX(X1), box.PictureToClientY(Y));
    box.OnMouseUp(&box, mbLeft, 0, box.PictureToClientX(X1), box.PictureToClientY(Y));
}

TEST_F(PicChildWin, UndoAfterASaveBringsBackAPictureThatDiffersFromTheFile)
{
    auto win = NewWindow(20, 20);
    win->PictureScrollBox().resize(100, 100);
    // The frame's close question: asked for a modified picture; answered Cancel.
    std::vector<std::string> asked;
    // Stands in for the frame's handler: it records the question it would ask and answers Cancel
    // by clearing CanClose. static_cast is sound because the handler is set only on this window.
    win->OnChildCloseQuery = [&](TBasicCVChild* Sender, bool& CanClose) {
        auto* pic = static_cast<TCVPicChildWin*>(Sender);
        if (pic->Modified()) {
            asked.push_back(Format(SSaveChangesTo, pic->DisplayName()));
            CanClose = false;
        }
    };
    Stroke(*win, 2, 8, 3);
    const std::string path = Dir.filePath("stroke.bmp").toStdString();
    ASSERT_TRUE(win->SaveToFile(path));
    // Just after a save the picture matches the file, so the close goes ahead and nothing is
    // asked.
    EXPECT_TRUE(win->CloseQuery());
    EXPECT_TRUE(asked.empty());

    // A stroke after the save, undone: the picture is the file's again.
    Stroke(*win, 2, 8, 10);
    // Undoing the stroke made after the save returns to the saved state, so Modified clears and
    // the row 3 stroke is still there.
    win->Undo();
    EXPECT_FALSE(win->Modified());
    EXPECT_TRUE(SameTriple(win->Picture().Row24(3)[5], TRGBTriple{0, 0, 0}));

    // The stroke before the save, undone: the file still has it, the window no longer.
    win->Undo();
    EXPECT_TRUE(SameTriple(win->Picture().Row24(3)[5], WhiteTriple));
    EXPECT_TRUE(win->Modified());
    EXPECT_EQ(Panel(2), "Modified");
    EXPECT_FALSE(win->CloseQuery());
    EXPECT_EQ(asked, std::vector<std::string>{"Save changes to stroke.bmp ?"});
    TXBitmap saved;
    saved.LoadPictureFromFile(path, false);
    EXPECT_TRUE(SameTriple(saved.Row24(3)[5], TRGBTriple{0, 0, 0}));
}

// A step whose restoring fails half way.
class TFailingStep : public TCVPicUndoAction {
public:
    using TCVPicUndoAction::TCVPicUndoAction;
    // Throws from Restore on every call, so any Undo that reaches this step fails.
    void Restore(IUndoTarget&, TPictureChanges&) override { throw Exception("disk on fire"); }
};

TEST_F(PicChildWin, AFailedUndoStillReportsTheNewCount)
{
    auto win = NewWindow(10, 10);
    // A general step holding the picture, then a failing one on top. The counts 1 and 2 are
    // reported as each is added.
    win->AddUndoAction<TCVPicGenUndoAction>()->SetBitmap(&win->Picture());
    win->AddUndoAction<TFailingStep>();
    EXPECT_EQ(UndoCounts, (std::vector<int>{1, 2}));
    try {
        // Undo takes the newest step first, which is the failing one.
        win->Undo();
        ADD_FAILURE() << "the failure went unreported";
    } catch (const ECVUndoActionError& E) {
        // The step's own message is wrapped with the "Undo Error. " prefix.
        EXPECT_EQ(E.Message, "Undo Error. disk on fire");
    }
    // The failed step is still removed, and the new count of 1 is reported before the error
    // reaches the caller. The first step stays undoable.
    EXPECT_EQ(UndoCounts, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(win->UndoList().Count(), 1);
    EXPECT_TRUE(win->CanUndo());
}

// ---- Scroll bars and small pictures inside a real MDI area ----------------------------------------------------

TEST_F(PicChildWin, DraggingAThumbScrollsBeforeTheRelease)
{
    // The host area of 200 x 200 limits the fit. A 600 x 600 picture then needs both scroll bars.
    Host.AreaW = 200;
    Host.AreaH = 200;
    QMdiArea area;
    area.resize(400, 400);
    area.show();
    auto* win = new TCVNewPicChildWin(nullptr, &Host, "Pic", 600, 600, clWhite);
    area.addSubWindow(win);
    win->show();
    win->OnPictureChange = [this](TCVPicChildWin*, TPictureChanges F) { Changes.push_back(F); };
    // Until the area is exposed the scroll bars have no real geometry, and the thumb rectangle
    // below would be empty.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    TPictureScrollBox& box = win->PictureScrollBox();
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        SCOPED_TRACE(kind);
        QScrollBar* bar = box.QtScrollBar(kind);
        ASSERT_TRUE(bar->isVisible());
        const int before = box.ScrollBar(kind).Position();
        // The option mirrors the bar's range, page and position, so the style returns the thumb
        // where the bar draws it.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->sliderPosition();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.upsideDown = false;
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        ASSERT_TRUE(thumb.isValid());
        const QPoint from = thumb.center();
        const QPoint to = from + (kind == sbHorizontal ? QPoint(40, 0) : QPoint(0, 40));
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
        // Cleared after the press, so only the moves' reports are looked at.
        Changes.clear();
        // Two moves, halfway and then 40 pixels past the thumb's centre, both sent while the left
        // button is held.
        for (const QPoint& at : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
        // Still held down: the picture has scrolled and the window has told its listeners.
        ASSERT_TRUE(bar->isSliderDown());
        const int during = box.ScrollBar(kind).Position();
        EXPECT_GT(during, before);
        EXPECT_NE(std::find(Changes.begin(), Changes.end(), pcView), Changes.end());
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
        // Releasing the thumb keeps the position reached during the drag.
        EXPECT_EQ(box.ScrollBar(kind).Position(), during);
    }
}

TEST_F(PicChildWin, ASmallPictureGetsATitleBarWhoseCaptionAndButtonsFit)
{
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    // The host area matches the MDI area, so BestFit has room for both sizes.
    Host.AreaW = 700;
    Host.AreaH = 500;
    for (int side : {32, 100}) {
        SCOPED_TRACE(side);
        // Long captions make the title bar, not the picture, decide how wide these small windows
        // are.
        auto* win = new TCVNewPicChildWin(nullptr, &Host, "small-picture-" + std::to_string(side) + ".bmp", side, side,
                                          clRed);
        area.addSubWindow(win);
        win->show();
        win->BestFit();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        // The height follows the picture; only the width grows for the title bar.
        EXPECT_EQ(win->height(), side + win->NonClientHeight);

        // The title bar as the style lays it out at the window's width: the label holds the caption
        // and the extra button, which sits left of the window's own buttons.
        QStyleOptionTitleBar option;
        option.initFrom(win);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = win->windowFlags();
        option.titleBarState = win->windowState();
        option.text = win->windowTitle();
        option.rect = QRect(0, 0, win->width(), win->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, win));
        const QRect label = win->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, win);
        const QRect minButton = win->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMinButton, win);
        // The font Qt uses for MDI sub-window captions. The caption's pixel width is measured in
        // it.
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        const int text = QFontMetrics(font).horizontalAdvance(win->windowTitle());
        QCoreApplication::processEvents();
        (void)win->grab(); // paints the extra button and so places it
        const TRect extra = win->ExtraBtnRect();
        ASSERT_GT(extra.Width(), 0);
        // The extra button starts where the caption text ends, or further right.
        EXPECT_GE(extra.Left, label.left() + text) << "the caption runs under the extra button";
        // Some styles lay out no minimise button, so its edge is checked only when there is one.
        if (minButton.isValid()) {
            EXPECT_LE(extra.Right, minButton.left() + 1) << "the extra button covers the window's buttons";
        }

        // The picture at the client's top left, the workspace beside it.
        TPictureScrollBox& box = win->PictureScrollBox();
        box.RepaintAll();
        const QImage shot = box.grab().toImage();
        const QRect client = box.ClientRect();
        ASSERT_GT(client.width(), side);
        const QColor red(255, 0, 0);
        // All four corner pixels of the side x side picture sit at the client's top left in the
        // fill colour.
        for (const QPoint& p : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            EXPECT_EQ(shot.pixelColor(client.topLeft() + p), red) << p.x() << "," << p.y();
        // Two pixels past the picture's right edge, the view shows something other than the
        // picture.
        EXPECT_NE(shot.pixelColor(client.topLeft() + QPoint(side + 2, side / 2)), red);
        // Deleted on each round, so the next size gets an area of its own.
        delete win;
    }
}

} // namespace
