// Track bar and spin edits of the picture dialogs.
#include "controls/XSpinEdits.h"

#include "globals/CVGlobal.h"
#include "image/KTGenUtils.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>
#include <cmath>

// ---- TXTrackBar ---------------------------------------------------------------------------------

TXTrackBar::TXTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent)
{
    // Fires on every change of value, whether from the user or from setValue, and calls OnChange
    // only when a handler is set.
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (OnChange)
            GuardEvent(this, [this] { OnChange(this); });
    });
}

namespace {
QRect ThumbRect(const QSlider& Slider)
{
    // Builds the style option from the slider's current range, position, orientation and ticks, so
    // the handle rectangle the style returns matches what is drawn. No subcontrol is marked
    // active, so hover or press state plays no part.
    QStyleOptionSlider opt;
    opt.initFrom(&Slider);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = Slider.orientation();
    opt.maximum = Slider.maximum();
    opt.minimum = Slider.minimum();
    opt.tickPosition = Slider.tickPosition();
    opt.tickInterval = Slider.tickInterval();
    opt.upsideDown = Slider.invertedAppearance();
    opt.direction = Slider.layoutDirection();
    opt.sliderPosition = Slider.sliderPosition();
    opt.sliderValue = Slider.value();
    opt.singleStep = Slider.singleStep();
    opt.pageStep = Slider.pageStep();
    if (Slider.orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return Slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &Slider);
}
} // namespace

// The thumb's extent along the groove: its width for a horizontal slider, its height for a
// vertical one.
int TXTrackBar::ThumbLength() const
{
    const QRect r = ThumbRect(*this);
    return orientation() == Qt::Horizontal ? r.width() : r.height();
}

bool TXTrackBar::PointOnThumb(int X, int Y) const { return ThumbRect(*this).contains(X, Y); }

// Maps X linearly onto Min..Max over the width less one thumb, offset by half a thumb. Orientation
// and inversion are ignored, and the result is not clamped. Example: width 110, thumb 10, range
// 0..100 gives scale 1.0, so X 55 gives 50, X 5 gives 0 and X 0 gives trunc(-5), which is -5. When
// the width does not exceed the thumb, the scale is 0 and every X gives Min.
int TXTrackBar::PositionAtX(int X) const
{
    const int thumb = ThumbLength();
    const int w = width() - thumb;
    const double scale = w >= 1 ? double(Max() - Min()) / w : 0.0;
    return Min() + static_cast<int>(std::trunc((X - thumb / 2) * scale));
}

// The base handler runs first, so the slider has already reacted when OnMouseDown sees the press.
// Coordinates are widget-local and rounded to integers.
void TXTrackBar::mousePressEvent(QMouseEvent* Event)
{
    QSlider::mousePressEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (OnMouseDown)
        GuardEvent(this, [&] { OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y()); });
}

void TXTrackBar::mouseMoveEvent(QMouseEvent* Event)
{
    QSlider::mouseMoveEvent(Event);
    const QPoint p = Event->position().toPoint();
    // Move events pass buttons(), every button held, while press and release pass button(), the
    // one that changed.
    if (OnMouseMove)
        GuardEvent(this, [&] { OnMouseMove(this, Event->buttons(), Event->modifiers(), p.x(), p.y()); });
}

void TXTrackBar::mouseReleaseEvent(QMouseEvent* Event)
{
    QSlider::mouseReleaseEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (OnMouseUp)
        GuardEvent(this, [&] { OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y()); });
}

// ---- TXSpinEdit -----------------------------------------------------------------------------------

namespace {
// Digits with an optional leading sign.
bool IntegerChars(const QString& S)
{
    // Only ASCII digits pass, because isDigit also accepts digits of other scripts. A sign is
    // allowed only at index 0. An empty string passes.
    for (int i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && (c == '+' || c == '-'))
            continue;
        return false;
    }
    return true;
}
} // namespace

