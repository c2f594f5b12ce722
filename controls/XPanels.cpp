// Panels, scroll box, tool and control bars, tab control and the collapsing side panel.
#include "controls/XPanels.h"

#include "globals/CVGlobal.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

// ---- Geometry ---------------------------------------------------------------------------------------

void Frame3D(QPainter& Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width)
{
    // Draws Width nested one-pixel rings, with the top and left edges in TopColor and the bottom
    // and right in BottomColor. R comes back shrunk by Width on each side, so the next call nests
    // inside this one.
    const QColor top = ColorToQColor(TopColor);
    const QColor bottom = ColorToQColor(BottomColor);
    for (int i = 0; i < Width; ++i) {
        const int w = R.Width(), h = R.Height();
        if (w > 0 && h > 0) {
            // The top and left edges stop one pixel short, so the top-right and bottom-left
            // corners take the bottom colour.
            Canvas.fillRect(QRect(R.Left, R.Top, w - 1, 1), top);
            Canvas.fillRect(QRect(R.Left, R.Top, 1, h - 1), top);
            Canvas.fillRect(QRect(R.Right - 1, R.Top, 1, h), bottom);
            Canvas.fillRect(QRect(R.Left, R.Bottom - 1, w, 1), bottom);
        }
        // The rectangle shrinks even when it was empty and nothing was drawn.
        R = InflateRect(R, -1, -1);
    }
}

