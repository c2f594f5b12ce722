// The browser window on temporary folders of generated pictures: loading through the folder tree,
// the list kept current by file actions (copy, move, delete, rename into and out of the folder,
// names compared exactly), loading in steps and cancelling, reordering and opening from the grid,
// the recent folders and the settings.
#include "browser/CVBrwsrChildWn.h"

#include "PicDBTestSupport.h"

#include "browser/DirTreeView.h"
#include "controls/AdvSelectGrid.h"
#include "controls/AdvancedCombos.h"
#include "controls/XStatusbar.h"
#include "globals/UIServicesIntf.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

#include "RecordingUI.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace picdbtest;

// Fixture shared by every test here. It points XDG_CONFIG_HOME at a temporary folder for the test
// and restores the old value afterwards. It installs a recording UI so that messages the window
// shows land in UI.Messages. It fills Pics with three pictures and a text file, and fills Other,
// whose name differs only in letter case, with a picture that has the same name as one in Pics.
class BrowserWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Config's path is exported next, so the folder must exist; a failed ASSERT here stops the
        // test before the window is made.
        ASSERT_TRUE(Config.isValid());
        // Saved so TearDown can put the environment back for the tests that follow.
        OldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        // The services in place before the test are kept and reinstalled in TearDown, so the
        // recording UI lives only as long as this fixture.
        Previous = InstalledUIServices();
        InstallUIServices(&UI);
        Pics = Root.Path + "pics/";
        Other = Root.Path + "Pics/"; // differs from the folder shown only in letter case
        std::filesystem::create_directory(Pics);
        std::filesystem::create_directory(Other);
        // The three pictures have distinct sizes (30 x 20, 40 x 30, 12 x 50), which later tests
        // check through the dimensions text. notes.txt must never appear in the list.
        WriteBmp(Pics + "b.bmp", 30, 20, 1);
        WriteJpeg(Pics + "a.jpg", 40, 30, 2);
        WriteBmp(Pics + "C.bmp", 12, 50, 3);
        WriteText(Pics + "notes.txt", "not a picture");
        // Same file name as a picture in Pics, so a file action in Other that names a.jpg must not
        // touch the list of the folder shown.
        WriteBmp(Other + "a.jpg", 20, 20, 4);
    }
    void TearDown() override
    {
        // The window goes first: closing it writes the folder cache and may show messages, which
        // must still reach the recording UI while the config folder is still redirected.
        Win.reset();
        InstallUIServices(Previous);
        qputenv("XDG_CONFIG_HOME", OldConfig);
    }

    // A window shown on Dir, its thumbnails all made.
    void Open(const std::string& Dir)
    {
        // Made afresh on every call, so a test can reset Win and call Open again to see how a
        // folder comes back from its cache.
        Win = std::make_unique<TCVBrowserChildWn>(nullptr, Dir, true, false);
        Win->resize(800, 500);
        Win->show();
        // Waits up to 10 s until the window shows Dir and has finished loading. On a timeout the
        // folder actually shown is printed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Win->Directory() == Dir && !Win->Loading(); }, 10000)) << Win->Directory();
    }
    std::vector<std::string> Names() const
    {
        // File names in list order, read back from the window's database by index.
        std::vector<std::string> N;
        for (int I = 0; I < Win->PictureCount(); ++I)
            N.push_back(Win->Database().GetFileName(I));
        return N;
    }
    void Send(uint8_t Action, const std::string& Dir, const std::string& Name, const std::string& NewName = "")
    {
        // Delivers the record the way the main window would after changing the disk. NewName is
        // only filled for renames.
        SendFileAction(Win.get(), TFileActionRecord{Action, Dir, Name, NewName});
    }

    QTemporaryDir Config;
    QByteArray OldConfig;
    TRecordingUI UI;
    IUIServices* Previous = nullptr;
    // Root.Path is the base under which every folder of the test is made.
    TFolder Root;
    std::string Pics, Other;
    // Held by pointer so that a test can destroy the window midway, which saves the cache, and
    // then open a new one.
    std::unique_ptr<TCVBrowserChildWn> Win;
};