TXSpinEdit::TXSpinEdit(QWidget* Parent) : QSpinBox(Parent)
{
    // Each keystroke updates the value. Text still invalid when editing finishes reverts to the
    // last valid value.
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    ApplyRange();
    // Tied to textChanged rather than valueChanged, so OnChange also fires for text that is not
    // yet a number, such as "-".
    connect(this, &QSpinBox::textChanged, this, [this](const QString&) {
        if (OnChange)
            GuardEvent(this, [this] { OnChange(this); });
    });
}

void TXSpinEdit::ApplyRange()
{
    // Equal limits mean no limits, so the full int range applies. Min above Max leaves the current
    // range untouched until a later call puts the limits in order.
    if (FMinValue == FMaxValue)
        setRange(INT_MIN, INT_MAX);
    else if (FMinValue < FMaxValue)
        setRange(FMinValue, FMaxValue);
}

void TXSpinEdit::SetMinValue(int Value)
{
    FMinValue = Value;
    ApplyRange();
}

void TXSpinEdit::SetMaxValue(int Value)
{
    FMaxValue = Value;
    ApplyRange();
}

void TXSpinEdit::SetMaxLength(int Value) { FMaxLength = std::max(0, Value); }

std::string TXSpinEdit::Text() const { return lineEdit()->text().toStdString(); }

bool TXSpinEdit::TextIsValid() const
{
    const QString t = lineEdit()->text();
    // Both checks must pass: sign-and-digit characters after trimming, then IsValidInteger on the
    // untrimmed text.
    return IntegerChars(t.trimmed()) && IsValidInteger(t.toStdString());
}

int TXSpinEdit::CheckValue(int Value) const
{
    // Clamps into the limits whichever order they are in: with Min 0 and Max 100, or Min 100 and
    // Max 0, 150 gives 100. Equal limits clamp nothing.
    if (FMaxValue != FMinValue)
        return std::clamp(Value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    return Value;
}

int TXSpinEdit::Value() const
{
    int32_t v = 0;
    // Reads the line edit rather than QSpinBox::value(), so typed text counts before it is
    // committed. Unusable text gives FMinValue.
    if (!TextIsValid() || !TryStrToInt(Trim(Text()), v))
        return FMinValue;
    return CheckValue(v);
}

void TXSpinEdit::SetValue(int Value)
{
    // setValue rewrites the text even when the number is unchanged, so a typed 150 becomes 100.
    setValue(CheckValue(Value));
    lineEdit()->setText(textFromValue(value()));
}

void TXSpinEdit::UpClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    // A handler that sets handled replaces the default step. Otherwise the step starts from
    // Value(), that is, from the text on show.
    bool handled = false;
    if (OnUpClick)
        OnUpClick(this, handled);
    if (!handled)
        SetValue(Value() + Increment());
}

void TXSpinEdit::DownClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    bool handled = false;
    if (OnDownClick)
        OnDownClick(this, handled);
    if (!handled)
        SetValue(Value() - Increment());
}

// Each step is a separate click, so Steps 3 steps three times, each from the previous result, and
// runs the handlers three times. singleStep plays no part.
void TXSpinEdit::stepBy(int Steps)
{
    GuardEvent(this, [&] {
        for (int i = 0; i < std::abs(Steps); ++i)
            Steps > 0 ? UpClick() : DownClick();
    });
}

QValidator::State TXSpinEdit::validate(QString& Input, int&) const
{
    // The line edit's own limit would also cut the text the program sets; here only a longer text
    // than the value on show is refused, and typing or pasting is what makes one.
    if (FMaxLength > 0 && Input.size() > FMaxLength && Input != textFromValue(value()))
        return QValidator::Invalid;
    const QString t = Input.trimmed();
    if (!IntegerChars(t))
        return QValidator::Invalid;
    int32_t v = 0;
    // Any int32 that parses is Acceptable even when out of range; valueFromText and fixup clamp it
    // later.
    if (TryStrToInt(t.toStdString(), v))
        return QValidator::Acceptable;
    // Empty text or a lone sign can still become a number. Digits too large for int32 cannot.
    return (t.isEmpty() || t == "+" || t == "-") ? QValidator::Intermediate : QValidator::Invalid;
}

