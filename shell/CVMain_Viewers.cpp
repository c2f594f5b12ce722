// The main window's two viewers: creating them in the side panel's dock site, their commands, feeding
// the picture viewer from the active picture window, pasting from the clipboard viewer, and keeping
// pinned viewers beside the frame as it moves.
#include "shell/CVMain.h"

#include "controls/XHints.h"
#include "controls/XPanels.h"
#include "globals/CVGlobal.h"
#include "image/BitmapUtils.h"
#include "shell/CVSettings.h"
#include "shell/CbViewer.h"
#include "shell/DockingPanel.h"
#include "shell/Viewer.h"

#include <QAction>
#include <QPointer>

namespace {

// The side panel's width at design, and with a viewer docked in it.
constexpr int kSidePanelWidth = 89;
// DockChanged picks between the two widths: 89 with no viewer docked and 229 with one docked.
constexpr int kSidePanelDockedWidth = 89 + 140;

// With Caption "Viewer" and Shown true the hint text becomes "Viewer|Hide the Viewer"; with Shown
// false it becomes "Viewer|Display the Viewer".
void SetCommandHint(QAction* Action, const QString& Caption, bool Shown)
{
    SetHint(Action, QString("%1|%2 the %1").arg(Caption, Shown ? "Hide" : "Display"));
}

} // namespace

// Both viewers are made in the side panel's dock site, and their callbacks lead back to this
// window. The two start and stop actions pass their checked state to ShowViewer or ShowCbViewer,
// and each hint starts at Display because neither viewer is shown yet.
void TCanvelloMain::CreatePinnedViewers()
{
    FViewer = new TViewerForm(FSideBarDockingPanel, kViewerKey, this);
    FViewer->OnViewerClose = [this](TCVBasePinnedForm*) { ViewerClosed(); };
    FViewer->OnViewPosition = [this](TViewerForm*, int X, int Y) { ViewerPosition(X, Y); };
    FCbViewer = new TCbViewerForm(FSideBarDockingPanel, kCbViewerKey, this);
    FCbViewer->OnPasteImage = [this](TCbViewerForm*, TBitmap* Bitmap, bool AsNew, TColor Tag) {
        CbViewerPasteImage(Bitmap, AsNew, Tag);
    };
    FCbViewer->OnViewerClose = [this](TCVBasePinnedForm*) { CbViewerClosed(); };
    FSideBarDockingPanel->OnDockChange = [this](TDockingPanel*) { DockChanged(); };

    QAction* viewer = Action("ActViewerStartStop");
    QAction* cbViewer = Action("ActCbViewerStartStop");
    connect(viewer, &QAction::triggered, this, [this, viewer] { GuardEvent(this, [&] { ShowViewer(viewer->isChecked()); }); });
    connect(cbViewer, &QAction::triggered, this,
            [this, cbViewer] { GuardEvent(this, [&] { ShowCbViewer(cbViewer->isChecked()); }); });
    for (QAction* a : {viewer, cbViewer})
        a->setEnabled(true);
    SetCommandHint(viewer, "Viewer", false);
    SetCommandHint(cbViewer, "Clipboard Viewer", false);
}

// The fields go back to null, so ViewerShown, ShowViewer, UpdateViewer and UpdatePinnedWindows,
// which all test them, do nothing afterwards.
void TCanvelloMain::DestroyPinnedViewers()
{
    delete FViewer;
    FViewer = nullptr;
    delete FCbViewer;
    FCbViewer = nullptr;
}

bool TCanvelloMain::ViewerShown() const
{
    return FViewer && FViewer->Showing();
}

bool TCanvelloMain::CbViewerShown() const
{
    return FCbViewer && FCbViewer->Showing();
}

// Force is needed here: before show() ViewerShown is still false, and UpdateViewer would otherwise
// return without filling the viewer. DockChanged then widens the side panel if the viewer sits
// docked in it.
void TCanvelloMain::ShowViewer(bool Show)
{
    if (!FViewer)
        return;
    if (Show) {
        SetCommandHint(Action("ActViewerStartStop"), "Viewer", true);
        UpdateViewer(ActivePicChild(), true);
        FViewer->show();
        FViewer->raise();
        DockChanged();
    } else {
        FViewer->close();
    }
}

