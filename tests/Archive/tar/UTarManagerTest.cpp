// The tar engine over archives written byte by byte here, so each header
// says exactly what a case needs: odd kinds, GNU and pax metadata, base-256
// numbers, broken and hostile members.

#include "Archive/tar/UTarManager.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Thread.h"
#include "support/TempDir.h"
#include "support/PaxRecord.h"
#include "support/TarBuilder.h"

namespace fs = std::filesystem;

using testsupport::paxRecord;
using testsupport::Member;
using testsupport::tarOf;
using testsupport::header;

namespace {

// Time the builder gives members built without one; listed and extracted dates are checked against
// it throughout.
constexpr int64_t kMtime = testsupport::TarTestMtime;

// A GNU long-name member of kind 'L': its data is the name plus a closing NUL, and it names only
// the member after it. A 189-character path gives 190 bytes of data.
Member longName(const std::string& name)
{
    return {"././@LongLink", 'L', name + '\0'};
}

// An absent error reads as 0, so each test can compare expected codes as plain integers. 0 means
// no error was expected.
int64_t code(const std::optional<platform::Error>& error)
{
    return error ? error->code() : 0;
}

// Depth-first walk that maps each leaf's path to its listed size. Leaves with an alias target are
// left out, which drops symbolic links while keeping hard links and FIFOs. Every child is recursed
// into, so files inside nested folders are reached.
void collectLeaves(const ZipEntry& node, std::map<std::string, uint64_t>& out)
{
    for (const auto& child : node.childEntries()) {
        if (child->isLeaf() && !child->aliasTargetPath())
            out[child->path()] = child->uncompressedSize();
        collectLeaves(*child, out);
    }
}

// Depth-first search by full path that returns the first match, or nullptr. Folder paths carry
// their trailing slash, as "ro/" and "top/a/" do below.
const ZipEntry* findEntry(const ZipEntry& node, const std::string& path)
{
    for (const auto& child : node.childEntries()) {
        if (child->path() == path)
            return child.get();
        if (const ZipEntry* found = findEntry(*child, path))
            return found;
    }
    return nullptr;
}

// Reads a whole file as bytes. A file that does not exist yields an empty string, so a check on it
// fails by content rather than by throwing.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat so that a link is described itself, not its target. A failed call leaves the zeroed
// struct, so a missing path reads as size 0 and mode 0.
struct stat linkStatus(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Keeps every byte count passed to progressFinished, so a test can count the reports and check
// their sizes.
class RecordingProgress : public IActionProgress {
public:
    void progressFinished(uint64_t bytes) override { reported.push_back(bytes); }
    std::vector<uint64_t> reported;
};

// Cancels the thread it is told on at the first report: midway through the
// first file bigger than the report threshold.
class CancellingProgress : public IActionProgress {
public:
    void progressFinished(uint64_t) override { platform::Thread::current().cancel(); }
};

} // namespace

// Each row is a hand-built archive, the leaves its listing must show, and the error codes expected
// from listing and from full extraction. Every listed leaf is then extracted again on its own.
TEST(UTarManager, CraftedMembers)
{
    // listError and extractError default to 0, which code() gives when no error is set.
    struct Row {
        const char* what;
        std::string archive;
        std::map<std::string, uint64_t> leaves;
        int64_t listError = 0;
        int64_t extractError = 0;
    };
    // The path is 5 + 180 + 4 = 189 characters, too long for a header's 100-byte name field. It
    // therefore has to come from a long-name member or a pax record.
    const std::string longPath = "deep/" + std::string(180, 'n') + ".txt";
    // 2000 bytes fill four 512-byte blocks with 48 bytes to spare, so the member ends partway
    // through its last block and needs padding.
    const std::string bigData(2000, 'b');
    // A data-held sparse map for format 1.0. Two comment lines come first, then a count of one
    // region, at offset 50 and of length 4. It is padded below to one full 512-byte block, so the
    // 4 data bytes follow it.
    std::string commentedMap = "#!gnu-sparse-format\n#format:1.0\n1\n50\n4\n";
    commentedMap.resize(512, '\0');
    // The layout is a header, one block holding "aaa", a header, four blocks of bigData, then the
    // end blocks. The truncated rows below cut this at known offsets.
    const std::string plain = tarOf({{"a.txt", '0', "aaa"}, {"b.bin", '0', bigData}});
    // Byte 10 lies inside the first header's 100-byte name field, past "a.txt". Changing it breaks
    // only that header's checksum, and the row expects nothing listed and code 4.
    std::string badChecksum = plain;
    badChecksum[10] = 'X';
    // Worked offsets for some rows. "a member cut short" keeps 512 + 512 + 512 + 1000 bytes:
    // a.txt's header and block, b.bin's header and half its 2000 bytes. The padding row keeps
    // three blocks (a.txt's two and the pax header) plus the record without its padding. The map
    // "0,10,50,10" asks for two 10-byte regions, so 20 bytes of data suffice and 10 do not.
    // "2\n0\n10\n" announces two regions but gives one.
    const Row rows[] = {
        {"an unknown kind is a regular file", tarOf({{"odd.bin", '9', "data"}}), {{"odd.bin", 4}}},
        {"global and vendor headers are passed over",
         tarOf({{"label", 'V'}, {"g", 'g', paxRecord("comment", "x")}, {"f.txt", '0', "x"}}), {{"f.txt", 1}}},
        {"a skipped member takes the GNU long name before it",
         tarOf({longName(longPath), {"label", 'V'}, {"d/readme.txt", '0', "read"}}), {{"d/readme.txt", 4}}},
        {"a skipped member takes the pax records before it",
         tarOf({{"PaxHeaders/x", 'x', paxRecord("path", longPath) + paxRecord("size", "7")},
                {"label", 'V', "volume!"},
                {"d/readme.txt", '0', "read"}}),
         {{"d/readme.txt", 4}}},
        {"a vendor member takes the long link name before it",
         tarOf({{"f", '0', "x"}, {"././@LongLink", 'K', longPath + '\0'}, {"label", 'V'},
                {"h", '1', "", 0644, kMtime, "f"}}),
         {{"f", 1}, {"h", 1}}},
        {"a pax global header leaves the long name to the member after it",
         tarOf({longName(longPath), {"g", 'g', paxRecord("comment", "x")}, {"cut-short", '0', "long"}}),
         {{longPath, 4}}},
        {"a folder header's size holds no data",
         tarOf({{"d/", '5', "", 0755, kMtime, "", false, 255}, {"d/f", '0', "x"}}), {{"d/f", 1}}},
        {"an old-style folder header's size holds no data",
         tarOf({{"d/", '\0', "", 0755, kMtime, "", false, 600}, {"d/f", '0', "x"}}), {{"d/f", 1}}},
        {"a symbolic link header's size holds no data",
         tarOf({{"l", '2', "", 0777, kMtime, "f", false, 700}, {"f", '0', "x"}}), {{"f", 1}}},
        {"a hard link header's size holds no data",
         tarOf({{"f", '0', "x"}, {"h", '1', "", 0644, kMtime, "f", false, 1}, {"g", '0', "yy"}}),
         {{"f", 1}, {"h", 1}, {"g", 2}}},
        {"a FIFO header's size holds no data",
         tarOf({{"p", '6', "", 0644, kMtime, "", false, 9999}, {"f", '0', "x"}}), {{"p", 0}, {"f", 1}}},
        {"a contiguous file holds its data", tarOf({{"c.bin", '7', "contiguous"}, {"f", '0', "x"}}),
         {{"c.bin", 10}, {"f", 1}}},
        {"a GNU long name names the next member only",
         tarOf({longName(longPath), {"cut-short", '0', "long"}, {"next.txt", '0', "n"}}),
         {{longPath, 4}, {"next.txt", 1}}},
        {"a pax header gives the name and the size",
         tarOf({{"PaxHeaders/x", 'x', paxRecord("path", "pax/\xe5\x90\x8d.txt") + paxRecord("size", "5")},
                {"ignored", '0', "hello", 0644, kMtime, "", false, 0}}),
         {{"pax/\xe5\x90\x8d.txt", 5}}},
        {"the older pax header kind",
         tarOf({{"PaxHeaders/x", 'X', paxRecord("path", "old/pax.txt") + paxRecord("size", "3")},
                {"ignored", '0', "hey", 0644, kMtime, "", false, 0}}),
         {{"old/pax.txt", 3}}},
        {"a base-256 size", tarOf({{"big.bin", '0', "0123456789", 0644, kMtime, "", true}}), {{"big.bin", 10}}},
        {"an old-style folder", tarOf({{"old/", '\0'}, {"old/f", '\0', "x"}}), {{"old/f", 1}}},
        {"two archives joined end to end", tarOf({{"one", '0', "1"}}) + tarOf({{"two", '0', "22"}}),
         {{"one", 1}, {"two", 2}}},
        {"garbage after the end blocks", plain + std::string(512, 'G'), {{"a.txt", 3}, {"b.bin", 2000}}},
        {"a hard link lists its target's size",
         tarOf({{"t.txt", '0', "target"}, {"h", '1', "", 0644, kMtime, "./t.txt"}}), {{"t.txt", 6}, {"h", 6}}},
        {"hard links to files before and after the first link, and to a link",
         tarOf({{"a", '0', "1"}, {"h1", '1', "", 0644, kMtime, "a"}, {"b", '0', "22"},
                {"h2", '1', "", 0644, kMtime, "b"}, {"h3", '1', "", 0644, kMtime, "h1"}}),
         {{"a", 1}, {"h1", 1}, {"b", 2}, {"h2", 2}, {"h3", 1}}},
        {"a bad checksum", badChecksum, {}, 4, 4},
        {"a member cut short", plain.substr(0, 512 + 512 + 512 + 1000), {{"a.txt", 3}}, 4, 4},
        {"a header cut short", tarOf({{"a.txt", '0', "aaa"}}, false) + std::string(100, 'h'), {{"a.txt", 3}}, 4, 4},
        {"a pax header and nothing after it",
         tarOf({{"a.txt", '0', "aaa"}, {"PaxHeaders/x", 'x', paxRecord("path", "p.txt")}}, false), {{"a.txt", 3}}, 4,
         4},
        {"a pax header whose padding runs past the end",
         tarOf({{"a.txt", '0', "aaa"}, {"PaxHeaders/x", 'x', paxRecord("path", "p.txt")}}, false)
             .substr(0, 3 * 512 + paxRecord("path", "p.txt").size()),
         {{"a.txt", 3}}, 4, 4},
        {"a long name with the end blocks after it", tarOf({{"a.txt", '0', "aaa"}, longName("b.txt")}),
         {{"a.txt", 3}}, 4, 4},
        {"a header cut short after a lone zero block",
         tarOf({{"a.txt", '0', "aaa"}}, false) + std::string(512, '\0') + header({"b.txt", '0', "b"}).substr(0, 300),
         {{"a.txt", 3}}, 4, 4},
        {"a file cut short in its padding", tarOf({{"a.txt", '0', "aaa"}}, false).substr(0, 512 + 3), {{"a.txt", 3}}},
        {"a sparse file by its pax map",
         tarOf({{"PaxHeaders/x", 'x',
                 paxRecord("GNU.sparse.name", "s.bin") + paxRecord("GNU.sparse.size", "100") +
                     paxRecord("GNU.sparse.map", "0,10,50,10")},
                {"GNUSparseFile.1/s.bin", '0', "01234567890123456789"}}),
         {{"s.bin", 100}}},
        {"a sparse map running past the data",
         tarOf({{"PaxHeaders/x", 'x',
                 paxRecord("GNU.sparse.name", "s.bin") + paxRecord("GNU.sparse.size", "100") +
                     paxRecord("GNU.sparse.map", "0,10,50,10")},
                {"GNUSparseFile.1/s.bin", '0', "0123456789"}}),
         {}, 4, 4},
        {"a sparse map in the data running past it",
         tarOf({{"PaxHeaders/x", 'x',
                 paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                     paxRecord("GNU.sparse.realsize", "100")},
                {"s.bin", '0', "2\n0\n10\n"}}),
         {}, 4, 4},
        {"a sparse form not known", tarOf({{"PaxHeaders/x", 'x', paxRecord("GNU.sparse.major", "2")}, {"s.bin", '0', "x"}}),
         {}, 4, 4},
        {"a sparse file without its real size",
         tarOf({{"PaxHeaders/x", 'x', paxRecord("GNU.sparse.map", "0,1")}, {"s.bin", '0', "x"}}), {}, 4, 4},
        {"a long name over the cap", tarOf({longName(std::string(70000, 'x')), {"f", '0', "x"}}), {}, 4, 4},
        {"a malformed pax header", tarOf({{"p", 'x', "99 path=x\n"}, {"f", '0', "x"}}), {}, 4, 4},
        {"a pax time that does not read leaves the header's",
         tarOf({{"PaxHeaders/x", 'x', paxRecord("mtime", "1748089464.951928467a")}, {"f", '0', "x"}}),
         {{"f", 1}}},
        {"a last pax record without its newline is passed over",
         tarOf({{"PaxHeaders/x", 'x', paxRecord("path", "p.txt") + "4 x="}, {"f", '0', "x"}}), {{"p.txt", 1}}},
        {"a GNU dump folder passes over its list of names",
         tarOf({{"d/", 'D', std::string("Yf\0\0", 4)}, {"d/f", '0', "x"}}), {{"d/f", 1}}},
        {"a sparse map in the data after comment lines",
         tarOf({{"PaxHeaders/x", 'x',
                 paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                     paxRecord("GNU.sparse.name", "s.bin") + paxRecord("GNU.sparse.realsize", "100")},
                {"GNUSparseFile.1/s.bin", '0', commentedMap + "data"}}),
         {{"s.bin", 100}}},
    };
    // Each row gets its own temporary folder and its own root, so no listing or output carries
    // over between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::TempDir dir;
        const std::string archive = dir.write("a.tar", row.archive);
        auto root = ZipEntry::rootEntry();
        // No progress reporter is given, so extraction reports nothing here.
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        // The listing's code is checked separately from the tree, since several rows list earlier
        // members and still fail.
        EXPECT_EQ(code(tar.archiveError()), row.listError);
        std::map<std::string, uint64_t> leaves;
        collectLeaves(*root, leaves);
        EXPECT_EQ(leaves, row.leaves);

        // A null entry asks for the whole archive to be extracted into out.
        tar.unArchivePath(nullptr, dir / "out");
        EXPECT_EQ(code(tar.archiveError()), row.extractError);
        // Sizes come through lstat. A hard link is therefore checked at its own path, and a FIFO
        // reports 0.
        for (const auto& [path, size] : row.leaves)
            EXPECT_EQ(linkStatus(dir / ("out/" + path)).st_size, static_cast<off_t>(size)) << path;

        // Each listed file alone reads its member again, metadata included.
        for (const auto& [path, size] : row.leaves) {
            // Each leaf is found again by path in the same tree the listing built.
            const ZipEntry* leaf = findEntry(*root, path);
            if (!leaf)
                continue; // the listing above has failed already
            // A leaf chosen alone lands directly under alone by its name, without the folders of
            // its path.
            const std::string alone = dir / ("alone/" + leaf->name());
            tar.unArchivePath(leaf, dir / "alone");
            // Even rows whose whole extraction fails expect each listed file alone to come out
            // with no error. For example, a.txt in "a member cut short" does.
            EXPECT_EQ(code(tar.archiveError()), 0) << path;
            EXPECT_EQ(linkStatus(alone).st_size, static_cast<off_t>(size)) << path;
            // Cleared so that the next leaf's size check cannot pass on an earlier leaf's file of
            // the same name.
            fs::remove_all(dir / "alone");
        }
    }
}

