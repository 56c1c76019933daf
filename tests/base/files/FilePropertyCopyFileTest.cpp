/*
 * Checks FilePropertyCopyFile, which copies one file in chunks read on worker threads and written
 * in file order through a reorder cache. A subclass hooks each chunk read, on the reader's thread,
 * to force out-of-order arrival, shrink the source or cancel at a known chunk without timing.
 * Every failure or cancel must leave an existing destination's bytes and the folder's listing as
 * they were, and errors carry the errno of their cause. Further cases cover progress totals,
 * copying onto itself, links as source and destination, and which mode bits survive.
 */
#include "base/files/FilePropertyBase.h"
#include "base/files/FilePropertyCopyFile.h"

#include "Archive/LimitedChild.h"
#include "platform/NotificationCenter.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::listFolder;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Sizes below are stated in this unit, so Chunk - 1, Chunk and Chunk + 1 test each side of a
// boundary.
constexpr uint64_t Chunk = FilePropertyCopyFile::ChunkSize;

class ProgressSum : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override { sum += bytes; }
    // Totals every progress report; the tests expect it to equal the bytes copied.
    std::atomic<uint64_t> sum{0};
};

// A copy whose readers call `hook` just before each read, on their own
// thread; the tests use it to reorder, shrink and cancel without timing.
class HookedCopy : public FilePropertyCopyFile {
public:
    using Hook = std::function<void(HookedCopy&, uint64_t)>;
    HookedCopy(std::string source, std::string destination, Hook hook, IActionProgress* progress = nullptr)
        : FilePropertyCopyFile(std::move(source), std::move(destination), true, false, progress),
          hook_(std::move(hook)) {}
    // Runs just before the reader reads the chunk starting at startPosition; with no hook it does
    // nothing.
    void willReadChunk(uint64_t startPosition) override
    {
        if (hook_)
            hook_(*this, startPosition);
    }

private:
    Hook hook_;
};

// Runs the copy on a platform::Thread, as the document does, so a test can
// cancel the calling thread.
bool executeOnThread(FilePropertyCopyFile& copy, platform::Thread*& thread)
{
    // The pointer is set before start, so a hook running inside the copy can reach the worker and
    // cancel it; it is only used while join waits.
    bool result = false;
    platform::Thread worker([&] { result = copy.execute(); });
    thread = &worker;
    worker.start();
    worker.join();
    return result;
}

} // namespace

TEST(FilePropertyCopyFile, CopiesEverySizeAndReportsEveryByte)
{
    // Empty, one byte, each side of one chunk, just past six chunks, and 5 MiB; each size seeds
    // its own random bytes.
    const uint64_t sizes[] = {0, 1, Chunk - 1, Chunk, Chunk + 1, 6 * Chunk + 1, 5 << 20};
    for (uint64_t size : sizes) {
        TempDir dir;
        const std::string bytes = testsupport::randomBytes(size, static_cast<unsigned>(size));
        const std::string source = dir.write("source", bytes);
        ProgressSum progress;
        FilePropertyCopyFile copy(source, dir / "copy", false, false, &progress);
        EXPECT_TRUE(copy.execute()) << size;
        EXPECT_EQ(readFile(dir / "copy"), bytes) << size;
        // Every byte is reported once: the sum equals the size, and is 0 for the empty file.
        EXPECT_EQ(progress.sum.load(), size);
        EXPECT_EQ(copy.currentWritePosition(), size);
        // Only the two files remain, so no temporary file is left beside the copy.
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"copy", "source"})) << size;
    }
}

