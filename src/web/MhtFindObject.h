#pragma once
// One pending text replacement in a web-archive part: the range of the
// part's text (UTF-16 indexes) and what replaces it. The part outlives the
// replacement, which lives for one unpacking.

#include "platform/Range.h"

#include <string>

class MhtFile;

class MhtFindObject {
public:
    MhtFindObject(platform::Range range, std::u16string replaceObject, MhtFile* file)
        : range_(range), replaceObject_(std::move(replaceObject)), file_(file)
    {
    }

    platform::Range range() const { return range_; }
    const std::u16string& replaceObject() const { return replaceObject_; }
    MhtFile* file() const { return file_; }

    // "<MhtFindObject:0x...>Range:{5, 3},String:<text at the range>,Replace:<text>"
    std::string description() const;

private:
    platform::Range range_;
    std::u16string replaceObject_;
    MhtFile* file_;
};
