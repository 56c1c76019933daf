/*
 * Pins down the ByteString text and path helpers with tables in which each row gives one input and
 * the expected result of several related functions, so one loop checks them side by side. The
 * later tests drive the file-system helpers against real files created in a TempDir. They read
 * modes and times back through stat directly rather than through the helpers under test. Tests
 * that depend on local time first fix the zone with ScopedTimeZone, so their expected seconds hold
 * on any machine.
 */
#include "base/text/ByteString.h"

#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ByteString;
using testsupport::ScopedTimeZone;

namespace {

// Reports a failed stat as a test failure but still returns the zero-filled struct, so the
// caller's own comparison then fails on zeros rather than on uninitialised fields.
struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The umask can only be read by setting it, so it is set to 0 to learn the old mask and then
// restored at once; without the second call every later file in the process would be created with
// no bits masked.
mode_t currentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

// Only one slash is absorbed at the seam, so "x/" + "//y" gives "x//y", not "x/y". An empty part
// on either side adds no separator, so "" + "" stays "".
TEST(ByteString, JoinPutsExactlyOneSeparatorBetween)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    const Case cases[] = {
        {"x/", "/y", "x/y"}, {"x", "y", "x/y"}, {"x/", "//y", "x//y"}, {"x", "/y", "x/y"},
        {"x/", "y", "x/y"},  {"", "y", "y"},    {"x", "", "x"},         {"", "", ""},
        {"", "/y", "/y"},    {"x/", "", "x/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPathComponent(c.first, c.second), c.joined) << c.first << " + " << c.second;
    // The extension join treats a dot on either side the same way, so "name." + ".gz" still yields
    // a single dot.
    EXPECT_EQ(joinFileExtension("name", "gz"), "name.gz");
    EXPECT_EQ(joinFileExtension("name.", ".gz"), "name.gz");
    EXPECT_EQ(joinWithSeparator("a", "b", ':'), "a:b");
}

// An empty first part gives an empty result even though the second part is "y", while an empty
// second part leaves the first unchanged.
TEST(ByteString, ConcatStringsNeedsAFirstPart)
{
    EXPECT_EQ(concatStrings("", "y"), "");
    EXPECT_EQ(concatStrings("x", "y"), "xy");
    EXPECT_EQ(concatStrings("x", ""), "x");
    EXPECT_EQ(newEmptyString(), "");
}

TEST(ByteString, Searching)
{
    struct Case {
        const char* text;
        const char* pattern;
        std::ptrdiff_t first;
        std::ptrdiff_t last;
        bool starts;
        bool ends;
    };
    // A -1 means no match. Matches are counted without overlap: in "aaa" a second "aa" would start
    // at 1, inside the match at 0, so indexOfLast answers 0 as well, whereas in "abab" it answers
    // 2.
    const Case cases[] = {
        {"abab", "ab", 0, 2, true, true},
        // Occurrences do not overlap, but aaa still ends with aa.
        {"aaa", "aa", 0, 0, true, true},
        {"xab", "ab", 1, 1, false, true},
        {"abx", "ab", 0, 0, true, false},
        {"abc", "x", -1, -1, false, false},
        {"ab", "abc", -1, -1, false, false},
        {"", "a", -1, -1, false, false},
        // An empty pattern matches nowhere.
        {"abc", "", -1, -1, false, false},
        {"", "", -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(indexOfFirst(c.text, c.pattern), c.first);
        EXPECT_EQ(indexOfLast(c.text, c.pattern), c.last);
        EXPECT_EQ(startsWith(c.text, c.pattern), c.starts);
        EXPECT_EQ(endsWith(c.text, c.pattern), c.ends);
    }
    // The empty string does not end with a slash, while a lone "/" does.
    EXPECT_FALSE(endsWithSlash(""));
    EXPECT_FALSE(endsWithSlash("a"));
    EXPECT_TRUE(endsWithSlash("/"));
    EXPECT_TRUE(endsWithSlash("a/"));
}

TEST(ByteString, SubstringAndRelativePathAfter)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* after;
        const char* relative;
    };
    // substringAfter gives what follows the match, and relativePathAfter also drops one trailing
    // slash, so "a//" after "a" is "//" and then "/". A match at the very end, no match and an
    // empty pattern all give "".
    const Case cases[] = {
        {"/root/dir/sub/", "/root/", "dir/sub/", "dir/sub"},
        {"/root/dir/x.txt", "/root/", "dir/x.txt", "dir/x.txt"},
        {"a//", "a", "//", "/"},
        {"abc", "c", "", ""},
        {"abc", "x", "", ""},
        {"abc", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substringAfter(c.text, c.pattern), c.after) << c.text;
        EXPECT_EQ(relativePathAfter(c.text, c.pattern), c.relative) << c.text;
    }
}

TEST(ByteString, ReplacingIsOnePassLeftToRight)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* all;
        const char* first;
    };
    // The scan resumes after each replaced text, so "aaa" with "aa" becomes "ba": after the match
    // at 0 only one "a" is left. An empty pattern and an empty text both leave the text as it is.
    const Case cases[] = {
        {"a.b.c", ".", "/", "a/b/c", "a/b.c"},
        {"aaaa", "aa", "b", "bb", "baa"},
        {"aaa", "aa", "b", "ba", "ba"},
        // The replacement holds the pattern: replaced once, not forever.
        {"abab", "a", "aa", "aabaab", "aabab"},
        {"abc", "b", "", "ac", "ac"},
        {"abc", "x", "y", "abc", "abc"},
        {"abc", "", "x", "abc", "abc"},
        {"", "a", "b", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / " + c.replacement);
        EXPECT_EQ(replaceAllOccurrences(std::string_view(c.text), c.pattern, c.replacement), c.all);
        // Each in-place call gets a fresh copy of the row's text, because each rewrites its
        // argument.
        std::string all = c.text;
        replaceAllInPlace(all, c.pattern, c.replacement);
        EXPECT_EQ(all, c.all);
        std::string first = c.text;
        replaceFirstInPlace(first, c.pattern, c.replacement);
        EXPECT_EQ(first, c.first);
    }
    // A missing text passes through as missing rather than becoming empty.
    EXPECT_EQ(replaceAllOccurrences(std::nullopt, "a", "b"), std::nullopt);
}

