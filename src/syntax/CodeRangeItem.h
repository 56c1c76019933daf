#pragma once
// One scanned piece of text (a comment, a quoted string, a keyword) as the
// scanners record it and the painter reads it.

#include "syntax/CodeTreeNode.h"
#include "syntax/ICodeRange.h"

#include <cstdint>
#include <memory>
#include <string>

class CodeRangeItem : public ICodeRange, public CodeTreeNode<CodeRangeItem> {
public:
    // fullRange starts equal to range.
    CodeRangeItem(platform::Range range, int32_t type);
    static std::shared_ptr<CodeRangeItem> instanceWithRange(platform::Range range, int32_t type);

    platform::Range range() const override { return range_; }
    void setRange(platform::Range range) { range_ = range; }
    platform::Range fullRange() const override { return fullRange_; }
    void setFullRange(platform::Range range) { fullRange_ = range; }

    // The kind code of the scanner that made the item.
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }

    // The range as "{5, 3}".
    std::string description() const;

private:
    int32_t type_ = 0;
    platform::Range range_;
    platform::Range fullRange_;
};
