// Attributes and small writes on a path in a folder another user may write
// to: nothing goes through a link that user puts in the way.

#include "base/files/FileUtil.h"

#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "support/TwoUsers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::TwoUsers;
using testsupport::UserFolder;

// Another user puts a link where the worker's file in the shared folder is
// to be written, leading to a file of the worker's own: the write refuses
// the link and the worker's file keeps what it held.
TEST(FileUtilFacts, AWriteToAFileNeverGoesThroughALinkAnotherUserPutThere)
{
    struct Case {
        const char* label;
        std::function<bool(const std::string&)> write; // true when it wrote
    };
    const Case cases[] = {
        {"appending", [](const std::string& path) { return FileUtil::appendDataToFile(path, {'x'}) != 0; }},
        {"emptying",
         [](const std::string& path) {
             FileUtil::emptyFile(path);
             return false;
         }},
        {"creating", [](const std::string& path) { return FileUtil::createFile(path, 0644); }},
    };
    for (const TwoUsers& users : testsupport::BothPairs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(users.label) + ": " + c.label);
            const UserFolder shared(users.worker, 0777);
            const UserFolder mine(users.worker, 0700);
            ASSERT_FALSE(shared.path().empty() || mine.path().empty());
            const bool held = testsupport::asWorker(users, [&] {
                const bool made = testsupport::writeFileWithMode(mine / "notes.txt", "the worker's notes", 0600);
                const bool planted = testsupport::asAttacker(
                    users, [&] { return ::symlink((mine / "notes.txt").c_str(), (shared / "log").c_str()) == 0; });
                const bool wrote = c.write(shared / "log");
                const std::string notes = testsupport::readFile(mine / "notes.txt");
                if (!made || !planted || wrote || notes != "the worker's notes")
                    std::fprintf(stderr, "made %d planted %d wrote %d notes '%s'\n", made, planted, wrote,
                                 notes.c_str());
                return made && planted && !wrote && notes == "the worker's notes";
            });
            EXPECT_TRUE(held);
        }
}

// A path handed over as a held path (the extraction's destination) names
// what lies beneath the held folder: a link on the way is not followed to
// a folder elsewhere, whose file keeps its mode and date.
TEST(FileUtilFacts, AttributesSetThroughAHeldPathFollowNoLinkBeneathTheFolder)
{
    TempDir dir;
    const std::string inside = dir.write("top/real/f", "in");
    const std::string outside = dir.write("elsewhere/f", "out");
    fs::create_symlink(dir / "elsewhere", dir / "top/via");
    ::chmod(inside.c_str(), 0600);
    ::chmod(outside.c_str(), 0600);
    const auto top = platform::HeldFolder::open(dir / "top");
    ASSERT_TRUE(top);
    const std::string held = platform::heldPath(top->fd());
    const auto when = std::chrono::system_clock::from_time_t(946684800); // 2000-01-01

    struct Case {
        const char* label;
        std::function<std::optional<platform::Error>(const std::string&)> set;
        std::function<bool(const struct stat&)> changed;
    };
    const Case cases[] = {
        {"mode", [](const std::string& path) { return FileUtil::setFilePermission(path, 0644); },
         [](const struct stat& st) { return (st.st_mode & 0777) != 0600; }},
        {"date", [&](const std::string& path) { return FileUtil::setFileModifiedDate(when, path); },
         [](const struct stat& st) { return st.st_mtim.tv_sec == 946684800; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(c.set(held + "/via/f").has_value());
        EXPECT_FALSE(c.set(held + "/real/f").has_value());
        struct stat in {}, out {};
        ASSERT_EQ(::lstat(inside.c_str(), &in), 0);
        ASSERT_EQ(::lstat(outside.c_str(), &out), 0);
        EXPECT_TRUE(c.changed(in));
        EXPECT_FALSE(c.changed(out));
    }
}
