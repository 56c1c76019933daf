#pragma once
// What range items and element items both record: the characters they
// cover, their whole extent and the kind of scanner that made them.

#include <cstdint>

#include "syntax/ICodeRange.h"

class CodeRangedItem : public ICodeRange {
public:
    platform::Range range() const final { return range_; }
    void setRange(platform::Range range) { range_ = range; }
    platform::Range fullRange() const final { return fullRange_; }
    void setFullRange(platform::Range range) { fullRange_ = range; }

    // The kind code of the scanner that made the item.
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }

protected:
    CodeRangedItem(platform::Range range, platform::Range fullRange, int32_t type)
        : range_(range), fullRange_(fullRange), type_(type)
    {
    }

private:
    platform::Range range_;
    platform::Range fullRange_;
    int32_t type_ = 0;
};
