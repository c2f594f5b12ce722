// The tool panel: tool selection, the settings pages, pen-tip masks, the colour panel and the text
// tool's bitmap.
#include "shell/CVToolSettings.h"

#include "controls/AddTextDlg.h"
#include "controls/AdvancedCombos.h"
#include "controls/ColourSpectrum.h"
#include "controls/RecentColorsGrd.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "controls/XSpinEdits.h"
#include "globals/CVGlobal.h"
#include "image/BitmapUtils.h"
#include "image/KTGenUtils.h"
#include "platform/SysUtils.h"
#include "shell/CVMain.h"
#include "shell/UIServices.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <vector>

// ---- Pen tips ---------------------------------------------------------------------------------------

void BuildTipMask(TBitmap& Mask, int Shape, int Size)
{
    // Negative sizes become zero. The mask is black where the tip paints and white around it, and
    // the Size x Size bitmap is always rebuilt, so an old mask of another size or shape leaves
    // nothing behind.
    Size = std::max(Size, 0);
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(Size, Size);
    const int w = Mask.Width();
    TCanvas& c = Mask.Canvas();
    c.Pen.Mode = pmCopy;
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    c.Brush.Style = bsSolid;
    // Only the outlined shapes need the white ground; a square or a one-pixel tip is filled black
    // from edge to edge just below.
    if (w >= 2 && Shape != tsSquare) {
        c.Brush.Color = clWhite;
        c.FillRect(Rect(0, 0, w, w));
    }
    c.Brush.Color = clBlack;
    c.Pen.Color = clBlack;
    // A 1x1 tip is a single black pixel whatever shape is asked for, since a polygon or ellipse
    // would not cover it.
    if (w == 1 || Shape == tsSquare) {
        c.FillRect(Rect(0, 0, w, w));
        return;
    }
    // d is the thickness of a slash stroke, about a tenth of the width plus one. For example, w =
    // 12 gives RoundHalfUp(1.2) + 1 = 2, w = 15 gives 2 + 1 = 3, and w = 60 gives 7.
    const int d = RoundHalfUp(w / 10.0) + 1;
    switch (Shape) {
    case tsTriangle:
        // The apex is at the top centre and the base runs along the bottom edge; w / 2 is integer
        // division, so w = 12 puts the apex at x = 6.
        c.Polygon({{0, w}, {w, w}, {w / 2, 0}});
        break;
    case tsLeftSlash:
        // A band of thickness d from the top-left to the bottom-right corner. For w = 12 and d = 2
        // the points are (0,0), (2,0), (12,10), (12,12), (10,12), (0,2).
        c.Polygon({{0, 0}, {d, 0}, {w, w - d}, {w, w}, {w - d, w}, {0, d}});
        break;
    case tsRightSlash:
        // The mirror of the left slash: a band from the bottom-left to the top-right corner.
        c.Polygon({{0, w}, {d, w}, {w, d}, {w, 0}, {w - d, 0}, {0, w - d}});
        break;
    // tsRound and any shape value not listed above are drawn as a circle filling the square.
    default:
        c.Ellipse(0, 0, w, w);
        break;
    }
}

// ---- Text bitmap ------------------------------------------------------------------------------------

namespace {

std::vector<std::string> TextLines(const std::string& Text)
{
    // Starts with one empty line, so empty text still yields one line. Each break starts a new
    // line, so "a\n" gives {"a", ""} and "a\r\nb" gives {"a", "b"}.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < Text.size(); ++i) {
        const char ch = Text[i];
        if (ch == '\r' || ch == '\n') {
            // CR LF counts as one break; a lone CR or a lone LF each count as one too.
            if (ch == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += ch;
        }
    }
    return lines;
}

} // namespace

