// The picture window: its three kinds, change reporting, status panels, best fit, saving and the
// floating selection's lifecycle.
#include "picwin/CVPicChildWn.h"

#include "controls/XStatusbar.h"
#include "image/PicSelection.h"
#include "image/SelectionKinds.h"
#include "image/XBitmap.h"
#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"
#include "picwin/SprayCan.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace {

// The table is a function-local static, so it exists the first time either RegisterToolCursor or
// ToolCursor reaches it, whatever the order of start-up.
std::map<int16_t, QCursor>& CursorTable()
{
    static std::map<int16_t, QCursor> table;
    return table;
}


} // namespace

void RegisterToolCursor(int16_t Id, const QCursor& Cursor)
{
    // Registering an Id again replaces its earlier cursor.
    CursorTable()[Id] = Cursor;
}

QCursor ToolCursor(int16_t Id)
{
    // find rather than operator[], so asking for an unregistered Id adds no entry and gives the
    // cross.
    const auto it = CursorTable().find(Id);
    return it != CursorTable().end() ? it->second : QCursor(Qt::CrossCursor);
}

// ---- Window -----------------------------------------------------------------------------------------

TCVPicChildWin::TCVPicChildWin(QWidget* AOwner, IPicChildHost* MainForm)
    : TExtraBtnForm(AOwner, ckPicture), FMainForm(MainForm)
{
    // This title stays until SetDisplayName is given a name that differs from the stored one,
    // which starts empty.
    setWindowTitle("MDI Child");
    resize(285, 298);
    FPictureScrollBox = new TPictureScrollBox(this);
    FPictureScrollBox->setObjectName("PictureScrollBox");
    setWidget(FPictureScrollBox);
    FPictureScrollBox->SetShowZoomGrid(true);
    // Dragging a thumb scrolls the picture as the mouse moves.
    FPictureScrollBox->HorzScrollBar().SetTracking(true);
    FPictureScrollBox->VertScrollBar().SetTracking(true);
    // CurrentCursor is the tool state's cursor Id; the view shows the current tool's shape from
    // the start.
    FPictureScrollBox->setCursor(ToolCursor(CurrentCursor));
    FUndoList = std::make_unique<TCVUndoActionFactory>(this);
    // BestFit adds NonClientWidth and NonClientHeight to the zoomed picture, so they must be set
    // before any kind's constructor calls it.
    ComputeFrameSize();
    SetExtraBtnHintStr(SBestFitHint);

    TEffectsBitmap& picture = Picture();
    // The picture's long operations report progress through the window's own progress methods.
    picture.OnProgressStart = [this](TEffectsBitmap*, int Max) { DoProgressStart(Max); };
    picture.OnProgress = [this](TEffectsBitmap*) { DoProgressStep(); };
    picture.OnProgressEnd = [this](TEffectsBitmap*) { DoProgressEnd(); };
    FPreview = std::make_unique<TPicturePreview>();

    TPictureScrollBox* box = FPictureScrollBox;
    // pcView is not one of the changes that set Modified, so scrolling only informs
    // OnPictureChange.
    box->OnScroll = [this](TIdleScrollingCore*) { Changed(pcView, true); };
    box->OnEndResize = [this](TPictureScrollBox*) { Changed(pcWindowSize, true); };
    box->OnExit = [this](TPictureScrollBox*) { PictureScrollBoxExit(); };
    box->OnBeforeZoomPaint = [this](TPictureScrollBox*, TBitmap& B, const TRect& R) { PictureScrollBoxBeforeZoomPaint(B, R); };
    box->OnPainting = [this](TPictureScrollBox*, TBitmap& B, const TRect& R) { PictureScrollBoxPainting(B, R); };
    // True while a selection or a rubber band must be drawn over the picture.
    box->OnHasOverlay = [this](const TPictureScrollBox*) { return FSelection != nullptr || FBand != rbNone; };
    box->OnMouseDown = [this](TPictureScrollBox*, TMouseButton B, TShiftState S, int X, int Y) {
        GuardEvent(this, [&] { PictureScrollBoxMouseDown(B, S, X, Y); });
    };
    box->OnMouseMove = [this](TPictureScrollBox*, TShiftState S, int X, int Y) {
        GuardEvent(this, [&] { PictureScrollBoxMouseMove(S, X, Y); });
    };
    box->OnMouseUp = [this](TPictureScrollBox*, TMouseButton B, TShiftState S, int X, int Y) {
        GuardEvent(this, [&] { PictureScrollBoxMouseUp(B, S, X, Y); });
    };
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates OldState, Qt::WindowStates NewState) { WindowStateChanged(OldState, NewState); });
}

