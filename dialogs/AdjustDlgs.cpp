/*
 * Four picture-adjustment dialogs: brightness, gamma and blur each pair one spin edit with the
 * main track bar of TTrackBarAdjDialog, while RGB lays out three spin edits and three track bars
 * of its own. In each dialog a typed or stepped spin value is checked and then handed to
 * ApplyChange as three steps: one stores the clamped value and moves the other control, one
 * describes the value as text, and one applies the effect to a preview bitmap under a mask. A
 * track bar move reaches the stored value only through its spin edit, because the spin's SetValue
 * raises the same change handler. The setters ignore an unchanged value, and that ends the round
 * trip. The Preview button calls the picture child's matching method with the current value.
 */
#include "dialogs/AdjustDlgs.h"

#include "controls/XSpinEdits.h"
#include "globals/CVGlobal.h"
#include "image/EffectsBitmap.h"
#include "image/PicSelection.h"
#include "picwin/CVPicChildWn.h"
#include "platform/SysUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Shows Message in an information box with only an OK button. The OK handlers call it instead of
// TStandardDialog::OKButtonClick when the spin text is not a number.
void Refuse(QWidget* Dialog, const char* Message) { ShowMessageDlg(Dialog, Message, mtInformation, mbOK); }

// Hundredths of a value for the track bar; the small bias keeps 1.37 at 137 although 1.37 * 100 is
// a little below 137 in binary.
long long Hundredths(double V) { return static_cast<long long>(std::trunc(V * 100.0 + 1e-7)); }

// Used by the brightness dialog and by each RGB row. Its range matches the -100..100 that the
// setters clamp to.
TXSpinEdit* NewPercentSpin(QWidget* Parent)
{
    auto* spin = new TXSpinEdit(Parent);
    spin->SetMinValue(-100);
    spin->SetMaxValue(100);
    // Three characters are typed at most; -100 is reached with the arrows or the track bar.
    spin->SetMaxLength(3);
    spin->setToolTip("Brightness factor");
    return spin;
}

// Two decimals and a step of 0.01, so each arrow step matches one track position under the
// hundredths mapping.
TDoubleSpinEdit* NewDecimalSpin(QWidget* Parent, double Max)
{
    auto* spin = new TDoubleSpinEdit(Parent);
    spin->SetNumDecimalPoints(2);
    spin->SetIncrement(0.01);
    spin->SetMinValue(0);
    spin->SetMaxValue(Max);
    return spin;
}

// The integer edit shows V unless it already does (a typed 150 where the limit is 100 shows 100).
void ShowClamped(TXSpinEdit* Spin, int V)
{
    // Set as text: the spin box's own value may already be V, and then SetValue shows nothing new.
    if (Spin->Text() != IntToStr(V))
        Spin->Editor()->setText(QString::number(V));
}

// The decimal edit shows V when its text means another number (typed beyond the range); text being
// typed that already means V is left alone.
void ShowClamped(TDoubleSpinEdit* Spin, double V)
{
    double typed = 0;
    // typed is only compared when TryValue succeeds. The small tolerance absorbs binary rounding.
    // With Max 4.99, a typed 7 differs from V = 4.99, so the text becomes 4.99 with the locale's
    // separator; a typed 1.5 while V is 1.5 is left as typed.
    if (!Spin->TryValue(typed) || std::abs(typed - V) > 1e-9)
        Spin->Editor()->setText(FormatDecimal(V, Spin->NumDecimalPoints()));
}

// Runs Handler whenever the edit's text is typed. (The spin box reports changes of its value, set or
// typed, but a typed 150 after 100 leaves the value as it was and would stay on show.)
template <typename S, typename F>
void OnEditChange(S* Spin, QWidget* Dialog, F Handler)
{
    // Dialog is the connection's context, so the connection ends when the dialog is destroyed.
    // Each text change runs Handler through GuardEvent.
    QObject::connect(Spin->Editor(), &QLineEdit::textChanged, Dialog,
                     [Dialog, Handler](const QString&) { GuardEvent(Dialog, Handler); });
}

} // namespace