std::unique_ptr<TBitmap> RenderTextBitmap(const std::string& Text, const TFont& Font)
{
    // Made at zero size so that the canvas can measure the text in the font before the bitmap's
    // size is known.
    auto bmp = std::make_unique<TBitmap>(0, 0, pf24bit);
    TCanvas& c = bmp->Canvas();
    c.Font = Font;
    const std::vector<std::string> lines = TextLines(Text);
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, c.TextWidth(line));
    // Every line gets the height measured on the whole text, so the bitmap is lineHeight times the
    // line count tall; three lines of height 16 give 48 rows.
    const int lineHeight = c.TextHeight(Text);
    bmp->SetSize(width, lineHeight * static_cast<int>(lines.size()));
    // The key colour: black behind white text, white behind anything else.
    c.Brush.Style = bsSolid;
    // This brush colour stays on the canvas and is what AddTextToPicture passes to PasteBitmap as
    // the colour to leave out. The font colour is compared after ColorToRGB.
    c.Brush.Color = ColorToRGB(Font.Color) == 0xFFFFFF ? clBlack : clWhite;
    c.Pen.Color = c.Brush.Color;
    c.FillRect(Rect(0, 0, bmp->Width(), bmp->Height()));
    // The canvas draws hard-edged glyphs, so every pixel is the key or the font colour.
    for (size_t i = 0; i < lines.size(); ++i)
        c.TextOut(0, static_cast<int>(i) * lineHeight, lines[i]);
    return bmp;
}

// ---- The panel --------------------------------------------------------------------------------------

namespace {

// The twelve tool actions: tool, cursor (-1: the shapes cursor) and page (null: unchanged).
struct TToolEntry {
    const char* Action;
    TCVTool Tool;
    int16_t Cursor;
    const char* Page;
};
// Each entry is wired in this order by WireTools. ActDrag and ActZoom share ZoomSheet, both
// selection tools share SelectionSheet, and ActDropper keeps whatever page is showing.
constexpr TToolEntry kTools[] = {
    {"ActPen", ctPen, crCVPen, "PenSheet"},
    {"ActFill", ctFill, crCVFill, "FillSheet"},
    {"ActSpecialPen", ctSpecialPen, crCVPen, "SpecialPenSheet"},
    {"ActSprayCan", ctSprayCan, crCVSprayCan, "SprayCanSheet"},
    {"ActShapes", ctShapes, -1, "ShapesSheet"},
    {"ActAddText", ctAddText, crCVText, "AddTextSheet"},
    {"ActDropper", ctDropper, crCVDropper, nullptr},
    {"ActDrag", ctDrag, crCVDrag, "ZoomSheet"},
    {"ActZoom", ctZoom, crCVZoom, "ZoomSheet"},
    {"ActSelectRect", ctSelectRect, crCVSelectRect, "SelectionSheet"},
    {"ActSelectFreehand", ctSelectFreehand, crCVSelectFreehand, "SelectionSheet"},
    {"ActMagicWand", ctMagicWand, crCVMagicWand, "MagicWandSheet"},
};

// A shape combo's index as a tip shape: 1..4 as they are, anything else round.
int TipShapeOf(const QComboBox* Combo)
{
    // The index is used directly as the tip shape, so the combo's items 1..4 must be in the order
    // of the ts values. Index 0, or -1 for an empty combo, gives a round tip.
    const int i = Combo->currentIndex();
    return i >= 1 && i <= 4 ? i : tsRound;
}

// Throws when the control is missing or is of another C++ type, so the panel fails at construction
// rather than with a null pointer later.
template <typename T>
T* Find(QWidget* Root, const char* Name)
{
    // The controls have no meta-object of their own: found by name, checked by their C++ type.
    T* w = dynamic_cast<T*>(Root->findChild<QWidget*>(Name));
    if (!w)
        throw Exception(Format("The tool panel has no control %s", Name));
    return w;
}

} // namespace

// The order matters: the controls are found before the Wire methods use their pointers.
// StartUpDefaults runs last, because it triggers ActPen through the handler WireTools connects and
// calls the spin handlers that WireSettings installs.
TToolPanel::TToolPanel(TCanvelloMain& Main) : QObject(&Main), FMain(Main)
{
    FAddTextDialog = new TAddTextDialog(&FMain);
    FindControls();
    WireTools();
    WireSettings();
    WireColours();
    StartUpDefaults();
}

TToolPanel::~TToolPanel()
{
    // Releases the three tip masks that StartUpDefaults created; they are held in settings
    // variables outside the panel's own members.
    PenSettings.Mask.reset();
    SpecialPenSettings.Mask.reset();
    SprayCanSettings.Mask.reset();
}

