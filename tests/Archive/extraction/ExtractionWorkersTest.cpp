// The error a parallel extraction leaves is the one a single worker going
// through the archive in order would have left, whatever order the workers
// meet their failures in.

#include "Archive/extraction/ExtractionWorkers.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/core/ZipEntry.h"
#include "support/TempDir.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Failure {
    std::size_t index;
    const char* name;
    bool ends = false;
};

struct OrderCase {
    const char* label;
    // As the workers meet them, in time.
    std::vector<Failure> failures;
    // No entry from here on is wanted, before any failure.
    std::optional<std::size_t> stopAt;
    // The name in the error left, or nullptr for none.
    const char* left;
};

} // namespace

TEST(ExtractionWorkers, TheErrorLeftIsTheOneOfArchiveOrder)
{
    const std::vector<OrderCase> cases {
        {"none", {}, std::nullopt, nullptr},
        {"the latest entry's, met first", {{7, "seventh"}, {3, "third"}}, std::nullopt, "seventh"},
        {"of one entry, the one met last", {{2, "first"}, {2, "second"}}, std::nullopt, "second"},
        {"one that ends the walk wins over an earlier entry's", {{1, "first"}, {4, "ends", true}}, std::nullopt,
         "ends"},
        {"nothing past the end counts", {{4, "ends", true}, {9, "past"}}, std::nullopt, "ends"},
        {"an earlier end replaces a later one", {{8, "later", true}, {5, "earlier", true}}, std::nullopt, "earlier"},
        {"nothing past the last wanted entry counts", {{6, "past"}}, 6, nullptr},
    };
    for (const OrderCase& test : cases) {
        SCOPED_TRACE(test.label);
        testsupport::TempDir dir;
        ArchiveBase engine(dir / "archive", ZipEntry::rootEntry(), nullptr, "");
        ExtractionDriver driver(engine, dir / "out", {});
        ExtractionWorkers workers(driver);
        if (test.stopAt)
            workers.stopAt(*test.stopAt);
        for (const Failure& failure : test.failures)
            workers.fail(failure.index, archiveFailedToCreateFileError(failure.name), failure.ends);
        const std::optional<platform::Error> left = workers.error();
        if (!test.left) {
            EXPECT_FALSE(left);
            continue;
        }
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->localizedDescription().ends_with(std::string(" ") + test.left))
            << left->localizedDescription();
    }
}
