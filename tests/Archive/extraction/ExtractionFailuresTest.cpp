// What the writer cannot do gives the same error from every engine: the
// extraction walk is one, whatever the format.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Archive/core/ArchiveBase.h"
#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"
#include "support/RequiredTool.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace {

struct Format {
    const char* archive;
    const char* tool;
    // Run in the folder holding "d/f.txt".
    const char* command;
};

const Format kFormats[] = {
    {"a.zip", "zip", "zip -qr ../a.zip d"},
    {"a.tar", "tar", "tar cf ../a.tar d"},
    {"a.tgz", "tar", "tar czf ../a.tgz d"},
    {"a.rar", "rar", "rar a -idq ../a.rar d"},
    {"a.7z", "7zz", "7zz a -bd ../a.7z d >/dev/null"},
};

// What stands in the destination before the extraction.
struct Obstacle {
    const char* label;
    void (*prepare)(const std::string& destination);
};

void fileWhereTheFolderGoes(const std::string& destination)
{
    ::mkdir(destination.c_str(), 0755);
    std::ofstream(destination + "/d") << "in the way";
}

void fileWhereTheFileGoes(const std::string& destination)
{
    ::mkdir(destination.c_str(), 0755);
    ::mkdir((destination + "/d").c_str(), 0755);
    ::chmod((destination + "/d").c_str(), 0777);
    std::ofstream(destination + "/d/f.txt") << "in the way";
}

void linkWhereTheFolderGoes(const std::string& destination)
{
    ::mkdir(destination.c_str(), 0755);
    ::symlink("/tmp", (destination + "/d").c_str());
}

void unwritableFolder(const std::string& destination)
{
    ::mkdir(destination.c_str(), 0755);
    ::mkdir((destination + "/d").c_str(), 0500);
}

const Obstacle kObstacles[] = {
    {"a file where the folder goes", fileWhereTheFolderGoes},
    {"a file where the file goes", fileWhereTheFileGoes},
    {"a link where the folder goes", linkWhereTheFolderGoes},
    {"an unwritable folder", unwritableFolder},
};

// Gives an obstacle folder its write back for the removal, and never
// through the link one obstacle puts there: that would change the folder
// it leads to (the machine's /tmp).
void giveBackWrite(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        ::chmod(path.c_str(), 0755);
}

// Extracts in a child that is not root (root writes into any folder), and
// answers the error code the engine left, or -1 when the child failed.
int extractionError(const std::string& archive, const std::string& destination, bool chosenEntry,
                    const std::string& childTemporary)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", childTemporary.c_str(), 1);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(250);
        auto root = ZipEntry::rootEntry();
        auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
        if (!engine)
            ::_exit(251);
        engine->listFiles();
        if (engine->archiveError()) {
            std::fprintf(stderr, "listing: %s\n", engine->archiveError()->localizedDescription().c_str());
            ::_exit(252);
        }
        if (chosenEntry)
            engine->unArchivePath(root->childEntries().front().get(), destination);
        else
            engine->unArchivePath(destination);
        const auto error = engine->archiveError();
        ::_exit(error ? static_cast<int>(error->code()) : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child may not be root: the folders down to the test's own must be
// open to it, and it needs a temporary folder it can write in, which is
// returned.
std::string openToAChild(const testsupport::TempDir& dir)
{
    for (std::filesystem::path folder = dir.path(); folder.has_relative_path() && ::getuid() == 0 &&
                                                    folder.parent_path() != folder.root_path();
         folder = folder.parent_path())
        ::chmod(folder.c_str(), 0755);
    const std::string childTemporary = dir / "tmp";
    ::mkdir(childTemporary.c_str(), 0);
    ::chmod(childTemporary.c_str(), 01777);
    return childTemporary;
}

// Packs dir/src/d into dir/ARCHIVE with the format's tool, readable to the
// child; false when the tool failed.
bool packSource(const testsupport::TempDir& dir, const Format& format)
{
    if (std::system(("cd '" + (dir / "src") + "' && " + format.command).c_str()) != 0)
        return false;
    ::chmod((dir / format.archive).c_str(), 0644);
    return true;
}

} // namespace

