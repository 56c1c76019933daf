#pragma once
// One unit of work for an OperationQueue. Work that runs long polls
// isCancelled() and returns early.

#include <atomic>
#include <functional>

namespace platform {

class Operation {
public:
    virtual ~Operation() = default;

    virtual void main() = 0;

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

    // Higher runs first; equal priorities run in the order they were added.
    int queuePriority() const { return priority_; }
    void setQueuePriority(int priority) { priority_ = priority; }

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    int priority_ = 0;
};

class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override
    {
        if (block_)
            block_();
    }

private:
    std::function<void()> block_;
};

} // namespace platform
