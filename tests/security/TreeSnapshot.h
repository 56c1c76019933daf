#pragma once
// Everything under a folder as lstat sees it (links are never followed):
// kind, mode, size, modification time, link count, a link's target and a
// small file's bytes. Two snapshots of the same folder differ exactly where
// something was created, removed or changed in between.

#include <map>
#include <string>

class TreeSnapshot {
public:
    // The folder and everything below it, except the subtree at `excluded`
    // (a path relative to the folder). Deeper than MaxDepth only the fact
    // that something is there is recorded.
    static TreeSnapshot of(const std::string& root, const std::string& excluded = "");

    // One line per path that differs: "added", "removed" or "changed"; empty
    // when both snapshots agree.
    std::string differences(const TreeSnapshot& later) const;

    static constexpr size_t MaxDepth = 64;

private:
    // Relative path -> its description.
    std::map<std::string, std::string> items_;
};
