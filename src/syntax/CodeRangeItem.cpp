/*
 * Builds range items whose full range starts equal to their range, hands them out shared through
 * instanceWithRange, and describes one by its range's text form.
 */
#include "syntax/CodeRangeItem.h"

CodeRangeItem::CodeRangeItem(platform::Range range, int32_t type) : CodeRangedItem(range, range, type) {}

std::shared_ptr<CodeRangeItem> CodeRangeItem::instanceWithRange(platform::Range range, int32_t type)
{
    return std::make_shared<CodeRangeItem>(range, type);
}

std::string CodeRangeItem::description() const
{
    return platform::toString(range());
}