// Kinds '3' and '4' are listed with size 0 but never written. The FIFO is made with its mode and
// its own time, and the walk still reaches after.txt.
TEST(UTarManager, FifosAreMadeAndEachDeviceIsNamedAsNotMade)
{
    testsupport::TempDir dir;
    // dev/null claims 512 bytes of size. after.txt still reads "after", so no data block was taken
    // for the device.
    const std::string archive = dir.write("a.tar", tarOf({
                                                       {"dev/null", '3', "", 0666, kMtime, "", false, 512},
                                                       {"pipe", '6', "", 0640, kMtime + 60},
                                                       {"dev/sda", '4'},
                                                       {"after.txt", '0', "after"},
                                                   }));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_EQ(code(tar.archiveError()), 0);
    std::map<std::string, uint64_t> leaves;
    collectLeaves(*root, leaves);
    EXPECT_EQ(leaves, (std::map<std::string, uint64_t> {{"dev/null", 0}, {"pipe", 0}, {"dev/sda", 0}, {"after.txt", 5}}));

    // Read before extraction. The FIFO's expected mode is 0640 less these bits, so 0640 under a
    // mask of 022 stays 0640, and under 077 it becomes 0600.
    const mode_t umask = platform::fileCreationMask();
    tar.unArchivePath(dir / "out");
    // Both devices go into one error that names them in archive order, while the other members are
    // written.
    ASSERT_TRUE(tar.archiveError());
    EXPECT_EQ(tar.archiveError()->localizedDescription(),
              "Failed to create file dev/null, dev/sda: devices are never extracted");
    const struct stat pipe = linkStatus(dir / "out/pipe");
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    EXPECT_EQ(pipe.st_mode & 0777, 0640u & ~umask);
    // The FIFO takes its own header time, kMtime + 60, not the default.
    EXPECT_EQ(pipe.st_mtim.tv_sec, kMtime + 60);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/dev/null")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/dev/sda")));
    EXPECT_EQ(readFile(dir / "out/after.txt"), "after");

    // Chosen alone, each the same way.
    tar.unArchivePath(findEntry(*root, "pipe"), dir / "alone");
    // The FIFO alone gives no error, though the full run before left one. archiveError reflects
    // only the last call.
    EXPECT_EQ(code(tar.archiveError()), 0);
    EXPECT_TRUE(S_ISFIFO(linkStatus(dir / "alone/pipe").st_mode));
    tar.unArchivePath(findEntry(*root, "dev/sda"), dir / "alone");
    ASSERT_TRUE(tar.archiveError());
    // Chosen alone, the device is named by its leaf name "sda", not by its full path.
    EXPECT_EQ(tar.archiveError()->localizedDescription(), "Failed to create file sda: devices are never extracted");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "alone/sda")));
}

