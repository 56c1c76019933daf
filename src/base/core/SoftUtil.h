#pragma once
// The application's name, version and identifier from a bundle's
// information dictionary (the main bundle unless a test passes another).

#include <string>

#include "platform/Bundle.h"

namespace SoftUtil {

// The localized display name when present and non-empty, else the
// unlocalized one (empty when absent).
std::string title(const platform::Bundle& bundle = platform::Bundle::mainBundle());
// The short version when present and non-empty, else the build version.
std::string softVersion(const platform::Bundle& bundle = platform::Bundle::mainBundle());
// "<title> v<version>"
std::string soft_title_version(const platform::Bundle& bundle = platform::Bundle::mainBundle());
std::string bundleId(const platform::Bundle& bundle = platform::Bundle::mainBundle());

} // namespace SoftUtil
