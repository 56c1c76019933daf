#pragma once
// Searches texts of a run and reports the hits of each to the run, once
// per text searched.

#include "base/find/FindTextOperationBase.h"

#include <string_view>

class FileTextInStringsOperation : public FindTextOperationBase {
public:
    // One text. `source` is read in place: it lives in the run's options,
    // which this operation keeps alive.
    FileTextInStringsOperation(IFindText& delegate, std::u16string_view source,
                               std::shared_ptr<const FindTextOptions> options, FindTextTag tag,
                               const platform::Thread* caller = nullptr);
    // The options' texts first to first + count - 1 in turn (count at least
    // 1, all of them texts with identifiers), each reported under its own
    // identifier; tag() and source() are those of the first. A queued
    // operation per small text cost more than searching it.
    FileTextInStringsOperation(IFindText& delegate, std::shared_ptr<const FindTextOptions> options, size_t first,
                               size_t count, const platform::Thread* caller = nullptr);

    void main() override;

    std::u16string_view source() const { return source_; }

private:
    void search(std::u16string_view source, const FindTextTag& tag);

    std::u16string_view source_;
    // Set for an operation over the options' texts: where they start, how
    // many (0 for the one text source_).
    size_t first_ = 0;
    size_t count_ = 0;
};
