// The text tool's "Add Text" dialog and the drawing of its recent texts.
#include "controls/AddTextDlg.h"

#include "controls/Memo.h"
#include "controls/XPanels.h"
#include "globals/CVGlobal.h"
#include "globals/UIServicesIntf.h"
#include "platform/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The font styles in the order of the style list: index bit 0 italic, bit 1 bold.
const char* const kStyleNames[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The sizes the size box offers. A typed size need not be one of them: the validator accepts
// anything from 1 to kMaxFontSize.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The upper bound for a font size. The size box's validator, the clamping in Font and SetFont, and
// the size box's width all use it.
constexpr int kMaxFontSize = 1638;

// One colour box item, as a name and a colour. kColours fills the box in this order, so index 0,
// Black, is the colour the dialog starts with.
struct TNamedColour {
    const char* Name;
    TColor Colour;
};
const TNamedColour kColours[] = {
    {"Black", clBlack}, {"Maroon", clMaroon}, {"Green", clGreen}, {"Olive", clOlive},
    {"Navy", clNavy},   {"Purple", clPurple}, {"Teal", clTeal},   {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},     {"Lime", clLime},   {"Yellow", clYellow},
    {"Blue", clBlue},   {"Fuchsia", clFuchsia}, {"Aqua", clAqua}, {"White", clWhite},
};

QString ToQ(const std::string& S) { return QString::fromStdString(S); }

// The memo's text with '\n' line breaks (what the platform's editor gives already).
std::string MemoText(const QPlainTextEdit& Memo) { return Memo.toPlainText().toStdString(); }

} // namespace

// ---- Recent texts ------------------------------------------------------------------------------------

void AddRecentText(std::vector<std::string>& Texts, const std::string& Text, int Max)
{
    // The match ignores case. A text that differs from an older one only in case replaces it, and
    // the new spelling goes to the front.
    const QString Wanted = ToQ(Text);
    // Only the first match is removed. Texts already in the list more than once keep their later
    // copies.
    const auto Found = std::find_if(Texts.begin(), Texts.end(), [&](const std::string& T) {
        return ToQ(T).compare(Wanted, Qt::CaseInsensitive) == 0;
    });
    if (Found != Texts.end())
        Texts.erase(Found);
    // Example with Max 2: {"a", "B", "c"} given "b" loses "B", becomes {"b", "a", "c"}, then is
    // cut to {"b", "a"}.
    Texts.insert(Texts.begin(), Text);
    // A negative Max counts as 0, which leaves the list empty.
    if (Texts.size() > size_t(std::max(Max, 0)))
        Texts.resize(size_t(std::max(Max, 0)));
}

void DrawReturnMark(QPainter& Canvas, int X, int Y, const QColor& Colour)
{
    // Lines that leave out their end points: down from (X+7, Y+3) to (X+7, Y+7), left to (X+2, Y+7),
    // and up from (X+4, Y+8) to (X+4, Y+5).
    Canvas.fillRect(QRect(X + 7, Y + 3, 1, 4), Colour);
    // The foot of the mark, X+3 to X+7 on row Y+7.
    Canvas.fillRect(QRect(X + 3, Y + 7, 5, 1), Colour);
    // The barb, rows Y+6 to Y+8 at column X+4.
    Canvas.fillRect(QRect(X + 4, Y + 6, 1, 3), Colour);
}

// Draws a text of several lines on one row, with a return mark in place of each line break. The
// background is drawn with the painter's current brush and the text with its current pen colour,
// so the caller must set both first. The mark is grey unless the item is selected.
void DrawRecentTextItem(QPainter& Canvas, const QRect& Rect, const std::string& Text, bool Selected)
{
    Canvas.fillRect(Rect, Canvas.brush());
    const QColor FontColour = Canvas.pen().color();
    const QColor MarkColour = Selected ? FontColour : ColorToQColor(clGrayText);
    const QFontMetrics Metrics(Canvas.font());
    // Splitting on '\n' turns "a\nb" into "a" and "b". The row then shows "a", a mark, then "b". A
    // trailing '\n' leaves an empty last line, so the row ends with a mark.
    const QStringList Lines = ToQ(Text).split('\n');
    int X = Rect.left() + 2;
    const int Y = Rect.top();
    Canvas.save();
    // The clip cuts a long text off at the row's right edge.
    Canvas.setClipRect(Rect);
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        QString Line = Lines[I];
        // A '\r' from a CRLF break is dropped so that it is neither drawn nor measured.
        if (Line.endsWith('\r'))
            Line.chop(1);
        Canvas.setPen(FontColour);
        // Once X has passed the right edge, the width stays at 0 instead of going negative.
        Canvas.drawText(QRect(X, Y, std::max(Rect.right() - X + 1, 0), Rect.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Line);
        // The next line, or the mark, starts where this line's measured width ends. Each mark
        // takes 10 pixels more.
        X += Metrics.horizontalAdvance(Line);
        if (I + 1 < Lines.size()) {
            DrawReturnMark(Canvas, X, Y, MarkColour);
            X += 10;
        }
    }
    Canvas.restore();
}