// The inset is the border plus BevelWidth for each bevel that is not bvNone. With both bevels at
// width 1 and no border, a 100 by 50 client gives (2, 2, 98, 48). An inset larger than the
// rectangle gives an empty one rather than an inverted one.
TRect PanelInnerRect(const TRect& Client, TBevelCut Outer, TBevelCut Inner, int BevelWidth, int BorderWidth)
{
    int inset = BorderWidth;
    if (Outer != bvNone)
        inset += BevelWidth;
    if (Inner != bvNone)
        inset += BevelWidth;
    TRect r = InflateRect(Client, -inset, -inset);
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

// Removes the sizing bar's strip from the side facing the parent's interior: a right-aligned panel
// loses its left BarSize pixels. Any other alignment leaves the rectangle as it is.
TRect CollapsingClientRect(TAlign Align, const TRect& Rect, int BarSize)
{
    TRect r = Rect;
    switch (Align) {
    case alTop: r.Bottom -= BarSize; break;
    case alBottom: r.Top += BarSize; break;
    case alLeft: r.Right -= BarSize; break;
    case alRight: r.Left += BarSize; break;
    default: break;
    }
    r.Bottom = std::max(r.Bottom, r.Top);
    r.Right = std::max(r.Right, r.Left);
    return r;
}

// The strip that CollapsingClientRect removes. For an alignment that is not an edge, the whole
// client.
TRect SizingBarRect(TAlign Align, const TRect& Client, int BarSize)
{
    const TRect& r = Client;
    switch (Align) {
    case alTop: return {r.Left, r.Bottom - BarSize, r.Right, r.Bottom};
    case alBottom: return {r.Left, r.Top, r.Right, r.Top + BarSize};
    case alLeft: return {r.Right - BarSize, r.Top, r.Right, r.Bottom};
    case alRight: return {r.Left, r.Top, r.Left + BarSize, r.Bottom};
    default: return r;
    }
}

TSizingBarGlyph SizingBarGlyph(TAlign Align, bool Expanded, bool Locked, bool Fixed)
{
    // A panel that is not on an edge gets the empty glyph.
    if (!IsEdgeAlign(Align))
        return {};
    const bool vertical = Align == alLeft || Align == alRight;
    if (Fixed)
        return {sgThumb, adUp, vertical, false};
    // A locked panel shows an arrow that cannot be used, pointing down on a left or right panel
    // and right on a top or bottom one.
    if (Locked)
        return {sgArrow, vertical ? adDown : adRight, false, false};
    // Collapsed: towards the parent's interior; expanded: back towards the panel's own edge.
    TArrowDirection d = adUp;
    // Example: a right-aligned panel points left while collapsed and right while expanded.
    switch (Align) {
    case alTop: d = Expanded ? adUp : adDown; break;
    case alBottom: d = Expanded ? adDown : adUp; break;
    case alLeft: d = Expanded ? adLeft : adRight; break;
    default: d = Expanded ? adRight : adLeft; break;
    }
    return {sgArrow, d, false, true};
}

// ---- TCollapseState -----------------------------------------------------------------------------------

TCollapseState::TCollapseState(TCollapseHost& Host, TAlign Align, int ExpandedSize, int BarSize)
    : FHost(Host), FAlign(Align), FExpandedSize(ExpandedSize), FBarSize(BarSize)
{
}

void TCollapseState::SetExpandedSize(int Value)
{
    // The expanded size must be more than the bar. A smaller value is ignored, and an expanded
    // panel is not resized here.
    if (Value != FExpandedSize && Value > FBarSize)
        FExpandedSize = Value;
}

void TCollapseState::SetBarSize(int Value)
{
    if (Value == FBarSize)
        return;
    FBarSize = Value;
    // The expanded size never drops below the bar. A collapsed edge panel is resized to the new
    // bar at once.
    if (FBarSize > FExpandedSize)
        FExpandedSize = FBarSize;
    if (IsEdgeAlign(FAlign) && !FExpanded && FHost.PanelSize() != FBarSize)
        FHost.SetPanelSize(FBarSize);
    FHost.Invalidate();
}

void TCollapseState::SetExpanded(bool Value)
{
    // A fixed panel ignores the call. The flag changes first. For an alignment that is not an
    // edge, only the flag changes.
    if (Value == FExpanded || FFixed)
        return;
    FExpanded = Value;
    if (!IsEdgeAlign(FAlign))
        return;
    if (Value) {
        // If the panel already has the target size, the call returns without a repaint.
        if (FHost.PanelSize() == FExpandedSize)
            return;
        // A handler can refuse the change; the flag then goes back to what it was.
        if (!FHost.AllowExpanding()) {
            FExpanded = false;
            return;
        }
        // When expanding, the children are shown before the panel grows. When collapsing, they are
        // hidden after it shrinks.
        if (FAutoHideControls)
            FHost.SetChildrenVisible(true);
        FHost.SetPanelSize(FExpandedSize);
    } else {
        if (FHost.PanelSize() == FBarSize)
            return;
        if (!FHost.AllowCollapsing()) {
            FExpanded = true;
            return;
        }
        FHost.SetPanelSize(FBarSize);
        if (FAutoHideControls)
            FHost.SetChildrenVisible(false);
    }
    FHost.Invalidate();
}

void TCollapseState::SetAutoHideControls(bool Value)
{
    if (Value == FAutoHideControls)
        return;
    FAutoHideControls = Value;
    // Turning auto-hide on makes the children match the current state at once. Turning it off
    // leaves them as they are.
    if (Value)
        FHost.SetChildrenVisible(FExpanded);
}

void TCollapseState::SetFixed(bool Value)
{
    if (Value == FFixed)
        return;
    FFixed = Value;
    FHost.Invalidate();
}

void TCollapseState::SetLocked(bool Value)
{
    if (Value == FLocked)
        return;
    FLocked = Value;
    FHost.Invalidate();
}

void TCollapseState::CancelCheck()
{
    // The timer is stopped only when a check is waiting.
    if (FPending == hcNone)
        return;
    FPending = hcNone;
    FHost.StopHoverTimer();
}

void TCollapseState::StartCheck(THoverCheck Check, bool ExpandNow)
{
    // A locked panel, or one not on an edge, ignores hovering.
    if (FLocked || !IsEdgeAlign(FAlign))
        return;
    // With no delay, entering expands and leaving collapses at once.
    if (FDelay == 0) {
        CancelCheck();
        SetExpanded(ExpandNow);
        return;
    }
    // A new check replaces any waiting one. Entering and then leaving within the delay leaves only
    // the collapse check.
    FHost.StopHoverTimer();
    FPending = Check;
    FHost.StartHoverTimer(FDelay);
}

void TCollapseState::MouseEnter()
{
    StartCheck(hcExpand, true);
}

void TCollapseState::MouseLeave()
{
    StartCheck(hcCollapse, false);
}

void TCollapseState::HoverTimerFired()
{
    // The cursor is tested when the timer fires: the panel expands only if the cursor is still
    // inside, and collapses only if it is still outside.
    const THoverCheck check = FPending;
    if (check == hcNone)
        return;
    CancelCheck();
    // The panel may have been locked since the check began.
    if (FLocked)
        return;
    const bool inside = FHost.CursorInClient();
    if (check == hcExpand && inside)
        SetExpanded(true);
    else if (check == hcCollapse && !inside)
        SetExpanded(false);
}

// A click on the sizing bar toggles the lock. Unlocking a collapsed panel also expands it. Clicks
// elsewhere, on a fixed panel, or on one not on an edge do nothing.
void TCollapseState::MouseDown(const TPoint& P, const TRect& Client)
{
    if (FFixed || !IsEdgeAlign(FAlign))
        return;
    if (!PtInRect(::SizingBarRect(FAlign, Client, FBarSize), P))
        return;
    CancelCheck();
    SetLocked(!FLocked);
    if (!FLocked && !FExpanded)
        SetExpanded(true);
}

// ---- TXCustomPanel ------------------------------------------------------------------------------------

TXCustomPanel::TXCustomPanel(QWidget* Parent) : QWidget(Parent), TMouseEnterLeave(this)
{
    // Sets the palette fill, the content margins and the parent watch from the defaults, which
    // also aligns the panel if it already has a parent.
    UpdateBackground();
    UpdateClientMargins();
    WatchParent();
}

void TXCustomPanel::SetAlign(TAlign Value)
{
    if (Value == FAlign)
        return;
    FAlign = Value;
    AlignInParent();
}

void TXCustomPanel::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    // The new colour goes into the palette used for automatic erasing, as well as into Paint.
    UpdateBackground();
    update();
}

