#include "base/find/FileInFolder.h"

#include "HeldFile.h"
#include "support/OtherUser.h"
#include "base/find/FileTextReader.h"
#include "base/find/FileTextWriter.h"
#include "base/find/FileTreeWalk.h"
#include "platform/FileSystem.h"
#include "support/Fixtures.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// A tree in a folder other users may rename in (mode 0777, not sticky),
// and beside it a folder only its owner enters, holding a file of the same
// name as one in the tree.
struct SharedTree {
    testsupport::SharedFolder dir{0755};
    std::string tree = dir / "tree";
    std::string secret = dir / "secret";

    SharedTree()
    {
        dir.write("tree/sub/f.txt", "lorem ipsum\n");
        dir.write("secret/f.txt", "root's lorem\n");
        EXPECT_EQ(::chmod(tree.c_str(), 0777), 0);
        EXPECT_EQ(::chmod(secret.c_str(), 0700), 0);
        EXPECT_EQ(::chmod((secret + "/f.txt").c_str(), 0600), 0);
    }

    // The tree's only file, as the walk hands it out.
    FileInFolder walked() const
    {
        FileTreeWalk::Result result = FileTreeWalk::regularFiles(tree);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.files.size(), 1u);
        return result.files.at(0);
    }

    // The other user moves "sub" aside and puts a link to the secret
    // folder in its place.
    bool swapSubForALink() const
    {
        const std::string sub = tree + "/sub";
        return testsupport::asOtherUser([&] {
            return ::rename(sub.c_str(), (sub + ".aside").c_str()) == 0 && ::symlink(secret.c_str(), sub.c_str()) == 0;
        });
    }

    // The same, with a folder of the other user's own in its place, holding
    // a file of the same name: a path without a link that leads elsewhere.
    bool swapSubForAnotherFolder() const
    {
        const std::string sub = tree + "/sub";
        return testsupport::asOtherUser([&] {
            if (::rename(sub.c_str(), (sub + ".aside").c_str()) != 0 || ::mkdir(sub.c_str(), 0777) != 0)
                return false;
            FILE* file = std::fopen((sub + "/f.txt").c_str(), "w");
            return file && std::fputs("their lorem\n", file) >= 0 && std::fclose(file) == 0;
        });
    }
};

// Reads the file through the library's reader and gives it `text`; the
// write function is where a test acts while the new text is written. The
// error of the read or the write, if any.
std::optional<platform::Error> rewrite(const FileInFolder& file, const std::string& text,
                                       FileTextWriter::WriteFunction write = {})
{
    FileTextReader reader(file);
    std::string piece;
    while (reader.next(piece)) {
    }
    if (reader.error())
        return reader.error();
    FileTextWriter out(file, reader.readInfo(), std::move(write));
    if (out.append(std::string_view(text)) && out.commit())
        return std::nullopt;
    return out.error();
}

bool writeAll(int fd, const char* data, size_t length) { return platform::writeAll(fd, data, length); }

} // namespace

TEST(FileInFolder, AFolderSwappedAfterTheWalkIsNeverFollowed)
{
    struct Case {
        const char* when;
        bool beforeReading;
        bool (SharedTree::*swap)() const;
    };
    const Case cases[] = {
        {"swapped for a link after the walk, before the file is read", true, &SharedTree::swapSubForALink},
        {"swapped for another folder after the walk, before the file is read", true,
         &SharedTree::swapSubForAnotherFolder},
        {"swapped for a link while its new text is written", false, &SharedTree::swapSubForALink},
    };
    for (const Case& c : cases) {
        SharedTree shared;
        const FileInFolder file = shared.walked();
        bool swapped = false;
        if (c.beforeReading)
            swapped = (shared.*c.swap)();
        const std::optional<platform::Error> error =
            rewrite(file, "LOREM ipsum\n", [&](int fd, const char* data, size_t length) {
                if (!c.beforeReading && !swapped)
                    swapped = (shared.*c.swap)();
                return writeAll(fd, data, length);
            });
        ASSERT_TRUE(swapped) << c.when;

        // A folder the walk no longer finds where it listed it is refused
        // and named; one already open is kept to the end. Either way the
        // file rewritten, if any, is the one the walk found, and what the
        // other user put in its place is not touched.
        if (c.beforeReading) {
            ASSERT_TRUE(error) << c.when;
            EXPECT_EQ(error->code(), FindTextError::FileChanged) << c.when;
            EXPECT_EQ(error->localizedDescription(), "did not read " + shared.tree + "/sub/f.txt: the folder " +
                                                         shared.tree + "/sub changed while it was used, and the "
                                                         "file is left as it is");
        } else {
            EXPECT_FALSE(error) << c.when << ": " << error->localizedDescription();
        }
        EXPECT_EQ(testsupport::readFile(shared.tree + "/sub.aside/f.txt"),
                  c.beforeReading ? "lorem ipsum\n" : "LOREM ipsum\n")
            << c.when;
        EXPECT_EQ(testsupport::readFile(shared.secret + "/f.txt"), "root's lorem\n") << c.when;
        EXPECT_EQ(testsupport::listFolder(shared.secret), std::vector<std::string>{"f.txt"}) << c.when;
        EXPECT_EQ(testsupport::listFolder(shared.tree + "/sub.aside"), std::vector<std::string>{"f.txt"}) << c.when;
        if (c.swap == &SharedTree::swapSubForAnotherFolder) {
            EXPECT_EQ(testsupport::readFile(shared.tree + "/sub/f.txt"), "their lorem\n") << c.when;
        }
    }
}

TEST(FileInFolder, AFileSwappedForSomethingElseIsLeftAndNamedWithoutWaiting)
{
    struct Case {
        const char* what;
        std::function<bool(const std::string& path, const std::string& secret)> swap;
        std::string reason;
    };
    const Case cases[] = {
        // Opened without O_NONBLOCK, a FIFO with no writer holds the open
        // for ever.
        {"a FIFO", [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0666) == 0; },
         "it is now a FIFO, not a regular file, and is left as it is"},
        {"a link", [](const std::string& path, const std::string& secret) {
             return ::symlink((secret + "/f.txt").c_str(), path.c_str()) == 0;
         },
         "it was replaced by a link, which is left as it is"},
        {"a folder", [](const std::string& path, const std::string&) { return ::mkdir(path.c_str(), 0777) == 0; },
         "it is now a folder, not a regular file, and is left as it is"},
    };
    for (const Case& c : cases) {
        SharedTree shared;
        const FileInFolder file = shared.walked();
        const std::string path = shared.tree + "/sub/f.txt";
        ASSERT_EQ(::chmod((shared.tree + "/sub").c_str(), 0777), 0);
        ASSERT_TRUE(testsupport::asOtherUser([&] { return ::unlink(path.c_str()) == 0 && c.swap(path, shared.secret); }))
            << c.what;

        // A hang here ends the test rather than the suite.
        ::alarm(60);
        FileTextReader reader(file);
        std::string piece;
        const bool read = reader.next(piece);
        ::alarm(0);

        EXPECT_FALSE(read) << c.what;
        ASSERT_TRUE(reader.error()) << c.what;
        EXPECT_EQ(reader.error()->code(), FindTextError::FileChanged) << c.what;
        EXPECT_EQ(reader.error()->localizedDescription(), "did not read " + path + ": " + c.reason);
        EXPECT_EQ(testsupport::readFile(shared.secret + "/f.txt"), "root's lorem\n") << c.what;
    }
}