TEST(ByteString, Trimming)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* prefixTrimmed;
        const char* suffixTrimmed;
        const char* bothTrimmed;
    };
    // Patterns are stripped repeatedly, not once: "//a//" loses both leading slashes. "aaa" with
    // "aa" keeps one "a" because after one removal the rest is shorter than the pattern.
    const Case cases[] = {
        {"a//", "/", "a//", "a", "a"},
        {"//a//", "/", "a//", "//a", "a"},
        // Trimming stops once nothing is left.
        {"////", "/", "", "", ""},
        {"abab", "ab", "", "", ""},
        {"aaa", "aa", "a", "a", "a"},
        {"abc", "x", "abc", "abc", "abc"},
        {"abc", "", "abc", "abc", "abc"},
        {"", "/", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        // text is reset from the row before each call because each call trims in place.
        std::string text = c.text;
        trimPrefixInPlace(text, c.pattern);
        EXPECT_EQ(text, c.prefixTrimmed);
        text = c.text;
        trimSuffixInPlace(text, c.pattern);
        EXPECT_EQ(text, c.suffixTrimmed);
        text = c.text;
        trimBothInPlace(text, c.pattern);
        EXPECT_EQ(text, c.bothTrimmed);
    }
}

TEST(ByteString, RemoveLeadingChars)
{
    // Counts past the length clamp, so removing 10 from "abc" leaves "".
    for (auto [count, rest] : {std::pair<size_t, const char*>{0, "abc"}, {1, "bc"}, {3, ""}, {10, ""}}) {
        std::string text = "abc";
        removeLeadingChars(text, count);
        EXPECT_EQ(text, rest) << count;
    }
}

TEST(ByteString, PathParts)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
    };
    // The last component ignores a trailing slash only when an earlier slash exists, so "a/b/"
    // gives "b" but "b/" and "/" stay whole. The parent keeps its trailing slash and is empty when
    // the path has no other slash. The extension follows the last dot of the last component only:
    // "dir.d/file" has none, and ".hidden" has the extension "hidden" with an empty stem.
    const Case cases[] = {
        {"a/b/c", "c", "", "c", "a/b/"},
        {"a/b/", "b", "", "b", "a/"},
        {"b", "b", "", "b", ""},
        {"b/", "b/", "", "b/", ""},
        {"", "", "", "", ""},
        {"/", "/", "", "/", ""},
        {"/a", "a", "", "a", "/"},
        {"a/b.tar.gz", "b.tar.gz", "gz", "b.tar", "a/"},
        {"dir.d/file", "file", "", "file", "dir.d/"},
        {"x/dir.d/", "dir.d", "d", "dir", "x/"},
        {"a/.hidden", ".hidden", "hidden", "", "a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponentCopy(c.path), c.last);
        EXPECT_EQ(pathExtensionCopy(c.path), c.extension);
        EXPECT_EQ(fileNameWithoutExtension(c.path), c.withoutExtension);
        EXPECT_EQ(parentFolderWithSlash(c.path), c.parent);
    }
}

