/*
 * Reads the application's name, version and identifier from a bundle's information dictionary.
 * Name and version fall back to a second key when the first is absent or empty.
 */
#include "base/core/SoftUtil.h"

namespace SoftUtil {

namespace {
// Answers first when it is present and non-empty. Otherwise it answers second as it stands, even
// when empty, or an empty string when second is absent.
std::string nonEmptyOr(const std::optional<std::string>& first, const std::optional<std::string>& second)
{
    if (first && !first->empty())
        return *first;
    return second.value_or(std::string());
}
}

std::string title(const platform::Bundle& bundle)
{
    return nonEmptyOr(bundle.localizedInfoValue("CFBundleDisplayName"),
                      bundle.objectForInfoDictionaryKey("CFBundleDisplayName"));
}

std::string softVersion(const platform::Bundle& bundle)
{
    return nonEmptyOr(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"),
                      bundle.objectForInfoDictionaryKey("CFBundleVersion"));
}

std::string soft_title_version(const platform::Bundle& bundle)
{
    // Empty parts still keep the separator: with no version at all this gives "<title> v".
    return title(bundle) + " v" + softVersion(bundle);
}

std::string bundleId(const platform::Bundle& bundle)
{
    return bundle.objectForInfoDictionaryKey("CFBundleIdentifier").value_or(std::string());
}

} // namespace SoftUtil
