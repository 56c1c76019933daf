/*
 * Checks that ProgressBatch holds byte counts until their sum passes its threshold, then hands
 * that sum to the receiver and starts again from zero. add returns the sum it would report, or 0,
 * and restart sets the held count directly.
 */
#include "Archive/core/ProgressBatch.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Receiver : IActionProgress {
    std::vector<uint64_t> reports;
    void progressFinished(uint64_t bytes) override { reports.push_back(bytes); }
};

} // namespace

TEST(ProgressBatch, ReportsOnlyOnceMoreThanTheThresholdHasGathered)
{
    struct Case {
        std::vector<uint64_t> steps;
        std::vector<uint64_t> reports;
        uint64_t leftOver;
    };
    // Threshold 10: exactly 10 is still gathered; the batch restarts at 0.
    const Case cases[] = {
        {{4, 6}, {}, 10},
        {{4, 6, 1}, {11}, 0},
        {{25}, {25}, 0},
        {{11, 3, 8}, {11, 11}, 0},
        {{0, 0}, {}, 0},
    };
    // Each case runs on a fresh batch and receiver. With {11, 3, 8}, 11 goes out alone, then 3 + 8
    // = 11 goes out too.
    for (const Case& c : cases) {
        ProgressBatch batch(10);
        Receiver receiver;
        for (uint64_t step : c.steps)
            batch.addAndReport(step, &receiver);
        EXPECT_EQ(receiver.reports, c.reports);
        EXPECT_EQ(batch.gathered(), c.leftOver);
    }
}

TEST(ProgressBatch, WithoutAReceiverAFullBatchIsDroppedAndARestartKeepsTheGivenCount)
{
    ProgressBatch batch(10);
    // With no receiver, 20 passes the threshold, is dropped and is not held over.
    batch.addAndReport(20, nullptr);
    EXPECT_EQ(batch.gathered(), 0u);
    batch.restart(9);
    // 9 + 1 = 10 is not over the threshold, so nothing is reported; the next 1 makes 11.
    EXPECT_EQ(batch.add(1), 0u);
    EXPECT_EQ(batch.add(1), 11u);
}