TEST_F(BrowserWindow, ShowsTheFolderFromTheTree)
{
    Open(Pics);
    EXPECT_EQ(Win->windowTitle().toStdString(), "Browsing " + Pics);
    // The text file is left out; the three pictures are listed in this order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.bmp", "C.bmp"}));
    ASSERT_NE(Win->DirTreeView()->Selected(), nullptr);
    EXPECT_EQ(Win->DirTreeView()->GetNodePath(Win->DirTreeView()->Selected()), Pics);
    // The first picture is the current one and the only one selected.
    EXPECT_EQ(Win->CurrentIndex(), 0);
    EXPECT_EQ(Win->GetSelectedPaths(), std::vector<std::string>{Pics + "a.jpg"});
    // One grid cell per picture.
    EXPECT_EQ(Win->ThumbnailGrid()->NumOfCells(), 3);
    Win->SelectAll();
    EXPECT_EQ(Win->GetSelectedNames(), (std::vector<std::string>{"a.jpg", "b.bmp", "C.bmp"}));
    // Closing saves the folder's cache.
    Win.reset();
    // The cache file appears in the folder only once the window has been destroyed.
    EXPECT_TRUE(FileExists(Pics + PicBrowserFileName));
}

// Each case changes the folder on disk as the main window would, then reports it.
class BrowserFileActions;
// One parameterised case. Name becomes the test's name suffix (see the last argument of
// INSTANTIATE_TEST_SUITE_P), Do changes the disk and reports it, and Expected is the list that
// must result.
struct TFileActionCase {
    const char* Name;
    std::function<void(BrowserFileActions&)> Do;
    std::vector<std::string> Expected;
};

// The using declarations make the fixture's protected members public, so the case lambdas, which
// only receive a reference to the fixture, can reach them.
class BrowserFileActions : public BrowserWindow, public ::testing::WithParamInterface<TFileActionCase> {
public:
    using BrowserWindow::Other;
    using BrowserWindow::Pics;
    using BrowserWindow::Send;
    using BrowserWindow::Win;
};

TEST_P(BrowserFileActions, KeepTheListCurrent)
{
    Open(Pics);
    GetParam().Do(*this);
    EXPECT_EQ(Names(), GetParam().Expected);
    // The grid keeps at least one cell, even when the list becomes empty: max(1, 0) gives 1 for
    // LastPicturesRemoved.
    EXPECT_EQ(Win->ThumbnailGrid()->NumOfCells(), std::max<int>(1, static_cast<int>(GetParam().Expected.size())));
}

// The list as it stands after Open, for cases that must leave it unchanged.
const std::vector<std::string> kAll{"a.jpg", "b.bmp", "C.bmp"};

