// The adjustment dialogs, run modally as the program runs them, reopen where they were closed, the
// first, centred opening included. With a window manager the frame and the client area differ by the
// title bar and border: storing one and restoring the other would move the dialog by that much at every
// opening, and so would storing the place a window manager reports where the dialog does not stand
// (icewm reports a modal window one title bar lower than it maps it). A stored place anywhere brings the
// whole dialog, frame and title bar, onto the work area, at the size it shows at. The places compared
// are the ones the X server has, not Qt's, in Qt's coordinates (the cases also run with Qt's scale
// factor 2).
#include "FakePicHost.h"
#include "WindowManagerTools.h"
#include "dialogs/AdjustDlgs.h"
#include "dialogs/RotateDlg.h"
#include "globals/CVGlobal.h"
#include "picwin/CVPicChildWn.h"
#include "platform/Registry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace {

using TPlace = std::pair<int, int>; // left, top: printed as such when they differ

// Qt's coordinates of a rectangle of the X server's (the screen's corner stays where it is).
QRect Logical(const QRect& R)
{
    const double ratio = qApp->devicePixelRatio();
    return QRect(std::lround(R.left() / ratio), std::lround(R.top() / ratio), std::lround(R.width() / ratio),
                 std::lround(R.height() / ratio));
}

// Runs the dialog modally, as the program does, waits until the window manager has framed it, answers
// where its client area stands on the screen and cancels it. While runs before it is cancelled.
QRect OpenAndCancel(QDialog& D, const std::function<void()>& While = {})
{
    QRect shown;
    QTimer::singleShot(0, &D, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&D, 10000));
        // The window manager frames the window a moment after it is shown, then moves its client area.
        (void)QTest::qWaitFor([&] { return D.frameGeometry().height() > D.geometry().height(); }, 3000);
        QTest::qWait(200);
        shown = Logical(ClientRectOnScreen(D.winId()));
        if (While)
            While();
        D.reject();
    });
    D.exec();
    return shown;
}

// An owner window shown on the screen (framed by the window manager), and a picture window to adjust.
struct TOwner {
    explicit TOwner(const QSize& Size)
    {
        InitCVGlobal();
        Window.resize(Size);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window, 10000));
        (void)QTest::qWaitFor([&] { return Window.frameGeometry().height() > Window.geometry().height(); }, 3000);
        QTest::qWait(200);
    }
    TFakeHost Host;
    QWidget Window;
    std::unique_ptr<TCVPicChildWin> Picture =
        std::make_unique<TCVNewPicChildWin>(nullptr, &Host, "Pic", 40, 30, clWhite);
};

TPlace PlaceOf(const QRect& R)
{
    return {R.left(), R.top()};
}

TPlace StoredPlace()
{
    TRegistry r;
    EXPECT_TRUE(r.OpenKey(SDialogsKey, false)) << "no place stored";
    return {r.ReadInteger("WinLeft", -1), r.ReadInteger("WinTop", -1)};
}

} // namespace

TEST(AdjustDialogPosition, EveryOpeningStandsWhereTheFirstOrTheUserPutIt)
{
    TOwner o(QSize(900, 700));
    QWidget& owner = o.Window;
    TCVPicChildWin* win = o.Picture.get();
    const std::function<std::unique_ptr<TBaseAdjDialog>()> Kinds[] = {
        [&] { return std::make_unique<TAdjGammaDialog>(&owner, win); },
        [&] { return std::make_unique<TRotateDialog>(&owner, win, clWhite); },
    };
    // Placed by the user somewhere away from the screen's corner before this opening, where the
    // dialog fits with its frame (the screen may be scaled by 2).
    constexpr int kUserMove = 3;
    const QPoint userCorner = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(57, 33);
    const TPlace userPlace(userCorner.x(), userCorner.y());
    for (const auto& Make : Kinds) {
        {
            TRegistry r;
            r.DeleteKey(SDialogsKey);
        }
        TPlace first;
        for (int open = 0; open < 6; ++open) {
            auto d = Make();
            ASSERT_EQ(d->PositionDesigned(), open > 0) << "opening " << open;
            if (open == kUserMove)
                d->move(userPlace.first, userPlace.second);
            const TPlace shown = PlaceOf(OpenAndCancel(*d));
            if (open == 0)
                first = shown; // centred on the owner
            const TPlace expected = open < kUserMove ? first : userPlace;
            EXPECT_EQ(shown, expected) << d->windowTitle().toStdString() << ", opening " << open;
            EXPECT_EQ(StoredPlace(), expected) << d->windowTitle().toStdString() << ", opening " << open;
        }
    }
}

