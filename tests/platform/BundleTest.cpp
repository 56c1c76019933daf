/*
 * Tests platform::Bundle. It looks up localized strings in per-language .lproj folders of a
 * temporary bundle and builds the preferred language list from LANGUAGE and LANG. It also compares
 * the main bundle's info dictionary and resources with those of a folder bundle. The tests change
 * process-wide locale variables and set LANG back to C.UTF-8 at the end, so later tests see the
 * plain default.
 */
#include "platform/Bundle.h"

#include "support/TempDir.h"

#include <cstdlib>

#include <gtest/gtest.h>

using platform::Bundle;

TEST(Bundle, LooksUpTheFirstPreferredLanguageThatHasTheKey)
{
    testsupport::TempDir dir;
    dir.write("de.lproj/Localizable.json", R"({"Cancel": "Abbrechen"})");
    // The text contains `)"`, which would end a plain raw string, so the custom delimiter J is
    // needed.
    dir.write("de_AT.lproj/Localizable.json", R"J({"Open": "Öffnen (AT)"})J");
    dir.write("de.lproj/Other.json", R"({"Cancel": "Stopp"})");
    setenv("LANG", "de_AT.UTF-8", 1);
    Bundle bundle(dir.path());
    // "Open" exists only in de_AT and "Cancel" only in de, so each key falls back from de_AT to de
    // on its own.
    EXPECT_EQ(bundle.localizedStringForKey("Open", ""), "Öffnen (AT)");
    EXPECT_EQ(bundle.localizedStringForKey("Cancel", ""), "Abbrechen");
    EXPECT_EQ(bundle.localizedStringForKey("Cancel", "", "Other"), "Stopp");
    // An empty default makes a missing key answer the key itself.
    EXPECT_EQ(bundle.localizedStringForKey("Missing key", ""), "Missing key");
    EXPECT_EQ(bundle.localizedStringForKey("Missing key", "fallback"), "fallback");
    setenv("LANG", "C.UTF-8", 1);
}

TEST(Bundle, PreferredLanguagesComeFromTheLocaleVariables)
{
    setenv("LANGUAGE", "fr_CA:pt", 1);
    setenv("LANG", "zh_CN.UTF-8", 1);
    // Entries from LANGUAGE come before LANG, each is followed by its base language, the encoding
    // suffix is dropped, and "en" comes last.
    EXPECT_EQ(Bundle::preferredLanguages(), (std::vector<std::string>{"fr_CA", "fr", "pt", "zh_CN", "zh", "en"}));
    unsetenv("LANGUAGE");
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(Bundle::preferredLanguages(), std::vector<std::string>{"en"});
}

TEST(Bundle, InfoDictionaryHasBuiltInValuesThatAFolderCanOverride)
{
    Bundle& main = Bundle::mainBundle();
    EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleIdentifier"), "org.coffer.Coffer");
    EXPECT_TRUE(main.pathForResource("Basic", "bundle").has_value());

    testsupport::TempDir dir;
    dir.write("Info.json", R"({"CFBundleShortVersionString": ""})");
    Bundle other(dir.path());
    EXPECT_EQ(other.objectForInfoDictionaryKey("CFBundleShortVersionString"), "");
    EXPECT_FALSE(other.pathForResource("Basic", "bundle").has_value());
    // A bundle with an empty path finds nothing.
    EXPECT_FALSE(Bundle("").pathForResource("Info", "json").has_value());
}