void TXCustomPanel::SetBevelOuter(TBevelCut Value)
{
    if (Value == FBevelOuter)
        return;
    FBevelOuter = Value;
    UpdateClientMargins();
    update();
}

void TXCustomPanel::SetBevelInner(TBevelCut Value)
{
    if (Value == FBevelInner)
        return;
    FBevelInner = Value;
    UpdateClientMargins();
    update();
}

void TXCustomPanel::SetBevelWidth(int Value)
{
    // Bevels are at least 1 pixel wide and borders at least 0. Every bevel or border change moves
    // the content margins.
    Value = std::max(1, Value);
    if (Value == FBevelWidth)
        return;
    FBevelWidth = Value;
    UpdateClientMargins();
    update();
}

void TXCustomPanel::SetBorderWidth(int Value)
{
    Value = std::max(0, Value);
    if (Value == FBorderWidth)
        return;
    FBorderWidth = Value;
    UpdateClientMargins();
    update();
}

void TXCustomPanel::SetCaption(const std::string& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    update();
}

void TXCustomPanel::SetClearOnPaint(bool Value)
{
    if (Value == FClearOnPaint)
        return;
    FClearOnPaint = Value;
    // Only the automatic erasing changes. Paint's own fill depends on FParentBackground, not this
    // flag.
    UpdateBackground();
}

void TXCustomPanel::SetParentBackground(bool Value)
{
    if (Value == FParentBackground)
        return;
    FParentBackground = Value;
    UpdateBackground();
    update();
}

void TXCustomPanel::UpdateBackground()
{
    // Erasing fills with Color before Paint; without it Qt paints nothing under the panel first.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(FColor));
    setPalette(pal);
    setAutoFillBackground(FClearOnPaint && !FParentBackground);
}

TRect TXCustomPanel::AdjustClientRect(const TRect& Rect) const
{
    return PanelInnerRect(Rect, FBevelOuter, FBevelInner, FBevelWidth, FBorderWidth);
}

// The margins come from AdjustClientRect. TCollapsingPanel calls this again after it sets up its
// alignment and bar, so that its bar's strip is counted in.
void TXCustomPanel::UpdateClientMargins()
{
    // The margins do not depend on the size: measure them on a rectangle no panel reaches.
    constexpr int big = 1 << 20;
    // Example: with two bevels of width 1, the inner rectangle is (2, 2, big−2, big−2), so each
    // margin is 2.
    const TRect inner = AdjustClientRect(Rect(0, 0, big, big));
    setContentsMargins(inner.Left, inner.Top, big - inner.Right, big - inner.Bottom);
}

