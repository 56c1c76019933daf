/*
 * Checks that FileTreeWalk::regularFiles lists only the regular files under a root, each with its
 * byte size and a name that resolves inside the folder descriptor its openFolder returns. It also
 * checks that a folder the walk cannot enter ends the walk with an error naming that folder. A
 * further test checks that a large tree can be walked, read and rewritten while the process may
 * hold only 64 descriptors. TempDir and SharedFolder build the trees, asOtherUser runs a check as
 * a second user, and inLimitedChild runs a setup step and then the work in a child whose integer
 * answer the parent checks.
 */
#include "base/find/FileTreeWalk.h"

#include "Archive/LimitedChild.h"
#include "base/find/FileTextReader.h"
#include "base/find/FileTextWriter.h"
#include "support/OtherUser.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(FileTreeWalk, ListsTheRegularFilesOfTheTreeAndFollowsNoLink)
{
    testsupport::TempDir dir;
    const std::string root = dir / "tree";
    dir.write("tree/top.txt", "1");
    dir.write("tree/a/b/deep.txt", "22");
    dir.write("tree/a/empty/.keep", "");
    dir.write("outside/secret.txt", "333");
    // A link to a folder outside the tree: if the walk followed it, outside/secret.txt would show
    // up in the list.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (root + "/a/folder link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/secret.txt").c_str(), (root + "/file link").c_str()), 0);
    // A file link and a fifo are in the tree but are not regular files, so neither may be listed.
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);

    const FileTreeWalk::Result walked = FileTreeWalk::regularFiles(root);

    ASSERT_FALSE(walked.error) << walked.error->localizedDescription();
    std::vector<std::string> found;
    for (const FileInFolder& file : walked.files) {
        // Each entry is the path relative to the root plus the size, e.g. "/a/b/deep.txt 2",
        // because "22" is two bytes.
        found.push_back(file.path.string().substr(root.size()) + " " + std::to_string(file.size));
        // The name is the file's in the folder opened for it.
        std::optional<platform::Error> error;
        const WalkedFolder::Descriptor folder = file.openFolder("read", error);
        ASSERT_TRUE(folder) << error->localizedDescription();
        struct stat byName {};
        struct stat byPath {};
        // The name is looked up in the opened folder without following links, and the full path
        // with lstat; a matching inode shows both refer to the same entry.
        ASSERT_EQ(::fstatat(folder->get(), file.name.c_str(), &byName, AT_SYMLINK_NOFOLLOW), 0) << file.name;
        ASSERT_EQ(::lstat(file.path.c_str(), &byPath), 0);
        EXPECT_EQ(byName.st_ino, byPath.st_ino) << file.path;
    }
    std::sort(found.begin(), found.end());
    // The empty folder's .keep is listed with size 0; the links and the fifo are absent.
    EXPECT_EQ(found, (std::vector<std::string>{"/a/b/deep.txt 2", "/a/empty/.keep 0", "/top.txt 1"}));
}

TEST(FileTreeWalk, AFolderItCannotOpenStopsItNamingTheFolder)
{
    testsupport::SharedFolder dir(0755);
    dir.write("tree/open/f.txt", "x");
    dir.write("tree/closed/f.txt", "x");
    // Mode 0 on tree/closed makes it unreadable to the second user, while tree/open stays
    // readable.
    ASSERT_EQ(::chmod((dir / "tree/closed").c_str(), 0), 0);
    struct Case {
        std::string root;
        std::string message;
    };
    // A missing root is reported as ENOENT on the root itself; a readable root with an unreadable
    // subfolder is reported as EACCES on that subfolder, not on the root.
    const Case cases[] = {
        {dir / "absent", "cannot walk " + (dir / "absent") + ": No such file or directory"},
        {dir / "tree", "cannot walk " + (dir / "tree/closed") + ": Permission denied"},
    };
    for (const Case& c : cases) {
        // Root enters a folder of mode 0; the second user does not.
        const bool stopped = testsupport::asOtherUser([&] {
            const FileTreeWalk::Result walked = FileTreeWalk::regularFiles(c.root);
            // The whole localized message must match, so its "cannot walk <path>: <reason>" form
            // is checked exactly.
            return walked.error && walked.error->localizedDescription() == c.message;
        });
        EXPECT_TRUE(stopped) << c.message;
    }
}

TEST(FileTreeWalk, ATreeOfManyFoldersIsWalkedReadAndRewrittenWithinFewDescriptors)
{
    // Hundreds of folders of one file each, and one path 30 folders deep:
    // far more folders than the descriptors the child may hold.
    testsupport::TempDir dir;
    const std::string root = dir / "tree";
    // Keys are paths relative to the root: 400 shallow files plus 30 nested ones, 430 in all.
    std::map<std::string, std::string> texts;
    for (int i = 0; i < 400; ++i)
        texts["/d" + std::to_string(i) + "/f.txt"] = "text " + std::to_string(i);
    std::string deep;
    for (int level = 0; level < 30; ++level) {
        deep += "/l" + std::to_string(level);
        texts[deep + "/g.txt"] = "level " + std::to_string(level);
    }
    for (const auto& [relative, text] : texts)
        dir.write("tree" + relative, text);

    // The child can only hand back an int, so each value names the first step that went wrong.
    enum Answer { Walked, WalkFailed, Missed, ReadFailed, WrongText, WriteFailed };
    const int answer = testsupport::inLimitedChild(
        [] {
            // Soft and hard limits are both 64, so the walk cannot keep one descriptor open per
            // folder.
            const rlimit bound {64, 64};
            ::setrlimit(RLIMIT_NOFILE, &bound);
        },
        [&] {
            const FileTreeWalk::Result walked = FileTreeWalk::regularFiles(root);
            if (walked.error)
                return WalkFailed;
            // The list must hold all 430 files before any of them is read.
            if (walked.files.size() != texts.size())
                return Missed;
            // Every file read through its folder while the whole list is
            // kept, and each given a new text in its folder.
            for (const FileInFolder& file : walked.files) {
                FileTextReader reader(file);
                std::string text;
                if (!reader.next(text) || reader.error())
                    return ReadFailed;
                if (text != texts[file.path.string().substr(root.size())])
                    return WrongText;
                // The writer gets the reader's readInfo, and its commit must succeed for each file
                // while the full list is still held.
                FileTextWriter out(file, reader.readInfo());
                if (!out.append(std::string_view(text + " rewritten")) || !out.commit())
                    return WriteFailed;
            }
            return Walked;
        });

    ASSERT_EQ(answer, Walked);
    // The parent reads each file back by path after the child has ended.
    for (const auto& [relative, text] : texts)
        EXPECT_EQ(testsupport::readFile(root + relative), text + " rewritten") << relative;
}
