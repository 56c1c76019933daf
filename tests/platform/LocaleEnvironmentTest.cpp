/*
 * Checks how platform reads locale settings from the environment: which variable a category takes,
 * and the language part of a locale name.
 */
#include "platform/LocaleEnvironment.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

// One case: the values of LC_ALL, LC_CTYPE and LANG, null for unset, and the locale LC_CTYPE
// should resolve to.
struct CategoryCase {
    const char* all;
    const char* ctype;
    const char* lang;
    const char* expected;
};

} // namespace

TEST(LocaleEnvironment, ACategoryTakesLcAllThenItsOwnVariableThenLang)
{
    const CategoryCase cases[] {
        {"ru_RU.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8"},
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8"},
        {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
        // An empty variable counts as unset, as it does for the C library.
        {"", "", "ja_JP.UTF-8", "ja_JP.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const CategoryCase& test : cases) {
        SCOPED_TRACE(test.expected);
        // LC_MESSAGES is set in every case and never chosen, so another category's variable is
        // shown to be ignored; the last case, all unset, resolves to an empty string.
        testsupport::ScopedEnvironment environment {
            {"LC_ALL", test.all}, {"LC_CTYPE", test.ctype}, {"LANG", test.lang}, {"LC_MESSAGES", "fr_FR.UTF-8"}};
        EXPECT_EQ(platform::localeForCategory("LC_CTYPE"), test.expected);
    }
}

TEST(LocaleEnvironment, TheLanguageDropsTheCharsetAndModifierAndIsNoneForTheCLocale)
{
    const std::pair<const char*, const char*> cases[] {
        {"de_AT.UTF-8@euro", "de_AT"}, {"sr_RS@latin", "sr_RS"}, {"ru", "ru"}, {"zh_TW.Big5", "zh_TW"},
        {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""},
    };
    // The language is what precedes '.' or '@'; the C and POSIX locales, with or without a
    // charset, and an empty name give none.
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(platform::localeLanguage(locale), language) << locale;
}
