#include "base/MkdirCommand.h"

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
        const std::string folder = dir / "in";
        fs::create_directory(folder);
        // Both forms: the name joined by the function, and a whole path.
        const std::string commands[] = {mkdirCommandForPathAndName(folder, name),
                                        mkdirCommandForPath(folder + "/second " + name)};
        for (const std::string& command : commands) {
            // From inside the folder, so a stray relative "pwned" lands there too.
            EXPECT_EQ(testsupport::run("cd " + testsupport::quote(folder) + " && " + command), 0) << command;
        }
        std::vector<std::string> expected = {name, "second " + name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testsupport::listFolder(folder), expected) << name;
        EXPECT_TRUE(fs::is_directory(fs::path(folder) / name)) << name;
        EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"in"}) << name;
    }
}
