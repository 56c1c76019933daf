#include "base/files/MkdirCommand.h"

#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(MkdirCommand, TextsForPlainPaths)
{
    EXPECT_EQ(mkdirCommandForPath("/tmp/new folder"), "mkdir -- '/tmp/new folder'");
    EXPECT_EQ(mkdirCommandForPathAndName("/tmp", "x"), "mkdir -- '/tmp/x'");
    // No second slash when the name brings one.
    EXPECT_EQ(mkdirCommandForPathAndName("/tmp", "/x"), "mkdir -- '/tmp/x'");
    EXPECT_EQ(mkdirCommandForPath("it's"), "mkdir -- 'it'\\''s'");
}

// Each name run through a real shell makes exactly that folder and nothing
// else: no command hidden in it runs, no second folder appears.
TEST(MkdirCommand, AShellMakesExactlyTheNamedFolder)
{
    const std::vector<std::string> names = {
        "it's",
        "'",
        "''; touch pwned; '",
        "$(touch pwned)",
        "`touch pwned`",
        "a; touch pwned",
        "two  spaces & touch pwned",
        "line\ntouch pwned",
        "-p",
        "--help",
        "\\' \" $HOME * ?",
    };
    for (const std::string& name : names) {
        testsupport::TempDir dir;
        // The name joined to a folder by the function, and the name alone as
        // a relative path (where a leading "-" would be taken for an option).
        const std::string joined = dir / "joined";
        const std::string relative = dir / "relative";
        fs::create_directory(joined);
        fs::create_directory(relative);
        const std::pair<std::string, std::string> runs[] = {
            {joined, mkdirCommandForPathAndName(joined, name)},
            {relative, mkdirCommandForPath(name)},
        };
        for (const auto& [folder, command] : runs) {
            // From inside the folder, so a stray relative "pwned" lands there.
            EXPECT_EQ(testsupport::run("cd " + testsupport::quote(folder) + " && " + command), 0) << command;
            EXPECT_EQ(testsupport::listFolder(folder), std::vector<std::string>{name}) << command;
            EXPECT_TRUE(fs::is_directory(fs::path(folder) / name)) << command;
        }
        EXPECT_EQ(testsupport::listFolder(dir.path()), (std::vector<std::string>{"joined", "relative"})) << name;
    }
}