// ---- Brightness -------------------------------------------------------------------------------------

TAdjBrightDialog::TAdjBrightDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TTrackBarAdjDialog(AOwner, PicChild)
{
    setWindowTitle("Adjust Brightness");
    MainLabel->setText("Brightness (%)");
    // AddEdit puts the spin in the main label's row after its stretch, and setBuddy lets the
    // label's mnemonic focus it.
    BFactorSpin = NewPercentSpin(SettingsPanel);
    AddEdit(BFactorSpin);
    MainLabel->setBuddy(BFactorSpin);
    MainTrackBar->setRange(-100, 100);
    // The spin's SetValue raises both the editor's textChanged and its OnChange, so one change can
    // reach BFactorSpinChange twice; the second call finds the value unchanged.
    OnEditChange(BFactorSpin, this, [this] { BFactorSpinChange(); });
    BFactorSpin->OnChange = [this](QWidget*) { BFactorSpinChange(); };
    SetOKHandler([this] { OKButtonClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { PreviewButtonClick(); }); });
    // The first value is set with UpdatingAllowed cleared, although the spin's SetValue still runs
    // BFactorSpinChange. The flag is set again once 10 shows in the spin and on the track bar.
    UpdatingAllowed = false;
    SetBrightness(10);
    UpdatingAllowed = true;
}

// Truncates toward zero, so -37.9 gives -37, the same integer the spin shows.
int TAdjBrightDialog::Brightness() const { return static_cast<int>(std::trunc(Value)); }

void TAdjBrightDialog::SetBrightness(double V)
{
    V = std::clamp(V, -100.0, 100.0);
    // An unchanged value stops here. This ends the loop in which the spin's SetValue reruns
    // BFactorSpinChange with the same number.
    if (V != Value) {
        Value = V;
        ValueChanged(Value, false);
    }
}

void TAdjBrightDialog::ValueChanged(double V, bool FromTrack)
{
    // A track move arrives here with FromTrack true and reaches Value only through this call.
    // SetValue raises the spin's change, BFactorSpinChange calls SetBrightness, and that calls
    // back with FromTrack false; the base then finds the track already at that position.
    BFactorSpin->SetValue(static_cast<int>(std::trunc(V)));
    TTrackBarAdjDialog::ValueChanged(V, FromTrack);
}

void TAdjBrightDialog::BFactorSpinChange()
{
    // Text that is not an integer, such as a lone '-' while typing, changes nothing, and the last
    // valid value stays in force.
    if (!BFactorSpin->TextIsValid())
        return;
    // ShowClamped runs after SetBrightness, so it compares the text with the clamped value. A
    // typed 150 stores 100 and replaces the text with 100.
    ApplyChange([this] { SetBrightness(BFactorSpin->Value()); ShowClamped(BFactorSpin, Brightness()); },
                [this] { return IntToStr(Brightness()); },
                [this](TEffectsBitmap& B, const TBool2DArray* Mask) { B.Brighten(Brightness(), Mask); });
}

void TAdjBrightDialog::OKButtonClick()
{
    // Value still holds the last valid number, but OK is refused while the text itself is not one.
    if (BFactorSpin->TextIsValid())
        TStandardDialog::OKButtonClick();
    else
        Refuse(this, SInvalidBrightness);
}

void TAdjBrightDialog::PreviewButtonClick() { PicChild->BrightenPicture(Brightness(), true); }

// ---- Gamma ------------------------------------------------------------------------------------------

