/*
 * Tests FileTextWriter, which is built from a held file and the stat taken when it was read, and
 * optionally a function to use for its writes. It takes text through append in UTF-8 or UTF-16 and
 * changes the file only on commit; on failure, error() names the file and the old text stays. The
 * tests check that the new file keeps the mode, owner, extended attributes and ACL, gains nothing
 * from the folder's default ACL, and loses its set-id bits when the owner changes. A commit is
 * also refused when the file no longer matches what was read. Cases that need root and a second
 * user skip or narrow without them.
 */
#include "base/find/FileTextWriter.h"

#include "HeldFile.h"
#include "support/OtherUser.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// lstat describes a link as itself rather than its target; on failure the zeroed struct is
// returned and the expectation fails.
struct stat statOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

} // namespace

TEST(FileTextWriter, WritesUtf8OverTheFileAndKeepsItsMode)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("f.txt", "old text");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Longer than the writer's buffer, with a code point across its end.
    std::u16string big;
    std::string bigUtf8;
    // Each round adds 5 UTF-16 units (a, b, é, and two for the emoji) and 8 UTF-8 bytes, until
    // there are at least 3 << 20 units.
    while (big.size() < (size_t{3} << 20)) {
        big += u"ab\u00e9\U0001F600";
        bigUtf8 += "ab\xC3\xA9\xF0\x9F\x98\x80";
    }
    {
        FileTextWriter out(testsupport::heldFile(path), statOf(path));
        ASSERT_TRUE(out.append(std::string_view("bytes\n")));
        // The lone surrogate 0xD800 must come out as U+FFFD, the three bytes EF BF BD that the
        // check after the commit expects.
        ASSERT_TRUE(out.append(std::u16string_view(u"x\xD800y\n")));
        ASSERT_TRUE(out.append(std::u16string_view(big)));
        // The old text stays until the commit.
        EXPECT_EQ(testsupport::readFile(path), "old text");
        ASSERT_TRUE(out.commit()) << out.error()->localizedDescription();
    }
    EXPECT_EQ(testsupport::readFile(path), "bytes\nx\xEF\xBF\xBDy\n" + bigUtf8);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"f.txt"});
}

TEST(FileTextWriter, FullDiskSaysSoNamesTheFileAndLeavesIt)
{
    struct Case {
        const char* name;
        FileTextWriter::WriteFunction write;
    };
    // Two ways to a full disk: a function that fails with ENOSPC, and real writes to /dev/full,
    // which fails them with ENOSPC.
    const Case cases[] = {
        {"a write that fails", [](int, const char*, size_t) { errno = ENOSPC; return false; }},
        {"the full device", [](int, const char* data, size_t length) {
             platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
             const bool written = platform::writeAll(full.get(), data, length);
             // errno is saved before full is closed, because closing can change it, and then put
             // back so the writer sees ENOSPC.
             const int number = errno;
             full = platform::UniqueFd();
             errno = number;
             return written;
         }},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.write("f.txt", "old text");
        {
            FileTextWriter out(testsupport::heldFile(path), statOf(path), c.write);
            // append may already fail, in which case && skips commit; either way written must be
            // false.
            const bool written = out.append(std::u16string(3 << 20, u'z')) && out.commit();
            EXPECT_FALSE(written) << c.name;
            ASSERT_TRUE(out.error().has_value()) << c.name;
            const std::string description = out.error()->localizedDescription();
            // Matched against the system's message for ENOSPC.
            EXPECT_NE(description.find("No space left"), std::string::npos) << description;
            EXPECT_NE(description.find(path), std::string::npos) << description;
        }
        EXPECT_EQ(testsupport::readFile(path), "old text") << c.name;
        EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"f.txt"}) << c.name;
    }
}

