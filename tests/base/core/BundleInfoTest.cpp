/*
 * Checks localized-string lookup, the bundle shared by all first callers, and SoftUtil's fallbacks
 * for the version and the title.
 */
#include "base/core/BasicBundle.h"
#include "base/core/SoftUtil.h"

#include "support/TempDir.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(BasicLocalizedString, MissingKeyComesBackUnchanged)
{
    // A key with no translation comes back as itself, the empty key included.
    EXPECT_EQ(basicLocalizedString("Failed to open archive file", ""), "Failed to open archive file");
    EXPECT_EQ(basicLocalizedString("", ""), "");
}

TEST(BasicLocalizedString, ConcurrentFirstCallsShareOneBundle)
{
    std::vector<platform::Bundle*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &basicBundle(); });
    for (auto& t : threads)
        t.join();
    for (auto* b : seen)
        EXPECT_EQ(b, seen[0]);
    EXPECT_NE(seen[0]->bundlePath(), "");
}

TEST(SoftUtil, VersionAndTitleFallBacks)
{
    EXPECT_EQ(SoftUtil::bundleId(), "org.coffer.Coffer");
    EXPECT_EQ(SoftUtil::title(), "Coffer");

    testsupport::TempDir dir;
    dir.write("Info.json", R"({"CFBundleShortVersionString": "", "CFBundleVersion": "42",
                               "CFBundleDisplayName": "Shown"})");
    dir.write("en.lproj/InfoPlist.json", R"({"CFBundleDisplayName": ""})");
    platform::Bundle bundle(dir.path());
    // An empty short version falls back to CFBundleVersion, and an empty localized display name
    // falls back to the one in Info.json, together giving "Shown v42".
    EXPECT_EQ(SoftUtil::softVersion(bundle), "42");
    EXPECT_EQ(SoftUtil::title(bundle), "Shown");
    EXPECT_EQ(SoftUtil::soft_title_version(bundle), "Shown v42");
}
