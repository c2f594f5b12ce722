// The picture viewer window: its layout, the choice of the piece of picture it shows, and drawing
// that piece with the selection outline and the frame into its own small back buffer.
#include "shell/Viewer.h"

#include "controls/XHints.h"
#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"
#include "image/PicSelection.h"
#include "image/SelPoints.h"
#include "picwin/CVPicChildWn.h"
#include "platform/Registry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

// The paint box: shows the back buffer and reports presses and drags with the left button.
class TViewerBox : public QWidget {
public:
    TViewerBox(TViewerForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form)
    {
        setObjectName("ViewBox");
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // Nothing is drawn while an update is open, so a half-updated back buffer never shows. The
    // buffer is wrapped without copying as BGR888, the byte order of its 24-bit rows; a buffer
    // that is empty or not 24-bit leaves the box unpainted.
    void paintEvent(QPaintEvent*) override
    {
        if (FForm.FUpdateCount > 0)
            return;
        TBitmap& b = *FForm.FViewBitmap;
        QPainter p(this);
        if (b.Width() > 0 && b.Height() > 0 && b.PixelFormat() == pf24bit)
            p.drawImage(0, 0, QImage(b.Bits(), b.Width(), b.Height(), b.RowBytes(), QImage::Format_BGR888));
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        if (E->button() == Qt::LeftButton)
            Report(E);
    }
    // buttons() holds the buttons still down during a move, so only drags with the left button
    // report, not plain hovering.
    void mouseMoveEvent(QMouseEvent* E) override
    {
        if (E->buttons() & Qt::LeftButton)
            Report(E);
    }

private:
    // The press point is in box coordinates; adding the offsets of the piece shown turns it into a
    // picture coordinate for OnViewPosition.
    void Report(QMouseEvent* E)
    {
        const QPoint at = E->position().toPoint();
        GuardEvent(this, [&] { FForm.DoViewPosition(FForm.FOffsetX + at.x(), FForm.FOffsetY + at.y()); });
    }
    TViewerForm& FForm;
};

TViewerForm::TViewerForm(TDockingPanel* DockPanel, const std::string& RegKey, QWidget* MainForm)
    : TCVBasePinnedForm(DockPanel, RegKey, MainForm, "Viewer", kDesignHeight),
      FViewBitmap(std::make_unique<TBitmap>()), FOutline(std::make_unique<TPicSelectionPoints>())
{
    setObjectName("Viewer");
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    FViewerPanel = new QFrame(ClientArea());
    FViewerPanel->setObjectName("ViewerPanel");
    FViewerPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FViewerPanel->setLineWidth(1);
    // The panel's resizes come to this form's eventFilter, which lays the view box out again.
    FViewerPanel->installEventFilter(this);
    layout->addWidget(FViewerPanel);
    // The box is a child of the panel but not in a layout: LayoutViewBox alone places and sizes
    // it.
    FViewBox = new TViewerBox(*this, FViewerPanel);
    FViewBox->setCursor(ToolCursor(crCVDrag));

    FFrameSB = new QToolButton(this);
    FFrameSB->setObjectName("FrameSB");
    FFrameSB->setCheckable(true);
    FFrameSB->setAutoRaise(true);
    FFrameSB->setIcon(PinnedFormGlyph("frame"));
    AddButton(FFrameSB);
    connect(FFrameSB, &QToolButton::clicked, this, [this] {
        GuardEvent(this, [this] {
            UpdateFrameHint();
            RenderView();
        });
    });
    UpdateFrameHint();
    // InitForm runs once the frame button exists, so the settings it loads can set that button's
    // state.
    InitForm();
}

TViewerForm::~TViewerForm()
{
    FinishForm();
    // Repaint is false: the pointers are only dropped, with nothing drawn during destruction.
    Clear(false);
}

QWidget* TViewerForm::ViewBox() const
{
    return FViewBox;
}

void TViewerForm::SetDisplayFrame(bool Value)
{
    FFrameSB->setChecked(Value);
    UpdateFrameHint();
    RenderView();
}

void TViewerForm::UpdateFrameHint()
{
    // The hint names the action a click would take: "Hide" while the frame shows, "Display" while
    // it does not.
    SetHint(FFrameSB, QString("%1 window frame|%1 frame around picture area that's in view")
                          .arg(FFrameSB->isChecked() ? "Hide" : "Display"));
}

void TViewerForm::LoadSettings()
{
    TCVBasePinnedForm::LoadSettings();
    TRegistry reg;
    bool frame = false;
    // A key or value that is missing leaves the button as it was; the hint is brought in line
    // either way.
    if (reg.OpenKey(RegKey(), false) && reg.TryReadBool("DisplayFrame", frame))
        FFrameSB->setChecked(frame);
    UpdateFrameHint();
}

void TViewerForm::SaveSettings()
{
    TCVBasePinnedForm::SaveSettings();
    TRegistry reg;
    if (reg.OpenKey(RegKey(), true))
        reg.WriteBool("DisplayFrame", FFrameSB->isChecked());
}

void TViewerForm::DoViewPosition(int X, int Y)
{
    if (OnViewPosition)
        OnViewPosition(this, X, Y);
}

void TViewerForm::Clear(bool Repaint)
{
    FPicture = nullptr;
    FSelectionSource = nullptr;
    if (Repaint)
        RenderView();
}

void TViewerForm::SetPicture(TBitmap* Bitmap)
{
    if (Bitmap == FPicture)
        return;
    // A new picture only resizes and centres the box; with none, the back buffer is filled with
    // button face.
    FPicture = Bitmap;
    if (FPicture)
        LayoutViewBox();
    else
        RenderView();
}

void TViewerForm::EndUpdate()
{
    // Only the end that closes the outermost update renders; inner ends just count down, and an
    // end with none open does nothing.
    if (FUpdateCount == 1) {
        FUpdateCount = 0;
        RenderView();
    } else if (FUpdateCount > 1) {
        --FUpdateCount;
    }
}

void TViewerForm::LayoutViewBox()
{
    const QRect client = FViewerPanel->contentsRect();
    const int innerW = std::max(0, FViewerPanel->width() - 2 * kPanelBorder);
    const int innerH = std::max(0, FViewerPanel->height() - 2 * kPanelBorder);
    // In each direction the box takes the picture's size when it fits inside the panel's borders,
    // else the whole inner size. With a 100-pixel-wide picture in a 200-pixel panel, the box is
    // 100 wide at x = (200 - 100) / 2 = 50.
    const int w = FPicture && FPicture->Width() <= innerW ? FPicture->Width() : innerW;
    const int h = FPicture && FPicture->Height() <= innerH ? FPicture->Height() : innerH;
    FViewBox->setGeometry((FViewerPanel->width() - w) / 2, (FViewerPanel->height() - h) / 2, w, h);
    FDestRect = Rect(0, 0, w, h);
    FViewerPanel->update(client);
}

void TViewerForm::SetViewRect(const TRect& R)
{
    FViewRect = R;
    const int boxW = FViewBox->width(), boxH = FViewBox->height();
    if (FPicture) {
        // Centred on the visible part, never beyond the picture's edges.
        auto offset = [](int Lo, int Hi, int PicSize, int BoxSize) {
            if (PicSize == BoxSize)
                return 0;
            // The box is centred on the view rectangle's middle, clamped to 0 .. PicSize -
            // BoxSize. With a picture 1000 wide and a box 200 wide, Left 600 and Right 800 give
            // 700 - 100 = 600; Left 900 and Right 1000 give 850, clamped to 800.
            return std::max(0, std::min((Lo + Hi) / 2 - BoxSize / 2, PicSize - BoxSize));
        };
        FOffsetX = offset(R.Left, R.Right, FPicture->Width(), boxW);
        FOffsetY = offset(R.Top, R.Bottom, FPicture->Height(), boxH);
    }
    // The back buffer always matches the box: 24-bit, reallocated only when its size or format
    // differs.
    if (FViewBitmap->Width() != std::max(boxW, 0) || FViewBitmap->Height() != std::max(boxH, 0) ||
        FViewBitmap->PixelFormat() != pf24bit) {
        FViewBitmap->SetPixelFormat(pf24bit);
        FViewBitmap->SetSize(std::max(boxW, 0), std::max(boxH, 0));
    }
    RenderView();
}

void TViewerForm::DrawSelectionOutline(TPictureSelection& Selection)
{
    // The outline at 1:1 is this viewer's own: the selection's cached outline belongs to the
    // picture window's zoom.
    const TRect r = OffsetRect(Selection.Bounds(), -FOffsetX, -FOffsetY);
    FOutline->Clear();
    // A masked selection traces its mask at scale 1, and the origin is set after tracing; any
    // other selection is outlined by its bounds rectangle.
    if ((Selection.Irregular() || Selection.Transparent()) && Selection.Mask()) {
        TraceMaskOutline(*Selection.Mask(), 1, *FOutline);
        FOutline->SetOrigin(r.TopLeft());
    } else {
        FOutline->SetOrigin(r.TopLeft());
        FOutline->AddPolygon()->SetFromRect(r);
    }
    // The dashes go straight into the back buffer, using the selection's phase so they march in
    // step with the picture window.
    FOutline->DrawDashes(*FViewBitmap, Selection.AntsPhase());
}

void TViewerForm::RenderView()
{
    if (FUpdateCount > 0)
        return;
    TBitmap& view = *FViewBitmap;
    const int w = view.Width(), h = view.Height();
    if (w > 0 && h > 0) {
        TCanvas& canvas = view.Canvas();
        // Copying is done row by row, and only for a 24-bit picture; any other picture, or none,
        // gives a plain button-face fill below.
        if (FPicture && FPicture->PixelFormat() == pf24bit && FPicture->Width() > 0) {
            // Only the rows and columns the view shows; what lies beyond the picture is button face.
            const TRGBTriple face{uint8_t(ColorToRGB(clBtnFace) >> 16), uint8_t(ColorToRGB(clBtnFace) >> 8),
                                  uint8_t(ColorToRGB(clBtnFace))};
            const int sx = std::max(0, FOffsetX);
            // n is the number of picture columns in view from sx. With a picture 150 wide, a box
            // 200 wide and offset 0, columns 150 to 199 of every row are filled with face.
            const int n = std::max(0, std::min(w, FPicture->Width() - sx));
            for (int y = 0; y < h; ++y) {
                TRGBTriple* row = view.Row24(y);
                const int py = FOffsetY + y;
                int done = 0;
                // Rows above or below the picture copy nothing and are face from end to end.
                if (py >= 0 && py < FPicture->Height() && n > 0) {
                    std::memcpy(row, FPicture->Row24(py) + sx, size_t(n) * sizeof(TRGBTriple));
                    done = n;
                }
                std::fill(row + done, row + w, face);
            }
            // A floating selection shows with its own pixels, as in the picture window (the
            // picture under it may be a hole by now), and its outline.
            if (TPictureSelection* sel = FSelectionSource ? FSelectionSource() : nullptr)
                if (sel->Picture().Width() > 0 && sel->Picture().Height() > 0) {
                    // The selection draws onto the view in picture coordinates; the rectangle says
                    // which part of the picture the buffer holds.
                    sel->DrawOnto(view, Rect(FOffsetX, FOffsetY, FOffsetX + w, FOffsetY + h));
                    DrawSelectionOutline(*sel);
                }
            if (FFrameSB->isChecked()) {
                // The frame is the view rectangle shifted into box coordinates, drawn with an XOR
                // pen two pixels wide inside the rectangle; the pen is reset afterwards for later
                // drawing.
                SetXorPen(canvas, psInsideFrame, 2);
                canvas.Rectangle(OffsetRect(FViewRect, -FOffsetX, -FOffsetY));
                ResetPen(canvas);
            }
        } else {
            canvas.Brush.Color = clBtnFace;
            canvas.Brush.Style = bsSolid;
            canvas.FillRect(Rect(0, 0, w, h));
        }
    }
    // The box is asked to repaint even when the buffer is empty, so what it showed before is drawn
    // over.
    FViewBox->update();
}

void TViewerForm::closeEvent(QCloseEvent* Event)
{
    TCVBasePinnedForm::closeEvent(Event);
    // Only a close the base class accepted drops the pointers; a refused close keeps the view as
    // it is.
    if (Event->isAccepted())
        Clear(false);
}

bool TViewerForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FViewerPanel && Event->type() == QEvent::Resize)
        GuardEvent(this, [this] {
            // The layout comes first because SetViewRect reads the box's new size, which sets the
            // offsets and the size of the back buffer.
            LayoutViewBox();
            SetViewRect(FViewRect);
        });
    return TCVBasePinnedForm::eventFilter(Watched, Event);
}
