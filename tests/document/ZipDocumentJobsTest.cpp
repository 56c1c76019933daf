// Jobs: progress on the sheet, one job at a time, closing during a job.

#include "document/DocumentScenario.h"

#include "appcore/Preferences.h"
#include "platform/MainQueue.h"
#include "support/RequiredTool.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace doctest {
namespace {

// A job body that waits until the test lets it go.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> waiting = opened.get_future().share();
    void open() { opened.set_value(); }
    void wait() const { waiting.wait(); }
};

TEST_F(DocumentTest, ProgressShowsThePercentageOfTheTotal)
{
    doc->setTotalSizeWithNum(200);
    doc->progressFinished(50);
    settle();
    EXPECT_EQ(sheet.bottom, "25.0%");
    doc->progressFinished(25);
    settle();
    EXPECT_EQ(sheet.bottom, "37.5%");
    EXPECT_EQ(doc->currentSize(), 75u);
    // A total read before the work may fall short of it.
    doc->progressUpdateCurrentSize(400);
    settle();
    EXPECT_EQ(sheet.bottom, "100.0%");

    doc->setTotalSizeWithNum(0);
    doc->progressFinished(50);
    settle();
    EXPECT_EQ(sheet.bottom, "");
    EXPECT_EQ(doc->currentSize(), 50u);
}

TEST_F(DocumentTest, ReportsOfACancelledJobAreDropped)
{
    Gate cancelled;
    Gate reported;
    doc->startThread([&] {
        doc->setTotalSizeWithNum(200);
        doc->progressFinished(50);
        cancelled.wait();
        doc->progressFinished(50);
        reported.open();
    });
    platform::mainQueue().runUntil([&] { return sheet.bottom == "25.0%"; });
    EXPECT_EQ(sheet.bottom, "25.0%");
    doc->cancelThread();
    cancelled.open();
    reported.wait();
    settle();
    EXPECT_EQ(sheet.bottom, "25.0%");
    EXPECT_EQ(doc->currentSize(), 50u);
}

TEST_F(DocumentTest, ASecondJobStartsWhenTheFirstHasEnded)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "a.zip", {{"a.txt", "a"}});
    Preferences::savegetIsCloseWindowExtractByAppValue(false);
    open(dir / "a.zip");

    Gate gate;
    std::atomic<bool> firstEnded{false};
    doc->startThread([&] {
        gate.wait();
        firstEnded = true;
    }, false);
    doc->unArchive();
    // However long the first job runs, the extraction waits for it.
    platform::mainQueue().runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_TRUE(sheet.events.empty() || sheet.events.back() != "begin");
    gate.open();
    settle();
    EXPECT_TRUE(firstEnded);
    EXPECT_EQ(readFile(dir / "a.txt"), "a");
}

TEST_F(DocumentTest, ClosingDuringAJobWaitsForItsEnd)
{
    Gate gate;
    std::atomic<bool> sawCancel{false};
    doc->startThread([&, self = doc.get()] {
        gate.wait();
        sawCancel = platform::Thread::current().isCancelled();
        self->progressFinished(1);
    });
    std::weak_ptr<ZipDocument> alive = doc;
    doc->close();
    // The window's owner lets go at once; the job keeps the document.
    doc.reset();
    platform::mainQueue().runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(window.closed);
    EXPECT_FALSE(alive.expired());

    gate.open();
    platform::mainQueue().runUntil([&] { return alive.expired(); });
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(window.closed);
    EXPECT_TRUE(alive.expired());
}

} // namespace
} // namespace doctest