void TXCustomPanel::DrawBevels(QPainter& Canvas, TRect Rect) const
{
    // A lowered cut has its shadow at the top left and a raised cut at the bottom right.
    const auto bevel = [&](TBevelCut Cut) {
        const bool lowered = Cut == bvLowered;
        Frame3D(Canvas, Rect, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow,
                FBevelWidth);
    };
    // From the outside in: outer bevel, border in the panel's colour, inner bevel. Rect shrinks
    // after each ring.
    if (FBevelOuter != bvNone)
        bevel(FBevelOuter);
    Frame3D(Canvas, Rect, FColor, FColor, FBorderWidth);
    if (FBevelInner != bvNone)
        bevel(FBevelInner);
}

void TXCustomPanel::Paint(QPainter& Canvas)
{
    const TRect client = Rect(0, 0, width(), height());
    // With a parent background, the panel draws no fill and the parent shows through under the
    // bevels.
    if (!FParentBackground)
        Canvas.fillRect(rect(), ColorToQColor(FColor));
    DrawBevels(Canvas, client);
    // The caption is centred on one line inside the bevels and border, and drawn grey while the
    // panel is disabled.
    if (!FCaption.empty()) {
        const TRect inner = AdjustClientRect(client);
        Canvas.setPen(isEnabled() ? ColorToQColor(clBtnText) : ColorToQColor(clGrayText));
        Canvas.setFont(font());
        Canvas.drawText(QRect(inner.Left, inner.Top, inner.Width(), inner.Height()),
                        Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(FCaption));
    }
}

// The base panel does nothing on a click. TCollapsingPanel uses this hook.
void TXCustomPanel::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void TXCustomPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TXCustomPanel::mousePressEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
}

void TXCustomPanel::enterEvent(QEnterEvent*)
{
    MouseEntered();
}

void TXCustomPanel::leaveEvent(QEvent*)
{
    MouseLeft();
}

void TXCustomPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    AlignInParent();
}

void TXCustomPanel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // The caption's look depends on the enabled state and the font.
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange)
        update();
}

bool TXCustomPanel::event(QEvent* Event)
{
    const bool result = QWidget::event(Event);
    // A panel moved to another parent moves its event filter with it.
    if (Event->type() == QEvent::ParentChange)
        WatchParent();
    return result;
}

bool TXCustomPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    // Resizes and layout requests of the parent realign the panel. The event always goes on to
    // normal handling.
    if (Watched == FWatchedParent && (Event->type() == QEvent::Resize || Event->type() == QEvent::LayoutRequest))
        AlignInParent();
    return QWidget::eventFilter(Watched, Event);
}

void TXCustomPanel::WatchParent()
{
    // Moves the filter from the old parent to the new one, then aligns the panel in the new
    // parent.
    if (FWatchedParent == parentWidget())
        return;
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = parentWidget();
    if (FWatchedParent)
        FWatchedParent->installEventFilter(this);
    AlignInParent();
}

namespace {

// Searches nested layouts too, so a panel anywhere in the parent's layout tree counts as laid out.
bool LayoutHolds(const QLayout* Layout, const QWidget* W)
{
    for (int i = 0; i < Layout->count(); ++i) {
        QLayoutItem* item = Layout->itemAt(i);
        if (item->widget() == W)
            return true;
        if (const QLayout* inner = item->layout(); inner && LayoutHolds(inner, W))
            return true;
    }
    return false;
}

} // namespace

bool TXCustomPanel::InParentLayout() const
{
    const QWidget* p = parentWidget();
    return p && p->layout() && LayoutHolds(p->layout(), this);
}

