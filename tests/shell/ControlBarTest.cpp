// The control bar at the top of the main window: every tool bar docked there shows all its buttons,
// wrapping onto more rows as the window narrows, at the first-run size and after the user hides,
// shows or drags bars.
#include "FrameFixture.h"
#include "Settle.h"

#include "controls/XPanels.h"
#include "shell/CVMain.h"
#include "shell/CVSettings.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

const char* const kToolBars[] = {"FileToolBar", "EditToolBar",   "ViewToolBar", "ImageToolbar",
                                 "ColourToolBar", "BrowseToolBar", "ToolsToolBar"};

class ControlBar : public FrameFixture {
protected:
    QToolBar* Bar(const char* Name) const { return Main->findChild<QToolBar*>(Name); }

    // Every shown tool bar docked in the control bar holds all its buttons in view inside the window,
    // above the settings panel, none behind an overflow button; a row starts only where the bar
    // would not have fitted at the end of the row before.
    void ExpectEveryToolBarWhole() const
    {
        Settle();
        const int width = Main->width();
        const int barsEnd = Main->centralWidget()->geometry().top();
        std::map<int, std::vector<QToolBar*>> rows; // by top edge, left to right
        for (const char* name : kToolBars) {
            SCOPED_TRACE(name);
            QToolBar* tb = Bar(name);
            ASSERT_NE(tb, nullptr);
            if (tb->isHidden() || tb->isFloating())
                continue;
            EXPECT_EQ(Main->toolBarArea(tb), Qt::TopToolBarArea);
            const QRect r = tb->geometry();
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), width - 1);
            EXPECT_LE(r.bottom(), barsEnd - 1);
            for (QAction* a : tb->actions()) {
                if (a->isSeparator())
                    continue;
                SCOPED_TRACE(a->objectName().toStdString());
                QWidget* button = tb->widgetForAction(a);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible());
                EXPECT_TRUE(tb->rect().contains(button->geometry()));
            }
            for (QToolButton* b : tb->findChildren<QToolButton*>("qt_toolbar_ext_button"))
                EXPECT_FALSE(b->isVisible()) << "overflow button shown";
            rows[r.top()].push_back(tb);
        }
        int previousWidth = -1;
        for (auto& [top, row] : rows) {
            std::sort(row.begin(), row.end(), [](QToolBar* A, QToolBar* B) { return A->x() < B->x(); });
            if (previousWidth >= 0) {
                EXPECT_GT(previousWidth + row.front()->sizeHint().width(), width)
                    << row.front()->objectName().toStdString() << " starts a row but fits on the one before";
            }
            previousWidth = 0;
            for (QToolBar* tb : row)
                previousWidth += tb->sizeHint().width();
        }
    }
};

TEST_F(ControlBar, EveryToolBarShowsWholeAtTheFirstRunSizeAndWrapsAsTheWindowNarrows)
{
    StartFrame();
    // The first-run size, made smaller where the test screen needs it (frame included).
    const QSize frame = Main->frameGeometry().size() - Main->size();
    ASSERT_EQ(Main->size(), QSize(kDefaultWindowWidth, kDefaultWindowHeight).boundedTo(AvailableScreenRects().front().size() - frame));
    for (const char* name : kToolBars)
        ASSERT_TRUE(Bar(name) && Bar(name)->isVisible() && !Bar(name)->isFloating()) << name;
    {
        SCOPED_TRACE("first-run size");
        ExpectEveryToolBarWhole();
    }
    for (int width : {652, 1600, 500, kDefaultWindowWidth}) {
        SCOPED_TRACE(width);
        Main->resize(width, kDefaultWindowHeight);
        ExpectEveryToolBarWhole();
    }
}

TEST_F(ControlBar, HidingShowingAndDraggingBarsKeepsEveryBarWhole)
{
    StartFrame();
    // The Colour bar hidden makes room on its row; shown again it must not squeeze its row.
    for (const char* toggle : {"ActColourToolbar", "ActFileToolbar", "ActBrowseToolbar"}) {
        SCOPED_TRACE(toggle);
        Main->Action(toggle)->trigger();
        ExpectEveryToolBarWhole();
        Main->Action(toggle)->trigger();
        ExpectEveryToolBarWhole();
    }
    // A bar the user put between two others on the first row, the way dragging it there does: the
    // order is kept and the rows wrap again.
    QToolBar* tools = Bar("ToolsToolBar");
    Main->insertToolBar(Bar("EditToolBar"), tools);
    Main->ControlBar()->Wrap();
    ExpectEveryToolBarWhole();
    // Floating, a bar leaves the control bar; docked again it is wrapped with the others.
    tools->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    tools->show();
    ASSERT_TRUE(tools->isFloating());
    ExpectEveryToolBarWhole();
    Main->addToolBar(Qt::TopToolBarArea, tools);
    tools->show();
    ExpectEveryToolBarWhole();
}

} // namespace
