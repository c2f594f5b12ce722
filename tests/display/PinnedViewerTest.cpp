// A pinned viewer on a real display with a window manager: the frame's first move after pinning a
// viewer that was never moved by hand takes the viewer along from where it is, and a viewer given a
// new size keeps its new right edge's offset from the frame's top-right corner.
#include "shell/CVMain.h"
#include "shell/Viewer.h"

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../shell/FrameFixture.h"

namespace {

class PinnedViewer : public FrameFixture {
protected:
    // The frame placed at (80, 60) with its viewer shown floating, placed and framed by the window
    // manager, and pinned (by a click unless an earlier run left it pinned).
    void ShowPinnedViewer(TViewerForm*& V)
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
        if (!V->Pinned())
            QTest::mouseClick(V->PinSB(), Qt::LeftButton);
        ASSERT_TRUE(V->Pinned());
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
    // Wider by 88 pixels, its left edge where it was.
    const QRect before = v->frameGeometry();
    v->resize(v->width() + 88, v->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->frameGeometry().width() == before.width() + 88; }, 3000));
    QTest::qWait(200);
    ASSERT_EQ(v->frameGeometry().topLeft(), before.topLeft());
    ExpectFollowsFrameMove(v, QPoint(50, 0));
}

} // namespace
