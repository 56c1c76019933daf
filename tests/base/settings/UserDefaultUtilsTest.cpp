/*
 * Checks UserDefaultUtils, which keeps named records under one settings key of the standard user
 * defaults, sealing each password on save and opening it on read. Every test points the standard
 * defaults at a file in its own temporary folder and reads that file back through a separate
 * UserDefaults, so the checks see what reached the file. The tests cover saving and reading,
 * refused saves that must leave the file unchanged, updates, renames and removals, passwords that
 * do not decrypt, an unwritable file, and saves from several threads at once.
 */
#include "base/settings/UserDefaultUtils.h"

#include "platform/UserDefaults.h"

#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using nlohmann::json;
using platform::UserDefaults;

namespace {

constexpr const char* kServers = "FTPServers";

// Each test has a settings file of its own.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous path is kept so TearDown can point the shared standard defaults back to it
        // for later tests.
        original_ = UserDefaults::standardUserDefaults().path();
        UserDefaults::standardUserDefaults().setPath(dir_ / "defaults.json");
    }
    void TearDown() override { UserDefaults::standardUserDefaults().setPath(original_); }

    // What the file holds under the key, read afresh.
    std::optional<json> stored(const std::string& key = kServers)
    {
        // A separate instance on the same file, so the answer comes from the file as written.
        UserDefaults again(dir_ / "defaults.json");
        return again.objectForKey(key);
    }

    testsupport::TempDir dir_;
    std::string original_;
};

json account(const std::string& name, const std::string& password)
{
    // Each record's displayName is its first argument, which the rename cases below compare
    // against the old key.
    return {{"displayName", name}, {"host", name + ".example"}, {"password", password}};
}

} // namespace

TEST_F(SettingsStore, PasswordsAreStoredSealedAndReadBackOpen)
{
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("alpha", "s3cr\xC3\xA9t"), kServers, "alpha", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(json{{"host", "beta.example"}}, kServers, "beta", ""));

    const json file = stored().value_or(json());
    const std::string sealed = file["alpha"]["password"];
    EXPECT_NE(sealed, "s3cr\xC3\xA9t");
    // The stored password is Base64 text, so its length is a multiple of 4.
    EXPECT_EQ(sealed.size() % 4, 0u);
    EXPECT_EQ(UserDefaultUtils::decrypt(sealed), "s3cr\xC3\xA9t");
    // A missing password is stored as "" and read back as "".
    EXPECT_EQ(file["beta"]["password"], "");
    // getCommonInfos hands back the records as stored, with passwords still sealed; getCommonInfo
    // opens them.
    EXPECT_EQ(UserDefaultUtils::getCommonInfos(kServers), file);

    EXPECT_EQ(UserDefaultUtils::getCommonInfo("alpha", kServers), account("alpha", "s3cr\xC3\xA9t"));
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("beta", kServers), (json{{"host", "beta.example"}, {"password", ""}}));
    EXPECT_TRUE(UserDefaultUtils::isExistsServer("alpha", kServers));

    struct Absent {
        const char* key;
        const char* defaultsKey;
    };
    // An unknown record, a different settings key and an empty settings key all read as absent.
    for (const Absent& a : {Absent{"gamma", kServers}, Absent{"alpha", "Other"}, Absent{"alpha", ""}}) {
        EXPECT_EQ(UserDefaultUtils::getCommonInfo(a.key, a.defaultsKey), std::nullopt) << a.key << a.defaultsKey;
        EXPECT_FALSE(UserDefaultUtils::isExistsServer(a.key, a.defaultsKey)) << a.key << a.defaultsKey;
    }
    EXPECT_FALSE(UserDefaultUtils::isExistsServer("", kServers));
    EXPECT_EQ(UserDefaultUtils::encrypt(""), "");
    EXPECT_EQ(UserDefaultUtils::decrypt(""), "");
}