TAdjGammaDialog::TAdjGammaDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TTrackBarAdjDialog(AOwner, PicChild)
{
    setWindowTitle("Gamma Correction");
    MainLabel->setText("Factor");
    // The maximum of 4.99 and the track range 0..499 match through Hundredths and TrackToValue:
    // position 137 gives 1.37, and 1.37 gives 137 back.
    GCFactorSpin = NewDecimalSpin(SettingsPanel, 4.99);
    AddEdit(GCFactorSpin);
    MainLabel->setBuddy(GCFactorSpin);
    MainTrackBar->setRange(0, 499);
    OnEditChange(GCFactorSpin, this, [this] { GCFactorSpinChange(); });
    GCFactorSpin->OnChange = [this](QWidget*) { GCFactorSpinChange(); };
    SetOKHandler([this] { OKButtonClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { PreviewButtonClick(); }); });
    UpdatingAllowed = false;
    SetGamma(1.0);
    UpdatingAllowed = true;
}

void TAdjGammaDialog::SetGamma(double V)
{
    V = std::clamp(V, 0.0, 4.99);
    if (V != Value) {
        Value = V;
        ValueChanged(Value, false);
    }
}

void TAdjGammaDialog::ValueChanged(double V, bool FromTrack)
{
    GCFactorSpin->SetValue(V);
    TTrackBarAdjDialog::ValueChanged(V, FromTrack);
}

long long TAdjGammaDialog::ValueToTrack(double V) { return Hundredths(V); }

double TAdjGammaDialog::TrackToValue(int Position) { return Position / 100.0; }

void TAdjGammaDialog::GCFactorSpinChange()
{
    double typed = 0;
    // TryValue gives the typed number unclamped, and SetGamma does the clamping. A typed 7 stores
    // 4.99, and ShowClamped then writes 4.99 into the text.
    if (!GCFactorSpin->TryValue(typed))
        return;
    ApplyChange([this, typed] { SetGamma(typed); ShowClamped(GCFactorSpin, Value); },
                [this] { return FloatToStr(Value); },
                [this](TEffectsBitmap& B, const TBool2DArray* Mask) { B.GammaCorrect(Mask, Value); });
}

void TAdjGammaDialog::OKButtonClick()
{
    if (GCFactorSpin->TextIsValid())
        TStandardDialog::OKButtonClick();
    else
        Refuse(this, SInvalidCorrection);
}

void TAdjGammaDialog::PreviewButtonClick() { PicChild->GammaCorrectPicture(Value, true); }

// ---- Blur -------------------------------------------------------------------------------------------

namespace {

// This is the factor by which the preview was shrunk. A source of zero width gives 1.0 instead of
// a division by zero.
double ScaleOf(const TBitmap& Preview, const TBitmap& Source)
{
    return Source.Width() > 0 ? double(Preview.Width()) / Source.Width() : 1.0;
}

} // namespace

TBlurDialog::TBlurDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TTrackBarAdjDialog(AOwner, PicChild)
{
    setWindowTitle("Blur Picture");
    MainLabel->setText("Blur Radius");
    BlurFactorSpin = NewDecimalSpin(SettingsPanel, 20);
    AddEdit(BlurFactorSpin);
    MainLabel->setBuddy(BlurFactorSpin);
    MainTrackBar->setRange(0, 2000);
    OnEditChange(BlurFactorSpin, this, [this] { BlurFactorSpinChange(); });
    BlurFactorSpin->OnChange = [this](QWidget*) { BlurFactorSpinChange(); };
    SetOKHandler([this] { OKButtonClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { PreviewButtonClick(); }); });
    // The preview was built by the base constructor.
    TPictureSelection* selection = PicChild->Selection();
    // The base constructor's InitPreview ran before this class's part existed, so it called the
    // base InitFromBitmap or InitFromSelection instead of the overrides below. The scale is
    // therefore computed here, from the same source that InitPreview chose.
    PreviewScale = ScaleOf(*Bitmap, selection ? static_cast<TBitmap&>(selection->Picture()) : PicChild->Picture());
    UpdatingAllowed = false;
    SetBlurRadius(1.0);
    UpdatingAllowed = true;
}

