#pragma once
// The clipboard viewer: one tab per picture of the program's clipboard, newest first, showing the
// selected picture, with paste, paste as new picture, promote, delete and clear. While shown it hears
// every clipboard change and rebuilds its tabs. A rebuild reads only the items' headers: a tab's
// picture is read when it is first needed, and a picture already read stays with its item. Another
// program's picture, or its history in the private format, is read on a worker thread and shows when
// it is read, or says why it does not.
#include "platform/Graphics.h"
#include "shell/CVClipbrd.h"
#include "shell/CVPinnedForm.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;
class QTabBar;
class TCVClipboard;
class TCbItemImage;

// One tab's picture (shared with the clipboard, which does not change it), with its transparent colour
// (-1 for none) and the clipboard item's id. Until Loaded the picture has not been read yet; a
// picture that does not read leaves Message saying why, shown in its place.
struct TCbTabData {
    std::shared_ptr<const TBitmap> Bitmap;
    TColor Tag = -1;
    uint32_t ItemID = 0;
    uint64_t Fingerprint = 0;
    bool Loaded = true;
    std::string Message;
    // The clipboard item the picture is read from, when the viewer holds it (another program's
    // private block, read off the GUI thread); else the clipboard is asked.
    TCVClipboardItemPtr Item;
};

// Runs reads of another program's picture on worker threads, one wanted at a time, and hands the
// wanted one's result to OnRead on the GUI thread. A newer Start supersedes a read still under way:
// that read is asked to stop and its result is dropped, whichever ends first.
class TCbPictureReader {
public:
    // Receiver: the GUI-thread object that results are delivered through; it must outlive the reader.
    explicit TCbPictureReader(QObject* Receiver);
    // Supersedes the read under way and waits for it a little (up to a second); one still running
    // then ends on its own and delivers nothing.
    ~TCbPictureReader();
    TCbPictureReader(const TCbPictureReader&) = delete;
    TCbPictureReader& operator=(const TCbPictureReader&) = delete;

    void Start(TForeignPictureJob Job);
    // No read is wanted any more.
    void Cancel();
    // A wanted read has not delivered yet.
    bool Reading() const { return FWanted; }
    // Reads running on worker threads, wanted or not (a read starts there once the events queued
    // before it are handled).
    int Running() const;

    std::function<void(TForeignPicture&& Result)> OnRead;

private:
    void Launch(uint64_t Generation, TForeignPictureJob Job);

    struct TState {
        std::mutex Lock;
        std::condition_variable Ended;
        uint64_t Generation = 0;
        int Running = 0;
        QObject* Receiver = nullptr;
    };
    std::shared_ptr<TState> FState;
    bool FWanted = false;
};

class TCbTabDataList {
public:
    // A record for ItemID and Tag; with Source its pixels are copied, and a Tag >= 0 makes the copy
    // transparent in that colour.
    void Add(uint32_t ItemID, const TBitmap* Source, TColor Tag);
    // A record whose picture is read later (from Item, when given), or one moved over from an
    // earlier list.
    void AddPending(uint32_t ItemID, TColor Tag, uint64_t Fingerprint, TCVClipboardItemPtr Item = nullptr);
    void Append(TCbTabData&& Data) { FItems.push_back(std::move(Data)); }
    // Takes the records out, leaving the list empty.
    std::vector<TCbTabData> Release() { return std::exchange(FItems, {}); }
    // Raises Exception "Item index %d out of bounds" outside 0 .. Count - 1.
    TCbTabData& Get(int Index);
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TCbTabData> FItems;
};

class TCbViewerForm : public TCVBasePinnedForm {
public:
    static constexpr int kDesignHeight = 249;
    static constexpr int kTabWidth = 40;

    // AClipboard: the clipboard shown (null: the program's one, CVClipboard, when it is shown).
    TCbViewerForm(TDockingPanel* DockPanel, const std::string& RegKey, QWidget* MainForm,
                  TCVClipboard* AClipboard = nullptr);
    ~TCbViewerForm() override;

    void RefreshTabs();
    // The record of tab Index with its picture read, or null.
    TCbTabData* GetTabData(int Index);
    TCbTabDataList& TabData() { return FTabData; }
    int TabIndex() const;
    void SetTabIndex(int Index);
    QTabBar* ClipboardPages() const { return FTabs; }
    QLabel* CBIsEmptyLabel() const { return FEmptyLabel; }
    QScrollArea* ImageScrollBox() const { return FScrollBox; }
    // Says why the selected tab's picture does not read, in its place.
    QLabel* MessageLabel() const { return FMessageLabel; }
    TCbPictureReader& PictureReader() { return FReader; }
    QWidget* CbItemImage() const;
    // The action of a name ("PasteCbImage", "PasteCbImageAsNew", "PromoteCbImage", "DeleteCbImage",
    // "ClearCb"), or null.
    QAction* Action(const char* Name) const;

    // Sender, the picture (a copy of the tab's, the handler's to change), AsNew, its transparent colour.
    std::function<void(TCbViewerForm* Sender, TBitmap* Bitmap, bool AsNew, TColor Tag)> OnPasteImage;
    void DoPasteImage(TBitmap* Bitmap, TColor Tag, bool AsNew);
    void PaintSelectedImage();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TCVClipboard* Clipboard() const;
    void UpdateActions();
    // The page the selected tab shows: the empty label, its picture, or why its picture does not read.
    void ShowPage();
    void ForeignPictureRead(TForeignPicture&& Result);
    // The tab bar, the empty label and the actions made to match the records.
    void SyncTabs() noexcept;
    void Listen(bool On);

    TCVClipboard* FClipboard;
    TCVClipboard* FListeningTo = nullptr;
    TCbTabDataList FTabData;
    QTabBar* FTabs = nullptr;
    QLabel* FEmptyLabel = nullptr;
    QScrollArea* FScrollBox = nullptr;
    TCbItemImage* FItemImage = nullptr;
    QLabel* FMessageLabel = nullptr;
    std::vector<QAction*> FActions;
    TCbPictureReader FReader{this};
};
