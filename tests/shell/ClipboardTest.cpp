#include "ClipboardTestSupport.h"

#include "image/SelectionKinds.h"
#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdSelection.h"
#include "globals/CVGlobal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <optional>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace clipboard_test;

namespace {

// ---- Helpers ---------------------------------------------------------------------------------------
// Records every clipboard notice it receives, with what the clipboard held at that moment.
class TListener : public QObject {
public:
    TListener(std::string Name, std::vector<std::string>& Journal, const TCVClipboard* Clipboard = nullptr)
        : FName(std::move(Name)), FJournal(Journal), FClipboard(Clipboard)
    {
    }
    struct THeard {
        int Msg;
        intptr_t WParam, LParam;
        bool HadPicture;
    };
    std::vector<THeard> Heard;
    std::function<void()> OnHear;

protected:
    bool event(QEvent* E) override
    {
        if (E->type() != TCVMessageEvent::EventType(WM_CLIPBOARD_CHANGED))
            return QObject::event(E);
        const auto* m = static_cast<TCVMessageEvent*>(E);
        Heard.push_back({m->Msg, m->WParam, m->LParam, FClipboard && FClipboard->HasPicture()});
        FJournal.push_back(FName);
        if (OnHear)
            OnHear();
        return true;
    }

private:
    std::string FName;
    std::vector<std::string>& FJournal;
    const TCVClipboard* FClipboard;
};

struct TItem {
    uint32_t ID;
    TColor Colour; // of pixel (1, 1)
    TColor Tag;
    bool operator==(const TItem&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TItem& I)
{
    return os << "{id " << I.ID << ", colour " << std::hex << I.Colour << ", tag " << I.Tag << std::dec << "}";
}

std::vector<TItem> History(const TCVClipboard& Clipboard)
{
    std::vector<TItem> items;
    Clipboard.EnumItems([&](uint32_t ID, TBitmap& B, TColor Tag, bool&) { items.push_back({ID, B.GetPixel(1, 1), Tag}); });
    return items;
}

std::vector<TColor> Colours(const TCVClipboard& Clipboard)
{
    std::vector<TColor> colours;
    for (const TItem& i : History(Clipboard))
        colours.push_back(i.Colour);
    return colours;
}

// The picture other programs would paste, read from its PNG, or an empty bitmap. Its BMP must hold
// the same picture.
std::unique_ptr<TBitmap> ImageData(const QMimeData* Data)
{
    auto b = std::make_unique<TBitmap>();
    if (!Data)
        return b;
    const QImage png = QImage::fromData(Data->data("image/png"), "PNG");
    const QImage bmp = QImage::fromData(Data->data("image/bmp"), "BMP");
    if (png.isNull() || png.convertToFormat(QImage::Format_RGB32) != bmp.convertToFormat(QImage::Format_RGB32)) {
        ADD_FAILURE() << "the PNG and the BMP differ";
        return b;
    }
    b->AssignQImage(png);
    return b;
}

QImage ToQImage(const TBitmap& B)
{
    TBitmap copy;
    copy.Assign(&B);
    return copy.AsQImage().copy();
}

// What another program puts on the clipboard.
std::unique_ptr<QMimeData> ForeignPicture(const TBitmap& B)
{
    auto data = std::make_unique<QMimeData>();
    data->setImageData(ToQImage(B));
    return data;
}

std::unique_ptr<QMimeData> ForeignText()
{
    auto data = std::make_unique<QMimeData>();
    data->setText("hello");
    return data;
}

std::unique_ptr<QMimeData> PrivateBlock(const QByteArray& Bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(CVClipboardFormat, Bytes);
    return data;
}

std::string PasteError(const TCVClipboard& Clipboard)
{
    TBitmap b;
    TColor tag = 0;
    try {
        Clipboard.PasteBitmap(&b, tag);
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(nothing raised)";
}

class Clipboard : public ::testing::Test {
protected:
    TFixedTick Tick{5000};
    TMemorySystemClipboard System;
    TCVClipboard Clip{System};
    std::vector<std::string> Journal;
    TListener Listener{"main", Journal, &Clip};

    void SetUp() override { Clip.AddListener(&Listener); }

    // Copies a 4 x 3 picture of Colour; the tick moves on one millisecond.
    void Copy(TColor Colour, TColor Tag = -1)
    {
        Clip.CopyBitmap(Picture(4, 3, Colour).get(), Tag);
        ++TFixedTick::Now;
    }
    int Notices() const { return int(Listener.Heard.size()); }
};

// ---- Copy and paste ------------------------------------------------------------------------------------
TEST_F(Clipboard, CopiesKeepAHistoryAndTheNewestGoesOutAsImageData)
{
    Copy(0xAA0000);
    Copy(0x00BB00, 0x123456);
    EXPECT_EQ(Clip.GetPriorityFormat(), ccCanvello);
    EXPECT_TRUE(Clip.HasPicture());
    EXPECT_EQ(History(Clip), (std::vector<TItem>{{5001, 0x00BB00, 0x123456}, {5000, 0xAA0000, -1}}));

    TBitmap pasted;
    TColor tag = 0;
    Clip.PasteBitmap(&pasted, tag);
    EXPECT_TRUE(SamePixels(pasted, *Picture(4, 3, 0x00BB00)));
    EXPECT_EQ(tag, 0x123456);
    EXPECT_TRUE(SamePixels(*ImageData(System.MimeData()), *Picture(4, 3, 0x00BB00)));

    // Each copy is one change of the clipboard, told after the new contents are in place.
    ASSERT_EQ(Notices(), 2);
    EXPECT_EQ(Listener.Heard[0].Msg, WM_CLIPBOARD_CHANGED);
    EXPECT_EQ(Listener.Heard[0].WParam, 0);
    EXPECT_EQ(Listener.Heard[0].LParam, 0);
    EXPECT_TRUE(Listener.Heard[0].HadPicture);

    Clip.CopyBitmap(nullptr, -1);
    Clip.PasteBitmap(nullptr, tag);
    EXPECT_EQ(Notices(), 2);
}

TEST_F(Clipboard, TheHistoryKeepsTheTenNewestPictures)
{
    std::vector<TColor> newestFirst;
    for (TColor c = 1; c <= 11; ++c) {
        Copy(c * 0x101010);
        newestFirst.insert(newestFirst.begin(), c * 0x101010);
    }
    newestFirst.pop_back(); // the first copy is gone
    EXPECT_EQ(Colours(Clip), newestFirst);
    EXPECT_EQ(History(Clip).back().ID, 5001u);
    TBitmap pasted;
    TColor tag = 0;
    Clip.PasteBitmap(&pasted, tag);
    EXPECT_TRUE(SamePixels(pasted, *Picture(4, 3, 11 * 0x101010)));
}

TEST_F(Clipboard, WhatOtherProgramsReadIsTheCopiedPicturesAsTheyWereCopied)
{
    auto older = Picture(7, 5, 0x336699), newest = Picture(1300, 1100, 0x00C000);
    Clip.CopyBitmap(older.get(), 0x112233);
    ++TFixedTick::Now;
    Clip.CopyBitmapNoTag(newest.get());
    // The source pictures change afterwards: the clipboard keeps what they were.
    newest->SetPixelColor(1, 1, 0x0000FF);
    older->SetPixelColor(1, 1, 0x0000FF);

    // The private block, byte for byte what the stream writes for the same two copies.
    TCVClipboardStream expected;
    TFixedTick::Now = 5000;
    expected.AddItem(*Picture(7, 5, 0x336699), 0x112233);
    TFixedTick::Now = 5001;
    expected.AddItem(*Picture(1300, 1100, 0x00C000), -1);
    EXPECT_EQ(System.MimeData()->data(CVClipboardFormat),
              QByteArray(reinterpret_cast<const char*>(expected.Memory()), qsizetype(expected.Size())));

    // The files other programs paste stay whole after the clipboard has moved on and its memory
    // has gone to other pictures.
    const QByteArray png = System.MimeData()->data("image/png"), bmp = System.MimeData()->data("image/bmp");
    Clip.Clear();
    for (TColor c : {0x111111, 0x222222})
        Clip.CopyBitmapNoTag(Picture(1300, 1100, c).get());
    for (const auto& [bytes, format] : {std::pair{png, "PNG"}, std::pair{bmp, "BMP"}}) {
        TBitmap seen;
        seen.AssignQImage(QImage::fromData(bytes, format));
        EXPECT_TRUE(SamePixels(seen, *Picture(1300, 1100, 0x00C000))) << format;
    }
}

TEST_F(Clipboard, AHistoryFromAnotherRunOfTheProgramGoesOnAsItWas)
{
    // Two pictures copied by another run of the program; then copies here, after which nothing but
    // the clipboard holds their block.
    TCVClipboardStream theirs;
    theirs.AddItem(*Picture(6, 4, 0x445566), 0x010203);
    ++TFixedTick::Now;
    theirs.AddItem(*Picture(300, 200, 0x778899), -1);
    System.SetMimeData(PrivateBlock(QByteArray(reinterpret_cast<const char*>(theirs.Memory()), qsizetype(theirs.Size()))));
    TCVClipboardStream expected;
    expected.LoadBlock(theirs.Memory(), theirs.Size());
    for (TColor c : {0x0000AA, 0x0000BB, 0x0000CC}) {
        ++TFixedTick::Now;
        Clip.CopyBitmapNoTag(Picture(300, 200, c).get());
        expected.AddItem(*Picture(300, 200, c), -1);
    }
    EXPECT_EQ(System.MimeData()->data(CVClipboardFormat),
              QByteArray(reinterpret_cast<const char*>(expected.Memory()), qsizetype(expected.Size())));
    EXPECT_EQ(Colours(Clip), (std::vector<TColor>{0x0000CC, 0x0000BB, 0x0000AA, 0x778899, 0x445566}));
}

TEST_F(Clipboard, AnotherProgramsPictureBecomesTheSecondItem)
{
    System.SetMimeData(ForeignPicture(*Picture(5, 2, 0x0000CC)));
    EXPECT_EQ(Clip.GetPriorityFormat(), ccBitmap);
    EXPECT_EQ(History(Clip), (std::vector<TItem>{{TCVClipboardStream::ForeignItemID, 0x0000CC, -1}}));
    TBitmap pasted;
    TColor tag = 0;
    Clip.PasteBitmap(&pasted, tag);
    EXPECT_TRUE(SamePixels(pasted, *Picture(5, 2, 0x0000CC)));
    EXPECT_EQ(tag, -1);

    Copy(0xAA0000, 5);
    EXPECT_EQ(History(Clip), (std::vector<TItem>{{5001, 0xAA0000, 5}, {5000, 0x0000CC, -1}}))
        << "both added within one millisecond: distinct ids";
    EXPECT_EQ(Journal.size(), 2u) << "another program's copy is a change as well";
}

// Pasted into a picture, another program's fully transparent pixels take the lowest colour that no
// other pixel has, which becomes the tag; when every colour is taken they stay white, tag -1, with
// no error. Pixels at any other alpha are laid on white either way. A paste as a new picture lays the
// fully transparent ones on white as well.
TEST_F(Clipboard, AnotherProgramsTransparentPixelsTakeAColourOfTheirOwnForAPasteIntoAPicture)
{
    // 4096 x 4096 pixels of every colour (0x123456 in place of Missing, when given), then a row of
    // fully transparent ones.
    const auto everyColour = [](std::optional<TColor> Missing) {
        QImage image(4096, 4097, QImage::Format_ARGB32);
        for (int y = 0; y < 4096; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < 4096; ++x) {
                const TColor c = Missing && TColor(y * 4096 + x) == *Missing ? 0x123456 : y * 4096 + x;
                row[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), 255);
            }
        }
        auto* last = reinterpret_cast<QRgb*>(image.scanLine(4096));
        std::fill(last, last + 4096, qRgba(0, 0, 0, 0));
        return image;
    };
    const auto offer = [&](const QImage& Image) {
        auto data = std::make_unique<QMimeData>();
        data->setImageData(Image);
        System.SetMimeData(std::move(data));
    };
    // Black, the lowest colour, and the next one are taken; blue at any alpha but 0 is not see-through
    // but laid on white.
    const int alphas[] = {1, 100, 127, 128, 254};
    QImage small(2 + std::size(alphas), 2, QImage::Format_ARGB32);
    small.setPixel(0, 0, qRgba(0, 0, 0, 255));
    small.setPixel(1, 0, qRgba(1, 0, 0, 255));
    std::vector<TColor> smallRow = {0x000000, 0x000001};
    for (const int a : alphas) {
        small.setPixel(int(smallRow.size()), 0, qRgba(0, 0, 255, a));
        smallRow.push_back(RGB(uint8_t(255 - a), uint8_t(255 - a), 255));
    }
    for (int x = 0; x < small.width(); ++x)
        small.setPixel(x, 1, qRgba(0, 0, 0, 0));
    const struct {
        const char* Name;
        QImage Image;
        TColor Tag; // into a picture
        std::vector<TColor> Row; // the start of the row above the transparent one, either way
    } Cases[] = {
        {"a few colours", small, 0x000002, smallRow},
        {"every colour but one", everyColour(TColor(0xABCDEF)), 0xABCDEF, {}},
        {"every colour", everyColour(std::nullopt), -1, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        offer(Case.Image);
        const int last = Case.Image.width() * Case.Image.height() - 1;
        const auto at = [&](const TBitmap& B, int I) { return B.GetPixel(I % Case.Image.width(), I / Case.Image.width()); };
        TBitmap into, asNew;
        TColor intoTag = 7, asNewTag = 7;
        ASSERT_NO_THROW(Clip.PasteBitmap(&into, intoTag, true));
        Clip.PasteBitmap(&asNew, asNewTag);
        EXPECT_EQ(intoTag, Case.Tag);
        EXPECT_EQ(at(into, last), Case.Tag >= 0 ? Case.Tag : clWhite);
        EXPECT_EQ(asNewTag, -1);
        EXPECT_EQ(at(asNew, last), clWhite);
        const int above = Case.Image.height() - 2;
        for (int x = 0; x < Case.Image.width(); ++x) {
            ASSERT_EQ(into.GetPixel(x, above), asNew.GetPixel(x, above)) << x;
            if (size_t(x) < Case.Row.size()) {
                EXPECT_EQ(asNew.GetPixel(x, above), Case.Row[size_t(x)]) << x;
            }
        }
    }
}

TEST_F(Clipboard, PriorityOfTheFormats)
{
    const auto picture = Picture(2, 2, 1);
    const struct {
        const char* Name;
        std::function<void()> Fill;
        TCVClipboardContents Expected;
    } cases[] = {
        {"empty", [&] { System.Clear(); }, ccEmpty},
        {"no formats", [&] { System.SetMimeData(std::make_unique<QMimeData>()); }, ccEmpty},
        {"text only", [&] { System.SetMimeData(ForeignText()); }, ccOther},
        {"image", [&] { System.SetMimeData(ForeignPicture(*picture)); }, ccBitmap},
        {"private block only", [&] { System.SetMimeData(PrivateBlock("")); }, ccCanvello},
        {"own copy", [&] { Clip.CopyBitmap(picture.get(), -1); }, ccCanvello},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Fill();
        EXPECT_EQ(Clip.GetPriorityFormat(), c.Expected);
        EXPECT_EQ(Clip.HasPicture(), c.Expected >= ccCanvello);
    }
    Clip.Clear();
    EXPECT_EQ(Clip.GetPriorityFormat(), ccEmpty);

    // Nothing to paste: the bitmap is left alone.
    System.SetMimeData(ForeignText());
    TBitmap untouched(3, 3);
    TColor tag = 42;
    Clip.PasteBitmap(&untouched, tag);
    EXPECT_EQ(untouched.Width(), 3);
    EXPECT_EQ(tag, 42);
}

TEST_F(Clipboard, ABadPrivateBlockHoldsNoPictures)
{
    const QByteArray blocks[] = {QByteArray(), QByteArray("\x01\x00\x00", 3),
                                 QByteArray("\x02\x00\x00\x00\x01\x00\x00\x00\x0b\x00\x00\x00junk", 16),
                                 QByteArray("\xff\xff\xff\xff", 4)};
    for (const QByteArray& block : blocks) {
        SCOPED_TRACE(block.toHex().toStdString());
        System.SetMimeData(PrivateBlock(block));
        EXPECT_TRUE(Clip.HasPicture());
        EXPECT_EQ(PasteError(Clip), "Bitmap image is not valid") << "the messages of Edit > Paste";
        EXPECT_TRUE(History(Clip).empty());
        Copy(0x00AA00);
        EXPECT_EQ(Colours(Clip), (std::vector<TColor>{0x00AA00})) << "a fresh history";
    }
}

TEST_F(Clipboard, AFailedCopyLeavesTheClipboardAsItWas)
{
    Copy(0xAA0000);
    const QMimeData* before = System.MimeData();
    TBitmap empty;
    EXPECT_THROW(Clip.CopyBitmap(&empty, -1), EInvalidGraphic);
    EXPECT_EQ(System.MimeData(), before);
    EXPECT_EQ(Colours(Clip), (std::vector<TColor>{0xAA0000}));
    EXPECT_EQ(Notices(), 1);
}

// ---- Deleting and promoting ----------------------------------------------------------------------------
TEST_F(Clipboard, DeleteItem)
{
    Copy(0xA00000, 1);
    Copy(0x00B000, 2);
    Copy(0x0000C0, 3);
    const std::vector<TItem> all = History(Clip);
    ASSERT_EQ(all.size(), 3u);

    auto images = [&] { return dynamic_cast<const TCVClipboardData&>(*System.MimeData()).Images(); };
    const std::shared_ptr<TClipboardImageMaker> made = images();
    Clip.DeleteItem(all[1].ID);
    EXPECT_EQ(Colours(Clip), (std::vector<TColor>{0x0000C0, 0xA00000}));
    EXPECT_TRUE(SamePixels(*ImageData(System.MimeData()), *Picture(4, 3, 0x0000C0)));
    EXPECT_EQ(images(), made) << "the newest picture stays, and so do the files made of it";

    Clip.DeleteItem(all[0].ID);
    EXPECT_EQ(History(Clip), (std::vector<TItem>{all[2]}));
    EXPECT_TRUE(SamePixels(*ImageData(System.MimeData()), *Picture(4, 3, 0xA00000)))
        << "other programs now paste the new newest";
    EXPECT_NE(images(), made);

    // An id that is not in the history (a viewer showing an old state) keeps the other pictures.
    const int notices = Notices();
    Clip.DeleteItem(0xBADu);
    EXPECT_EQ(History(Clip), (std::vector<TItem>{all[2]}));
    EXPECT_EQ(Notices(), notices);

    Clip.DeleteItem(all[2].ID);
    EXPECT_EQ(Clip.GetPriorityFormat(), ccEmpty) << "deleting the only item empties the clipboard";
}

TEST_F(Clipboard, DeletingAnotherProgramsPictureEmptiesTheClipboard)
{
    System.SetMimeData(ForeignPicture(*Picture(2, 2, 7)));
    Clip.DeleteItem(TCVClipboardStream::ForeignItemID);
    EXPECT_EQ(Clip.GetPriorityFormat(), ccEmpty);

    // Without a history, other ids change nothing.
    System.SetMimeData(ForeignPicture(*Picture(2, 2, 7)));
    Clip.DeleteItem(5000);
    Clip.PromoteItem(5000);
    EXPECT_EQ(Clip.GetPriorityFormat(), ccBitmap);
}

TEST_F(Clipboard, PromoteItem)
{
    Copy(0xA00000, 1);
    Copy(0x00B000, 2);
    Copy(0x0000C0, 3);
    const std::vector<TItem> all = History(Clip);
    const QMimeData* before = System.MimeData();
    const int notices = Notices();

    // The newest, and an unknown id: the clipboard stays as it is.
    Clip.PromoteItem(all[0].ID);
    Clip.PromoteItem(0xBADu);
    EXPECT_EQ(System.MimeData(), before);
    EXPECT_EQ(Notices(), notices);

    Clip.PromoteItem(all[2].ID);
    EXPECT_EQ(History(Clip), (std::vector<TItem>{all[2], all[0], all[1]}));
    EXPECT_TRUE(SamePixels(*ImageData(System.MimeData()), *Picture(4, 3, 0xA00000)));
    TBitmap pasted;
    TColor tag = 0;
    Clip.PasteBitmap(&pasted, tag);
    EXPECT_EQ(tag, 1);
}

// ---- Enumeration ---------------------------------------------------------------------------------------
TEST_F(Clipboard, EnumItemsStopsWhenAskedAndReportsFailures)
{
    Copy(0xA00000);
    Copy(0x00B000);
    int calls = 0;
    Clip.EnumItems([&](uint32_t, TBitmap&, TColor, bool& Continue) {
        ++calls;
        Continue = false;
    });
    EXPECT_EQ(calls, 1);
    Clip.EnumItems(nullptr);

    std::vector<std::string> shown;
    const auto saved = EventExceptionHandler;
    EventExceptionHandler = [&](QWidget*, const std::string& Message) { shown.push_back(Message); };
    calls = 0;
    Clip.EnumItems([&](uint32_t, TBitmap&, TColor, bool&) {
        ++calls;
        throw Exception("Item index 0 out of bounds");
    });
    EventExceptionHandler = saved;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"ENumCVClipboardItems errorItem index 0 out of bounds"}));
}