INSTANTIATE_TEST_SUITE_P(
    BrowserWindow, BrowserFileActions,
    ::testing::Values(
        TFileActionCase{"CopiedIn",
                        [](BrowserFileActions& T) {
                            // An upper-case extension is still taken as a picture, and the new
                            // name is appended at the end of the list.
                            std::filesystem::copy_file(T.Other + "a.jpg", T.Pics + "d.JPG");
                            T.Send(faAdded, T.Pics, "d.JPG");
                        },
                        {"a.jpg", "b.bmp", "C.bmp", "d.JPG"}},
        TFileActionCase{"CopiedElsewhere",
                        [](BrowserFileActions& T) {
                            // Added to the other folder only, so the list shown does not change.
                            WriteBmp(T.Other + "e.bmp", 5, 5);
                            T.Send(faAdded, T.Other, "e.bmp");
                        },
                        kAll},
        TFileActionCase{"TextFileIgnored",
                        [](BrowserFileActions& T) {
                            // The file holds bitmap data but carries a .txt name, and it is not
                            // listed.
                            WriteBmp(T.Pics + "fake.txt", 5, 5);
                            T.Send(faAdded, T.Pics, "fake.txt");
                        },
                        kAll},
        TFileActionCase{"DeletedHere",
                        [](BrowserFileActions& T) {
                            std::remove((T.Pics + "b.bmp").c_str());
                            T.Send(faRemoved, T.Pics, "b.bmp");
                        },
                        {"a.jpg", "C.bmp"}},
        TFileActionCase{"DeletedInFolderOfOtherCase",
                        [](BrowserFileActions& T) {
                            // Other's tree node keeps its own HasPictures flag. Removing its only
                            // picture clears the flag, and adding one sets it again, while Pics'
                            // list stays as it was.
                            TDirTreeNode* Node = nullptr;
                            ASSERT_TRUE(T.Win->DirTreeView()->FindNode(T.Other, Node));
                            EXPECT_TRUE(Node->HasPictures);
                            std::remove((T.Other + "a.jpg").c_str());
                            T.Send(faRemoved, T.Other, "a.jpg");
                            EXPECT_FALSE(Node->HasPictures); // its last picture went
                            WriteBmp(T.Other + "e.bmp", 5, 5);
                            T.Send(faAdded, T.Other, "e.bmp");
                            EXPECT_TRUE(Node->HasPictures);
                        },
                        kAll},
        TFileActionCase{"MovedOut",
                        [](BrowserFileActions& T) {
                            // A move is reported as a removal from the source and an addition to
                            // the target. Only the removal concerns the folder shown.
                            std::filesystem::rename(T.Pics + "a.jpg", T.Other + "moved.jpg");
                            T.Send(faRemoved, T.Pics, "a.jpg");
                            T.Send(faAdded, T.Other, "a.jpg");
                        },
                        {"b.bmp", "C.bmp"}},
        TFileActionCase{"MovedIn",
                        [](BrowserFileActions& T) {
                            // Only the addition in Pics changes the list; z.jpg is appended at the
                            // end.
                            std::filesystem::rename(T.Other + "a.jpg", T.Pics + "z.jpg");
                            T.Send(faRemoved, T.Other, "z.jpg");
                            T.Send(faAdded, T.Pics, "z.jpg");
                        },
                        {"a.jpg", "b.bmp", "C.bmp", "z.jpg"}},
        TFileActionCase{"Renamed",
                        [](BrowserFileActions& T) {
                            // A rename that changes only letter case keeps the record in its place
                            // under the new name.
                            std::filesystem::rename(T.Pics + "b.bmp", T.Pics + "B.bmp");
                            T.Send(faNameChanged, T.Pics, "b.bmp", "B.bmp");
                        },
                        {"a.jpg", "B.bmp", "C.bmp"}},
        TFileActionCase{"RenamedOutOfThePictures",
                        [](BrowserFileActions& T) {
                            // A picture renamed to a non-picture extension loses its record.
                            std::filesystem::rename(T.Pics + "a.jpg", T.Pics + "a.txt");
                            T.Send(faNameChanged, T.Pics, "a.jpg", "a.txt");
                        },
                        {"b.bmp", "C.bmp"}},
        TFileActionCase{"RenamedIntoThePictures",
                        [](BrowserFileActions& T) {
                            // Renaming a text name to a picture extension adds the file, at the
                            // end of the list.
                            WriteBmp(T.Pics + "new.txt", 9, 9);
                            std::filesystem::rename(T.Pics + "new.txt", T.Pics + "new.bmp");
                            T.Send(faNameChanged, T.Pics, "new.txt", "new.bmp");
                        },
                        {"a.jpg", "b.bmp", "C.bmp", "new.bmp"}},
        TFileActionCase{"FromAnotherSender",
                        [](BrowserFileActions& T) {
                            std::remove((T.Pics + "a.jpg").c_str());
                            // Unlike Send, this event is built directly with 1 as its second
                            // argument. The list keeps a.jpg although the file is gone from disk.
                            TFileActionEvent E(TFileActionRecord{faRemoved, T.Pics, "a.jpg", ""}, 1);
                            QCoreApplication::sendEvent(T.Win.get(), &E);
                        },
                        kAll},
        TFileActionCase{"LastPicturesRemoved",
                        [](BrowserFileActions& T) {
                            // The files stay on disk; only the reports arrive. Afterwards the list
                            // is empty and the grid still has its one cell.
                            for (const char* N : {"a.jpg", "b.bmp", "C.bmp"})
                                T.Send(faRemoved, T.Pics, N);
                            // The shown folder's own tree node is updated when its last picture
                            // goes.
                            EXPECT_FALSE(T.Win->DirTreeView()->Selected()->HasPictures);
                        },
                        {}}),
    [](const ::testing::TestParamInfo<TFileActionCase>& Info) { return std::string(Info.param.Name); });

