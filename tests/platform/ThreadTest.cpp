/*
 * Checks that Thread::current() inside a body is the running Thread, that a cancel before start is
 * seen inside it, and that cancellation and the main-thread flag belong to each thread alone.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

using platform::Thread;

TEST(Thread, BodySeesItsOwnThreadAsCurrent)
{
    Thread* seen = nullptr;
    bool cancelledInside = false;
    Thread worker([&] {
        seen = &Thread::current();
        cancelledInside = Thread::current().isCancelled();
    });
    // Cancelled before start: the body still runs, and it sees the flag.
    worker.cancel();
    worker.start();
    worker.join();
    EXPECT_EQ(seen, &worker);
    EXPECT_TRUE(cancelledInside);
    EXPECT_TRUE(worker.isFinished());
    EXPECT_FALSE(worker.isExecuting());
}

TEST(Thread, CancellingAWorkerLeavesOtherThreadsAlone)
{
    Thread worker([] {});
    worker.cancel();
    EXPECT_FALSE(Thread::current().isCancelled());
    EXPECT_NE(&Thread::current(), &worker);
    EXPECT_TRUE(Thread::isMainThread());

    bool otherMain = true;
    Thread probe([&] { otherMain = Thread::isMainThread(); });
    probe.start();
    probe.join();
    EXPECT_FALSE(otherMain);
}