// ---- Dialog ------------------------------------------------------------------------------------------------

TAddTextDialog::TAddTextDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("AddTextDialog");
    setWindowTitle("Add Text");

    FFontName = new QFontComboBox(this);
    FFontName->setObjectName("FontNameCombo");
    FStyleList = new QListWidget(this);
    FStyleList->setObjectName("StyleList");
    for (const char* Name : kStyleNames)
        FStyleList->addItem(Name);
    // The row number holds the style bits that Font reads and SetFont writes: row 3, "Bold
    // Italic", has both bits set.
    FStyleList->setCurrentRow(0);
    FSizeCombo = new QComboBox(this);
    FSizeCombo->setObjectName("SizeCombo");
    FSizeCombo->setEditable(true);
    // Half-typed text such as an empty box still passes the validator as an intermediate state.
    // Font turns a size that does not parse into 8.
    FSizeCombo->setValidator(new QIntValidator(1, kMaxFontSize, FSizeCombo));
    // Wide enough for the largest size, whatever the list holds: a box sized by its items would
    // change its width at the first showing, and the dialog's with it.
    FSizeCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The minimum contents length is the digit count of kMaxFontSize, four.
    FSizeCombo->setMinimumContentsLength(int(QString::number(kMaxFontSize).size()));
    for (int Size : kSizes)
        FSizeCombo->addItem(QString::number(Size));
    // 8 is also Font's fallback size, so the box and the font agree at the start.
    FSizeCombo->setCurrentText("8");

    auto* Effects = new QGroupBox("Effects", this);
    FStrikeOut = new QCheckBox("Stri&keout", Effects);
    FStrikeOut->setObjectName("StrikeOutCheck");
    FUnderline = new QCheckBox("&Underline", Effects);
    FUnderline->setObjectName("UnderlineCheck");
    FColourCombo = new TColourComboSel(Effects);
    FColourCombo->setObjectName("ColourCombo");
    for (const TNamedColour& C : kColours)
        FColourCombo->AddColour(C.Name, C.Colour);
    // Black, the first of kColours.
    FColourCombo->setCurrentIndex(0);
    auto* EffectsLayout = new QVBoxLayout(Effects);
    EffectsLayout->addWidget(FStrikeOut);
    EffectsLayout->addWidget(FUnderline);
    auto* ColourLabel = new QLabel("&Color:", Effects);
    ColourLabel->setBuddy(FColourCombo);
    EffectsLayout->addWidget(ColourLabel);
    EffectsLayout->addWidget(FColourCombo);

    auto* SampleBox = new QGroupBox("Sample", this);
    FSample = new QLabel("AaBbYyZz", SampleBox);
    FSample->setObjectName("Sample");
    FSample->setAlignment(Qt::AlignCenter);
    FSample->setMinimumHeight(40);
    (new QVBoxLayout(SampleBox))->addWidget(FSample);

    // The text box and the recent texts below it, in a panel of their own.
    FHostPanel = new TXPanel(this);
    FHostPanel->setObjectName("HostPanel");
    // The host panel has no bevels. The memo's panel has two lowered bevels, and the memo's own
    // frame is removed below, so those bevels are its only border.
    FHostPanel->SetBevelOuter(bvNone);
    FHostPanel->SetBevelInner(bvNone);
    FMemoPanel = new TXPanel(FHostPanel);
    FMemoPanel->setObjectName("MemoPanel");
    FMemoPanel->SetBevelInner(bvLowered);
    FMemoPanel->SetBevelOuter(bvLowered);
    FMemo = new TMemo(FMemoPanel);
    FMemo->setObjectName("Memo");
    FMemo->setFrameShape(QFrame::NoFrame);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on instead of typing a tab into the text.
    FMemo->setTabChangesFocus(true);
    FMemo->setMinimumHeight(60);
    auto* MemoLayout = new QVBoxLayout(FMemoPanel);
    MemoLayout->addWidget(FMemo);
    FRecentCombo = new TAdvancedComboBox(FHostPanel);
    FRecentCombo->setObjectName("RecentTextCombo");
    // Recent texts can hold line breaks; the item drawer shows each one as a return mark on a
    // single row. Indexes outside the box's items are ignored.
    FRecentCombo->OnDrawItem = [this](QWidget*, QPainter& Canvas, int Index, const QRect& Rect, TOwnerDrawState State) {
        if (Index >= 0 && Index < FRecentCombo->count())
            DrawRecentTextItem(Canvas, Rect, FRecentCombo->itemText(Index).toStdString(), State & odSelected);
    };
    auto* HostLayout = new QVBoxLayout(FHostPanel);
    HostLayout->setSpacing(2);
    // The memo's panel takes any extra height. The recent-texts box keeps its natural height below
    // it.
    HostLayout->addWidget(FMemoPanel, 1);
    HostLayout->addWidget(FRecentCombo);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Row 0 has the labels. Row 1 has the font and size boxes, with the style list spanning rows 1
    // and 2. Row 3 has the effects and the sample, row 4 the text (the only row that stretches),
    // and row 5 the buttons.
    auto* Grid = new QGridLayout(this);
    const struct {
        const char* Text;
        QWidget* Buddy;
    } Labels[] = {{"&Font:", FFontName}, {"Font st&yle:", FStyleList}, {"&Size:", FSizeCombo}};
    for (int I = 0; I < 3; ++I) {
        auto* Label = new QLabel(Labels[I].Text, this);
        Label->setBuddy(Labels[I].Buddy);
        Grid->addWidget(Label, 0, I);
    }
    Grid->addWidget(FFontName, 1, 0);
    Grid->addWidget(FStyleList, 1, 1, 2, 1);
    Grid->addWidget(FSizeCombo, 1, 2);
    Grid->addWidget(Effects, 3, 0);
    Grid->addWidget(SampleBox, 3, 1, 1, 2);
    Grid->addWidget(FHostPanel, 4, 0, 1, 3);
    Grid->addWidget(Buttons, 5, 0, 1, 3);
    Grid->setRowStretch(4, 1);
    // Four style rows plus 8 pixels, so the list shows its four styles without extra space.
    FStyleList->setMaximumHeight(FStyleList->sizeHintForRow(0) * 4 + 8);

    // Typing copies the text into FText. While SetText fills the memo, FUpdatingMemo stops this
    // copy, since SetText has already set FText itself.
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (!FUpdatingMemo)
            FText = MemoText(*FMemo);
    });
    // Picking a recent text replaces the whole text in the memo.
    connect(FRecentCombo, &QComboBox::activated, this,
            [this](int Index) { SetText(FRecentCombo->itemText(Index).toStdString()); });
    // Every font control refreshes the sample, which reads them all back through Font.
    connect(FFontName, &QFontComboBox::currentFontChanged, this, [this] { UpdateSample(); });
    connect(FStyleList, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
    connect(FSizeCombo, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
    connect(FStrikeOut, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(FUnderline, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(FColourCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    // Shows the starting settings before the dialog is first shown.
    UpdateSample();
}

bool TAddTextDialog::Execute()
{
    // Back where it was closed, as it was; the first time centred on the owner at its natural size.
    // Either way it opens wholly on the work area (PlaceDialogsOnWorkArea).
    if (FLastGeometry.isValid())
        setGeometry(FLastGeometry);
    // FText outlives the dialog's closing. showEvent puts it back in the memo, so the next opening
    // starts with the last text.
    const bool Confirmed = RunModalDialog(*this);
    // Only a confirmed, non-empty text joins the recent list, at its front. The list is capped at
    // FMaxRecentList.
    if (Confirmed && !FText.empty())
        AddRecentText(FRecentTexts, FText, FMaxRecentList);
    return Confirmed;
}

void TAddTextDialog::SetText(const std::string& Value)
{
    FText = Value;
    FUpdatingMemo = true;
    // setPlainText fires textChanged, which the flag turns into a no-op.
    FMemo->setPlainText(ToQ(Value));
    FUpdatingMemo = false;
}

TFont TAddTextDialog::Font() const
{
    TFont F;
    F.Name = FFontName->currentFont().family().toStdString();
    bool Ok = false;
    // A size that does not parse as a whole number, such as an empty box, gives 8. Any other is
    // clamped to 1..kMaxFontSize.
    const int Size = FSizeCombo->currentText().toInt(&Ok);
    F.Size = Ok ? std::clamp(Size, 1, kMaxFontSize) : 8;
    F.Color = FColourCombo->SelectedColourValue();
    // With no row selected (-1), the style is Regular, row 0.
    const int Row = std::max(FStyleList->currentRow(), 0);
    // Bit 0 of the row is italic and bit 1 is bold: row 2 gives fsBold only, row 3 gives both.
    F.Style = ((Row & 1) ? fsItalic : 0) | ((Row & 2) ? fsBold : 0) | (FStrikeOut->isChecked() ? fsStrikeOut : 0) |
              (FUnderline->isChecked() ? fsUnderline : 0);
    return F;
}

// Finds the colour box item with this colour. A colour that no item has is appended as another
// "Custom" item, so each unmatched colour adds one more item.
int TAddTextDialog::ColourIndex(TColor Colour)
{
    for (int I = 0; I < FColourCombo->count(); ++I)
        if (FColourCombo->ColourAt(I) == Colour)
            return I;
    // A colour of no name gets an item of its own at the end.
    FColourCombo->AddColour("Custom", Colour);
    return FColourCombo->count() - 1;
}

void TAddTextDialog::SetFont(const TFont& Value)
{
    FFontName->setCurrentFont(QFont(ToQ(Value.Name)));
    // The reverse of Font: bold without italic selects row 2, "Bold".
    FStyleList->setCurrentRow(((Value.Style & fsItalic) ? 1 : 0) | ((Value.Style & fsBold) ? 2 : 0));
    // A size beyond the range is shown clamped: 5000 shows as 1638, and 0 shows as 1.
    FSizeCombo->setCurrentText(QString::number(std::clamp(Value.Size, 1, kMaxFontSize)));
    FStrikeOut->setChecked(Value.Style & fsStrikeOut);
    FUnderline->setChecked(Value.Style & fsUnderline);
    FColourCombo->setCurrentIndex(ColourIndex(Value.Color));
    // Changing the controls above already refreshes the sample through their signals. This call
    // also covers the case where none of them changed.
    UpdateSample();
}

void TAddTextDialog::UpdateSample()
{
    // The sample reads the controls back through Font, so it shows the same fallback and clamping
    // the caller will get.
    const TFont F = Font();
    QFont Q(ToQ(F.Name));
    Q.setPointSize(std::min(F.Size, 72)); // the sample box shows large sizes at 72 points
    Q.setBold(F.Style & fsBold);
    Q.setItalic(F.Style & fsItalic);
    Q.setUnderline(F.Style & fsUnderline);
    Q.setStrikeOut(F.Style & fsStrikeOut);
    FSample->setFont(Q);
    QPalette P = FSample->palette();
    // A QLabel draws its text in WindowText, so the chosen colour goes there.
    P.setColor(QPalette::WindowText, ColorToQColor(F.Color));
    FSample->setPalette(P);
}

void TAddTextDialog::SetRecentTexts(const std::vector<std::string>& Value)
{
    // The list is taken as given, duplicates included, and cut to the current maximum. The
    // recent-texts box is only refilled when the dialog shows.
    FRecentTexts = Value;
    if (FRecentTexts.size() > size_t(FMaxRecentList))
        FRecentTexts.resize(size_t(FMaxRecentList));
}

void TAddTextDialog::SetMaxRecentList(int Value)
{
    // The maximum is kept between 0 and 255, so 300 becomes 255 and -1 becomes 0. Texts beyond the
    // new maximum are dropped.
    Value = std::clamp(Value, 0, 255);
    if (Value == FMaxRecentList)
        return;
    FMaxRecentList = Value;
    if (FRecentTexts.size() > size_t(Value))
        FRecentTexts.resize(size_t(Value));
}

void TAddTextDialog::hideEvent(QHideEvent* Event)
{
    QDialog::hideEvent(Event);
    // The client area's place, restored as such: the frame's size is the window manager's and is
    // not known before a window shows.
    if (!Event->spontaneous())
        FLastGeometry = geometry();
}

void TAddTextDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Each showing puts the last text back in the memo and rebuilds the recent-texts box from
    // FRecentTexts, selecting the newest text.
    SetText(FText);
    FRecentCombo->clear();
    for (const std::string& T : FRecentTexts)
        FRecentCombo->addItem(ToQ(T));
    if (FRecentCombo->count() > 0)
        FRecentCombo->setCurrentIndex(0);
    FMemo->setFocus();
}
