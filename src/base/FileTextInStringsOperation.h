#pragma once
// Searches one text of a run and reports its hits to the run.

#include "base/FindTextOperationBase.h"

#include <string_view>

class FileTextInStringsOperation : public FindTextOperationBase {
public:
    // `source` is read in place: it lives in the run's options, which this
    // operation keeps alive.
    FileTextInStringsOperation(IFindText& delegate, std::u16string_view source,
                               std::shared_ptr<const FindTextOptions> options, FindTextTag tag,
                               const platform::Thread* caller = nullptr);

    void main() override;

    std::u16string_view source() const { return source_; }

private:
    std::u16string_view source_;
};
