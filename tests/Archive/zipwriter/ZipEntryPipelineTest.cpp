// The pipeline between the workers and the writer: failures reach the
// listener in the order of the items, and an entry whose data could not be
// read still ends as a valid entry.

#include "Archive/zipwriter/ZipEntryPipeline.h"

#include "Archive/zip/ZipTestTools.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"

#include <fcntl.h>

#include <gtest/gtest.h>

using namespace zipcontainer;
using namespace ziptest;

namespace {

// Drives a ZipEntryPipeline over a ZipWriter with 1 and with 8 workers and checks what reaches the
// listener and the archive. RecordingListener turns each failure or skip into a line such as
// "reading one piece", adds up the input bytes reported, and never asks to stop. Items come from
// entry(), with data either held in memory by bytesSource or read through unreadableSource, whose
// descriptor is a folder. The pipeline is fed in order and finished, then destroyed before the
// writer closes, and the runs with different worker counts must produce the same bytes.
struct RecordingListener : ZipEntryListener {
    std::vector<std::string> events;
    std::uint64_t input = 0;

    void entryFailed(Step step, const std::string& name) override
    {
        // Indexed by the Step's integer value, so these names must stay in the enum's order.
        static const char* const steps[] = { "opening", "reading", "writing", "closing" };
        events.push_back(std::string(steps[static_cast<int>(step)]) + " " + name);
    }
    void entrySkipped(const std::string& name) override { events.push_back("skipped " + name); }
    // Only data actually read is reported, so the test expects a.txt's 100000 bytes alone.
    void inputWritten(std::uint64_t bytes) override { input += bytes; }
    bool stopRequested() override { return false; }
};

ZipQueuedItem entry(const std::string& name, std::shared_ptr<ZipEntrySource> source)
{
    ZipQueuedItem item;
    item.name = name;
    item.info.name = bytesOf(name);
    item.source = std::move(source);
    return item;
}

std::shared_ptr<ZipEntrySource> bytesSource(const std::string& bytes)
{
    auto source = std::make_shared<ZipEntrySource>();
    source->bytes = bytes;
    source->size = bytes.size();
    return source;
}

// A folder opened as a file: every read of it fails.
std::shared_ptr<ZipEntrySource> unreadableSource(const std::string& folder, std::uint64_t size)
{
    auto source = std::make_shared<ZipEntrySource>();
    // open() on a folder succeeds read-only, but each read of it fails with EISDIR.
    source->file.reset(::open(folder.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(source->file);
    source->size = size;
    return source;
}

TEST(ZipEntryPipeline, FailedReadsEndTheirEntriesAndAreToldInTheirPlace)
{
    COFFER_REQUIRE_TOOL("unzip");
    testsupport::TempDir dir;
    const std::string text(100000, 't');
    std::string first;
    std::vector<std::string> firstEvents;
    for (unsigned workers : { 1u, 8u }) {
        SCOPED_TRACE(workers);
        const std::string path = dir / ("f" + std::to_string(workers) + ".zip");
        RecordingListener listener;
        {
            ZipWriter writer;
            ASSERT_EQ(writer.open(path), ZipResult::Ok);
            ZipEntryPipeline pipeline(writer, listener, workers);
            pipeline.add(entry("a.txt", bytesSource(text)));
            // A claimed size of 1000 takes the one-piece path; the later 3 * ZipBlockSize one
            // takes the path of several blocks.
            pipeline.add(entry("one piece", unreadableSource(dir.path(), 1000)));
            // A skipped item has no source: it is told to the listener in its place but writes no
            // entry, so five items give four entries.
            ZipQueuedItem skipped;
            skipped.kind = ZipQueuedItem::Kind::Skipped;
            skipped.name = "fifo";
            pipeline.add(skipped);
            pipeline.add(entry("many blocks", unreadableSource(dir.path(), 3 * ZipBlockSize)));
            ZipQueuedItem folder = entry("folder/", nullptr);
            // A folder has no data, and method 0 stores it.
            folder.info.method = 0;
            pipeline.add(folder);
            // finish runs before the writer closes, and the pipeline's scope ends before any
            // check.
            pipeline.finish();
            ASSERT_EQ(writer.close(), ZipResult::Ok);
        }
        EXPECT_EQ(listener.events,
                  (std::vector<std::string> { "reading one piece", "skipped fifo", "reading many blocks" }));
        EXPECT_EQ(listener.input, text.size());

        std::vector<ReadEntry> entries;
        ASSERT_EQ(readArchive(path, "", entries), ZipResult::Ok);
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0].data, text);
        for (const ReadEntry& entry : entries)
            EXPECT_EQ(entry.result, ZipResult::Ok) << textOf(entry.info.name);
        // The two unreadable entries end empty yet still read back as Ok.
        EXPECT_EQ(entries[1].data, "");
        EXPECT_EQ(entries[2].data, "");
        EXPECT_EQ(run("unzip -t " + quote(path)), 0);
        // The 1-worker archive is kept, and the 8-worker one must match it byte for byte.
        if (first.empty())
            first = readFile(path);
        else
            EXPECT_EQ(readFile(path), first);
    }
}

} // namespace