TEST_F(BrowserWindow, TheSelectionFollowsThePicturesWhenSomeAreRemoved)
{
    // Five pictures, so removals can fall before, inside and after the selection.
    WriteBmp(Pics + "d.bmp", 8, 8, 5);
    WriteBmp(Pics + "e.bmp", 9, 9, 6);
    const struct {
        const char* Case;
        std::vector<const char*> Selected, Removed, After;
    } Cases[] = {
        {"one before the selection", {"b.bmp", "d.bmp"}, {"a.jpg"}, {"b.bmp", "d.bmp"}},
        {"a selected one", {"a.jpg", "C.bmp"}, {"a.jpg"}, {"C.bmp"}},
        // Pictures remain: the current one becomes the selection (After empty).
        {"every selected one, the last picture among them", {"b.bmp", "e.bmp"}, {"b.bmp", "e.bmp"}, {}},
        {"one after the selection", {"a.jpg"}, {"e.bmp"}, {"a.jpg"}},
    };
    // Each case opens a fresh window on a folder restored to all five pictures.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        // Puts back the pictures that the previous case removed.
        for (const char* N : {"a.jpg", "b.bmp", "C.bmp", "d.bmp", "e.bmp"})
            if (!FileExists(Pics + N))
                WriteBmp(Pics + N, 10, 10, 7);
        Open(Pics);
        ASSERT_EQ(Win->PictureCount(), 5);
        TAdvSelectDrawGrid* Grid = Win->ThumbnailGrid();
        Grid->ClearSelection();
        for (const char* N : C.Selected)
            Grid->SelectCellEx(Grid->IndexCell(Win->Database().FindName(N)), false);
        for (const char* N : C.Removed) {
            std::remove((Pics + N).c_str());
            Send(faRemoved, Pics, N);
        }
        // At least one picture remains in every case, so a current one must exist.
        ASSERT_GE(Win->CurrentIndex(), 0);
        // Empty After means that the expected selection is just the current picture. In the third
        // case b.bmp and e.bmp go and a.jpg, C.bmp and d.bmp remain.
        const std::vector<std::string> After = C.After.empty()
                                                   ? std::vector<std::string>{Win->Database().GetFileName(Win->CurrentIndex())}
                                                   : std::vector<std::string>(C.After.begin(), C.After.end());
        EXPECT_EQ(Win->GetSelectedNames(), After);
        // Destroyed before the next case, so Open builds a new window.
        Win.reset();
    }
}

TEST_F(BrowserWindow, ARefreshAfterTheSelectedPicturesWentSelectsTheCurrentOne)
{
    // The current and only selected picture C.bmp goes behind the window's back, b.bmp with it; a new
    // file that needs its thumbnail made keeps the refresh loading after the cached records are shown.
    // The current cell lies past the pictures left: the last one becomes current and selected.
    const struct {
        const char* Case;
        const char* Added;
        std::vector<std::string> After;
    } Cases[] = {
        {"all from the cache", nullptr, {"a.jpg"}},
        {"a new file loading", "d.bmp", {"a.jpg", "d.bmp"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        // Removing the cache and rewriting b.bmp and C.bmp, which the previous case deleted, gives
        // each case the same start.
        std::remove((Pics + PicBrowserFileName).c_str());
        WriteBmp(Pics + "b.bmp", 30, 20, 1);
        WriteBmp(Pics + "C.bmp", 12, 50, 3);
        Open(Pics);
        ASSERT_EQ(Names(), kAll);
        // Index 2 is C.bmp. Focusing its cell makes it current and the only selection.
        const TGridCoord Last = Win->ThumbnailGrid()->IndexCell(2);
        Win->ThumbnailGrid()->FocusCell(Last.X, Last.Y, true);
        ASSERT_EQ(Win->GetSelectedNames(), std::vector<std::string>{"C.bmp"});
        std::remove((Pics + "C.bmp").c_str());
        std::remove((Pics + "b.bmp").c_str());
        if (C.Added)
            WriteBmp(Pics + C.Added, 16, 16, 5);
        // The rescan finds b.bmp and C.bmp gone; the second case also finds d.bmp.
        Win->RefreshView();
        EXPECT_EQ(Win->Loading(), C.Added != nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->Loading(); }, 10000));
        EXPECT_EQ(Names(), C.After);
        // The current index is the last one left: 0 with only a.jpg, 1 with a.jpg and d.bmp.
        EXPECT_EQ(Win->CurrentIndex(), int(C.After.size()) - 1);
        EXPECT_EQ(Win->GetSelectedNames(), std::vector<std::string>{C.After.back()});
        Win.reset();
        // Removed so that the folder holds only kAll again.
        if (C.Added)
            std::remove((Pics + C.Added).c_str());
    }
}

