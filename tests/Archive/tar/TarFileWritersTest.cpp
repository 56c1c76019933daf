// Extracting a tar with its small files written on worker threads gives what
// one thread gives: the same tree, bytes, links, dates, modes and error.

#include "Archive/tar/TarFileWriters.h"
#include "Archive/tar/UTarManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Archive/core/ZipEntry.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::Member;
using testsupport::tarOf;

namespace {

// What an extraction left below the destination: kind, bytes or link
// target, permission bits, date and inode (for hard links) by path.
struct Item {
    // One path's result: kind is 'f' for a regular file, 'l' for a symlink and 'd' otherwise.
    // content holds the bytes or the link target, mode keeps only bits 07777, and links is the
    // hard-link count. The defaulted == lets whole trees compare through map equality.
    char kind;
    std::string content;
    mode_t mode;
    int64_t seconds;
    nlink_t links;
    bool operator==(const Item&) const = default;
};

// The tree is keyed by path relative to the destination. error stays 0 and message stays empty
// when the extraction succeeded.
struct Outcome {
    std::map<std::string, Item> tree;
    int64_t error = 0;
    std::string message;
    bool sharesInode = false;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets COFFER_THREADS to the requested count around both the building and the extraction of the
// tar, then restores the old value or unsets it. It then records the result with lstat, so
// symlinks are not followed.
Outcome extract(const std::string& archive, unsigned threads, const fs::path& out)
{
    const std::optional<std::string> old =
        std::getenv("COFFER_THREADS") ? std::optional<std::string>(std::getenv("COFFER_THREADS")) : std::nullopt;
    ::setenv("COFFER_THREADS", std::to_string(threads).c_str(), 1);
    UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
    tar.unArchivePath(out.string());
    if (old)
        ::setenv("COFFER_THREADS", old->c_str(), 1);
    else
        ::unsetenv("COFFER_THREADS");

    Outcome outcome;
    if (const auto& error = tar.archiveError()) {
        outcome.error = error->code();
        outcome.message = error->localizedDescription();
    }
    for (const auto& found : fs::recursive_directory_iterator(out)) {
        struct stat st {};
        EXPECT_EQ(::lstat(found.path().c_str(), &st), 0) << found.path();
        // Anything neither regular nor a symlink keeps kind 'd', so the fifo member is recorded
        // with kind 'd'.
        Item item {'d', {}, static_cast<mode_t>(st.st_mode & 07777), st.st_mtim.tv_sec, st.st_nlink};
        if (S_ISREG(st.st_mode)) {
            item.kind = 'f';
            item.content = readFile(found.path());
        } else if (S_ISLNK(st.st_mode)) {
            item.kind = 'l';
            item.content = fs::read_symlink(found.path()).string();
        }
        outcome.tree[found.path().lexically_relative(out).string()] = item;
    }
    struct stat first {};
    struct stat link {};
    // True only when "linked" and d000/f0000 both exist and share one inode, meaning the hard link
    // was made as a link and not as a copy.
    outcome.sharesInode = ::lstat((out / "d000/f0000").c_str(), &first) == 0 &&
                          ::lstat((out / "linked").c_str(), &link) == 0 && first.st_ino == link.st_ino;
    // A read-only folder would keep the temporary folder from going.
    for (const auto& found : fs::recursive_directory_iterator(out))
        if (found.is_directory() && !found.is_symlink())
            fs::permissions(found.path(), fs::perms::owner_all, fs::perm_options::add);
    return outcome;
}

// Fills the buffer with letters a to z, starting at an offset of index*7 so neighbouring files
// differ. For example, bytesOf(1, 3) gives 'a'+7, 'a'+8 and 'a'+9, which is "hij".
std::string bytesOf(size_t index, size_t length)
{
    std::string bytes(length, '\0');
    for (size_t at = 0; at < length; ++at)
        bytes[at] = static_cast<char>('a' + (index * 7 + at) % 26);
    return bytes;
}

} // namespace

TEST(TarFileWriters, ManyWritersLeaveWhatOneThreadLeaves)
{
    testsupport::TempDir dir;
    std::vector<Member> members;
    members.push_back({"ro/", '5', "", 0555});
    for (size_t folder = 0; folder < 4; ++folder)
        members.push_back({"d00" + std::to_string(folder) + "/", '5', "", 0750});
    // More files and bytes than the writers may hold at once, with dates and
    // modes of their own.
    for (size_t index = 0; index < 400; ++index) {
        char name[32];
        // index % 4 picks the folder, so f0399 lands in d003, as checked later.
        std::snprintf(name, sizeof name, "d%03zu/f%04zu", index % 4, index);
        // The length is 10 plus index*37 % 20000, so index 0 has 10 bytes, matching bytesOf(0, 10)
        // read through "linked". Odd indexes get mode 0600 and even ones 0644, and each file's
        // date is TarTestMtime plus its index.
        members.push_back({name, '0', bytesOf(index, 10 + index * 37 % 20000), index % 2 ? 0600u : 0644u,
                           testsupport::TarTestMtime + static_cast<int64_t>(index)});
    }
    members.push_back({"ro/inside", '0', "kept below a read-only folder"});
    // An empty file is handed over with a buffer that has no storage.
    members.push_back({"empty", '0', "", 0644});
    members.push_back({"twice", '0', "the first copy, longer than the last", 0600});
    // This file is one byte longer than TarFileWriters::HandedBytes, just past that limit.
    members.push_back({"big", '0', bytesOf(1, TarFileWriters::HandedBytes + 1)});
    members.push_back({"linked", '1', "", 0644, testsupport::TarTestMtime, "d000/f0000"});
    // A second member named "twice" comes later, so its content "the last" and its mode 0640 must
    // replace the first copy.
    members.push_back({"twice", '0', "the last", 0640});
    members.push_back({"fifo", '6', "", 0600});
    members.push_back({"sym", '2', "", 0777, testsupport::TarTestMtime, "twice"});
    const std::string archive = dir.write("many.tar", tarOf(members));

    const Outcome alone = extract(archive, 1, dir / "alone");
    const Outcome several = extract(archive, 8, dir / "several");

    EXPECT_EQ(alone.error, 0) << alone.message;
    // 5 folders, 400 numbered files and 7 other paths. The two "twice" members share one path.
    EXPECT_EQ(alone.tree.size(), 5u + 400u + 7u);
    EXPECT_EQ(alone.tree.at("empty").content, "");
    EXPECT_EQ(alone.tree.at("twice").content, "the last");
    EXPECT_EQ(alone.tree.at("twice").mode, 0640u);
    EXPECT_EQ(alone.tree.at("ro").mode, 0555u);
    EXPECT_EQ(alone.tree.at("ro/inside").content, "kept below a read-only folder");
    EXPECT_EQ(alone.tree.at("linked").content, bytesOf(0, 10));
    EXPECT_TRUE(alone.sharesInode);
    EXPECT_EQ(alone.tree.at("d003/f0399").seconds, testsupport::TarTestMtime + 399);

    EXPECT_EQ(several.error, alone.error);
    EXPECT_EQ(several.message, alone.message);
    EXPECT_TRUE(several.sharesInode);
    EXPECT_EQ(several.tree, alone.tree);
}

TEST(TarFileWriters, ACutShortArchiveFailsAsWithOneThread)
{
    testsupport::TempDir dir;
    std::vector<Member> members;
    for (size_t index = 0; index < 100; ++index)
        members.push_back({"f" + std::to_string(index), '0', bytesOf(index, 100)});
    const std::string whole = tarOf(members, false);
    // Cut inside the last member's data.
    const std::string archive = dir.write("cut.tar", whole.substr(0, whole.size() - 512 + 50));

    // Both runs must stop with code 4 and the same message, must not leave f99, and must leave
    // identical partial trees.
    const Outcome alone = extract(archive, 1, dir / "alone");
    const Outcome several = extract(archive, 8, dir / "several");
    EXPECT_EQ(alone.error, 4);
    EXPECT_FALSE(alone.tree.contains("f99"));
    EXPECT_EQ(several.error, alone.error);
    EXPECT_EQ(several.message, alone.message);
    EXPECT_EQ(several.tree, alone.tree);
}