int TXSpinEdit::valueFromText(const QString& Text) const
{
    int32_t v = 0;
    // Unparsable text yields the current value, so the box keeps it.
    if (!TryStrToInt(Text.trimmed().toStdString(), v))
        return value();
    return CheckValue(v);
}

void TXSpinEdit::fixup(QString& Input) const
{
    int32_t v = 0;
    // Text that does not parse is replaced by the current value's text. A number is clamped and
    // then reformatted.
    if (!TryStrToInt(Input.trimmed().toStdString(), v))
        Input = textFromValue(value());
    else
        Input = textFromValue(CheckValue(v));
}

// ---- Decimal text ----------------------------------------------------------------------------------

namespace {
QChar LocaleDecimal()
{
    // The default locale's separator, falling back to '.' when the locale gives none.
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QChar('.') : p[0];
}
} // namespace

bool IsValidDecimalChar(QChar Key)
{
    // '.' is always accepted alongside the locale's separator, so in a comma locale both "1.5" and
    // "1,5" can be typed. Sign position is left to parsing.
    return (Key.isDigit() && Key.unicode() < 128) || Key == '+' || Key == '-' || Key == '.' ||
           Key == LocaleDecimal();
}

bool ParseDecimal(const QString& Text, double& Value)
{
    QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar sep = LocaleDecimal();
    int separators = 0;
    // Normalises the locale separator to '.' before counting. In a comma locale, "1,5" becomes
    // "1.5", which gives 1.5, while "1,5.2" has two separators and fails. On failure Value is left
    // untouched.
    for (QChar& c : t) {
        if (c == sep)
            c = '.';
        if (c == '.')
            ++separators;
        else if (!IsValidDecimalChar(c))
            return false;
    }
    if (separators > 1)
        return false;
    double v = 0;
    if (!TryStrToFloat(t.toStdString(), v) || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

QString FormatDecimal(double Value, int Decimals)
{
    // Every '.' becomes the locale separator, so ParseDecimal reads the result back.
    QString s = QString::fromStdString(FloatToStrFixed(Value, Decimals));
    const QChar sep = LocaleDecimal();
    if (sep != '.')
        s.replace('.', sep);
    return s;
}

// ---- TDoubleSpinEdit ---------------------------------------------------------------------------------

TDoubleSpinEdit::TDoubleSpinEdit(QWidget* Parent) : QDoubleSpinBox(Parent)
{
    // Decimals are set before the range and the value, because QDoubleSpinBox rounds both to the
    // decimal count.
    setDecimals(2);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    ApplyRange();
    setValue(0);
    connect(this, &QDoubleSpinBox::textChanged, this, [this](const QString&) {
        if (OnChange)
            GuardEvent(this, [this] { OnChange(this); });
    });
}

void TDoubleSpinEdit::ApplyRange()
{
    // No limits: a wide range that still leaves the box a sensible width.
    if (FMinValue == FMaxValue)
        setRange(-1e9, 1e9);
    else if (FMinValue < FMaxValue)
        setRange(FMinValue, FMaxValue);
}

void TDoubleSpinEdit::SetMinValue(double Value)
{
    FMinValue = Value;
    ApplyRange();
}

void TDoubleSpinEdit::SetMaxValue(double Value)
{
    FMaxValue = Value;
    ApplyRange();
}

void TDoubleSpinEdit::SetNumDecimalPoints(int Value)
{
    // Only 1 to 6 decimals are taken; the current count is a no-op. The value is read from the
    // text before the change and then rewritten, so the text shows the new number of places.
    if (Value < 1 || Value > 6 || Value == decimals())
        return;
    const double v = this->Value();
    setDecimals(Value);
    SetValue(v);
}

void TDoubleSpinEdit::SetEditorEnabled(bool Value)
{
    FEditorEnabled = Value;
    // Only the line edit becomes read-only. The spin box's own flag, which UpClick and DownClick
    // test, is unchanged, so the arrows still step.
    lineEdit()->setReadOnly(!Value);
}

std::string TDoubleSpinEdit::Text() const { return lineEdit()->text().toStdString(); }

bool TDoubleSpinEdit::TryValue(double& Value) const { return ParseDecimal(lineEdit()->text(), Value); }

bool TDoubleSpinEdit::TextIsValid() const
{
    double v = 0;
    return TryValue(v);
}

double TDoubleSpinEdit::Value() const
{
    double v = 0;
    // Text that does not parse gives FMinValue, unclamped.
    return TryValue(v) ? v : FMinValue;
}

double TDoubleSpinEdit::CheckValue(double Value) const
{
    // Unlike the integer edit, the limits are not reordered: with Min 10 and Max 0, 5 gives 10 and
    // 20 gives 0.
    if (FMaxValue != FMinValue) {
        if (Value < FMinValue)
            return FMinValue;
        if (Value > FMaxValue)
            return FMaxValue;
    }
    return Value;
}

void TDoubleSpinEdit::SetValue(double Value)
{
    setValue(CheckValue(Value));
    lineEdit()->setText(textFromValue(value()));
}

bool TDoubleSpinEdit::IsValidChar(QChar Key) const
{
    // With the editor disabled, only control characters other than backspace and delete pass. When
    // enabled, control characters other than CR and LF pass, and printable characters must be
    // decimal characters.
    const bool control = Key.unicode() < 32 || Key.unicode() == 127;
    if (!FEditorEnabled)
        return control && Key != '\b' && Key.unicode() != 127;
    if (control)
        return Key != '\r' && Key != '\n';
    return IsValidDecimalChar(Key);
}

void TDoubleSpinEdit::UpClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    bool handled = false;
    if (OnUpClick)
        OnUpClick(this, handled);
    if (!handled)
        SetValue(Value() + FIncrement);
}

void TDoubleSpinEdit::DownClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    bool handled = false;
    if (OnDownClick)
        OnDownClick(this, handled);
    if (!handled)
        SetValue(Value() - FIncrement);
}

