// Every dialog and message box the program opens lies wholly on the work area, frame and title bar
// included, wherever the main window stands: small at the top of the work area (a dialog centred on it
// reaches above), or partly off the left edge. The frames compared are the window manager's
// (_NET_FRAME_EXTENTS) around the window as the X server has it, in the X server's pixels.
#include "AddTextFrame.h"
#include "WindowManagerTools.h"
#include "dialogs/BaseAdjDlg.h"
#include "dialogs/PrintPreviewDlg.h"
#include "globals/UIServicesIntf.h"
#include "image/XBitmap.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Qt's coordinates of a point of the X server's (the screen's corner stays where it is).
QPoint Logical(const QPoint& P)
{
    const double ratio = qApp->devicePixelRatio();
    return QPoint(int(std::lround(P.x() / ratio)), int(std::lround(P.y() / ratio)));
}

// The frame lies wholly on Area; on an axis where it is larger than Area, its start (the title bar's top
// left corner) lies on Area.
bool OnArea(const QRect& Frame, const QRect& Area)
{
    const auto Axis = [](int Start, int Size, int AreaStart, int AreaSize) {
        return Start >= AreaStart && (Size > AreaSize ? Start < AreaStart + AreaSize : Start + Size <= AreaStart + AreaSize);
    };
    return Axis(Frame.left(), Frame.width(), Area.left(), Area.width()) &&
           Axis(Frame.top(), Frame.height(), Area.top(), Area.height());
}

class DialogsOnWorkArea : public AddTextFrame {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AddTextFrame::SetUp());
        // Every dialog run through the services shows, as it does for a user.
        UI.OnDialog = [](QDialog& D) { return D.exec() == QDialog::Accepted; };
        Main->resize(512, 454);
    }

    // Puts the main window's frame at Offset from the work area's top left corner (Qt's coordinates).
    void PutMainWindow(const QPoint& Offset)
    {
        const QPoint target = Logical(WorkArea().topLeft()) + Offset;
        Main->move(target);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Main->frameGeometry().topLeft() == target; }, 3000))
            << "the main window stands at " << Main->frameGeometry().x() << ", " << Main->frameGeometry().y();
        QTest::qWait(200);
    }

    // Drags the main window by its title bar, as a user does, until the mouse is Left pixels from the
    // screen's left edge (the X server's pixels): window managers keep a window that asks to stand off
    // the screen on it, but let the user drag it off.
    void DragMainWindowTo(int Left)
    {
        const QList<int> e = Numbers(WindowProperty(Main->winId(), "_NET_FRAME_EXTENTS"));
        ASSERT_EQ(e.size(), 4);
        const QRect frame = FrameOnScreen(Main->winId());
        const QPoint grab(frame.center().x(), frame.top() + e[2] / 2);
        QStringList drag{"mousemove", QString::number(grab.x()), QString::number(grab.y()), "mousedown", "1"};
        for (int step = 1; step <= 10; ++step)
            drag << "mousemove" << QString::number(grab.x() + (Left - grab.x()) * step / 10) << QString::number(grab.y())
                 << "sleep" << "0.03";
        drag << "mouseup" << "1";
        RunTool("xdotool", drag);
        EXPECT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(Main->winId()).left() < 0; }, 3000))
            << "not dragged: the main window stands at " << RectText(FrameOnScreen(Main->winId()));
        QTest::qWait(300);
        std::cout << "main window: frame " << RectText(FrameOnScreen(Main->winId())) << std::endl;
    }

    // Runs Open, which shows a modal dialog and returns once it is closed. Once the window manager has
    // framed the dialog, checks that its frame lies on the work area, runs While and closes it.
    void Check(const std::string& Name, const std::function<void()>& Open,
               const std::function<void(QDialog&)>& While = {})
    {
        QWidget* const outer = QApplication::activeModalWidget();
        bool seen = false;
        QTimer::singleShot(0, qApp, [&] {
            QDialog* d = nullptr;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    return d && d != outer && d->windowHandle() && d->windowHandle()->isExposed();
                },
                10000));
            if (!d || d == outer)
                return;
            seen = true;
            // Framed, and moved where it goes (once it is on the screen, the frame it got may move it).
            (void)QTest::qWaitFor([&] { return Numbers(WindowProperty(d->winId(), "_NET_FRAME_EXTENTS")).size() == 4; },
                                  3000);
            QTest::qWait(200);
            const QRect frame = FrameOnScreen(d->winId());
            const QRect area = WorkArea();
            std::cout << Name << ": frame " << RectText(frame) << ", work area " << RectText(area) << std::endl;
            EXPECT_TRUE(OnArea(frame, area)) << Name << ": frame " << RectText(frame) << " off the work area "
                                             << RectText(area);
            if (While)
                While(*d);
            d->reject();
        });
        Open();
        EXPECT_TRUE(seen) << Name << " did not open";
    }

    void Trigger(const char* Action) { Main->Action(Action)->trigger(); }

    // Opens Add Text and checks it as Check does; While runs before it is closed.
    void CheckAddText(const std::function<void(QDialog&)>& While = {})
    {
        Check("Add Text", [&] {
            for (const char* Tool : {"ActPen", "ActAddText"})
                if (QToolButton* Button = ToolButton(Tool))
                    QTest::mouseClick(Button, Qt::LeftButton);
        }, While);
    }
};

void MessageBox(QWidget* Parent)
{
    QtMessageBox(Parent, "Save changes to Untitled ?", mtConfirmation, mbYes | mbNo | mbCancel);
}

} // namespace