TCVPicChildWin::~TCVPicChildWin()
{
    // The spray can's timer calls into the window.
    SprayCan.reset();
    // The base and the view (a child widget) outlive this part of the window: nothing of theirs may
    // call back into it.
    disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr);
    // Each callback set above is cleared, as the comment before the disconnect explains.
    TPictureScrollBox& box = *FPictureScrollBox;
    box.OnScroll = nullptr;
    box.OnEndResize = box.OnExit = nullptr;
    box.OnBeforeZoomPaint = box.OnPainting = nullptr;
    box.OnHasOverlay = nullptr;
    box.OnMouseDown = box.OnMouseUp = nullptr;
    box.OnMouseMove = nullptr;
    Picture().OnProgressStart = nullptr;
    Picture().OnProgress = Picture().OnProgressEnd = nullptr;
    // The selection and the undo steps refer to the picture, which the view owns.
    FUndoList.reset();
    FSelection.reset();
    FPreview.reset();
}

void TCVPicChildWin::ComputeFrameSize()
{
    // Twice the frame and edge metrics across, and the same down plus one caption height; BestFit
    // adds these to the zoomed picture size.
    NonClientWidth = 2 * (SM_CXFRAME + SM_CXEDGE);
    NonClientHeight = 2 * (SM_CYFRAME + SM_CYEDGE) + SM_CYCAPTION;
}

void TCVPicChildWin::RequirePicture(bool Made, int Width, int Height)
{
    if (!Made)
        throw ECanvelloError(Format(SCannotMakePicture, Width, Height));
}

void TCVPicChildWin::SetPanel(int Index, const std::string& Text)
{
    // Nothing happens without a status bar or when Index is past its last panel, so a bar with
    // three panels never shows the cursor position of panel 3.
    if (TXStatusBar* bar = StatusBar(); bar && Index < bar->PanelCount())
        bar->Panels(Index)->SetText(Text);
}

void TCVPicChildWin::UpdateCaption()
{
    // Name and zoom per SPicCaption, e.g. a zoom of 4 gives "name [4:1]".
    setWindowTitle(QString::fromStdString(Format(SPicCaption, FDisplayName, ZoomFactor())));
}

void TCVPicChildWin::SetDisplayName(const std::string& Name)
{
    // An unchanged name leaves the caption alone.
    if (Name == FDisplayName)
        return;
    FDisplayName = Name;
    UpdateCaption();
}

void TCVPicChildWin::SetModified(bool Value)
{
    // Panel 2 is rewritten only when the flag really flips.
    if (Value == FModified)
        return;
    FModified = Value;
    SetPanel(2, FModified ? SModified : "");
}

void TCVPicChildWin::Changed(TPictureChanges Flags, bool SetModifiedFlag)
{
    // Zero flags raise no event at all.
    if (Flags == 0)
        return;
    // A floating selection's edits are saved with the picture, so they count as changes too.
    const TPictureChanges modifying = pcPixels | pcSelectionMoved | pcSelectionPixels | pcSelectionRemoved;
    // Changed only ever sets the flag; clearing it is left to SaveToFile.
    if (SetModifiedFlag && !FModified && (Flags & modifying))
        SetModified(true);
    if (StatusBar() && (Flags & pcPictureSize))
        SetPanel(1, Format(SPictureSize, Picture().Width(), Picture().Height()));
    // Fires for any nonzero flags, whether or not SetModifiedFlag is true.
    if (OnPictureChange)
        OnPictureChange(this, Flags);
}