TEST(FilePropertyCopyFile, ChunksReadOutOfOrderAreWrittenInFileOrder)
{
    TempDir dir;
    const std::string bytes = testsupport::randomBytes(5 << 20, 7);
    const std::string source = dir.write("source", bytes);
    std::atomic<bool> sawLaterChunkFirst{false};
    // The first chunk's reader holds back until a later chunk waits in the
    // cache: the writer must then wait for the gap to fill.
    HookedCopy copy(source, dir / "copy", [&](HookedCopy& self, uint64_t start) {
        // Only the first chunk's reader waits; the others run freely.
        if (start != 0)
            return;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits until some later chunk sits in the cache, giving up after 20 seconds so that a
        // copy reading strictly in order fails the expectation instead of hanging.
        while (self.cacheDatas() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        sawLaterChunkFirst = self.cacheDatas() > 0;
    });
    ASSERT_TRUE(copy.execute());
    EXPECT_TRUE(sawLaterChunkFirst.load());
    EXPECT_EQ(readFile(dir / "copy"), bytes);
    // After a finished copy every cached chunk has been written out.
    EXPECT_EQ(copy.cacheDatas(), 0u);
}

TEST(FilePropertyCopyFile, FailuresAndCancelsLeaveNoTrace)
{
    struct Case {
        const char* what;
        std::function<std::string(TempDir&)> makeSource; // answers the source path
        HookedCopy::Hook hook;
    };
    platform::Thread* caller = nullptr;
    std::atomic<bool> stopNow{false};
    // Twenty chunks and five bytes, enough that chunks 3 and 4 exist for the hooks to act at.
    const auto bigSource = [](TempDir& dir) { return dir.write("source", testsupport::randomBytes(20 * Chunk + 5, 3)); };
    const auto atChunk = [](uint64_t index, std::function<void(HookedCopy&)> act) {
        return [index, act](HookedCopy& self, uint64_t start) {
            // Acts only in the reader of the chunk that starts at index * Chunk.
            if (start == index * Chunk)
                act(self);
        };
    };
    // Each case fails its own way. A folder, a missing path or a pipe fails from the start. A
    // source cut to 2 * Chunk + 10 bytes just before chunk 3 is read, or to 4 of its 10 bytes,
    // fails mid-copy. The rest cancel at chunk 4 by one of four routes.
    const Case cases[] = {
        {"a folder as source", [](TempDir& dir) { fs::create_directory(dir / "source"); return dir / "source"; }, {}},
        {"a missing source", [](TempDir& dir) { return dir / "missing"; }, {}},
        {"a pipe as source",
         [](TempDir& dir) {
             ::mkfifo((dir / "source").c_str(), 0600);
             return dir / "source";
         },
         {}},
        {"a source that shrinks mid-copy", bigSource,
         atChunk(3, [](HookedCopy& self) { fs::resize_file(self.sourcePath(), 2 * Chunk + 10); })},
        {"a small source that shrinks", [](TempDir& dir) { return dir.write("source", "0123456789"); },
         atChunk(0, [](HookedCopy& self) { fs::resize_file(self.sourcePath(), 4); })},
        {"cancel()", bigSource, atChunk(4, [](HookedCopy& self) { self.cancel(); })},
        {"the cancel notification", bigSource, atChunk(4, [](HookedCopy&) {
             platform::NotificationCenter::defaultCenter().postNotification(FilePropertyCancelNotification);
         })},
        {"a cancelled calling thread", bigSource, atChunk(4, [&caller](HookedCopy&) { caller->cancel(); })},
        {"a stop check that answers true", bigSource, atChunk(4, [&stopNow](HookedCopy&) { stopNow = true; })},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string source = c.makeSource(dir);
        // The destination exists beforehand with known bytes, so a partial write or a stray
        // temporary file would show.
        const std::string destination = dir.write("copy", "the old contents");
        const std::vector<std::string> before = listFolder(dir.path());
        HookedCopy copy(source, destination, c.hook);
        // Reset for each case, since the stop-check case leaves it true.
        stopNow = false;
        copy.setStopCheck([&stopNow] { return stopNow.load(); });
        // Runs on a platform::Thread so the calling-thread case has a thread to cancel.
        EXPECT_FALSE(executeOnThread(copy, caller)) << c.what;
        EXPECT_EQ(readFile(destination), "the old contents") << c.what;
        EXPECT_EQ(listFolder(dir.path()), before) << c.what;
    }
}

TEST(FilePropertyCopyFile, FailedErrorsNameTheCause)
{
    TempDir dir;
    fs::create_directory(dir / "folder");
    FilePropertyCopyFile copy(dir / "folder", dir / "copy", true, false, nullptr);
    EXPECT_FALSE(copy.execute());
    ASSERT_TRUE(copy.lastError());
    // A folder as source is reported with EISDIR.
    EXPECT_EQ(copy.lastError()->code(), EISDIR);
}

TEST(FilePropertyCopyFile, AWriteRefusedByAFullDiskFails)
{
    TempDir dir;
    const std::string source = dir.write("source", testsupport::randomBytes(6 * Chunk + 1, 5));
    const std::string destination = dir.write("copy", "old");
    // The file size limit stands in for a full disk: writes past it fail
    // with EFBIG, in a child so the limit stays there.
    const int answer = testsupport::inLimitedChild(testsupport::fileSizeLimit(3 * Chunk), [&] {
        FilePropertyCopyFile copy(source, destination, true, false, nullptr);
        if (copy.execute())
            return 1;
        return copy.lastError() && copy.lastError()->code() == EFBIG ? 0 : 2;
    });
    EXPECT_EQ(answer, 0);
    // The three-chunk limit lets part of the six chunks be written, yet the old bytes stay and no
    // temporary file remains.
    EXPECT_EQ(readFile(destination), "old");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"copy", "source"}));
}

