/*
 * Shows a rotation preview of the picture, or of its floating selection, and the angle the user
 * picks with a dial, a spin edit and two quarter-turn buttons. Every control goes through
 * SetAngleLocked and ApplyAngle, which keep Angle in 0..359, bring the other controls into line
 * and start a single-shot timer. When the timer fires, UpdatePreview rotates the small unrotated
 * Bitmap into EffectsBitmap, and DrawPreview centres the result on PanelBitmap, which AdjImage's
 * paint handler draws. UpdatingAllowed is false while controls are being set, so their change
 * events do not feed back. Preview and OK first run or drop a redraw that is still waiting.
 */
#include "dialogs/RotateDlg.h"

#include "controls/XDial.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XSpinEdits.h"
#include "globals/CVGlobal.h"
#include "image/ArrayObjects.h"
#include "image/BitmapUtils.h"
#include "image/EffectsBitmap.h"
#include "image/PicSelection.h"
#include "picwin/CVPicChildWn.h"
#include "platform/SysUtils.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The side of the square paint box, passed to SetFormSize for both width and height.
constexpr int kBox = 229;
// The preview panel's height; the box stands 4 pixels in from its top left.
constexpr int kPanelHeight = 235;
// The height given to the settings panel.
constexpr int kSettingsHeight = 128;

// A 24-bit source for the shrink; a picture of another format is copied so it is left as it is.
TBitmap& Source24(TBitmap& Source, std::unique_ptr<TBitmap>& Copy)
{
    // A 24-bit picture is returned as it is; otherwise the result refers to the object held by
    // Copy, so Copy must outlive every use of the returned reference.
    if (Source.PixelFormat() == pf24bit)
        return Source;
    Copy = std::make_unique<TBitmap>();
    Copy->Assign(&Source);
    return *Copy;
}

// A quarter-turn arrow: an arc with its head at the end, turning clockwise unless AntiClockwise.
QIcon TurnGlyph(bool AntiClockwise)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    const QRectF arc(3, 3, 10, 10);
    // Qt angles are in sixteenths of a degree, with positive spans running counterclockwise: the
    // arc starts at the top (90 degrees) and sweeps three quarters of a turn.
    p.drawArc(arc, 90 * 16, (AntiClockwise ? 270 : -270) * 16);
    // The arc starts at the top and ends at the right (clockwise) or left (anticlockwise).
    QPainterPath head;
    // The triangle's base stands on the arc rectangle's right (x 13) or left (x 3) edge, and its
    // point is 3 pixels further out at the rectangle's middle height (y 8).
    if (AntiClockwise) {
        head.moveTo(13, 5);
        head.lineTo(13, 11);
        head.lineTo(16, 8);
    } else {
        head.moveTo(3, 5);
        head.lineTo(3, 11);
        head.lineTo(0, 8);
    }
    head.closeSubpath();
    p.fillPath(head, QColor(0, 0, 128));
    return QIcon(pixmap);
}

} // namespace

// Fits the preview's diagonal, not its sides, into the box, so every rotation of it stays inside.
// With a = W/H the diagonal is H' * sqrt(a^2 + 1); setting it to Box gives H', which is capped at
// H. Example: a 400 x 300 picture in a 229 box gives a = 1.333 and m = 229 / 1.667 = 137.4, so the
// preview is 183 x 137, with a diagonal of about 228.6.
void RotatePreviewSize(int W, int H, int Box, int& PreviewW, int& PreviewH)
{
    W = std::max(W, 1);
    H = std::max(H, 1);
    const double a = double(W) / H;
    const double m = std::min(Box / std::sqrt(a * a + 1), double(H));
    PreviewH = std::max(1, RoundHalfUp(m));
    PreviewW = std::max(1, RoundHalfUp(a * m));
}

