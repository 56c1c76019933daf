/*
 * Tests EditorUserDefaults, which stores each syntax file's text of extensions, or exact file
 * names, in the user defaults store and builds claim maps from those texts. A save splits the text
 * on ";" and "," and drops blank parts. It refuses parts that another file already claims, texts
 * with no parts and names that are not plain file names, and on any refusal or write failure it
 * leaves the store as it was. Reads skip entries with bad names or non-text values. Removal
 * forgets an entry and then deletes its file. The UserSyntaxHome fixture supplies dir_ and the
 * user folders.
 */
#include "syntax/EditorUserDefaults.h"
#include "syntax/EditorUtils.h"

#include "base/core/BasicBundle.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "syntax/UserSyntaxHome.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace EUD = EditorUserDefaults;
using platform::UserDefaults;

namespace {

class UserSyntax : public UserSyntaxHome {};

// Builds the expected clash message by putting the part in place of the first "%@" in the
// localized format. The last check of the refusal test confirms that "%@" is present.
std::string fileItemExists(const std::string& part)
{
    std::string format = basicLocalizedString("FileItemExists");
    return format.replace(format.find("%@"), 2, part);
}

} // namespace

TEST(EditorUserDefaultsParts, BlankPartsDropAndOthersStayAsWritten)
{
    struct Case {
        const char* text;
        std::vector<std::string> parts;
        const char* joined;
    };
    // Parts keep their own spaces. Only empty or all-whitespace parts drop, and the joined form
    // puts "," between the parts. For example, " js ;  , css" gives " js " and " css", which join
    // as " js , css".
    const Case cases[] = {
        {" js ;  , css", {" js ", " css"}, " js , css"},
        {"a;b,c", {"a", "b", "c"}, "a,b,c"},
        {";,\n\t;", {}, ""},
        {"", {}, ""},
        {"only", {"only"}, "only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EUD::getExtensionsWithExtString(c.text), c.parts);
        EXPECT_EQ(EUD::getExtensionsValidString(c.text), c.joined);
    }
}

TEST_F(UserSyntax, SavedAssignmentsBecomeTrimmedLookUpMaps)
{
    platform::Error error;
    // The stored value is the text exactly as written. The claim maps use trimmed parts, and
    // extensions are lowercased, so " js, CSS ;" claims "js" and "css".
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings(" js, CSS ;", "web.stx", &error));
    ASSERT_TRUE(EUD::saveEditorOnlyFileSyntaxSettings("Makefile; .Profile", "make.stx", &error));

    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"web.stx", " js, CSS ;"}}));
    EXPECT_EQ(EUD::getAllExtensionsToFileName(), (EUD::ClaimMap{{"css", "web.stx"}, {"js", "web.stx"}}));
    // File names keep their case: they are matched exactly.
    EXPECT_EQ(EUD::getAllExtensionsToOnlyFileName(),
              (EUD::ClaimMap{{".Profile", "make.stx"}, {"Makefile", "make.stx"}}));

    // What was written is what a fresh read finds.
    UserDefaults::resetStandardUserDefaults();
    // After the reset, the entry is read back from what was written, not from memory.
    EXPECT_EQ(EUD::getEditorSynaxOnlyFileSettings(), (EUD::Settings{{"make.stx", "Makefile; .Profile"}}));
}

TEST_F(UserSyntax, ClaimedPartsAndEmptyTextsAreRefusedWithNothingStored)
{
    platform::Error error;
    // "bar" is now claimed by other.stx, so each save below for mylang.stx clashes or is empty.
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("bar", "other.stx", &error));

    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"foo, bar", fileItemExists(" bar")},
        {"foo; BAR ", fileItemExists(" BAR ")},
        {" ;, ", basicLocalizedString("Value can not be null")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        error = {};
        EXPECT_FALSE(EUD::saveEditorSyntaxSettings(c.text, "mylang.stx", &error));
        EXPECT_EQ(error, platform::Error(c.message, -1, c.message));
        // Every refused save leaves the stored settings unchanged.
        EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"other.stx", "bar"}}));
    }
    EXPECT_NE(basicLocalizedString("FileItemExists").find("%@"), std::string::npos);
}

TEST_F(UserSyntax, ResavingAndRenamingDoNotClashWithThemselves)
{
    platform::Error error;
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("a, b", "one.stx", &error));
    // A file can claim its own parts again, here "b".
    EXPECT_TRUE(EUD::saveEditorSyntaxSettings("b, c", "one.stx", &error));
    // The fourth argument names the old file. Its claims do not count against this save, and its
    // entry is replaced by the new name.
    EXPECT_TRUE(EUD::saveEditorSyntaxSettings("b, c, d", "two.stx", &error, "one.stx"));
    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"two.stx", "b, c, d"}}));
}