void TToolPanel::FindControls()
{
    // Searches the whole main window's widget tree by object name; the first name that is missing
    // or of the wrong type throws and stops construction.
    QWidget* root = &FMain;
    FPenWidthSpin = Find<TXSpinEdit>(root, "PenWidthSpin");
    FPenShapeCombo = Find<QComboBox>(root, "PenShapeCombo");
    FFillTolerSpin = Find<TXSpinEdit>(root, "FillTolerSpin");
    FSpecPenActionCombo = Find<QComboBox>(root, "SpecPenActionCombo");
    FSpecPenWidthSpin = Find<TXSpinEdit>(root, "SpecPenWidthSpin");
    FSpecPenShapeCombo = Find<QComboBox>(root, "SpecPenShapeCombo");
    FSpecPenSetting1Spin = Find<TXSpinEdit>(root, "SpecPenSetting1Spin");
    FSpecPenSettingsLabel = Find<QLabel>(root, "SpecPenSetting1SpinLabel");
    FSprayCanWidthSpin = Find<TXSpinEdit>(root, "SprayCanWidthSpin");
    FSprayCanOpacitySpin = Find<TXSpinEdit>(root, "SprayCanOpacitySpin");
    FSprayCanDiffusionSpin = Find<TXSpinEdit>(root, "SprayCanDiffusionSpin");
    FShapeWidthSpin = Find<TXSpinEdit>(root, "ShapeWidthSpin");
    FShapeShapeCombo = Find<QComboBox>(root, "ShapeShapeCombo");
    FShapeStyleCombo = Find<TAdvancedCustomComboBox>(root, "ShapeStyleCombo");
    FTransSelBtn = Find<QToolButton>(root, "TransSelBtn");
    FTransColCombo = Find<TColourComboSel>(root, "TransColCombo");
    FTransColLabel = Find<QLabel>(root, "TransColComboLabel");
    FMagicWandTolerSpin = Find<TXSpinEdit>(root, "MagicWandTolerSpin");
    FSwapColoursBut = Find<QToolButton>(root, "SwapColoursBut");
}

// ---- Tools ------------------------------------------------------------------------------------------

void TToolPanel::WireTools()
{
    // Every tool action is enabled and connected; the lambda copies the entry, whose strings point
    // into the constant table.
    for (const TToolEntry& e : kTools) {
        QAction* act = FMain.Action(e.Action);
        act->setEnabled(true);
        connect(act, &QAction::triggered, this,
                [this, act, e] { GuardEvent(&FMain, [&] { ToolSelected(act, e.Tool, e.Cursor, e.Page); }); });
    }
}

void TToolPanel::ToolSelected(QAction* Sender, TCVTool Tool, int16_t Cursor, const char* Page)
{
    // Checked here as well, because StartUpDefaults reaches this through trigger() and not only
    // through a click.
    Sender->setChecked(true);
    CurrentTool = Tool;
    // A cursor of -1 takes the shapes cursor chosen from ShapeSettings.
    if (Cursor < 0)
        UpdateShapeCursor();
    else
        SetToolCursor(Cursor);
    if (Page)
        ShowPage(Page);
    // Picking the text tool opens the text dialog at once, on every selection of that tool.
    if (Tool == ctAddText)
        QueryAddText();
}

void TToolPanel::ShowPage(const char* Name)
{
    // Only direct children of the page stack are searched; an unknown name leaves the current page
    // showing.
    if (QWidget* page = FMain.FSettingsPages->findChild<QWidget*>(Name, Qt::FindDirectChildrenOnly))
        FMain.FSettingsPages->setCurrentWidget(page);
}

std::string TToolPanel::CurrentPageName() const
{
    const QWidget* page = FMain.FSettingsPages->currentWidget();
    return page ? page->objectName().toStdString() : std::string();
}

