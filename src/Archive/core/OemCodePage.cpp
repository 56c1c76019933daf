/*
 * Looks up the OEM code page for a locale in a fixed table, trying the full language and territory
 * first and the bare language next. The public functions differ only in their fallback. forLocale
 * and forUserLocale give the format's code page, ofUserLanguage gives an empty string, and
 * latinForUserLocale keeps the user's page only when it is one of the Latin ones.
 */
#include "Archive/core/OemCodePage.h"

#include "platform/LocaleEnvironment.h"

#include <algorithm>
#include <array>

namespace OemCodePage {

namespace {

// Windows' OEM code page per language. Korean and Chinese are Microsoft's
// code pages 949 and 950, which ICU's "cp949" and "cp950" do not name.
constexpr std::array kEntries {
    Entry {"zh_CN", "cp936"},       Entry {"zh_SG", "cp936"},       Entry {"zh_TW", "windows-950"},
    Entry {"zh_HK", "windows-950"}, Entry {"ja", "cp932"},          Entry {"ko", "windows-949"},
    Entry {"ru", "cp866"},          Entry {"uk", "cp866"},          Entry {"be", "cp866"},
    Entry {"de", "cp850"},          Entry {"fr", "cp850"},          Entry {"es", "cp850"},
    Entry {"it", "cp850"},          Entry {"pt", "cp850"},          Entry {"nl", "cp850"},
    Entry {"da", "cp850"},          Entry {"sv", "cp850"},          Entry {"no", "cp850"},
    Entry {"nb", "cp850"},          Entry {"fi", "cp850"},          Entry {"is", "cp850"},
    Entry {"ca", "cp850"},          Entry {"pl", "cp852"},          Entry {"cs", "cp852"},
    Entry {"sk", "cp852"},          Entry {"hu", "cp852"},          Entry {"sl", "cp852"},
    Entry {"hr", "cp852"},          Entry {"ro", "cp852"},          Entry {"el", "cp737"},
    Entry {"tr", "cp857"},          Entry {"he", "cp862"},          Entry {"en", "cp437"},
};

// The Western, Central European and Turkish pages in the table; any other result, cp437 included,
// gives way to the format's page.
constexpr std::array<std::string_view, 3> kLatinCodePages {"cp850", "cp852", "cp857"};

const Entry* find(std::string_view locale)
{
    // An exact, case-sensitive match on the whole key, so "ru" matches but "RU" and "ru_RU" do
    // not.
    const auto found = std::find_if(kEntries.begin(), kEntries.end(),
                                    [&](const Entry& entry) { return entry.locale == locale; });
    return found == kEntries.end() ? nullptr : &*found;
}

// Its own entry, else its language's.
const Entry* entryFor(std::string_view languageAndTerritory)
{
    const Entry* entry = find(languageAndTerritory);
    // Without an underscore, find gives npos and substr keeps the whole string, so the second
    // lookup repeats the first. "pt_BR" falls back to "pt" and cp850, while "zh_MO" falls back to
    // "zh", which has no row.
    return entry ? entry : find(languageAndTerritory.substr(0, languageAndTerritory.find('_')));
}

} // namespace

std::span<const Entry> table()
{
    return kEntries;
}

std::string forLocale(std::string_view languageAndTerritory)
{
    const Entry* entry = entryFor(languageAndTerritory);
    return std::string(entry ? entry->charset : kFormatCodePage);
}

std::string forUserLocale()
{
    return forLocale(platform::localeLanguage(platform::localeForCategory("LC_CTYPE")));
}

std::string ofUserLanguage()
{
    const Entry* entry = entryFor(platform::localeLanguage(platform::localeForCategory("LC_CTYPE")));
    return entry ? std::string(entry->charset) : std::string();
}

std::string latinForUserLocale()
{
    std::string codePage = forUserLocale();
    const bool latin = std::find(kLatinCodePages.begin(), kLatinCodePages.end(), codePage) != kLatinCodePages.end();
    return latin ? codePage : std::string(kFormatCodePage);
}

} // namespace OemCodePage
