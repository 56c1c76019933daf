/*
 * Picks the locale variable that governs a category and cuts a locale value down to its language.
 */
#include "platform/LocaleEnvironment.h"

#include <cstdlib>

namespace platform {

std::string localeForCategory(const char* categoryVariable)
{
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"})
        if (const char* value = std::getenv(variable); value && value[0])
            return value;
    return {};
}

std::string localeLanguage(std::string_view locale)
{
    // With no "." or "@", npos keeps the whole value.
    std::string_view language = locale.substr(0, locale.find_first_of(".@"));
    if (language == "C" || language == "POSIX")
        return {};
    return std::string(language);
}

} // namespace platform
