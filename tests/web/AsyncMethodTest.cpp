#include "web/AsyncMethod.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(AsyncMethodTest, AHandlerThatFinishesInTimeAnswersYesOnAnotherThread)
{
    for (uint64_t limit : {uint64_t{1}, uint64_t{9223372}, uint64_t{9223372037}, UINT64_MAX}) {
        SCOPED_TRACE(limit);
        std::thread::id ranOn;
        EXPECT_TRUE(AsyncMethod::instance()->asyncCallMethod([&] { ranOn = std::this_thread::get_id(); }, limit));
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_NE(ranOn, std::thread::id());
    }
}

TEST(AsyncMethodTest, HandlersOfDifferentCallersNeverOverlap)
{
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    auto handler = [&] {
        if (running.fetch_add(1) != 0)
            overlaps++;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        running.fetch_sub(1);
    };
    auto caller = [&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(AsyncMethod().asyncCallMethod(handler, 60));
    };
    std::thread first(caller);
    std::thread second(caller);
    caller();
    first.join();
    second.join();
    EXPECT_EQ(overlaps.load(), 0);
}

// The caller gives up; the handler, started later, still runs and finds
// the wait state it shares with the caller alive.
TEST(AsyncMethodTest, AHandlerOutlivesACallerThatGaveUp)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ran;
    // Occupies the shared queue until released.
    std::thread blocker([&] {
        EXPECT_TRUE(AsyncMethod().asyncCallMethod([&] { released.wait(); }, 60));
    });
    while (AsyncMethod::sharedQueue().operationCount() == 0)
        std::this_thread::yield();

    EXPECT_FALSE(AsyncMethod().asyncCallMethod([&] { ran.set_value(); }, 0));
    release.set_value();
    ran.get_future().wait();
    blocker.join();
}

// A limit counts in thousands of seconds: a handler slower than one second
// is still waited for with a limit of 1.
TEST(AsyncMethodTest, ALimitOfOneOutlastsASecond)
{
    EXPECT_TRUE(AsyncMethod().asyncCallMethod([] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); }, 1));
}

TEST(AsyncMethodTest, AHandlerWaitingOnItsOwnQueueGivesUpAfterTheLimit)
{
    bool inner = false;
    bool innerResult = true;
    EXPECT_TRUE(AsyncMethod().asyncCallMethod(
        [&] { innerResult = AsyncMethod().asyncCallMethod([&] { inner = true; }, 0); }, 60));
    EXPECT_FALSE(innerResult);
    // The inner handler ran after the outer one ended: one more call waits behind it.
    EXPECT_TRUE(AsyncMethod().asyncCallMethod([] {}, 60));
    EXPECT_TRUE(inner);
}

TEST(AsyncMethodTest, CallsOnAQueueOfTheCallersOwnRunThere)
{
    platform::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    std::atomic<int> calls{0};
    EXPECT_TRUE(AsyncMethod().asyncCallMethod([&] { calls++; }, 5, queue));
    EXPECT_EQ(calls.load(), 1);
}

} // namespace
