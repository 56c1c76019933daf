/*
 * Tests ExtractionWriter, which writes archive entries (files, folders, symbolic links and FIFOs)
 * into one destination folder. They check that no entry name lands outside that folder or reaches
 * through a link, that only items the writer made can be replaced or given attributes, that
 * declared sizes are enforced, and that unfinished files are removed. Each ExtractionFile follows
 * the sequence createFile, write, finish, then setAttributes or close. Folder dates and modes wait
 * until finishFolders, so later contents can still be written into them. Errors are
 * platform::Error values.
 */
#include "confined/ExtractionWriter.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// A name nothing else on the machine uses, so finding it anywhere means we wrote it.
const std::string kCanary = "coffer-canary-" + std::to_string(::getpid());

// A whole-second time. modified() reads only tv_sec, so whole seconds are needed for the
// comparisons to be exact.
const ExtractionWriter::Date kDate = sys_days{2019y / July / 14} + 8h + 30min;

// Reads the whole file as bytes; gives an empty string when the file cannot be opened.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates, writes and finishes one entry and returns the first error. After a failed write, finish
// is skipped and the file object is simply destroyed.
std::optional<platform::Error> writeFile(ExtractionWriter& writer, std::string_view name, std::string_view text)
{
    ExtractionFile file = writer.createFile(name);
    if (auto error = file.write(text.data(), text.size()))
        return error;
    return file.finish();
}

// Uses lstat so that a link's own status is read, never its target's.
struct stat linkStatus(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

ExtractionWriter::Date modified(const struct stat& st)
{
    return ExtractionWriter::Date(seconds(st.st_mtim.tv_sec));
}

// ASSERT returns at once when there is no error. The name only labels the failure.
void expectCreateFileError(const std::optional<platform::Error>& error, const std::string& name)
{
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->domain(), "ArchiveErrorDomain");
    EXPECT_EQ(error->code(), 5);
}

} // namespace

