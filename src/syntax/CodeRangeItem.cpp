#include "syntax/CodeRangeItem.h"

CodeRangeItem::CodeRangeItem(platform::Range range, int32_t type) : type_(type), range_(range), fullRange_(range) {}

std::shared_ptr<CodeRangeItem> CodeRangeItem::instanceWithRange(platform::Range range, int32_t type)
{
    return std::make_shared<CodeRangeItem>(range, type);
}

CodeRangeItem::~CodeRangeItem()
{
    for (const auto& child : children())
        if (child->parent_ == this)
            child->parent_ = nullptr;
}

void CodeRangeItem::addChild(std::shared_ptr<CodeRangeItem> child)
{
    if (!child || child.get() == this)
        return;
    child->parent_ = this;
    if (!childItems_)
        childItems_ = std::make_unique<std::vector<std::shared_ptr<CodeRangeItem>>>();
    childItems_->push_back(std::move(child));
}

void CodeRangeItem::removeLastObject()
{
    if (!childItems_ || childItems_->empty())
        return;
    if (childItems_->back()->parent_ == this)
        childItems_->back()->parent_ = nullptr;
    childItems_->pop_back();
}

const std::vector<std::shared_ptr<CodeRangeItem>>& CodeRangeItem::children() const
{
    static const std::vector<std::shared_ptr<CodeRangeItem>> none;
    return childItems_ ? *childItems_ : none;
}

std::string CodeRangeItem::description() const
{
    return platform::toString(range_);
}
