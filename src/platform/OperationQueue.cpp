#include "platform/OperationQueue.h"

#include <algorithm>
#include <system_error>

namespace platform {

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    {
        std::unique_lock lock(mutex_);
        allDone_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(mutex_);
    return maxCount_;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(mutex_);
    maxCount_ = count;
}

size_t OperationQueue::widthLocked() const
{
    if (maxCount_ > 0)
        return static_cast<size_t>(maxCount_);
    return std::max(1u, std::thread::hardware_concurrency());
}

void OperationQueue::addOperation(std::function<void()> block)
{
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    std::lock_guard lock(mutex_);
    const int priority = operation->queuePriority();
    const auto added = pending_.emplace(priority, std::move(operation));
    // A worker is only started when no idle one can take the work, and the
    // threads never outnumber the width.
    if (idleWorkers_ == 0 && workers_.size() < widthLocked()) {
        try {
            workers_.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            // The workers there take it in turn; with none, it would wait
            // for ever, so it goes back to the caller.
            if (workers_.empty()) {
                pending_.erase(added);
                throw;
            }
        }
    } else {
        workAvailable_.notify_one();
    }
}

std::shared_ptr<Operation> OperationQueue::takeNextLocked()
{
    const auto first = pending_.begin();
    std::shared_ptr<Operation> next = std::move(first->second);
    pending_.erase(first);
    return next;
}

void OperationQueue::workerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        workAvailable_.wait(lock, [this] {
            return stopping_ || (!pending_.empty() && running_.size() < widthLocked());
        });
        --idleWorkers_;
        if (stopping_)
            return;
        std::shared_ptr<Operation> op = takeNextLocked();
        running_.push_back(op);
        lock.unlock();
        if (!op->isCancelled())
            op->main();
        op->finished_ = true;
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), op));
        if (pending_.empty() && running_.empty())
            allDone_.notify_all();
        // This worker takes the next operation itself at the top of the
        // loop; another is woken only when there is room for a second one
        // (the width grew). Waking one per finished operation made a queue
        // of many small operations mostly context switches.
        else if (pending_.size() > 1 && idleWorkers_ > 0 && running_.size() + 1 < widthLocked())
            workAvailable_.notify_one();
    }
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(mutex_);
    for (auto& [priority, op] : pending_) {
        op->cancel();
        op->finished_ = true;
    }
    pending_.clear();
    for (auto& op : running_)
        op->cancel();
    if (running_.empty())
        allDone_.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(mutex_);
    allDone_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size() + running_.size();
}

} // namespace platform
