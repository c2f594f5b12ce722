// A pinned viewer on a real display with a window manager: the frame's first move after pinning a
// viewer that was never moved by hand takes the viewer along from where it is, and a viewer given a
// new size, pinned or before it is pinned, keeps its new right edge's offset from the frame's
// top-right corner.
#include "shell/CVMain.h"
#include "shell/Viewer.h"

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../shell/FrameFixture.h"
#include "../shell/SettingsFolder.h"

namespace {

class PinnedViewer : public FrameFixture {
protected:
    // The frame placed at (80, 60) with its viewer shown floating, placed and framed by the window
    // manager, and pinned or not as asked (by a click on the pin button).
    void ShowViewer(TViewerForm*& V, bool Pinned)
    {
        StartFrame(QSize(700, 500));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
        Main->move(80, 60);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Main->pos() == QPoint(80, 60); }, 3000));
        QAction* show = Main->Action("ActViewerStartStop");
        ASSERT_NE(show, nullptr);
        show->trigger();
        V = Main->Viewer();
        ASSERT_NE(V, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(V));
        ASSERT_TRUE(V->isFloating());
        QTest::qWait(300);
        if (V->Pinned() != Pinned)
            QTest::mouseClick(V->PinSB(), Qt::LeftButton);
        ASSERT_EQ(V->Pinned(), Pinned);
    }
    void ShowPinnedViewer(TViewerForm*& V) { ShowViewer(V, true); }
    // Makes the viewer wider by Wider pixels, as the user does, and waits until it is; its left edge
    // stays where it was.
    void Widen(TViewerForm* V, int Wider)
    {
        const QRect before = V->frameGeometry();
        V->resize(V->width() + Wider, V->height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return V->frameGeometry().width() == before.width() + Wider; }, 3000));
        QTest::qWait(200);
        ASSERT_EQ(V->frameGeometry().topLeft(), before.topLeft());
    }
    // Moves the frame by Delta and expects the viewer to come along by as much.
    void ExpectFollowsFrameMove(TViewerForm* V, QPoint Delta)
    {
        const QPoint viewerAt = V->frameGeometry().topLeft();
        const QPoint mainAt = Main->geometry().topLeft();
        Main->move(Main->pos() + Delta);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Main->geometry().topLeft() == mainAt + Delta; }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return V->frameGeometry().topLeft() == viewerAt + Delta; }, 3000))
            << "viewer at " << V->frameGeometry().x() << "," << V->frameGeometry().y() << ", expected "
            << (viewerAt + Delta).x() << "," << (viewerAt + Delta).y();
    }
    // Each test starts as a first run: no viewer placement or pin state stored by another.
    TOwnSettingsFolder Settings;
};

TEST_F(PinnedViewer, PinnedWithoutAMoveFollowsTheFrameFromWhereItIs)
{
    TViewerForm* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPinnedViewer(v));
    ExpectFollowsFrameMove(v, QPoint(60, 40));
}

TEST_F(PinnedViewer, AResizedViewerFollowsTheFrameFromItsNewRightEdge)
{
    TViewerForm* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPinnedViewer(v));
    ASSERT_NO_FATAL_FAILURE(Widen(v, 88));
    ExpectFollowsFrameMove(v, QPoint(50, 0));
}

// The new size given while the viewer floats unpinned counts once it is pinned: the offset it follows
// the frame by is the one after the new size, not the one of the user's move before it.
TEST_F(PinnedViewer, ResizedWhileUnpinnedThenPinnedFollowsFromItsNewRightEdge)
{
    TViewerForm* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowViewer(v, false));
    const QPoint movedTo = v->pos() + QPoint(-30, 20);
    v->move(movedTo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->pos() == movedTo; }, 3000));
    ASSERT_NO_FATAL_FAILURE(Widen(v, 88));
    QTest::mouseClick(v->PinSB(), Qt::LeftButton);
    ASSERT_TRUE(v->Pinned());
    ExpectFollowsFrameMove(v, QPoint(50, 0));
}

} // namespace