TEST_F(BrowserWindow, RenamedOntoAnotherPictureTheReplacedRecordGoes)
{
    // a.jpg (40 x 30), b.bmp (30 x 20) and C.bmp (12 x 50) are listed in this order; the replaced
    // picture is the first, one in the middle, the last.
    const struct {
        const char *From, *Onto, *Size;
        std::vector<std::string> After;
    } Cases[] = {
        {"b.bmp", "a.jpg", "30 x 20", {"a.jpg", "C.bmp"}},
        {"C.bmp", "b.bmp", "12 x 50", {"a.jpg", "b.bmp"}},
        {"b.bmp", "C.bmp", "30 x 20", {"a.jpg", "C.bmp"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.From) + " onto " + C.Onto);
        // Cache removed and all three pictures rewritten, since the previous case replaced one of
        // them.
        std::remove((Pics + PicBrowserFileName).c_str());
        WriteBmp(Pics + "b.bmp", 30, 20, 1);
        WriteJpeg(Pics + "a.jpg", 40, 30, 2);
        WriteBmp(Pics + "C.bmp", 12, 50, 3);
        Open(Pics);
        ASSERT_EQ(Names(), kAll);
        // From replaces Onto, as a rename answered Yes does.
        std::filesystem::rename(Pics + C.From, Pics + C.Onto);
        Send(faNameChanged, Pics, C.From, C.Onto);
        // The surviving name keeps Onto's position and From's record goes. For example, C.bmp onto
        // b.bmp gives a.jpg, b.bmp.
        EXPECT_EQ(Names(), C.After);
        EXPECT_EQ(Win->ThumbnailGrid()->NumOfCells(), 2);
        // The record under Onto now describes From's file: b.bmp onto a.jpg shows 30 x 20, the
        // size of b.bmp.
        EXPECT_EQ(Win->Database().GetDimensionsText(Win->Database().FindName(C.Onto)), C.Size);
        // One record per file in the folder's cache too, and the next visit shows one cell for it.
        Win.reset();
        // Read as this test does: a 32-bit little-endian record count at bytes 20 to 23, then
        // records 275 bytes apart from byte 24, each starting with a length byte followed by that
        // many name characters.
        const std::vector<uint8_t> Cache = ReadBytes(Pics + PicBrowserFileName);
        // Enough bytes for the header and two full records, so that the reads below stay in range.
        ASSERT_GE(Cache.size(), 24u + 2 * 275u);
        EXPECT_EQ(Cache[20] | Cache[21] << 8 | Cache[22] << 16 | Cache[23] << 24, 2);
        std::vector<std::string> Cached;
        for (size_t I = 0; I < 2; ++I) {
            const uint8_t* Field = Cache.data() + 24 + I * 275;
            Cached.emplace_back(reinterpret_cast<const char*>(Field + 1), Field[0]);
        }
        EXPECT_EQ(Cached, C.After);
        // Reopened from that cache, the folder shows the same two names and no stale third one.
        Open(Pics);
        EXPECT_EQ(Names(), C.After);
        Win.reset();
    }
}

TEST_F(BrowserWindow, AnUpdatedFileGetsItsNewThumbnail)
{
    Open(Pics);
    // Rewriting b.bmp in place with a new size; faUpdated must remake the record at index 1.
    WriteBmp(Pics + "b.bmp", 64, 16, 9);
    Send(faUpdated, Pics, "b.bmp");
    EXPECT_EQ(Win->Database().GetDimensionsText(1), "64 x 16");
    // Copying over an existing picture reports it added: the record is made again, not doubled.
    WriteBmp(Pics + "C.bmp", 7, 8, 9);
    // C.bmp is already listed, so the addition replaces its record at index 2 instead of appending
    // a second one.
    Send(faAdded, Pics, "C.bmp");
    EXPECT_EQ(Names(), kAll);
    EXPECT_EQ(Win->Database().GetDimensionsText(2), "7 x 8");
}

TEST_F(BrowserWindow, ACachedFolderShowsAtOnceAndCatchesUp)
{
    Open(Pics);
    // Destroying the window writes the cache that the next window starts from.
    Win.reset(); // writes the cache
    // Three kinds of change since the cache was written: a file gone, a file new, and a file with
    // a new time.
    std::remove((Pics + "b.bmp").c_str());
    WriteBmp(Pics + "n.bmp", 10, 10, 5);
    SetFileTime(Pics + "a.jpg", LocalTime(2001, 2, 3, 4, 5, 6));

    // Built directly instead of through Open, so the test can look before loading ends.
    Win = std::make_unique<TCVBrowserChildWn>(nullptr, Pics, true, false);
    Win->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->Directory() == Pics; }, 10000));
    // The unchanged picture is there before any thumbnail is made.
    EXPECT_GE(Win->Database().FindName("C.bmp"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->Loading(); }, 10000));
    // b.bmp is dropped and n.bmp is appended after the cached pictures.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "C.bmp", "n.bmp"}));
    // The record takes the file's new time.
    EXPECT_EQ(Win->Database().Records(0)->FileAge, FileAgeOf(Pics + "a.jpg"));
    // Catching up left the database marked modified.
    EXPECT_TRUE(Win->Database().Modified());
}

