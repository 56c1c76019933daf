// The watcher against real folders. Where a test expects no call, it makes a
// change in a second, "sentinel" folder afterwards and waits for that one:
// the kernel reports in order, so any call the first change caused would
// have come by then.

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "FileWatcher/DirectoryWatcher.h"
#include "platform/RunLoop.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Recorder : public DirectoryWatcherDelegate {
public:
    void directoryDidChange(DirectoryWatcher& watcher) override
    {
        ++calls;
        thread = std::this_thread::get_id();
        last = &watcher;
        if (onCall)
            onCall(watcher);
    }
    int calls = 0;
    std::thread::id thread;
    DirectoryWatcher* last = nullptr;
    std::function<void(DirectoryWatcher&)> onCall;
};

void touch(const std::string& path)
{
    std::ofstream(path).put('x');
}

// Runs the thread's loop until done() holds, for at most ten seconds.
bool runUntil(const std::function<bool()>& done)
{
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < deadline)
        platform::RunLoop::current().runUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    return done();
}

class DirectoryWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir / "watched");
        fs::create_directory(dir / "sentinel");
        sentinelWatcher = DirectoryWatcher::watchFolderWithPath(dir / "sentinel", &sentinel);
        ASSERT_TRUE(sentinelWatcher);
    }

    // Returns once every event made before the call has been delivered.
    void flush()
    {
        int before = sentinel.calls;
        touch(dir / ("sentinel/" + std::to_string(++flushes)));
        ASSERT_TRUE(runUntil([&] { return sentinel.calls > before; }));
    }

    testsupport::TempDir dir;
    std::string watched = dir / "watched";
    Recorder sentinel;
    std::unique_ptr<DirectoryWatcher> sentinelWatcher;
    int flushes = 0;
};

TEST_F(DirectoryWatcherTest, CreatedFileCallsOnceOnTheStartingThreadWhileItsLoopRuns)
{
    Recorder recorder;
    std::atomic<bool> watching{false};
    std::atomic<bool> created{false};
    std::thread::id starter;
    DirectoryWatcher* started = nullptr;
    int callsWhileIdle = -1;
    std::thread thread([&] {
        starter = std::this_thread::get_id();
        auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
        started = watcher.get();
        watching = true;
        while (!created)
            std::this_thread::yield();
        callsWhileIdle = recorder.calls;
        runUntil([&] { return recorder.calls > 0; });
    });
    while (!watching)
        std::this_thread::yield();
    touch(watched + "/new");
    created = true;
    thread.join();
    EXPECT_EQ(callsWhileIdle, 0);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.thread, starter);
    EXPECT_NE(started, nullptr);
    EXPECT_EQ(recorder.last, started);
}

TEST_F(DirectoryWatcherTest, EveryKindOfEntryChangeCalls)
{
    touch(watched + "/present");
    touch(dir / "outside");
    fs::create_directory(dir / "outsideFolder");
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"create", [&] { touch(watched + "/created"); }},
        {"delete", [&] { fs::remove(watched + "/present"); }},
        {"rename in", [&] { fs::rename(dir / "outside", watched + "/moved"); }},
        {"rename out", [&] { fs::rename(watched + "/moved", dir / "back"); }},
        {"folder in", [&] { fs::rename(dir / "outsideFolder", watched + "/folder"); }},
        {"rename inside", [&] { fs::rename(watched + "/created", watched + "/renamed"); }},
    };
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    ASSERT_TRUE(watcher);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        int before = recorder.calls;
        change();
        EXPECT_TRUE(runUntil([&] { return recorder.calls > before; }));
    }
}

TEST_F(DirectoryWatcherTest, WritesInsideFilesAndSubfoldersCallNothing)
{
    touch(watched + "/file");
    fs::create_directory(watched + "/sub");
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    ASSERT_TRUE(watcher);
    std::ofstream(watched + "/file", std::ios::app) << "more";
    touch(watched + "/sub/inner");
    flush();
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(DirectoryWatcherTest, ManyChangesBetweenTurnsGiveOneCall)
{
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    for (int i = 0; i < 50; ++i)
        touch(watched + "/f" + std::to_string(i));
    flush();
    EXPECT_EQ(recorder.calls, 1);
}

TEST_F(DirectoryWatcherTest, WhatCannotBeWatchedGivesNoWatcher)
{
    touch(dir / "file");
    Recorder recorder;
    const std::pair<std::string, DirectoryWatcherDelegate*> refused[] = {
        {dir / "missing", &recorder},
        {dir / "file", &recorder},
        {"", &recorder},
        {watched, nullptr},
    };
    for (const auto& [path, delegate] : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DirectoryWatcher::watchFolderWithPath(path, delegate), nullptr);
    }
}

