/*
 * Represents a local file or folder as an entry of the archive tree. Name, size, dates and icon
 * are read from the file system on each call, and only the child list is cached. That list is an
 * optional guarded by the node's mutex. For any node other than the root, childNodes fills it
 * lazily from listFolder and lists again once invalidateChildren has set dirty_. The root's list
 * changes only through the add, remove and clear calls. Every change copies the current list,
 * edits the copy and installs it, so lists already handed to callers never change beneath them.
 */
#include "document/FileSystemNode.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "appcore/Preferences.h"
#include "base/core/BasicBundle.h"
#include "base/text/DateUtil.h"
#include "base/files/FileUtil.h"
#include "base/text/StringUtil.h"

namespace {

// A leading dot marks a name as hidden; the empty name never counts as hidden.
bool isHiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

// Matches by path through isEqual and skips null entries in the list.
bool containsEqual(const FileSystemNode::Nodes& nodes, const FileSystemNode& node)
{
    return std::any_of(nodes.begin(), nodes.end(), [&](const auto& item) { return item && item->isEqual(node); });
}

} // namespace

FileSystemNode::FileSystemNode(std::string path) : path_(std::move(path)) {}

std::string FileSystemNode::name() const
{
    return FileUtil::getFileName(path_);
}

uint64_t FileSystemNode::size() const
{
    return FileUtil::getFileSize(path_);
}

std::string FileSystemNode::filesizeString() const
{
    // The size is read once, so both halves of the text describe the same byte count even if the
    // file changes between reads.
    const uint64_t bytes = size();
    return FileUtil::formatSize(bytes) + "/" + std::to_string(bytes) + " " + basicLocalizedString("Bytes");
}

std::string FileSystemNode::createdString() const
{
    return DateUtil::mediumTimeString(FileUtil::getFileCreated(path_));
}

std::string FileSystemNode::modifiedString() const
{
    return DateUtil::mediumTimeString(FileUtil::getFileMidified(path_));
}

std::string FileSystemNode::icon() const
{
    return iconName(name(), isDirectory());
}

bool FileSystemNode::isDirectory() const
{
    return FileUtil::isDirectoryFilePath(path_);
}

size_t FileSystemNode::hash() const
{
    // The hash depends on the path alone, matching isEqual, so equal nodes hash alike.
    return std::hash<std::string>()(path_);
}

std::string FileSystemNode::description() const
{
    char address[32];
    // The object's address tells apart separate nodes that share a path.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<FileSystemNode:" + std::string(address) + "> - " + path_;
}

std::vector<std::shared_ptr<IFileEntry>> FileSystemNode::children() const
{
    const Nodes nodes = childNodes();
    // Converts each node pointer to an IFileEntry pointer, keeping the order.
    return {nodes.begin(), nodes.end()};
}

FileSystemNode::Nodes FileSystemNode::childNodes() const
{
    // The listing is made under the lock so that readers asking at once all
    // get the same nodes rather than each installing a listing of its own.
    std::lock_guard lock(mutex_);
    // The root never lists the disk; before anything is added it answers an empty list without
    // storing one.
    if (isRootDirectory())
        return children_.value_or(Nodes());
    if (!children_ || dirty_) {
        // A relisting replaces the whole list, so a child added by addChild to a non-root node is
        // gone after the next invalidation.
        children_ = listFolder();
        dirty_ = false;
    }
    return *children_;
}

FileSystemNode::Nodes FileSystemNode::listFolder() const
{
    // The preference is read on every listing, so a change takes effect at the next relist.
    const bool skipHidden = Preferences::getISIgnoreHiddenFileWhileArchive();
    Nodes nodes;
    // A file or an unreadable folder lists nothing.
    for (std::string& path : FileUtil::getCurrentFilesAndFoldersFullPath(
             path_, [&](const std::string&, const std::string& name) { return !skipHidden || !isHiddenName(name); }))
        nodes.push_back(std::make_shared<FileSystemNode>(std::move(path)));
    return nodes;
}

void FileSystemNode::invalidateChildren()
{
    Nodes listed;
    {
        std::lock_guard lock(mutex_);
        // Only children already listed are marked and walked; a child never listed will read the
        // disk on first use anyway.
        dirty_ = true;
        if (children_)
            listed = *children_;
    }
    // Outside the lock: no thread ever holds two nodes' locks, so no order
    // between them can deadlock.
    for (const auto& child : listed)
        child->invalidateChildren();
}

void FileSystemNode::clear()
{
    std::lock_guard lock(mutex_);
    // Unlike invalidateChildren, this drops the list: a non-root node lists its folder on the next
    // request, and the root starts empty.
    children_.reset();
}

bool FileSystemNode::isExists(const FileSystemNode& node, const Nodes& items)
{
    const std::string name = node.displayName();
    // Null items never match, and the name comparison ignores case.
    return std::any_of(items.begin(), items.end(), [&](const auto& item) {
        return item
            && (item->isEqual(node)
                || StringUtil::isEqual(item->displayName(), name, StringCompareOptions::CaseInsensitive));
    });
}

bool FileSystemNode::addChilds(const Nodes& nodes)
{
    std::lock_guard lock(mutex_);
    Nodes grown = children_.value_or(Nodes());
    // Checked against the list as it grows, so two nodes of one call that
    // share a name keep only the first.
    for (const auto& node : nodes)
        if (node && !isExists(*node, grown))
            grown.push_back(node);
    children_ = std::move(grown);
    return true;
}

bool FileSystemNode::addChild(std::shared_ptr<FileSystemNode> node)
{
    if (!node)
        return false;
    std::lock_guard lock(mutex_);
    Nodes grown = children_.value_or(Nodes());
    if (isExists(*node, grown))
        return false;
    grown.push_back(std::move(node));
    children_ = std::move(grown);
    return true;
}

bool FileSystemNode::removeItems(const Nodes& nodes)
{
    std::lock_guard lock(mutex_);
    if (!children_)
        return true;
    Nodes kept = *children_;
    // Equality here is by path only, so a node with the same name at another path stays.
    std::erase_if(kept, [&](const auto& item) { return containsEqual(nodes, *item); });
    children_ = std::move(kept);
    return true;
}

bool FileSystemNode::remove(const std::shared_ptr<FileSystemNode>& node)
{
    if (!node)
        return false;
    std::lock_guard lock(mutex_);
    // When the node is absent, nothing is copied or installed and the list stays as it was.
    if (!children_ || !containsEqual(*children_, *node))
        return false;
    Nodes kept = *children_;
    std::erase_if(kept, [&](const auto& item) { return item->isEqual(*node); });
    children_ = std::move(kept);
    return true;
}