TEST(FilePropertyCopyFile, SameFileAndExistingDestinations)
{
    TempDir dir;
    const std::string source = dir.write("source", "source bytes");
    dir.write("other", "other bytes");
    fs::create_symlink("source", dir / "link");
    struct Case {
        std::string destination;
        bool overwrite;
        bool copies;
        std::string after; // the destination's bytes afterwards
    } cases[] = {
        {source, true, false, "source bytes"},     // onto itself
        {dir / "link", true, false, "source bytes"}, // onto itself through a link
        {dir / "other", false, false, "other bytes"},
        {dir / "other", true, true, "source bytes"},
    };
    for (const Case& c : cases) {
        // Copying onto the source itself, directly or through a link, fails and leaves it whole;
        // an existing other file is replaced only when overwrite is set.
        EXPECT_EQ(FilePropertyCopyFile::execute(source, c.destination, c.overwrite, false, nullptr), c.copies)
            << c.destination;
        EXPECT_EQ(readFile(c.destination), c.after) << c.destination;
        EXPECT_EQ(readFile(source), "source bytes");
    }
    // Replacing a link replaces the link itself, never what it points to.
    dir.write("target", "target bytes");
    fs::create_symlink("target", dir / "tolink");
    EXPECT_TRUE(FilePropertyCopyFile::execute(source, dir / "tolink", true, false, nullptr));
    EXPECT_FALSE(fs::is_symlink(dir / "tolink"));
    EXPECT_EQ(readFile(dir / "target"), "target bytes");
}

TEST(FilePropertyCopyFile, ALinkAsSourceCopiesWhatItPointsTo)
{
    TempDir dir;
    const std::string bytes = testsupport::randomBytes(3 * Chunk + 17, 9);
    dir.write("data", bytes);
    fs::create_symlink("data", dir / "link");
    // The link is followed: the copy holds the 3 * Chunk + 17 bytes of data, not a link.
    EXPECT_TRUE(FilePropertyCopyFile::execute(dir / "link", dir / "copy", false, false, nullptr));
    EXPECT_EQ(readFile(dir / "copy"), bytes);
}

TEST(FilePropertyCopyFile, ModeKeepsPermissionBitsOnlyUnderTheUmask)
{
    // A fixed umask of 022 makes the expected modes predictable; the old mask is put back at the
    // end.
    const mode_t oldMask = ::umask(022);
    const struct {
        mode_t source, copy;
    } cases[] = {{04755, 0755}, {02750, 0750}, {01777, 0755}, {0640, 0640}, {0600, 0600}};
    // Set-user-ID, set-group-ID and sticky bits are dropped and the umask applies: 01777 becomes
    // 0777 & ~022 = 0755, while 0640 and 0600 pass unchanged.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string source = dir.write("source", "x");
        ::chmod(source.c_str(), c.source);
        EXPECT_TRUE(FilePropertyCopyFile::execute(source, dir / "copy", false, false, nullptr));
        struct stat st {};
        ASSERT_EQ(::stat((dir / "copy").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << c.source;
    }
    ::umask(oldMask);
}