TEST(ExtractionWriter, HostileNamesStayInsideTheDestination)
{
    enum class Kind { File, Folder, Link, Fifo };
    struct Step {
        Kind kind;
        std::string name;
        // Used only by Link steps, as the link's target.
        std::string target = "";
    };
    struct Row {
        std::vector<Step> before;
        Step entry;
        // Where the entry lands below the destination; nothing when refused.
        std::optional<std::string> landsAt;
    };
    const std::string& c = kCanary;
    // Leading and inner ".." parts are dropped, not resolved. "a/../../c" keeps only "a/c", a
    // leading "/" or "C:" goes, and backslashes split names. Names left empty, names with a NUL,
    // and names that pass through a link are refused.
    const Row rows[] = {
        {{}, {Kind::File, "../" + c}, c},
        {{}, {Kind::File, "/etc/" + c}, "etc/" + c},
        {{}, {Kind::File, "a/../../" + c}, "a/" + c},
        {{}, {Kind::File, "C:\\" + c}, c},
        {{}, {Kind::File, "..\\..\\" + c}, c},
        {{}, {Kind::File, "./a/./" + c}, "a/" + c},
        {{}, {Kind::Folder, "../../" + c}, c},
        {{}, {Kind::File, ""}, std::nullopt},
        {{}, {Kind::File, "../.."}, std::nullopt},
        {{}, {Kind::File, std::string("a\0/", 3) + c}, std::nullopt},
        {{{Kind::Link, "l", "/tmp"}}, {Kind::File, "l/" + c}, std::nullopt},
        {{{Kind::Link, "l", ".."}}, {Kind::File, "l/" + c}, std::nullopt},
        {{{Kind::Link, "l", "/tmp"}}, {Kind::Folder, "l/" + c}, std::nullopt},
        {{{Kind::Link, "l", "/tmp"}}, {Kind::Link, "l/" + c, "/etc"}, std::nullopt},
        {{{Kind::Link, "l", ".."}}, {Kind::File, "x/../l/" + c}, "x/l/" + c},
        {{}, {Kind::Fifo, "../" + c}, c},
        {{{Kind::Link, "l", "/tmp"}}, {Kind::Fifo, "l/" + c}, std::nullopt},
        // A later link replaces one of its own name; nothing is followed.
        {{{Kind::Link, c, "/tmp"}}, {Kind::Link, c, "/etc"}, c},
        {{{Kind::Link, c, "/tmp"}}, {Kind::File, c}, c},
    };
    // Each row gets a fresh temporary folder and writer, so rows cannot affect each other.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry.name + (row.before.empty() ? "" : " after a link to " + row.before[0].target));
        testsupport::TempDir tmp;
        const std::string destination = tmp / "dest";
        ExtractionWriter writer(destination);
        auto run = [&writer](const Step& step) -> std::optional<platform::Error> {
            switch (step.kind) {
            case Kind::File:
                return writeFile(writer, step.name, "payload");
            case Kind::Folder:
                return writer.makeFolder(step.name);
            case Kind::Link:
                return writer.makeSymbolicLink(step.name, step.target);
            case Kind::Fifo:
                return writer.makeFifo(step.name);
            }
            return std::nullopt;
        };
        // The setup steps, such as links planted beforehand, must all succeed before the entry is
        // tried.
        for (const Step& step : row.before)
            ASSERT_FALSE(run(step));

        const auto error = run(row.entry);
        if (row.landsAt) {
            EXPECT_FALSE(error);
            // The static confinedPath must map the name to the same place the writer actually
            // used.
            EXPECT_EQ(ExtractionWriter::confinedPath(row.entry.name), row.landsAt);
            const fs::path landed = fs::path(destination) / *row.landsAt;
            // symlink_status makes a landed link count even when its target does not exist.
            EXPECT_TRUE(fs::exists(fs::symlink_status(landed)));
            if (row.entry.kind == Kind::File) {
                EXPECT_EQ(readText(landed), "payload");
            }
        } else {
            expectCreateFileError(error, row.entry.name);
        }

        // Nothing anywhere else: not beside the destination, not in /tmp or
        // /etc, and inside it only where the row says.
        std::vector<std::string> besides;
        for (const auto& item : fs::directory_iterator(tmp.path()))
            besides.push_back(item.path().filename());
        EXPECT_EQ(besides, std::vector<std::string>{"dest"});
        EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/" + c)));
        EXPECT_FALSE(fs::exists(fs::symlink_status("/etc/" + c)));
        // Expected canary names: those made by setup steps, plus where the entry landed, each only
        // once. A link named c that is later replaced by c yields just [c].
        std::vector<std::string> expected;
        for (const Step& step : row.before)
            if (step.name == c)
                expected.push_back(c);
        if (row.landsAt && std::find(expected.begin(), expected.end(), *row.landsAt) == expected.end())
            expected.push_back(*row.landsAt);
        std::vector<std::string> found;
        // recursive_directory_iterator does not follow directory links by default, so the search
        // stays inside the destination.
        for (const auto& item : fs::recursive_directory_iterator(destination))
            if (item.path().filename() == c)
                found.push_back(item.path().lexically_relative(destination));
        EXPECT_EQ(found, expected);
    }
}

TEST(ExtractionWriter, NamesLongerThanTheSystemTakesAreRefused)
{
    std::string longest;
    // Adds "d/" while two more characters still leave room, then pads with f up to the limit. With
    // a limit of 7 this gives "d/d/d/f".
    while (longest.size() + 2 < ExtractionWriter::MaxPathLength)
        longest += "d/";
    longest += std::string(ExtractionWriter::MaxPathLength - longest.size(), 'f');
    ASSERT_EQ(longest.size(), ExtractionWriter::MaxPathLength);
    // Confinement drops what climbs before the length counts.
    EXPECT_EQ(ExtractionWriter::confinedPath("../../" + longest), longest);
    EXPECT_EQ(ExtractionWriter::confinedPath(longest + "f"), std::nullopt);

    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    EXPECT_FALSE(writeFile(writer, longest, "payload"));
    EXPECT_TRUE(fs::is_directory(tmp / "dest/d/d"));
    // Deeper names (a zip's go to 32767 folders) would cost gigabytes for
    // the paths of their folders.
    expectCreateFileError(writeFile(writer, longest + "/f", "payload"), "longer");
    expectCreateFileError(writer.makeFolder("d/" + longest), "longer");
    expectCreateFileError(writer.makeSymbolicLink(longest + "f", "x"), "longer");
}

