/*
 * Builds a one-line description of a pending replacement: its address, its range, the part's text
 * under that range, and the replacement text.
 */
#include "web/MhtFindObject.h"

#include "base/text/Utf16Text.h"
#include "web/MhtFile.h"

#include <cstdio>

std::string MhtFindObject::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    const std::u16string_view text = file_ ? file_->binContentString() : std::u16string_view();
    // The range is clipped so one past the text's end reads nothing beyond it; the printed range
    // stays unclipped.
    const platform::Range shown = platform::clipped(range_, text.size());
    return "<MhtFindObject:" + std::string(address) + ">Range:" + platform::toString(range_)
        + ",String:" + Utf16Text::toUtf8(text.substr(shown.location, shown.length))
        + ",Replace:" + Utf16Text::toUtf8(replaceObject_);
}