TEST_F(DirectoryWatcherTest, StartTwiceFailsInvalidateTwiceIsHarmlessAndRestartWorks)
{
    Recorder recorder;
    DirectoryWatcher watcher;
    EXPECT_EQ(watcher.delegate(), nullptr);
    watcher.setDelegate(&recorder);
    watcher.setTag(std::string("mine"));
    ASSERT_TRUE(watcher.startMonitoringDirectory(watched));
    EXPECT_FALSE(watcher.startMonitoringDirectory(watched));
    EXPECT_FALSE(watcher.startMonitoringDirectory(dir / "sentinel"));
    watcher.invalidate();
    watcher.invalidate();
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(watcher.startMonitoringDirectory(watched));
    touch(watched + "/again");
    EXPECT_TRUE(runUntil([&] { return recorder.calls == 1; }));
    EXPECT_EQ(std::any_cast<std::string>(watcher.tag()), "mine");
}

TEST_F(DirectoryWatcherTest, NothingArrivesAfterInvalidateEvenWhatWasQueued)
{
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    touch(watched + "/queued");
    watcher->invalidate();
    touch(watched + "/later");
    flush();
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(DirectoryWatcherTest, TwoWatchersOfOneFolderAreCountedApart)
{
    Recorder first;
    Recorder second;
    auto one = DirectoryWatcher::watchFolderWithPath(watched, &first);
    auto two = DirectoryWatcher::watchFolderWithPath(watched, &second);
    ASSERT_TRUE(one && two);
    touch(watched + "/a");
    ASSERT_TRUE(runUntil([&] { return first.calls == 1 && second.calls == 1; }));
    one->invalidate();
    // Each change awaited by itself: a watch removed by mistake would still
    // give one last call (the kernel's notice that it is gone).
    for (const char* name : {"/b", "/c"}) {
        int before = second.calls;
        flush();
        touch(watched + name);
        EXPECT_TRUE(runUntil([&] { return second.calls > before; })) << name;
    }
    flush();
    EXPECT_EQ(first.calls, 1);
}

TEST_F(DirectoryWatcherTest, DelegateMayDestroyItsWatcherDuringTheCall)
{
    Recorder destroyer;
    Recorder other;
    std::unique_ptr<DirectoryWatcher> doomed = DirectoryWatcher::watchFolderWithPath(watched, &destroyer);
    auto survivor = DirectoryWatcher::watchFolderWithPath(watched, &other);
    destroyer.onCall = [&](DirectoryWatcher&) { doomed.reset(); };
    touch(watched + "/a");
    ASSERT_TRUE(runUntil([&] { return destroyer.calls == 1 && other.calls == 1; }));
    EXPECT_EQ(doomed, nullptr);
    touch(watched + "/b");
    EXPECT_TRUE(runUntil([&] { return other.calls == 2; }));
    EXPECT_EQ(destroyer.calls, 1);
}

TEST_F(DirectoryWatcherTest, TwoHundredFoldersAreWatchedAtOnce)
{
    constexpr int Count = 200;
    std::vector<Recorder> recorders(Count);
    std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
    for (int i = 0; i < Count; ++i) {
        std::string folder = dir / ("many" + std::to_string(i));
        fs::create_directory(folder);
        watchers.push_back(DirectoryWatcher::watchFolderWithPath(folder, &recorders[i]));
        ASSERT_TRUE(watchers.back()) << i;
    }
    for (int i = 0; i < Count; ++i)
        touch(dir / ("many" + std::to_string(i) + "/f"));
    EXPECT_TRUE(runUntil([&] {
        return std::all_of(recorders.begin(), recorders.end(), [](const Recorder& r) { return r.calls == 1; });
    }));
}

TEST_F(DirectoryWatcherTest, RemovedFolderCallsAndLeavesOtherWatchesAlone)
{
    touch(watched + "/inside");
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    fs::remove_all(watched);
    EXPECT_TRUE(runUntil([&] { return recorder.calls >= 1; }));
    flush();

    // A folder of the same name watched anew, then the old watcher let go:
    // the watch the kernel dropped is not removed again, so the new one lives.
    fs::create_directory(watched);
    Recorder successor;
    auto next = DirectoryWatcher::watchFolderWithPath(watched, &successor);
    ASSERT_TRUE(next);
    watcher->invalidate();
    touch(watched + "/new");
    EXPECT_TRUE(runUntil([&] { return successor.calls == 1; }));
    ASSERT_TRUE(watcher->startMonitoringDirectory(watched));
}

TEST_F(DirectoryWatcherTest, KernelQueueOverflowStillGivesACall)
{
    int limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    Recorder recorder;
    auto watcher = DirectoryWatcher::watchFolderWithPath(watched, &recorder);
    for (int i = 0; i <= limit + 100; ++i) {
        int fd = ::open((watched + "/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_TRUE(runUntil([&] { return recorder.calls >= 1; }));
    int before = recorder.calls;
    touch(watched + "/after");
    EXPECT_TRUE(runUntil([&] { return recorder.calls > before; }));
}

} // namespace
