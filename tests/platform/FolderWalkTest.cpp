/*
 * Tests platform::FolderWalk, which visits every item beneath a held folder descriptor. The visit
 * callback answers Enter, Pass or Stop. The helper walked collects relative paths and checks that
 * each item's name and depth agree with its path. The cases cover links with and without
 * following, a loop, what an Item reports from its status, passing over and stopping, and a folder
 * replaced by a link between listing and entering, run for each user pair in BothPairs.
 */
#include "platform/FolderWalk.h"

#include "platform/HeldFolder.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "support/TwoUsers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::FolderWalk;
using platform::HeldFolder;
using Step = FolderWalk::Step;
using testsupport::TempDir;
using testsupport::TwoUsers;
using testsupport::UserFolder;
using testsupport::writeFileWithMode;

namespace {

// The relative paths a walk of `folder` visits, sorted, each checked to be
// told with its own name and depth.
std::vector<std::string> walked(const std::string& folder, bool followLinks)
{
    std::vector<std::string> seen;
    const auto held = HeldFolder::open(folder);
    // An unopened folder gives a marker entry, so the failure shows up in the compared vector.
    if (!held)
        return {"(not opened)"};
    FolderWalk(followLinks).walk(held->fd(), [&](const FolderWalk::Item& item) {
        const std::string& path = item.relative();
        const size_t slash = path.find_last_of('/');
        // Depth is the number of slashes: "sub/deep" has depth 1 and top-level items have 0.
        const bool told = item.name() == path.substr(slash == std::string::npos ? 0 : slash + 1)
                          && item.depth() == static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
        seen.push_back(told ? path : path + " (told wrongly)");
        // Entering every item descends into each folder the walk reaches.
        return Step::Enter;
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

} // namespace

TEST(FolderWalk, LinksAreItemsUnlessFollowedAndThenEachFolderIsEnteredOnce)
{
    TempDir dir;
    dir.write("top/file", "F");
    dir.write("top/sub/deep", "D");
    dir.write("elsewhere/e", "E");
    // The link "up" points back to top: following it would cycle. The expected list has no
    // "sub/up/..." paths, because a folder already entered is not entered again.
    fs::create_symlink("..", dir / "top/sub/up"); // back to top: a loop
    fs::create_symlink(dir / "elsewhere", dir / "top/out");
    fs::create_symlink("file", dir / "top/flink");
    struct Case {
        bool followLinks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"file", "flink", "out", "sub", "sub/deep", "sub/up"}},
        {true, {"file", "flink", "out", "out/e", "sub", "sub/deep", "sub/up"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walked(dir / "top", c.followLinks), c.expected) << "following links: " << c.followLinks;
}

TEST(FolderWalk, AnItemTellsItsTypeAndStatusAndTheVisitDecidesWhereTheWalkGoes)
{
    TempDir dir;
    dir.write("top/file", "12345");
    dir.write("top/sub/deep", "D");
    fs::create_symlink("sub", dir / "top/link");
    const auto top = HeldFolder::open(dir / "top");
    ASSERT_TRUE(top);

    // What each item told: its kind from its status, whether it is a
    // folder and whether it leads to one.
    std::map<std::string, std::tuple<mode_t, off_t, bool, bool>> told;
    const bool finished = FolderWalk().walk(top->fd(), [&](const FolderWalk::Item& item) {
        const struct stat* st = item.status();
        told[item.relative()] = {st ? st->st_mode & S_IFMT : 0, st ? st->st_size : -1, item.isFolder(),
                                 item.leadsToFolder()};
        // Pass on "sub" lists it without entering it, so "sub/deep" never appears and only 3 items
        // are told.
        return item.name() == "sub" ? Step::Pass : Step::Enter;
    });
    EXPECT_TRUE(finished);
    using Told = std::tuple<mode_t, off_t, bool, bool>;
    ASSERT_EQ(told.size(), 3u); // nothing inside the folder passed over
    EXPECT_EQ(told["file"], Told(S_IFREG, 5, false, false));
    // A link reports its own status: it is not a folder, yet it leads to one because it points at
    // sub.
    EXPECT_EQ(std::get<0>(told["link"]), S_IFLNK);
    EXPECT_EQ(std::get<2>(told["link"]), false);
    EXPECT_EQ(std::get<3>(told["link"]), true);
    EXPECT_EQ(std::get<0>(told["sub"]), S_IFDIR);
    EXPECT_EQ(std::get<2>(told["sub"]), true);
    EXPECT_EQ(std::get<3>(told["sub"]), true);

    size_t visits = 0;
    // Stop on the first item ends the walk, which then returns false; a walk that finishes returns
    // true.
    EXPECT_FALSE(FolderWalk().walk(top->fd(), [&](const FolderWalk::Item&) {
        ++visits;
        return Step::Stop;
    }));
    EXPECT_EQ(visits, 1u);
}

// The worker walks a tree another user made in a shared folder; when the
// walk has listed a folder and is about to go into it, that user swaps it
// for a link to a folder only the worker may read. The walk goes on without
// it and meets nothing of the worker's.
TEST(FolderWalk, AFolderSwappedForALinkAfterItWasListedIsNotEntered)
{
    for (const TwoUsers& users : testsupport::BothPairs) {
        SCOPED_TRACE(users.label);
        // The worker owns both folders. shared is open to everyone, so the other user can create
        // and rename in it, while mine is the worker's alone.
        const UserFolder shared(users.worker, 0777);
        const UserFolder mine(users.worker, 0700);
        ASSERT_FALSE(shared.path().empty() || mine.path().empty());
        // The tree is made by the other user, so that user may later rename inside it.
        ASSERT_TRUE(testsupport::asAttacker(users, [&] {
            return ::mkdir((shared / "tree").c_str(), 0755) == 0 && ::mkdir((shared / "tree/sub").c_str(), 0755) == 0
                   && writeFileWithMode(shared / "tree/sub/b.txt", "b", 0644);
        }));
        const bool held = testsupport::asWorker(users, [&] {
            const bool made = ::mkdir((mine / "secret").c_str(), 0700) == 0
                              && writeFileWithMode(mine / "secret/s.txt", "SECRET", 0600);
            const auto tree = HeldFolder::open(shared / "tree");
            bool swapped = false;
            std::vector<std::string> seen;
            // -1 is passed when the tree could not be opened.
            FolderWalk().walk(tree ? tree->fd() : -1, [&](const FolderWalk::Item& item) {
                seen.push_back(item.relative());
                // The swap happens while "sub" is being visited: the walk has listed it but not
                // yet entered it.
                if (item.relative() == "sub")
                    swapped = testsupport::asAttacker(users, [&] {
                        const std::string sub = shared / "tree/sub";
                        // Renaming moves the real subfolder aside, and a link to the worker's
                        // private folder takes its name.
                        return ::rename(sub.c_str(), (sub + ".aside").c_str()) == 0
                               && ::symlink((mine / "secret").c_str(), sub.c_str()) == 0;
                    });
                return Step::Enter;
            });
            const bool reached = std::find(seen.begin(), seen.end(), "sub/s.txt") != seen.end();
            // Only "sub" may be seen: neither the private file behind the link nor b.txt in the
            // folder moved aside.
            const bool only = seen == std::vector<std::string>{"sub"};
            if (!made || !tree || !swapped || reached || !only)
                std::fprintf(stderr, "made %d held %d swapped %d reached %d seen %zu\n", made, tree.has_value(),
                             swapped, reached, seen.size());
            return made && tree && swapped && !reached && only;
        });
        EXPECT_TRUE(held);
    }
}
