// Tar hard links, names stored twice and damaged archives: what the
// listing shows is what extraction writes, and every failure says why.

#include "Archive/tar/UTarManager.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TarBuilder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

using testsupport::Member;
using testsupport::tarOf;

namespace {

// The same time that the archive builder uses by default, so members built without an explicit
// time match it.
constexpr int64_t kMtime = testsupport::TarTestMtime;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Searches direct children only. The result is null when no child has that name.
const ZipEntry* childNamed(const ZipEntry& folder, const std::string& name)
{
    for (const auto& child : folder.childEntries())
        if (child->name() == name)
            return child.get();
    return nullptr;
}

// Turns an optional error into its text, so an unexpected error prints its reason in the failure
// message.
std::string description(const std::optional<platform::Error>& error)
{
    return error ? error->localizedDescription() : std::string("no error");
}

// A type '1' member with no data, whose link target is target.
Member hardLink(const std::string& name, const std::string& target)
{
    return {name, '1', "", 0644, kMtime, target};
}

} // namespace

TEST(UTarLinks, HardLinksShareTheFileOfTheEarlierMember)
{
    testsupport::TempDir dir;
    // A megabyte and 300 links to it: on disk it takes its room once.
    const std::string big(1 << 20, 'b');
    std::vector<Member> members {{"d/big", '0', big, 0600}};
    for (int i = 0; i < 300; ++i)
        members.push_back(hardLink("links/h" + std::to_string(i), i % 2 ? "d/big" : "./d/big"));
    // A link to a link must reach the same file as the link it names.
    members.push_back(hardLink("links/again", "links/h7"));
    const std::string archive = dir.write("a.tar", tarOf(members));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    const ZipEntry* links = childNamed(*root, "links");
    ASSERT_NE(links, nullptr);
    // 300 links plus again make 301 children.
    EXPECT_EQ(links->childEntries().size(), 301u);
    // A hard link lists the size of the data it shares.
    EXPECT_EQ(childNamed(*links, "h5")->uncompressedSize(), big.size());

    tar.unArchivePath(dir / "out");
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    const struct stat file = statOf(dir / "out/d/big");
    // 302 names: d/big itself, the 300 links and again.
    EXPECT_EQ(file.st_nlink, 302u);
    for (const char* name : {"h0", "h1", "h299", "again"}) {
        const struct stat link = statOf(dir / ("out/links/" + std::string(name)));
        EXPECT_EQ(link.st_ino, file.st_ino) << name;
    }
    // The mode comes from the member that holds the data; the links' 0644 does not replace it.
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    // Chosen together, the second node of the same data links to the first.
    tar.unArchivePath(links, dir / "chosen");
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    EXPECT_EQ(readFile(dir / "chosen/links/h3"), big);
    EXPECT_EQ(statOf(dir / "chosen/links/h3").st_ino, statOf(dir / "chosen/links/h4").st_ino);
}

TEST(UTarLinks, AHardLinkToNoEarlierMemberFailsSayingWhyAndTheRestIsExtracted)
{
    struct Case {
        const char* target;
        const char* cause;
        // Chosen alone, when it says otherwise: nothing else is out.
        const char* chosenCause = nullptr;
    };
    // "later" comes after bad, "nowhere" is absent and "bad" names itself, so none is an earlier
    // member.
    const char* notEarlier = "its link target is not an earlier member of the archive";
    const Case cases[] = {
        {"/etc/hostname", "its link target is an absolute path"},
        {"../a", "its link target leads out of the destination"},
        {"d/../../a", "its link target leads out of the destination"},
        {"later", notEarlier},
        {"nowhere", notEarlier},
        {"bad", notEarlier},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.target);
        testsupport::TempDir dir;
        const std::string archive = dir.write("a.tar", tarOf({
                                                           {"a", '0', "x"},
                                                           {"sym", '2', "", 0777, kMtime, "a"},
                                                           hardLink("bad", row.target),
                                                           {"later", '0', "y"},
                                                       }));
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
        const ZipEntry* bad = childNamed(*root, "bad");
        ASSERT_NE(bad, nullptr) << "the link is listed";
        // The member name comes first, then the reason chosen for that target.
        const std::string expected = "Failed to create file bad: " + std::string(row.cause);

        tar.unArchivePath(dir / "out");
        EXPECT_EQ(description(tar.archiveError()), expected);
        // symlink_status, so even a dangling link left at bad counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/bad")));
        // One failed member does not stop the extraction of the members after it.
        EXPECT_EQ(readFile(dir / "out/later"), "y");

        tar.unArchivePath(bad, dir / "chosen");
        EXPECT_EQ(description(tar.archiveError()),
                  "Failed to create file bad: " + std::string(row.chosenCause ? row.chosenCause : row.cause));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "chosen/bad")));
    }
}

