#pragma once
// Runs the main queue, as the program's event loop would, until no job is
// running and nothing waits; a job that another's end starts is waited for
// too. A test fails when a job never ends.

#include <functional>

#include <gtest/gtest.h>

#include "platform/MainQueue.h"

namespace testsupport {

inline void settleJobs(const std::function<bool()>& busy)
{
    auto& queue = platform::mainQueue();
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(queue.runUntil([&] { return !busy(); })) << "a job never ended";
        queue.drain();
        if (!busy())
            return;
    }
}

} // namespace testsupport