namespace {

// A POSIX ACL as the kernel keeps it in system.posix_acl_access (or, for a
// folder, system.posix_acl_default): owner rw, the given user `perm`, group
// r, mask r and `perm`, others nothing.
std::string aclGranting(uint32_t uid, uint16_t perm)
{
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    };
    const uint32_t none = 0xFFFFFFFF;
    const auto mask = static_cast<uint16_t>(perm | 4);
    const Entry entries[] = {{0x01, 6, none}, {0x02, perm, uid}, {0x04, 4, none}, {0x10, mask, none}, {0x20, 0, none}};
    std::string blob(4, '\0');
    const uint32_t version = 2;
    std::memcpy(blob.data(), &version, 4);
    // Copying the array as raw bytes relies on Entry having no padding: 2 + 2 + 4 bytes each.
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

std::string attribute(const std::string& path, const char* name)
{
    // A value over 256 bytes makes lgetxattr fail, so it reads as "(none)", the same as a missing
    // one.
    char value[256];
    const ssize_t length = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(length));
}

bool rewrite(const std::string& path, const std::string& text)
{
    // The stat is taken just before the writer is built, so nothing changes between the read and
    // the commit.
    FileTextWriter out(testsupport::heldFile(path), statOf(path));
    return out.append(std::string_view(text)) && out.commit();
}

} // namespace

TEST(FileTextWriter, TheNewFileIsWhatTheOldOneWas)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("f.txt", "old text");
    const std::string acl = aclGranting(4242, 4);
    ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    const bool asRoot = ::geteuid() == 0;
    // Only root can give a file to another user; the set-id bits stay
    // because the owner does.
    if (asRoot) {
        ASSERT_EQ(::chown(path.c_str(), 1001, 1001), 0);
    }
    // The set-id bits are used only as root, where the file has also been given away.
    const mode_t mode = asRoot ? 06740 : 0740;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const struct stat before = statOf(path);
    // The mode's group bits are the ACL's mask.
    const std::string aclBefore = attribute(path, "system.posix_acl_access");

    ASSERT_TRUE(rewrite(path, "new text"));

    EXPECT_EQ(testsupport::readFile(path), "new text");
    const struct stat after = statOf(path);
    // Mode, owner and group are compared as they were before the rewrite.
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(attribute(path, "user.note"), "kept");
    // The ACL must be the same byte for byte.
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), aclBefore);
}

TEST(FileTextWriter, NothingTheFolderGivesNewFilesIsAdded)
{
    struct Case {
        const char* what;
        // The file's own ACL, or none.
        std::string acl;
    };
    const Case cases[] = {{"a file without an ACL", ""}, {"a file with an ACL of its own", aclGranting(4242, 4)}};
    for (const Case& c : cases) {
        // A fresh folder for each case, so one case's default ACL does not reach the next.
        testsupport::SharedFolder dir(0755);
        const std::string path = dir.write("shared/f.txt", "old text");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (!c.acl.empty()) {
            ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
        }
        // The folder's default ACL gives the second user read and write on
        // every file made in it from now on.
        const std::string inherited = aclGranting(testsupport::OtherUser, 6);
        ASSERT_EQ(::setxattr((dir / "shared").c_str(), "system.posix_acl_default", inherited.data(),
                             inherited.size(), 0),
                  0);
        const std::string aclBefore = attribute(path, "system.posix_acl_access");

        ASSERT_TRUE(rewrite(path, "new text")) << c.what;

        EXPECT_EQ(testsupport::readFile(path), "new text") << c.what;
        EXPECT_EQ(statOf(path).st_mode & 07777, 0640u) << c.what;
        // With no ACL of its own the file must still read as "(none)": the folder's default ACL
        // was not put on the new file.
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), aclBefore) << c.what;
        if (::geteuid() == 0) {
            // Only root can run as the second user. If the open fails, the read and write granted
            // by the folder's default did not reach the file.
            const bool read = testsupport::asOtherUser([&] { return platform::UniqueFd(::open(path.c_str(), O_RDONLY)).valid(); });
            EXPECT_FALSE(read) << c.what << ": the second user reads the file";
        }
    }
}

