#include "TreeSnapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Bytes kept whole, so a rewrite with the same size and time still shows.
constexpr off_t ContentLimit = 64 * 1024;

std::string describe(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "unreadable";
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                       std::to_string(st.st_nlink) + " " + std::to_string(st.st_ino);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        text += " -> " + fs::read_symlink(path, ec).string();
    } else if (S_ISREG(st.st_mode) && st.st_size <= ContentLimit) {
        std::ifstream in(path, std::ios::binary);
        text += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

} // namespace

TreeSnapshot TreeSnapshot::of(const std::string& root, const std::string& excluded)
{
    TreeSnapshot snapshot;
    snapshot.items_["."] = describe(root);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!excluded.empty() && it->path() == excluded) {
            it.disable_recursion_pending();
            continue;
        }
        snapshot.items_[fs::relative(it->path(), root).string()] = describe(it->path());
    }
    if (ec)
        snapshot.items_["<walk>"] = ec.message();
    return snapshot;
}

std::string TreeSnapshot::differences(const TreeSnapshot& later) const
{
    std::string lines;
    for (const auto& [path, before] : items_) {
        const auto after = later.items_.find(path);
        if (after == later.items_.end())
            lines += "removed " + path + "\n";
        else if (after->second != before)
            lines += "changed " + path + "\n";
    }
    for (const auto& [path, description] : later.items_)
        if (!items_.count(path))
            lines += "added " + path + "\n";
    return lines;
}