bool TCVPicChildWin::BestFit(int PicWidth, int PicHeight)
{
    if (!FMainForm || isMinimized() || isMaximized())
        return false;
    const int z = ZoomFactor();
    int areaW = 0, areaH = 0;
    FMainForm->GetMaxChildClientSize(areaW, areaH);
    // Example: zoom 2, picture 100 x 80, non-client 10 x 30 gives picW 210 and h 190.
    const int picW = z * PicWidth + NonClientWidth;
    const int h = z * PicHeight + NonClientHeight;
    // A small picture still gets a title bar whose caption and buttons fit; the picture then shows
    // at the client's top left.
    const int w = std::max(picW, TitleBarMinWidth());
    const int left = x(), top = y();
    // By default the window reaches from its left edge to the right of the area, which it keeps
    // when the picture is wider.
    int newW = areaW - left;
    if (w <= newW)
        newW = h > areaH - top ? std::min(std::max(w, picW + SM_CXVSCROLL), newW) : std::min(w, newW);
    int newH = areaH - top;
    if (h <= newH)
        newH = picW > areaW - left ? std::min(h + SM_CYHSCROLL, newH) : std::min(h, newH);
    // No setGeometry when the size is already right, which is what makes BestFit return false.
    if (newW == width() && newH == height())
        return false;
    setGeometry(left, top, newW, newH);
    return true;
}

TXBitmap& TCVPicChildWin::SavedPicture(TXBitmap& Merged)
{
    // Merged is neither touched nor needed when nothing floats.
    if (!FSelection)
        return Picture();
    // An opaque copy in Merged's own pixel format; the selection is then pasted into the copy, so
    // the picture and the floating selection stay as they are.
    Merged.AssignBitmap(Picture());
    FSelection->PasteInto(&Merged);
    return Merged;
}

void TCVPicChildWin::MarkUndoStepsModified()
{
    // Only picture steps carry WasModified; other step classes are skipped.
    for (int i = 0; i < FUndoList->Count(); ++i)
        if (auto* step = dynamic_cast<TCVPicUndoAction*>(FUndoList->Items(i)))
            step->WasModified = true;
}

void TCVPicChildWin::FileRenamed(const std::string& NewFileName)
{
    FFileName = NewFileName;
    // SetDisplayName rebuilds the caption only when the file part of the name changed.
    SetDisplayName(ExtractFileName(NewFileName));
}

void TCVPicChildWin::FileLost()
{
    // Marking the steps as well keeps the window modified after undoing back to an earlier state.
    SetModified(true);
    MarkUndoStepsModified();
}

bool TCVPicChildWin::SaveToFile(const std::string& Name, std::string* Error)
{
    try {
        // A shape's outline lives in the pixels while it is dragged: never into the file.
        EndStroke();
        // Filled only when a selection floats.
        TXBitmap merged;
        // ForceBMP false: the extension picks the format, none means BMP, and an unknown one
        // throws into the handler below with its text.
        SavedPicture(merged).SavePictureToFile(Name, false);
        // The name and the Modified flag change only after the file was written, so a failed save
        // leaves them as they were.
        if (Name != FFileName) {
            FFileName = Name;
            SetDisplayName(ExtractFileName(Name));
        }
        SetModified(false);
        // Every earlier state that undo can bring back now differs from the file just written.
        MarkUndoStepsModified();
        return true;
    } catch (const std::exception& E) {
        if (Error)
            *Error = E.what();
        return false;
    } catch (...) {
        return false;
    }
}