// Global records apply to every later member until a later global record replaces them or a
// member's own pax header overrides them.
TEST(UTarManager, GlobalPaxRecordsHoldUntilOverridden)
{
    constexpr int64_t globalTime = 1700000100; // 2023-11-14 22:15:00 UTC
    testsupport::TempDir dir;
    // Two global headers and one local pax header surround four members; only the four become
    // entries.
    const std::string archive = dir.write(
        "a.tar",
        tarOf({
            // A size for every later member would lose the walk: it is not carried.
            {"pax_global_header", 'g',
             paxRecord("mtime", std::to_string(globalTime)) + paxRecord("linkpath", "global-target") +
                 paxRecord("size", "3")},
            {"file.txt", '0', "hello"},
            {"link", '2', "", 0777, kMtime, "own"},
            // Its own records override the global ones; an empty one takes one back.
            {"PaxHeaders/x", 'x', paxRecord("mtime", "") + paxRecord("linkpath", "local-target")},
            {"local", '2', "", 0777, kMtime, "own"},
            {"pax_global_header", 'g', paxRecord("mtime", std::to_string(globalTime + 100))},
            {"late", '2', "", 0777, kMtime, "own"},
        }));
    // target is nullopt for a regular file, which has no alias.
    struct Expected {
        const char* path;
        int64_t mtime;
        std::optional<std::string> target;
    };
    // file.txt and link take globalTime from the first global. link also takes its linkpath, over
    // its header's "own". local's empty mtime falls back to its header's kMtime, while its own
    // linkpath wins. late takes the second global's time, and keeps "global-target" because the
    // second global sets only mtime.
    const Expected expected[] = {
        {"file.txt", globalTime, std::nullopt},
        {"link", globalTime, "global-target"},
        {"local", kMtime, "local-target"},
        {"late", globalTime + 100, "global-target"},
    };
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_EQ(code(tar.archiveError()), 0);
    // Four entries: neither global header nor the local pax header is listed.
    EXPECT_EQ(root->childEntries().size(), std::size(expected));
    tar.unArchivePath(dir / "out");
    ASSERT_EQ(code(tar.archiveError()), 0);
    for (const Expected& member : expected) {
        SCOPED_TRACE(member.path);
        const ZipEntry* entry = findEntry(*root, member.path);
        ASSERT_NE(entry, nullptr);
        // The listed date and the written time must agree for each member.
        EXPECT_EQ(entry->date(), ZipEntry::Date(std::chrono::seconds(member.mtime)));
        EXPECT_EQ(entry->aliasTargetPath(), member.target);
        const std::string out = dir / ("out/" + std::string(member.path));
        // Symbolic links are checked by lstat here, so this is the link's own time.
        EXPECT_EQ(linkStatus(out).st_mtim.tv_sec, member.mtime);
        if (member.target) {
            EXPECT_EQ(fs::read_symlink(out), *member.target);
        }
    }
    // Five bytes, though the global record said 3: each member's own header size is used.
    EXPECT_EQ(readFile(dir / "out/file.txt"), "hello");
}