TEST_F(DialogsOnWorkArea, WithTheMainWindowSmallAtTheTopOfTheWorkArea)
{
    ASSERT_NO_FATAL_FAILURE(PutMainWindow(QPoint(100, 0)));
    Check("Open", [&] { Trigger("ActOpenPic"); });
    Check("Save As", [&] { Trigger("ActPicSaveAs"); });
    Check("Print Picture", [&] { Trigger("ActPrintPic"); }, [&](QDialog& D) {
        auto* preview = dynamic_cast<TPrintPreviewDialog*>(&D);
        ASSERT_NE(preview, nullptr);
        Check("Page Setup", [&] { preview->SetupButton->click(); });
    });
    Check("Message box", [&] { MessageBox(Main.get()); });
}

TEST_F(DialogsOnWorkArea, WithTheMainWindowPartlyOffTheLeftEdge)
{
    ASSERT_NO_FATAL_FAILURE(PutMainWindow(QPoint(0, 100)));
    ASSERT_NO_FATAL_FAILURE(DragMainWindowTo(20)); // short of the edge, where fluxbox would move it to another desktop
    Check("New Picture", [&] { Trigger("ActNewPic"); });
    Check("Open", [&] { Trigger("ActOpenPic"); });
    Check("Resize", [&] { Trigger("ActResizePic"); });
    Check("About", [&] { Trigger("ActAbout"); });
    Check("Message box", [&] { MessageBox(Main.get()); });
}

// Add Text reopens where the user left it, brought wholly onto the work area: dragged partly off the
// bottom right, then partly off the top left.
TEST_F(DialogsOnWorkArea, AddTextDraggedPartlyOffTheScreenReopensWhollyOnIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint& Dragged : {screen.bottomRight() - QPoint(150, 100), screen.topLeft() - QPoint(60, 40)}) {
        CheckAddText([&](QDialog& D) {
            QWindow* window = D.windowHandle();
            ASSERT_NE(window, nullptr);
            const QPoint before = D.geometry().topLeft();
            window->setPosition(Dragged);
            EXPECT_TRUE(QTest::qWaitFor([&] { return D.geometry().topLeft() != before; }, 3000)) << "not dragged";
            QTest::qWait(200);
            std::cout << "dragged to " << RectText(FrameOnScreen(D.winId())) << std::endl;
        });
        CheckAddText();
    }
}

// The first adjustment dialog of a run, with a place stored far beyond the bottom right, stands where
// the later ones stand: at the work area's bottom right corner, frame included. Tried on the program
// itself, the dialog chosen from the Image menu as a user does: under fluxbox, which frames a window only
// once it is mapped, the dialog's frame (no resize handle) differs from the main window's.
TEST(DialogsOnWorkAreaRun, TheFirstAdjustmentDialogStandsWhereTheLaterOnesStand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("picture.bmp");
    {
        TXBitmap b;
        b.SetSize(200, 150);
        b.SavePictureToFile(picture.toStdString(), false);
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(SDialogsKey, true));
        r.WriteInteger("WinLeft", 5000);
        r.WriteInteger("WinTop", 5000);
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(CANVELLO_PROGRAM, {"-NoSplash", picture});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString pid = QString::number(program.processId());
    // The program's shown window of that title (xdotool's search by name also matches other names).
    const auto Find = [&](const QString& Title) {
        const QByteArray out = RunTool("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", Title}, true);
        for (const QByteArray& line : out.split('\n')) {
            const WId id = line.trimmed().toULongLong();
            if (id && WindowProperty(id, "WM_NAME").endsWith("\"" + Title + "\""))
                return id;
        }
        return WId(0);
    };
    WId main = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = Find("Canvello")) != 0; }, 10000)) << "the program did not show";
    ASSERT_TRUE(QTest::qWaitFor([&] { return IcccmState(main) == "Normal"; }, 5000));
    QTest::qWait(1000);
    std::vector<QRect> frames;
    for (int open = 0; open < 2; ++open) {
        WId dialog = 0;
        for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
            RunTool("xdotool", {"windowactivate", "--sync", QString::number(main)}, true);
            RunTool("xdotool", {"key", "--delay", "100", "alt+i", "Down", "Down", "Return"});
            if (!QTest::qWaitFor([&] { return (dialog = Find("Rotate Picture")) != 0; }, 3000))
                RunTool("xdotool", {"key", "Escape"});
        }
        ASSERT_NE(dialog, WId(0)) << "Rotate did not open";
        (void)QTest::qWaitFor([&] { return Numbers(WindowProperty(dialog, "_NET_FRAME_EXTENTS")).size() == 4; }, 3000);
        QTest::qWait(500);
        frames.push_back(FrameOnScreen(dialog));
        std::cout << "Rotate: frame " << RectText(frames.back()) << ", work area " << RectText(WorkArea()) << std::endl;
        RunTool("xdotool", {"windowactivate", "--sync", QString::number(dialog)}, true);
        RunTool("xdotool", {"key", "Escape"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Find("Rotate Picture") == 0; }, 5000)) << "Rotate did not close";
    }
    RunTool("wmctrl", {"-i", "-c", QString::number(main)});
    EXPECT_TRUE(program.waitForFinished(10000));
    const QRect area = WorkArea();
    const int slack = int(std::ceil(qApp->devicePixelRatio())) - 1; // a frame of an odd width, rounded up
    for (const QRect& frame : frames) {
        EXPECT_NEAR(frame.right(), area.right(), slack) << RectText(frame);
        if (frame.height() <= area.height()) { // else its top at the work area's top
            EXPECT_NEAR(frame.bottom(), area.bottom(), slack) << RectText(frame);
        } else {
            EXPECT_NEAR(frame.top(), area.top(), slack) << RectText(frame);
        }
    }
    EXPECT_EQ(frames[0], frames[1]);
}