TEST(ExtractionWriter, LaterEntryReplacesOnlyAFileOfItsOwn)
{
    testsupport::TempDir tmp;
    tmp.write("dest/old.txt", "there before");
    ExtractionWriter writer(tmp / "dest");

    // The writer made a.txt itself, so its second version may replace the first.
    ASSERT_FALSE(writeFile(writer, "a.txt", "first version"));
    ASSERT_FALSE(writeFile(writer, "a.txt", "second"));
    EXPECT_EQ(readText(tmp / "dest/a.txt"), "second");

    // old.txt was there before the writer, so no entry may overwrite it.
    expectCreateFileError(writeFile(writer, "old.txt", "overwritten"), "old.txt");
    EXPECT_EQ(readText(tmp / "dest/old.txt"), "there before");

    ASSERT_FALSE(writer.makeFolder("folder"));
    // A file may not replace a folder; the folder stays.
    expectCreateFileError(writeFile(writer, "folder", "x"), "folder");
    EXPECT_TRUE(fs::is_directory(tmp / "dest/folder"));

    // A later file replaces a link of its name, never what it points to.
    ASSERT_FALSE(writer.makeSymbolicLink("link", "a.txt"));
    ASSERT_FALSE(writeFile(writer, "link", "x"));
    EXPECT_FALSE(fs::is_symlink(tmp / "dest/link"));
    EXPECT_EQ(readText(tmp / "dest/link"), "x");
    EXPECT_EQ(readText(tmp / "dest/a.txt"), "second");

    // A file in the way of a folder is not a folder.
    expectCreateFileError(writeFile(writer, "a.txt/inner", "x"), "a.txt/inner");

    // A FIFO takes a free name or one of its own, and gives way to a later file.
    ASSERT_FALSE(writer.makeFifo("pipe"));
    EXPECT_TRUE(fs::is_fifo(tmp / "dest/pipe"));
    ASSERT_FALSE(writer.makeFifo("pipe"));
    ASSERT_FALSE(writeFile(writer, "pipe", "x"));
    EXPECT_EQ(readText(tmp / "dest/pipe"), "x");
    // A FIFO, like a file, may not take the name of an item that was there before.
    expectCreateFileError(writer.makeFifo("old.txt"), "old.txt");
    EXPECT_EQ(readText(tmp / "dest/old.txt"), "there before");
}

TEST(ExtractionWriter, DeclaredSizeIsEnforced)
{
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");

    ExtractionFile liar = writer.createFile("liar");
    liar.setDeclaredSize(4);
    // Three bytes fit within the declared four. The next write would exceed four, so it fails.
    EXPECT_FALSE(liar.write("abc", 3));
    expectCreateFileError(liar.write("de", 2), "liar");
    // Once a write has failed, every later write fails, even an empty one, and finish fails too.
    expectCreateFileError(liar.write("", 0), "liar");
    expectCreateFileError(liar.finish(), "liar");
    liar.abandon();
    EXPECT_FALSE(fs::exists(tmp / "dest/liar"));

    ExtractionFile shortOne = writer.createFile("short");
    shortOne.setDeclaredSize(10);
    EXPECT_FALSE(shortOne.write("abcd", 4));
    // Four bytes out of ten declared: finish reports the shortfall, but the file stays until it is
    // abandoned or destroyed.
    expectCreateFileError(shortOne.finish(), "short");
    EXPECT_TRUE(fs::exists(tmp / "dest/short"));

    ExtractionFile exact = writer.createFile("exact");
    exact.setDeclaredSize(4);
    EXPECT_FALSE(exact.write("abcd", 4));
    EXPECT_FALSE(exact.finish());
    EXPECT_EQ(readText(tmp / "dest/exact"), "abcd");
}