TEST_F(BrowserWindow, ANewFolderCancelsTheLoadInProgress)
{
    const std::string Many = Root.Path + "many/";
    std::filesystem::create_directory(Many);
    // Sixty 400 x 300 pictures, so the thumbnail load lasts long enough to be interrupted.
    for (int I = 0; I < 60; ++I)
        WriteJpeg(Many + "p" + std::to_string(100 + I) + ".jpg", 400, 300, I);
    Open(Pics);
    // The progress shown in the status bar: every start is ended, also by the cancel.
    std::vector<int> Starts;
    int Steps = 0, Ends = 0;
    // The three handlers count progress reports; Starts keeps the maximum passed at each start.
    Win->OnProgressStart = [&](TBasicCVChild*, int Max) { Starts.push_back(Max); };
    Win->OnProgressStep = [&](TBasicCVChild*) { ++Steps; };
    Win->OnProgressEnd = [&](TBasicCVChild*) { ++Ends; };
    Win->ChangeDirectory(Many);
    EXPECT_TRUE(Win->Loading()); // the window does not wait for the thumbnails
    // One start, with one step per file to be made.
    EXPECT_EQ(Starts, std::vector<int>{60});
    Win->ChangeDirectory(Pics);
    // Switching folders ends the running progress before all 60 steps have come.
    EXPECT_EQ(Ends, 1);
    EXPECT_LT(Steps, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->Loading(); }, 10000));
    EXPECT_EQ(Names(), kAll);
    EXPECT_EQ(Ends, 1); // the cached folder made no thumbnails
    // What the cancelled load took in was cached consistently; the folder completes when shown again.
    Win->ChangeDirectory(Many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->Loading(); }, 10000));
    EXPECT_EQ(Win->PictureCount(), 60);
    for (int I = 0; I < Win->PictureCount(); ++I)
        EXPECT_NE(Win->Database().DrawCell(I, false), nullptr);
}

TEST_F(BrowserWindow, StatusBarDescribesThePicture)
{
    Open(Pics);
    TXStatusBar Bar;
    // Four panels. The first is 60 px wide, so a folder path must be shortened to fit it.
    for (int I = 0; I < 4; ++I)
        Bar.AddPanel()->SetWidth(I == 0 ? 60 : 120);
    Win->SetStatusBar(&Bar);
    const auto Panels = [&] {
        std::vector<std::string> P;
        for (int I = 0; I < 4; ++I)
            P.push_back(Bar.Panels(I)->Text());
        return P;
    };
    // Index 1 is b.bmp. The last panel shows its 1-based position out of the count.
    Win->UpdateStatusBar(1);
    EXPECT_EQ(Panels(), (std::vector<std::string>{"b.bmp", Win->Database().GetDateText(1), "30 x 20", "2 of 3"}));
    // Without the tree the folder is shown too, shortened to the panel.
    Win->SetTreeVisible(false);
    Win->UpdateStatusBar(2);
    const std::string First = Panels()[0];
    EXPECT_NE(First, "C.bmp");
    EXPECT_LE(Bar.fontMetrics().horizontalAdvance(QString::fromStdString(First)), 60);
    EXPECT_EQ(Panels()[3], "3 of 3");
    // Index 3 is past the last picture, and all four panels are emptied.
    Win->UpdateStatusBar(3);
    EXPECT_EQ(Panels(), std::vector<std::string>(4));
    // Detached because Bar is a local that is destroyed before TearDown destroys the window.
    Win->SetStatusBar(nullptr);
}

TEST_F(BrowserWindow, ChoosingTheFolderShownReloadsNothing)
{
    Open(Pics);
    int Changes = 0;
    Win->OnContentsChange = [&](TCVBrowserChildWn*) { ++Changes; };
    // The same path without its trailing slash counts as the folder shown, and no contents change
    // is reported.
    Win->ChangeDirectory(Pics.substr(0, Pics.size() - 1));
    EXPECT_EQ(Changes, 0);
    Win->ChangeDirectory(Other);
    EXPECT_EQ(Win->Directory(), Other); // another folder, though only the case differs
    EXPECT_GT(Changes, 0);
}