// Folder modes and dates are applied after their contents are in. That lets the 0555 "ro" and 0700
// "private" still receive files, and keeps writes into them from changing their times.
TEST(UTarManager, FoldersGetTheirModesAndDatesOnceTheirContentsAreIn)
{
    testsupport::TempDir dir;
    // odd/ carries 07777 yet 0777 is expected, so the set-user-ID, set-group-ID and sticky bits
    // are dropped. dump/ is a 'D' folder whose name list is skipped, while its mode 0710 still
    // applies.
    const std::string archive = dir.write("a.tar", tarOf({
                                                        {"private/", '5', "", 0700, 1400000000},
                                                        {"private/f", '0', "p"},
                                                        {"ro/", '5', "", 0555, 1400000001},
                                                        {"ro/inner/", '5', "", 0750, 1400000002},
                                                        {"ro/inner/f", '0', "r"},
                                                        {"odd/", '5', "", 07777, 1400000003},
                                                        {"dump/", 'D', std::string("Yg\0\0", 4), 0710, 1400000004},
                                                        {"dump/g", '0', "g"},
                                                    }));
    UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
    tar.unArchivePath(dir / "out");
    EXPECT_FALSE(tar.archiveError());
    // Each expected mode is the header mode less this mask.
    const mode_t mask = platform::fileCreationMask();
    const struct Expected {
        const char* path;
        mode_t mode;
        time_t date;
    } folders[] = {
        {"private", 0700, 1400000000}, {"ro", 0555, 1400000001},   {"ro/inner", 0750, 1400000002},
        {"odd", 0777, 1400000003},     {"dump", 0710, 1400000004},
    };
    for (const Expected& folder : folders) {
        const struct stat st = linkStatus(dir / ("out/" + std::string(folder.path)));
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder.path;
        // Masking with 07777 keeps the special bits in the comparison, so a kept set-user-ID bit
        // on odd would show here.
        EXPECT_EQ(st.st_mode & 07777, folder.mode & ~mask) << folder.path;
        EXPECT_EQ(st.st_mtime, folder.date) << folder.path;
    }
    EXPECT_EQ(readFile(dir / "out/ro/inner/f"), "r");
    EXPECT_EQ(readFile(dir / "out/dump/g"), "g");
    // The test's own clean-up needs to write there.
    fs::permissions(dir / "out/ro", fs::perms::owner_all, fs::perm_options::add);

    // A chosen folder keeps its mode and those of the folders below it.
    auto root = ZipEntry::rootEntry();
    UTarManager chosen(archive, root, nullptr, "");
    chosen.listFiles();
    // Folder entries are found by their path with its trailing slash.
    const ZipEntry* ro = findEntry(*root, "ro/");
    ASSERT_NE(ro, nullptr);
    chosen.unArchivePath(ro, dir / "one");
    EXPECT_FALSE(chosen.archiveError());
    // The chosen folder and the folder below it both get their modes, again only after their files
    // are written.
    EXPECT_EQ(linkStatus(dir / "one/ro").st_mode & 07777, 0555 & ~mask);
    EXPECT_EQ(linkStatus(dir / "one/ro/inner").st_mode & 07777, 0750 & ~mask);
    EXPECT_EQ(linkStatus(dir / "one/ro").st_mtime, 1400000001);
    EXPECT_EQ(readFile(dir / "one/ro/inner/f"), "r");
    fs::permissions(dir / "one/ro", fs::perms::owner_all, fs::perm_options::add);
}

