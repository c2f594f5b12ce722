#pragma once
// The bounds a top-level window comes back to when it is un-maximised: where it last stood while neither
// maximised, full screen nor minimised. Where the program places the window, that counts at once. Some
// window managers resize a window to the screen before they set its maximised state, so a geometry the
// window system gives counts only once it has stood for a settling time without such a state following:
// the screen-size steps of a maximise never count. A window manager that knows no size to give back
// (the window was mapped maximised) leaves an un-maximised window screen-sized: the window is then put
// back at its normal bounds, in the same step.
#include <QObject>
#include <QRect>
#include <QTimer>

class QWidget;

// Neither maximised, full screen nor minimised.
bool InNormalWindowState(const QWidget* Window);

class TRestoredBounds : public QObject {
public:
    static constexpr int kSettleMs = 500;

    // Watches Window (not owned; the keeper is its child).
    explicit TRestoredBounds(QWidget* Window, int SettleMs = kSettleMs);

    // The window's geometry while it is in the normal state, else its last settled normal geometry.
    QRect Bounds() const;
    // Where the window was placed (at start-up, before it is shown): the normal bounds until it settles
    // elsewhere.
    void SetBounds(const QRect& Bounds);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool InNormalState() const;
    // The window is maximised or full screen (Entered: it has just become so) at its geometry.
    void TakeMaximised(bool Entered);
    // Normal, but still at the rectangle it had while maximised, with bounds of its own to go back to.
    bool LeftAtMaximisedSize() const;
    void PutBackWhenLeftAtMaximisedSize();
    // The window stood still for the settling time.
    void Settled();
    // The minimum size goes into the size hints the window manager reads, and with it the window's
    // current rectangle, which some window managers take as the size to give back on un-maximising.
    // So from its first showing the window's minimum size is kept here, not by its layout: it follows
    // the layout only while the window stands settled in the normal state, never while it is maximised,
    // full screen or on its way there.
    void TakeOverMinimumSize();
    void FollowLayout();

    QWidget* FWindow;
    QTimer FSettle;
    QRect FBounds;
    bool FMinimumSizeKept = false;
    QRect FMaximised; // the geometry while last maximised or full screen, until the window has left it
};