void TBlurDialog::InitFromBitmap(TBitmap& Source)
{
    TTrackBarAdjDialog::InitFromBitmap(Source);
    // When the preview is rebuilt after construction, the scale is taken again from the new
    // preview and source.
    PreviewScale = ScaleOf(*Bitmap, Source);
}

void TBlurDialog::InitFromSelection(TPictureSelection& Selection)
{
    TTrackBarAdjDialog::InitFromSelection(Selection);
    PreviewScale = ScaleOf(*Bitmap, Selection.Picture());
}

void TBlurDialog::SetBlurRadius(double V)
{
    V = std::clamp(V, 0.0, 20.0);
    if (V != Value) {
        Value = V;
        ValueChanged(Value, false);
    }
}

void TBlurDialog::ValueChanged(double V, bool FromTrack)
{
    BlurFactorSpin->SetValue(V);
    TTrackBarAdjDialog::ValueChanged(V, FromTrack);
}

long long TBlurDialog::ValueToTrack(double V) { return Hundredths(V); }

double TBlurDialog::TrackToValue(int Position) { return Position / 100.0; }

void TBlurDialog::BlurFactorSpinChange()
{
    double typed = 0;
    if (!BlurFactorSpin->TryValue(typed))
        return;
    ApplyChange([this, typed] { SetBlurRadius(typed); ShowClamped(BlurFactorSpin, Value); },
                [this] { return FloatToStr(Value); },
                [this](TEffectsBitmap& B, const TBool2DArray* Mask) {
                    // A radius of 0 leaves the preview unblurred. The radius is scaled to the
                    // preview: radius 10 on a source 1000 pixels wide, with a preview 229 wide,
                    // blurs the preview by 2.29.
                    if (Value > 0)
                        B.Blur(Mask, Value * PreviewScale);
                });
}

void TBlurDialog::OKButtonClick()
{
    if (BlurFactorSpin->TextIsValid())
        TStandardDialog::OKButtonClick();
    else
        Refuse(this, SInvalidBlurRadius);
}

// PreviewScale applies only to the preview; the picture child is given Value as it was set.
void TBlurDialog::PreviewButtonClick() { PicChild->BlurPicture(Value, true); }

// ---- RGB --------------------------------------------------------------------------------------------

TAdjRGBDialog::TAdjRGBDialog(QWidget* AOwner, TCVPicChildWin* PicChild) : TSimpleAdjDialog(AOwner, PicChild)
{
    setWindowTitle("Adjust RGB");
    auto* grid = new QGridLayout(SettingsPanel);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    const char* labels[] = {"Red (%)", "Green (%)", "Blue (%)"};
    TXSpinEdit** spins[] = {&RedFactorSpin, &GreenFactorSpin, &BlueFactorSpin};
    TXTrackBar** bars[] = {&RedTrackBar, &GreenTrackBar, &BlueTrackBar};
    // Each row stores its spin and bar through these pointers into the members, so the handlers
    // can tell the rows apart by comparing Sender with the members.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels[i], SettingsPanel);
        auto* spin = *spins[i] = NewPercentSpin(SettingsPanel);
        spin->setFixedWidth(60);
        label->setBuddy(spin);
        auto* bar = *bars[i] = new TXTrackBar(SettingsPanel);
        bar->setOrientation(Qt::Horizontal);
        bar->setRange(-100, 100);
        // With a page step of 0, a click on the groove moves the thumb by nothing. The jump to the
        // clicked point is made on mouse up by HandleTrackBarMouseUp.
        bar->setPageStep(0);
        bar->setTickPosition(QSlider::NoTicks);
        grid->addWidget(label, i, 0);
        grid->addWidget(bar, i, 1);
        grid->addWidget(spin, i, 2);
        // This is set before the handlers are connected, so showing 0 runs neither
        // HandleSpinChange nor ApplyChange.
        spin->SetValue(0);
        OnEditChange(spin, this, [this, spin] { HandleSpinChange(spin); });
        spin->OnChange = [this](QWidget* Sender) { HandleSpinChange(Sender); };
        bar->OnChange = [this](QWidget* Sender) { GuardEvent(this, [this, Sender] { HandleTrackBarChange(Sender); }); };
        bar->OnMouseUp = [this](QWidget* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
            GuardEvent(this, [&] { HandleTrackBarMouseUp(Sender, X, Y); });
        };
    }
    // A 230 by 228 preview with 84 pixels for the three rows. DrawPreview centres the preview that
    // the base constructor built.
    SetFormSize(230, 228, 84);
    DrawPreview(true);
    connect(PreviewButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { PreviewButtonClick(); }); });
}