TEST(ExtractionWriter, UnfinishedFileIsRemoved)
{
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    {
        ExtractionFile file = writer.createFile("sub/partial");
        ASSERT_TRUE(file.isOpen());
        // The file exists while it is being written, and leaving the scope unfinished removes it,
        // together with its data.
        EXPECT_FALSE(file.write("abc", 3));
        EXPECT_TRUE(fs::exists(tmp / "dest/sub/partial"));
    }
    EXPECT_FALSE(fs::exists(tmp / "dest/sub/partial"));

    // Abandoning an old file object leaves alone the newer file of that name.
    ExtractionFile old = writer.createFile("same");
    ASSERT_FALSE(old.finish());
    ASSERT_FALSE(writeFile(writer, "same", "newer"));
    // The writer tells files apart by more than their name, so abandoning the old, finished object
    // spares the newer file.
    old.abandon();
    EXPECT_EQ(readText(tmp / "dest/same"), "newer");
}

TEST(ExtractionWriter, ANameTooLongSaysSoWhereverItIsTooLong)
{
    const std::string tooLong = "its name is too long for this file system";
    const std::string component(300, 'c');
    struct Case {
        const char* label;
        std::string name;
    };
    const Case cases[] = {
        {"longer than any path", std::string(32767, 'a')},
        {"a component longer than the file system takes", component},
        {"such a component below a folder", "d/" + component},
    };
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // Each failure names the entry and gives the system's reason.
        const auto failed = writeFile(writer, row.name, "x");
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->localizedDescription(), "Failed to create file " + row.name + ": " + tooLong);
        const auto folder = writer.makeFolder(row.name);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->localizedDescription(), "Failed to create file " + row.name + ": " + tooLong);
        // A too-long name is a failure of that entry only, not of the destination, so the writer
        // goes on.
        EXPECT_FALSE(writer.destinationFailure());
    }
    // The entries after them are made.
    EXPECT_FALSE(writeFile(writer, "after", "x"));
}

