// Where a part of a web archive lands below the run folder.
#include "web/MhtFile.h"

#include "base/files/FileUtil.h"
#include "web/MhtLocation.h"
#include "web/MhtPaths.h"
#include "web/MhtTakenPaths.h"

#include <algorithm>

namespace {

// The location's folder: a location naming a file loses that name.
MhtLocation folderLocation(const std::string& location)
{
    MhtLocation parsed = MhtLocation::parse(location);
    if (!location.empty() && location.back() != '/')
        parsed.path = std::string(MhtPaths::folderOf(parsed.path));
    return parsed;
}

// "www.images.example.com" -> "images.example", "cdn.net" -> "cdn".
std::string hostFolder(std::string host)
{
    while (host.rfind("www.", 0) == 0)
        host.erase(0, 4);
    if (const size_t dot = host.rfind('.'); dot != std::string::npos)
        host.erase(dot);
    return host;
}

std::string partFolder(const MhtFile& part, const MhtFile& root)
{
    const MhtLocation x = folderLocation(part.location());
    const MhtLocation r = folderLocation(root.location());
    std::string folder;
    if (x.isFileURL() == r.isFileURL())
        folder = MhtPaths::relativePath(x.path, r.path);
    else if (x.isFileURL())
        folder = x.path;
    else
        folder = hostFolder(x.host) + "/" + x.path;
    std::replace(folder.begin(), folder.end(), ':', '_');
    return MhtPaths::trimRelativePath(folder);
}

} // namespace

void MhtFile::computeFolderPath(const MhtFile& root, MhtTakenPaths& taken)
{
    const bool isRoot = this == &root;
    const std::string folder = isRoot ? std::string() : partFolder(*this, root);
    // The folder and name are confined together: a name may carry "/" or
    // "..", and a path too long as a whole is cut back to the name alone.
    std::string path = MhtPaths::confined(folder + "/" + fileName_)
                           .value_or(MhtPaths::confined(fileName_).value_or("file"));
    if (isRoot)
        path = std::string(MhtPaths::lastComponent(path));
    auto [freeFolder, freeName] = taken.claim(MhtPaths::folderOf(path), MhtPaths::lastComponent(path));
    folderPath_ = isRoot ? "/" : std::move(freeFolder);
    fileName_ = std::move(freeName);
}
