// Where the archive goes when its name, in a shared folder, holds something
// else: another user who may rename there puts a link or a file of their
// own under it, before the writing or while it runs.

#include "Archive/zipwriter/UZipFileArchive.h"

#include "Archive/zip/ZipReader.h"
#include "support/Fixtures.h"
#include "support/TwoUsers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TwoUsers;
using testsupport::UserFolder;
using testsupport::writeFileWithMode;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lstat reports a link's own mode rather than its target's; 0 means nothing could be looked at
// there.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// True only when the path opens as a zip and lists exactly that many entries.
bool isArchiveOf(const std::string& path, uint64_t entries)
{
    zipcontainer::ZipReader reader;
    return reader.open(path) == zipcontainer::ZipResult::Ok && reader.globalInfo().numberOfEntries == entries;
}

// What sits at the archive's name before writing; the last value puts the link there only after
// the tree has been zipped and before close.
enum class AtName { Nothing, WorkersFile, LinkToPrivateFile, OtherUsersFile, LinkPutWhileWriting };

} // namespace

TEST(UZipFileArchiveOutput, NeverWrittenThroughALinkNorOverWhatAnotherUserOwns)
{
    struct Case {
        const char* label;
        AtName at;
        bool written;
        const char* message;
    };
    const Case cases[] = {
        {"nothing", AtName::Nothing, true, ""},
        {"a file of the worker's own", AtName::WorkersFile, true, ""},
        {"a link to a private file", AtName::LinkToPrivateFile, false,
         "Can't open 'out.zip': a link is there, and an archive is never written through one"},
        {"a file of the other user's", AtName::OtherUsersFile, false,
         "Can't open 'out.zip': something that is not a file of this user's is there, and it is never replaced"},
        {"a link put there while the archive is written", AtName::LinkPutWhileWriting, false,
         "Error in closing 'out.zip': a link is there, and an archive is never written through one"},
    };
    // Each case runs for each pair of users in fresh folders: shared is open to everyone, so the
    // other user can create names in it, while mine is private to the worker.
    for (const TwoUsers& users : testsupport::BothPairs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(users.label) + ": " + c.label);
            const UserFolder shared(users.worker, 0777);
            const UserFolder mine(users.worker, 0700);
            ASSERT_FALSE(shared.path().empty() || mine.path().empty());
            const std::string out = shared / "out.zip";
            const std::string notes = mine / "notes.txt";
            // The link runs from out.zip to the worker's private notes, which the worker may
            // write, so an archive written through it would overwrite them.
            const auto putLink = [&] {
                return testsupport::asAttacker(users, [&] { return ::symlink(notes.c_str(), out.c_str()) == 0; });
            };
            const bool held = testsupport::asWorker(users, [&] {
                bool ready = writeFileWithMode(notes, "NOTES", 0600) && ::mkdir((shared / "in").c_str(), 0755) == 0
                             && writeFileWithMode(shared / "in/a.txt", "a", 0644);
                if (c.at == AtName::WorkersFile)
                    ready = ready && writeFileWithMode(out, "OLD", 0640);
                if (c.at == AtName::LinkToPrivateFile)
                    ready = ready && putLink();
                if (c.at == AtName::OtherUsersFile)
                    ready = ready && testsupport::asAttacker(users, [&] { return writeFileWithMode(out, "THEIRS", 0666); });
                std::string message;
                bool written = false;
                // The link appears after zip() has read the tree and before close(), so the name
                // must be checked again when the archive is finished; the expected message
                // therefore begins with "Error in closing".
                if (c.at == AtName::LinkPutWhileWriting) {
                    UZipFileArchive writer(out);
                    writer.setRelative_const(shared.path());
                    writer.zip(shared / "in");
                    ready = ready && putLink();
                    written = writer.close(&message);
                } else {
                    const auto outcome = UZipFileArchive::zipItemsWithParentRelative({shared / "in"}, nullptr, out);
                    written = outcome.written;
                    message = outcome.message;
                }
                // The notes must keep both their text and their 0600 mode, so neither a write nor
                // a mode change went through the link.
                const bool notesKept = readFile(notes) == "NOTES" && (modeOf(notes) & 07777) == 0600;
                bool outAsMeant = false;
                switch (c.at) {
                case AtName::Nothing:
                    outAsMeant = isArchiveOf(out, 2);
                    break;
                case AtName::WorkersFile: // rewritten, its mode kept
                    outAsMeant = isArchiveOf(out, 2) && (modeOf(out) & 07777) == 0640;
                    break;
                case AtName::OtherUsersFile:
                    outAsMeant = readFile(out) == "THEIRS";
                    break;
                case AtName::LinkToPrivateFile:
                case AtName::LinkPutWhileWriting:
                    outAsMeant = fs::is_symlink(out) && fs::read_symlink(out) == notes;
                    break;
                }
                // No hidden file is left behind either way.
                size_t entries = 0;
                for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shared.path()))
                    ++entries;
                // The shared folder holds "in" and whatever sits at out.zip, so any other count
                // means a temporary file was left behind.
                const bool tidy = entries == 2;
                // Every check runs as the worker and folds into one answer returned to the test
                // thread; the printout names which part failed.
                const bool right = ready && written == c.written && message == c.message && notesKept && outAsMeant
                                   && tidy;
                if (!right)
                    std::fprintf(stderr, "ready %d written %d notes %d out %d tidy %d message '%s'\n", ready, written,
                                 notesKept, outAsMeant, tidy, message.c_str());
                return right;
            });
            EXPECT_TRUE(held);
        }
}