TEST(ExtractionWriter, WriteToAFullDeviceFails)
{
    // A file-size limit stands in for a full disk: writes past it fail.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the size limit returns an error instead of ending the
    // test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes, below the 8192-byte block written next, so that write runs into the limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    ExtractionFile file = writer.createFile("big");
    const std::string block(8192, 'x');
    const auto error = file.write(block.data(), block.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // The limit and the handler are restored before these checks, because an ASSERT that returns
    // early would leave them changed for later tests.
    expectCreateFileError(error, "big");
    expectCreateFileError(file.finish(), "big");
}

TEST(ExtractionWriter, DatesGoToFilesFoldersAfterTheirContentsAndLinks)
{
    testsupport::TempDir tmp;
    const std::string dest = tmp / "dest";
    ExtractionWriter writer(dest);
    const auto later = kDate + hours(24 * 30);

    // Folder dates are kept until finishFolders. Writing d/g later would otherwise move d's time.
    ASSERT_FALSE(writer.makeFolder("d", kDate));
    ASSERT_FALSE(writer.makeFolder("d/e", later));
    ASSERT_FALSE(writeFile(writer, "d/e/f", "text"));
    ASSERT_FALSE(writer.setAttributes("d/e/f", kDate, std::nullopt));
    ASSERT_FALSE(writer.makeSymbolicLink("d/link", "e/f"));
    // The link's date is set on the link itself, as the lstat check at 659 shows.
    ASSERT_FALSE(writer.setAttributes("d/link", later, std::nullopt));
    ASSERT_FALSE(writeFile(writer, "d/g", "written after the folder's date was given"));
    ASSERT_FALSE(writer.finishFolders());

    EXPECT_EQ(modified(linkStatus(dest + "/d")), kDate);
    EXPECT_EQ(modified(linkStatus(dest + "/d/e")), later);
    EXPECT_EQ(modified(linkStatus(dest + "/d/e/f")), kDate);
    EXPECT_EQ(modified(linkStatus(dest + "/d/link")), later);
}

TEST(ExtractionWriter, ModesAreMaskedAndLinksKeepTheirs)
{
    testsupport::TempDir tmp;
    const std::string dest = tmp / "dest";
    ExtractionWriter writer(dest);
    const mode_t umask = platform::fileCreationMask();

    // Only the permission bits survive, masked by the umask. 04755 loses setuid, 0100644 loses its
    // type bits, and 02777 loses setgid.
    const std::pair<uint32_t, mode_t> cases[] = {
        {04755, 0755 & ~umask}, {0100644, 0644 & ~umask}, {02777, 0777 & ~umask}, {0, 0},
        // Read-only stays read-only.
        {0444, 0444 & ~umask},
    };
    for (const auto& [mode, expected] : cases) {
        const std::string name = "file" + std::to_string(mode);
        ASSERT_FALSE(writeFile(writer, name, "x"));
        ASSERT_FALSE(writer.setAttributes(name, std::nullopt, mode));
        EXPECT_EQ(linkStatus(dest + "/" + name).st_mode & 07777, expected) << std::oct << mode;
    }

    ASSERT_FALSE(writer.makeSymbolicLink("link", "file0"));
    const mode_t linkMode = linkStatus(dest + "/link").st_mode;
    // Setting a mode on a link changes neither the link nor file0, which it points to.
    ASSERT_FALSE(writer.setAttributes("link", std::nullopt, 0));
    EXPECT_EQ(linkStatus(dest + "/link").st_mode, linkMode);
    EXPECT_EQ(linkStatus(dest + "/file0").st_mode & 07777, 0u);

    // A folder's mode waits for its contents: a read-only folder gets them.
    ASSERT_FALSE(writer.makeFolder("ro"));
    // The mode is applied at finishFolders, after ro/inside has been written.
    ASSERT_FALSE(writer.setAttributes("ro", std::nullopt, 0555));
    ASSERT_FALSE(writeFile(writer, "ro/inside", "x"));
    ASSERT_FALSE(writer.finishFolders());
    EXPECT_EQ(linkStatus(dest + "/ro").st_mode & 07777, 0555 & ~umask);
    EXPECT_EQ(readText(dest + "/ro/inside"), "x");
    ::chmod((dest + "/ro").c_str(), 0755);
}

// A folder made in a team's group folder has the set-group-ID bit from the
// kernel, so what is made in it later stays in the team's group; the
// archive's mode does not take it away, and never gives it where the kernel
// did not.
TEST(ExtractionWriter, AFolderKeepsTheGroupBitItsFolderGaveItAndGetsNoneFromTheArchive)
{
    // A shared folder with the set-group-ID bit, whose new subfolders inherit it from the kernel.
    const testsupport::SharedFolder group(02775);
    testsupport::TempDir plain;
    ASSERT_FALSE(group.path().empty());
    const mode_t umask = platform::fileCreationMask();
    struct Case {
        bool inGroupFolder;
        uint32_t mode;
        mode_t expected;
    } cases[] = {
        {true, 0755, S_ISGID | (0755 & ~umask)},
        {true, 0500, S_ISGID | (0500 & ~umask)},
        {true, 04755, S_ISGID | (0755 & ~umask)},
        {false, 02755, 0755 & ~umask},
        {false, 0755, 0755 & ~umask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inGroupFolder) + " " + std::to_string(c.mode));
        // Each case gets its own destination, named after the mode, so no folder is reused.
        const std::string dest = (c.inGroupFolder ? group / "x" : plain / "x") + std::to_string(c.mode);
        ExtractionWriter writer(dest);
        ASSERT_FALSE(writer.makeFolder("sub"));
        ASSERT_FALSE(writer.setAttributes("sub", std::nullopt, c.mode));
        ASSERT_FALSE(writeFile(writer, "sub/f", "x"));
        ASSERT_FALSE(writer.finishFolders());
        EXPECT_EQ(linkStatus(dest + "/sub").st_mode & 07777, c.expected);
        // Files never carry setgid, even inside a setgid folder.
        EXPECT_EQ(linkStatus(dest + "/sub/f").st_mode & S_ISGID, 0u);
        ::chmod((dest + "/sub").c_str(), 0755);
    }
}