void TDoubleSpinEdit::stepBy(int Steps)
{
    GuardEvent(this, [&] {
        for (int i = 0; i < std::abs(Steps); ++i)
            Steps > 0 ? UpClick() : DownClick();
    });
}

void TDoubleSpinEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString text = Event->text();
    // Return, Enter and Ctrl or Alt combinations skip the check, so their control text is not
    // refused and shortcuts still work. A refused key beeps and is accepted, so the base class
    // never inserts it.
    if (!text.isEmpty() && Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar c : text)
            if (!IsValidChar(c)) {
                QApplication::beep();
                Event->accept();
                return;
            }
    }
    QDoubleSpinBox::keyPressEvent(Event);
}

QValidator::State TDoubleSpinEdit::validate(QString& Input, int&) const
{
    const QString t = Input.trimmed();
    // A character outside the decimal set is Invalid. Text that parses is Acceptable. Anything
    // else is Intermediate, such as "", "-" or "1..2".
    for (QChar c : t)
        if (!IsValidDecimalChar(c))
            return QValidator::Invalid;
    double v = 0;
    if (ParseDecimal(t, v))
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

double TDoubleSpinEdit::valueFromText(const QString& Text) const
{
    double v = 0;
    if (!ParseDecimal(Text, v))
        return value();
    return CheckValue(v);
}

// Shown text uses the locale separator, matching what ParseDecimal accepts.
QString TDoubleSpinEdit::textFromValue(double Value) const { return FormatDecimal(Value, decimals()); }

void TDoubleSpinEdit::fixup(QString& Input) const
{
    double v = 0;
    // Text that does not parse becomes the current value's text; a number that parses is clamped.
    Input = textFromValue(ParseDecimal(Input, v) ? CheckValue(v) : value());
}