// A symbolic link made at a path already taken does not fail. Both the same link twice and a link
// replacing a regular file succeed.
TEST(UTarManager, ALinkMadeTwiceIsNoFailure)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write("a.tar", tarOf({
                                                        {"badlink", '2', "", 0777, kMtime, "missing"},
                                                        {"f", '0', "x"},
                                                        {"badlink", '2', "", 0777, kMtime, "f"},
                                                        {"f", '2', "", 0777, kMtime, "missing"},
                                                    }));
    UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
    tar.unArchivePath(dir / "out");
    EXPECT_FALSE(tar.archiveError());
    // The later member wins, as it would over a file.
    EXPECT_EQ(fs::read_symlink(dir / "out/badlink"), "f");
    // f was first a regular file, then a link to a missing target. The link replaces the file even
    // though its target does not exist.
    EXPECT_EQ(fs::read_symlink(dir / "out/f"), "missing");
}

// Names with .. or a leading slash stay inside out. Writing through a link, a hard link to an
// absolute path, and the set-user-ID bit are refused or dropped, while later members still come
// out.
TEST(UTarManager, HostileMembersStayInsideTheDestination)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write(
        "a.tar", tarOf({
                     {"../evil", '0', "x"},
                     {"/abs.txt", '0', "y"},
                     {"link", '2', "", 0777, kMtime, ".."},
                     {"link/f", '0', "z"},
                     {"up", '2', "", 0777, kMtime, dir.path()},
                     {"up/g", '0', "q"},
                     {"suid", '0', "s", 04755},
                     {"passwd", '1', "", 0644, kMtime, "/etc/passwd"},
                     {"copy", '1', "", 0644, kMtime, "suid"},
                     {"after.txt", '0', "w"},
                 }));
    const std::string out = dir / "out";
    UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
    tar.listFiles();
    tar.unArchivePath(out);
    // The members that try to write through a link fail; the walk goes on.
    EXPECT_EQ(code(tar.archiveError()), 5);

    // "../evil" lands as out/evil and "/abs.txt" as out/abs.txt: the leading parts that climb out
    // are removed.
    EXPECT_EQ(readFile(out + "/evil"), "x");
    EXPECT_EQ(readFile(out + "/abs.txt"), "y");
    // None of these four paths may exist after extraction.
    for (const char* outside : {"evil", "f", "g", "out/f"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / outside))) << outside;
    EXPECT_TRUE(fs::is_symlink(out + "/link"));
    // The link itself is made with its target ".."; only writing through it is refused.
    EXPECT_EQ(fs::read_symlink(out + "/link"), "..");

    const struct stat suid = linkStatus(out + "/suid");
    // 04755 comes out as 0755 less the mask, so the set-user-ID bit is dropped.
    EXPECT_EQ(suid.st_mode & 07777, 0755 & ~platform::fileCreationMask());
    // A hard link whose target is an absolute path outside the archive is not made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/passwd")));
    // A link to an earlier member shares its file, and so its safe mode.
    const struct stat copy = linkStatus(out + "/copy");
    EXPECT_TRUE(S_ISREG(copy.st_mode));
    // copy is a hard link to suid, so the two share one inode, and with it suid's stripped mode.
    EXPECT_EQ(copy.st_ino, suid.st_ino);
    EXPECT_EQ(readFile(out + "/copy"), "s");
    EXPECT_EQ(readFile(out + "/after.txt"), "w");
}

