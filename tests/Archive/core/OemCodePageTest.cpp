/*
 * Checks the table of code pages by territory against the string-encoding layer, and how a locale,
 * given or taken from the environment, picks one. A locale without an entry falls back to
 * kFormatCodePage. forUserLocale reads LC_ALL, then LC_CTYPE, then LANG, and ignores LC_MESSAGES.
 */
#include "Archive/core/OemCodePage.h"

#include "base/text/StringEncoding.h"

#include "support/ScopedEnvironment.h"

#include <set>

#include <gtest/gtest.h>

TEST(OemCodePage, EveryCodePageIsAnEncodingNamesCanBeReadIn)
{
    // insert answers false in .second for a locale already seen, which is how a duplicate is
    // caught.
    std::set<std::string_view> locales;
    for (const OemCodePage::Entry& entry : OemCodePage::table()) {
        SCOPED_TRACE(entry.locale);
        EXPECT_TRUE(locales.insert(entry.locale).second) << "locale listed twice";
        const uint64_t encoding = StringEncoding::encodingForName(entry.charset);
        // ASSERT ends the whole test, not just this entry, so later entries go unchecked once one
        // charset fails.
        ASSERT_NE(encoding, StringEncoding::kNoStringEncoding) << entry.charset << " has no converter or menu item";
        EXPECT_TRUE(StringEncoding::readsAsciiAsAscii(encoding)) << entry.charset;
    }
    // The fallback page must resolve to an encoding just as the table's pages do.
    EXPECT_NE(StringEncoding::encodingForName(OemCodePage::kFormatCodePage), StringEncoding::kNoStringEncoding);
}

TEST(OemCodePage, TheTerritoryDecidesOnlyWhereItHasAnEntry)
{
    // Goes from locale to page name to encoding to converter, so the test checks the converter
    // actually used rather than how the page is spelled.
    const auto converter = [](std::string_view locale) {
        return StringEncoding::converterName(StringEncoding::encodingForName(OemCodePage::forLocale(locale)));
    };
    // The territory decides: zh_TW and zh_HK share a converter that zh_CN does not.
    EXPECT_EQ(converter("zh_TW"), "windows-950-2000");
    EXPECT_EQ(converter("zh_HK"), "windows-950-2000");
    EXPECT_EQ(converter("zh_CN"), "GBK");
    EXPECT_EQ(converter("ko_KR"), "windows-949-2000");
    EXPECT_EQ(converter("de_AT"), "ibm-850");
    EXPECT_EQ(converter("uk_UA"), "ibm-866");
    // No entry, or no language at all: the format's own code page.
    EXPECT_EQ(converter("en_US"), "ibm-437");
    EXPECT_EQ(converter("zh"), "ibm-437");
    EXPECT_EQ(converter(""), "ibm-437");
}

TEST(OemCodePage, TheUsersCodePageFollowsTheCharacterLocaleNotTheMessagesOne)
{
    {
        // LC_ALL is unset so that it cannot override LC_CTYPE, and LC_MESSAGES names another
        // language to show it has no say.
        testsupport::ScopedEnvironment environment {
            {"LC_ALL", nullptr}, {"LC_CTYPE", "ru_RU.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "C.UTF-8"}};
        EXPECT_EQ(OemCodePage::forUserLocale(), "cp866");
    }
    {
        // With LC_CTYPE unset too, LANG's C.UTF-8 decides, even though the messages are Russian.
        testsupport::ScopedEnvironment environment {
            {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "C.UTF-8"}};
        EXPECT_EQ(OemCodePage::forUserLocale(), OemCodePage::kFormatCodePage);
        // Which is no page of the user's language.
        EXPECT_EQ(OemCodePage::ofUserLanguage(), "");
    }
    // A language with no entry and the POSIX locale both answer no language page and the format's
    // page.
    for (const char* language : {"sw_KE.UTF-8", "POSIX"}) {
        testsupport::ScopedEnvironment environment {{"LC_ALL", language}};
        EXPECT_EQ(OemCodePage::ofUserLanguage(), "") << language;
        EXPECT_EQ(OemCodePage::forUserLocale(), OemCodePage::kFormatCodePage) << language;
    }
    // English, unlike C and POSIX, answers a page of its own.
    testsupport::ScopedEnvironment english {{"LC_ALL", "en_GB.UTF-8"}};
    EXPECT_EQ(OemCodePage::ofUserLanguage(), "cp437");
}