void TCVPicChildWin::SetZoom(int Zoom, int CentreX, int CentreY)
{
    EndStroke();
    TPictureScrollBox& box = *FPictureScrollBox;
    const TRect v = box.VisibleRect();
    // A negative coordinate takes the view's centre, e.g. a visible rect from 100 to 300 gives
    // 200.
    if (CentreX < 0)
        CentreX = (v.Left + v.Right) / 2;
    if (CentreY < 0)
        CentreY = (v.Top + v.Bottom) / 2;
    box.BeginUpdate();
    box.ZoomAt(Zoom, CentreX, CentreY);
    // The window refits to the new zoomed size before the view ends its update.
    BestFit();
    box.EndUpdate();
    // The caption carries the zoom factor.
    UpdateCaption();
    // Neither pcZoom nor pcWindowSize is a modifying change, so Modified stays as it was.
    Changed(pcZoom | pcWindowSize, true);
}

void TCVPicChildWin::ScrollTo(int X, int Y)
{
    FPictureScrollBox->ScrollTo(X, Y);
    Changed(pcView, true);
}

void TCVPicChildWin::Undo()
{
    EndStroke();
    try {
        FUndoList->Undo();
    } catch (...) {
        // A failed step has left the list too: the Undo command follows the list either way.
        DoUndoCountChange(FUndoList->Count());
        throw;
    }
    DoUndoCountChange(FUndoList->Count());
}

TCVBaseUndoAction* TCVPicChildWin::AddUndoAction(TCVUndoActionClass ActionClass)
{
    // Every command that changes the picture records its step first: a running stroke ends here.
    EndStroke();
    TCVBaseUndoAction* action = FUndoList->AddAction(ActionClass);
    // The step records whether the picture was already modified when it began.
    if (auto* pic = dynamic_cast<TCVPicUndoAction*>(action))
        pic->WasModified = FModified;
    DoUndoCountChange(FUndoList->Count());
    return action;
}

void TCVPicChildWin::DropNewestUndoStep()
{
    // Index 0 is the newest step, the one AddUndoAction put first.
    FUndoList->Delete(0);
    DoUndoCountChange(FUndoList->Count());
}

void TCVPicChildWin::DoUndoCountChange(int Count)
{
    if (OnUndoCountChange)
        OnUndoCountChange(this, Count);
}

void TCVPicChildWin::UpdateStatusPanels()
{
    if (!StatusBar())
        return;
    // Panels: 0 hint, 1 size, 2 Modified, 3 cursor position; the hint and position are cleared.
    SetPanel(0, "");
    SetPanel(1, Format(SPictureSize, Picture().Width(), Picture().Height()));
    SetPanel(2, FModified ? SModified : "");
    SetPanel(3, "");
}

void TCVPicChildWin::ShowCursorPos(int X, int Y)
{
    SetPanel(3, Format(SCursorPos, X, Y));
}

void TCVPicChildWin::ClearCursorPos()
{
    SetPanel(3, "");
}

void TCVPicChildWin::RepaintSelection()
{
    // Nothing to repaint without a selection.
    if (FSelection)
        FPictureScrollBox->InvalidatePictureRect(FSelection->Bounds(), 0);
}

// ---- Selection ------------------------------------------------------------------------------------------

void TCVPicChildWin::AttachSelection()
{
    TPictureSelection& sel = *FSelection;
    TEffectsBitmap& picture = sel.Picture();
    // The selection's own picture reports progress the same way as the window's picture.
    picture.OnProgressStart = [this](TEffectsBitmap*, int Max) { DoProgressStart(Max); };
    picture.OnProgress = [this](TEffectsBitmap*) { DoProgressStep(); };
    picture.OnProgressEnd = [this](TEffectsBitmap*) { DoProgressEnd(); };
    sel.OnChange = [this](TPictureSelection*) { RepaintSelection(); };
    sel.StartMarchingAnts(false);
    // Lifting pixels into a selection counts as a modification.
    Changed(pcPixels | pcSelectionNew, true);
    // The move cursor shows while a selection floats; dropping or removing it restores the tool's
    // cursor.
    FPictureScrollBox->setCursor(ToolCursor(crCVMove));
}

