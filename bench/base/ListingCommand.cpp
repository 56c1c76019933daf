// basetool listing KIND FOLDER: the number (or total size) one of the base
// library's folder listings gives for FOLDER, so each can be benchmarked on
// a tree:
//   subpaths  every path below the folder, links as links
//   files     the files below it, links to folders walked, each folder once
//   size      the size of everything below it, links sized as links
//   entries   the entries directly inside it that are no folders

#include "BaseToolCommand.h"

#include "base/files/FileUtil.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

struct Listing {
    std::string_view kind;
    uint64_t (*count)(const std::string& folder);
};

constexpr Listing Listings[] = {
    {"subpaths", [](const std::string& folder) -> uint64_t { return FileUtil::getSubFilesInFolder(folder).size(); }},
    {"files",
     [](const std::string& folder) -> uint64_t {
         std::vector<std::string> files;
         FileUtil::filesInFolder(folder, files);
         return files.size();
     }},
    {"size", [](const std::string& folder) -> uint64_t { return FileUtil::folderSize(folder); }},
    {"entries", [](const std::string& folder) -> uint64_t { return FileUtil::getCurrentFilesFullPath(folder).size(); }},
};

} // namespace

int runListing(const BaseToolArguments& arguments)
{
    if (arguments.size() != 2)
        return 2;
    for (const Listing& listing : Listings)
        if (listing.kind == arguments[0]) {
            std::printf("%" PRIu64 "\n", listing.count(arguments[1]));
            return 0;
        }
    return 2;
}
