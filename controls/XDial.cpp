// The rotary dial.
#include "controls/XDial.h"

#include "globals/CVGlobal.h"
#include "platform/SysUtils.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <numbers>

TDial::TDial(QWidget* Parent) : TXGraphicControl(Parent), FBackground(std::make_unique<TBitmap>())
{
    // The dial starts at a fixed 100 by 100, on a transparent background, with the face drawn and
    // the centre set.
    FBackground->SetTransparent(true);
    resize(100, 100);
    setFixedSize(100, 100);
    DrawDefaultFace();
    ResetCentre();
}

// Draws the built-in face: a button-face fill with a white circle outline touching the bitmap's
// edges. The size is at least 1 by 1.
void TDial::DrawDefaultFace()
{
    FBackground->SetPixelFormat(pf24bit);
    FBackground->SetSize(std::max(width(), 1), std::max(height(), 1));
    TCanvas& c = FBackground->Canvas();
    c.Brush.Color = clBtnFace;
    c.Brush.Style = bsSolid;
    c.FillRect(Rect(0, 0, FBackground->Width(), FBackground->Height()));
    c.Pen.Color = clWhite;
    c.Pen.Width = 1;
    c.Pen.Mode = pmCopy;
    c.Ellipse(0, 0, FBackground->Width(), FBackground->Height());
}

void TDial::ResetCentre()
{
    // For the starting 100 by 100, the centre is (50, 50) and the tip points straight up to (50,
    // 0).
    FCentre = TPoint{width() >> 1, height() >> 1};
    FTip = TPoint{FCentre.X, 0};
}

void TDial::resizeEvent(QResizeEvent* Event)
{
    TXGraphicControl::resizeEvent(Event);
    // Only the built-in face follows the size. A face from SetBackground keeps its bitmap.
    if (FOwnFace)
        DrawDefaultFace();
    ResetCentre();
}

// The position is neither clamped nor compared with the old one. OnChange fires on every call, and
// the dial repaints at once rather than later.
void TDial::SetPosition(int32_t Value)
{
    FPosition = Value;
    if (OnChange)
        OnChange(this);
    repaint();
}

void TDial::SetIncrements(int32_t Value)
{
    if (Value < 1 || Value == FIncrements)
        return;
    FIncrements = Value;
    // Example: 12 increments give 30 degrees per increment.
    FDegreesPerIncrement = 360.0 / Value;
    update();
}

void TDial::SetNeedleGap(int32_t Value)
{
    // The gap must stay below the smaller centre coordinate so the needle keeps a positive length.
    // The centre depends on the dial's current size.
    if (Value >= std::min(FCentre.X, FCentre.Y) || Value == FNeedleGap)
        return;
    FNeedleGap = Value;
    update();
}

void TDial::SetNeedleWidth(int32_t Value)
{
    if (Value < 1 || Value > 9 || Value == FNeedleWidth)
        return;
    FNeedleWidth = Value;
    update();
}

void TDial::SetNeedleColour(TColor Value)
{
    if (Value == FNeedleColour)
        return;
    FNeedleColour = Value;
    // An inverse needle does not use the colour, so nothing needs repainting.
    if (!FNeedleInverse)
        update();
}

void TDial::SetNeedleInverse(bool Value)
{
    if (Value == FNeedleInverse)
        return;
    FNeedleInverse = Value;
    update();
}

void TDial::SetTransParent(bool Value)
{
    if (Value == FBackground->Transparent())
        return;
    FBackground->SetTransparent(Value);
    update();
}

void TDial::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    update();
}

void TDial::SetBackground(const TBitmap* Value)
{
    // A custom face is copied, keeps the dial's current transparency and sets the dial's fixed
    // size. A null or empty bitmap brings back the built-in face.
    if (Value && !Value->Empty()) {
        FOwnFace = false;
        const bool transparent = FBackground->Transparent();
        FBackground->Assign(Value);
        FBackground->SetTransparent(transparent);
        setFixedSize(Value->Width(), Value->Height());
    } else {
        FOwnFace = true;
        DrawDefaultFace();
    }
    ResetCentre();
    // The gap goes back to 0, since an old gap may not fit the new face's radius.
    FNeedleGap = 0;
    update();
}

