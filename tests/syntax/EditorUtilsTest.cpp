/*
 * Tests EditorUtils path helpers. It covers the user syntax folders, which are created with their
 * parents on first request, and how a config row resolves to a syntax file in the bundle or a user
 * folder. It also covers removing a single named file from the user folder, which refuses folders
 * and paths that leave it.
 */
#include "syntax/EditorUtils.h"

#include "syntax/CodeConfigItem.h"
#include "syntax/UserSyntaxHome.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class EditorFolders : public UserSyntaxHome {};

} // namespace

TEST_F(EditorFolders, UserFoldersAreMadeWithTheirParents)
{
    // Nothing exists before the call, so the first getter creates the folder together with its
    // "data" ancestors.
    ASSERT_FALSE(std::filesystem::exists(dir_ / "data"));
    EXPECT_EQ(EditorUtils::defulatEditorDirectory(), userFolder());
    EXPECT_TRUE(std::filesystem::is_directory(userFolder()));
    EXPECT_EQ(EditorUtils::defulatEditorOnlyFileDirectory(), userOnlyFileFolder());
    // true selects the only-file folder and false selects the extension folder.
    EXPECT_EQ(EditorUtils::fullName("a.stx", true), userOnlyFileFolder() + "/a.stx");
    EXPECT_EQ(EditorUtils::fullName("a.stx", false), userFolder() + "/a.stx");
}

TEST_F(EditorFolders, RowsLocateTheirSyntaxFiles)
{
    testsupport::TempDir bundleDir;
    const std::string redis = bundleDir.write("redis.conf.stx", "");
    const platform::Bundle bundle(bundleDir.path());

    struct Case {
        CodeConfigItem row;
        std::optional<std::string> path;
    };
    // Built-in rows are looked up in the bundle and give nullopt when the file is absent (js.stx
    // is never written) or the name is empty. User rows join the name to their folder without
    // checking for the file. A name containing ".." gives nullopt.
    const Case cases[] = {
        {CodeConfigItem("CommonFormatParser", "redis.conf", "redis.conf.stx", CodeConfigItem::kBuiltInFileName),
         redis},
        {CodeConfigItem("JSFormatParser", "js", "js.stx", CodeConfigItem::kBuiltInExtension), std::nullopt},
        {CodeConfigItem("AshxFormatParser", "", "", CodeConfigItem::kBuiltInExtension), std::nullopt},
        // User files are located whether or not they exist.
        {CodeConfigItem("CommonFormatParser", "mine", "mine.stx", CodeConfigItem::kUserExtension),
         userFolder() + "/mine.stx"},
        {CodeConfigItem("CommonFormatParser", "mine", "mine.stx", CodeConfigItem::kUserFileName),
         userOnlyFileFolder() + "/mine.stx"},
        {CodeConfigItem("CommonFormatParser", "", "../x.stx", CodeConfigItem::kUserExtension), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.description());
        EXPECT_EQ(EditorUtils::sourceURLWithConfigItem(c.row, bundle), c.path);
    }
    // The name and the extension join as "redis.conf.stx", found in the bundle.
    EXPECT_EQ(EditorUtils::sourceURLWithName("redis.conf", "stx", bundle), redis);
}

TEST_F(EditorFolders, RemovingTakesOnlyThePlainFileNamed)
{
    const std::string file = dir_.write("data/coffer/Editor/SyntaxFile/a.stx", "");
    const std::string inner = dir_.write("data/coffer/Editor/SyntaxFile/sub/b.stx", "");
    const std::string outside = dir_.write("data/coffer/Editor/outside.stx", "");
    std::filesystem::create_symlink(outside, userFolder() + "/link.stx");

    // Returns true only when something was removed. A folder name or a path leading out of the
    // folder gives false and deletes nothing.
    EXPECT_TRUE(EditorUtils::removeEditorSyntaxFile("a.stx"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(EditorUtils::removeEditorSyntaxFile("sub"));
    EXPECT_FALSE(EditorUtils::removeEditorSyntaxFile("../outside.stx"));
    EXPECT_TRUE(std::filesystem::exists(inner));
    // The symlink itself is removed and its target is left in place.
    EXPECT_TRUE(EditorUtils::removeEditorSyntaxFile("link.stx"));
    EXPECT_FALSE(std::filesystem::is_symlink(userFolder() + "/link.stx"));
    EXPECT_TRUE(std::filesystem::exists(outside));
}