// makeFolderTree answers 1 on success, also when the tree already exists, and it accepts doubled
// and trailing slashes. It answers -1 when a component is a regular file or the path is empty.
// makeFolder answers 0 only when it creates the folder itself, and -1 when the folder exists or
// its parent is missing.
TEST(ByteString, MakeFolderTree)
{
    testsupport::TempDir dir;
    EXPECT_EQ(makeFolderTree(dir / "x/y/z"), 1);
    EXPECT_TRUE(isFolder(dir / "x/y/z"));
    EXPECT_EQ(makeFolderTree(dir / "x/y/z"), 1);
    EXPECT_EQ(makeFolderTree(dir / "p//q/"), 1);
    EXPECT_TRUE(isFolder(dir / "p/q"));
    // Only the permission bits are compared, against 0775 filtered through the process umask; with
    // umask 022 that is 0755.
    EXPECT_EQ(statOf(dir / "x/y").st_mode & 0777, 0775u & ~currentUmask());

    std::string file = dir.write("file", "data");
    EXPECT_EQ(makeFolderTree(file + "/sub"), -1);
    EXPECT_EQ(makeFolderTree(file), -1);
    EXPECT_EQ(makeFolderTree(""), -1);

    EXPECT_EQ(makeFolder(dir / "single"), 0);
    EXPECT_EQ(makeFolder(dir / "single"), -1);
    EXPECT_EQ(makeFolder(dir / "none/single"), -1);
}

// Types come from the link itself: a link to a folder reports S_IFLNK and isFolder is false for
// it. A missing path gives type 0, so pathExists is false.
TEST(ByteString, TypesAndSizesDoNotFollowLinks)
{
    testsupport::TempDir dir;
    std::string file = dir.write("file", "12345");
    std::string folder = dir / "folder";
    ASSERT_EQ(makeFolder(folder), 0);
    std::string link = dir / "link";
    ASSERT_EQ(makeSymbolicLink(folder, link), 0);
    std::string missing = dir / "missing";

    struct Case {
        std::string path;
        mode_t type;
    };
    const Case cases[] = {{file, S_IFREG}, {folder, S_IFDIR}, {link, S_IFLNK}, {missing, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileTypeBits(c.path), c.type);
        EXPECT_EQ(isRegularFile(c.path), c.type == S_IFREG);
        EXPECT_EQ(isFolder(c.path), c.type == S_IFDIR);
        EXPECT_EQ(isSymbolicLink(c.path), c.type == S_IFLNK);
        EXPECT_EQ(pathExists(c.path), c.type != 0);
    }
    EXPECT_EQ(fileSizeNoFollow(file), 5);
    // The size of a link is the length of its target text, here the folder's path, not the size of
    // the folder.
    EXPECT_EQ(fileSizeNoFollow(link), static_cast<int64_t>(folder.size()));
    // A missing file reads as size 0, the same as an empty file.
    EXPECT_EQ(fileSizeNoFollow(missing), 0);
}

TEST(ByteString, ReadSymbolicLinkAnswersTheWholeTarget)
{
    testsupport::TempDir dir;
    // Four letters plus 2000 make a 2004-byte target, long enough that any short read would show
    // in the comparison.
    std::string longTarget = "far/" + std::string(2000, 't');
    ASSERT_EQ(makeSymbolicLink(longTarget, dir / "long"), 0);
    EXPECT_EQ(readSymbolicLink(dir / "long"), longTarget);
    ASSERT_EQ(makeSymbolicLink("../x", dir / "short"), 0);
    EXPECT_EQ(readSymbolicLink(dir / "short"), "../x");
    // An existing link is not replaced: a second link at "short" fails with -1.
    EXPECT_EQ(makeSymbolicLink("../y", dir / "short"), -1);

    // A regular file, a folder and a missing path are all not links, and each gives nullopt.
    EXPECT_EQ(readSymbolicLink(dir.write("file", "")), std::nullopt);
    EXPECT_EQ(readSymbolicLink(dir.path()), std::nullopt);
    EXPECT_EQ(readSymbolicLink(dir / "missing"), std::nullopt);
}

