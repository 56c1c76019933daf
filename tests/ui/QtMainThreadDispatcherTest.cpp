/*
 * Checks QtMainThreadDispatcher as the receiver of platform::performOnMainThread. Once it is
 * installed, calls posted from any thread wait for runPostedCalls and then run on the GUI thread
 * in the order they were posted. A dispatcher built on a target QObject drops pending and later
 * calls once that object is deleted, and answers false to a worker waiting on a call. A dispatcher
 * that has been destroyed no longer takes calls, which then stay on platform::mainQueue until it
 * is drained.
 */
#include "ui/QtMainThreadDispatcher.h"

#include "platform/MainQueue.h"
#include "platform/MainThread.h"
#include "ui/QtTestEnvironment.h"

#include <memory>
#include <thread>
#include <vector>

#include <QObject>

namespace {

using uitest::runPostedCalls;

class QtMainThreadDispatcherTest : public uitest::UiTest {
protected:
    void TearDown() override { platform::resetMainThreadWaits(); }
};

TEST_F(QtMainThreadDispatcherTest, RunsCallsFromAnyThreadOnTheGuiThreadInPostingOrder)
{
    QtMainThreadDispatcher dispatcher;
    dispatcher.install();

    // The test body runs on the GUI thread, so its id is the one every call must run on.
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    auto record = [&](int index) {
        order.push_back(index);
        ranOn.push_back(std::this_thread::get_id());
    };

    platform::performOnMainThread([&] { record(0); });
    // The worker is joined before any delivery, so all 202 calls are posted first; the order 0,
    // then 1 to 200 from the worker, then 201 checks that posts from different threads keep one
    // order.
    std::thread worker([&] {
        for (int i = 1; i <= 200; ++i)
            platform::performOnMainThread([&, i] { record(i); });
    });
    worker.join();
    platform::performOnMainThread([&] { record(201); });

    // Even a call made on the GUI thread is posted, not run on the spot.
    EXPECT_TRUE(order.empty()) << "a call ran on the stack that posted it";
    runPostedCalls();

    ASSERT_EQ(order.size(), 202u);
    for (int i = 0; i < 202; ++i)
        EXPECT_EQ(order[i], i);
    for (const std::thread::id id : ranOn)
        EXPECT_EQ(id, gui);
}

TEST_F(QtMainThreadDispatcherTest, CallsBeforeAndAfterTheTargetIsGoneNeverRun)
{
    auto target = std::make_unique<QObject>();
    // Built on an explicit target, unlike the default-constructed dispatcher above.
    QtMainThreadDispatcher dispatcher(target.get());
    dispatcher.install();

    bool pendingRan = false;
    bool lateRan = false;
    platform::performOnMainThread([&] { pendingRan = true; });
    // The target is deleted while the first call is still pending.
    target.reset();
    platform::performOnMainThread([&] { lateRan = true; });
    runPostedCalls();

    EXPECT_FALSE(pendingRan);
    EXPECT_FALSE(lateRan);
}

// Nothing runs the main thread's calls any more, so a worker asking for one
// must not wait for ever.
TEST_F(QtMainThreadDispatcherTest, AWorkerWaitingOnAGoneTargetIsAnsweredFalse)
{
    auto target = std::make_unique<QObject>();
    QtMainThreadDispatcher dispatcher(target.get());
    dispatcher.install();
    target.reset();

    bool answered = true;
    bool ran = false;
    // answered starts true, so a false can only come from performOnMainThreadAndWait; it returns
    // without blocking, which is what lets join finish.
    std::thread worker([&] { answered = platform::performOnMainThreadAndWait([&] { ran = true; }); });
    worker.join();
    // Delivering after the join shows that the call was not left posted to run later either.
    runPostedCalls();

    EXPECT_FALSE(answered);
    EXPECT_FALSE(ran);
}

TEST_F(QtMainThreadDispatcherTest, UninstallingGivesCallsBackToTheMainQueue)
{
    bool ran = false;
    {
        QtMainThreadDispatcher dispatcher;
        dispatcher.install();
    }
    platform::performOnMainThread([&] { ran = true; });
    runPostedCalls();
    // With the dispatcher gone, delivering Qt events runs nothing; the call waits on
    // platform::mainQueue until drain runs it.
    EXPECT_FALSE(ran) << "a destroyed dispatcher still received calls";
    platform::mainQueue().drain();
    EXPECT_TRUE(ran);
}

} // namespace
