/*
 * Tests how folder grants are stored and found, and how the sandbox is detected. Each FolderAccess
 * case builds a fresh temporary tree of folders and directory links. It may seed raw records under
 * SandBoxUtils::BookMarkURLsKey, then makes grants through saveBookMarkURL and removes folders.
 * Finally it looks up one path with getBookMarkURL and checks both the answer and the whole stored
 * dictionary. Case paths are relative and at() turns them into absolute paths, in inputs and
 * expectations alike. A separate test drives isInSandBox through one environment variable, which
 * ScopedEnvironment restores afterwards.
 */
#include "appcore/SandBoxUtils.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using platform::UserDefaults;
namespace fs = std::filesystem;

namespace {

// Every path below is relative to a fresh temporary tree.
struct Grant {
    // Relative to the temporary root, like every path in a case; at() makes it absolute before the
    // call.
    std::string folder;
    bool saved; // whether saveBookMarkURL answers new data
};

// One scenario, applied in field order: folders, links, records, grants, removals, then the
// lookup. Unset fields default to empty, so a case only names what it uses.
struct AccessCase {
    const char* name = "";
    std::vector<std::string> folders = {};
    std::vector<std::pair<std::string, std::string>> links = {}; // link -> folder it points at
    std::map<std::string, std::string> records = {};             // stored before anything else: key -> data
    std::vector<Grant> grants = {};
    std::vector<std::string> removed = {}; // folders removed after the grants
    std::string lookup = {};
    bool create = false;
    // Relative name of the folder the lookup should answer, or nullopt when no grant may cover the
    // path.
    std::optional<std::string> answer = {};
    std::map<std::string, std::string> stored = {}; // the store afterwards: key -> data
};

// Lets gtest print a failing parameter as its case name instead of a byte dump.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class FolderAccess : public ::testing::TestWithParam<AccessCase> {
protected:
    // The process shares one defaults file; each case starts without grants.
    void SetUp() override
    {
        // The key is removed from the shared instance, and the instance is then reset. This way a
        // grant stored by an earlier case never covers a path of this one.
        UserDefaults::standardUserDefaults().removeObjectForKey(SandBoxUtils::BookMarkURLsKey);
        UserDefaults::resetStandardUserDefaults();
    }

    // Keys and data are stored with links resolved, the temporary folder's too.
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    // Declared before root_ on purpose: members initialise in declaration order, so the directory
    // exists when fs::canonical resolves it. Swapping the two lines would make canonical throw.
    testsupport::TempDir dir_;
    const std::string root_ = fs::canonical(dir_.path()).string();
};

TEST_P(FolderAccess, Scenario)
{
    const AccessCase& c = GetParam();
    for (const std::string& folder : c.folders)
        fs::create_directories(at(folder));
    // The link is created only after the folders loop, so its target already exists.
    for (const auto& [link, folder] : c.links)
        fs::create_directory_symlink(at(folder), at(link));
    if (!c.records.empty()) {
        // Seeded records bypass saveBookMarkURL: a key whose data names a folder that was never
        // created stands for a stale grant, as in the "gone" cases.
        nlohmann::json records = nlohmann::json::object();
        for (const auto& [key, data] : c.records)
            records[at(key)] = at(data);
        UserDefaults::standardUserDefaults().setObject(SandBoxUtils::BookMarkURLsKey, records);
        // The reset after writing makes the following grants and lookup work against the seeded
        // store rather than state cached before it.
        UserDefaults::resetStandardUserDefaults();
    }
    for (const Grant& grant : c.grants) {
        // Names the failing grant when one case makes several, such as granting "a/b" and then
        // "a".
        SCOPED_TRACE("granting " + grant.folder);
        EXPECT_EQ(SandBoxUtils::saveBookMarkURL(at(grant.folder)).has_value(), grant.saved);
    }
    for (const std::string& folder : c.removed)
        fs::remove_all(at(folder));

    // With create false only an existing grant may answer. With create true a missing one may be
    // saved for the looked-up folder itself, as WithCreationTheFolderItselfIsGranted expects.
    const auto answer = SandBoxUtils::getBookMarkURL(at(c.lookup), c.create);

    // An expected relative name is made absolute for comparison; nullopt stays nullopt.
    EXPECT_EQ(answer, c.answer ? std::optional(at(*c.answer)) : std::nullopt);
    nlohmann::json expected = nlohmann::json::object();
    for (const auto& [key, data] : c.stored)
        expected[at(key)] = at(data);
    // The same reset as after seeding, so the read-back goes through a fresh instance of the
    // shared defaults.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults().dictionaryForKey(SandBoxUtils::BookMarkURLsKey), expected);
}

