// A tree copy in a shared folder while another user who may rename there
// swaps what the copy has listed for a link, at the moment a seam gives.

#include "base/files/FilePropertyCopyURLS.h"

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

// Whether any file below the folder, links not followed, holds `bytes`.
bool treeHolds(const std::string& folder, const std::string& bytes)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!fs::is_regular_file(it->symlink_status()))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(bytes) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// The worker copies the other user's items into a private folder; the other
// user swaps one of them, listed already, for a link to what only the
// worker may read (a 0644 file inside a 0700 folder). The copy names it as
// changed and reads nothing through the link.
TEST(FilePropertyCopyURLSSwap, WhatIsSwappedForALinkAfterItWasListedIsNeverReadThrough)
{
    struct Case {
        const char* label;
        const char* item;     // given to the copy, in the shared folder
        const char* swapped;  // swapped when the copy is about to open it
        bool isFolder;
    };
    const Case cases[] = {
        {"a file inside a given folder", "tree", "tree/sub/b.txt", false},
        {"a folder inside a given folder", "tree", "tree/sub", true},
        {"a given file", "given.txt", "given.txt", false},
    };
    for (const TwoUsers& users : testsupport::BothPairs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(users.label) + ": " + c.label);
            const UserFolder shared(users.worker, 0777);
            const UserFolder mine(users.worker, 0700);
            ASSERT_FALSE(shared.path().empty() || mine.path().empty());
            ASSERT_TRUE(testsupport::asAttacker(users, [&] {
                return ::mkdir((shared / "tree").c_str(), 0755) == 0 && ::mkdir((shared / "tree/sub").c_str(), 0755) == 0
                       && writeFileWithMode(shared / "tree/a.txt", "a", 0644) && writeFileWithMode(shared / "tree/sub/b.txt", "b", 0644)
                       && writeFileWithMode(shared / "given.txt", "g", 0644);
            }));
            const bool held = testsupport::asWorker(users, [&] {
                const bool made = ::mkdir((mine / "secret").c_str(), 0700) == 0
                                  && writeFileWithMode(mine / "secret/s.txt", "SECRET", 0644)
                                  && ::mkdir((mine / "dest").c_str(), 0700) == 0;
                bool swapped = false;
                const std::string victim = c.isFolder ? mine / "secret" : mine / "secret/s.txt";
                FilePropertyCopyURLS copy(shared / c.item, mine / "dest", nullptr);
                copy.setBeforeOpen([&](const std::string& source) {
                    if (source == shared / c.swapped)
                        swapped = testsupport::asAttacker(users, [&] {
                            return ::rename(source.c_str(), (source + ".aside").c_str()) == 0
                                   && ::symlink(victim.c_str(), source.c_str()) == 0;
                        });
                });
                const bool copied = copy.execute();
                const std::string error = copy.lastError() ? copy.lastError()->localizedDescription() : "";
                const bool named = error == shared / c.swapped + ": it changed while it was used";
                const bool leaked = treeHolds(mine / "dest", "SECRET");
                if (!made || !swapped || copied || !named || leaked)
                    std::fprintf(stderr, "made %d swapped %d copied %d leaked %d error '%s'\n", made, swapped, copied,
                                 leaked, error.c_str());
                return made && swapped && !copied && named && !leaked;
            });
            EXPECT_TRUE(held);
        }
}