void TXCustomPanel::AlignInParent()
{
    QWidget* p = parentWidget();
    // Only a child widget outside its parent's layouts, with an edge or client alignment, is
    // placed here. Others keep whatever geometry they get.
    if (!p || isWindow() || (!IsEdgeAlign(FAlign) && FAlign != alClient) || InParentLayout())
        return;
    // The place is taken in the parent's contents rectangle. An edge panel keeps its own thickness
    // and spans the rest. alClient fills the whole area, without regard to other aligned panels.
    const QRect area = p->contentsRect();
    QRect g;
    switch (FAlign) {
    case alTop: g = QRect(area.left(), area.top(), area.width(), height()); break;
    // QRect's bottom() is inclusive. With a height of 30 in an area from 0 to 199, the panel goes
    // to y = 199 + 1 − 30 = 170.
    case alBottom: g = QRect(area.left(), area.bottom() + 1 - height(), area.width(), height()); break;
    case alLeft: g = QRect(area.left(), area.top(), width(), area.height()); break;
    case alRight: g = QRect(area.right() + 1 - width(), area.top(), width(), area.height()); break;
    default: g = area; break;
    }
    // The geometry is only set when it differs, so the call from resizeEvent ends once the panel
    // is in place.
    if (g != geometry())
        setGeometry(g);
}

// ---- TXScrollBox ---------------------------------------------------------------------------------------

TXScrollBox::TXScrollBox(QWidget* Parent) : QScrollArea(Parent)
{
    // The viewport fills its background only while ClearOnPaint is set.
    viewport()->setAutoFillBackground(FClearOnPaint);
}

void TXScrollBox::SetClearOnPaint(bool Value)
{
    if (Value == FClearOnPaint)
        return;
    FClearOnPaint = Value;
    viewport()->setAutoFillBackground(Value);
    viewport()->update();
}

void TXScrollBox::resizeEvent(QResizeEvent* Event)
{
    QScrollArea::resizeEvent(Event);
    // OnResize runs after the area has laid itself out. The viewport is then repainted in full.
    if (OnResize)
        OnResize(this);
    viewport()->update();
}

// ---- TXToolBar, TXControlBar ------------------------------------------------------------------------

TXToolBar::TXToolBar(QWidget* Parent) : QToolBar(Parent), FVisible(OwnVisibility()) {}

TXToolBar::TXToolBar(const QString& Title, QWidget* Parent) : QToolBar(Title, Parent), FVisible(OwnVisibility()) {}

bool TXToolBar::OwnVisibility() const
{
    const QWidget* parent = parentWidget();
    // A docked bar measures visibility against its parent, so hiding the whole window does not
    // count as hiding the bar.
    return parent && !isWindow() ? isVisibleTo(parent) : isVisible();
}

bool TXToolBar::event(QEvent* Event)
{
    const bool result = QToolBar::event(Event);
    switch (Event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ParentChange:
        // Showing the parent sends ShowToParent too; only a change of the bar's own state counts.
        if (const bool visible = OwnVisibility(); visible != FVisible) {
            FVisible = visible;
            // A change of parent updates the stored state without firing OnVisibleChange.
            if (OnVisibleChange && Event->type() != QEvent::ParentChange)
                OnVisibleChange(this);
        }
        break;
    default: break;
    }
    return result;
}

// Packs the widths into rows greedily and returns the index of each item that starts a new row.
// The first item never starts one, and an item wider than Available still gets a row. Example:
// {100, 150, 80} in 250 gives {2}, since 100 + 150 fits exactly and the 80 does not.
std::vector<size_t> ControlBarRowStarts(const std::vector<int>& Widths, int Available)
{
    std::vector<size_t> starts;
    int used = 0;
    for (size_t i = 0; i < Widths.size(); ++i) {
        const int w = std::max(0, Widths[i]);
        if (i > 0 && used + w > Available) {
            starts.push_back(i);
            used = 0;
        }
        used += w;
    }
    return starts;
}

TXControlBar::TXControlBar(QMainWindow* Window, Qt::ToolBarArea Area) : QObject(Window), FWindow(Window), FArea(Area)
{
    // Resizes and showings of the window rewrap the bars.
    FWindow->installEventFilter(this);
}

void TXControlBar::AddToolBar(QToolBar* ToolBar)
{
    FWindow->addToolBar(FArea, ToolBar);
    // The QPointer reads null once a bar is deleted, so later passes skip it. Showing or hiding
    // the bar, or docking or floating it, rewraps later.
    FToolBars.emplace_back(ToolBar);
    ToolBar->installEventFilter(this);
    connect(ToolBar, &QToolBar::topLevelChanged, this, [this] { WrapLater(); });
    WrapLater();
}