// This is the same as ShowViewer except that the clipboard viewer is not fed from a picture
// window.
void TCanvelloMain::ShowCbViewer(bool Show)
{
    if (!FCbViewer)
        return;
    if (Show) {
        SetCommandHint(Action("ActCbViewerStartStop"), "Clipboard Viewer", true);
        FCbViewer->show();
        FCbViewer->raise();
        DockChanged();
    } else {
        FCbViewer->close();
    }
}

// The viewer's close handler calls this once a close is accepted. Unchecking the action makes its
// next trigger show the viewer again.
void TCanvelloMain::ViewerClosed()
{
    QAction* a = Action("ActViewerStartStop");
    a->setChecked(false);
    SetCommandHint(a, "Viewer", false);
    // The form hides once its close is through.
    QMetaObject::invokeMethod(this, [this] { DockChanged(); }, Qt::QueuedConnection);
}

void TCanvelloMain::CbViewerClosed()
{
    QAction* a = Action("ActCbViewerStartStop");
    a->setChecked(false);
    SetCommandHint(a, "Clipboard Viewer", false);
    QMetaObject::invokeMethod(this, [this] { DockChanged(); }, Qt::QueuedConnection);
}

// The picture viewer reports a point, and the active picture window scrolls there; with no picture
// window the report is dropped.
void TCanvelloMain::ViewerPosition(int X, int Y)
{
    if (TCVPicChildWin* pic = ActivePicChild())
        pic->ScrollTo(X, Y);
}

// Without AsNew, when a picture window is active, the image goes in as a floating selection and
// rectangle select is pressed. With AsNew, or with no picture window, it opens as a new picture.
void TCanvelloMain::CbViewerPasteImage(TBitmap* Bitmap, bool AsNew, TColor Tag)
{
    if (!Bitmap)
        return;
    TCVPicChildWin* pic = ActivePicChild();
    if (!AsNew && pic) {
        if (pic->PasteBitmap(Bitmap, Tag))
            PressSelectRect();
        return;
    }
    // The viewer's picture stays as it is; the new window gets a copy.
    TBitmap copy;
    CopyBitmap(*Bitmap, copy);
    PasteAsNewPicture(&copy, Tag);
}

// Without Force a hidden viewer is left alone, and a null Child clears it. The picture, selection
// and view rectangle are set between BeginUpdate and EndUpdate.
void TCanvelloMain::UpdateViewer(TCVPicChildWin* Child, bool Force)
{
    if (!FViewer || (!Force && !ViewerShown()))
        return;
    if (!Child) {
        FViewer->Clear(true);
        return;
    }
    FViewer->BeginUpdate();
    FViewer->SetPicture(&Child->Picture());
    // The selection is asked for at each drawing: it comes and goes with the window's work.
    const QPointer<TCVPicChildWin> source(Child);
    // The guarded pointer turns null if the picture window is freed, so the viewer then gets no
    // selection rather than a freed one.
    FViewer->SetSelection([source]() -> TPictureSelection* { return source ? source->Selection() : nullptr; });
    FViewer->SetViewRect(Child->PictureScrollBox().VisibleRect());
    FViewer->EndUpdate();
}

// Only visible viewers follow; moveEvent and resizeEvent call this after each change to the frame.
void TCanvelloMain::UpdatePinnedWindows()
{
    for (TCVBasePinnedForm* form : {static_cast<TCVBasePinnedForm*>(FViewer), static_cast<TCVBasePinnedForm*>(FCbViewer)})
        if (form && form->isVisible())
            form->FollowMainForm();
}

void TCanvelloMain::DockChanged()
{
    // A docked viewer needs room beside the pictures.
    const int width = FSideBarDockingPanel->HasDockedClients() ? kSidePanelDockedWidth : kSidePanelWidth;
    // The expanded size is always recorded, but a collapsed panel is not widened here.
    FSideBarPanel->SetExpandedSize(width);
    if (FSideBarPanel->Expanded())
        FSideBarPanel->setFixedWidth(width);
}

// The base handler runs first, so the pinned viewers follow the frame's new place.
void TCanvelloMain::moveEvent(QMoveEvent* Event)
{
    QMainWindow::moveEvent(Event);
    GuardEvent(this, [this] { UpdatePinnedWindows(); });
}

void TCanvelloMain::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    GuardEvent(this, [this] { UpdatePinnedWindows(); });
}
