/*
 * Makes shared, separately owned FindRangeObject instances from plain ranges.
 */
#include "base/find/FindRangeObject.h"

std::shared_ptr<FindRangeObject> FindRangeObject::instanseWithRange(FindRange range)
{
    return std::make_shared<FindRangeObject>(range);
}

