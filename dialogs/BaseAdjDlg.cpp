/*
 * Base classes of the picture-adjustment dialogs. TBaseAdjDialog lays out a sunken preview panel
 * whose canvas paints EffectsBitmap, a settings panel below it and a Preview button, and it loads
 * and saves its client-area position under SDialogsKey. TSimpleAdjDialog builds the preview in its
 * constructor: the picture or selection is shrunk into Bitmap, with a masked selection drawn over
 * a background, and then copied into EffectsBitmap. Effects change that copy, and ResetEffects
 * restores it. TTrackBarAdjDialog adds a label row for a value edit and a main track bar, and it
 * maps values to track positions through ValueToTrack and TrackToValue, which subclasses override.
 */
#include "dialogs/BaseAdjDlg.h"

#include "controls/XGraphicCtrls.h"
#include "controls/XSpinEdits.h"
#include "globals/CVGlobal.h"
#include "image/ArrayObjects.h"
#include "image/BitmapUtils.h"
#include "image/EffectsBitmap.h"
#include "image/PicSelection.h"
#include "picwin/CVPicChildWn.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kPanelBorder = 4; // the panel's lowered bevel and border

// A 24-bit source for the shrink, which switches its source to 24-bit: a picture of another format
// is copied first so that the picture itself is left as it is.
TBitmap& Source24(TBitmap& Source, std::unique_ptr<TBitmap>& Copy)
{
    if (Source.PixelFormat() == pf24bit)
        return Source;
    Copy = std::make_unique<TBitmap>();
    Copy->Assign(&Source);
    return *Copy;
}

} // namespace

// Fits the picture into the box while keeping its proportions and never enlarging it. The longer
// side becomes the smaller of box side and picture side, and the other side is scaled and rounded.
// A 1000 by 400 picture in a 230 by 228 box gives 230 by 92 (92.0); a 100 by 50 picture stays 100
// by 50. A square takes the width branch, and sizes below 1 count as 1.
void AdjPreviewSize(int W, int H, int BoxW, int BoxH, int& PreviewW, int& PreviewH)
{
    W = std::max(W, 1);
    H = std::max(H, 1);
    if (H > W) {
        PreviewH = std::max(1, std::min(BoxH, H));
        PreviewW = RoundHalfUp(double(W) / H * PreviewH);
    } else {
        PreviewW = std::max(1, std::min(BoxW, W));
        PreviewH = RoundHalfUp(double(H) / W * PreviewW);
    }
    PreviewW = std::max(PreviewW, 1);
    PreviewH = std::max(PreviewH, 1);
}

// ---- Base -------------------------------------------------------------------------------------------

TBaseAdjDialog::TBaseAdjDialog(QWidget* AOwner, TCVPicChildWin* APicChild) : TStandardDialog(AOwner)
{
    // With no picture child there is nothing to preview, so construction fails with an exception.
    if (!APicChild)
        throw Exception(SCannotAdjustPicture);
    setWindowTitle("Base Adjustment Dialog");
    SetPlacesItself(this); // at its stored place, or centred on the owner (showEvent)
    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AdjPanel = new QFrame(ClientArea);
    AdjPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    AdjPanel->setLineWidth(1);
    AdjImage = new TXCanvello(AdjPanel);
    // Paints the effects bitmap at the canvas origin. An absent or empty bitmap leaves the canvas
    // unpainted.
    AdjImage->OnPaint = [this](QWidget*, QPainter& Canvas) {
        if (EffectsBitmap && !EffectsBitmap->Empty())
            Canvas.drawImage(0, 0, EffectsBitmap->AsQImage());
    };
    SeparaterPanel = new QFrame(ClientArea);
    SeparaterPanel->setFixedHeight(9);
    SettingsPanel = new QFrame(ClientArea);
    SettingsPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(AdjPanel);
    layout->addWidget(SeparaterPanel);
    layout->addWidget(SettingsPanel);

    // Inserted first in the button panel's horizontal layout, to the left of the buttons already
    // there. With autoDefault off it does not become the default button when it gets focus.
    PreviewButton = new QPushButton("Pre&view", ButtonPanel);
    PreviewButton->setFixedSize(75, 25);
    PreviewButton->setAutoDefault(false);
    static_cast<QHBoxLayout*>(ButtonPanel->layout())->insertWidget(0, PreviewButton, 0, Qt::AlignTop);

    // Bitmap holds the unaltered 24-bit preview, and EffectsBitmap is the copy that effects draw
    // on. Both start empty until InitFromBitmap or InitFromSelection fills them.
    Bitmap = std::make_unique<TBitmap>(0, 0, pf24bit);
    EffectsBitmap = std::make_unique<TEffectsBitmap>();
    EffectsBitmap->SetPixelFormat(pf24bit);
    PicChild = APicChild;
    // Default layout: a 229 by 229 preview and a 32-pixel settings panel. Subclasses set their
    // own.
    SetFormSize(229, 229, 32);
}

