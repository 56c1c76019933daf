// The per-thread loop: sources run only inside a run, stop works from any
// thread, and a source may remove itself while it runs.

#include <sys/eventfd.h>
#include <atomic>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::RunLoop;

// An eventfd is read and written eight bytes at a time; each write adds one to its counter and
// makes it readable.
void signal(int fd)
{
    uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

void drain(int fd)
{
    // Reading resets the counter, so the descriptor stops being ready; (void)! discards the result
    // without a warning.
    uint64_t value;
    (void)!read(fd, &value, sizeof value);
}

TEST(RunLoop, ReadySourceRunsOnlyInsideARunAndMayRemoveItself)
{
    RunLoop loop;
    ASSERT_TRUE(loop.isValid());
    platform::UniqueFd event(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    int calls = 0;
    // Declared first so the callback, capturing it by reference, can remove its own source by id.
    std::optional<RunLoop::SourceId> id;
    id = loop.addReadSource(event.get(), [&] {
        ++calls;
        drain(event.get());
        loop.removeSource(*id);
        loop.stop();
    });
    ASSERT_TRUE(id);
    EXPECT_FALSE(loop.addReadSource(event.get(), [] {})) << "one source per descriptor";
    signal(event.get());
    // Ready before any run, yet not called: sources run only inside run or runUntil.
    EXPECT_EQ(calls, 0);
    // runUntil returns true here because the callback stopped the loop long before the ten-second
    // limit.
    EXPECT_TRUE(loop.runUntil(Clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(calls, 1);
    signal(event.get());
    // The source removed itself, so a new signal goes unseen and runUntil returns false once its
    // 20 ms pass.
    EXPECT_FALSE(loop.runUntil(Clock::now() + std::chrono::milliseconds(20)));
    EXPECT_EQ(calls, 1);
}

TEST(RunLoop, StopFromAnotherThreadEndsRun)
{
    RunLoop& loop = RunLoop::current();
    std::atomic<bool> stopAsked = false;
    // stop may come before run begins, so the test only returns if a stop asked early still ends
    // the next run.
    std::thread stopper([&] {
        stopAsked = true;
        loop.stop();
    });
    loop.run();
    EXPECT_TRUE(stopAsked) << "run() returned before anyone asked it to stop";
    stopper.join();
}

TEST(RunLoop, EachThreadHasItsOwnLoop)
{
    RunLoop* mine = &RunLoop::current();
    RunLoop* theirs = nullptr;
    // current() gives each thread its own loop, and the same one on every call within a thread.
    std::thread([&] { theirs = &RunLoop::current(); }).join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine, &RunLoop::current());
}

} // namespace
