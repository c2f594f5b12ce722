// Open and Save As of the main window through the picture dialogs: the dialog each command shows, the
// files it opens, the type and extension a save takes, the replace question and the save options.
#include "shell/CVMain.h"

#include "FrameFixture.h"

#include "browser/CVBrwsrChildWn.h"
#include "controls/XOpenPictureDlg.h"
#include "image/XBitmap.h"
#include "shell/StartUp.h"
#include "shell/UIServices.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

class PictureDialogsFlow : public FrameFixture {
protected:
    // The base SetUp runs inside ASSERT_NO_FATAL_FAILURE, so a fatal failure there returns from
    // this SetUp before StartFrame is reached.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        StartFrame();
    }
    // Reads the whole file in one call. A file that cannot be opened gives an empty array, so a
    // missing file fails the comparison that uses it rather than failing here.
    static QByteArray Bytes(const std::string& Name)
    {
        QFile F(QString::fromStdString(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    // Titles come in the order subWindowList returns the MDI children, which is creation order by
    // default, so the tests can check the order in which pictures were opened.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> T;
        for (QMdiSubWindow* W : Main->MdiArea()->subWindowList())
            T.push_back(W->windowTitle().toStdString());
        return T;
    }
};

} // namespace

TEST_F(PictureDialogsFlow, OpenShowsThePictureDialogAndOpensWhatWasChosen)
{
    // A is 30 by 20 pixels, which is the size the preview label must report below.
    const std::string A = Picture("a.bmp", 30, 20), B = Picture("b.gif", 10, 5);
    int Runs = 0;
    // The hook receives each dialog the command shows, and a false return counts as cancel. Runs
    // counts how many times the Open dialog has been shown.
    UI.OnDialog = [&](QDialog& D) {
        auto* Open = dynamic_cast<TXOpenPictureDialog*>(&D);
        EXPECT_NE(Open, nullptr);
        if (!Open)
            return false;
        EXPECT_TRUE(Open->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(Open->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(Open->ExtraButtons(), ebPreview | ebBrowse);
        // The second run opens in the folder of the first.
        if (++Runs == 2) {
            EXPECT_EQ(Open->directory().absolutePath(), Dir.path());
        }
        // The first run moves the dialog to Dir, so the check on the second run shows that the
        // folder carries over from one Open to the next.
        Open->setDirectory(Dir.path());
        Open->PreviewFile(A);
        Open->WaitForPreview();
        // The preview label gives the previewed picture's size in parentheses after a leading
        // space: 30 x 20 for A.
        EXPECT_EQ(Open->PictureLabel()->text(), " (30 x 20)");
        return false; // cancelled: nothing opens
    };
    Main->Action("ActOpenPic")->trigger();
    EXPECT_TRUE(Titles().empty());
    UI.OnDialog = nullptr;
    // With the hook cleared, the two names are queued in the order B, A, and the expected titles
    // below follow that same order.
    UI.OpenResults.push_back({B, A});
    Main->Action("ActOpenPic")->trigger();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b.gif [1:1]", "a.bmp [1:1]"}));
    EXPECT_EQ(UI.Dialogs, (std::vector<std::string>{"Open", "Open"}));
}

TEST_F(PictureDialogsFlow, BrowsingFromTheOpenDialogOpensABrowserOnItsFolder)
{
    Picture("a.bmp");
    UI.OnDialog = [&](QDialog& D) {
        // A reference dynamic_cast throws std::bad_cast if the dialog is of another type, which
        // ends the test with an error.
        auto& Open = dynamic_cast<TXOpenPictureDialog&>(D);
        Open.setDirectory(Dir.path());
        Open.show();
        Open.BrowseButton()->click();
        EXPECT_TRUE(Open.BrowseClicked());
        return false;
    };
    Main->Action("ActOpenPic")->trigger();
    ASSERT_EQ(Titles().size(), 1u);
    // After Browse, the single MDI child must be a browser window rather than a picture window.
    auto* Browser = dynamic_cast<TCVBrowserChildWn*>(Main->MdiArea()->subWindowList()[0]);
    ASSERT_NE(Browser, nullptr);
    QElapsedTimer Waited;
    Waited.start();
    // Polls for up to 10 seconds, handling events in 20 ms slices, until the browser has a folder
    // and has finished loading it.
    while ((Browser->Directory().empty() || Browser->Loading()) && Waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The trailing delimiter is stripped because Dir.path() carries none.
    EXPECT_EQ(ExcludeTrailingPathDelimiter(Browser->Directory()), Dir.path().toStdString());
    EXPECT_TRUE(UI.Messages.empty());
    // Cancel opens nothing.
    UI.OnDialog = nullptr;
    Main->Action("ActOpenPic")->trigger();
    EXPECT_EQ(Titles().size(), 1u);
}

TEST_F(PictureDialogsFlow, SaveAsOpensOnThePicturesTypeAndTheTypeGivesTheExtension)
{
    // OpensOn is the type index the dialog should start on for the original picture, Type is the
    // index then chosen, and Written is the expected name. Read across the cases, the indexes map
    // 0 to bmp, 1 to jpg, 2 to jpeg and 3 to gif.
    const struct {
        std::string Original;
        int OpensOn;
        std::string Typed;
        int Type;
        std::string Written;
        // The file's first bytes must belong to the format of the chosen type. In the last case,
        // type 1 with "named.gif" still writes a file starting with GIF, so a typed extension
        // decides both the name and the format.
        QByteArray Magic;
    } cases[] = {
        {"photo.jpg", 1, "copy", 1, "copy.jpg", "\xFF\xD8"},
        {"photo.jpeg", 2, "copy2", 3, "copy2.gif", "GIF"},
        {"anim.gif", 3, "still", 0, "still.bmp", "BM"},
        {"plain.bmp", 0, "again", 2, "again.jpeg", "\xFF\xD8"},
        {"plain.bmp", 0, "named.gif", 1, "named.gif", "GIF"}, // a typed extension is kept
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Main->OpenPictureFile(Picture(c.Original)));
        // The lambda captures c by reference, and it runs only during the trigger of that loop
        // pass.
        UI.OnDialog = [&](QDialog& D) {
            auto& Save = dynamic_cast<TXSavePictureDialog&>(D);
            EXPECT_EQ(Save.TypeIndex(), c.OpensOn) << c.Original;
            EXPECT_EQ(Save.directory().absolutePath(), Dir.path());
            EXPECT_EQ(Save.ExtraButtons(), ebPreview | ebOptions);
            Save.SetTypeIndex(c.Type);
            Save.selectFile(QString::fromStdString(c.Typed));
            Save.accept();
            return Save.result() == QDialog::Accepted;
        };
        Main->Action("ActPicSaveAs")->trigger();
        // Any message counts as a failure, and the text of the first message is printed to explain
        // it.
        EXPECT_TRUE(UI.Messages.empty()) << (UI.Messages.empty() ? "" : UI.Messages[0].Text);
        EXPECT_EQ(Main->ActivePicChild()->FileName(), Path(c.Written));
        EXPECT_TRUE(Bytes(Path(c.Written)).startsWith(c.Magic)) << c.Written;
    }
}

// Save As opens in the folder of the picture, whichever folder the dialogs showed last; the root
// folder too (where the folder is no longer than the slash itself).
TEST_F(PictureDialogsFlow, SaveAsOpensInThePicturesOwnFolder)
{
    const std::string Own = Picture("own.bmp");
    // The process id keeps the name of this file in the root folder apart from the one used by a
    // concurrent run.
    const std::string Root = "/canvello-save-as-" + std::to_string(::getpid()) + ".bmp";
    // A shared_ptr holding null with a custom deleter still calls the deleter on destruction, so
    // the root file is removed even when an ASSERT ends the test early.
    const std::shared_ptr<void> Remove(nullptr, [&](void*) { std::filesystem::remove(Root); });
    WritePicture(Root, 4, 4);
    // The third case repeats Own after Root, so the folder of the root picture must not carry over
    // into the next Save As.
    const struct {
        std::string Picture, Folder;
    } cases[] = {
        {Own, Dir.path().toStdString()},
        {Root, "/"},
        {Own, Dir.path().toStdString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Picture);
        ASSERT_TRUE(Main->OpenPictureFile(c.Picture));
        std::string ShownIn;
        UI.OnDialog = [&](QDialog& D) {
            ShownIn = dynamic_cast<TXSavePictureDialog&>(D).Folder();
            return false;
        };
        Main->Action("ActPicSaveAs")->trigger();
        EXPECT_EQ(ShownIn, c.Folder);
        ASSERT_NE(Main->ActivePicChild(), nullptr);
        // Each case closes its picture, so the next opened picture becomes the active child.
        Main->ActivePicChild()->close();
    }
}

// A picture in a folder whose name is not UTF-8: Save As proposes that folder, the copy is written
// there under the very bytes, and the next picture dialog opens there again.
TEST_F(PictureDialogsFlow, SaveAsInAFolderWhoseNameIsNotUtf8WritesThere)
{
    // encodeName turns the path into its local 8-bit form, so the appended byte that is not UTF-8
    // stays as raw bytes throughout.
    const std::string Folder = QFile::encodeName(Dir.path()).toStdString() + "/caf\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(Folder));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const std::shared_ptr<void> Remove(nullptr, [&](void*) { std::filesystem::remove_all(Folder); });
    WritePicture(Folder + "/photo.bmp", 8, 6);
    ASSERT_TRUE(Main->OpenPictureFile(Folder + "/photo.bmp"));
    UI.OnDialog = [&](QDialog& D) {
        auto& Save = dynamic_cast<TXSavePictureDialog&>(D);
        EXPECT_EQ(Save.Folder(), Folder);
        Save.selectFile("copy");
        Save.accept();
        return Save.result() == QDialog::Accepted;
    };
    Main->Action("ActPicSaveAs")->trigger();
    EXPECT_TRUE(UI.Messages.empty()) << (UI.Messages.empty() ? "" : UI.Messages[0].Text);
    // With no typed extension and the type left as it opened, the copy takes the .bmp extension of
    // the original.
    EXPECT_EQ(Main->ActivePicChild()->FileName(), Folder + "/copy.bmp");
    TXBitmap Saved;
    Saved.LoadPictureFromFile(Folder + "/copy.bmp", false);
    EXPECT_EQ(Saved.Width(), 8);

    std::string OpenedIn;
    UI.OnDialog = [&](QDialog& D) {
        OpenedIn = dynamic_cast<TXOpenPictureDialog&>(D).Folder();
        return false;
    };
    Main->Action("ActOpenPic")->trigger();
    // The next Open dialog starts in the folder where the copy was written, with its bytes
    // unchanged.
    EXPECT_EQ(OpenedIn, Folder);
}

TEST_F(PictureDialogsFlow, ReplacingAFileIsAskedAndNoLeavesIt)
{
    const std::string Other = Picture("other.bmp", 3, 3);
    const QByteArray Before = Bytes(Other);
    // The new picture has no file name yet, so SavePicture must ask for one through the save
    // dialog.
    ASSERT_TRUE(Main->NewPicture(20, 10, clRed));
    TCVPicChildWin* Pic = Main->ActivePicChild();
    Pic->Changed(pcPixels, true);

    UI.SaveResults = {Other};
    UI.Answers = {mrNo};
    // Answering No makes SavePicture return false. The existing file keeps its bytes, the picture
    // stays unnamed, and it stays modified.
    EXPECT_FALSE(Main->SavePicture(Pic, true));
    ASSERT_EQ(UI.Messages.size(), 1u);
    // The question names the file only, not its full path.
    EXPECT_EQ(UI.Messages[0].Text, "other.bmp already exists.\nDo you want to replace it?");
    EXPECT_EQ(Bytes(Other), Before);
    EXPECT_EQ(Pic->FileName(), "");
    EXPECT_TRUE(Pic->Modified());

    UI.SaveResults = {Other};
    UI.Answers = {mrYes};
    EXPECT_TRUE(Main->SavePicture(Pic, true));
    EXPECT_EQ(Pic->FileName(), Other);
    EXPECT_FALSE(Pic->Modified());
    TXBitmap Saved;
    Saved.LoadPictureFromFile(Other, false);
    // A width of 20 rather than the former 3 shows that the file was really replaced.
    EXPECT_EQ(Saved.Width(), 20);
}

TEST_F(PictureDialogsFlow, ANewPictureProposesItsTitleAndTheOptionsButtonShowsTheSaveOptions)
{
    ASSERT_TRUE(Main->NewPicture(5, 5, clWhite));
    UI.OnDialog = [&](QDialog& D) {
        if (auto* Save = dynamic_cast<TXSavePictureDialog*>(&D)) {
            EXPECT_EQ(Save->TypeIndex(), 0);
            // The file name field is looked up by its object name, and it must hold the title of
            // the new picture.
            const auto* Name = Save->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_TRUE(Name && Name->text() == "New Picture #1");
            Save->OptionsButton()->click();
            return false;
        }
        // Any other dialog reaching the hook here is the options form opened by the click, and it
        // is cancelled.
        return false; // the options form
    };
    Main->Action("ActPicSave")->trigger();
    EXPECT_EQ(UI.Dialogs, (std::vector<std::string>{"Save As", "Save Options"}));
    EXPECT_EQ(UI.SaveDialogs, 1);
    // Cancelling Save As after the options form leaves the picture without a file name.
    EXPECT_EQ(Main->ActivePicChild()->FileName(), "");
}
