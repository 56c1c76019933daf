#pragma once
// The relative paths the parts of one unpacking have taken, compared
// ignoring case: a part whose path is taken by another part's file or
// folder, or whose folder is another part's file, gets a free name instead
// ("photo 2.png", "jquery 2.min.js", "README 2"). Counters are remembered per
// folder and name, so parts named alike cost no rescans.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class MhtTakenPaths {
public:
    // Takes a path for a file named `fileName` in `folder` ("" for the top)
    // and answers the folder and name it gets; both already confined.
    std::pair<std::string, std::string> claim(std::string_view folder, std::string_view fileName);

    bool isTaken(std::string_view path) const;

private:
    // The folder with every component that names a taken file renamed.
    std::string freeFolder(std::string_view folder);
    std::string freeName(const std::string& folder, std::string_view name,
                         const std::unordered_set<std::string>& avoidedFiles);

    std::unordered_set<std::string> files_;
    std::unordered_set<std::string> folders_;
    // Lower-cased folder as asked -> the folder given, when it was renamed.
    std::unordered_map<std::string, std::string> renamedFolders_;
    // Lower-cased folder, base and extension -> the next counter to try.
    std::unordered_map<std::string, unsigned> counters_;
};