TBaseAdjDialog::~TBaseAdjDialog() { PicChild = nullptr; }

void TBaseAdjDialog::SetFormSize(int ImageW, int ImageH, int SettingsH, int PanelH)
{
    // The panel is the image plus a kPanelBorder frame on each side, so 229 gives 237, unless
    // PanelH fixes the height. The canvas sits inside the frame at the image size until
    // DrawPreview moves it.
    AdjPanel->setFixedSize(ImageW + 2 * kPanelBorder, PanelH > 0 ? PanelH : ImageH + 2 * kPanelBorder);
    AdjImage->setGeometry(kPanelBorder, kPanelBorder, ImageW, ImageH);
    SettingsPanel->setFixedHeight(SettingsH);
    adjustSize();
}

void TBaseAdjDialog::InitPreview()
{
    // With a selection only the selection is previewed, otherwise the whole picture. This is
    // called from the TSimpleAdjDialog constructor, so the virtual calls reach that class's
    // overrides and not those of classes derived from it.
    if (TPictureSelection* selection = PicChild->Selection())
        InitFromSelection(*selection);
    else
        InitFromBitmap(PicChild->Picture());
    TRegistry registry;
    LoadPosition(registry);
}

// Empty here; TSimpleAdjDialog builds the preview.
void TBaseAdjDialog::InitFromBitmap(TBitmap&) {}

void TBaseAdjDialog::InitFromSelection(TPictureSelection&) {}

void TBaseAdjDialog::DrawPreview(bool Centred)
{
    // Centres the canvas at the effects bitmap's size. A 230 by 92 preview in a 238 by 236 panel
    // is placed at (4, 72).
    if (Centred)
        AdjImage->setGeometry((AdjPanel->width() - EffectsBitmap->Width()) / 2,
                              (AdjPanel->height() - EffectsBitmap->Height()) / 2, EffectsBitmap->Width(),
                              EffectsBitmap->Height());
    AdjImage->update();
}

void TBaseAdjDialog::LoadPosition(TRegistry& Registry)
{
    // Cleared first, so showEvent centres the dialog unless both WinLeft and WinTop are read.
    FPositionDesigned = false;
    // If the key cannot be opened, nothing is read and the dialog is centred.
    if (!Registry.OpenKey(SDialogsKey, false))
        return;
    int32_t left = 0, top = 0;
    if (Registry.TryReadInteger("WinLeft", left) && Registry.TryReadInteger("WinTop", top)) {
        // The stored place is that of the client area, restored as such: mixing the frame position with
        // the client position would move the dialog by the title bar at every opening. Here the whole
        // dialog, at the size it shows at, is brought onto the screen; its frame is known once its
        // window exists, and the showing brings that onto the screen too.
        const QSize size = ShownSize();
        const QPoint place(left, top);
        setGeometry(QRect(PlaceInArea(place, size, QMargins(), WorkAreaAt(*this, place)), size));
        FPositionDesigned = true;
    }
    Registry.CloseKey();
}

