#pragma once
// One local file or folder in the tree of a zip being composed. The root
// (path "/") holds the items the user chose; every other node is a file or
// folder on disk whose children are read from the disk when first asked for.
//
// The browser (main thread), the archiving worker and the size job read the
// same nodes at once, so a node's child list is only read and replaced under
// its lock: every change builds a new list, and readers get a copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Archive/core/IFileEntry.h"

class FileSystemNode : public IFileEntry, public std::enable_shared_from_this<FileSystemNode> {
public:
    using Nodes = std::vector<std::shared_ptr<FileSystemNode>>;

    // The item's absolute path; "/" makes the root of a composition.
    explicit FileSystemNode(std::string path);

    const std::string& URL() const { return path_; }
    std::string path() const override { return path_; }
    std::string name() const override;
    std::string displayName() const { return name(); }
    bool isRootDirectory() const { return path_ == "/"; }

    uint64_t size() const override;
    // formatSize, then the exact byte count: "5B/5 Bytes".
    std::string filesizeString() const override;
    std::string compressedString() const override { return ""; }
    // Medium date and time in the user's locale; "" when the item cannot be
    // read (it was deleted since it was added).
    std::string createdString() const override;
    std::string modifiedString() const override;
    std::string icon() const override;
    // Follows links, so a link to a folder is a folder; false when unreadable.
    bool isDirectory() const;
    bool isLeaf() const override { return !isDirectory(); }
    // Linux file managers keep no label colours.
    std::optional<std::string> labelColor() const { return std::nullopt; }

    // Nodes are equal when their paths are.
    bool isEqual(const FileSystemNode& other) const { return path_ == other.path_; }
    size_t hash() const;
    // "<FileSystemNode:0x…> - /the/path"
    std::string description() const;

    // The root answers the items added to it. Any other node answers its
    // cached listing while it is fresh, else lists its folder again (one
    // level, hidden names skipped when the preference says so; nothing for
    // a file or an unreadable folder).
    std::vector<std::shared_ptr<IFileEntry>> children() const override;
    Nodes childNodes() const;
    // The next children() of this node and of every node already listed
    // below it reads the disk again.
    void invalidateChildren();
    // Drops the child list.
    void clear();

    // True when the list holds a node with the same path or a name equal to
    // the node's ignoring case: one composition never holds two top-level
    // items that would collide in the archive.
    static bool isExists(const FileSystemNode& node, const Nodes& items);
    // Appends each node, in order, unless one already in the list (or added
    // earlier by the same call) exists as above. Always true.
    bool addChilds(const Nodes& nodes);
    // Whether the node was appended.
    bool addChild(std::shared_ptr<FileSystemNode> node);
    // Removes every node equal to one given; the others stay. Always true.
    bool removeItems(const Nodes& nodes);
    // Whether the node was in the list.
    bool remove(const std::shared_ptr<FileSystemNode>& node);

private:
    // What a listing of the folder gives now.
    Nodes listFolder() const;

    const std::string path_;
    mutable std::mutex mutex_;
    // nullopt until the folder is listed or something is added; the root's
    // list is never replaced by a listing.
    mutable std::optional<Nodes> children_;
    mutable bool dirty_ = false;
};