std::vector<QToolBar*> TXControlBar::DockedToolBars() const
{
    std::vector<QToolBar*> docked;
    // Only bars that are docked in this bar's area take part.
    for (const QPointer<QToolBar>& tb : FToolBars)
        if (tb && !tb->isFloating() && FWindow->toolBarArea(tb) == FArea)
            docked.push_back(tb);
    return docked;
}

void TXControlBar::Wrap()
{
    FWrapPending = false;
    // The bars' order is the one the window's layout gives them, which the user may have changed by
    // dragging them: it is read from where they stand, once the layout is up to date.
    if (QLayout* layout = FWindow->layout())
        layout->activate();
    const std::vector<QToolBar*> docked = DockedToolBars();
    std::vector<QToolBar*> shown;
    // Hidden bars take no width, so they neither start nor fill a row.
    for (QToolBar* tb : docked)
        if (tb->isVisibleTo(FWindow))
            shown.push_back(tb);
    std::stable_sort(shown.begin(), shown.end(), [](const QToolBar* A, const QToolBar* B) {
        const QPoint a = A->geometry().topLeft(), b = B->geometry().topLeft();
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    std::vector<int> widths;
    widths.reserve(shown.size());
    for (const QToolBar* tb : shown)
        widths.push_back(tb->sizeHint().width());
    std::vector<QToolBar*> breaks;
    // A break goes before each bar that starts a row, and rows are judged against the window's
    // full width.
    for (size_t i : ControlBarRowStarts(widths, FWindow->width()))
        breaks.push_back(shown[i]);
    // Only what differs changes, so that a wrap that finds the rows right leaves the layout alone.
    auto wanted = [&](QToolBar* Bar) { return std::find(breaks.begin(), breaks.end(), Bar) != breaks.end(); };
    bool changed = false;
    for (QToolBar* tb : docked)
        if (FWindow->toolBarBreak(tb) && !wanted(tb)) {
            FWindow->removeToolBarBreak(tb);
            changed = true;
        }
    for (QToolBar* tb : breaks)
        if (!FWindow->toolBarBreak(tb)) {
            FWindow->insertToolBarBreak(tb);
            changed = true;
        }
    // The bars take their new places at once, not one frame later.
    if (changed)
        if (QLayout* layout = FWindow->layout())
            layout->activate();
}

void TXControlBar::WrapLater()
{
    // Many requests in one pass of the event loop give one wrap. A direct Wrap in the meantime
    // clears the flag, so the queued one then does nothing.
    if (FWrapPending)
        return;
    FWrapPending = true;
    QTimer::singleShot(0, this, [this] {
        if (FWrapPending)
            Wrap();
    });
}

bool TXControlBar::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FWindow) {
        // The window's own resize or showing wraps at once. A bar's showing or hiding waits for
        // the loop.
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show)
            Wrap();
    } else if (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent) {
        WrapLater();
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- TXTabControl ----------------------------------------------------------------------------------------

namespace {

class TFixedWidthTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    // 0 keeps the style's natural tab width. Any other value gives every tab that width.
    int TabWidth = 0;

protected:
    QSize tabSizeHint(int Index) const override
    {
        QSize s = QTabBar::tabSizeHint(Index);
        if (TabWidth > 0)
            s.setWidth(TabWidth);
        return s;
    }
};

} // namespace

TXTabControl::TXTabControl(QWidget* Parent) : QWidget(Parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FTabs = new TFixedWidthTabBar(this);
    // The tabs keep their own widths instead of stretching across the bar, and sit above a raised
    // frame that takes the remaining height.
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    FClient = new QFrame(this);
    FClient->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    column->addWidget(FTabs);
    column->addWidget(FClient, 1);
}

int TXTabControl::TabWidth() const
{
    return static_cast<TFixedWidthTabBar*>(FTabs)->TabWidth;
}