void TCVPicChildWin::MakeSelection(const std::function<std::unique_ptr<TPictureSelection>()>& Make, const TRect* Area)
{
    // A selection that cannot be made leaves none; its message is shown and goes no further.
    try {
        // The old selection is destroyed without being pasted back, even when Make then throws.
        FSelection.reset();
        FSelection = Make();
        // The view repaints at once: the new selection must already float over its hole.
        if (Area)
            FPictureScrollBox->InvalidatePictureRect(*Area, 0);
        AttachSelection();
    } catch (...) {
        FSelection.reset();
        if (Area)
            FPictureScrollBox->InvalidatePictureRect(*Area, 0);
        ReportEventException(this);
    }
}

void TCVPicChildWin::NewRectSelection(const TRect& R, TColor TransparentColour)
{
    // An empty rectangle makes nothing and keeps any current selection.
    if (R.Width() == 0 || R.Height() == 0)
        return;
    MakeSelection([&] { return TRectPictureSelection::CreateSelection(&Picture(), R, BackgroundColour, TransparentColour); }, &R);
}

void TCVPicChildWin::NewFreehandSelection(TFreehandPoints& Points, TColor TransparentColour)
{
    // A loop with no area, or none over the picture, selects nothing. The greatest X and Y are
    // the fill's exclusive right and bottom.
    TRect bounds, inside;
    Points.GetBounds(bounds);
    // The loop's bounds need only overlap the picture; no intersection with it means nothing to
    // select.
    if (!Points.HasArea() || !IntersectRect(inside, bounds, Rect(0, 0, Picture().Width(), Picture().Height()))) {
        FPictureScrollBox->RepaintAll();
        return;
    }
    // The repainted area grows one pixel right and down, e.g. Right 20 becomes 21.
    bounds.Right += 1;
    bounds.Bottom += 1;
    MakeSelection(
        [&] { return TFreehandPictureSelection::CreateSelection(&Picture(), Points, BackgroundColour, TransparentColour); },
        &bounds);
}

void TCVPicChildWin::NewBitmapSelection(const TBitmap* Bitmap, TPoint Origin, TColor TransparentColour)
{
    // A null bitmap leaves any current selection as it is.
    if (!Bitmap)
        return;
    // No area: nothing is repainted through MakeSelection, on success or failure.
    MakeSelection([&] { return TBitmapPictureSelection::CreateSelection(&Picture(), Bitmap, Origin, TransparentColour); },
                  nullptr);
}

void TCVPicChildWin::NewMagicWandSelection(TPoint Point)
{
    MakeSelection(
        [&] { return TMagicWandPictureSelection::CreateSelection(&Picture(), Point, MagicWandTolerance, BackgroundColour); },
        nullptr);
}

void TCVPicChildWin::DropSelection(bool Apply, bool Repaint) { ReleaseSelection(Apply, Repaint); }

std::unique_ptr<TPictureSelection> TCVPicChildWin::ReleaseSelection(bool Apply, bool Repaint)
{
    // Nothing to release gives null, with no change reported.
    if (!FSelection)
        return nullptr;
    EndStroke();
    const TRect bounds = FSelection->Bounds();
    if (Apply) {
        // Tiles under the selection are saved before the paste overwrites them.
        Picture().SaveUndoTiles(bounds);
        FSelection->PasteIntoParent();
    }
    // Dropping without pasting throws the floating pixels away: a change worth a question at close too.
    Changed(pcSelectionRemoved, true);
    // Ownership moves to the caller; DropSelection lets the returned pointer destroy the
    // selection.
    std::unique_ptr<TPictureSelection> dropped = std::move(FSelection);
    if (Repaint)
        FPictureScrollBox->InvalidatePictureRect(bounds, 0);
    FPictureScrollBox->setCursor(ToolCursor(CurrentCursor));
    return dropped;
}