TEST_F(BrowserWindow, DraggingInsideTheGridReorders)
{
    Open(Pics);
    TAdvSelectDrawGrid* G = Win->ThumbnailGrid();
    // Centre point of the cell for a list index, with cells laid out row by row over ColCount
    // columns.
    const auto Centre = [&](int Index) { return G->CellRect(Index % G->ColCount(), Index / G->ColCount()).center(); };
    const auto DragDrop = [&](int From, int To) {
        // A press, then a 1-pixel move with the button held, starts the drag. The drag-over must
        // accept the drop before it is made.
        G->OnMouseDown(G, Qt::LeftButton, Qt::NoModifier, Centre(From).x(), Centre(From).y());
        G->OnMouseMove(G, Qt::LeftButton, Qt::NoModifier, Centre(From).x() + 1, Centre(From).y());
        bool Accept = false;
        G->OnDragOver(G, G, Centre(To).x(), Centre(To).y(), Accept);
        EXPECT_TRUE(Accept);
        G->OnDragDrop(G, G, Centre(To).x(), Centre(To).y());
    };
    // Dropping a cell on itself leaves the order as it was.
    DragDrop(0, 0);
    EXPECT_EQ(Names(), kAll);
    // a.jpg moves to the end and the others move up one place. The current index follows a.jpg to
    // 2.
    DragDrop(0, 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.bmp", "C.bmp", "a.jpg"}));
    EXPECT_EQ(Win->CurrentIndex(), 2);
    // Only the grid's own thumbnails are taken.
    bool Accept = true;
    // A drag whose source is not this grid (nullptr here) is refused.
    G->OnDragOver(G, nullptr, Centre(1).x(), Centre(1).y(), Accept);
    EXPECT_FALSE(Accept);
}

TEST_F(BrowserWindow, DoubleClickOpensEverySelectedPicture)
{
    Open(Pics);
    std::vector<std::string> Opened;
    Win->OnOpenFile = [&](TCVBrowserChildWn*, const std::string& Path) { Opened.push_back(Path); };
    Win->SelectAll();
    Win->ThumbnailGrid()->OnDblClick(Win->ThumbnailGrid());
    // One call per selected picture, with full paths, in list order.
    EXPECT_EQ(Opened, (std::vector<std::string>{Pics + "a.jpg", Pics + "b.bmp", Pics + "C.bmp"}));
}

TEST_F(BrowserWindow, SortingKeepsTheCurrentPicture)
{
    Open(Pics);
    // a.jpg, with 1200 pixels, comes first; b.bmp and C.bmp, 600 each, stay in the order they had.
    Win->SortBySize(false); // C 600, a 1200, b 600 pixels
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.bmp", "C.bmp"}));
    Win->ThumbnailGrid()->FocusCell(1, 0, true); // b.bmp
    // After the name sort, b.bmp is still current, at index 1.
    Win->SortByName(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.bmp", "b.bmp", "a.jpg"}));
    EXPECT_EQ(Win->Database().GetFileName(Win->CurrentIndex()), "b.bmp");
    EXPECT_TRUE(UI.Messages.empty());
}

TEST_F(BrowserWindow, RecentFoldersAndSettingsAreSavedAndRead)
{
    {
        // Settings stored before the window exists: a selection colour and two recent folder
        // entries, one of them under Dir7.
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(SBrowserKey, true));
        Reg.WriteInteger("SelectColour", 0x00FFFF); // yellow
        ASSERT_TRUE(Reg.OpenKey(SRecentDirsKey, true));
        Reg.WriteString("Dir1", Other);
        Reg.WriteString("Dir7", "/stale");
        Reg.CloseKey();
    }
    std::vector<std::string> Dirs;
    for (int I = 0; I < 6; ++I) {
        Dirs.push_back(Root.Path + "d" + std::to_string(I) + "/");
        std::filesystem::create_directory(Dirs.back());
    }
    Open(Other);
    // The selection text colour comes from ContrastColour, which gives black for 0x00FFFF in the
    // last test.
    EXPECT_EQ(Win->SelectColour(), 0x00FFFF);
    EXPECT_EQ(Win->SelTextColour(), clBlack);
    for (const std::string& D : Dirs)
        Win->ChangeDirectory(D);
    // Revisiting d2 moves it to the top instead of listing it twice.
    Win->ChangeDirectory(Dirs[2]); // listed already: to the top, not twice
    const auto Items = [&](TCVBrowserChildWn& W) {
        std::vector<std::string> I;
        for (int K = 0; K < W.RecentDirsCombo()->count(); ++K)
            I.push_back(W.RecentDirsCombo()->itemText(K).toStdString());
        return I;
    };
    // Five entries remain: d0 and Other, the oldest visits, have dropped out.
    const std::vector<std::string> Expected{Dirs[2], Dirs[5], Dirs[4], Dirs[3], Dirs[1]};
    EXPECT_EQ(Items(*Win), Expected);
    // Closing saves the list, and the entry stored under Dir7 is gone afterwards.
    ASSERT_TRUE(Win->CloseQuery());

    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(SRecentDirsKey, false));
    EXPECT_FALSE(Reg.ValueExists("Dir7"));
    EXPECT_EQ(Reg.ReadString("Dir1", ""), Dirs[2]);
    Reg.CloseKey();
    // A window without a folder still reads the saved list and colour.
    TCVBrowserChildWn Again(nullptr, "", true, false);
    EXPECT_EQ(Items(Again), Expected);
    EXPECT_EQ(Again.SelectColour(), 0x00FFFF);

    // A listed folder that has gone is reported and leaves the list.
    std::filesystem::remove(Dirs[4]);
    Win->RecentDirsCombo()->setCurrentIndex(2);
    emit Win->RecentDirsCombo()->activated(2);
    EXPECT_EQ(UI.Messages, std::vector<std::string>{Dirs[4] + " does not exist."});
    EXPECT_EQ(Win->RecentDirsCombo()->count(), 4);
    // After the entry is dropped, the combo points at its first item.
    EXPECT_EQ(Win->RecentDirsCombo()->currentIndex(), 0);
    // The shorter list saved over the longer one: the gone folder does not come back at the next start.
    ASSERT_TRUE(Win->CloseQuery());
    // Four entries are read back, with Dirs[4] gone.
    TCVBrowserChildWn Later(nullptr, "", true, false);
    EXPECT_EQ(Items(Later), (std::vector<std::string>{Dirs[2], Dirs[5], Dirs[3], Dirs[1]}));
}