void TXTabControl::SetTabWidth(int Value)
{
    auto* tabs = static_cast<TFixedWidthTabBar*>(FTabs);
    Value = std::max(0, Value);
    if (Value == tabs->TabWidth)
        return;
    tabs->TabWidth = Value;
    // Makes the bar ask for the tab sizes again.
    const bool expanding = tabs->expanding();
    tabs->setExpanding(!expanding);
    tabs->setExpanding(expanding);
    tabs->updateGeometry();
}

// ---- TCollapsingPanel ----------------------------------------------------------------------------------

namespace {

// The collapsed bar is as thick as the style's scroll bars.
int ScrollBarExtent(const QWidget* W)
{
    return W->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, W);
}

} // namespace

TCollapsingPanel::TCollapsingPanel(QWidget* Parent)
    : TXCustomPanel(Parent), FState(*this, alRight, width(), ScrollBarExtent(this))
{
    FHoverTimer.setSingleShot(true);
    QObject::connect(&FHoverTimer, &QTimer::timeout, this, [this] {
        GuardEvent(this, [this] { FState.HoverTimerFired(); });
    });
    // The state already holds alRight, so only the panel's own alignment is set here.
    TXCustomPanel::SetAlign(alRight);
    // Holds the current width and frees the height. The margins are measured again, now counting
    // the bar's strip.
    HoldSize(width());
    UpdateClientMargins();
}

void TCollapsingPanel::SetAlign(TAlign Value)
{
    if (Value == Align())
        return;
    // The state learns the new alignment first. The panel then moves, and its current thickness is
    // held across the new edge.
    FState.SetAlign(Value);
    TXCustomPanel::SetAlign(Value);
    HoldSize(PanelSize());
    UpdateClientMargins();
    update();
}

void TCollapsingPanel::SetCollapsedSize(int Value)
{
    FState.SetBarSize(Value);
    UpdateClientMargins();
}

TRect TCollapsingPanel::SizingBarRect() const
{
    return ::SizingBarRect(Align(), Rect(0, 0, width(), height()), CollapsedSize());
}

TRect TCollapsingPanel::AdjustClientRect(const TRect& Rect) const
{
    return CollapsingClientRect(Align(), TXCustomPanel::AdjustClientRect(Rect), CollapsedSize());
}

void TCollapsingPanel::HoldSize(int Size)
{
    // Fixes the panel's thickness across its edge and frees the other direction. A panel not on an
    // edge is freed in both directions. The panel is then placed again.
    const bool acrossWidth = Align() == alLeft || Align() == alRight;
    const bool acrossHeight = Align() == alTop || Align() == alBottom;
    if (acrossWidth) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(Size);
    } else if (acrossHeight) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(Size);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    AlignInParent();
}

int TCollapsingPanel::PanelSize() const
{
    // The thickness across the edge, or 0 for a panel not on an edge.
    switch (Align()) {
    case alLeft:
    case alRight: return width();
    case alTop:
    case alBottom: return height();
    default: return 0;
    }
}

void TCollapsingPanel::SetPanelSize(int Size)
{
    HoldSize(Size);
}

void TCollapsingPanel::SetChildrenVisible(bool Visible)
{
    // Only direct children that are not windows are shown or hidden.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->setVisible(Visible);
}

bool TCollapsingPanel::AllowExpanding()
{
    // A handler may set allow to false to keep the panel as it is.
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, allow);
    return allow;
}

bool TCollapsingPanel::AllowCollapsing()
{
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, allow);
    return allow;
}

void TCollapsingPanel::StartHoverTimer(int Interval)
{
    FHoverTimer.start(Interval);
}

void TCollapsingPanel::StopHoverTimer()
{
    FHoverTimer.stop();
}

bool TCollapsingPanel::CursorInClient() const
{
    // The cursor's global position, mapped into the panel and tested against its whole rectangle,
    // bar included.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void TCollapsingPanel::Invalidate()
{
    update();
}

void TCollapsingPanel::MouseEnter()
{
    // The state sees the entry or exit before the base class does.
    FState.MouseEnter();
    TXCustomPanel::MouseEnter();
}

void TCollapsingPanel::MouseLeave()
{
    FState.MouseLeave();
    TXCustomPanel::MouseLeave();
}

void TCollapsingPanel::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TXCustomPanel::MouseDown(Button, Shift, X, Y);
    // The click is tested in panel coordinates against the bar's strip.
    FState.MouseDown({X, Y}, Rect(0, 0, width(), height()));
}

