/*
 * Hands out relative paths that are unique when case is ignored. claim first rewrites the folder
 * with freeFolder so that no component lands on an already claimed file, then picks a free name
 * with freeName, and records the file and every folder above it, lower-cased, in files_ and
 * folders_. renamedFolders_ and counters_ outlive each claim, so later parts asking for the same
 * folder or name follow the earlier choices.
 */
#include "web/MhtTakenPaths.h"

#include "base/files/FileUtil.h"
#include "web/MhtHeader.h"

namespace {

std::string joined(std::string_view folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

} // namespace

bool MhtTakenPaths::isTaken(std::string_view path) const
{
    const std::string key = MhtHeader::lowerCased(path);
    return files_.count(key) > 0 || folders_.count(key) > 0;
}

std::pair<std::string, std::string> MhtTakenPaths::claim(std::string_view folder, std::string_view fileName)
{
    const std::string freeParent = freeFolder(folder);
    std::string name = freeName(freeParent, fileName, files_);
    const std::string path = joined(freeParent, name);
    files_.insert(MhtHeader::lowerCased(path));
    // Each prefix before a slash is a folder: "a/b/c.png" adds "a" and "a/b".
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders_.insert(MhtHeader::lowerCased(path.substr(0, slash)));
    return {freeParent, std::move(name)};
}

std::string MhtTakenPaths::freeFolder(std::string_view folder)
{
    std::string result;
    size_t from = 0;
    while (from < folder.size()) {
        const size_t slash = std::min(folder.find('/', from), folder.size());
        // Renames are keyed by the whole asked prefix, lower-cased, so "A/x" and "a/x" share one
        // rename.
        const std::string asked = MhtHeader::lowerCased(folder.substr(0, slash));
        const auto renamed = renamedFolders_.find(asked);
        if (renamed != renamedFolders_.end()) {
            result = renamed->second;
        } else {
            const std::string_view component = folder.substr(from, slash - from);
            const std::string wanted = joined(result, component);
            // Only a file blocks a component; a folder of that name is reused as it is.
            if (files_.count(MhtHeader::lowerCased(wanted)) > 0) {
                // A folder may not take a file's name; it is renamed once and
                // every later part asking for it follows.
                result = joined(result, freeName(result, component, files_));
                renamedFolders_.emplace(asked, result);
            } else {
                result = wanted;
            }
        }
        from = slash + 1;
    }
    return result;
}

std::string MhtTakenPaths::freeName(const std::string& folder, std::string_view name,
                                    const std::unordered_set<std::string>& avoidedFiles)
{
    const auto taken = [&](const std::string& candidate) {
        const std::string key = MhtHeader::lowerCased(joined(folder, candidate));
        return avoidedFiles.count(key) > 0 || folders_.count(key) > 0;
    };
    if (!taken(std::string(name)))
        return std::string(name);
    const std::string extension = FileUtil::getFileExtension(name);
    const std::string dotted = extension.empty() ? "" : "." + extension;
    // "jquery.min.js" splits into base "jquery", inner ".min" and ".js", giving "jquery 2.min.js";
    // "photo.png" has no inner extension and gives "photo 2.png".
    const std::string stem(name.substr(0, name.size() - dotted.size()));
    std::string base = stem;
    std::string inner;
    if (!dotted.empty()) {
        const std::string innerExtension = FileUtil::getFileExtension(stem);
        const std::string innerStem = FileUtil::getFileNameNoExtension(stem);
        if (!innerExtension.empty() && !innerStem.empty()) {
            base = innerStem;
            inner = "." + innerExtension;
        }
    }
    // The '\0' keeps base and inner apart: "a.b" with ".js" and "a" with ".b.js" get separate
    // counters. The counter stays at the number returned, so the next call rechecks it, finds it
    // claimed and moves on.
    unsigned& counter = counters_[MhtHeader::lowerCased(joined(folder, base) + '\0' + inner + dotted)];
    if (counter < 2)
        counter = 2;
    for (;; ++counter) {
        std::string candidate = base + " " + std::to_string(counter) + inner + dotted;
        if (!taken(candidate))
            return candidate;
    }
}
