// The settings that outlive a run: every value of the main window and its two viewers written and
// read back, a missing or damaged settings file giving the defaults, stored rectangles fitted onto the
// screens of now, stored counts limited before they drive a loop, and recent files chosen after a restart.
#include "shell/CVMain.h"

#include "controls/RFPicPopupMenu.h"
#include "controls/RecentColorsGrd.h"
#include "controls/XPanels.h"
#include "image/XBitmap.h"
#include "picwin/CVPicChildWn.h"
#include "platform/Registry.h"
#include "shell/CVSettings.h"
#include "shell/CbViewer.h"
#include "shell/DockingPanel.h"
#include "shell/RestoredBounds.h"
#include "shell/StartUp.h"
#include "shell/UIServices.h"
#include "shell/Viewer.h"

#include "SettingsFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Settle.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// Each test has settings and per-user files of its own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.IsValid());
        SetUIServices(&UI);
        AppParams = TAppParams();
    }
    void TearDown() override
    {
        SetUIServices(nullptr);
    }
    std::unique_ptr<TCanvelloMain> NewMain()
    {
        return std::make_unique<TCanvelloMain>(nullptr, Dir.FilePath("Canvello.rfp").toStdString());
    }
    // Values written straight into the store, as another run would have left them.
    static void Store(const std::string& Key, const std::map<std::string, std::string>& Values)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        for (const auto& [name, value] : Values)
            reg.WriteString(name, value);
        reg.CloseKey();
    }
    static std::string Stored(const std::string& Key, const std::string& Name)
    {
        TRegistry reg;
        return reg.OpenKey(Key, false) ? reg.ReadString(Name, "<missing>") : "<no key>";
    }
    static QRect Screen() { return AvailableScreenRects().front(); }
    static TRecentColorsGrid* Colours(TCanvelloMain& M) { return M.findChild<TRecentColorsGrid*>("RecentColorsGrid"); }
    static std::vector<std::string> RecentFiles(TCanvelloMain& M)
    {
        std::vector<std::string> names;
        for (int i = 0; i < M.RecentFilesPopupMenu()->Count(); ++i)
            names.push_back(M.RecentFilesPopupMenu()->GetFileName(i));
        return names;
    }

    TOwnSettingsFolder Dir;
    TFakeUIServices UI;
};

TEST_F(Settings, EveryValueIsWrittenAndReadBack)
{
    const QRect screen = Screen();
    const QRect placed(screen.left() + 40, screen.top() + 30, 660, 480);
    int xdiff = 0, ydiff = 0; // the user's offset of the viewer from the main window's top-right corner
    {
        auto main = NewMain();
        main->setGeometry(placed);
        main->show();
        Settle();
        main->Action("ActShowHideZoomGrid")->setChecked(false);
        main->SetBrowserTreeVisible(false);
        main->RecentFilesPopupMenu()->SetMaxFileList(4);
        for (const char* f : {"/pics/c.bmp", "/pics/b.jpg", "/pics/a.gif"})
            main->RecentFilesPopupMenu()->AddFile(f);
        main->MaxRecentList = 7;
        main->RecentTexts = {"Hello", "two\nlines"};
        main->SideBarPanel()->SetLocked(true);
        main->SideBarPanel()->SetExpanded(false);
        for (int i = 0; i < 15; ++i)
            Colours(*main)->SetColour(i, 0x010203 * (i + 1));
        main->ShowViewer(true);
        main->ShowCbViewer(true);
        TViewerForm* viewer = main->Viewer();
        viewer->SetPinned(true);
        viewer->SetDisplayFrame(true);
        viewer->resize(230, 260);
        viewer->move(screen.left() + 200, screen.top() + 90); // a move of the user's: the offset
        Settle();
        xdiff = main->geometry().left() + main->geometry().width() - viewer->frameGeometry().left() -
                viewer->frameGeometry().width();
        ydiff = main->geometry().top() - viewer->frameGeometry().top();
        main->CbViewer()->resize(300, 280);
        main->CbViewer()->move(screen.left() + 20, screen.top() + 60);
        Settle();
        main->SaveSettings(true);
    } // the viewers write theirs as they go

    // The stored form of a few: Booleans as 0/1, the rectangle's right and bottom edges.
    EXPECT_EQ(Stored(kMainWindowKey, "ShowZoomGrid"), "0");
    EXPECT_EQ(Stored(kMainWindowKey, "ViewerIsVisible"), "1");
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormRight"), std::to_string(placed.left() + placed.width()));
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormBottom"), std::to_string(placed.top() + placed.height()));
    EXPECT_EQ(Stored(kRecentFilesKey, "FileName1"), "/pics/a.gif");
    EXPECT_EQ(Stored(kRecentTextKey, "RecentText2"), "two\nlines");
    EXPECT_EQ(Stored(kViewerKey, "XDiff"), std::to_string(xdiff));
    EXPECT_EQ(Stored(kViewerKey, "YDiff"), std::to_string(ydiff));
    EXPECT_EQ(Stored(kCbViewerKey, "DisplayFrame"), "<missing>");

    auto main = NewMain();
    EXPECT_EQ(main->geometry(), placed);
    EXPECT_FALSE(main->Action("ActShowHideZoomGrid")->isChecked());
    EXPECT_FALSE(main->BrowserTreeVisible());
    EXPECT_EQ(main->RecentFilesPopupMenu()->MaxFileList(), 4);
    EXPECT_EQ(RecentFiles(*main), (std::vector<std::string>{"/pics/a.gif", "/pics/b.jpg", "/pics/c.bmp"}));
    EXPECT_EQ(main->MaxRecentList, 7);
    EXPECT_EQ(main->RecentTexts, (std::vector<std::string>{"Hello", "two\nlines"}));
    EXPECT_FALSE(main->SideBarPanel()->Expanded());
    EXPECT_TRUE(main->SideBarPanel()->Locked());
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Colours(*main)->GetColour(i), 0x010203 * (i + 1)) << i;
    TViewerForm* viewer = main->Viewer();
    EXPECT_TRUE(viewer->Pinned());
    EXPECT_TRUE(viewer->PinSB()->isChecked());
    EXPECT_TRUE(viewer->FrameSB()->isChecked());
    EXPECT_EQ(viewer->size(), QSize(230, 260));
    EXPECT_EQ(viewer->XDiff(), xdiff);
    EXPECT_EQ(viewer->YDiff(), ydiff);
    EXPECT_FALSE(main->CbViewer()->Pinned());
    EXPECT_EQ(main->CbViewer()->pos(), QPoint(screen.left() + 20, screen.top() + 60));
    EXPECT_EQ(main->CbViewer()->size(), QSize(300, 280));
    // Both viewers come back with the window; the pinned one beside it at its offset.
    main->show();
    Settle();
    EXPECT_TRUE(main->ViewerShown());
    EXPECT_TRUE(main->CbViewerShown());
    EXPECT_TRUE(main->Action("ActViewerStartStop")->isChecked());
    EXPECT_TRUE(main->Action("ActCbViewerStartStop")->isChecked());
    EXPECT_EQ(viewer->pos(), QPoint(screen.left() + 200, screen.top() + 90));
}