TEST(ExtractionWriter, AttributesOnlyForItemsItMade)
{
    testsupport::TempDir tmp;
    const std::string before = tmp.write("dest/before", "x");
    ::chmod(before.c_str(), 0640);
    ExtractionWriter writer(tmp / "dest");

    // setAttributes refuses an item the writer did not make, and a name that does not exist.
    expectCreateFileError(writer.setAttributes("before", kDate, 0777), "before");
    expectCreateFileError(writer.setAttributes("missing", kDate, 0777), "missing");
    EXPECT_EQ(linkStatus(before).st_mode & 07777, 0640u);
}

TEST(ExtractionWriter, UnusableDestinationFailsEveryEntry)
{
    testsupport::TempDir tmp;
    const std::string notAFolder = tmp.write("file", "x");
    // The destination is a regular file, so every entry fails and the file is left unchanged.
    ExtractionWriter writer(notAFolder);
    expectCreateFileError(writeFile(writer, "a", "x"), "a");
    expectCreateFileError(writer.makeFolder("d"), "d");
    expectCreateFileError(writer.makeSymbolicLink("l", "t"), "l");
    EXPECT_EQ(readText(notAFolder), "x");
}

TEST(ExtractionWriter, ErrorNamesTheEntry)
{
    const platform::Error error = ExtractionWriter::failedToCreateFile("a.txt");
    EXPECT_EQ(error.domain(), "ArchiveErrorDomain");
    EXPECT_EQ(error.code(), 5);
    EXPECT_EQ(error.localizedDescription(), "Failed to create file a.txt");
}

TEST(ExtractionFile, AFinishedFileTakesItsDateAndASafeModeThroughItsDescriptor)
{
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    ExtractionFile file = writer.createFile("a/b.txt");
    ASSERT_FALSE(file.write("data", 4));
    // Attributes can be set only after finish, and then through the open descriptor.
    EXPECT_TRUE(file.setAttributes(kDate, 0644)); // not finished yet
    ASSERT_FALSE(file.finish());
    // 04755 loses setuid, as the mode check at 774 shows.
    ASSERT_FALSE(file.setAttributes(kDate, 04755));
    const struct stat st = linkStatus(tmp / "dest/a/b.txt");
    EXPECT_EQ(modified(st), kDate);
    EXPECT_EQ(st.st_mode & 07777, 0755u & ~platform::fileCreationMask());
}

TEST(ExtractionFile, EachModeAskedForIsTheModeItGets)
{
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");
    ExtractionFile file = writer.createFile("modes");
    ASSERT_FALSE(file.finish());
    const mode_t umask = platform::fileCreationMask();
    // The mode creation gave, others, and back: a mode is set again whenever
    // the file's differs, also after an earlier change.
    const std::pair<std::optional<uint32_t>, mode_t> steps[] = {
        {0666, 0666 & ~umask}, {0600, 0600 & ~umask}, {std::nullopt, 0600 & ~umask},
        {0666, 0666 & ~umask}, {04711, 0711 & ~umask}, {0444, 0444 & ~umask},
    };
    for (const auto& [mode, expected] : steps) {
        ASSERT_FALSE(file.setAttributes(std::nullopt, mode));
        EXPECT_EQ(linkStatus(tmp / "dest/modes").st_mode & 07777, expected) << std::oct << mode.value_or(0);
    }
}

