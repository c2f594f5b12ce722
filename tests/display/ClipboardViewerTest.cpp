// The clipboard viewer open while another program copies a big picture, or its own history: the main
// window goes on answering the window manager, and the picture then shows at its size.
#include "ClipboardFrame.h"
#include "StreamedPng.h"
#include "WindowManagerTools.h"
#include "XClipboardOwner.h"

#include "shell/CVClipbrd.h"
#include "shell/CVClipbrdRead.h"
#include "shell/CVClipbrdStream.h"
#include "shell/CbViewer.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace streamed_png;

class ClipboardViewerOnTheDisplay : public ClipboardFrameFixture {
protected:
    void TearDown() override
    {
        EndXclip();
        ClipboardFrameFixture::TearDown();
    }
    void EndXclip()
    {
        if (Xclip.state() != QProcess::NotRunning) {
            Xclip.kill();
            Xclip.waitForFinished(3000);
        }
    }
    // Shows the frame and its clipboard viewer.
    TCbViewerForm* OpenViewer()
    {
        StartFrame(QSize(700, 500));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
        Main->Action("ActCbViewerStartStop")->trigger();
        TCbViewerForm* viewer = Main->CbViewer();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
        return viewer;
    }
    // Has xclip offer Png as image/png until another program takes the clipboard.
    void Serve(const QByteArray& Png)
    {
        Xclip.start("xclip", {"-selection", "clipboard", "-quiet", "-t", "image/png", "-i"});
        ASSERT_TRUE(Xclip.waitForStarted(5000)) << "xclip is needed for this test";
        Xclip.write(Png);
        Xclip.closeWriteChannel();
        // All of it handed over: xclip takes the clipboard as soon as it has read it.
        while (Xclip.bytesToWrite() > 0 && Xclip.waitForBytesWritten(10000)) {
        }
    }
    QProcess Xclip;
};

// Asks the window's thread for an answer every Period for Span, from a thread of its own that keeps
// time while the window's thread is held, and keeps how long each answer took; one still unanswered
// when the probe ends counts the time it waited. The answer is an event posted to the window's thread,
// which runs only when that thread's event loop runs: not while it decodes, nor while Qt waits in its
// own loop for a clipboard transfer. Beside the window manager's pings it tells whether a slow answer
// was the window's thread or the way to it through the X server.
class TAnswerProbe {
public:
    using ms = std::chrono::milliseconds;
    TAnswerProbe(QObject* OnWindowThread, ms Period = ms(100), ms Span = ms(6000))
        : FThread([this, OnWindowThread, Period, Span] { Run(OnWindowThread, Period, Span); })
    {
    }
    ~TAnswerProbe()
    {
        if (FThread.joinable())
            FThread.join();
    }
    // Every answer in or given up: the window's thread may wait for the probe now.
    bool Finished() const { return FFinished; }
    std::vector<ms> Times()
    {
        if (FThread.joinable())
            FThread.join();
        return FTimes;
    }

private:
    using clock = std::chrono::steady_clock;
    void Run(QObject* Target, ms Period, ms Span)
    {
        const clock::time_point start = clock::now(), end = start + Span;
        std::vector<std::shared_ptr<std::atomic<int64_t>>> answers;
        std::vector<clock::time_point> sent;
        for (clock::time_point next = start; next < end; next += Period) {
            std::this_thread::sleep_until(next);
            auto answer = std::make_shared<std::atomic<int64_t>>(-1);
            const clock::time_point at = clock::now();
            QMetaObject::invokeMethod(
                Target, [answer, at] { *answer = std::chrono::duration_cast<ms>(clock::now() - at).count(); },
                Qt::QueuedConnection);
            answers.push_back(answer);
            sent.push_back(at);
        }
        // The last ones get a second to come back.
        const clock::time_point last = clock::now() + ms(1000);
        while (clock::now() < last && std::any_of(answers.begin(), answers.end(), [](const auto& A) { return *A < 0; }))
            std::this_thread::sleep_for(ms(5));
        for (size_t k = 0; k < answers.size(); ++k)
            FTimes.push_back(*answers[k] >= 0 ? ms(*answers[k]) : std::chrono::duration_cast<ms>(clock::now() - sent[k]));
        FFinished = true;
    }

