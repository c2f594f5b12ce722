// Reading what another program (xclip) offers on the clipboard over an X connection of our own, on a
// thread of its own: in one piece or in many, whole, and nothing beyond the size asked for.
#include "StreamedPng.h"

#include "platform/XSelection.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

QByteArray RandomBytes(qsizetype Size)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    std::mt19937 random(11);
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

// xclip offering Bytes as image/png on the clipboard, until ended.
class TOffer {
public:
    explicit TOffer(const QByteArray& Bytes)
    {
        FXclip.start("xclip", {"-selection", "clipboard", "-quiet", "-t", "image/png", "-i"});
        EXPECT_TRUE(FXclip.waitForStarted(5000)) << "xclip is needed for this test";
        FXclip.write(Bytes);
        FXclip.closeWriteChannel();
        while (FXclip.bytesToWrite() > 0 && FXclip.waitForBytesWritten(10000)) {
        }
        // xclip owns the selection once it has read all its input.
        EXPECT_TRUE(QTest::qWaitFor([] {
            QProcess targets;
            targets.start("xclip", {"-selection", "clipboard", "-o", "-t", "TARGETS"});
            return targets.waitForFinished(3000) && targets.exitCode() == 0;
        }, 10000));
    }
    ~TOffer()
    {
        FXclip.kill();
        FXclip.waitForFinished(3000);
    }

private:
    QProcess FXclip;
};

// Reads image/png on another thread, as the clipboard viewer does.
std::optional<QByteArray> ReadOnAThread(int64_t MaxBytes, const std::function<bool()>& Stop = nullptr)
{
    std::optional<QByteArray> got;
    std::thread([&] { got = ReadXSelection("CLIPBOARD", "image/png", MaxBytes, Stop); }).join();
    return got;
}

} // namespace

TEST(XSelection, TakesWhatIsOfferedWholeAndNothingBeyondTheSizeAskedFor)
{
    streamed_png::TPngSpec huge;
    huge.W = huge.H = 16384;
    huge.ColourType = streamed_png::ctGrey;
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"a few bytes", "a few bytes"},
        {"in one piece", RandomBytes(100000)},
        {"in many pieces", RandomBytes(46 << 20)},
        {"a PNG of 2^28 pixels", streamed_png::StreamedPng(huge)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOffer offer(c.Bytes);
        const std::optional<QByteArray> all = ReadOnAThread(c.Bytes.size());
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ(all->size(), c.Bytes.size());
        EXPECT_TRUE(*all == c.Bytes);
        EXPECT_FALSE(ReadOnAThread(c.Bytes.size() - 1).has_value());
    }
}

TEST(XSelection, NothingWithoutAnOwnerOrWhenAskedToStop)
{
    EXPECT_FALSE(ReadOnAThread(1 << 20).has_value()) << "no owner";
    TOffer offer(RandomBytes(46 << 20));
    // Stopped before the owner answers: nothing, asked once.
    int asked = 0;
    EXPECT_FALSE(ReadOnAThread(1 << 30, [&] { return ++asked >= 1; }).has_value());
    EXPECT_EQ(asked, 1);
    // Asked to stop once a transfer in pieces may be under way: that transfer is taken to its end, so
    // the owner is free to serve the next reader at once (not after a timeout).
    std::atomic<int> later = 0;
    const std::optional<QByteArray> stopped = ReadOnAThread(1 << 30, [&] { return ++later >= 2; });
    EXPECT_TRUE(!stopped || stopped->size() == 46 << 20);
    EXPECT_EQ(ReadXSelection("CLIPBOARD", "image/png", 1 << 30, nullptr, std::chrono::milliseconds(2000))
                  .value_or(QByteArray())
                  .size(),
              46 << 20);
}
