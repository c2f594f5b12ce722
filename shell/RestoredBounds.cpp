#include "shell/RestoredBounds.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

TRestoredBounds::TRestoredBounds(QWidget* Window, int SettleMs) : QObject(Window), FWindow(Window)
{
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    connect(&FSettle, &QTimer::timeout, this, [this] { Settled(); });
    FWindow->installEventFilter(this);
}

QRect TRestoredBounds::Bounds() const
{
    if (InNormalState())
        return FWindow->geometry();
    if (FBounds.isValid())
        return FBounds;
    const QRect normal = FWindow->normalGeometry();
    return normal.isValid() ? normal : FWindow->geometry();
}

void TRestoredBounds::SetBounds(const QRect& Bounds)
{
    FSettle.stop();
    FBounds = Bounds;
}

bool InNormalWindowState(const QWidget* Window)
{
    return !(Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool TRestoredBounds::InNormalState() const
{
    return InNormalWindowState(FWindow);
}

void TRestoredBounds::TakeOverMinimumSize()
{
    QLayout* layout = FWindow->layout();
    if (FMinimumSizeKept || !layout)
        return;
    FMinimumSizeKept = true;
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    FollowLayout();
}

void TRestoredBounds::FollowLayout()
{
    if (!FMinimumSizeKept || !InNormalState() || FSettle.isActive())
        return;
    const QSize wanted = FWindow->minimumSizeHint().expandedTo(QSize(0, 0));
    if (wanted != FWindow->minimumSize())
        FWindow->setMinimumSize(wanted);
}

void TRestoredBounds::TakeMaximised(bool Entered)
{
    // Some window managers give the normal size back before they clear the state: a window that gets
    // smaller while still maximised is on its way back, not at its maximised rectangle.
    const QRect now = FWindow->geometry();
    const auto area = [](const QRect& R) { return int64_t(R.width()) * R.height(); };
    if (Entered || !FMaximised.isValid() || area(now) >= area(FMaximised))
        FMaximised = now;
}

bool TRestoredBounds::LeftAtMaximisedSize() const
{
    const QRect now = FWindow->geometry();
    return FMaximised.isValid() && now == FMaximised && FBounds.isValid() && FBounds != now;
}

void TRestoredBounds::PutBackWhenLeftAtMaximisedSize()
{
    if (!InNormalState() || !FWindow->isVisible() || !LeftAtMaximisedSize())
        return;
    // Left now: the window manager's own step to these bounds, if any, changes nothing the window
    // would report, so the maximised rectangle would otherwise be remembered past the maximise.
    FMaximised = QRect();
    FWindow->setGeometry(FBounds);
}

void TRestoredBounds::Settled()
{
    if (!InNormalState() || !FWindow->isVisible())
        return;
    if (LeftAtMaximisedSize())
        PutBackWhenLeftAtMaximisedSize();
    else
        FBounds = FWindow->geometry();
    FMaximised = QRect();
    FollowLayout();
}

bool TRestoredBounds::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FWindow) {
        switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (!InNormalState()) {
                FSettle.stop();
                if (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                    TakeMaximised(Event->type() == QEvent::WindowStateChange);
            } else if (Event->spontaneous() || Event->type() == QEvent::WindowStateChange) {
                // From the window system: it may be a step on the way to another state.
                FSettle.start();
                // Un-maximised, the window takes its normal bounds in the same step, also where the
                // window manager leaves it at the maximised size (it knows no size to give back).
                if (Event->type() == QEvent::WindowStateChange)
                    PutBackWhenLeftAtMaximisedSize();
            } else {
                // Where the program put the window.
                FSettle.stop();
                FBounds = FWindow->geometry();
                FollowLayout();
            }
            break;
        case QEvent::Show: TakeOverMinimumSize(); break;
        case QEvent::LayoutRequest: FollowLayout(); break;
        default: break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