    std::vector<ms> FTimes;
    std::atomic<bool> FFinished = false;
    std::thread FThread;
};

// The picture shown at its full size in the viewer.
bool ShowsPictureOf(TCbViewerForm* Viewer, QSize Size)
{
    return Viewer->CbItemImage()->minimumSize() == Size;
}

// Runs the window's thread's event loop, as it runs for a user, until Done (looked at every 5 ms) or
// for 30 s at most. QTest::qWait would sleep 10 ms between its turns, which answers would wait out.
template <class F> void RunEventLoopUntil(F Done)
{
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (Done())
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(30000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The longest of Times, in ms.
long long Longest(const std::vector<std::chrono::milliseconds>& Times)
{
    return Times.empty() ? -1 : std::max_element(Times.begin(), Times.end())->count();
}

} // namespace

// The pings of the window manager are answered at all, and at once, with the viewer open and nothing
// to read: what the test below measures is the program, not the way the answers come back.
TEST_F(ClipboardViewerOnTheDisplay, TheMainWindowAnswersTheWindowManagersPings)
{
    ASSERT_NE(OpenViewer(), nullptr);
    TWindowPinger pinger(Main->winId(), std::chrono::milliseconds(100), std::chrono::milliseconds(1000));
    RunEventLoopUntil([&] { return pinger.Finished(); });
    const auto times = pinger.Times();
    ASSERT_GE(times.size(), 9u);
    EXPECT_LE(Longest(times), 150) << "over " << times.size() << " pings";
}

TEST_F(ClipboardViewerOnTheDisplay, ABigPictureCopiedByAnotherProgramNeverHoldsTheWindow)
{
    const struct {
        const char* Name;
        int W, H, Depth;
        TColourType Type;
        bool Noise; // every pixel its own: a file of 46 MB, fetched in many pieces
    } cases[] = {
        {"6000 x 6000 RGBA", 6000, 6000, 8, ctRGBA, false},
        {"6000 x 4000 16-bit RGBA", 6000, 4000, 16, ctRGBA, false},
        {"2^28 pixels of grey", 16384, 16384, 8, ctGrey, false},
        {"4000 x 3900 of noise", 4000, 3900, 8, ctRGB, true},
    };
    TCbViewerForm* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EndXclip();
        QByteArray png;
        TColor first = RGB(255, 0, 0), last = RGB(0, 0, 255);
        if (c.Noise) {
            QImage noise(c.W, c.H, QImage::Format_RGB888);
            std::mt19937 random(5);
            for (int y = 0; y < c.H; ++y)
                for (uchar* p = noise.scanLine(y); p < noise.scanLine(y) + 3 * c.W; ++p)
                    *p = uchar(random());
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(noise.save(&buffer, "PNG", 100));
            const QRgb a = noise.pixel(0, 0), b = noise.pixel(c.W - 1, c.H - 1);
            first = RGB(qRed(a), qGreen(a), qBlue(a)), last = RGB(qRed(b), qGreen(b), qBlue(b));
        } else {
            TPngSpec spec;
            spec.W = c.W, spec.H = c.H, spec.BitDepth = c.Depth, spec.ColourType = c.Type;
            spec.Background = {40, 80, 120, 255};
            spec.Marks = {{0, 0, {255, 0, 0, 255}}, {c.W - 1, c.H - 1, {0, 0, 255, 255}}};
            png = StreamedPng(spec);
            // Grey takes the red channel.
            if (c.Type == ctGrey)
                first = clWhite, last = clBlack;
        }
        Serve(png);
        // The window manager pings every 0.1 s for 6 s from when the other program has the picture.
        TWindowPinger pinger(Main->winId());
        TAnswerProbe probe(Main.get());
        // The answers come from the window's thread, which runs its event loop until the asking is over.
        RunEventLoopUntil([&] { return pinger.Finished() && probe.Finished(); });
        EXPECT_EQ(CVClipboard->GetPriorityFormat(), ccBitmap) << "the copy came within the 6 s";
        const auto pings = pinger.Times(), asks = probe.Times();
        ASSERT_GE(pings.size(), 59u);
        ASSERT_FALSE(asks.empty());
        std::cout << c.Name << ": longest ping " << Longest(pings) << " ms over " << pings.size()
                  << " pings; longest answer on the window's thread " << Longest(asks) << " ms over " << asks.size()
                  << " asks\n";
        EXPECT_LE(Longest(pings), 150) << "a ping of the window manager";
        EXPECT_LE(Longest(asks), 150) << "an event posted to the window's thread";
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsPictureOf(viewer, QSize(c.W, c.H)); }, 30000))
            << viewer->MessageLabel()->text().toStdString() << "; shown at "
            << viewer->CbItemImage()->minimumSize().width() << " x " << viewer->CbItemImage()->minimumSize().height();
        const TCbTabData* d = viewer->GetTabData(0);
        ASSERT_TRUE(d && d->Bitmap);
        EXPECT_EQ(d->Bitmap->GetPixel(0, 0), first);
        EXPECT_EQ(d->Bitmap->GetPixel(c.W - 1, c.H - 1), last);
    }
}