// A hard link may name an earlier member by its path, by "./path", or through another hard link.
// h3 names h1, so it shares d/a's inode.
TEST(UTarManager, HardLinksNameFilesBeforeAndAfterTheFirstLink)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write(
        "a.tar", tarOf({
                     {"d/a", '0', "1"},
                     {"h1", '1', "", 0644, kMtime, "d/a"},
                     {"b", '0', "22"},
                     {"h2", '1', "", 0644, kMtime, "./b"},
                     {"h3", '1', "", 0644, kMtime, "h1"},
                     {"none", '1', "", 0644, kMtime, "later"},
                     {"later", '0', "333"},
                 }));
    const std::string out = dir / "out";
    UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
    tar.listFiles();
    tar.unArchivePath(out);
    // A link names only what came before it.
    ASSERT_TRUE(tar.archiveError());
    // none names "later", which comes after it, so none fails with this message while later is
    // still written.
    EXPECT_EQ(tar.archiveError()->localizedDescription(),
              "Failed to create file none: its link target is not an earlier member of the archive");
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/none")));
    const std::pair<const char*, const char*> files[] = {
        {"d/a", "1"}, {"h1", "1"}, {"b", "22"}, {"h2", "22"}, {"h3", "1"}, {"later", "333"}};
    for (const auto& [name, text] : files)
        EXPECT_EQ(readFile(out + "/" + name), text) << name;
    // The chain h3 → h1 → d/a ends at one file.
    EXPECT_EQ(linkStatus(out + "/h3").st_ino, linkStatus(out + "/d/a").st_ino);
}

// A folder entry extracted alone lands by its last name under the destination. top/a/ becomes
// one/a with its whole subtree, and nothing outside it comes out.
TEST(UTarManager, SingleEntryKeepsPathsBelowTheEntrysFolder)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write("a.tar", tarOf({
                                                        {"top/", '5'},
                                                        {"top/a/", '5', "", 0755, 1400000000},
                                                        {"top/a/b.txt", '0', "bee"},
                                                        {"top/a/c/d.sh", '0', "dee", 0700},
                                                        {"top/a/l", '2', "", 0777, kMtime, "b.txt"},
                                                        {"top/z.txt", '0', "zed"},
                                                        {"top/h", '1', "", 0644, kMtime, "top/a/c/d.sh"},
                                                    }));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    ASSERT_FALSE(tar.archiveError());

    const ZipEntry* folder = findEntry(*root, "top/a/");
    ASSERT_NE(folder, nullptr);
    tar.unArchivePath(folder, dir / "one");
    EXPECT_FALSE(tar.archiveError());
    EXPECT_EQ(readFile(dir / "one/a/b.txt"), "bee");
    EXPECT_EQ(readFile(dir / "one/a/c/d.sh"), "dee");
    EXPECT_EQ(fs::read_symlink(dir / "one/a/l"), "b.txt");
    // The symbolic link's own time is its header's kMtime.
    EXPECT_EQ(linkStatus(dir / "one/a/l").st_mtime, kMtime);
    EXPECT_FALSE(fs::exists(dir / "one/top"));
    EXPECT_FALSE(fs::exists(dir / "one/z.txt"));
    // The chosen folder's date is set too, after its contents.
    EXPECT_EQ(linkStatus(dir / "one/a").st_mtime, 1400000000);

    // A leaf gets its mode from its header, read again; a hard link its target's data.
    for (const char* path : {"top/a/c/d.sh", "top/h"}) {
        // h's header says 0644, yet 0700 and "dee" are expected, because a hard link extracted
        // alone takes its target d.sh's data and mode.
        const ZipEntry* leaf = findEntry(*root, path);
        ASSERT_NE(leaf, nullptr) << path;
        tar.unArchivePath(leaf, dir / "two");
        EXPECT_FALSE(tar.archiveError()) << path;
        const std::string extracted = dir / ("two/" + leaf->name());
        EXPECT_EQ(readFile(extracted), "dee") << path;
        EXPECT_EQ(linkStatus(extracted).st_mode & 0777, 0700u) << path;
        EXPECT_EQ(linkStatus(extracted).st_mtime, kMtime) << path;
    }
}

