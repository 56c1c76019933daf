// Which paths a begun file holds back: its own and those below it, whatever
// their ASCII case, and nothing else.

#include "Archive/extraction/BegunFiles.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    bool heldBack;
};

} // namespace

TEST(BegunFiles, AFileHoldsBackItsOwnPathAndThoseBelowIt)
{
    BegunFiles files;
    BegunFiles::Mark mark = files.awaitOthersAndMark("Docs/Read Me");
    const std::vector<PathCase> cases {
        {"Docs/Read Me", true},
        {"docs/read me", true},
        {"Docs/Read Me/inside", true},
        {"Docs/Read Me/deeper/still", true},
        {"Docs/Read Me.txt", false},
        {"Docs/Read", false},
        {"Docs", false},
        {"Other/Read Me", false},
    };
    for (const PathCase& test : cases)
        EXPECT_EQ(files.hasOwnAtOrAbove(test.path), test.heldBack) << test.path;

    // Another thread's file is not this thread's, and an ended one holds
    // nothing back.
    bool seenFromThere = true;
    std::thread([&] { seenFromThere = files.hasOwnAtOrAbove("Docs/Read Me"); }).join();
    EXPECT_FALSE(seenFromThere);
    mark.end();
    EXPECT_FALSE(files.hasOwnAtOrAbove("Docs/Read Me"));
}

TEST(BegunFiles, AnotherThreadWaitsUntilTheFileIsEnded)
{
    BegunFiles files;
    BegunFiles::Mark mark = files.awaitOthersAndMark("a/f");
    std::atomic<bool> ended {false};
    bool endedWhenAwaited = false;
    std::thread other([&] {
        files.awaitOthers("a/f/g");
        endedWhenAwaited = ended;
        // Its own marks never hold it back.
        BegunFiles::Mark own = files.awaitOthersAndMark("b");
        files.awaitOthers("b/c");
    });
    // The other thread cannot get past its wait before this.
    ended = true;
    mark.end();
    other.join();
    EXPECT_TRUE(endedWhenAwaited);
}
