#pragma once
// Runs a handler on a queue and waits for it on the caller's thread, at
// most a given limit. Calls without a queue all go to one
// process-wide queue of width 1, so their handlers never overlap.

#include "platform/OperationQueue.h"

#include <cstdint>
#include <functional>
#include <memory>

class AsyncMethod {
public:
    static std::shared_ptr<AsyncMethod> instance();

    // Made on first use and never destroyed, so exit never waits on a
    // handler still running.
    static platform::OperationQueue& sharedQueue();

    // The limit counts in units of this many seconds: callers written for
    // this interface pass 1 to wait up to 1,000 seconds.
    static constexpr int64_t LimitUnitSeconds = 1000;

    // True when the handler finished within `limit` units; false when the
    // limit passed first (the handler still runs to its end later) or the
    // queue could not take it. A limit of 0 answers at once: true only for
    // a handler already done. A limit too large to count saturates: the
    // wait then ends only with the handler. A handler already on the shared
    // queue that calls this without a queue waits out its limit: the new
    // handler starts only after the caller's own ends.
    [[nodiscard]] bool asyncCallMethod(std::function<void()> handler, uint64_t limit);
    [[nodiscard]] bool asyncCallMethod(std::function<void()> handler, uint64_t limit,
                                       platform::OperationQueue& queue);
};