TEST(ExtractionFile, AnOpenFileIsRemovedAfterTheWriterMovedOnOrWentAway)
{
    testsupport::TempDir tmp;
    std::optional<ExtractionWriter> writer(std::in_place, tmp / "dest");
    ExtractionFile first = writer->createFile("a/first");
    ExtractionFile second = writer->createFile("a/second");
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    // Other folders, deeper and elsewhere, are opened after theirs.
    ASSERT_FALSE(writeFile(*writer, "b/c/other", "x"));
    ASSERT_FALSE(writeFile(*writer, "a/d/other", "x"));
    first.abandon();
    EXPECT_FALSE(fs::exists(tmp / "dest/a/first"));
    writer.reset();
    // The file can still be written after its writer is gone, and abandoning it still removes it.
    ASSERT_FALSE(second.write("y", 1));
    second.abandon();
    EXPECT_FALSE(fs::exists(tmp / "dest/a/second"));
    EXPECT_TRUE(fs::exists(tmp / "dest/a/d/other"));
}

TEST(ExtractionFile, ClosingAFileFinishedToFlushAtCloseReportsWhatFinishingMet)
{
    testsupport::TempDir tmp;
    ExtractionWriter writer(tmp / "dest");

    ExtractionFile whole = writer.createFile("whole");
    whole.setDeclaredSize(4);
    // Closing before finish fails.
    EXPECT_TRUE(whole.close()); // not finished yet
    ASSERT_FALSE(whole.write("data", 4));
    // With Flush::AtClose the finish succeeds, and close then reports the result of finishing.
    ASSERT_FALSE(whole.finish(ExtractionFile::Flush::AtClose));
    ASSERT_FALSE(whole.setAttributes(kDate, 0600));
    ASSERT_FALSE(whole.close());
    // A closed file takes no more attributes.
    EXPECT_TRUE(whole.setAttributes(kDate, 0644)); // closed
    const struct stat st = linkStatus(tmp / "dest/whole");
    EXPECT_EQ(modified(st), kDate);
    EXPECT_EQ(st.st_mode & 07777, 0600u & ~platform::fileCreationMask());
    EXPECT_EQ(readText(tmp / "dest/whole"), "data");

    // A closed file is still told apart from a newer one of its name.
    whole.abandon();
    EXPECT_FALSE(fs::exists(tmp / "dest/whole"));

    ExtractionFile shortFile = writer.createFile("short");
    shortFile.setDeclaredSize(5);
    ASSERT_FALSE(shortFile.write("data", 4));
    // The size shortfall is reported by finish, and reported again by close.
    EXPECT_TRUE(shortFile.finish(ExtractionFile::Flush::AtClose));
    EXPECT_TRUE(shortFile.close());
    shortFile.abandon();
    EXPECT_FALSE(fs::exists(tmp / "dest/short"));
}

TEST(ExtractionWriter, AHeldDestinationIsWrittenWhereverItsNameNowLeads)
{
    testsupport::TempDir tmp;
    fs::create_directory(tmp / "staging");
    fs::create_directory(tmp / "victim");
    // Holds the staging folder by descriptor before its name is taken over.
    const platform::UniqueFd held(::open((tmp / "staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held);
    // Renamed aside once held, and a link put where it was.
    fs::rename(tmp / "staging", tmp / "aside");
    // staging now names a link to victim, and the held folder now lives at aside.
    fs::create_directory_symlink(tmp / "victim", tmp / "staging");

    // The writer follows the held folder, not the name staging.
    ExtractionWriter writer(platform::heldPath(held.get()));
    EXPECT_FALSE(writeFile(writer, "docs/a.txt", "a"));
    EXPECT_EQ(readText(tmp / "aside/docs/a.txt"), "a");
    EXPECT_TRUE(fs::is_empty(tmp / "victim"));
    // destination() reports the held folder's current path.
    EXPECT_EQ(writer.destination(), tmp / "aside");
}
