#pragma once
// A walk of the tree beneath a held folder. Each folder is entered from the
// descriptor of the folder that listed it, never by its path from the root
// again: another user who renames in a folder of the tree while it is
// walked cannot lead the walk anywhere else. A folder swapped for a link
// after it was listed is not entered; links are followed only when the walk
// is asked to, and then only from the folder that listed them.

#include "platform/UniqueFd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace platform {

class FolderWalk {
public:
    // An item met on the walk, good while it is visited.
    class Item {
    public:
        Item(int folderFd, std::string relative, const std::string& name, unsigned char type, size_t depth)
            : folderFd_(folderFd), relative_(std::move(relative)), name_(name), type_(type), depth_(depth)
        {
        }
        // Its path beneath the walked folder ("a/b") and its own name.
        const std::string& relative() const { return relative_; }
        const std::string& name() const { return name_; }
        // 0 for what lies directly in the walked folder.
        size_t depth() const { return depth_; }
        // Its own status, a link as a link, read once when first asked, from
        // the folder that listed it; nullptr when it cannot be read (gone
        // meanwhile).
        const struct stat* status() const;
        // A folder itself (a link to one is not), as the listing's type
        // tells or, where it tells none, its status.
        bool isFolder() const;
        // A folder, or a link that leads to one, followed from the folder
        // that listed it.
        bool leadsToFolder() const;
        // The folder that listed it, open.
        int folderFd() const { return folderFd_; }

    private:
        int folderFd_;
        std::string relative_;
        const std::string& name_;
        unsigned char type_;
        size_t depth_;
        mutable std::optional<struct stat> status_;
        mutable bool statusRead_ = false;
        mutable std::optional<bool> leadsToFolder_;
    };

    // What to do after an item: go into it when it is a folder (or, where
    // links are followed, leads to one), go on without, or end the walk.
    enum class Step { Enter, Pass, Stop };

    // `followLinks`: a link to a folder is entered too, followed from the
    // folder that listed it, and every folder is entered once, so a loop of
    // links ends.
    explicit FolderWalk(bool followLinks = false) : followLinks_(followLinks) {}

    // Visits everything beneath the folder open as `folderFd`, depth first
    // in the order its listing gives: an item, then, when `visit` answers
    // Enter, what is inside it, before the next item. A folder that cannot
    // be opened or listed is visited, and nothing inside it. False when
    // `visit` answered Stop.
    bool walk(int folderFd, const std::function<Step(const Item&)>& visit);

private:
    bool walkFolder(int folderFd, const std::string& prefix, size_t depth,
                    const std::function<Step(const Item&)>& visit);
    UniqueFd enter(const Item& item);

    bool followLinks_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

} // namespace platform