void TCollapsingPanel::changeEvent(QEvent* Event)
{
    TXCustomPanel::changeEvent(Event);
    // A style change makes the bar match the new style's scroll bar thickness.
    if (Event->type() == QEvent::StyleChange)
        SetCollapsedSize(ScrollBarExtent(this));
}

void TCollapsingPanel::Paint(QPainter& Canvas)
{
    const TRect client = Rect(0, 0, width(), height());
    // Unlike the base panel, this one always fills with its colour and draws no caption.
    Canvas.fillRect(rect(), ColorToQColor(Color()));
    if (IsEdgeAlign(Align()))
        PaintSizingBar(Canvas, SizingBarRect());
    DrawBevels(Canvas, client);
}

// Example: a 16 by 200 bar has a thickness of 16, so half is 4. An up arrow then spans c.x−4 to
// c.x+4 at c.y+2, with its point at c.y−3. Half is never below 2.
static void DrawBarArrow(QPainter& Canvas, const QRect& Area, TArrowDirection Direction, bool Enabled)
{
    // A solid triangle about half the bar's thickness wide, centred in Area.
    const int thickness = std::min(Area.width(), Area.height());
    const int half = std::max(2, thickness / 4);
    const QPoint c = Area.center();
    QPolygon tri;
    switch (Direction) {
    case adUp: tri << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
                   << QPoint(c.x(), c.y() - half / 2 - 1); break;
    case adDown: tri << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
                     << QPoint(c.x(), c.y() + half / 2 + 1); break;
    case adLeft: tri << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
                     << QPoint(c.x() - half / 2 - 1, c.y()); break;
    case adRight: tri << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
                      << QPoint(c.x() + half / 2 + 1, c.y()); break;
    }
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // A disabled arrow is the locked one from SizingBarGlyph.
    if (!Enabled) {
        // Embossed: a light copy one pixel down and right under the shadow-coloured arrow.
        Canvas.setPen(ColorToQColor(clBtnHighlight));
        Canvas.setBrush(ColorToQColor(clBtnHighlight));
        Canvas.drawPolygon(tri.translated(1, 1));
    }
    const QColor face = ColorToQColor(Enabled ? clBtnText : clBtnShadow);
    Canvas.setPen(face);
    Canvas.setBrush(face);
    Canvas.drawPolygon(tri);
    Canvas.restore();
}

void TCollapsingPanel::PaintSizingBar(QPainter& Canvas, const TRect& R)
{
    if (IsRectEmpty(R))
        return;
    // The bar is drawn into its own picture so that OnDrawSizingBar draws over the bar only.
    const qreal dpr = devicePixelRatioF();
    // The picture is in device pixels: a 16 by 200 bar at a ratio of 2 is a 32 by 400 image, drawn
    // back as 16 by 200.
    QImage bar(QSize(R.Width(), R.Height()) * dpr, QImage::Format_RGB32);
    bar.setDevicePixelRatio(dpr);
    bar.fill(ColorToQColor(Color()));
    {
        QPainter p(&bar);
        const TSizingBarGlyph glyph = SizingBarGlyph(Align(), Expanded(), Locked(), Fixed());
        // A flat raised button the length of the bar, like a scroll bar's arrow button or thumb.
        TRect face = Rect(0, 0, R.Width(), R.Height());
        // One raised ring, light at the top left and shadow at the bottom right.
        Frame3D(p, face, clBtnHighlight, clBtnShadow, 1);
        // A fixed panel shows the bare face, a thumb that does not move.
        if (glyph.Kind == sgArrow)
            DrawBarArrow(p, QRect(0, 0, R.Width(), R.Height()), glyph.Direction, glyph.Enabled);
        // The handler draws last, over the face and arrow, and cannot reach outside the bar.
        if (OnDrawSizingBar)
            OnDrawSizingBar(this, p, QRect(0, 0, R.Width(), R.Height()));
    }
    Canvas.drawImage(QPoint(R.Left, R.Top), bar);
}