TEST(FileTextWriter, SetIdBitsNeverSurviveALostOwner)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "rewriting another user's file as a third user takes root to set up";
    }
    // A folder both users reach and may write in, as a shared one is.
    const testsupport::SharedFolder folder(0755);
    // Mode 0777 lets the second user make new files in the folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string path = folder.write("tool", "old text");
    ASSERT_EQ(::chown(path.c_str(), 1002, 1002), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
    ASSERT_TRUE(testsupport::asOtherUser([&] { return rewrite(path, "new text"); }));
    const struct stat after = statOf(path);
    EXPECT_EQ(testsupport::readFile(path), "new text");
    // The rewrite leaves the file owned by the second user, and mode 0755 shows that both set-id
    // bits of 06755 are gone.
    EXPECT_EQ(after.st_uid, testsupport::OtherUser);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
}

TEST(FileTextWriter, AFileNotAsReadIsLeftAsItIsNowAndNamed)
{
    struct Case {
        const char* what;
        // Done between the read and the commit; answers what the file then reads.
        std::function<std::string(testsupport::TempDir&, const std::string&)> change;
    };
    const Case cases[] = {
        {"a second name", [](testsupport::TempDir& dir, const std::string& path) {
             // A second hard link leaves the content as it was, yet the commit must still be
             // refused.
             EXPECT_EQ(::link(path.c_str(), (dir / "other name").c_str()), 0);
             return std::string("old text\n");
         }},
        {"appended to", [](testsupport::TempDir&, const std::string& path) {
             platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
             EXPECT_TRUE(platform::writeAll(fd.get(), "more\n", 5));
             return std::string("old text\nmore\n");
         }},
        {"swapped for a link", [](testsupport::TempDir& dir, const std::string& path) {
             const std::string target = dir.write("secret", "root's\n");
             // The link's target has its own content and mode; the commit must not write through
             // the link into it.
             EXPECT_EQ(::chmod(target.c_str(), 04700), 0);
             EXPECT_EQ(::unlink(path.c_str()), 0);
             EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
             return std::string("root's\n");
         }},
        {"the same size written, its modification time put back", [](testsupport::TempDir&, const std::string& path) {
             const struct stat read = statOf(path);
             platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             EXPECT_TRUE(platform::writeAll(fd.get(), "OLD", 3));
             // Putting the time back moves the change time; done until the
             // clock has moved past the read's, however coarse it is.
             const struct timespec times[2] = {read.st_atim, read.st_mtim};
             struct stat now {};
             do {
                 EXPECT_EQ(::futimens(fd.get(), times), 0);
                 EXPECT_EQ(::fstat(fd.get(), &now), 0);
             } while (now.st_ctim.tv_sec == read.st_ctim.tv_sec && now.st_ctim.tv_nsec == read.st_ctim.tv_nsec);
             EXPECT_EQ(now.st_size, read.st_size);
             // Size and modification time both match the read; only the change time, moved by the
             // loop, and the content differ.
             EXPECT_EQ(now.st_mtim.tv_nsec, read.st_mtim.tv_nsec);
             return std::string("OLD text\n");
         }},
        {"replaced by another file", [](testsupport::TempDir& dir, const std::string& path) {
             dir.write("f.txt.new", "other text\n");
             // rename puts a different file under the same name.
             EXPECT_EQ(::rename((dir / "f.txt.new").c_str(), path.c_str()), 0);
             return std::string("other text\n");
         }},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.write("f.txt", "old text\n");
        FileTextWriter out(testsupport::heldFile(path), statOf(path));
        ASSERT_TRUE(out.append(std::string_view("new text\n"))) << c.what;
        const std::string now = c.change(dir, path);
        EXPECT_FALSE(out.commit()) << c.what;
        ASSERT_TRUE(out.error()) << c.what;
        // Every case, however the file was changed, gives FileChanged.
        EXPECT_EQ(out.error()->code(), FindTextError::FileChanged) << c.what;
        EXPECT_NE(out.error()->localizedDescription().find(path), std::string::npos)
            << out.error()->localizedDescription();
        EXPECT_EQ(testsupport::readFile(path), now) << c.what;
        // No file whose name contains ".coffer-replace" may be left in the folder after the
        // refused commit.
        for (const std::string& name : testsupport::listFolder(dir.path()))
            EXPECT_EQ(name.find(".coffer-replace"), std::string::npos) << c.what << ": " << name;
    }
}