// Another program holding a history of its own in the program's private type, beside a PNG: the block
// is fetched off the window's thread, so that the window answers the window manager all along, even
// while the program holding it never sends it; then the tabs show its items, or say it did not answer.
TEST_F(ClipboardViewerOnTheDisplay, AnotherProgramsHistoryNeverHoldsTheWindow)
{
    const TColor colours[] = {clRed, clBlue};
    QByteArray block(4, '\0');
    block[0] = char(std::size(colours));
    for (size_t i = 0; i < std::size(colours); ++i) {
        TBitmap picture(3, 2, pf24bit);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                picture.SetPixelColor(x, y, colours[i]);
        TMemoryStream item;
        TCVClipboardStream::EncodeItem(item, uint32_t(40 + i), picture, -1);
        block.append(reinterpret_cast<const char*>(item.Memory()), qsizetype(item.Size()));
    }
    QImage green(5, 4, QImage::Format_RGB32);
    green.fill(qRgb(0, 160, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "PNG"));
    const struct {
        const char* Name;
        TXClipboardOwner::TMode Mode;
        size_t Tabs;
        std::string Message;
    } cases[] = {
        {"an owner that does not answer", TXClipboardOwner::TMode::Silent, 1, kClipboardNoAnswer},
        {"an owner that answers", TXClipboardOwner::TMode::Answer, std::size(colours), ""},
    };
    TCbViewerForm* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TXClipboardOwner owner({{CVClipboardFormat, block}, {"image/png", png}}, c.Mode);
        ASSERT_TRUE(owner.Owns()) << owner.Error();
        TWindowPinger pinger(Main->winId());
        RunEventLoopUntil([&] { return pinger.Finished(); });
        const auto pings = pinger.Times();
        ASSERT_GE(pings.size(), 59u);
        std::cout << c.Name << ": longest ping " << Longest(pings) << " ms over " << pings.size() << " pings\n";
        EXPECT_LE(Longest(pings), 150) << "a ping of the window manager";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !viewer->PictureReader().Reading() && size_t(viewer->ClipboardPages()->count()) == c.Tabs; },
            10000))
            << viewer->ClipboardPages()->count() << " tabs";
        EXPECT_EQ(viewer->MessageLabel()->isVisible(), !c.Message.empty());
        if (!c.Message.empty()) {
            EXPECT_EQ(viewer->MessageLabel()->text().toStdString(), c.Message);
            EXPECT_EQ(owner.Requests("image/png"), 0) << "a program that does not answer is waited for once";
        }
        for (size_t i = 0; c.Message.empty() && i < std::size(colours); ++i) {
            const TCbTabData* d = viewer->GetTabData(int(i));
            ASSERT_TRUE(d && d->Bitmap);
            EXPECT_EQ(d->ItemID, 40 + i);
            EXPECT_EQ(d->Bitmap->GetPixel(2, 1), colours[i]) << i;
        }
    }
}
