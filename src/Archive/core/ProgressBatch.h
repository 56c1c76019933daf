#pragma once
// Bytes done, handed on in batches: a report makes the receiver hop to the
// main thread, so the small steps of a copy are gathered until more than a
// threshold has come.

#include "base/files/IActionProgress.h"

#include <cstdint>
#include <utility>

class ProgressBatch {
public:
    explicit ProgressBatch(uint64_t threshold) : threshold_(threshold) {}

    // Gathers bytes: the whole batch once more than the threshold has come
    // (a new batch then starts), else 0.
    [[nodiscard]] uint64_t add(uint64_t bytes)
    {
        gathered_ += bytes;
        return gathered_ > threshold_ ? std::exchange(gathered_, 0) : 0;
    }
    // add, a full batch reported to the receiver as finished bytes.
    void addAndReport(uint64_t bytes, IActionProgress* receiver)
    {
        if (const uint64_t batch = add(bytes); batch != 0 && receiver)
            receiver->progressFinished(batch);
    }

    uint64_t gathered() const { return gathered_; }
    void restart(uint64_t gathered = 0) { gathered_ = gathered; }

private:
    uint64_t threshold_;
    uint64_t gathered_ = 0;
};
