/*
 * Checks OperationQueue: its width limit, waits that cover operations added while others run,
 * priority then insertion order, cancelling, and waiting on one queue from inside another.
 * orderRun holds the queue's single slot behind a gate so every operation is queued before any
 * runs.
 */
#include "platform/OperationQueue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using platform::OperationQueue;

TEST(OperationQueue, NeverRunsMoreThanItsWidth)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(3);
    std::atomic<int> running{0}, peak{0}, done{0};
    for (int i = 0; i < 40; ++i)
        queue.addOperation([&] {
            // peak is raised with a compare-exchange loop: a failed exchange reloads seen, and the
            // loop ends once seen is at least now, even if another thread raised it first.
            int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
            std::this_thread::yield();
            --running;
            ++done;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 40);
    EXPECT_LE(peak, 3);
    // No operations stay counted after the wait.
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, WaitCoversOperationsAddedByRunningOnes)
{
    OperationQueue queue;
    std::atomic<int> leaves{0};
    std::function<void(int)> spread = [&](int depth) {
        if (depth == 0) {
            ++leaves;
            return;
        }
        for (int i = 0; i < 3; ++i)
            queue.addOperation([&, depth] { spread(depth - 1); });
    };
    queue.addOperation([&] { spread(4); });
    queue.waitUntilAllOperationsAreFinished();
    // Depth 4 with three children each gives 3^4 = 81 leaves, all counted only if the wait
    // includes operations added by running ones.
    EXPECT_EQ(leaves, 81);
}

namespace {

// Queues the named operations with their priorities behind one that holds
// the queue's only thread, then lets them run: the names in the order run.
std::string orderRun(const std::vector<std::pair<int, char>>& added)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::mutex m;
    std::string order;
    // The first operation blocks on gate, holding the only slot while the rest are added with
    // their priorities.
    queue.addOperation([gate] { gate.wait(); });
    for (const auto& [priority, name] : added) {
        // name = name copies the letter into the closure; the mutex guards order against the
        // queue's worker threads.
        auto op = std::make_shared<platform::BlockOperation>([&, name = name] {
            std::lock_guard lock(m);
            order += name;
        });
        op->setQueuePriority(priority);
        queue.addOperation(op);
    }
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();
    return order;
}

} // namespace

TEST(OperationQueue, HigherPriorityRunsFirst)
{
    // Priority 2 first in the order added, b then d, then priority 1, a then c: "bdac".
    EXPECT_EQ(orderRun({{1, 'a'}, {2, 'b'}, {1, 'c'}, {2, 'd'}}), "bdac");
}

TEST(OperationQueue, EqualPrioritiesRunInTheOrderAdded)
{
    // Priority 5 gives b, e; 0 gives a, c, f; -1 gives d: "beacfd".
    EXPECT_EQ(orderRun({{0, 'a'}, {5, 'b'}, {0, 'c'}, {-1, 'd'}, {5, 'e'}, {0, 'f'}}), "beacfd");
}

TEST(OperationQueue, CancelReachesRunningOperationsAndDropsQueuedOnes)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> sawCancel{false};
    platform::Operation* self = nullptr;
    auto running = std::make_shared<platform::BlockOperation>([&, gate] {
        started.set_value();
        gate.wait();
        sawCancel = self->isCancelled();
    });
    // self is set before the operation is added and read only after the gate opens, by which time
    // the cancel has been asked.
    self = running.get();
    std::atomic<bool> ranQueued{false};
    auto queued = std::make_shared<platform::BlockOperation>([&] { ranQueued = true; });
    queue.addOperation(running);
    queue.addOperation(queued);
    // Waiting for started makes sure running is in progress and queued still waits when
    // cancelAllOperations is called.
    started.get_future().wait();
    queue.cancelAllOperations();
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(ranQueued);
    EXPECT_TRUE(queued->isCancelled());
    // The dropped operation never ran, yet ends both cancelled and finished.
    EXPECT_TRUE(queued->isFinished());
}

TEST(OperationQueue, AnOperationMayWaitOnAnotherQueue)
{
    OperationQueue outer, inner;
    outer.setMaxConcurrentOperationCount(1);
    inner.setMaxConcurrentOperationCount(1);
    std::atomic<int> innerDone{0};
    outer.addOperation([&] {
        for (int i = 0; i < 5; ++i)
            inner.addOperation([&] { ++innerDone; });
        // The outer queue's only operation blocks here, so inner must run its five operations
        // without the outer slot.
        inner.waitUntilAllOperationsAreFinished();
    });
    outer.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(innerDone, 5);
}