TEST_F(SettingsStore, RefusalsLeaveTheSettingsUntouched)
{
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("alpha", "one"), kServers, "alpha", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("beta", "two"), kServers, "beta", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("Named", "x"), kServers, "gamma", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("beta", "x"), kServers, "delta", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(json{{"host", "e.example"}}, kServers, "epsilon", ""));
    const std::optional<json> before = stored();

    struct Refusal {
        const char* name;
        json record;
        const char* key;
        const char* oldKey;
    };
    // Read with the updates test, writing over a taken key succeeds in these cases only when
    // oldKey equals that record's displayName, as when alpha is updated in place or delta takes
    // omega's place. Here beta, epsilon (which has no displayName) and gamma (whose displayName is
    // Named) do not match the oldKey given. A taken key with an empty oldKey is refused.
    const Refusal refusals[] = {
        {"a new record under a taken key", account("alpha", "new"), "alpha", ""},
        {"a rename onto another record", account("beta", "new"), "beta", "alpha"},
        {"a rename onto a record with no display name", account("beta", "new"), "epsilon", "alpha"},
        {"an update of a record that names itself otherwise", account("gamma", "new"), "gamma", "gamma"},
        {"an empty key", account("x", "new"), "", ""},
        {"a record that is not an object", json::array({1, 2}), "epsilon", ""},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(UserDefaultUtils::saveCommonInfo(r.record, kServers, r.key, r.oldKey)) << r.name;
        // The file is compared after each attempt, so a refusal that still wrote something is
        // caught at once.
        EXPECT_EQ(stored(), before) << r.name;
    }
    EXPECT_FALSE(UserDefaultUtils::saveCommonInfo(account("x", "new"), "", "x", ""));
    EXPECT_FALSE(UserDefaultUtils::removeCommonInfo("missing", kServers));
    EXPECT_FALSE(UserDefaultUtils::removeCommonInfo("alpha", "Other"));
    EXPECT_EQ(stored(), before);
}

TEST_F(SettingsStore, UpdatesRenamesAndRemovals)
{
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("alpha", "one"), kServers, "alpha", ""));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("beta", "two"), kServers, "beta", ""));

    // An update in place, then a rename to a free key.
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("alpha", "changed"), kServers, "alpha", "alpha"));
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("alpha", kServers), account("alpha", "changed"));
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("omega", "changed"), kServers, "omega", "alpha"));
    EXPECT_FALSE(UserDefaultUtils::isExistsServer("alpha", kServers));
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("omega", kServers), account("omega", "changed"));

    // A rename onto a record that names itself as the old key takes its place.
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("omega", "x"), kServers, "delta", ""));
    // delta's record has omega as its displayName, which is the oldKey given, so the save replaces
    // delta and removes omega.
    ASSERT_TRUE(UserDefaultUtils::saveCommonInfo(account("omega", "moved"), kServers, "delta", "omega"));
    EXPECT_FALSE(UserDefaultUtils::isExistsServer("omega", kServers));
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("delta", kServers), account("omega", "moved"));

    ASSERT_TRUE(UserDefaultUtils::removeCommonInfo("delta", kServers));
    // Only beta is left.
    EXPECT_EQ(stored().value_or(json()).size(), 1u);
    // The last record takes the settings key with it.
    ASSERT_TRUE(UserDefaultUtils::removeCommonInfo("beta", kServers));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(UserDefaultUtils::getCommonInfos(kServers), std::nullopt);
}

TEST_F(SettingsStore, APasswordThatDoesNotDecryptIsLeftOut)
{
    // These records are written straight to the defaults without sealing. alpha gets a Base64 text
    // that does not decrypt with this key, and beta a number in place of a string.
    UserDefaults::standardUserDefaults().setObject(
        kServers, json{{"alpha", {{"host", "h"}, {"password", "bm53NPTubKcrooYcpRT="}}},
                       {"beta", {{"host", "h"}, {"password", 42}}}});
    UserDefaults::resetStandardUserDefaults();
    // Only the password is dropped; the rest of the record is kept.
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("alpha", kServers), (json{{"host", "h"}}));
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("beta", kServers), (json{{"host", "h"}}));
    // A value that is not an object has no record to decrypt.
    EXPECT_EQ(UserDefaultUtils::getDecryptInfo(json("text")), std::nullopt);
}

TEST_F(SettingsStore, AFailedWriteAnswersNoAndKeepsNothing)
{
    // A regular file where the settings folder should be: nothing can be
    // written below it, whoever runs the test.
    dir_.write("blocker", "");
    UserDefaults::standardUserDefaults().setPath(dir_ / "blocker/defaults.json");
    EXPECT_FALSE(UserDefaultUtils::saveCommonInfo(account("alpha", "one"), kServers, "alpha", ""));
    // The refused save leaves nothing behind in memory either.
    EXPECT_EQ(UserDefaultUtils::getCommonInfos(kServers), std::nullopt);
    EXPECT_FALSE(UserDefaultUtils::isExistsServer("alpha", kServers));
}

TEST_F(SettingsStore, ConcurrentSavesLoseNoRecord)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(UserDefaultUtils::saveCommonInfo(account(key, "p"), kServers, key, ""));
            }
        });
    for (auto& w : writers)
        w.join();
    const json file = stored().value_or(json());
    // Four writers each add ten keys of their own, so all 40 records must be in the file if no
    // save overwrote another's.
    EXPECT_EQ(file.size(), 40u);
    EXPECT_EQ(UserDefaultUtils::getCommonInfo("k3_9", kServers), account("k3_9", "p"));
}
