// The adjustment dialogs, run modally as the program runs them, reopen where they were closed, the
// first, centred opening included. With a window manager the frame and the client area differ by the
// title bar and border: storing one and restoring the other would move the dialog by that much at every
// opening, and so would storing the place a window manager reports where the dialog does not stand
// (icewm reports a modal window one title bar lower than it maps it). The places compared are the ones
// the X server has, not Qt's.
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

#include <functional>
#include <memory>
#include <utility>

namespace {

using TPlace = std::pair<int, int>; // left, top: printed as such when they differ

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
        shown = ClientRectOnScreen(D.winId());
        if (While)
            While();
        D.reject();
    });
    D.exec();
    return shown;
}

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
    InitCVGlobal();
    TFakeHost host;
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
    auto win = std::make_unique<TCVNewPicChildWin>(nullptr, &host, "Pic", 40, 30, clWhite);
    const std::function<std::unique_ptr<TBaseAdjDialog>()> Kinds[] = {
        [&] { return std::make_unique<TAdjGammaDialog>(&owner, win.get()); },
        [&] { return std::make_unique<TRotateDialog>(&owner, win.get(), clWhite); },
    };
    // Placed by the user somewhere away from the screen's corner before this opening.
    constexpr int kUserMove = 3;
    const TPlace userPlace(300, 240);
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

// Asked to open partly off the screen (its owner dragged towards the screen's corner), the dialog stands
// where the window manager puts it, as a plain dialog asked to the same place does, and that is the
// place kept. Window managers that keep windows on the screen move it; the others leave it.
TEST(AdjustDialogPosition, TheFirstOpeningStandsWhereTheWindowManagerPutsIt)
{
    InitCVGlobal();
    {
        TRegistry r;
        r.DeleteKey(SDialogsKey);
    }
    TFakeHost host;
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint ownerPlace = screen.bottomRight() - QPoint(40, 40) - owner.frameGeometry().center() + owner.pos();
    owner.move(ownerPlace);
    (void)QTest::qWaitFor([&] { return owner.pos() == ownerPlace; }, 3000);
    QTest::qWait(200);
    auto win = std::make_unique<TCVNewPicChildWin>(nullptr, &host, "Pic", 40, 30, clWhite);
    TAdjGammaDialog d(&owner, win.get());
    ASSERT_FALSE(d.PositionDesigned());
    QPoint asked;
    const QRect shown = OpenAndCancel(d, [&] {
        // Where the dialog asked to be mapped.
        const QString hints = WindowProperty(d.winId(), "WM_NORMAL_HINTS");
        const QStringList xy = hints.section("user specified location:", 1).section('\n', 0, 0).split(',');
        ASSERT_EQ(xy.size(), 2) << hints.toStdString();
        asked = QPoint(xy[0].trimmed().toInt(), xy[1].trimmed().toInt());
    });
    // A window manager that keeps the owner wholly on the screen (icewm) has the dialog asked to open
    // on the screen as well.
    if (owner.pos() == ownerPlace) {
        ASSERT_FALSE(screen.contains(QRect(asked, shown.size()))) << "the dialog was asked to open on the screen";
    }
    QDialog plain(&owner);
    plain.setFixedSize(shown.size());
    plain.setGeometry(QRect(asked, shown.size()));
    const QRect wmPlace = OpenAndCancel(plain);
    EXPECT_EQ(PlaceOf(shown), PlaceOf(wmPlace));
    EXPECT_EQ(StoredPlace(), PlaceOf(wmPlace));
}