// With its owner dragged towards the screen's corner, the dialog is asked to open wholly on the work
// area, and stands where the window manager puts it, as a plain dialog asked to the same place does:
// that is the place kept.
TEST(AdjustDialogPosition, TheFirstOpeningStandsWhereTheWindowManagerPutsIt)
{
    {
        TRegistry r;
        r.DeleteKey(SDialogsKey);
    }
    TOwner o(QSize(900, 700));
    QWidget& owner = o.Window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint ownerPlace = screen.bottomRight() - QPoint(40, 40) - owner.frameGeometry().center() + owner.pos();
    owner.move(ownerPlace);
    (void)QTest::qWaitFor([&] { return owner.pos() == ownerPlace; }, 3000);
    QTest::qWait(200);
    TAdjGammaDialog d(&owner, o.Picture.get());
    ASSERT_FALSE(d.PositionDesigned());
    QPoint asked;
    QRect frame;
    const QRect shown = OpenAndCancel(d, [&] {
        // Where the dialog asked to be mapped.
        const QString hints = WindowProperty(d.winId(), "WM_NORMAL_HINTS");
        const QStringList xy = hints.section("user specified location:", 1).section('\n', 0, 0).split(',');
        ASSERT_EQ(xy.size(), 2) << hints.toStdString();
        asked = Logical(QRect(xy[0].trimmed().toInt(), xy[1].trimmed().toInt(), 0, 0)).topLeft();
        frame = FrameOnScreen(d.winId());
    });
    // Centred on the owner it would stand partly off the screen: it is asked to open on the work area.
    EXPECT_TRUE(WorkArea().contains(frame)) << RectText(frame) << " off the work area " << RectText(WorkArea());
    QDialog plain(&owner);
    plain.setFixedSize(shown.size());
    plain.setGeometry(QRect(asked, shown.size()));
    const QRect wmPlace = OpenAndCancel(plain);
    EXPECT_EQ(PlaceOf(shown), PlaceOf(wmPlace));
    EXPECT_EQ(StoredPlace(), PlaceOf(wmPlace));
}

namespace {

// The adjustment dialogs of the place cases: the tallest (Rotate) and a shorter one.
struct TKind {
    const char* Name;
    std::function<std::unique_ptr<TBaseAdjDialog>(QWidget& Owner, TCVPicChildWin& Win)> Make;
};
const TKind kRotate{"Rotate",
                    [](QWidget& Owner, TCVPicChildWin& Win) { return std::make_unique<TRotateDialog>(&Owner, &Win, clWhite); }};
const TKind kRGB{"Adjust RGB", [](QWidget& Owner, TCVPicChildWin& Win) { return std::make_unique<TAdjRGBDialog>(&Owner, &Win); }};

// Stores Place for the next opening; none stored without it.
void StorePlace(const std::optional<QPoint>& Place)
{
    TRegistry r;
    r.DeleteKey(SDialogsKey);
    if (!Place)
        return;
    ASSERT_TRUE(r.OpenKey(SDialogsKey, true));
    r.WriteInteger("WinLeft", Place->x());
    r.WriteInteger("WinTop", Place->y());
}

// Opens a dialog of Kind over Owner and answers where it stood: its client area in Qt's coordinates and
// its frame in the X server's pixels.
std::pair<QRect, QRect> OpenOne(const TKind& Kind, QWidget& Owner, TCVPicChildWin& Win)
{
    auto d = Kind.Make(Owner, Win);
    QRect frame;
    const QRect shown = OpenAndCancel(*d, [&] { frame = FrameOnScreen(d->winId()); });
    std::cout << Kind.Name << ": frame " << RectText(frame) << ", work area " << RectText(WorkArea()) << std::endl;
    return {shown, frame};
}

// Device pixels a place may be off at Qt's scale factor (a frame of an odd width is rounded up).
int Slack()
{
    return int(std::ceil(qApp->devicePixelRatio())) - 1;
}

} // namespace