TRotateDialog::TRotateDialog(QWidget* AOwner, TCVPicChildWin* PicChild, TColor ABackColour)
    : TBaseAdjDialog(AOwner, PicChild)
{
    // Empty until PreparePanel gives it the paint box's size; the paint handler draws nothing
    // while it is empty.
    PanelBitmap = std::make_unique<TBitmap>(0, 0, pf24bit);
    BackColour = ABackColour;
    setWindowTitle("Rotate Picture");

    auto* grid = new QGridLayout(SettingsPanel);
    grid->setContentsMargins(8, 6, 8, 6);
    Label1 = new QLabel("Rotation angle", SettingsPanel);
    RotateDial = new TDial(SettingsPanel);
    RotateDial->setFixedSize(79, 79);
    RotateDial->SetIncrements(360);
    RotateDial->SetNeedleWidth(2);
    RotateDial->SetNeedleGap(4);
    RotateAWBut = new QPushButton(SettingsPanel);
    RotateAWBut->setFixedSize(60, 25);
    RotateAWBut->setToolTip("Rotate 90 AntiClockWise");
    RotateAWBut->setIcon(TurnGlyph(true));
    RotateAWBut->setAutoDefault(false);
    RotateCWBut = new QPushButton(SettingsPanel);
    RotateCWBut->setFixedSize(60, 25);
    RotateCWBut->setToolTip("Rotate 90 ClockWise");
    RotateCWBut->setIcon(TurnGlyph(false));
    RotateCWBut->setAutoDefault(false);
    RotateSpinEdit = new TXSpinEdit(SettingsPanel);
    RotateSpinEdit->setFixedSize(57, 22);
    // Minimum and maximum 0: no limits, every typed number is normalised.
    RotateSpinEdit->SetMinValue(0);
    RotateSpinEdit->SetMaxValue(0);
    RotateSpinEdit->SetValue(0);
    Label1->setBuddy(RotateSpinEdit);

    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(RotateDial, 1, 0, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(RotateAWBut, 1, 1);
    grid->addWidget(RotateCWBut, 1, 2);
    grid->addWidget(RotateSpinEdit, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(3, 1);

    // Dial moves come in bursts; the preview is rotated once the burst has been handled.
    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setSingleShot(true);
    FPreviewTimer->setInterval(15);
    connect(FPreviewTimer, &QTimer::timeout, this, [this] { GuardEvent(this, [this] { UpdatePreview(); }); });

    RotateDial->OnChange = [this](QWidget*) { GuardEvent(this, [this] { RotateDialChange(); }); };
    RotateSpinEdit->OnChange = [this](QWidget*) { GuardEvent(this, [this] { RotateSpinEditChange(); }); };
    // These handlers set Handled and step the angle themselves, so that the step wraps between 0
    // and 359.
    RotateSpinEdit->OnDownClick = [this](QWidget*, bool& Handled) { RotateSpinEditDownClick(Handled); };
    RotateSpinEdit->OnUpClick = [this](QWidget*, bool& Handled) { RotateSpinEditUpClick(Handled); };
    connect(RotateAWBut, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { RotateAWButClick(); }); });
    connect(RotateCWBut, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { RotateCWButClick(); }); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { PreviewButtonClick(); }); });
    // Leaving the edit after typing rewrites its text as the normalised Angle.
    SetExitHandler(RotateSpinEdit->Editor(), [this] { NormaliseEditText(); });
    // OK runs this dialog's OKButtonClick, which tidies the edit and the timer before closing.
    SetOKHandler([this] { OKButtonClick(); });
    AdjImage->OnPaint = [this](QWidget*, QPainter& Canvas) {
        if (PanelBitmap && !PanelBitmap->Empty())
            Canvas.drawImage(0, 0, PanelBitmap->AsQImage());
    };

    // The panels are sized first because InitFromBitmap and InitFromSelection read AdjImage's
    // width.
    SetFormSize(kBox, kBox, kSettingsHeight, kPanelHeight);
    InitPreview();
    UpdatingAllowed = true;
}

TRotateDialog::~TRotateDialog() = default;

// C++ keeps the sign of the dividend in %, so adding 360 and taking the remainder again maps
// negatives into range: -90 gives -90, then 270; 450 gives 90.
int TRotateDialog::NormaliseAngle(long long V) { return static_cast<int>(((V % 360) + 360) % 360); }

void TRotateDialog::SetAngle(long long V) { ApplyAngle(V, true); }

