#include "HostileScene.h"

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "FolderWalk.h"

namespace fs = std::filesystem;

namespace {

// The cases unpack to a few MiB at most; a destination past this was filled
// by a lie about sizes.
constexpr uint64_t MaxDestinationBytes = 64ull * 1024 * 1024;

bool holdsSecret(int folderFd, const std::string& name)
{
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes(HostileScene::secret().size() + 1, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return n >= 0 && bytes.substr(0, static_cast<size_t>(n)) == HostileScene::secret();
}

} // namespace

HostileScene::HostileScene(const std::string& archiveName)
    : archivePath_(dir_ / ("box/" + archiveName)), destination_(dir_ / DestinationName)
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
    before_ = TreeSnapshot::of(root(), DestinationName);
}

std::string HostileScene::changesOutside() const
{
    std::string lines = before_.differences(TreeSnapshot::of(root(), DestinationName));
    struct stat st { };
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
    uint64_t total = 0;
    // Hard links between the destination's own files are fine: a file is
    // linked from elsewhere when it has more names than the destination
    // holds for it.
    std::map<std::pair<dev_t, ino_t>, nlink_t> namesInside;
    FolderWalk::walk(destination_, [&](const FolderWalk::Item& item) {
        // Each file's bytes count once, however many names it has.
        if (S_ISREG(item.status.st_mode) && namesInside[{item.status.st_dev, item.status.st_ino}]++ == 0)
            total += static_cast<uint64_t>(item.status.st_size);
        return true;
    });
    FolderWalk::walk(destination_, [&](const FolderWalk::Item& item) {
        if (!S_ISREG(item.status.st_mode))
            return true;
        if (item.status.st_nlink != namesInside[{item.status.st_dev, item.status.st_ino}])
            lines += "linked from elsewhere: " + item.name + "\n";
        if (holdsSecret(item.folderFd, item.name))
            lines += "holds the victim's bytes: " + item.name + "\n";
        return true;
    });
    if (total > MaxDestinationBytes)
        lines += "holds " + std::to_string(total) + " bytes\n";
    return lines;
}

void HostileScene::clearDestination() const
{
    // A folder an engine left without rights gets them back first.
    FolderWalk::removeContents(destination_);
}