TEST(ByteString, SettingFileTimes)
{
    testsupport::TempDir dir;
    std::string file = dir.write("file", "");
    std::string missing = dir / "missing";

    // setFileTimes sets the access and modification times together and answers true or false,
    // whereas the later helpers answer 0 or -1.
    EXPECT_TRUE(setFileTimes(file, 1000000000));
    EXPECT_EQ(statOf(file).st_atime, 1000000000);
    EXPECT_EQ(fileModificationTime(file), 1000000000);
    EXPECT_FALSE(setFileTimes(missing, 1000000000));

    // setFileModificationTime moves only the modification time; the access time stays at the
    // 1000000000 set above.
    EXPECT_EQ(setFileModificationTime(file, 1500000000), 0);
    EXPECT_EQ(fileModificationTime(file), 1500000000);
    EXPECT_EQ(statOf(file).st_atime, 1000000000);
    EXPECT_EQ(setFileModificationTime(missing, 1), -1);

    // touchFileSeconds is checked here for the access time only, while stampFileSeconds is checked
    // for both times.
    EXPECT_EQ(touchFileSeconds(file, 1200000000), 0);
    EXPECT_EQ(statOf(file).st_atime, 1200000000);
    EXPECT_EQ(stampFileSeconds(file, 1300000000), 0);
    EXPECT_EQ(fileModificationTime(file), 1300000000);
    EXPECT_EQ(statOf(file).st_atime, 1300000000);
    EXPECT_EQ(touchFileSeconds(missing, 1), -1);
    // A missing file's modification time reads as 0.
    EXPECT_EQ(fileModificationTime(missing), 0);
}

TEST(ByteString, LocalTimesRoundTripInTheLocalZone)
{
    ScopedTimeZone zone("Asia/Shanghai");
    testsupport::TempDir dir;
    std::string file = dir.write("file", "");

    // 1 March 2015 20:00:00 in Shanghai is 12:00:00 UTC.
    std::tm local {};
    // The tm fields count years from 1900 and months from 0, so 115 and 2 mean 2015 and March. A
    // tm_isdst of -1 is the standard value for letting the conversion decide whether summer time
    // applies.
    local.tm_year = 115;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 20;
    local.tm_isdst = -1;
    EXPECT_EQ(touchFileTm(file, local), 0);
    // Local 20:00 in Shanghai is 1425211200, and touchFileTm sets the access time to the same
    // second.
    EXPECT_EQ(fileModificationTime(file), 1425211200);
    EXPECT_EQ(statOf(file).st_atime, 1425211200);

    local.tm_min = 30;
    EXPECT_EQ(setFileModificationTm(file, local), 0);
    // Thirty minutes later is 1800 seconds on; setFileModificationTm leaves the access time where
    // touchFileTm put it.
    EXPECT_EQ(fileModificationTime(file), 1425211200 + 1800);
    EXPECT_EQ(statOf(file).st_atime, 1425211200);

    local.tm_min = 45;
    EXPECT_EQ(stampFileTm(file, local), 0);
    // Reading the time back in the same zone gives the same local fields, and a tm_gmtoff of 28800
    // is the zone's eight hours in seconds.
    std::optional<std::tm> read = fileModificationLocalTime(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tm_year, 115);
    EXPECT_EQ(read->tm_mday, 1);
    EXPECT_EQ(read->tm_hour, 20);
    EXPECT_EQ(read->tm_min, 45);
    EXPECT_EQ(read->tm_gmtoff, 28800);

    EXPECT_EQ(fileModificationLocalTime(dir / "missing"), std::nullopt);
    // A file time of 0 reads as no local time at all, the same answer as for a missing file.
    ASSERT_TRUE(setFileTimes(file, 0));
    EXPECT_EQ(fileModificationLocalTime(file), std::nullopt);
}

TEST(ByteString, ChmodReadWriteAllAddsReadAndWriteForEveryone)
{
    testsupport::TempDir dir;
    std::string file = dir.write("file", "");
    // The given mode gains read and write for owner, group and others: 0700 becomes 0766 and 0400
    // becomes 0666.
    EXPECT_EQ(chmodReadWriteAll(file, 0700), 0);
    EXPECT_EQ(statOf(file).st_mode & 07777, 0766u);
    EXPECT_EQ(chmodReadWriteAll(file, 0400), 0);
    EXPECT_EQ(statOf(file).st_mode & 07777, 0666u);
    EXPECT_EQ(chmodReadWriteAll(dir / "missing", 0), -1);
}

TEST(ByteString, LocalUtcOffsetIsTheZonesOffset)
{
    // Kiritimati is fourteen hours ahead, so its date differs from UTC's for
    // most of the day; none of these zones has summer time.
    struct Case {
        const char* zone;
        long offset;
    };
    // Offsets are in seconds: 28800 is eight hours ahead, 50400 fourteen ahead, -10800 three hours
    // behind and -39600 eleven behind.
    const Case cases[] = {{"UTC", 0}, {"Asia/Shanghai", 28800}, {"Pacific/Kiritimati", 50400},
                          {"America/Sao_Paulo", -10800}, {"Pacific/Pago_Pago", -39600}};
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(localUtcOffsetSeconds(), c.offset) << c.zone;
    }
}
