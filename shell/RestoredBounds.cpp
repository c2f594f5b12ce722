#include "shell/RestoredBounds.h"

#include <QEvent>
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

bool TRestoredBounds::InNormalState() const
{
    return !(FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

void TRestoredBounds::Settled()
{
    if (!InNormalState() || !FWindow->isVisible())
        return;
    const QRect now = FWindow->geometry();
    const bool leftMaximised = FMaximised.isValid() && now == FMaximised && FBounds.isValid() && FBounds != now;
    FMaximised = QRect();
    if (leftMaximised)
        FWindow->setGeometry(FBounds);
    else
        FBounds = now;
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
                    FMaximised = FWindow->geometry();
            } else if (Event->spontaneous() || Event->type() == QEvent::WindowStateChange) {
                // From the window system: it may be a step on the way to another state.
                FSettle.start();
            } else {
                // Where the program put the window.
                FSettle.stop();
                FBounds = FWindow->geometry();
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