void TToolPanel::SetToolCursor(int16_t Cursor)
{
    // CurrentCursor acts as a cache: an unchanged cursor skips walking the child windows.
    if (Cursor == CurrentCursor)
        return;
    CurrentCursor = Cursor;
    // Only picture child windows take the cursor, on their scroll box; other children fail the
    // cast and are skipped.
    const std::vector<TBasicCVChild*> children = FMain.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* pic = dynamic_cast<TCVPicChildWin*>(*it))
            pic->PictureScrollBox().setCursor(ToolCursor(Cursor));
}

void TToolPanel::UpdateShapeCursor()
{
    int16_t cursor = crCVLine;
    // skLine and any kind not listed keep the line cursor.
    switch (ShapeSettings.Shape) {
    case skSquare:
    case skRectangle:
        cursor = ShapeSettings.Filled ? crCVRectFill : crCVRectLine;
        break;
    case skCircle:
    case skEllipse:
        cursor = ShapeSettings.Filled ? crCVCircleFill : crCVCircleLine;
        break;
    case skLine:
        break;
    }
    SetToolCursor(cursor);
}

// ---- Settings pages ---------------------------------------------------------------------------------

void TToolPanel::OnSpin(TXSpinEdit* Spin, std::function<void(int Value)> Body)
{
    // The wrapper drops changes while FUpdating is set by a quiet update, and while the text is
    // not a valid integer (for instance empty in the middle of an edit), so Body only ever sees a
    // parsed value.
    Spin->setEnabled(true);
    Spin->OnChange = [this, Spin, Body = std::move(Body)](QWidget*) {
        if (FUpdating || !IsValidInteger(Spin->Text()))
            return;
        Body(Spin->Value());
    };
}

void TToolPanel::SetSpinQuietly(TXSpinEdit* Spin, int Value)
{
    // The previous flag is restored rather than cleared, so a quiet update nested inside another
    // one leaves the outer one quiet.
    const bool was = FUpdating;
    FUpdating = true;
    Spin->SetValue(Value);
    FUpdating = was;
}