void TCVPicChildWin::ApplySelectionWithUndo(TCVPicGenUndoAction& Step, bool PictureChangesAfter)
{
    // A selection put back over pixels of one colour (the hole it was lifted from) needs no copy of
    // the picture to be undone: that colour, and where the selection lay, restore them.
    std::optional<TRGBTriple> under;
    // ParentUniformUnder fills under with that one colour when it reports true.
    const bool uniform = !PictureChangesAfter && FSelection && FSelection->ParentUniformUnder(under);
    if (!uniform)
        Step.SetBitmap(&Picture());
    std::unique_ptr<TPictureSelection> dropped = ReleaseSelection(true, true);
    // Only a selection really released can be taken by the step.
    if (dropped && uniform)
        Step.TakePutBack(*dropped, under);
    else if (dropped)
        Step.TakeSelection(*dropped);
}

void TCVPicChildWin::RemoveSelection()
{
    EndStroke();
    // Discarded without pasting, with no change reported and no repaint here.
    FSelection.reset();
    FPictureScrollBox->setCursor(ToolCursor(CurrentCursor));
}

// ---- Child services ---------------------------------------------------------------------------------------

void TCVPicChildWin::SetStatusBar(TXStatusBar* Value)
{
    TExtraBtnForm::SetStatusBar(Value);
    // A new status bar is filled at once.
    UpdateStatusPanels();
}

void TCVPicChildWin::BeginWait()
{
    TExtraBtnForm::BeginWait();
    // The marching ants stand still during a wait and start again in EndWait.
    if (FSelection)
        FSelection->StopMarchingAnts();
}

void TCVPicChildWin::EndWait()
{
    TExtraBtnForm::EndWait();
    if (FSelection)
        FSelection->StartMarchingAnts(false);
}

void TCVPicChildWin::DoExtraBtnClick()
{
    TExtraBtnForm::DoExtraBtnClick();
    FPictureScrollBox->BeginUpdate();
    // The extra button is the best-fit button; the window refits around the current zoom.
    BestFit();
    FPictureScrollBox->EndUpdate();
    Changed(pcWindowSize, true);
}

void TCVPicChildWin::DoExtraBtnEnter()
{
    TExtraBtnForm::DoExtraBtnEnter();
    SetPanel(0, SBestFitHint);
}

void TCVPicChildWin::DoExtraBtnLeave()
{
    TExtraBtnForm::DoExtraBtnLeave();
    SetPanel(0, "");
}

void TCVPicChildWin::PaintExtraBtn()
{
    TExtraBtnForm::PaintExtraBtn();
    // The frame metrics are taken again before the window repaints.
    ComputeFrameSize();
    update();
}

void TCVPicChildWin::WindowStateChanged(Qt::WindowStates OldState, Qt::WindowStates NewState)
{
    // Only activation changes matter here, not minimise or maximise.
    const bool was = OldState & Qt::WindowActive, is = NewState & Qt::WindowActive;
    if (is && !was) {
        // The status panels show this window's state again once it is active.
        UpdateStatusPanels();
        if (FSelection)
            FSelection->StartMarchingAnts(false);
        update();
    } else if (was && !is) {
        // A window that loses activation stops its ants, so only the active window animates them.
        if (FSelection)
            FSelection->StopMarchingAnts();
    }
}

// ---- View handlers --------------------------------------------------------------------------------------

void TCVPicChildWin::PictureScrollBoxExit()
{
    // Leaving the view does nothing when this window is neither active nor its MDI area's active
    // child; without an MDI area it always goes on.
    if (!isActiveWindow() && mdiArea() && mdiArea()->activeSubWindow() != this)
        return;
    ClearCursorPos();
    // The dropper's colour readout is hidden as the mouse leaves.
    if (CurrentTool == ctDropper && FMainForm)
        FMainForm->HideColourRGB();
}

void TCVPicChildWin::PictureScrollBoxBeforeZoomPaint(TBitmap& Bitmap, const TRect& R)
{
    // The selection goes into the picture-scale bitmap before zooming, so its pixels scale with
    // the picture.
    if (FSelection)
        FSelection->DrawOnto(Bitmap, R);
}

