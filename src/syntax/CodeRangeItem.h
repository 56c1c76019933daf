#pragma once
// One scanned piece of text (a comment, a quoted string, a keyword) as the
// scanners record it and the painter reads it.

#include "syntax/CodeTreeNode.h"
#include "syntax/CodeRangedItem.h"

#include <cstdint>
#include <memory>
#include <string>

class CodeRangeItem : public CodeRangedItem<CodeRangeItem> {
public:
    // fullRange starts equal to range.
    CodeRangeItem(platform::Range range, int32_t type);
    static std::shared_ptr<CodeRangeItem> instanceWithRange(platform::Range range, int32_t type);


    // The range as "{5, 3}".
    std::string description() const;

private:
};