void TToolPanel::WireSettings()
{
    // Only activated, which fires on a user's choice, is connected; setCurrentIndex from code does
    // not run the handler. That is why StartUpDefaults calls the select methods itself.
    auto onSelect = [this](QComboBox* Combo, std::function<void()> Handler) {
        Combo->setEnabled(true);
        connect(Combo, qOverload<int>(&QComboBox::activated), this,
                [this, Handler = std::move(Handler)](int) { GuardEvent(&FMain, Handler); });
    };
    OnSpin(FPenWidthSpin, [this](int V) {
        // A new width rebuilds the pen's mask with the shape the combo shows.
        PenSettings.Width = V;
        PenShapeSelect();
    });
    onSelect(FPenShapeCombo, [this] { PenShapeSelect(); });
    // The shape combos show each tip beside its name.
    QList<QPixmap> tips;
    // 12-pixel previews of each shape from round to right slash, made by the same builder as the
    // real tips.
    for (int shape = tsRound; shape <= tsRightSlash; ++shape) {
        TBitmap tip;
        BuildTipMask(tip, shape, 12);
        tips.append(QPixmap::fromImage(BitmapToQImage(tip, false)));
    }
    // Only combos that are TAdvancedComboBox can show images; any other combo is left as it is.
    for (QComboBox* combo : {FPenShapeCombo, FSpecPenShapeCombo})
        if (auto* images = dynamic_cast<TAdvancedComboBox*>(combo))
            images->SetImages(tips);
    OnSpin(FFillTolerSpin, [](int V) { FillTolerance = V; });
    onSelect(FSpecPenActionCombo, [this] { SpecPenActionSelect(); });
    OnSpin(FSpecPenWidthSpin, [this](int V) {
        SpecialPenSettings.Width = V;
        SpecPenShapeSelect();
    });
    onSelect(FSpecPenShapeCombo, [this] { SpecPenShapeSelect(); });
    // What the shared spin edits follows Action: 1 writes the opacity, anything else the
    // tolerance.
    OnSpin(FSpecPenSetting1Spin, [](int V) {
        if (SpecialPenSettings.Action == 1)
            SpecialPenSettings.Opacity = V;
        else
            SpecialPenSettings.Tolerance = V;
    });
    OnSpin(FSprayCanWidthSpin, [](int V) {
        SprayCanSettings.Width = V;
        // The spray can's tip is always round, rebuilt at the new width.
        BuildTipMask(*SprayCanSettings.Mask, tsRound, V);
    });
    OnSpin(FSprayCanOpacitySpin, [](int V) { SprayCanSettings.Opacity = V; });
    OnSpin(FSprayCanDiffusionSpin, [](int V) { SprayCanSettings.Diffusion = V; });
    OnSpin(FShapeWidthSpin, [](int V) { ShapeSettings.Width = V; });
    onSelect(FShapeShapeCombo, [this] {
        const int i = FShapeShapeCombo->currentIndex();
        // Items 1..4 are taken as TShapeKind values; item 0 or any other index means a line.
        ShapeSettings.Shape = i >= 1 && i <= 4 ? static_cast<TShapeKind>(i) : skLine;
        UpdateShapeCursor();
    });
    onSelect(FShapeStyleCombo, [this] {
        // Item 1 means filled; every other index draws outlines.
        ShapeSettings.Filled = FShapeStyleCombo->currentIndex() == 1;
        UpdateShapeCursor();
    });
    // The style items: the text at the item's left, centred vertically.
    FShapeStyleCombo->OnDrawItem = [this](QWidget*, QPainter& Canvas, int Index, const QRect& R, TOwnerDrawState) {
        Canvas.fillRect(R, Canvas.brush());
        const int h = Canvas.fontMetrics().height();
        // Centres a line of height h in R. For R from row 10 to 29 (20 rows) and h = 14, top = (10
        // + 29 + 1 - 14) / 2 = 13.
        const int top = (R.top() + R.bottom() + 1 - h) / 2;
        Canvas.drawText(QRect(R.left(), top, R.width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        FShapeStyleCombo->itemText(Index));
    };
    OnSpin(FMagicWandTolerSpin, [](int V) { MagicWandTolerance = V; });

    FTransSelBtn->setEnabled(true);
    connect(FTransSelBtn, &QToolButton::clicked, this, [this] { GuardEvent(&FMain, [this] { TransSelBtnClick(); }); });
    // Index 0 is the foreground; every other index, including the -1 that clear() gives, means the
    // background.
    connect(FTransColCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [](int Index) { TransparentIsForeground = Index == 0; });
}

void TToolPanel::PenShapeSelect()
{
    BuildTipMask(*PenSettings.Mask, TipShapeOf(FPenShapeCombo), PenSettings.Width);
}

void TToolPanel::SpecPenShapeSelect()
{
    BuildTipMask(*SpecialPenSettings.Mask, TipShapeOf(FSpecPenShapeCombo), SpecialPenSettings.Width);
}

void TToolPanel::SpecPenActionSelect()
{
    // "Colour Replace" edits the tolerance; the other actions are all the smudge pen with its
    // opacity. The range is set before the value, so a tolerance above the opacity's maximum is
    // not clipped on the way back, and the spin's own change does not write into the variables.
    const bool replace = FSpecPenActionCombo->currentIndex() == 0;
    // 0 is colour replace and 1 the smudge pen; the spin handler tests for 1.
    SpecialPenSettings.Action = replace ? 0 : 1;
    FSpecPenSettingsLabel->setText(replace ? "Tolerance" : "Opacity");
    const bool was = FUpdating;
    FUpdating = true;
    FSpecPenSetting1Spin->SetMinValue(0);
    FSpecPenSetting1Spin->SetMaxValue(replace ? 255 : 100);
    FSpecPenSetting1Spin->SetValue(replace ? SpecialPenSettings.Tolerance : SpecialPenSettings.Opacity);
    FUpdating = was;
}

void TToolPanel::TransSelBtnClick()
{
    // Reads the button's checked state rather than toggling, so the same call also brings the
    // combo and label into line at start-up.
    const bool down = FTransSelBtn->isChecked();
    TransparentSelection = down;
    FTransColLabel->setEnabled(down);
    FTransColCombo->setEnabled(down);
    // The combo's own colour follows its state as well: the window colour when enabled, the button
    // face when not.
    FTransColCombo->SetColor(down ? clWindow : clBtnFace);
}

// ---- Colours ----------------------------------------------------------------------------------------

void TToolPanel::WireColours()
{
    // The left button sets the foreground and any other button the background. Grid picks move the
    // spectrum's marker, while spectrum picks place it at the clicked point below.
    FMain.FRecentColorsGrid->OnColorDown = [this](QWidget*, Qt::MouseButton Button, Qt::KeyboardModifiers, TColor Colour) {
        GuardEvent(&FMain, [&] {
            if (Button == Qt::LeftButton)
                SetForegroundColour(Colour, true);
            else
                SetBackgroundColour(Colour, true);
        });
    };
    FMain.FColourSpectrum->OnMouseDown = [this](QWidget*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        GuardEvent(&FMain, [&] {
            const TColor colour = FMain.FColourSpectrum->PointToColour(X, Y);
            // A negative colour means the point is outside the spectrum, so nothing changes and
            // the marker stays.
            if (colour < 0)
                return;
            if (Button == Qt::LeftButton)
                SetForegroundColour(colour, false);
            else
                SetBackgroundColour(colour, false);
            FMain.FColourSpectrum->SetSelectionPoint(Point(X, Y));
        });
    };
    FMain.FRecentColorsGrid->OnMouseMove = [this](QWidget*, Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
        ShowColourRGB(FMain.FRecentColorsGrid->ColourAt(X, Y));
    };
    FMain.FColourSpectrum->OnMouseMove = [this](QWidget*, Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
        ShowColourRGB(FMain.FColourSpectrum->PointToColour(X, Y));
    };
    auto hide = [this](QWidget*) { HideColourRGB(); };
    FMain.FRecentColorsGrid->OnMouseLeave = hide;
    FMain.FColourSpectrum->OnMouseLeave = hide;
    // Both swatches share these handlers; comparing with FFGColourShow tells which colour a click
    // edits.
    for (TColourShow* show : {FMain.FFGColourShow, FMain.FBGColourShow}) {
        show->OnMouseEnter = [this, show](QWidget*) { ShowColourRGB(show->Colour()); };
        show->OnMouseLeave = hide;
        show->OnClick = [this, show](QWidget*) {
            GuardEvent(&FMain, [&] { ColourShowClick(show, show == FMain.FFGColourShow); });
        };
    }
    FSwapColoursBut->setEnabled(true);
    connect(FSwapColoursBut, &QToolButton::clicked, this, [this] { GuardEvent(&FMain, [this] { SwapColours(); }); });
    FMain.FSideBarPanel->OnDrawSizingBar = [this](QWidget*, QPainter& Canvas, const QRect& R) { DrawSizingBar(Canvas, R); };
}

void TToolPanel::SetColour(bool Foreground, TColor Colour, bool MoveMarker)
{
    // A reference to the colour being edited, so a single path updates either one.
    TColor& current = Foreground ? ForegroundColour : BackgroundColour;
    // No colour (a pick beside a control) changes nothing.
    if (Colour < 0 || Colour == current)
        return;
    // The colour being replaced goes to the front of the recent colours.
    FMain.FRecentColorsGrid->AddColour(current);
    current = Colour;
    (Foreground ? ForegroundRGB : BackgroundRGB) = ColorToTriple(Colour);
    (Foreground ? FMain.FFGColourShow : FMain.FBGColourShow)->SetColour(Colour);
    if (MoveMarker)
        FMain.FColourSpectrum->SetColour(Colour);
    // Items 0 and 1 of the transparent-colour combo follow the foreground and the background, in
    // the order StartUpDefaults added them.
    FTransColCombo->SetColourAt(Foreground ? 0 : 1, Colour);
    // A collapsed side panel shows both colours in its sizing bar, so it must repaint.
    RepaintCollapsedPanel();
}

void TToolPanel::SetForegroundColour(TColor Colour, bool MoveMarker)
{
    SetColour(true, Colour, MoveMarker);
}

void TToolPanel::SetBackgroundColour(TColor Colour, bool MoveMarker)
{
    SetColour(false, Colour, MoveMarker);
}

void TToolPanel::SwapColours()
{
    // Both are copied first, because the first call overwrites ForegroundColour. With red and
    // blue, the foreground becomes blue and then the background red; each replaced colour also
    // goes to the recent colours.
    const TColor f = ForegroundColour, b = BackgroundColour;
    SetForegroundColour(b, true);
    SetBackgroundColour(f, true);
}

void TToolPanel::ShowColourRGB(TColor Colour)
{
    // A negative colour (no colour under the pointer) leaves the panel as it is.
    if (Colour < 0)
        return;
    FMain.FRedLabel->setText(QString("R: %1").arg(RedOf(Colour)));
    FMain.FGreenLabel->setText(QString("G: %1").arg(GreenOf(Colour)));
    FMain.FBlueLabel->setText(QString("B: %1").arg(BlueOf(Colour)));
    FMain.FColourShow->SetColour(Colour);
    FMain.FRGBPanel->setVisible(true);
}

void TToolPanel::HideColourRGB()
{
    FMain.FRGBPanel->setVisible(false);
}

void TToolPanel::ColourShowClick(TColourShow* Show, bool Foreground)
{
    // The swatch's panel shows pressed while the colour dialog runs.
    auto* panel = dynamic_cast<TXPanel*>(Show->parentWidget());
    if (panel) {
        panel->SetBevelInner(bvNone);
        panel->SetBevelOuter(bvLowered);
    }
    // The destructor raises the bevel again on every way out: cancel, accept or an exception.
    struct TRaise {
        TXPanel* Panel;
        ~TRaise()
        {
            if (Panel) {
                Panel->SetBevelInner(bvRaised);
                Panel->SetBevelOuter(bvRaised);
            }
        }
    } raise{panel};
    QColorDialog dialog(ColorToQColor(Show->Colour()), &FMain);
    // Qt's own colour dialog is used, not the platform's.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (!UIServices().ExecuteDialog(dialog))
        return;
    // The colour currently in the dialog is used when no selected colour is valid; any alpha is
    // dropped below.
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    const TColor colour = RGB(c.red(), c.green(), c.blue());
    if (Foreground)
        SetForegroundColour(colour, true);
    else
        SetBackgroundColour(colour, true);
}

void TToolPanel::RepaintCollapsedPanel()
{
    // An expanded panel needs no repaint here, since DrawSizingBar draws only while the panel is
    // collapsed.
    if (!FMain.FSideBarPanel->Expanded())
        FMain.FSideBarPanel->update();
}

void TToolPanel::DrawSizingBar(QPainter& Canvas, const QRect& R)
{
    if (FMain.FSideBarPanel->Expanded())
        return;
    // Two squares of side w - 4 are stacked w - 2 apart. With w = 20 the foreground fills rows
    // top+2..top+18 and the background top+20..top+36.
    const int w = R.width();
    TRect square = Rect(R.left() + 2, R.top() + 2, R.left() + w - 2, R.top() + w - 2);
    for (TColor colour : {ForegroundColour, BackgroundColour}) {
        TRect r = square;
        Canvas.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ColorToQColor(colour));
        Frame3D(Canvas, r, clBtnShadow, clBtnHighlight, 1);
        square.Top += w - 2;
        square.Bottom += w - 2;
    }
}