// Stored anywhere, the place brings the whole dialog, its frame and title bar included, onto the work
// area at the size it shows at, moved no further than that takes. The dialog stores where it stood, and
// a shorter adjustment dialog opens there next.
TEST(AdjustDialogPosition, AStoredPlaceBringsTheWholeDialogOntoTheWorkArea)
{
    TOwner o(QSize(600, 400));
    QWidget& owner = o.Window;
    TCVPicChildWin& win = *o.Picture;
    const QRect area = WorkArea();
    const QRect logicalArea = Logical(area);
    // Where the frame's edge ends up on each axis: at the work area's start or end, or the client area
    // where it was stored.
    enum TEdge { kStart, kEnd, kStored };
    const struct {
        const char* Name;
        QPoint Stored;
        TEdge X, Y;
    } Cases[] = {
        {"far beyond the bottom right", {5000, 5000}, kEnd, kEnd},
        {"at the screen's corner", {0, 0}, kStart, kStart},
        {"beyond the top left", {-300, -300}, kStart, kStart},
        {"left partly below the screen", {logicalArea.left() + 100, logicalArea.bottom() - 80}, kStored, kEnd},
    };
    for (const TKind* Kind : {&kRotate, &kRGB}) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(std::string(Kind->Name) + ", stored " + Case.Name);
            ASSERT_NO_FATAL_FAILURE(StorePlace(Case.Stored));
            const auto [shown, frame] = OpenOne(*Kind, owner, win);
            EXPECT_TRUE(area.contains(frame)) << "frame " << RectText(frame) << " off the work area " << RectText(area);
            const auto Expect = [&](TEdge Edge, int Start, int End, int AreaStart, int AreaEnd, int Client, int Stored) {
                if (Edge == kStart)
                    EXPECT_NEAR(Start, AreaStart, Slack()) << "frame " << RectText(frame);
                else if (Edge == kEnd)
                    EXPECT_NEAR(End, AreaEnd, Slack()) << "frame " << RectText(frame);
                else
                    EXPECT_EQ(Client, Stored);
            };
            Expect(Case.X, frame.left(), frame.right(), area.left(), area.right(), shown.left(), Case.Stored.x());
            Expect(Case.Y, frame.top(), frame.bottom(), area.top(), area.bottom(), shown.top(), Case.Stored.y());
            EXPECT_EQ(StoredPlace(), PlaceOf(shown));
            if (Kind == &kRotate) {
                // Shorter, and one pixel wider: at the right edge it stands that much further left.
                const auto [next, nextFrame] = OpenOne(kRGB, owner, win);
                EXPECT_TRUE(area.contains(nextFrame)) << "frame " << RectText(nextFrame);
                EXPECT_EQ(next.top(), shown.top()) << "the shorter dialog did not open where Rotate stood";
                if (Case.X == kEnd)
                    EXPECT_NEAR(nextFrame.right(), area.right(), Slack()) << "frame " << RectText(nextFrame);
                else
                    EXPECT_EQ(next.left(), shown.left()) << "the shorter dialog did not open where Rotate stood";
            }
        }
    }
}

// With no place stored, the dialog opens centred on its owner by the size it shows at, frames included.
TEST(AdjustDialogPosition, WithNoPlaceStoredItOpensCentredOnItsOwner)
{
    TOwner o(QSize(900, 700));
    QWidget& owner = o.Window;
    TCVPicChildWin& win = *o.Picture;
    const QPoint ownerCentre = FrameOnScreen(owner.winId()).center();
    for (const TKind* Kind : {&kRotate, &kRGB}) {
        SCOPED_TRACE(Kind->Name);
        ASSERT_NO_FATAL_FAILURE(StorePlace(std::nullopt));
        const QPoint centre = OpenOne(*Kind, owner, win).second.center();
        EXPECT_NEAR(centre.x(), ownerCentre.x(), 1 + Slack()) << "owner's frame centred at " << ownerCentre.x();
        EXPECT_NEAR(centre.y(), ownerCentre.y(), 1 + Slack()) << "owner's frame centred at " << ownerCentre.y();
    }
}