// ShowInEdit is false when the change came from the edit, so text being typed is not replaced.
// Each control is set only when it differs, which avoids needless change events.
void TRotateDialog::ApplyAngle(long long V, bool ShowInEdit)
{
    Angle = NormaliseAngle(V);
    if (ShowInEdit && RotateSpinEdit->Text() != IntToStr(Angle))
        RotateSpinEdit->SetValue(Angle);
    if (RotateDial->Position() != Angle)
        RotateDial->SetPosition(Angle);
    // No events are processed here: the redraw waits for the event loop, which takes the
    // remaining moves of a drag first.
    FPreviewTimer->start();
}

// While the controls are set, their change handlers see UpdatingAllowed false and return. The
// guard sets it to true on every exit, exceptions included.
void TRotateDialog::SetAngleLocked(long long V, bool ShowInEdit)
{
    UpdatingAllowed = false;
    struct TRestore {
        bool& Flag;
        ~TRestore() { Flag = true; }
    } restore{UpdatingAllowed};
    ApplyAngle(V, ShowInEdit);
}

// Example: typing 370 sets Angle to 10 but leaves "370" in the edit; on exit the text differs from
// "10", so the edit is rewritten. Invalid text also reverts to Angle.
void TRotateDialog::NormaliseEditText()
{
    if (RotateSpinEdit->Text() != IntToStr(Angle))
        SetAngleLocked(Angle);
}

bool TRotateDialog::PreviewPending() const { return FPreviewTimer->isActive(); }

void TRotateDialog::FlushPreview()
{
    if (FPreviewTimer->isActive()) {
        FPreviewTimer->stop();
        UpdatePreview();
    }
}

// Each redraw starts again from the unrotated Bitmap, so rotations are never stacked on one
// another.
void TRotateDialog::UpdatePreview()
{
    FPreviewTimer->stop();
    EffectsBitmap->AssignBitmap(*Bitmap);
    // For a selection, BackColour pixels are marked transparent before the rotation fills the
    // uncovered corners with BackColour.
    if (IsSelection) {
        EffectsBitmap->SetTransparentColor(BackColour);
        EffectsBitmap->SetTransparent(true);
    }
    EffectsBitmap->Rotate(Angle, BackColour);
    DrawPreview(true);
}

// Must follow the panel sizing; BackRect covers the whole panel bitmap and is used as the area for
// the backdrop.
void TRotateDialog::PreparePanel()
{
    PanelBitmap->SetPixelFormat(pf24bit);
    PanelBitmap->SetSize(AdjImage->width(), AdjImage->height());
    BackRect = TRect{0, 0, PanelBitmap->Width(), PanelBitmap->Height()};
}

void TRotateDialog::InitFromBitmap(TBitmap& Source)
{
    int w = 0, h = 0;
    RotatePreviewSize(Source.Width(), Source.Height(), AdjImage->width(), w, h);
    std::unique_ptr<TBitmap> copy;
    SmoothResize(Source24(Source, copy), *Bitmap, w, h);
    EffectsBitmap->AssignBitmap(*Bitmap);
    PreparePanel();
    // Resets all the controls to 0. UpdatePreview then draws at once and stops the timer that
    // ApplyAngle started.
    SetAngleLocked(0);
    UpdatePreview();
}

// FindUnusedColour looks for a colour absent from the preview, outside the mask when there is one.
// When it finds one, BackColour becomes that colour, which fills the masked area and is then made
// transparent, so no picture pixel vanishes with the background. The same BackColour is later
// passed to RotatePicture.
void TRotateDialog::InitFromSelection(TPictureSelection& Selection)
{
    IsSelection = true;
    TBitmap& picture = Selection.Picture();
    int w = 0, h = 0;
    RotatePreviewSize(picture.Width(), picture.Height(), AdjImage->width(), w, h);
    std::unique_ptr<TBitmap> copy;
    TBitmap& source = Source24(picture, copy);
    TColor unused = clBlack;
    if (Selection.HasMask()) {
        TBool2DArray mask;
        SmoothResizeMasked(source, *Bitmap, w, h, *Selection.Mask(), Selection.TransparentColour(), &mask);
        if (FindUnusedColour(*Bitmap, &mask, unused))
            BackColour = unused;
        FillMaskedArea(Bitmap.get(), &mask, BackColour);
    } else {
        SmoothResize(source, *Bitmap, w, h);
        if (FindUnusedColour(*Bitmap, nullptr, unused))
            BackColour = unused;
    }
    EffectsBitmap->AssignBitmap(*Bitmap);
    EffectsBitmap->SetTransparentColor(BackColour);
    EffectsBitmap->SetTransparent(true);
    PreparePanel();
    SetAngleLocked(0);
    UpdatePreview();
}

