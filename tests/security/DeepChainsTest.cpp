// Many deep, distinct folder chains: files each 2,045 folders down (names
// just inside the longest path the system takes). What the listing and the
// extraction hold must grow with the names the archive holds, not with the
// square of their depth: 300 such chains once took 4 GB to list and 6 GB to
// extract; 20 took some 300 MB to list.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Archive/tar/UTarManager.h"
#include "Archive/core/ZipEntry.h"
#include "ChildProcess.h"
#include "TarBytes.h"
#include "support/TempDir.h"

namespace {

constexpr int Chains = 20;
constexpr int Depth = 2045;

std::string deepChains()
{
    std::vector<TarBytes::Item> items;
    for (int chain = 0; chain < Chains; ++chain) {
        std::string name = "c" + std::to_string(chain) + "/";
        for (int level = 1; level < Depth; ++level)
            name += "a/";
        name += "f";
        items.push_back(TarBytes::longName(name));
        items.push_back(TarBytes::fileItem(name, "x"));
    }
    return TarBytes::archive(items);
}

// Well above what the engine needs (some 20 MB), well below what a tree
// of whole paths takes.
ChildProcess::Limits bounded()
{
    ChildProcess::Limits limits;
    limits.memory = 128ull * 1024 * 1024;
    limits.time = std::chrono::seconds(60);
    return limits;
}

// Whether the file lies at the end of the chain, walked one folder at a
// time: the whole path is longer than the system takes at once.
bool chainEndsInFile(const std::string& top, int depth)
{
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level < depth && folder >= 0; ++level) {
        const int next = ::openat(folder, "a", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    struct stat st {};
    const bool found = folder >= 0 && ::fstatat(folder, "f", &st, 0) == 0 && S_ISREG(st.st_mode);
    if (folder >= 0)
        ::close(folder);
    return found;
}

} // namespace

TEST(DeepChains, ListingAndExtractionStayLinearInTheNames)
{
    testsupport::TempDir dir;
    const std::string archive = dir / "deep.tar";
    std::ofstream(archive, std::ios::binary) << deepChains();

    const auto listed = ChildProcess::run(
        [&] {
            auto root = ZipEntry::rootEntry();
            UTarManager tar(archive, root, nullptr, "");
            tar.listFiles();
            if (tar.archiveError())
                return tar.archiveError()->localizedDescription();
            return std::to_string(root->totalNumber());
        },
        bounded());
    ASSERT_TRUE(listed.exitedCleanly()) << listed.describe();
    EXPECT_EQ(listed.output, std::to_string(Chains * (Depth + 1)));

    const std::string out = dir / "out";
    const auto extracted = ChildProcess::run(
        [&] {
            UTarManager tar(archive, ZipEntry::rootEntry(), nullptr, "");
            tar.unArchivePath(out);
            return tar.archiveError() ? tar.archiveError()->localizedDescription() : std::string("ok");
        },
        bounded());
    ASSERT_TRUE(extracted.exitedCleanly()) << extracted.describe();
    EXPECT_EQ(extracted.output, "ok");
    EXPECT_TRUE(chainEndsInFile(out + "/c" + std::to_string(Chains - 1), Depth));
}