TEST_F(Settings, MissingOrDamagedSettingsGiveTheDefaults)
{
    const struct {
        const char* Name;
        std::function<void()> Prepare;
    } cases[] = {
        {"no file", [] {}},
        {"not a settings file",
         [] {
             const QString file = QString::fromStdString(TRegistry::FileName());
             QDir().mkpath(QFileInfo(file).path());
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("\x00\xff[[[\n=\x01\x02garbage\n[software\n", 27));
         }},
        {"values that are not numbers",
         [] {
             for (const char* key : {kMainWindowKey, kColourPanelKey, kViewerKey, kCbViewerKey})
                 Store(key, {{"WinNormLeft", "left"}, {"WinNormTop", "1e3"}, {"WinNormRight", ""},
                             {"WinNormBottom", "0x20"}, {"WinMaximized", "yes"}, {"ShowZoomGrid", "off"},
                             {"ViewerIsVisible", "true"}, {"Expanded", "no"}, {"Locked", "1.5"}, {"Pinned", "?"},
                             {"Width", "wide"}, {"Height", "tall"}, {"Left", "x"}, {"Top", "y"}, {"XDiff", "-"}});
             Store(kRecentFilesKey, {{"MaxFileList", "many"}});
             Store(kRecentColoursKey, {{"Colour0", "red"}, {"Colour1", "-5"}, {"Colour2", "16777216"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Dir.FilePath("config")).removeRecursively();
        c.Prepare();
        auto main = NewMain();
        main->show();
        Settle();
        EXPECT_FALSE(main->isMaximized());
        // Centred (the window frame's few pixels aside).
        EXPECT_LE((main->geometry().center() - Screen().center()).manhattanLength(), 6);
        EXPECT_TRUE(main->Action("ActShowHideZoomGrid")->isChecked());
        EXPECT_TRUE(main->BrowserTreeVisible());
        EXPECT_EQ(main->RecentFilesPopupMenu()->MaxFileList(), 5);
        EXPECT_EQ(main->MaxRecentList, 10);
        EXPECT_TRUE(main->SideBarPanel()->Expanded());
        EXPECT_FALSE(main->SideBarPanel()->Locked());
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(Colours(*main)->GetColour(i), clWhite) << i;
        EXPECT_FALSE(main->ViewerShown());
        EXPECT_FALSE(main->CbViewerShown());
        EXPECT_FALSE(main->Viewer()->Pinned());
        EXPECT_FALSE(main->Viewer()->FrameSB()->isChecked());
        EXPECT_EQ(main->Viewer()->size(), QSize(TCVBasePinnedForm::kDesignWidth, TViewerForm::kDesignHeight));
        EXPECT_EQ(main->CbViewer()->size(), QSize(TCVBasePinnedForm::kDesignWidth, TCbViewerForm::kDesignHeight));
        EXPECT_EQ(main->Viewer()->XDiff(), 0);
        // Centred on the main window.
        EXPECT_EQ(main->Viewer()->SavedLeft(), -1);
    }
}

TEST_F(Settings, StoredPlacementOfTheMainWindow)
{
    const QRect s = Screen();
    const struct {
        const char* Name;
        std::map<std::string, std::string> Values;
        QRect Expected; // empty: centred on the screen
        bool Maximized;
    } cases[] = {
        {"as stored", {{"WinNormLeft", "10"}, {"WinNormTop", "20"}, {"WinNormRight", "710"}, {"WinNormBottom", "500"}},
         QRect(s.left() + 10, s.top() + 20, 700, 480).intersected(s), false},
        {"three of four", {{"WinNormLeft", "10"}, {"WinNormTop", "20"}, {"WinNormRight", "710"}}, QRect(), false},
        {"maximized",
         {{"WinNormLeft", "10"}, {"WinNormTop", "20"}, {"WinNormRight", "710"}, {"WinNormBottom", "500"},
          {"WinMaximized", "1"}},
         QRect(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Dir.FilePath("config")).removeRecursively();
        Store(kMainWindowKey, c.Values);
        auto main = NewMain();
        if (c.Maximized) {
            EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);
            // The restored rectangle is kept for later.
            main->showNormal();
            Settle();
            EXPECT_EQ(main->geometry(), QRect(10, 20, 700, 480).intersected(s));
        } else if (c.Expected.isNull()) {
            EXPECT_LE((main->geometry().center() - s.center()).manhattanLength(), 6);
        } else {
            EXPECT_EQ(main->geometry(), c.Expected);
        }
    }
}

TEST_F(Settings, AMaximizedWindowKeepsItsRestoredRectangle)
{
    const QRect s = Screen();
    const QRect placed(s.left() + 30, s.top() + 20, 700, 500); // a size above the window's smallest
    {
        auto main = NewMain();
        main->setGeometry(placed);
        main->show();
        Settle();
        main->showMaximized();
        Settle();
        ASSERT_TRUE(main->isMaximized());
        main->SaveSettings(false);
    }
    EXPECT_EQ(Stored(kMainWindowKey, "WinMaximized"), "1");
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormLeft"), std::to_string(placed.left()));
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormBottom"), std::to_string(placed.top() + placed.height()));
    auto main = NewMain();
    main->show();
    Settle();
    EXPECT_TRUE(main->isMaximized());
    main->showNormal();
    Settle();
    EXPECT_EQ(main->geometry(), placed);
}

// Viewers brought back at start-up wait for the main window to come on the screen; a program closed
// before it did (started minimised, say) still stores them as shown, so that they come back next time.
// One closed while it waits is stored as closed.
TEST_F(Settings, ViewersWaitingForTheMainWindowAreStoredAsShown)
{
    const struct {
        const char* Case;
        bool CloseViewer; // the Viewer closed while it waits
    } Cases[] = {{"both waiting", false}, {"the Viewer closed while it waits", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        Store(kMainWindowKey, {{"ViewerIsVisible", "1"}, {"CbViewerIsVisible", "1"}});
        auto main = NewMain();
        main->show(); // brings the viewers back; its window is not on the screen before events run
        ASSERT_FALSE(main->windowHandle()->isExposed());
        for (QWidget* v : std::initializer_list<QWidget*>{main->Viewer(), main->CbViewer()})
            ASSERT_TRUE(v->isHidden()) << "shown before the main window is on the screen";
        ASSERT_TRUE(main->ViewerShown());
        ASSERT_TRUE(main->CbViewerShown());
        if (C.CloseViewer)
            main->Viewer()->close();
        ASSERT_TRUE(main->close());
        EXPECT_EQ(Stored(kMainWindowKey, "ViewerIsVisible"), C.CloseViewer ? "0" : "1");
        EXPECT_EQ(Stored(kMainWindowKey, "CbViewerIsVisible"), "1");
    }
}

TEST_F(Settings, AMaximiseThatResizesBeforeItSetsTheStateKeepsTheRestoredRectangle)
{
    // Some window managers give the window the screen's size first and set its maximised state after.
    const QRect s = Screen();
    const QRect placed(s.left() + 30, s.top() + 20, 700, 500);
    {
        auto main = NewMain();
        main->setGeometry(placed);
        main->show();
        Settle();
        // As the window manager does it: the offscreen window system also gives the size first.
        main->windowHandle()->setGeometry(s);
        main->windowHandle()->setWindowStates(Qt::WindowMaximized);
        Settle();
        ASSERT_TRUE(main->isMaximized());
        main->SaveSettings(false);
    }
    EXPECT_EQ(Stored(kMainWindowKey, "WinMaximized"), "1");
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormLeft"), std::to_string(placed.left()));
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormTop"), std::to_string(placed.top()));
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormRight"), std::to_string(placed.left() + placed.width()));
    EXPECT_EQ(Stored(kMainWindowKey, "WinNormBottom"), std::to_string(placed.top() + placed.height()));
}

// A stored rectangle reaching past the screen's right and bottom edges, clipped to less than the
// window's minimum height: the window comes up on the screen, frame and all, at no less than its
// minimum size, and that is what a close stores. Started maximised, it un-maximises to it.
TEST_F(Settings, AStoredPlacementClippedUnderTheMinimumSizeComesUpOnTheScreen)
{
    const QRect s = Screen();
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        QDir(Dir.FilePath("config")).removeRecursively();
        const QPoint at = s.bottomRight() - QPoint(399, 299); // 400 x 300 of it on the screen
        Store(kMainWindowKey, {{"WinNormLeft", std::to_string(at.x())}, {"WinNormTop", std::to_string(at.y())},
                               {"WinNormRight", std::to_string(at.x() + 900)}, {"WinNormBottom", std::to_string(at.y() + 800)},
                               {"WinMaximized", maximised ? "1" : "0"}});
        auto main = NewMain();
        main->show();
        Settle();
        if (maximised) {
            ASSERT_TRUE(main->isMaximized());
            main->showNormal();
            Settle();
        }
        ASSERT_GT(main->minimumSizeHint().height(), 300) << "the case needs a minimum height above what is on the screen";
        EXPECT_GE(main->height(), main->minimumSizeHint().height());
        EXPECT_GE(main->width(), 400);
        if (!maximised) {
            EXPECT_TRUE(s.contains(main->frameGeometry())) << "frame past the screen";
        }
        EXPECT_TRUE(s.contains(main->geometry()));
        const QRect placed = main->geometry();
        main->SaveSettings(false);
        EXPECT_EQ(Stored(kMainWindowKey, "WinNormLeft"), std::to_string(placed.left()));
        EXPECT_EQ(Stored(kMainWindowKey, "WinNormTop"), std::to_string(placed.top()));
        EXPECT_EQ(Stored(kMainWindowKey, "WinNormRight"), std::to_string(placed.left() + placed.width()));
        EXPECT_EQ(Stored(kMainWindowKey, "WinNormBottom"), std::to_string(placed.top() + placed.height()));
    }
}

// A window of its own watched by a keeper with a short settling time. The window system's moves,
// resizes and state changes are asked of the native window, so that they come back as the window
// system's own (spontaneous) events, as a window manager's do.
class RestoredBounds : public ::testing::Test {
protected:
    static constexpr int kSettle = 40;
    void SetUp() override
    {
        // A layout whose smallest size the tests change, as the main window's tool bars change it.
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Content);
        Content->setMinimumSize(kContentMinimum);
        Window.setGeometry(Placed);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        SettleFully();
        Placed = Window.geometry();
    }
    // What the window manager does.
    void SystemGeometry(const QRect& R)
    {
        Window.windowHandle()->setGeometry(R);
        QCoreApplication::processEvents();
    }
    void SystemState(Qt::WindowState State)
    {
        Window.windowHandle()->setWindowStates(State);
        QCoreApplication::processEvents();
    }
    void SettleFully() { QTest::qWait(4 * kSettle); }
    // Each case starts from the window settled in the normal state at its first place.
    void BackAtPlaced()
    {
        SystemState(Qt::WindowNoState);
        Window.setGeometry(Placed);
        SettleFully();
    }

    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect Placed{Screen.left() + 40, Screen.top() + 30, 400, 300};
    const QRect Moved{Screen.left() + 90, Screen.top() + 60, 420, 310};
    static constexpr QSize kContentMinimum{120, 90};
    QWidget Window;
    QWidget* Content = new QWidget(&Window);
    TRestoredBounds Keeper{&Window, kSettle};
};

// What the window comes back to when un-maximised, whichever order the window manager sends the new size
// and the new state in.
TEST_F(RestoredBounds, TheLastSettledNormalGeometryWhateverTheOrderOfSizeAndState)
{
    enum TStep { SizeToScreen, StateMaximised, SystemMove, ProgramMove, WaitLong };
    const struct {
        const char* Case;
        std::vector<TStep> Steps; // after the window settled at its first place
        bool ExpectMoved;         // back to where the move took it, else to the first place
    } Cases[] = {
        {"the screen size first, then the state", {SizeToScreen, StateMaximised}, false},
        {"the state first, then the screen size", {StateMaximised, SizeToScreen}, false},
        {"a move by the window manager that stood the settling time counts",
         {SystemMove, WaitLong, SizeToScreen, StateMaximised}, true},
        {"a move by the window manager maximised before it settled does not",
         {SystemMove, SizeToScreen, StateMaximised}, false},
        {"a place the program gives counts at once", {ProgramMove, SizeToScreen, StateMaximised}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        BackAtPlaced();
        QRect moved;
        for (TStep step : C.Steps) {
            switch (step) {
            case SizeToScreen: SystemGeometry(Screen); break;
            case StateMaximised: SystemState(Qt::WindowMaximized); break;
            case SystemMove:
                SystemGeometry(Moved);
                moved = Window.geometry();
                break;
            case ProgramMove:
                Window.setGeometry(Moved);
                moved = Window.geometry();
                break;
            case WaitLong: SettleFully(); break;
            }
        }
        ASSERT_TRUE(Window.isMaximized());
        EXPECT_EQ(Keeper.Bounds(), C.ExpectMoved ? moved : Placed);
        SettleFully();
        EXPECT_EQ(Keeper.Bounds(), C.ExpectMoved ? moved : Placed);
    }
    // Un-maximised, where the window stands is what counts.
    SystemState(Qt::WindowNoState);
    SystemGeometry(Moved.translated(7, 5));
    EXPECT_EQ(Keeper.Bounds(), Window.geometry());
    EXPECT_NE(Keeper.Bounds(), Placed);
}

TEST_F(RestoredBounds, UnMaximisedButLeftAtTheMaximisedSizeItGoesBackToItsBounds)
{
    const QRect own(Screen.left() + 60, Screen.top() + 50, 380, 280);
    const struct {
        const char* Case;
        QRect GivenBack; // what the window manager leaves the un-maximised window at (null: as maximised)
        bool ExpectPlaced; // put back at its first place, else left where the window manager put it
    } Cases[] = {
        {"left at the maximised size: put back by the program", QRect(), true},
        {"given a place of the window manager's own: kept", own, false},
        {"the maximised size less one pixel: kept", QRect(0, 0, 0, -1), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        BackAtPlaced();
        SystemState(Qt::WindowMaximized);
        SettleFully();
        ASSERT_TRUE(Window.isMaximized());
        const QRect maximised = Window.geometry();
        // The state goes first; the window stays at the maximised size, then goes where it is given.
        Window.windowHandle()->setWindowStates(Qt::WindowNoState);
        Window.windowHandle()->setGeometry(maximised);
        QCoreApplication::processEvents();
        if (!C.GivenBack.isNull())
            SystemGeometry(C.GivenBack.width() > 0 ? C.GivenBack : maximised.adjusted(0, 0, 0, -1));
        const QRect givenBack = Window.geometry();
        ASSERT_FALSE(Window.isMaximized());
        const QRect expected = C.ExpectPlaced ? Placed : givenBack;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window.geometry() == expected; }, 2000));
        SettleFully();
        EXPECT_EQ(Window.geometry(), expected);
        EXPECT_EQ(Keeper.Bounds(), expected);
    }
}

// Where the window manager leaves an un-maximised window at the maximised size, the window takes its
// bounds in the same step, and a close at that moment stores them; where it gives a size back before
// it clears the state, that size stays. Either way the maximised rectangle is forgotten.
TEST_F(RestoredBounds, UnMaximisedItTakesItsBoundsInTheSameStep)
{
    const struct {
        const char* Case;
        bool SizeGivenBack;
    } Cases[] = {{"left at the maximised size", false}, {"given a size back", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        BackAtPlaced();
        SystemState(Qt::WindowMaximized);
        const QRect maximised = Window.geometry();
        SystemState(Qt::WindowNoState);
        SettleFully();
        // The offscreen window system gives back the size a window had when it was maximised: sized to
        // the screen first, the window gets no other size back, as from a window manager that mapped it
        // maximised; given a size of the window manager's own first, it gets that one.
        const QRect givenBack = C.SizeGivenBack ? Moved : maximised;
        SystemGeometry(givenBack);
        SystemState(Qt::WindowMaximized);
        SettleFully();
        ASSERT_TRUE(Window.isMaximized());
        ASSERT_EQ(Window.geometry(), maximised);
        ASSERT_EQ(Keeper.Bounds(), Placed);
        SystemState(Qt::WindowNoState);
        // No settling time: what the user sees and what a close would store now.
        const QRect expected = C.SizeGivenBack ? givenBack : Placed;
        EXPECT_EQ(Window.geometry(), expected);
        EXPECT_EQ(Keeper.Bounds(), expected);
        SettleFully();
        EXPECT_EQ(Window.geometry(), expected);
        EXPECT_EQ(Keeper.Bounds(), expected);
        // The maximised rectangle is left behind: given to the normal window later, it is kept.
        SystemGeometry(maximised);
        SettleFully();
        EXPECT_EQ(Window.geometry(), maximised);
    }
}

// Left once, the maximised rectangle is forgotten: a normal window the user gives exactly that
// rectangle later (a tiling key, its edges dragged to the work area's) keeps it; given it before the
// window settled after un-maximising, it is the maximise's last step, and the window goes back to its
// bounds.
TEST_F(RestoredBounds, TheMaximisedRectangleGivenLaterToANormalWindowIsKept)
{
    const struct {
        const char* Case;
        bool SettledBefore; // the window stood still in the normal state before it got the rectangle
    } Cases[] = {{"given after the window settled", true}, {"given before it settled", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        BackAtPlaced();
        SystemState(Qt::WindowMaximized);
        SettleFully();
        const QRect maximised = Window.geometry();
        SystemState(Qt::WindowNoState);
        SystemGeometry(Moved);
        ASSERT_FALSE(Window.isMaximized());
        if (C.SettledBefore)
            SettleFully();
        SystemGeometry(maximised);
        SettleFully();
        const QRect expected = C.SettledBefore ? maximised : Placed;
        EXPECT_EQ(Window.geometry(), expected);
        EXPECT_EQ(Keeper.Bounds(), expected);
    }
}

// The smallest size goes to the window manager with the window's rectangle, which some take as the size
// to give back on un-maximising: it follows the layout while the window stands settled in the normal
// state, and waits while the window is maximised, full screen or on its way to another state.
TEST_F(RestoredBounds, TheSmallestSizeFollowsTheLayoutOnlyInTheSettledNormalState)
{
    enum TWhile { Settled, Maximised, FullScreen, Unsettled };
    const struct {
        const char* Case;
        TWhile While;
    } Cases[] = {{"settled in the normal state", Settled},
                 {"maximised", Maximised},
                 {"full screen", FullScreen},
                 {"moved by the window manager, not yet settled", Unsettled}};
    QSize contentMinimum = kContentMinimum;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        BackAtPlaced();
        const QSize before = Window.minimumSize();
        ASSERT_EQ(before, contentMinimum);
        switch (C.While) {
        case Settled: break;
        case Maximised: SystemState(Qt::WindowMaximized); break;
        case FullScreen: SystemState(Qt::WindowFullScreen); break;
        case Unsettled: SystemGeometry(Moved); break;
        }
        contentMinimum += QSize(10, 20);
        Content->setMinimumSize(contentMinimum);
        QCoreApplication::processEvents();
        if (C.While == Settled) {
            EXPECT_EQ(Window.minimumSize(), contentMinimum);
            continue;
        }
        EXPECT_EQ(Window.minimumSize(), before) << "changed on the way";
        if (C.While != Unsettled) {
            SettleFully();
            EXPECT_EQ(Window.minimumSize(), before) << "changed while maximised or full screen";
            SystemState(Qt::WindowNoState);
        }
        SettleFully();
        EXPECT_EQ(Window.minimumSize(), contentMinimum) << "not followed once settled";
    }
}

TEST(WindowRectangle, FittedOntoTheScreens)
{
    const QRect one(0, 0, 1920, 1080);
    const QRect two(1920, 0, 1280, 1024);
    const QSize usable(320, 240), def(1024, 720);
    auto centred = [](const QRect& Screen, QSize Size) {
        QRect r(QPoint(0, 0), Size);
        r.moveCenter(Screen.center());
        return r;
    };
    const struct {
        const char* Name;
        QRect Stored;
        std::vector<QRect> Screens;
        QRect Expected;
    } cases[] = {
        {"inside", QRect(100, 50, 800, 600), {one}, QRect(100, 50, 800, 600)},
        {"right edge beyond the screen", QRect(1500, 100, 900, 500), {one}, QRect(1500, 100, 420, 500)},
        {"negative left and top", QRect(-40, -25, 800, 600), {one}, QRect(0, 0, 760, 575)},
        {"larger than the screen", QRect(-100, -100, 3000, 2000), {one}, one},
        {"on the second screen", QRect(2000, 100, 800, 600), {one, two}, QRect(2000, 100, 800, 600)},
        {"mostly on the second screen", QRect(1800, 100, 800, 600), {one, two}, QRect(1920, 100, 680, 600)},
        {"monitor gone", QRect(2000, 100, 800, 600), {one}, centred(one, QSize(800, 600))},
        {"a sliver left on the screen", QRect(1900, 100, 800, 600), {one}, centred(one, QSize(800, 600))},
        {"no size", QRect(100, 100, 0, 0), {one}, centred(one, def)},
        {"tiny", QRect(100, 100, 20, 10), {one}, centred(one, usable)},
        {"huge and gone", QRect(5000, 5000, 9000, 9000), {one}, one},
        {"small screen", QRect(5000, 0, 800, 600), {QRect(0, 0, 300, 200)}, QRect(0, 0, 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect r = FitWindowRect(c.Stored, c.Screens, usable, def);
        EXPECT_EQ(r, c.Expected);
        EXPECT_GT(r.width(), 0);
        EXPECT_GT(r.height(), 0);
    }
}

TEST(WindowRectangle, KeptOnTheScreenWithItsFrameAndMinimumSize)
{
    const QRect screen(0, 0, 1024, 768);
    const QRect second(1024, 0, 1280, 1024);
    const QMargins frame(1, 20, 1, 5); // 2 px wider and 25 px higher with it
    const QMargins none;
    const QSize small(300, 200); // a minimum size every rectangle below is above
    const struct {
        const char* Name;
        QRect Rect;
        QMargins Frame;
        QSize Minimum;
        std::vector<QRect> Screens;
        QRect Expected;
    } cases[] = {
        {"fits as stored", QRect(100, 100, 600, 400), frame, small, {screen}, QRect(100, 100, 600, 400)},
        {"clipped, above the minimum", QRect(600, 300, 424, 468), none, QSize(400, 467), {screen}, QRect(600, 300, 424, 468)},
        {"clipped, at the minimum height", QRect(600, 300, 424, 468), none, QSize(400, 468), {screen}, QRect(600, 300, 424, 468)},
        {"clipped, under the minimum height", QRect(600, 300, 424, 468), none, QSize(400, 498), {screen}, QRect(600, 270, 424, 498)},
        {"clipped, under the minimum width", QRect(700, 100, 324, 400), none, QSize(400, 300), {screen}, QRect(624, 100, 400, 400)},
        {"under the minimum inside the screen", QRect(100, 100, 324, 400), none, QSize(400, 500), {screen}, QRect(100, 100, 400, 500)},
        // The frame reaching exactly to each edge, and one pixel past it.
        {"frame at the right and bottom edges", QRect(101, 43, 922, 720), frame, small, {screen}, QRect(101, 43, 922, 720)},
        {"frame 1 px past the right edge", QRect(102, 43, 922, 720), frame, small, {screen}, QRect(101, 43, 922, 720)},
        {"frame 1 px past the bottom edge", QRect(101, 44, 922, 720), frame, small, {screen}, QRect(101, 43, 922, 720)},
        {"frame at the left and top edges", QRect(1, 20, 600, 400), frame, small, {screen}, QRect(1, 20, 600, 400)},
        {"frame 1 px past the left edge", QRect(0, 20, 600, 400), frame, small, {screen}, QRect(1, 20, 600, 400)},
        {"frame 1 px past the top edge", QRect(1, 19, 600, 400), frame, small, {screen}, QRect(1, 20, 600, 400)},
        // Framed as wide or high as the screen, or 1 px more: smaller by what does not fit.
        {"framed as large as the screen", QRect(1, 20, 1022, 743), frame, small, {screen}, QRect(1, 20, 1022, 743)},
        {"framed 1 px wider and higher than the screen", QRect(1, 20, 1023, 744), frame, small, {screen}, QRect(1, 20, 1022, 743)},
        {"first run, centred", QRect(0, 24, 1024, 720), frame, small, {screen}, QRect(1, 24, 1022, 720)},
        {"made smaller down to the minimum only", QRect(0, 24, 1024, 720), frame, QSize(1023, 744), {screen}, QRect(1, 20, 1023, 744)},
        {"made smaller to exactly the minimum", QRect(0, 24, 1024, 720), frame, QSize(1022, 743), {screen}, QRect(1, 20, 1022, 743)},
        {"screen smaller than the minimum", QRect(0, 0, 300, 200), none, QSize(400, 300), {QRect(0, 0, 300, 200)}, QRect(0, 0, 400, 300)},
        {"screen smaller than the minimum, framed", QRect(50, 40, 300, 200), frame, QSize(400, 300), {QRect(50, 40, 300, 200)}, QRect(51, 60, 400, 300)},
        {"available area below a panel", QRect(100, 10, 600, 400), frame, small, {QRect(0, 30, 1024, 738)}, QRect(100, 50, 600, 400)},
        // Kept on the screen that holds it: its frame reaching onto the neighbour still counts as off it.
        {"second screen, frame past its left edge", QRect(1024, 100, 600, 400), frame, small, {screen, second}, QRect(1025, 100, 600, 400)},
        {"second screen, frame past its right edge", QRect(2000, 100, 304, 400), frame, small, {screen, second}, QRect(1999, 100, 304, 400)},
        {"first screen, frame past its right edge", QRect(600, 100, 424, 400), frame, small, {screen, second}, QRect(599, 100, 424, 400)},
        {"no screens", QRect(600, 300, 424, 468), frame, QSize(400, 498), {}, QRect(600, 300, 424, 468)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(KeepFramedWindowOnScreen(c.Rect, c.Frame, c.Minimum, c.Screens), c.Expected);
    }
}

TEST(WindowRectangle, PositionKeptOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(212, 237);
    const struct {
        QPoint Pos;
        QPoint Expected;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{-50, -20}, {0, 0}},     {{5000, 4000}, {588, 363}},
        {{700, 10}, {588, 10}},   {{10, 590}, {10, 363}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampWindowPos(c.Pos, size, screen), c.Expected) << c.Pos.x() << "," << c.Pos.y();
    // Larger than the screen: the top-left corner stays on it.
    EXPECT_EQ(ClampWindowPos(QPoint(300, 300), QSize(1000, 900), screen), QPoint(0, 0));
}

TEST_F(Settings, RecentNamesStopAtTheFirstGapAndCountsAreLimited)
{
    Store(kRecentFilesKey, {{"MaxFileList", "2147483647"}, {"FileName1", "/a.bmp"}, {"FileName2", "/b.bmp"},
                            {"FileName4", "/d.bmp"}});
    Store(kRecentTextKey, {{"MaxRecentList", "-3"}, {"RecentText1", "lost"}});
    auto main = NewMain();
    EXPECT_EQ(RecentFiles(*main), (std::vector<std::string>{"/a.bmp", "/b.bmp"}));
    EXPECT_EQ(main->RecentFilesPopupMenu()->MaxFileList(), 255);
    EXPECT_EQ(main->MaxRecentList, 0);
    EXPECT_TRUE(main->RecentTexts.empty());

    // Writing names after a shorter list removes the stale ones, however large the stored length.
    main->RecentFilesPopupMenu()->DeleteFile("/b.bmp");
    main->SaveSettings(true);
    EXPECT_EQ(Stored(kRecentFilesKey, "FileName1"), "/a.bmp");
    EXPECT_EQ(Stored(kRecentFilesKey, "FileName2"), "<missing>");
    EXPECT_EQ(Stored(kRecentFilesKey, "FileName4"), "<missing>");
    EXPECT_EQ(Stored(kRecentFilesKey, "MaxFileList"), "255");
}

TEST_F(Settings, NamesComeFromTheSettingsOnlyWithoutAThumbnailFile)
{
    // Eight pictures, more than the default length of five.
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        TXBitmap b;
        b.SetSize(4, 3);
        files.push_back(Dir.FilePath(QString("p%1.bmp").arg(i)).toStdString());
        b.SavePictureToFile(files.back(), false);
    }
    {
        auto main = NewMain();
        main->RecentFilesPopupMenu()->SetMaxFileList(8);
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            main->RecentFilesPopupMenu()->AddFile(*it);
        main->show();
        main->close(); // writes the thumbnail file and the settings, without names
        Settle();
    }
    EXPECT_TRUE(QFile::exists(Dir.FilePath("Canvello.rfp")));
    EXPECT_EQ(Stored(kRecentFilesKey, "MaxFileList"), "8");
    EXPECT_EQ(Stored(kRecentFilesKey, "FileName1"), "<missing>");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(DockLayoutFilePath())));
    // All eight come back from the thumbnail file, none dropped on the way to the stored length.
    auto main = NewMain();
    EXPECT_EQ(RecentFiles(*main), files);
}

TEST_F(Settings, StoredViewerPlaceIsMadeUsable)
{
    Store(kViewerKey, {{"Width", "50"}, {"Height", "20"}, {"Left", "5000"}, {"Top", "4000"}});
    Store(kCbViewerKey, {{"Width", "100000"}, {"Height", "300"}, {"Left", "30"}, {"Top", "40"}});
    auto main = NewMain();
    const QRect s = Screen();
    EXPECT_EQ(main->Viewer()->size(), QSize(100, 100));
    EXPECT_EQ(main->Viewer()->pos(), QPoint(s.right() + 1 - 100, s.bottom() + 1 - 100));
    EXPECT_EQ(main->CbViewer()->width(), s.width());
    EXPECT_EQ(main->CbViewer()->pos(), QPoint(s.left(), 40));
}

} // namespace

// The recent-files menu across a restart: a picture opened in one run is listed in the next, from the
// thumbnail file or (when that could not be written) from the settings, and choosing its entry by mouse or
// keyboard opens it, or brings back the window that already shows it.
TEST_F(Settings, RecentEntriesOfTheLastRunOpenTheirPictures)
{
    enum class TSource { ThumbnailFile, SettingsOnly };
    enum class TChoose { Mouse, Keyboard };
    const struct {
        const char* Name;
        TSource Source;
        TChoose Choose;
        bool OpenAndMinimised;
    } cases[] = {
        {"from the thumbnail file, by mouse", TSource::ThumbnailFile, TChoose::Mouse, false},
        {"from the thumbnail file, by keyboard", TSource::ThumbnailFile, TChoose::Keyboard, false},
        {"from the settings, by mouse", TSource::SettingsOnly, TChoose::Mouse, false},
        {"from the settings, by keyboard", TSource::SettingsOnly, TChoose::Keyboard, false},
        {"window open and minimised", TSource::ThumbnailFile, TChoose::Mouse, true},
        {"settings, window open and minimised", TSource::SettingsOnly, TChoose::Keyboard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnSettingsFolder dir;
        ASSERT_TRUE(dir.IsValid());
        // A thumbnail file under a plain file cannot be written, even by root: the names go to the settings.
        QFile blocker(dir.FilePath("file"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const std::string rfp = c.Source == TSource::ThumbnailFile
                                    ? dir.FilePath("Canvello.rfp").toStdString()
                                    : dir.FilePath("file/Canvello.rfp").toStdString();
        std::vector<std::string> files;
        for (const char* name : {"a.bmp", "b.bmp"}) {
            TXBitmap b;
            b.SetSize(12, 9);
            files.push_back(dir.FilePath(name).toStdString());
            b.SavePictureToFile(files.back(), false);
        }
        {
            // The first run opens both pictures (b last, so a is second in the list) and ends.
            TCanvelloMain first(nullptr, rfp);
            first.show();
            for (const std::string& f : files)
                ASSERT_TRUE(first.OpenPictureFile(f));
            ASSERT_TRUE(first.RecentFilesPopupMenu()->WaitForPreviews(10000));
            ASSERT_TRUE(first.close());
            Settle();
        }
        EXPECT_EQ(QFile::exists(QString::fromStdString(rfp)), c.Source == TSource::ThumbnailFile);
        EXPECT_EQ(Stored(kRecentFilesKey, "FileName1") != "<missing>", c.Source == TSource::SettingsOnly);

        // The next run lists both, newest first, under File > Recent Files.
        TCanvelloMain main(nullptr, rfp);
        main.show();
        Settle();
        TRecentFilesPicPopupMenu* menu = main.RecentFilesPopupMenu();
        ASSERT_EQ(RecentFiles(main), (std::vector<std::string>{files[1], files[0]}));
        bool listed = false;
        for (QAction* top : main.menuBar()->actions())
            if (top->text() == "&File")
                for (QAction* a : top->menu()->actions())
                    listed = listed || a->menu() == menu;
        EXPECT_TRUE(listed);
        ASSERT_TRUE(menu->WaitForPreviews(10000));

        TCVPicChildWin* already = nullptr;
        if (c.OpenAndMinimised) {
            ASSERT_TRUE(main.OpenPictureFile(files[0]));
            already = main.FindPicChildByFileName(files[0]);
            ASSERT_NE(already, nullptr);
            ASSERT_TRUE(main.OpenPictureFile(files[1])); // another window is active, a goes back to second
            already->showMinimized();
            ASSERT_TRUE(already->isMinimized());
            ASSERT_EQ(menu->GetFileName(1), files[0]);
        }

        // The user chooses a.bmp, the second entry, and then the same file again, now at the top.
        auto choose = [&](int Index) {
            menu->Popup(0, 0);
            Settle();
            ASSERT_TRUE(menu->isVisible());
            ASSERT_LT(Index, menu->Count());
            QAction* entry = menu->Items(Index);
            if (c.Choose == TChoose::Mouse) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            } else {
                for (int i = 0; i <= Index; ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                ASSERT_EQ(menu->activeAction(), entry);
                QTest::keyClick(menu, Qt::Key_Return);
            }
            Settle();
            EXPECT_FALSE(menu->isVisible());
        };
        choose(1);
        TCVPicChildWin* shown = main.FindPicChildByFileName(files[0]);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(main.ActivePicChild(), shown);
        EXPECT_FALSE(shown->isMinimized());
        if (already) {
            EXPECT_EQ(shown, already);
        }
        EXPECT_EQ(main.MdiArea()->subWindowList().size(), c.OpenAndMinimised ? 2 : 1);
        EXPECT_EQ(RecentFiles(main), (std::vector<std::string>{files[0], files[1]}));

        // Its entry moved to the top with its handler: chosen again after the window closed, it opens.
        shown->close();
        Settle();
        ASSERT_EQ(main.FindPicChildByFileName(files[0]), nullptr);
        choose(0);
        EXPECT_NE(main.FindPicChildByFileName(files[0]), nullptr);
        // And the entry that moved down still opens its own picture.
        choose(1);
        EXPECT_NE(main.FindPicChildByFileName(files[1]), nullptr);
        EXPECT_EQ(main.ActivePicChild(), main.FindPicChildByFileName(files[1]));

        for (QMdiSubWindow* w : main.MdiArea()->subWindowList())
            static_cast<TCVPicChildWin*>(w)->SetModified(false);
        main.close();
        Settle();
    }
}