// Dates come from the header or from a pax mtime, with 0 read as a real date. Extraction applies
// them until setIsArchiveFileTime(false); after that, written times come from the clock.
TEST(UTarManager, DatesAndTheArchiveTimeSwitch)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write("a.tar", tarOf({{"dated", '0', "d"},
                                                          {"epoch", '0', "e", 0644, 0},
                                                          {"PaxHeaders/x", 'x', paxRecord("mtime", "0")},
                                                          {"pax-epoch", '0', "p"},
                                                          // 2300-01-01 00:00:00.25 UTC
                                                          {"PaxHeaders/x", 'x', paxRecord("mtime", "10413792000.25")},
                                                          {"in-2300", '0', "l"},
                                                          {"folder/", '5'},
                                                          {"link", '2', "", 0777, 1400000000, "dated"}}));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    tar.listFiles();
    const ZipEntry* dated = findEntry(*root, "dated");
    ASSERT_TRUE(dated);
    // With no explicit time, the member's date is the epoch date plus kMtime seconds.
    EXPECT_EQ(dated->date(), ArchiveBase::dateFor1970() + std::chrono::seconds(kMtime));
    // A time of 0 is the first second of 1970, not a missing date.
    for (const char* name : {"epoch", "pax-epoch"}) {
        const ZipEntry* epoch = findEntry(*root, name);
        ASSERT_TRUE(epoch) << name;
        EXPECT_EQ(epoch->date(), ArchiveBase::dateFor1970()) << name;
    }
    // The pax value "10413792000.25" splits at its point into 10413792000 seconds and 250000000
    // nanoseconds.
    const ArchiveBase::Date in2300 = *DateTime::fromUnix(10413792000, 250000000);
    EXPECT_EQ(findEntry(*root, "in-2300")->date(), in2300);

    // Taken before the second extraction, so any time set from the clock must be at least this.
    const time_t before = ::time(nullptr);
    tar.unArchivePath(dir / "kept");
    EXPECT_EQ(linkStatus(dir / "kept/dated").st_mtime, kMtime);
    // folder has no explicit time either, so it also carries kMtime.
    EXPECT_EQ(linkStatus(dir / "kept/folder").st_mtime, kMtime);
    EXPECT_EQ(linkStatus(dir / "kept/epoch").st_mtime, 0);
    EXPECT_EQ(linkStatus(dir / "kept/pax-epoch").st_mtime, 0);
    EXPECT_EQ(linkStatus(dir / "kept/in-2300").st_mtim.tv_sec, in2300.seconds());
    // The fraction reaches the disk as nanoseconds.
    EXPECT_EQ(linkStatus(dir / "kept/in-2300").st_mtim.tv_nsec, 250000000);
    // The link's own date: what it points to keeps its own.
    EXPECT_EQ(linkStatus(dir / "kept/link").st_mtime, 1400000000);

    // The same manager extracts again with the switch off; the earlier listing is reused.
    tar.setIsArchiveFileTime(false);
    tar.unArchivePath(dir / "now");
    for (const char* name : {"dated", "folder", "epoch"})
        EXPECT_GE(linkStatus(dir / ("now/" + std::string(name))).st_mtime, before) << name;
}

// Listing reports nothing. Extraction reports once, with a count above ProgressThreshold but no
// larger than the big file, and the one-byte "small" adds no report.
TEST(UTarManager, ReportsProgressPerWrittenBytes)
{
    testsupport::TempDir dir;
    // 5,000,000 bytes, large enough to pass the report threshold.
    const std::string big(5 * 1000 * 1000, 'p');
    const std::string archive = dir.write("a.tar", tarOf({{"big", '0', big}, {"small", '0', "s"}}));
    RecordingProgress progress;
    UTarManager tar(archive, ZipEntry::rootEntry(), &progress, "");
    tar.listFiles();
    EXPECT_TRUE(progress.reported.empty());
    tar.unArchivePath(dir / "out");
    ASSERT_EQ(progress.reported.size(), 1u);
    EXPECT_GT(progress.reported[0], ArchiveBase::ProgressThreshold);
    EXPECT_LE(progress.reported[0], big.size());
}