void TCVPicChildWin::PictureScrollBoxPainting(TBitmap& Image, const TRect& R)
{
    const TPictureScrollBox& box = *FPictureScrollBox;
    const TRect painted = box.PictureRectToClient(R);
    // The outline is drawn at client scale after zooming, and left out while the selection is
    // being moved.
    if (FSelection && !FSelection->Moving) {
        const TRect sel = box.PictureRectToClient(FSelection->Bounds());
        FSelection->DrawOutline(Image, TPoint{painted.Left, painted.Top}, sel, ZoomFactor());
    }
    // A rubber band is drawn over every repainted patch.
    if (FBand != rbNone)
        DrawRubberBand(Image, TPoint{painted.Left, painted.Top});
}

void TCVPicChildWin::wheelEvent(QWheelEvent* Event)
{
    const int dy = Event->angleDelta().y();
    // A wheel event with no vertical part goes to the base, unhandled here.
    if (dy == 0) {
        TExtraBtnForm::wheelEvent(Event);
        return;
    }
    Event->accept();
    // One zoom step per event whatever the delta, e.g. +120 zooms in by 1, around the view's
    // centre.
    GuardEvent(this, [&] { SetZoom(ZoomFactor() + (dy > 0 ? 1 : -1), -1, -1); });
}

void TCVPicChildWin::keyPressEvent(QKeyEvent* Event)
{
    // The arrow keys as the desktop's key codes.
    int key = 0;
    switch (Event->key()) {
    // The arrow keys become 37 to 40; every other key goes straight to the base.
    case Qt::Key_Left: key = 37; break;
    case Qt::Key_Up: key = 38; break;
    case Qt::Key_Right: key = 39; break;
    case Qt::Key_Down: key = 40; break;
    default: break;
    }
    if (key != 0) {
        // FormKeyDown takes key by reference and sets it to 0 when it handled the key.
        GuardEvent(this, [&] { FormKeyDown(key, ShiftStateOf(Event->modifiers())); });
        // A handled arrow is accepted; an unhandled one goes on to the base.
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    TExtraBtnForm::keyPressEvent(Event);
}

// ---- The three kinds --------------------------------------------------------------------------------------

TCVNewPicChildWin::TCVNewPicChildWin(QWidget* AOwner, IPicChildHost* MainForm, const std::string& DisplayName,
                                     int Width, int Height, TColor Colour)
    : TCVPicChildWin(AOwner, MainForm)
{
    SetDisplayName(DisplayName);
    // A nonpositive size fails before NewPicture is called, with the requested size in the
    // message.
    RequirePicture(Width > 0 && Height > 0 && PictureScrollBox().NewPicture(Width, Height, Colour), Width, Height);
    BestFit();
}

TCVCopyPicChildWin::TCVCopyPicChildWin(QWidget* AOwner, IPicChildHost* MainForm, const std::string& DisplayName,
                                       TGraphic* Graphic)
    : TCVPicChildWin(AOwner, MainForm)
{
    // A null graphic fails before any name is set.
    if (!Graphic)
        throw ECanvelloError(SInvalidPicture);
    SetDisplayName(DisplayName);
    RequirePicture(PictureScrollBox().AssignGraphic(Graphic), Graphic->Width(), Graphic->Height());
    BestFit();
}

TCVFilePicChildWin::TCVFilePicChildWin(QWidget* AOwner, IPicChildHost* MainForm, const std::string& FileName)
    : TCVPicChildWin(AOwner, MainForm)
{
    // The name is stored before the checks, so a failing window already carries it.
    SetFileNameField(FileName);
    SetDisplayName(ExtractFileName(FileName));
    if (!FileExists(FileName))
        throw ECanvelloError(Format(SFileNotExist, FileName));
    std::string reason;
    if (!PictureScrollBox().LoadFromFile(FileName, false, &reason))
        throw ECanvelloError(Format(SInvalidPictureFormat, FileName) + (reason.empty() ? "" : "\n" + reason));
    BestFit();
}