TEST_F(BrowserWindow, AThumbnailThatCannotBeDrawnIsReportedOncePerLoad)
{
    // A cache whose thumbnail has a readable header but a Huffman table that cannot be built (three
    // codes of one bit), for a file that is not a picture, so that it cannot be made again either.
    const std::string Bad = Root.Path + "bad/";
    std::filesystem::create_directory(Bad);
    // The file is not a picture, so its thumbnail cannot be made again from the file.
    WriteText(Bad + "broken.bmp", "not a picture");
    std::vector<uint8_t> Jpeg = JpegBytes(20, 20, 1);
    bool Damaged = false;
    // 0xFF 0xC4 is the JPEG Define Huffman Table marker. After its two length bytes and one
    // class/id byte come 16 counts of codes per length, the first for one-bit codes. The bound
    // keeps all 16 counts inside the buffer.
    for (size_t I = 0; I + 21 < Jpeg.size() && !Damaged; ++I)
        if (Jpeg[I] == 0xFF && Jpeg[I + 1] == 0xC4) {
            uint8_t* Bits = &Jpeg[I + 5];
            for (int K = 1; K < 16 && !Damaged; ++K)
                if (Bits[K] >= 3) {
                    // Three codes move from the first length that has at least three to the
                    // one-bit length.
                    Bits[K] -= 3;
                    Bits[0] += 3;
                    Damaged = true;
                }
        }
    ASSERT_TRUE(Damaged);
    // Cache built by hand: the magic value, two 32-bit ones, then one record for broken.bmp
    // carrying the file's own age, 20 x 20, and the damaged thumbnail's byte size, followed by
    // those bytes.
    TCacheWriter Cache;
    Cache.Magic();
    Cache.Int32(1);
    Cache.Int32(1);
    Cache.Record("broken.bmp", FileAgeOf(Bad + "broken.bmp"), 20, 20, 0, int32_t(Jpeg.size()));
    Cache.Append(Jpeg);
    WriteBytes(Bad + PicBrowserFileName, Cache.Bytes);

    Open(Bad);
    ASSERT_EQ(Win->PictureCount(), 1);
    // Three paints, yet only one message: the failure is reported once per load.
    for (int Paint = 0; Paint < 3; ++Paint) {
        Win->ThumbnailGrid()->viewport()->grab();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(UI.Messages, std::vector<std::string>{"Can not display image."});
    // A refresh starts a new load, and the next paint reports the failure again, for two messages
    // in all.
    Win->RefreshView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->Loading(); }, 10000));
    Win->ThumbnailGrid()->viewport()->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(UI.Messages.size(), 2u);
}

TEST(BrowserContrastColour, BlackOnLightWhiteOnDark)
{
    const struct {
        TColor Colour;
        TColor Expected;
    } Cases[] = {{clHighlight, clWhite}, {0x00FFFF, clBlack}, {0xFF0000, clWhite}, {0xFFFFFF, clBlack}, {0, clWhite}};
    for (const auto& C : Cases)
        EXPECT_EQ(TCVBrowserChildWn::ContrastColour(C.Colour), C.Expected) << std::hex << C.Colour;
}

} // namespace
