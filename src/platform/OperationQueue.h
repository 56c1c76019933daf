#pragma once
// Runs operations on threads of its own, at most maxConcurrentOperationCount
// at a time, highest priority first (an operation's priority is read when it
// is added). Each queue owns its threads, so an operation may wait on
// another queue without starving it.

#include "platform/Operation.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class OperationQueue {
public:
    static constexpr int DefaultMaxConcurrentOperationCount = -1; // one per core

    OperationQueue() = default;
    // Cancels what is left and waits for running operations to return.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // Throws std::system_error, the operation not added, when no thread
    // could be started for it.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> block);

    // Marks every queued and running operation cancelled; queued ones never start.
    void cancelAllOperations();
    // Blocks until nothing is queued or running, including operations that
    // running operations add before they return.
    void waitUntilAllOperationsAreFinished();
    size_t operationCount() const;

private:
    void workerLoop();
    size_t widthLocked() const;
    std::shared_ptr<Operation> takeNextLocked();

    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable allDone_;
    // By priority, highest first; equal priorities in the order added (a
    // multimap puts an equal key after those already there).
    std::multimap<int, std::shared_ptr<Operation>, std::greater<int>> pending_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> workers_;
    size_t idleWorkers_ = 0;
    int maxCount_ = DefaultMaxConcurrentOperationCount;
    bool stopping_ = false;
};

} // namespace platform
