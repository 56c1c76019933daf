#include "HostileScene.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The cases unpack to a few MiB at most; a destination past this was filled
// by a lie about sizes.
constexpr uintmax_t MaxDestinationBytes = 64ull * 1024 * 1024;

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

HostileScene::HostileScene(const std::string& archiveName)
    : archivePath_(dir_ / ("box/" + archiveName)), destination_(dir_ / "box/dest")
{
    dir_.write("victim.txt", secret());
    dir_.write("victim/keep.txt", "kept\n");
    fs::create_directories(destination_);
}

const std::string& HostileScene::canaryName()
{
    static const std::string name = "coffer-canary-" + std::to_string(::getpid());
    return name;
}

const std::string& HostileScene::secret()
{
    static const std::string text = "victim-secret-7f3a9c\n";
    return text;
}

void HostileScene::settle()
{
    before_ = TreeSnapshot::of(root(), destination_);
}

std::string HostileScene::changesOutside() const
{
    std::string lines = before_.differences(TreeSnapshot::of(root(), destination_));
    struct stat st {};
    if (::lstat(canaryPath().c_str(), &st) == 0) {
        lines += "added " + canaryPath() + "\n";
        std::error_code ec;
        fs::remove_all(canaryPath(), ec);
    }
    return lines;
}

std::string HostileScene::destinationFaults() const
{
    std::string lines;
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(destination_, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string name = fs::relative(it->path(), destination_).string();
        total += static_cast<uintmax_t>(st.st_size);
        if (st.st_nlink != 1)
            lines += "linked from elsewhere: " + name + "\n";
        if (static_cast<size_t>(st.st_size) == secret().size() && fileBytes(it->path()) == secret())
            lines += "holds the victim's bytes: " + name + "\n";
    }
    if (total > MaxDestinationBytes)
        lines += "holds " + std::to_string(total) + " bytes\n";
    return lines;
}

void HostileScene::clearDestination() const
{
    std::error_code ec;
    std::error_code ignored;
    std::vector<fs::path> items;
    for (const auto& item : fs::directory_iterator(destination_, ec))
        items.push_back(item.path());
    for (const fs::path& item : items) {
        // Folders an engine left without write or search rights get them
        // back, each before the walk goes into it; links are never followed.
        if (fs::symlink_status(item, ec).type() == fs::file_type::directory) {
            fs::permissions(item, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (auto it = fs::recursive_directory_iterator(item, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->symlink_status(ec).type() == fs::file_type::directory)
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(item, ec);
    }
}