TEST(UTarLinks, AHardLinkToASymbolicLinkLinksTheLinkItself)
{
    testsupport::TempDir dir;
    const std::string outside = dir.write("outside.txt", "not to be written");
    // d/hard is first a hard link to sym, whose target lies outside the destination. The later
    // regular file at d/hard must replace the link rather than write through it, or outside.txt
    // would change.
    const std::string archive = dir.write("a.tar", tarOf({
                                                       {"sym", '2', "", 0777, kMtime, outside},
                                                       hardLink("d/hard", "sym"),
                                                       // Written over the link's name, not through it.
                                                       {"d/hard", '0', "replaced"},
                                                       hardLink("again", "./sym"),
                                                   }));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    const ZipEntry* again = childNamed(*root, "again");
    ASSERT_NE(again, nullptr);
    // The listing shows the target of the symlink that again links to.
    EXPECT_EQ(again->aliasTargetPath(), outside);

    tar.unArchivePath(dir / "out");
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    const struct stat sym = statOf(dir / "out/sym");
    ASSERT_TRUE(S_ISLNK(sym.st_mode));
    EXPECT_EQ(statOf(dir / "out/again").st_ino, sym.st_ino);
    // Two names, sym and again, share the symlink's inode; d/hard stopped being one when it was
    // replaced.
    EXPECT_EQ(sym.st_nlink, 2u);
    EXPECT_EQ(readFile(dir / "out/d/hard"), "replaced");
    EXPECT_EQ(fs::read_symlink(dir / "out/again"), outside);
    EXPECT_EQ(readFile(outside), "not to be written");

    // Chosen alone it is a symbolic link to what its target points to.
    tar.unArchivePath(again, dir / "chosen");
    ASSERT_FALSE(tar.archiveError()) << description(tar.archiveError());
    EXPECT_EQ(fs::read_symlink(dir / "chosen/again"), outside);
}

TEST(UTarLinks, ANameStoredTwiceListsAsTheMemberExtractionLeaves)
{
    testsupport::TempDir dir;
    // The second copy of d/f is spelled "./d/f", so both copies must map to the same path.
    const std::string archive = dir.write("a.tar", tarOf({
                                                       {"d/f", '0', "first", 0644, kMtime},
                                                       {"other", '0', "o"},
                                                       {"./d/f", '0', "the last one", 0600, kMtime + 60},
                                                   }));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_FALSE(tar.archiveError());
    const ZipEntry* folder = childNamed(*root, "d");
    ASSERT_NE(folder, nullptr);
    // The two copies collapse into one child.
    ASSERT_EQ(folder->childEntries().size(), 1u);
    const ZipEntry& file = *folder->childEntries().front();
    // "the last one" is 12 bytes, so the listing reflects the last copy, as extraction does.
    EXPECT_EQ(file.uncompressedSize(), 12u);
    EXPECT_EQ(file.date(), ZipEntry::Date(std::chrono::seconds(kMtime + 60)));
    // 12 + 1 from "other": the first copy's 5 bytes are not counted.
    EXPECT_EQ(root->totalSize(), 13u);
    EXPECT_EQ(root->totalNumber(), 3);

    tar.unArchivePath(dir / "all");
    tar.unArchivePath(&file, dir / "one");
    EXPECT_FALSE(tar.archiveError());
    // The single-entry extraction writes the file as one/f, under its name alone.
    for (const std::string& path : {dir / "all/d/f", dir / "one/f"}) {
        EXPECT_EQ(readFile(path), "the last one") << path;
        EXPECT_EQ(statOf(path).st_mode & 0777, 0600u) << path;
    }
}

TEST(UTarLinks, ADamagedArchiveSaysWhereItIsDamaged)
{
    const std::string good = tarOf({{"a", '0', "aaa"}, {"b", '0', std::string(2000, 'b')}});
    std::string badChecksum = good;
    // Byte 1025 is inside the name of b's header, after a's 512-byte header and its one data
    // block, so that checksum no longer matches.
    badChecksum[1024 + 1] ^= 1;
    struct Case {
        const char* label;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"cut in a member's data", good.substr(0, 2048), "Archive issues: the archive is damaged (it ends too early)"},
        {"a header's checksum", badChecksum, "Archive issues: the archive is damaged (header checksum mismatch)"},
        {"text", std::string(1024, 't'), "Archive issues: it is not an archive of this kind"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        testsupport::TempDir dir;
        // Both listing and extraction run before the check, so the error reported is the one left
        // after both.
        UTarManager tar(dir.write("a.tar", row.bytes), ZipEntry::rootEntry(), nullptr, "");
        tar.listFiles();
        tar.unArchivePath(dir / "out");
        EXPECT_EQ(description(tar.archiveError()), row.expected);
    }
    testsupport::TempDir dir;
    UTarManager missing(dir / "missing.tar", ZipEntry::rootEntry(), nullptr, "");
    missing.listFiles();
    // A missing file is reported with the system's error text, not as damage.
    EXPECT_EQ(description(missing.archiveError()), "Failed to open archive file: No such file or directory");
}
