#include "base/core/BasicBundle.h"

platform::Bundle& basicBundle()
{
    // A function-local static is created once even when two threads ask first.
    static platform::Bundle bundle(
        platform::Bundle::mainBundle().pathForResource("Basic", "bundle").value_or(std::string()));
    return bundle;
}

std::string basicLocalizedString(const std::string& key, const std::string& /*comment*/)
{
    return basicBundle().localizedStringForKey(key, "");
}
