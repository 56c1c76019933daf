#pragma once
// What range items and element items both are: a node of the scanned tree
// that records the characters it covers, its whole extent and the kind of
// scanner that made it. Node is the item class deriving from this one.

#include <cstdint>

#include "syntax/CodeTreeNode.h"
#include "syntax/ICodeRange.h"

template <class Node>
class CodeRangedItem : public ICodeRange, public CodeTreeNode<Node> {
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
    // Last, so that a derived item's small fields fill the room after type_.
    platform::Range range_;
    platform::Range fullRange_;
    int32_t type_ = 0;
};