TEST(ExtractionFailures, EveryEngineReportsWhatTheWriterCannotDoAsErrorFive)
{
    testsupport::TempDir dir;
    const std::string childTemporary = openToAChild(dir);
    dir.write("src/d/f.txt", "contents\n");
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.archive);
        COFFER_REQUIRE_TOOL(format.tool);
        ASSERT_TRUE(packSource(dir, format));
        for (const Obstacle& obstacle : kObstacles) {
            for (const bool chosenEntry : {false, true}) {
                SCOPED_TRACE(std::string(obstacle.label) + (chosenEntry ? ", the folder chosen" : ", everything"));
                const std::string destination = dir / ("out-" + std::string(format.archive) + "-" +
                                                       std::to_string(&obstacle - kObstacles) +
                                                       (chosenEntry ? "-chosen" : "-all"));
                obstacle.prepare(destination);
                ::chmod(destination.c_str(), 0777);
                EXPECT_EQ(extractionError(dir / format.archive, destination, chosenEntry, childTemporary),
                          ArchiveErrorFailedToCreateFile);
                giveBackWrite(destination + "/d");
            }
        }
    }
}

namespace {

struct ChildOutcome {
    std::string description;
    std::string errorOutput;
};

// As extractionError, answering the error's text and what the child wrote
// on its standard error.
ChildOutcome extractionOutcome(const std::string& archive, const std::string& destination, bool chosenEntry,
                               const std::string& childTemporary)
{
    int described[2];
    int errors[2];
    if (::pipe(described) != 0 || ::pipe(errors) != 0)
        return {"no pipe", ""};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors[1], 2);
        ::setenv("TMPDIR", childTemporary.c_str(), 1);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(250);
        auto root = ZipEntry::rootEntry();
        auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
        if (!engine)
            ::_exit(251);
        engine->listFiles();
        if (chosenEntry)
            engine->unArchivePath(root->childEntries().front().get(), destination);
        else
            engine->unArchivePath(destination);
        const auto error = engine->archiveError();
        const std::string text = error ? error->localizedDescription() : "no error";
        if (::write(described[1], text.data(), text.size()) < 0)
            ::_exit(252);
        ::_exit(0);
    }
    ::close(described[1]);
    ::close(errors[1]);
    ChildOutcome outcome {testsupport::readToEnd(described[0]), testsupport::readToEnd(errors[0])};
    ::waitpid(child, nullptr, 0);
    return outcome;
}

} // namespace

TEST(ExtractionFailures, ADestinationThatRefusesUsStopsWithOneErrorNamingIt)
{
    testsupport::TempDir dir;
    const std::string childTemporary = openToAChild(dir);
    for (int i = 0; i < 40; ++i)
        dir.write("src/d/f" + std::to_string(i) + ".txt", "contents\n");
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.archive);
        COFFER_REQUIRE_TOOL(format.tool);
        ASSERT_TRUE(packSource(dir, format));
        for (const bool chosenEntry : {false, true}) {
            for (const bool madeByUs : {false, true}) {
                SCOPED_TRACE(std::string(chosenEntry ? "the folder chosen" : "everything") +
                             (madeByUs ? ", into a folder we are to make" : ", into a folder we cannot write"));
                // Either the destination refuses us, or the folder it is to be made in does.
                const std::string refusing = dir / ("out-" + std::string(format.archive) +
                                                    (chosenEntry ? "-chosen" : "-all") + (madeByUs ? "-made" : ""));
                ::mkdir(refusing.c_str(), 0555);
                ::chmod(refusing.c_str(), 0555);
                const std::string destination = madeByUs ? refusing + "/new" : refusing;
                const ChildOutcome outcome =
                    extractionOutcome(dir / format.archive, destination, chosenEntry, childTemporary);
                EXPECT_EQ(outcome.description, "Failed to create file " + destination + ": Permission denied");
                EXPECT_EQ(outcome.errorOutput, "");
            }
        }
    }
}