TEST_F(UserSyntax, NamesThatAreNotPlainAreRefusedAndIgnored)
{
    // Empty names, "." and "..", and names with a slash are each refused with code -1, and nothing
    // is stored.
    for (const char* name : {"", ".", "..", "../x.stx", "a/b.stx"}) {
        SCOPED_TRACE(name);
        platform::Error error;
        EXPECT_FALSE(EUD::saveEditorSyntaxSettings("x", name, &error));
        EXPECT_EQ(error.code(), -1);
    }
    EXPECT_FALSE(EUD::getEditorSynaxSettings().has_value());

    // A hand-edited store: bad names and non-text values claim nothing.
    UserDefaults::standardUserDefaults().setObject(
        EUD::kSyntaxSettingsKey, {{"../evil.stx", "js"}, {"num.stx", 5}, {"good.stx", "py"}});
    // Of the hand-written entries, only good.stx claims anything. The parent-path name and the
    // numeric value are skipped.
    EXPECT_EQ(EUD::getAllExtensionsToFileName(), (EUD::ClaimMap{{"py", "good.stx"}}));
    EXPECT_FALSE(EditorUtils::fullNameForSyntaxExtension("../evil.stx").has_value());
}

TEST_F(UserSyntax, SettingsOfTheWrongTypeCountAsAbsent)
{
    // A string where a dictionary belongs reads as absent, and the save below replaces it.
    UserDefaults::standardUserDefaults().setObject(EUD::kOnlyFileSyntaxSettingsKey, "not a dictionary");
    EXPECT_FALSE(EUD::getEditorSynaxOnlyFileSettings().has_value());
    EXPECT_TRUE(EUD::getAllExtensionsToOnlyFileName().empty());
    platform::Error error;
    EXPECT_TRUE(EUD::saveEditorOnlyFileSyntaxSettings("Gemfile", "ruby.stx", &error));
    EXPECT_EQ(EUD::getAllExtensionsToOnlyFileName(), (EUD::ClaimMap{{"Gemfile", "ruby.stx"}}));
}

TEST_F(UserSyntax, TwoClaimsOfOnePartResolveByNameOrder)
{
    UserDefaults::standardUserDefaults().setObject(EUD::kSyntaxSettingsKey,
                                                   {{"b.stx", "x"}, {"c.stx", "y"}, {"a.stx", "X, y"}});
    // "x" is claimed by both b.stx and a.stx (as "X", lowercased), and the later name, b.stx,
    // wins. "y" goes to c.stx over a.stx in the same way.
    EXPECT_EQ(EUD::getAllExtensionsToFileName(), (EUD::ClaimMap{{"x", "b.stx"}, {"y", "c.stx"}}));
    // A filter leaves the refused names' claims out.
    EXPECT_EQ(EUD::getAllExtensionsToFileName([](const std::string& name) { return name == "a.stx"; }),
              (EUD::ClaimMap{{"x", "a.stx"}, {"y", "a.stx"}}));
}

TEST_F(UserSyntax, ASaveThatCannotBeWrittenFailsAndChangesNothing)
{
    platform::Error error;
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("js", "web.stx", &error));
    // A file where the defaults' folder should be: no user can write there.
    const std::string blocker = dir_.write("blocker", "");
    UserDefaults::standardUserDefaults().setPath(blocker + "/defaults.json");
    UserDefaults::standardUserDefaults().setObject(EUD::kSyntaxSettingsKey, {{"web.stx", "js"}});

    error = {};
    // The failed write gives code -1 with a description, and the earlier entry stays.
    EXPECT_FALSE(EUD::saveEditorSyntaxSettings("py", "python.stx", &error));
    EXPECT_EQ(error.code(), -1);
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"web.stx", "js"}}));

    // Forgetting cannot be written either, so the file stays.
    const std::string file = dir_.write("data/coffer/Editor/SyntaxFile/web.stx", "#KEYWORD=A\nx\n");
    // The forgetting is written before the file is deleted, so when that write fails, both the
    // entry and the file remain.
    EUD::removeEditorSyntaxWithFileName("web.stx");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"web.stx", "js"}}));
}

TEST_F(UserSyntax, RemovingForgetsTheAssignmentAndDeletesItsFile)
{
    platform::Error error;
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("js", "web.stx", &error));
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("py", "python.stx", &error));
    const std::string file = dir_.write("data/coffer/Editor/SyntaxFile/web.stx", "");
    // Removal deletes the file and drops the entry, and a fresh read after the reset confirms the
    // drop.
    EUD::removeEditorSyntaxWithFileName("web.stx");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"python.stx", "py"}}));
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(EUD::getEditorSynaxSettings(), (EUD::Settings{{"python.stx", "py"}}));
}

TEST_F(UserSyntax, ClearingDeletesOnlyUnclaimedPlainFiles)
{
    platform::Error error;
    ASSERT_TRUE(EUD::saveEditorSyntaxSettings("js", "kept.stx", &error));
    const std::string kept = dir_.write("data/coffer/Editor/SyntaxFile/kept.stx", "");
    const std::string stray = dir_.write("data/coffer/Editor/SyntaxFile/stray.stx", "");
    const std::string inner = dir_.write("data/coffer/Editor/SyntaxFile/folder/inner.stx", "");
    const std::string outside = dir_.write("outside.stx", "");
    std::filesystem::create_symlink(outside, userFolder() + "/link.stx");

    // Deletes only regular files directly in the user folder that no entry claims. Files in
    // subfolders, symlinks and link targets stay.
    EUD::removeMultipleSyntaxFile();
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(stray));
    EXPECT_TRUE(std::filesystem::exists(inner));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(userFolder() + "/link.stx"));
}
