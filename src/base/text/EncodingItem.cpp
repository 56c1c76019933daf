/*
 * Builds one entry of the Encoding menu. The constructor looks up the encoding's translated name
 * and falls back to the IANA name, so the shown name is never empty when a name is given. The
 * automatic entry is an ordinary UTF-8 item renamed to "Automatic". Both comparisons reduce the
 * byte comparison to -1, 0 or 1.
 */
#include "base/text/EncodingItem.h"

#include <cstdio>

#include "base/core/BasicBundle.h"
#include "base/text/StringEncoding.h"

namespace {

const char kAutomatic[] = "Automatic";

int sign(int value)
{
    // Each comparison is 0 or 1, so 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1 and 0 gives 0.
    return (value > 0) - (value < 0);
}

} // namespace

EncodingItem::EncodingItem(uint64_t encoding, std::string encodingName)
    : encoding_(encoding), localizedName_(StringEncoding::localizedName(encoding)), name_(std::move(encodingName))
{
    if (localizedName_.empty())
        localizedName_ = name_;
}

EncodingItem EncodingItem::automatic()
{
    // The encoding stays UTF-8. Only the name and the shown name change, so the entry is
    // recognised by its name alone.
    EncodingItem item(StringEncoding::kUTF8StringEncoding, "utf-8");
    item.setLocalizedName(basicLocalizedString(kAutomatic, "Encoding menu item: detect the encoding"));
    item.setName(kAutomatic);
    return item;
}

bool EncodingItem::isAutomatic() const
{
    // Any item renamed to "Automatic" counts, whatever its encoding.
    return name_ == kAutomatic;
}

int EncodingItem::compare(const EncodingItem& other) const
{
    return sign(name_.compare(other.name_));
}

int EncodingItem::localizedCompare(const EncodingItem& other) const
{
    return sign(localizedName_.compare(other.localizedName_));
}

std::string EncodingItem::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<EncodingItem:" + std::string(address) + ">" + name_ + ":" + localizedName_;
}
