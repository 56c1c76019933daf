/*
 * Exercises UserDefaults, a key store kept in a JSON file. Each change reaches the file at once,
 * so a second instance or a reload sees it. An unparseable file is set aside as .corrupt before
 * the first write. Concurrent setObject calls keep every key, and the shared instance lives under
 * XDG_CONFIG_HOME but can be pointed elsewhere. A change that cannot be written reports false and
 * is gone after a reload.
 */
#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using platform::UserDefaults;

TEST(UserDefaults, ChangesReachTheFileAndSurviveAReload)
{
    testsupport::TempDir dir;
    // sub does not exist yet, so the first write must create it.
    UserDefaults store(dir / "sub/defaults.json");
    store.setObject("isAutoExtractFileArchive", true);
    store.setObject("SYSTEM_ENCODING_HISTORY", {{"/a.zip", "GBK"}});

    UserDefaults again(dir / "sub/defaults.json");
    EXPECT_TRUE(again.boolForKey("isAutoExtractFileArchive"));
    EXPECT_EQ(again.dictionaryForKey("SYSTEM_ENCODING_HISTORY")["/a.zip"], "GBK");
    EXPECT_EQ(again.stringForKey("missing"), "");
    EXPECT_FALSE(again.objectForKey("missing").has_value());

    again.removeObjectForKey("isAutoExtractFileArchive");
    // store still holds the key in memory; reload picks up the removal that again wrote to the
    // file.
    store.reload();
    EXPECT_FALSE(store.boolForKey("isAutoExtractFileArchive"));
    // No temporary files are left beside the store.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"),
                            std::filesystem::directory_iterator()), 1);
}

TEST(UserDefaults, AnUnreadableStoreIsKeptAsideNotOverwritten)
{
    testsupport::TempDir dir;
    dir.write("defaults.json", "{not json");
    UserDefaults store(dir / "defaults.json");
    EXPECT_FALSE(store.objectForKey("x").has_value());
    store.setObject("x", 1);
    // The unreadable text is kept byte for byte beside the new store instead of being overwritten.
    std::ifstream kept(dir / "defaults.json.corrupt");
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "{not json");
}

TEST(UserDefaults, ConcurrentWritersLoseNoKey)
{
    testsupport::TempDir dir;
    UserDefaults store(dir / "defaults.json");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // 4 threads of 25 keys each; every thread's last key, k<t>_24, must be in the file, so
            // no write replaced it with a copy lacking another thread's keys.
            for (int i = 0; i < 25; ++i)
                store.setObject("k" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    for (auto& w : writers)
        w.join();
    UserDefaults again(dir / "defaults.json");
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.objectForKey("k" + std::to_string(t) + "_24"), 24);
}

TEST(UserDefaults, SharedStoreLivesUnderTheConfigHomeAndCanBeRedirected)
{
    UserDefaults& shared = UserDefaults::standardUserDefaults();
    EXPECT_EQ(shared.path(), std::string(getenv("XDG_CONFIG_HOME")) + "/coffer/defaults.json");
    testsupport::TempDir dir;
    const std::string original = shared.path();
    // setPath changes the process-wide instance, so the test puts the old path back.
    shared.setPath(dir / "d.json");
    shared.setObject("a", "b");
    EXPECT_TRUE(std::filesystem::exists(dir / "d.json"));
    shared.setPath(original);
}

TEST(UserDefaults, AChangeThatCannotBeWrittenSaysSoAndLastsOnlyUntilAReload)
{
    testsupport::TempDir dir;
    // A file where the folder should be: no write succeeds, whoever runs this.
    dir.write("blocker", "");
    UserDefaults store(dir / "blocker/defaults.json");
    EXPECT_FALSE(store.setObject("a", 1));
    EXPECT_FALSE(store.removeObjectForKey("a"));
    // Removing a key that was never there writes nothing, so it succeeds even here.
    EXPECT_TRUE(store.removeObjectForKey("never there"));
    EXPECT_FALSE(store.setObject("b", 2));
    store.reload();
    // b was refused by the file, and reload drops the value that was kept only in memory.
    EXPECT_FALSE(store.objectForKey("b").has_value());

    UserDefaults writable(dir / "defaults.json");
    EXPECT_TRUE(writable.setObject("a", 1));
    EXPECT_TRUE(writable.removeObjectForKey("a"));
}