// ---- Start-up ---------------------------------------------------------------------------------------

void TToolPanel::StartUpDefaults()
{
    // The variables start where this frame's new controls start (black on white, widths of 1, the
    // spray can's defaults), also after an earlier frame of the process changed them; the masks are
    // made below.
    ResetToolState();
    // Colours.
    FMain.FFGColourShow->SetColour(ForegroundColour);
    FMain.FBGColourShow->SetColour(BackgroundColour);
    // The transparent-colour choice.
    FTransColCombo->clear();
    FTransColCombo->AddColour("Foreground Colour", ForegroundColour);
    FTransColCombo->AddColour("Background Colour", BackgroundColour);
    // The background is the default; clear() above already made TransparentIsForeground false
    // through the index signal.
    FTransColCombo->setCurrentIndex(1);
    // Room for the swatch beside the longer name.
    FTransColCombo->setMinimumWidth(FTransColCombo->sizeHint().width() + FTransColCombo->ItemHeight() + 8);
    TransSelBtnClick();
    // The pen.
    FMain.Action("ActPen")->trigger();
    CurrentCursor = crCVPen;
    // Each mask exists before the select method that dereferences it runs.
    PenSettings.Mask = std::make_unique<TBitmap>(0, 0, pf24bit);
    // Set quietly, so the spin's handler does not rebuild the mask before the shape combo is set;
    // PenShapeSelect then builds it once.
    SetSpinQuietly(FPenWidthSpin, 1);
    FPenShapeCombo->setCurrentIndex(0);
    PenShapeSelect();
    // The special pen.
    SpecialPenSettings.Mask = std::make_unique<TBitmap>(0, 0, pf24bit);
    SetSpinQuietly(FSpecPenWidthSpin, 1);
    FSpecPenActionCombo->setCurrentIndex(0);
    // Index 0 puts the shared spin into tolerance mode with a range up to 255.
    SpecPenActionSelect();
    FSpecPenShapeCombo->setCurrentIndex(0);
    SpecPenShapeSelect();
    // The spray can: its width builds the round tip.
    SprayCanSettings.Mask = std::make_unique<TBitmap>(0, 0, pf24bit);
    SetSpinQuietly(FSprayCanWidthSpin, 60);
    SetSpinQuietly(FSprayCanOpacitySpin, 60);
    SetSpinQuietly(FSprayCanDiffusionSpin, 0);
    // The values above were set quietly, so the handlers are run by hand now that FUpdating is
    // clear again. This copies 60, 60 and 0 into SprayCanSettings and builds the 60-pixel round
    // tip.
    for (TXSpinEdit* spin : {FSprayCanWidthSpin, FSprayCanOpacitySpin, FSprayCanDiffusionSpin})
        spin->OnChange(spin);
}