// The first report, sent once more than ProgressThreshold bytes of big are written, cancels the
// worker. The partial file keeps its written prefix, its time and its mode, and after.txt is never
// started.
TEST(UTarManager, ACancelledExtractionKeepsThePartOfTheFileItWasWriting)
{
    testsupport::TempDir dir;
    std::string big(5 * 1000 * 1000, '\0');
    // A repeating alphabet, so a partial file with skipped or repeated bytes would fail the prefix
    // check.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    const std::string archive =
        dir.write("a.tar", tarOf({{"big", '0', big, 0600}, {"after.txt", '0', "after"}}));
    CancellingProgress progress;
    UTarManager tar(archive, ZipEntry::rootEntry(), &progress, "");
    // Run on its own platform thread so that the cancel reaches the extraction and not the test's
    // thread.
    platform::Thread worker([&] { tar.unArchivePath(dir / "out"); });
    worker.start();
    worker.join();
    // 100 is also the code the pre-cancelled calls below give.
    EXPECT_EQ(code(tar.archiveError()), 100);

    const struct stat part = linkStatus(dir / "out/big");
    ASSERT_TRUE(S_ISREG(part.st_mode));
    EXPECT_GT(part.st_size, static_cast<off_t>(ArchiveBase::ProgressThreshold));
    EXPECT_LT(part.st_size, static_cast<off_t>(big.size()));
    EXPECT_EQ(readFile(dir / "out/big"), big.substr(0, static_cast<size_t>(part.st_size)));
    EXPECT_EQ(part.st_mtime, kMtime);
    EXPECT_EQ(part.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(dir / "out/after.txt"));
}

TEST(UTarManager, CancelledAndMissingArchives)
{
    testsupport::TempDir dir;
    const std::string archive = dir.write("a.tar", tarOf({{"f", '0', "x"}}));
    auto root = ZipEntry::rootEntry();
    UTarManager tar(archive, root, nullptr, "");
    platform::Thread worker([&] {
        tar.listFiles();
        EXPECT_EQ(code(tar.archiveError()), 100);
        tar.unArchivePath(dir / "out");
        EXPECT_EQ(code(tar.archiveError()), 100);
    });
    // Cancelled before it starts, so both calls see the cancellation: nothing is listed and
    // nothing is written.
    worker.cancel();
    worker.start();
    worker.join();
    EXPECT_TRUE(root->childEntries().empty());
    EXPECT_FALSE(fs::exists(dir / "out/f"));

    // An archive that does not exist gives code 1 for listing.
    UTarManager missing(dir / "missing.tar", ZipEntry::rootEntry(), nullptr, "");
    missing.listFiles();
    EXPECT_EQ(code(missing.archiveError()), 1);
    // An entry built from a bare record rather than from a listing still fails with the same code
    // when its archive cannot be read.
    const ZipEntry entry(ZipEntry::Record {"f"});
    missing.unArchivePath(&entry, dir / "out");
    EXPECT_EQ(code(missing.archiveError()), 1);
}

// A member that cannot be named is neither listed nor made, and never in
// silence: the listing and the extraction say which one it is, by its place
// among the members, and the others come out.
TEST(UTarManager, AMemberWithoutAUsableNameIsNamedByItsPlace)
{
    struct Row {
        const char* what;
        Member unnamed;
        std::string error;
    };
    const std::string overLimit(70000, 'n');
    // The unnamed member is always second, after a.txt, so each message says "entry 2". Counting
    // starts at 1.
    const Row rows[] = {
        {"an empty name", {"", '0', "x"}, "Archive issues: entry 2 has no name"},
        {"a GNU long name over the limit", longName(overLimit),
         "Archive issues: entry 2: its name is longer than 64 KiB"},
        {"a pax path over the limit", {"PaxHeaders/x", 'x', paxRecord("path", overLimit)},
         "Archive issues: entry 2: its name is longer than 64 KiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::TempDir dir;
        std::vector<Member> members = {{"a.txt", '0', "alpha"}, row.unnamed};
        // The long-name and pax rows name the member after them, so "cut" is added for them to
        // name, and it goes unlisted with them. The empty-name row is itself the member.
        if (row.unnamed.type != '0')
            members.emplace_back("cut", '0', "x");
        members.emplace_back("c.txt", '0', "charlie");
        const std::string archive = dir.write("a.tar", tarOf(members));
        auto root = ZipEntry::rootEntry();
        UTarManager tar(archive, root, nullptr, "");
        tar.listFiles();
        ASSERT_TRUE(tar.archiveError());
        // The message names the member by its place, since it has no usable name.
        EXPECT_EQ(tar.archiveError()->localizedDescription(), row.error);
        std::map<std::string, uint64_t> leaves;
        collectLeaves(*root, leaves);
        EXPECT_EQ(leaves, (std::map<std::string, uint64_t> {{"a.txt", 5}, {"c.txt", 7}}));

        tar.unArchivePath(nullptr, dir / "out");
        ASSERT_TRUE(tar.archiveError());
        // Whole extraction repeats the listing's message while still writing a.txt and c.txt.
        EXPECT_EQ(tar.archiveError()->localizedDescription(), row.error);
        EXPECT_EQ(readFile(dir / "out/a.txt"), "alpha");
        EXPECT_EQ(readFile(dir / "out/c.txt"), "charlie");
        // Exactly two entries in out: neither the unnamed member nor "cut" left a file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
    }
}