void TAdjRGBDialog::SetRed(int V)
{
    // The value is clamped again although the spin already clamps. Skipping an unchanged value
    // ends the spin-to-bar-to-spin round trip.
    V = std::clamp(V, -100, 100);
    if (V != FRed) {
        FRed = V;
        RedFactorSpin->SetValue(V);
    }
}

void TAdjRGBDialog::SetGreen(int V)
{
    V = std::clamp(V, -100, 100);
    if (V != FGreen) {
        FGreen = V;
        GreenFactorSpin->SetValue(V);
    }
}

void TAdjRGBDialog::SetBlue(int V)
{
    V = std::clamp(V, -100, 100);
    if (V != FBlue) {
        FBlue = V;
        BlueFactorSpin->SetValue(V);
    }
}

void TAdjRGBDialog::HandleSpinChange(QWidget* Sender)
{
    // Sender arrives as a QWidget, and anything other than a TXSpinEdit is ignored.
    auto* spin = dynamic_cast<TXSpinEdit*>(Sender);
    if (!spin || !spin->TextIsValid())
        return;
    ApplyChange(
        [this, spin] {
            // Value, then text, then bar. Moving the bar runs HandleTrackBarChange, which sets the
            // spin to the number it already holds.
            if (spin == RedFactorSpin) {
                SetRed(spin->Value());
                ShowClamped(spin, FRed);
                RedTrackBar->SetPosition(FRed);
            } else if (spin == GreenFactorSpin) {
                SetGreen(spin->Value());
                ShowClamped(spin, FGreen);
                GreenTrackBar->SetPosition(FGreen);
            } else if (spin == BlueFactorSpin) {
                SetBlue(spin->Value());
                ShowClamped(spin, FBlue);
                BlueTrackBar->SetPosition(FBlue);
            }
        },
        [this] { return IntToStr(FRed) + " " + IntToStr(FGreen) + " " + IntToStr(FBlue); },
        [this](TEffectsBitmap& B, const TBool2DArray* Mask) { B.AdjustRGB(FRed, FGreen, FBlue, Mask); });
}

void TAdjRGBDialog::HandleTrackBarChange(QWidget* Sender)
{
    // Each bar moves only its own spin. The spin's change handler then updates FRed, FGreen or
    // FBlue.
    if (Sender == RedTrackBar)
        RedFactorSpin->SetValue(RedTrackBar->Position());
    else if (Sender == GreenTrackBar)
        GreenFactorSpin->SetValue(GreenTrackBar->Position());
    else if (Sender == BlueTrackBar)
        BlueFactorSpin->SetValue(BlueTrackBar->Position());
}

void TAdjRGBDialog::HandleTrackBarMouseUp(QWidget* Sender, int X, int Y)
{
    auto* bar = dynamic_cast<TXTrackBar*>(Sender);
    // A release on the thumb is an ordinary drag and is left alone. Elsewhere the thumb jumps to
    // PositionAtX, and setValue bounds that to -100..100. For a bar 150 wide with a 10-pixel
    // thumb, X = 75 gives -100 + 70 * 200 / 140 = 0.
    if (bar && !bar->PointOnThumb(X, Y))
        bar->SetPosition(bar->PositionAtX(X));
}

void TAdjRGBDialog::PreviewButtonClick() { PicChild->AdjustRGBPicture(FRed, FGreen, FBlue, true); }