// ---- Text tool --------------------------------------------------------------------------------------

bool TToolPanel::QueryAddText()
{
    // The recent texts live with the main window's settings; the dialog shows and updates them.
    FAddTextDialog->SetMaxRecentList(FMain.MaxRecentList);
    // The dialog works on a copy of the list, which is taken back even when it is cancelled, so
    // texts added there are kept.
    FAddTextDialog->SetRecentTexts(FMain.RecentTexts);
    const bool confirmed = FAddTextDialog->Execute();
    FMain.RecentTexts = FAddTextDialog->RecentTexts();
    if (!confirmed)
        return false;
    return AddTextToPicture(TrimRight(FAddTextDialog->Text()), FAddTextDialog->Font());
}

bool TToolPanel::AddTextToPicture(const std::string& Text, const TFont& Font)
{
    // Trimmed here too, since the method is public and may be called without the dialog.
    const std::string text = TrimRight(Text);
    TCVPicChildWin* pic = FMain.ActivePicChild();
    // Blank text or no active picture window pastes nothing.
    if (text.empty() || !pic)
        return false;
    std::unique_ptr<TBitmap> bmp = RenderTextBitmap(text, Font);
    // Text of no visible width (only spaces of zero advance) makes no picture.
    if (bmp->Empty())
        return false;
    // The brush still holds the key colour that RenderTextBitmap filled with, so those pixels are
    // not pasted.
    if (!pic->PasteBitmap(bmp.get(), bmp->Canvas().Brush.Color))
        return false;
    // The rectangle selection tool moves the pasted text.
    FMain.PressSelectRect();
    return true;
}

// ---- What picture windows ask of the main window ----------------------------------------------------

void TCanvelloMain::SetForegroundColour(TColor Colour, bool MoveMarker)
{
    // The main window's colour and text requests are passed straight to the tool panel.
    FToolPanel->SetForegroundColour(Colour, MoveMarker);
}

void TCanvelloMain::SetBackgroundColour(TColor Colour, bool MoveMarker)
{
    FToolPanel->SetBackgroundColour(Colour, MoveMarker);
}

void TCanvelloMain::ShowColourRGB(TColor Colour)
{
    FToolPanel->ShowColourRGB(Colour);
}

void TCanvelloMain::HideColourRGB()
{
    FToolPanel->HideColourRGB();
}

bool TCanvelloMain::QueryAddText()
{
    return FToolPanel->QueryAddText();
}
