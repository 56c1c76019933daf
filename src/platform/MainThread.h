#pragma once
// Calls that must run on the main thread (everything that touches the
// screen) are handed to it through one dispatcher. The application installs
// one that feeds its event loop; without one, calls wait in the main queue
// (MainQueue.h), which tests and headless drivers drain themselves.

#include <functional>

namespace platform {

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    // Queues the call; it runs later on the main thread, in posting order,
    // never on the caller's stack.
    virtual void post(std::function<void()> call) = 0;
};

// Not owned; nullptr goes back to the main queue.
void setMainThreadDispatcher(MainThreadDispatcher* dispatcher);

// Runs the call on the main thread later, in posting order.
void performOnMainThread(std::function<void()> call);

// Runs the call on the main thread and waits until it has run; on the main
// thread it runs at once. A worker gives up waiting when its platform::Thread
// is cancelled or the program quits before the call has started: the call
// then never runs and the answer is false. A call already running is waited
// for, so what it writes is there when this returns true.
[[nodiscard]] bool performOnMainThreadAndWait(std::function<void()> call);

// Ends every wait of performOnMainThreadAndWait, now and later: the program
// is quitting and the main thread will not run them.
void quitMainThreadWaits();
// For tests that quit and go on.
void resetMainThreadWaits();

} // namespace platform
