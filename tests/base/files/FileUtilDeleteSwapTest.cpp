// Removing another user's tree in a shared folder while that user swaps a
// folder the removal holds or is about to enter for a link to a private
// folder, at the moment a seam gives.

#include "base/files/FileUtil.h"

#include "platform/FileSystem.h"
#include "support/Fixtures.h"
#include "support/TwoUsers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TwoUsers;
using testsupport::UserFolder;
using testsupport::writeFileWithMode;

// The worker removes `dir/item`, which the other user made and may write
// in. Once the removal holds the item's folder, or has looked at a folder
// inside the item and is about to enter it, the other user renames that
// folder aside and puts a link to a private folder of the worker's in its
// place. Nothing the link leads to is removed, nor the folder put aside
// when the removal never held it; the item is removed from where it is
// held, and a failure is reported exactly when something of it stays.
TEST(FileUtilDeleteSwap, AFolderSwappedForALinkDuringARemovalLeadsItNowhereElse)
{
    struct Case {
        const char* label;
        const char* moment;   // the item about to be removed or entered
        const char* swapped;  // renamed aside then, a link put in its place
        const char* aside;    // where it is renamed to
        const char* linkedTo; // in the worker's private folder
        const char* itemNow;  // where the item given is after the swap
        bool removed;         // the whole item goes
    };
    const Case cases[] = {
        {"the item's own folder, once held", "dir/item", "dir", "dir-aside", "", "dir-aside/item", true},
        {"a folder inside the item, before it is entered", "dir/item/sub", "dir/item/sub", "aside", "secret",
         "dir/item", false},
    };
    for (const TwoUsers& users : testsupport::BothPairs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(users.label) + ": " + c.label);
            const UserFolder shared(users.worker, 0777);
            const UserFolder mine(users.worker, 0700);
            ASSERT_FALSE(shared.path().empty() || mine.path().empty());
            ASSERT_TRUE(testsupport::asAttacker(users, [&] {
                bool made = true;
                for (const char* folder : {"dir", "dir/item", "dir/item/sub"})
                    made = made && ::mkdir((shared / folder).c_str(), 0777) == 0
                           && ::chmod((shared / folder).c_str(), 0777) == 0;
                return made && writeFileWithMode(shared / "dir/item/a.txt", "a", 0644)
                       && writeFileWithMode(shared / "dir/item/sub/b.txt", "b", 0644);
            }));
            const bool held = testsupport::asWorker(users, [&] {
                // The link to the worker's own folder leads to an "item" and a
                // "secret" of the worker's, each holding a file.
                const bool made = ::mkdir((mine / "item").c_str(), 0700) == 0
                                  && writeFileWithMode(mine / "item/keep.txt", "KEEP", 0600)
                                  && ::mkdir((mine / "secret").c_str(), 0700) == 0
                                  && writeFileWithMode(mine / "secret/s.txt", "SECRET", 0600);
                const std::string linkedTo = mine / c.linkedTo;
                bool swapped = false;
                platform::setBeforeRemovingBeneath([&](const std::string& path) {
                    if (path == shared / c.moment && !swapped)
                        swapped = testsupport::asAttacker(users, [&] {
                            return ::rename((shared / c.swapped).c_str(), (shared / c.aside).c_str()) == 0
                                   && ::symlink(linkedTo.c_str(), (shared / c.swapped).c_str()) == 0;
                        });
                });
                const auto error = FileUtil::deleteFile(shared / "dir/item");
                platform::setBeforeRemovingBeneath({});
                std::error_code ec;
                const bool privateKept = fs::exists(mine / "item/keep.txt", ec) && fs::exists(mine / "secret/s.txt", ec);
                const bool asideKept = fs::exists(shared / c.aside, ec)
                                       && (c.removed || fs::exists(shared / (std::string(c.aside) + "/b.txt"), ec));
                const bool stays = fs::exists(fs::symlink_status(shared / c.itemNow, ec));
                const bool right = made && swapped && privateKept && asideKept && stays == !c.removed
                                   && error.has_value() == stays && !fs::exists(shared / (std::string(c.itemNow) + "/a.txt"), ec);
                if (!right)
                    std::fprintf(stderr, "made %d swapped %d private kept %d aside kept %d stays %d error '%s'\n", made,
                                 swapped, privateKept, asideKept, stays,
                                 error ? error->localizedDescription().c_str() : "");
                return right;
            });
            EXPECT_TRUE(held);
        }
}
