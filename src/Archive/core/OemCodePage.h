#pragma once
// The DOS code page Windows writes names in where it does not write UTF-8
// (a zip entry's name without the UTF-8 flag, an old rar's): the one of the
// language Windows runs in. Raw names are most likely the user's own, or
// from someone who writes the user's language, so on a Windows in the same
// language.

#include <span>
#include <string>
#include <string_view>

namespace OemCodePage {

struct Entry {
    // A language ("ru"), or a language and territory ("zh_TW") where the
    // territory decides.
    std::string_view locale;
    // A charset name that names the code page's converter.
    std::string_view charset;
};

// What the format says a name without the UTF-8 flag is written in. It reads
// every byte, so names in no charset that detection or the user's language
// gives keep apart and come back whole when the user chooses their charset.
inline constexpr std::string_view kFormatCodePage = "ibm-437";

// Every language and territory with a code page of its own.
std::span<const Entry> table();

// The code page of a locale's language and territory ("ru_RU", "zh_TW",
// "de"): its own entry, else its language's, else the format's code page.
std::string forLocale(std::string_view languageAndTerritory);

// The code page of the user's character locale (LC_ALL, LC_CTYPE, LANG);
// the format's code page when it is C, POSIX or unset.
std::string forUserLocale();

// The code page of the user's language when the table has one for it;
// empty for C, POSIX, no locale and languages it does not know.
std::string ofUserLanguage();

// What a name that detection places only as Latin-alphabet text is read in:
// the user's code page when it writes the Latin alphabet (Western, Central
// European, Turkish), else the format's.
std::string latinForUserLocale();

} // namespace OemCodePage