// ---- Listeners -----------------------------------------------------------------------------------------
TEST_F(Clipboard, ListenersHearEveryChangeInOrder)
{
    TListener second("second", Journal);
    Clip.AddListener(&second);
    Clip.AddListener(&Listener); // no duplicate check: told twice
    Copy(1);
    EXPECT_EQ(Journal, (std::vector<std::string>{"main", "second", "main"}));

    Journal.clear();
    Clip.RemoveListener(&Listener); // the first occurrence only
    Clip.Clear();
    EXPECT_EQ(Journal, (std::vector<std::string>{"second", "main"}));

    Journal.clear();
    Clip.SetActive(false);
    EXPECT_FALSE(Clip.Active());
    EXPECT_FALSE(Clip.Watcher().Active);
    Copy(2);
    EXPECT_TRUE(Journal.empty());
    Clip.SetActive(true);
    System.SetMimeData(ForeignText());
    EXPECT_EQ(Journal, (std::vector<std::string>{"second", "main"}));
}

TEST_F(Clipboard, ListenersMayGoAwayWhileListening)
{
    auto gone = std::make_unique<TListener>("gone", Journal);
    Clip.AddListener(gone.get());
    TListener third("third", Journal);
    Clip.AddListener(&third);
    gone.reset(); // destroyed without RemoveListener
    // A listener that leaves when told: the others of this round are still told.
    Listener.OnHear = [&] { Clip.RemoveListener(&Listener); };
    Copy(1);
    EXPECT_EQ(Journal, (std::vector<std::string>{"main", "third"}));
    Journal.clear();
    Copy(2);
    EXPECT_EQ(Journal, (std::vector<std::string>{"third"}));
}