void TBaseAdjDialog::SavePosition(TRegistry& Registry)
{
    // Unlike LoadPosition, this opens the key with creation allowed. geometry() of a top-level
    // widget excludes the frame, so the saved place is the same kind of position that LoadPosition
    // restores.
    if (!Registry.OpenKey(SDialogsKey, true))
        return;
    Registry.WriteInteger("WinLeft", geometry().x());
    Registry.WriteInteger("WinTop", geometry().y());
    Registry.CloseKey();
}

void TBaseAdjDialog::showEvent(QShowEvent* Event)
{
    // Sized as it shows first; then, without a stored position, centred on the main window; and in both
    // cases wholly on the work area with its frame and title bar.
    TStandardDialog::showEvent(Event);
    PlaceOnWorkArea(this, FPositionDesigned ? std::optional(geometry().topLeft()) : std::nullopt);
}

void TBaseAdjDialog::done(int Result)
{
    TStandardDialog::done(Result);
    // The base done runs first, and then the position is saved through GuardEvent on every close,
    // accepted or rejected.
    GuardEvent(this, [this] {
        TRegistry registry;
        SavePosition(registry);
    });
}

// ---- Simple -----------------------------------------------------------------------------------------

TSimpleAdjDialog::TSimpleAdjDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TBaseAdjDialog(AOwner, PicChild)
{
    setWindowTitle("Simple Adjustment Dialog");
    // The size is set before InitPreview because AdjPreviewSize fits the preview into the canvas's
    // current size, 230 by 228 here.
    SetFormSize(230, 228, 56);
    InitPreview();
    // Set once the preview exists. Track-bar subclasses clear the flag again around their first
    // value.
    UpdatingAllowed = true;
}

TSimpleAdjDialog::~TSimpleAdjDialog() = default;

void TSimpleAdjDialog::InitFromBitmap(TBitmap& Source)
{
    int w = 0, h = 0;
    // The box is the canvas size that SetFormSize gave.
    AdjPreviewSize(Source.Width(), Source.Height(), AdjImage->width(), AdjImage->height(), w, h);
    std::unique_ptr<TBitmap> copy;
    SmoothResize(Source24(Source, copy), *Bitmap, w, h);
    // The canvas takes the preview's size, and DrawPreview then centres it in the panel.
    AdjImage->resize(Bitmap->Width(), Bitmap->Height());
    EffectsBitmap->AssignBitmap(*Bitmap);
    DrawPreview(true);
}

void TSimpleAdjDialog::InitFromSelection(TPictureSelection& Selection)
{
    // A selection without a mask is previewed like a plain picture.
    if (!Selection.HasMask()) {
        InitFromBitmap(Selection.Picture());
        return;
    }
    TBitmap& picture = Selection.Picture();
    int w = 0, h = 0;
    AdjPreviewSize(picture.Width(), picture.Height(), AdjImage->width(), AdjImage->height(), w, h);
    // Receives the selection's mask at the preview's size, and DrawMaskedBitmap below draws
    // through it.
    PreviewMask = std::make_unique<TBool2DArray>();
    TBitmap scaled;
    std::unique_ptr<TBitmap> copy;
    SmoothResizeMasked(Source24(picture, copy), scaled, w, h, *Selection.Mask(), Selection.TransparentColour(),
                       PreviewMask.get());

    // Transparent parts show the background pattern.
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(w, h);
    // The pattern is used only when it is not empty, which also keeps a zero step out of these
    // tiling loops.
    if (NonCanvasImage && !NonCanvasImage->Empty()) {
        for (int y = 0; y < h; y += NonCanvasImage->Height())
            for (int x = 0; x < w; x += NonCanvasImage->Width())
                Bitmap->Canvas().Draw(x, y, *NonCanvasImage);
    } else {
        Bitmap->Canvas().Brush.Color = 0xC0C0C0;
        Bitmap->Canvas().Brush.Style = bsSolid;
        Bitmap->Canvas().FillRect(TRect{0, 0, w, h});
    }
    Bitmap->SetPixelFormat(pf24bit);
    // Only the masked pixels of the scaled selection are drawn over the background.
    DrawMaskedBitmap(&scaled, Bitmap.get(), 0, 0, PreviewMask.get());

    AdjImage->resize(Bitmap->Width(), Bitmap->Height());
    EffectsBitmap->AssignBitmap(*Bitmap);
    DrawPreview(true);
}