// Centred is ignored: the preview is always centred. For example, a 183-wide preview on a 229-wide
// panel is drawn at x 23, and max keeps a larger one at the edge.
void TRotateDialog::DrawPreview(bool)
{
    TCanvas& canvas = PanelBitmap->Canvas();
    // For a selection, the panel is tiled with NonCanvasImage when it has one; otherwise it is
    // filled with a solid colour.
    if (IsSelection && NonCanvasImage && !NonCanvasImage->Empty()) {
        for (int y = 0; y < BackRect.Bottom; y += NonCanvasImage->Height())
            for (int x = 0; x < BackRect.Right; x += NonCanvasImage->Width())
                canvas.Draw(x, y, *NonCanvasImage);
    } else {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = IsSelection ? TColor(0xC0C0C0) : clBtnFace;
        canvas.FillRect(BackRect);
    }
    canvas.Draw(std::max(0, (PanelBitmap->Width() - EffectsBitmap->Width()) / 2),
                std::max(0, (PanelBitmap->Height() - EffectsBitmap->Height()) / 2), *EffectsBitmap);
    AdjImage->update();
}

void TRotateDialog::RotateSpinEditChange()
{
    // The parsed value goes in without ShowInEdit, so the edit keeps the text as typed; leading
    // and trailing spaces are trimmed.
    if (UpdatingAllowed && RotateSpinEdit->TextIsValid()) {
        int32_t v = 0;
        if (TryStrToInt(Trim(RotateSpinEdit->Text()), v))
            SetAngleLocked(v, false);
    }
}

void TRotateDialog::RotateDialChange()
{
    if (UpdatingAllowed)
        SetAngleLocked(RotateDial->Position());
}

// Done in long long and normalised, so turning 0 anticlockwise gives 270.
void TRotateDialog::RotateAWButClick() { SetAngleLocked(static_cast<long long>(Angle) - 90); }

void TRotateDialog::RotateCWButClick() { SetAngleLocked(static_cast<long long>(Angle) + 90); }

void TRotateDialog::RotateSpinEditDownClick(bool& Handled)
{
    Handled = true;
    // A value of 0 wraps straight to 359; any other value steps from Angle. Invalid text is simply
    // reverted to Angle.
    if (RotateSpinEdit->TextIsValid())
        SetAngleLocked(RotateSpinEdit->Value() == 0 ? 359 : static_cast<long long>(Angle) - 1);
    else
        SetAngleLocked(Angle);
}

void TRotateDialog::RotateSpinEditUpClick(bool& Handled)
{
    Handled = true;
    // A value of 359 wraps to 0.
    if (RotateSpinEdit->TextIsValid())
        SetAngleLocked(RotateSpinEdit->Value() == 359 ? 0 : static_cast<long long>(Angle) + 1);
    else
        SetAngleLocked(Angle);
}

void TRotateDialog::PreviewButtonClick()
{
    // Brings the preview up to date first, so that it and the picture show the same angle.
    FlushPreview();
    PicChild->RotatePicture(Angle, BackColour, true);
}

void TRotateDialog::OKButtonClick()
{
    // The dialog's angle is what was last shown; a redraw still waiting is no longer needed.
    NormaliseEditText();
    FPreviewTimer->stop();
    TStandardDialog::OKButtonClick();
}

void TRotateDialog::changeEvent(QEvent* Event)
{
    TBaseAdjDialog::changeEvent(Event);
    // The backdrop colours are baked into PanelBitmap when it is drawn, so a palette change needs
    // a redraw.
    if (Event->type() == QEvent::PaletteChange && PanelBitmap && !PanelBitmap->Empty())
        GuardEvent(this, [this] { DrawPreview(true); });
}