// ---- Selections ----------------------------------------------------------------------------------------
// A selection copies through the adapter, or hands over its own picture when it is about to end: the
// clipboard then keeps that very picture, which neither the selection's end nor its later changes (once
// it has taken a picture of its own again) can alter.
TEST_F(Clipboard, SelectionsCopyThroughTheAdapter)
{
    enum TAfter { aNothing, aSelectionEnds, aSelectionChanges };
    struct Case {
        const char* Name;
        bool Share;
        TAfter After;
    } cases[] = {
        {"copied", false, aNothing},
        {"copied, then the selection changes", false, aSelectionChanges},
        {"shared, then the selection ends", true, aSelectionEnds},
        {"shared, then the selection takes its own picture and changes", true, aSelectionChanges},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCVSelectionClipboard adapter(Clip);
        SetSelectionClipboard(&adapter);
        TBitmap parent(10, 10);
        // A picture with a one-pixel border in the transparent colour: the selection trims and masks it.
        auto picture = Picture(5, 5, 0x00FF00);
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 4; ++x)
                picture->SetPixelColor(x, y, 0x0000FF + x * 16 + y);
        auto selection = TBitmapPictureSelection::CreateSelection(&parent, picture.get(), TPoint{2, 2}, 0x00FF00);
        TBitmap copied;
        CopyBitmap(selection->Picture(), copied);
        const bool done = selection->CopyToClipboard(c.Share);
        SetSelectionClipboard(nullptr);
        ASSERT_TRUE(done);
        const std::vector<TCVClipboard::TItemInfo> infos = Clip.ItemInfos();
        ASSERT_FALSE(infos.empty());
        const uint32_t id = infos.front().ItemID;
        {
            const std::shared_ptr<const TBitmap> kept = Clip.ItemPicture(id);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept.get() == &selection->Picture(), c.Share);
        }
        // Nothing else holds the picture now: a shared one has the clipboard as its only other owner.
        if (c.After == aSelectionEnds) {
            selection.reset();
        } else if (c.After == aSelectionChanges) {
            selection->OwnPicture();
            EXPECT_NE(Clip.ItemPicture(id).get(), &selection->Picture());
            EXPECT_TRUE(SamePixels(selection->Picture(), copied));
            selection->Negative();
        }
        TBitmap pasted;
        TColor tag = 0;
        Clip.PasteBitmap(&pasted, tag);
        EXPECT_EQ(tag, 0x00FF00);
        EXPECT_TRUE(SamePixels(pasted, copied));
        const std::shared_ptr<const TBitmap> kept = Clip.ItemPicture(id);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(SamePixels(*kept, copied));
    }
}