// Copies the unaltered preview back over the effects bitmap, so the next effect starts from the
// original.
void TSimpleAdjDialog::ResetEffects() { EffectsBitmap->Canvas().Draw(0, 0, *Bitmap); }

// ---- Track bar --------------------------------------------------------------------------------------

TTrackBarAdjDialog::TTrackBarAdjDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TSimpleAdjDialog(AOwner, PicChild)
{
    setWindowTitle("TrackBar Adjustment Dialog");
    auto* layout = new QVBoxLayout(SettingsPanel);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(2);
    FLabelRow = new QHBoxLayout;
    MainLabel = new QLabel("...", SettingsPanel);
    FLabelRow->addWidget(MainLabel);
    // The stretch after MainLabel pushes any edit added by AddEdit to the right end of the row.
    FLabelRow->addStretch(1);
    layout->addLayout(FLabelRow);
    MainTrackBar = new TXTrackBar(SettingsPanel);
    MainTrackBar->setOrientation(Qt::Horizontal);
    // The range is -100..100 until a subclass sets its own. A page step of 0 leaves click jumps to
    // MainTrackBarMouseUp.
    MainTrackBar->setRange(-100, 100);
    MainTrackBar->setPageStep(0);
    MainTrackBar->setTickPosition(QSlider::NoTicks);
    layout->addWidget(MainTrackBar);
    // OnChange fires for user moves and for SetPosition alike.
    MainTrackBar->OnChange = [this](QWidget*) { GuardEvent(this, [this] { MainTrackBarChange(); }); };
    MainTrackBar->OnMouseUp = [this](QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        GuardEvent(this, [&] { MainTrackBarMouseUp(X, Y); });
    };
}

void TTrackBarAdjDialog::AddEdit(QWidget* Edit)
{
    Edit->setFixedWidth(70);
    FLabelRow->addWidget(Edit);
}

void TTrackBarAdjDialog::ValueChanged(double AValue, bool FromTrack)
{
    // After a track move (FromTrack true) the track is left alone. Any other change moves the
    // track to ValueToTrack(AValue).
    if (!FromTrack)
        SetTrackPosition(static_cast<double>(ValueToTrack(AValue)));
}

void TTrackBarAdjDialog::SetTrackPosition(double AValue)
{
    const int p = static_cast<int>(std::trunc(AValue));
    // Only a different position is set, so a value that maps to the thumb's current place raises
    // no OnChange. With the base mapping, 37.9 truncates to 37.
    if (MainTrackBar->Position() != p)
        MainTrackBar->SetPosition(p);
}

long long TTrackBarAdjDialog::ValueToTrack(double AValue) { return static_cast<long long>(std::trunc(AValue)); }

double TTrackBarAdjDialog::TrackToValue(int Position) { return Position; }

void TTrackBarAdjDialog::MainTrackBarChange() { ValueChanged(TrackToValue(MainTrackBar->Position()), true); }

void TTrackBarAdjDialog::MainTrackBarMouseUp(int X, int Y)
{
    // A release off the thumb jumps it to the clicked point. PositionAtX is not clamped, and
    // QSlider's setValue bounds it to the range.
    if (!MainTrackBar->PointOnThumb(X, Y))
        MainTrackBar->SetPosition(MainTrackBar->PositionAtX(X));
}
