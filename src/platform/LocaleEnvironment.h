#pragma once
// The user's locale as the environment gives it, read the way the C library
// reads it, for the parts of the program that follow the user's language
// without switching the process's own locale.

#include <string>
#include <string_view>

namespace platform {

// The locale a category takes: LC_ALL, then the category's own variable
// ("LC_CTYPE", "LC_MESSAGES"), then LANG; the first that is set and not
// empty. Empty when none is.
std::string localeForCategory(const char* categoryVariable);

// The language and territory of a locale value: "de_AT.UTF-8@euro" gives
// "de_AT", "ru" gives "ru". Empty for C, POSIX (with or without a charset)
// and an empty value, which name no language.
std::string localeLanguage(std::string_view locale);

} // namespace platform