// What other programs paste of a see-through selection copied with Ctrl+C: a PNG fully transparent
// exactly where the selection is clear (its transparent colour; outside a free-form shape) and opaque
// in the selection's own colours elsewhere, whatever other colours the picture has; a selection
// without transparency goes out opaque. The BMP and the private item keep the transparent colour in
// the clear pixels. That PNG alone, pasted into a picture, is see-through again in the same shape.
TEST_F(Clipboard, ASeeThroughSelectionGoesToOtherProgramsSeeThrough)
{
    TCVSelectionClipboard adapter(Clip);
    SetSelectionClipboard(&adapter);
    struct TRestore {
        ~TRestore() { SetSelectionClipboard(nullptr); }
    } restore;
    const QRgb clear = qRgba(0, 0, 0, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
    // 6 x 5, its left column fully transparent (trimmed away), three more clear pixels inside, a
    // partly transparent one (laid on white, opaque) and Extra at (5, 4).
    const auto transparentPicture = [&](QRgb Extra) {
        QImage image(6, 5, QImage::Format_ARGB32);
        image.fill(blue);
        for (int y = 0; y < 5; ++y)
            image.setPixel(0, y, clear);
        for (const auto& [x, y] : {std::pair{3, 2}, std::pair{4, 2}, std::pair{5, 0}})
            image.setPixel(x, y, clear);
        image.setPixel(2, 3, qRgba(255, 0, 0, 100));
        image.setPixel(1, 1, qRgb(1, 0, 0));
        image.setPixel(5, 4, Extra);
        return image;
    };
    // The parent: a pattern holding black and the next colours up, so that a colour of their own
    // for the clear pixels is none of those.
    const auto parentPicture = [] {
        auto b = std::make_unique<TBitmap>(16, 12, pf24bit);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                b->SetPixelColor(x, y, RGB(uint8_t((x * 3 + y) % 5), uint8_t(y % 3), uint8_t(x % 2 * 200)));
        return b;
    };
    struct TMade {
        std::unique_ptr<TPictureSelection> Selection;
        std::unique_ptr<TBitmap> Origin = std::make_unique<TBitmap>(); // what the unclear pixels show, at Offset
        TPoint Offset;
    };
    // A picture with transparency pasted at (3, 2) from another program, as Paste into Picture does.
    const auto pasted = [&](QImage Image, TBitmap& Parent) {
        auto data = std::make_unique<QMimeData>();
        data->setImageData(Image);
        System.SetMimeData(std::move(data));
        TMade made;
        TBitmap picture;
        TColor tag = -1;
        Clip.PasteBitmap(made.Origin.get(), tag); // laid on white
        made.Offset = {3, 2};
        Clip.PasteBitmap(&picture, tag, true);
        made.Selection = TBitmapPictureSelection::CreateSelection(&Parent, &picture, made.Offset, tag);
        return made;
    };
    const auto freehand = [&](TColor Transparent, TBitmap& Parent) {
        TMade made;
        made.Origin->Assign(&Parent);
        TFreehandPoints points;
        for (const TPoint& p : {TPoint{2, 1}, TPoint{13, 3}, TPoint{9, 11}, TPoint{1, 8}})
            points.Add(p);
        made.Selection = TFreehandPictureSelection::CreateSelection(&Parent, points, clWhite, Transparent);
        return made;
    };
    const struct {
        const char* Name;
        std::function<TMade(TBitmap& Parent)> Make;
        int Clear; // pixels, -1: some, not counted here
        TColor Tag; // the transparent colour, -1: not checked
    } Cases[] = {
        {"a pasted picture whose clear pixels are black", [&](TBitmap& P) { return pasted(transparentPicture(blue), P); },
         3, 0x000000},
        {"a pasted picture with black of its own", [&](TBitmap& P) { return pasted(transparentPicture(black), P); }, 3,
         0x000002},
        {"a free-form selection", [&](TBitmap& P) { return freehand(-1, P); }, -1, -1},
        {"a free-form selection with a transparent colour in it", [&](TBitmap& P) { return freehand(RGB(1, 1, 0), P); },
         -1, RGB(1, 1, 0)},
        {"a plain rectangle", [&](TBitmap& P) {
             TMade made;
             made.Origin->Assign(&P);
             made.Selection = TRectPictureSelection::CreateSelection(&P, {4, 3, 11, 9}, clWhite, -1);
             return made;
         }, 0, -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto parent = parentPicture();
        TMade made = Case.Make(*parent);
        TPictureSelection& selection = *made.Selection;
        const TBitmap& picture = selection.Picture();
        const TBool2DArray* mask = selection.Mask();
        const bool seeThrough = mask != nullptr;
        if (Case.Tag >= 0) {
            EXPECT_EQ(selection.TransparentColour(), Case.Tag);
        }
        ASSERT_TRUE(selection.CopyToClipboard(true));

        const QByteArray png = System.MimeData()->data("image/png");
        const QImage seen = QImage::fromData(png, "PNG");
        ASSERT_EQ(seen.size(), QSize(picture.Width(), picture.Height()));
        EXPECT_EQ(seen.hasAlphaChannel(), seeThrough);
        int clearSeen = 0, opaqueSeen = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const QRgb p = seen.pixel(x, y);
                if (mask && mask->Row(y)[x]) {
                    clearSeen += qAlpha(p) == 0;
                    continue;
                }
                const TColor want = made.Origin->GetPixel(selection.Bounds().Left - made.Offset.X + x,
                                                         selection.Bounds().Top - made.Offset.Y + y);
                opaqueSeen += p == qRgb(GetRValue(want), GetGValue(want), GetBValue(want));
            }
        int masked = 0;
        for (int y = 0; mask && y < mask->Height; ++y)
            masked += int(std::count(mask->Row(y), mask->Row(y) + mask->Width, true));
        EXPECT_EQ(clearSeen, masked) << "clear pixels of the PNG";
        EXPECT_EQ(opaqueSeen, picture.Width() * picture.Height() - masked) << "opaque pixels in their colours";
        if (Case.Clear >= 0) {
            EXPECT_EQ(masked, Case.Clear);
        } else {
            EXPECT_GT(masked, 0);
        }
        // The BMP and the private item as before: the picture itself, the transparent colour in it.
        EXPECT_EQ(System.MimeData()->data("image/bmp"), EncodeClipboardBMP(picture));
        TBitmap own;
        TColor ownTag = 7;
        Clip.PasteBitmap(&own, ownTag);
        EXPECT_EQ(ownTag, seeThrough ? selection.TransparentColour() : -1);
        EXPECT_TRUE(SamePixels(own, picture));

        // The PNG alone, as another program offers it back (Qt's clipboard gives its decoded image
        // beside it), pasted into a picture.
        auto back = std::make_unique<QMimeData>();
        back->setData("image/png", png);
        back->setImageData(seen);
        System.SetMimeData(std::move(back));
        TBitmap again;
        TColor againTag = 7;
        Clip.PasteBitmap(&again, againTag, true);
        EXPECT_EQ(againTag >= 0, seeThrough);
        auto other = parentPicture();
        const auto repasted = TBitmapPictureSelection::CreateSelection(other.get(), &again, {0, 0}, againTag);
        ASSERT_EQ(repasted->HasMask(), seeThrough);
        ASSERT_TRUE(SamePixels(repasted->Picture(), again));
        ASSERT_EQ(repasted->Picture().Width(), picture.Width());
        ASSERT_EQ(repasted->Picture().Height(), picture.Height());
        int differing = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const bool wasClear = mask && mask->Row(y)[x], isClear = seeThrough && repasted->Mask()->Row(y)[x];
                differing += wasClear != isClear || (!isClear && again.GetPixel(x, y) != picture.GetPixel(x, y));
            }
        EXPECT_EQ(differing, 0);
    }
}

