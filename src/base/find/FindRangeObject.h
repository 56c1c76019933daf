#pragma once
// One range as an object of its own, for lists that hold objects.

#include "base/find/FindRange.h"

#include <memory>

class FindRangeObject {
public:
    explicit FindRangeObject(FindRange range) : range_(range) {}

    // Spelled so, as its callers know it.
    static std::shared_ptr<FindRangeObject> instanseWithRange(FindRange range);

    FindRange range() const { return range_; }
    void setRange(FindRange range) { range_ = range; }

private:
    FindRange range_;
};
