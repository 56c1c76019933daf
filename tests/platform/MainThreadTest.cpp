/*
 * Checks calls handed to the main thread: a worker waits for its call and sees its effects, a
 * cancel or quit ends the wait without the call ever running, and on the main thread the waiting
 * call runs at once while posted ones keep their order.
 */
#include "platform/MainQueue.h"
#include "platform/MainThread.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(MainThread, AWorkerWaitsForItsCallAndSeesWhatItWrote)
{
    int written = 0;
    std::atomic<bool> answered{false};
    bool ran = false;
    platform::Thread worker([&] {
        ran = platform::performOnMainThreadAndWait([&] { written = 42; });
        answered = true;
    });
    worker.start();
    // The test thread pumps the main queue until the worker reports back; runUntil returning true
    // means the condition was met.
    ASSERT_TRUE(platform::mainQueue().runUntil([&] { return answered.load(); }));
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(written, 42);
}

// A worker blocked on a question must not outlive a cancel or a quit: the
// call it gave up on never runs afterwards.
TEST(MainThread, CancelOrQuitEndsTheWaitAndTheCallNeverRuns)
{
    for (const bool quit : {false, true}) {
        std::atomic<bool> called{false};
        std::atomic<bool> answered{false};
        // ran starts true, so a false afterwards shows the wait really reported failure.
        bool ran = true;
        platform::Thread worker([&] {
            ran = platform::performOnMainThreadAndWait([&] { called = true; });
            answered = true;
        });
        worker.start();
        // The pause gives the worker time to post its call and block before it is cancelled or the
        // waits are quit.
        std::this_thread::sleep_for(20ms);
        if (quit)
            platform::quitMainThreadWaits();
        else
            worker.cancel();
        worker.join();
        // Draining after the join runs anything still queued; called staying false shows the
        // given-up call was dropped, not merely delayed.
        platform::mainQueue().drain();
        // Undoes quitMainThreadWaits before the next round or test waits again.
        platform::resetMainThreadWaits();
        EXPECT_TRUE(answered);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(called) << (quit ? "quit" : "cancel");
    }
}

TEST(MainThread, OnTheMainThreadTheCallRunsAtOnceAndPostsKeepTheirOrder)
{
    std::string order;
    platform::performOnMainThread([&] { order += "a"; });
    // Run inline, "now" lands before "a" and "b", which wait in the queue in post order until the
    // drain: "nowab".
    ASSERT_TRUE(platform::performOnMainThreadAndWait([&] { order += "now"; }));
    platform::performOnMainThread([&] { order += "b"; });
    platform::mainQueue().drain();
    EXPECT_EQ(order, "nowab");
}

} // namespace