// The name generator turns each case name into the test name, so names must stay unique and
// identifier-like. For example, ContainmentIsAnchoredAtWholeNames expects the grant for "a/b" not
// to cover "a/bc", although the one string starts with the other.
INSTANTIATE_TEST_SUITE_P(
    Grants, FolderAccess,
    ::testing::Values(
        AccessCase{.name = "APathBelowAGrantFindsItWithoutCreating",
                   .folders = {"a/b/c"},
                   .grants = {{"a", true}},
                   .lookup = "a/b/c",
                   .create = false,
                   .answer = "a",
                   .stored = {{"a", "a"}}},
        AccessCase{.name = "APathThroughALinkFindsTheGrantOfItsTarget",
                   .folders = {"real/x"},
                   .links = {{"link", "real"}},
                   .grants = {{"real", true}},
                   .lookup = "link/x",
                   .create = false,
                   .answer = "real",
                   .stored = {{"real", "real"}}},
        AccessCase{.name = "AGrantMadeThroughALinkIsStoredForItsTarget",
                   .folders = {"real/x"},
                   .links = {{"link", "real"}},
                   .grants = {{"link", true}},
                   .lookup = "real/x",
                   .create = false,
                   .answer = "real",
                   .stored = {{"real", "real"}}},
        AccessCase{.name = "GrantingAnEnclosingFolderRemovesTheGrantInside",
                   .folders = {"a/b"},
                   .grants = {{"a/b", true}, {"a", true}},
                   .lookup = "a/b",
                   .create = false,
                   .answer = "a",
                   .stored = {{"a", "a"}}},
        AccessCase{.name = "ALiveGrantIsNotSavedAgain",
                   .folders = {"a"},
                   .grants = {{"a", true}, {"a", false}},
                   .lookup = "a",
                   .create = true,
                   .answer = "a",
                   .stored = {{"a", "a"}}},
        AccessCase{.name = "AStaleRecordGrantsNothing",
                   .folders = {"s"},
                   .records = {{"s", "gone"}},
                   .lookup = "s",
                   .create = false,
                   .answer = std::nullopt,
                   .stored = {{"s", "gone"}}},
        AccessCase{.name = "AStaleRecordIsReplacedByANewGrant",
                   .folders = {"s"},
                   .records = {{"s", "gone"}},
                   .lookup = "s",
                   .create = true,
                   .answer = "s",
                   .stored = {{"s", "s"}}},
        AccessCase{.name = "ARemovedFolderIsNotGrantedAgain",
                   .folders = {"s"},
                   .grants = {{"s", true}},
                   .removed = {"s"},
                   .lookup = "s",
                   .create = true,
                   .answer = std::nullopt,
                   .stored = {{"s", "s"}}},
        AccessCase{.name = "ContainmentIsAnchoredAtWholeNames",
                   .folders = {"a/b", "a/bc"},
                   .grants = {{"a/b", true}},
                   .lookup = "a/bc",
                   .create = false,
                   .answer = std::nullopt,
                   .stored = {{"a/b", "a/b"}}},
        AccessCase{.name = "WithoutCreationNothingIsStored",
                   .folders = {"x"},
                   .lookup = "x",
                   .create = false,
                   .answer = std::nullopt,
                   .stored = {}},
        AccessCase{.name = "WithCreationTheFolderItselfIsGranted",
                   .folders = {"x/y"},
                   .lookup = "x/y",
                   .create = true,
                   .answer = "x/y",
                   .stored = {{"x/y", "x/y"}}}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

// Saves one environment variable on construction and puts it back on destruction. A value that was
// present is set again; an absent one is unset again.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char* name) : name_(name)
    {
        // getenv answers null for an unset variable, so saved_ stays empty and the destructor
        // unsets it.
        if (const char* value = std::getenv(name))
            saved_ = value;
    }
    ~ScopedEnvironment()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Copying is deleted so that exactly one object restores the variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name passed in must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> saved_;
};

// Only presence counts: an empty value and a non-empty one both mean sandboxed, while an unset
// variable does not.
TEST(SandBox, IsDetectedByTheContainerVariableWhateverItsValue)
{
    ScopedEnvironment restore("APP_SANDBOX_CONTAINER_ID");
    unsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(SandBoxUtils::isInSandBox());
    setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    EXPECT_TRUE(SandBoxUtils::isInSandBox());
    setenv("APP_SANDBOX_CONTAINER_ID", "org.coffer.Coffer", 1);
    EXPECT_TRUE(SandBoxUtils::isInSandBox());
}

} // namespace