// ---- The desktop's clipboard ---------------------------------------------------------------------------
class DesktopClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        InitCVClipboard();
    }
    void TearDown() override
    {
        DoneCVClipboard();
        QGuiApplication::clipboard()->clear();
    }
};

TEST_F(DesktopClipboard, InitInstallsTheProgramsClipboardAndDoneRemovesIt)
{
    ASSERT_NE(CVClipboard, nullptr);
    TCVClipboard* first = CVClipboard;
    InitCVClipboard();
    EXPECT_EQ(CVClipboard, first);
    EXPECT_EQ(CVClipboard->Msg(), WM_CLIPBOARD_CHANGED);
    ASSERT_NE(SelectionClipboard(), nullptr);

    SelectionClipboard()->CopyBitmap(*Picture(3, 3, 0x808080), 0x10);
    TBitmap pasted;
    TColor tag = 0;
    CVClipboard->PasteBitmap(&pasted, tag);
    EXPECT_EQ(tag, 0x10);

    DoneCVClipboard();
    EXPECT_EQ(CVClipboard, nullptr);
    EXPECT_EQ(SelectionClipboard(), nullptr);
}

TEST_F(DesktopClipboard, OtherProgramsSeeTheNewestPictureAndItsChangesReachListeners)
{
    std::vector<std::string> journal;
    TListener listener("main", journal, CVClipboard);
    CVClipboard->AddListener(&listener);

    CVClipboard->CopyBitmap(Picture(6, 4, 0x0000AA).get(), -1);
    CVClipboard->CopyBitmap(Picture(6, 4, 0x00AA00).get(), 3);
    QClipboard* desktop = QGuiApplication::clipboard();
    EXPECT_TRUE(desktop->mimeData()->hasFormat(CVClipboardFormat));
    TBitmap seen;
    seen.AssignQImage(desktop->image());
    EXPECT_TRUE(SamePixels(seen, *Picture(6, 4, 0x00AA00)));
    EXPECT_EQ(Colours(*CVClipboard), (std::vector<TColor>{0x00AA00, 0x0000AA}));
    ASSERT_EQ(listener.Heard.size(), 2u);
    EXPECT_TRUE(listener.Heard[1].HadPicture);

    // Another program copies a picture, then text.
    desktop->setImage(ToQImage(*Picture(2, 3, 0xCC0000)));
    EXPECT_EQ(CVClipboard->GetPriorityFormat(), ccBitmap);
    TBitmap pasted;
    TColor tag = 0;
    CVClipboard->PasteBitmap(&pasted, tag);
    EXPECT_TRUE(SamePixels(pasted, *Picture(2, 3, 0xCC0000)));
    EXPECT_EQ(tag, -1);
    desktop->setText("words");
    EXPECT_EQ(CVClipboard->GetPriorityFormat(), ccOther);
    EXPECT_FALSE(CVClipboard->HasPicture());
    EXPECT_EQ(listener.Heard.size(), 4u);

    CVClipboard->RemoveListener(&listener);
}

} // namespace
