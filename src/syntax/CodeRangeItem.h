#pragma once
// One scanned piece of text (a comment, a quoted string, a keyword) as the
// scanners record it and the painter reads it.

#include "syntax/ICodeRange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CodeRangeItem : public ICodeRange {
public:
    // fullRange starts equal to range.
    CodeRangeItem(platform::Range range, int32_t type);
    static std::shared_ptr<CodeRangeItem> instanceWithRange(platform::Range range, int32_t type);

    // Children keep a plain pointer back; it is cleared here so none is
    // left pointing at a gone parent.
    ~CodeRangeItem() override;
    CodeRangeItem(const CodeRangeItem&) = delete;
    CodeRangeItem& operator=(const CodeRangeItem&) = delete;

    platform::Range range() const override { return range_; }
    void setRange(platform::Range range) { range_ = range; }
    platform::Range fullRange() const override { return fullRange_; }
    void setFullRange(platform::Range range) { fullRange_ = range; }

    // The kind code of the scanner that made the item.
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }

    // The enclosing item; not owned, null when there is none or it is gone.
    CodeRangeItem* parent() const { return parent_; }

    // Makes this item the child's parent and appends it. A null child is
    // ignored.
    void addChild(std::shared_ptr<CodeRangeItem> child);
    // Empty until the first child.
    const std::vector<std::shared_ptr<CodeRangeItem>>& children() const;
    // Drops the last child (its parent pointer is cleared); nothing when
    // there is none.
    void removeLastObject();

    // The range as "{5, 3}".
    std::string description() const;

private:
    int32_t type_ = 0;
    CodeRangeItem* parent_ = nullptr;
    // Made on the first child: a scan records millions of items, nearly
    // all without children.
    std::unique_ptr<std::vector<std::shared_ptr<CodeRangeItem>>> childItems_;
    platform::Range range_;
    platform::Range fullRange_;
};
