#include "syntax/CodeRangeItem.h"

CodeRangeItem::CodeRangeItem(platform::Range range, int32_t type) : type_(type), range_(range), fullRange_(range) {}

std::shared_ptr<CodeRangeItem> CodeRangeItem::instanceWithRange(platform::Range range, int32_t type)
{
    return std::make_shared<CodeRangeItem>(range, type);
}

CodeRangeItem::~CodeRangeItem()
{
    for (const auto& child : childItems_)
        if (child->parent_ == this)
            child->parent_ = nullptr;
}

void CodeRangeItem::addChild(std::shared_ptr<CodeRangeItem> child)
{
    if (!child || child.get() == this)
        return;
    child->parent_ = this;
    childItems_.push_back(std::move(child));
}

void CodeRangeItem::removeLastObject()
{
    if (childItems_.empty())
        return;
    if (childItems_.back()->parent_ == this)
        childItems_.back()->parent_ = nullptr;
    childItems_.pop_back();
}

std::string CodeRangeItem::description() const
{
    return platform::toString(range_);
}
