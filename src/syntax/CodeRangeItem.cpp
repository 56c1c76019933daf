#include "syntax/CodeRangeItem.h"

CodeRangeItem::CodeRangeItem(platform::Range range, int32_t type) : type_(type), range_(range), fullRange_(range) {}

std::shared_ptr<CodeRangeItem> CodeRangeItem::instanceWithRange(platform::Range range, int32_t type)
{
    return std::make_shared<CodeRangeItem>(range, type);
}

std::string CodeRangeItem::description() const
{
    return platform::toString(range_);
}