void TDial::Paint(QPainter& Painter)
{
    // Angles run clockwise from straight up. With 12 increments, position 3 is 90 degrees: sin is
    // 1 and cos is 0, so the tip lands on the right, at (2·CX − gap, CY).
    const double angle = FPosition * FDegreesPerIncrement * std::numbers::pi / 180.0;
    FTip.X = FCentre.X + static_cast<int>(std::trunc(std::sin(angle) * (FCentre.X - FNeedleGap)));
    FTip.Y = FCentre.Y - static_cast<int>(std::trunc(std::cos(angle) * (FCentre.Y - FNeedleGap)));
    // Each paint builds a new face. Where the background is transparent, the dial's colour shows
    // through. With pmNot, the needle inverts the pixels it covers.
    TBitmap face(FBackground->Width(), FBackground->Height(), pf24bit);
    TCanvas& c = face.Canvas();
    if (FBackground->Transparent()) {
        c.Brush.Color = FColor;
        c.Brush.Style = bsSolid;
        c.FillRect(Rect(0, 0, face.Width(), face.Height()));
    }
    c.Draw(0, 0, *FBackground);
    if (FNeedleInverse)
        c.Pen.Mode = pmNot;
    else {
        c.Pen.Mode = pmCopy;
        c.Pen.Color = FNeedleColour;
    }
    c.Pen.Width = FNeedleWidth;
    c.Pen.Style = psSolid;
    // A pen of even width covers one pixel more above and left of a point than below and right of
    // it; a needle pointing up or left ends that pixel nearer the centre, so that it stops the
    // needle gap short of the rim at every angle.
    const int lean = FNeedleWidth % 2 == 0 ? 1 : 0;
    const int endX = FTip.X < FCentre.X ? FTip.X + lean : FTip.X;
    const int endY = FTip.Y < FCentre.Y ? FTip.Y + lean : FTip.Y;
    c.MoveTo(FCentre.X, FCentre.Y);
    c.LineTo(endX, endY);
    Painter.drawImage(0, 0, BitmapToQImage(face, false));
}

// Turns a point into an increment by its angle clockwise from straight up, taken per quadrant from
// asin, then rounded half up. Example with 4 increments: a point right of the centre gives 90, and
// 90/360·4 + 0.5 = 1.5 truncates to 1. Angles just below 360 give 4, not 0.
int32_t TDial::PositionFromPoint(int X, int Y) const
{
    const int dx = X - FCentre.X;
    const int dy = FCentre.Y - Y; // up is positive
    const double r = std::sqrt(static_cast<double>(int64_t(dx) * dx + int64_t(dy) * dy));
    const double toDeg = 180.0 / std::numbers::pi;
    double angle = 0;
    // The centre itself (r = 0) takes the dx == 0 case and gives 0 without dividing.
    if (dx >= 0 && dy >= 0)
        angle = dx == 0 ? 0.0 : std::asin(dx / r) * toDeg;
    else if (dx >= 0)
        angle = 90.0 + std::asin(-dy / r) * toDeg;
    else if (dy < 0)
        angle = 180.0 + std::asin(-dx / r) * toDeg;
    else
        angle = dy == 0 ? 270.0 : 270.0 + std::asin(dy / r) * toDeg;
    return static_cast<int32_t>(std::trunc(angle / 360.0 * FIncrements + 0.5));
}

// Paint works out the tip again from the position, so the stored tip is only kept until the next
// paint.
void TDial::FollowTip(int X, int Y)
{
    FTip = TPoint{X, Y};
    SetPosition(PositionFromPoint(X, Y));
}

void TDial::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TXGraphicControl::MouseDown(Button, Shift, X, Y);
    // Only the left button starts a drag. The dial turns to the pressed point at once.
    if (Button == Qt::LeftButton) {
        FDragging = true;
        GuardEvent(this, [&] { FollowTip(X, Y); });
    }
}

void TDial::MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TXGraphicControl::MouseMove(Buttons, Shift, X, Y);
    if (FDragging)
        GuardEvent(this, [&] { FollowTip(X, Y); });
}

void TDial::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TXGraphicControl::MouseUp(Button, Shift, X, Y);
    // A release of any button ends the drag.
    FDragging = false;
}
