/*
 * Renders a change as text for Stack::description, with unpaired surrogates shown as U+FFFD.
 */
#include "base/undo/UnDoManagerItem.h"

#include "base/text/Utf16Text.h"

std::string UnDoManagerItem::description() const
{
    return "location=" + std::to_string(location_) + ",length=" + std::to_string(length_) +
           ",replaceString=" + Utf16Text::toUtf8(replaceString_);
}
