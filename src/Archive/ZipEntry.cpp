/*
 * Builds and queries the tree that an archive listing fills. A node made from a Record keeps its
 * own path and sizes in a Listed block; a folder made on the way keeps only its name and builds
 * its path from its ancestors. A setter that writes a listed-only field turns a made folder into a
 * listed one first. addToRootEntry walks a node's leading path from the root, making missing
 * folders, and addChildEntry adds the new child's count and sizes to every ancestor.
 */
#include "Archive/ZipEntry.h"

#include <cstdio>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/BasicBundle.h"
#include "base/DateUtil.h"
#include "base/FileUtil.h"
#include "platform/PathString.h"

using platform::appendingPathComponent;
using platform::deletingLastPathComponent;
using platform::lastPathComponent;

namespace {

// Shared by filesizeString and compressedString, so both sizes read the same way.
std::string sizeText(uint64_t bytes)
{
    return FileUtil::formatSize(bytes) + "/" + std::to_string(bytes) + " " + basicLocalizedString("Bytes");
}

// Collators are costly to make and not to be shared between threads: one per
// thread, made again when the default locale changes.
const icu::Collator* nameCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator;
    thread_local std::string localeName;
    const icu::Locale& locale = icu::Locale::getDefault();
    // A failed creation leaves the collator null, so the next call tries again even though the
    // locale name has not changed.
    if (!collator || localeName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status))
            collator.reset();
        if (collator)
            collator->setStrength(icu::Collator::SECONDARY);
        localeName = locale.getName();
    }
    return collator.get();
}

} // namespace

ZipEntry::ZipEntry(Record record)
    : name_(lastPathComponent(record.path)), listed_(std::make_unique<Listed>()), date_(record.date.value_or(NoDate))
{
    Listed& listed = *listed_;
    // With no isLeaf given, a path ending in "/" is a folder and anything else, the empty path
    // among it, is a file: "a/b/" gives false, "a/b" true.
    listed.isLeaf = record.isLeaf.value_or(record.path.empty() || record.path.back() != '/');
    listed.path = std::move(record.path);
    listed.aliasTargetPath = std::move(record.aliasTargetPath);
    listed.file_pos = record.file_pos;
    listed.compressedSize = record.compressedSize;
    listed.uncompressedSize = record.uncompressedSize;
    listed.CRC = record.CRC;
    listed.compressionType = record.compressionType;
    // A folder's totals start at zero and grow only as addChildEntry adds children below it.
    if (listed.isLeaf) {
        totalSize_ = listed.uncompressedSize;
        compressTotalSize_ = listed.compressedSize;
    }
}

// Without a Listed block, isLeaf() is false and path() is built from the parents.
ZipEntry::ZipEntry(MadeFolder, std::string name, ZipEntry* parent)
    : name_(std::move(name)), parent_(parent)
{
}

// Dismantles the subtree without recursion, so that a hostile archive with
// tens of thousands of nested folders cannot exhaust the stack.
ZipEntry::~ZipEntry()
{
    std::vector<std::shared_ptr<ZipEntry>> pending = std::move(childEntries_);
    while (!pending.empty()) {
        std::shared_ptr<ZipEntry> node = std::move(pending.back());
        pending.pop_back();
        node->parent_ = nullptr;
        // A subtree is taken apart here only when this vector holds its last reference; a node
        // still held elsewhere keeps its children and only loses its parent pointer. Each popped
        // node dies with no children left, so no destructor recurses.
        if (node.use_count() == 1) {
            for (auto& child : node->childEntries_)
                pending.push_back(std::move(child));
            node->childEntries_.clear();
            node->childrenByName_.reset();
        }
    }
}

std::shared_ptr<ZipEntry> ZipEntry::rootEntry()
{
    return std::make_shared<ZipEntry>(Record {"/"});
}

std::string ZipEntry::path() const
{
    if (listed_)
        return listed_->path;
    if (!parent_)
        return "/";
    // Up to the nearest node that keeps its path, then down again.
    std::vector<const ZipEntry*> made;
    // Collects made folders upward until a node that keeps its path; the last one collected is the
    // topmost. For made "b" under made "a" under listed "/x/", made is [b, a], and the result is
    // "a" joined to "/x/" and then "b/", each component ending in a slash. With no listed ancestor
    // the walk starts from "/".
    const ZipEntry* node = this;
    for (; node && !node->listed_; node = node->parent_)
        made.push_back(node);
    std::string path = appendingPathComponent(node ? node->listed_->path : std::string("/"), made.back()->name_);
    path += '/';
    for (auto it = made.rbegin() + 1; it != made.rend(); ++it) {
        path += (*it)->name_;
        path += '/';
    }
    return path;
}

ZipEntry::Listed& ZipEntry::listed()
{
    // A made folder is promoted on its first write, with its path fixed at what it is now; from
    // then on, path() returns this stored value.
    if (!listed_) {
        auto listed = std::make_unique<Listed>();
        listed->path = path();
        listed->isLeaf = false;
        listed_ = std::move(listed);
    }
    return *listed_;
}

void ZipEntry::setPath(std::string path)
{
    listed().path = std::move(path);
}

std::string ZipEntry::leadingPath() const
{
    if (listed_ && listed_->leadingPath)
        return *listed_->leadingPath;
    return deletingLastPathComponent(path());
}

void ZipEntry::setLeadingPath(std::string leadingPath)
{
    listed().leadingPath = std::move(leadingPath);
}

const std::optional<std::string>& ZipEntry::aliasTargetPath() const
{
    // A static empty value lets made folders hand out a reference like listed nodes do.
    static const std::optional<std::string> none;
    return listed_ ? listed_->aliasTargetPath : none;
}

void ZipEntry::setAliasTargetPath(std::optional<std::string> target)
{
    listed().aliasTargetPath = std::move(target);
}

std::string ZipEntry::modifiedString() const
{
    return DateUtil::mediumTimeString(date());
}

std::string ZipEntry::filesizeString() const
{
    return sizeText(uncompressedSize());
}

std::string ZipEntry::compressedString() const
{
    return sizeText(compressedSize());
}

std::vector<std::shared_ptr<IFileEntry>> ZipEntry::children() const
{
    // The copies share ownership of the children with this folder.
    return {childEntries_.begin(), childEntries_.end()};
}

std::string ZipEntry::icon() const
{
    return iconName(name_, !isLeaf());
}

std::string ZipEntry::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ZipEntry:" + std::string(address) + ">" + path();
}

bool ZipEntry::addToRootEntry(ZipEntry& root)
{
    // Empty when this node is not owned by a shared_ptr.
    std::shared_ptr<ZipEntry> self = weak_from_this().lock();
    const std::string path = this->path();
    if (!self || path.size() > MaxListedPathLength)
        return false;
    ZipEntry* folder = &root;
    const std::string leading = leadingPath();
    std::string_view rest = leading;
    // Empty components and "." are skipped, so a leading path of "a//b/." reaches root, then a,
    // then b. Each remaining component finds or makes a folder; folder becomes null only when the
    // node it is on is a file.
    while (folder && !rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!component.empty() && component != ".")
            folder = folder->childDirectoryEntryWithName(component);
    }
    if (!folder)
        return false;
    parent_ = folder;
    // With checkIfExists, any child of the same name, file or folder, refuses this node.
    return folder->addChildEntry(std::move(self), true);
}

ZipEntry* ZipEntry::childDirectoryEntryWithName(std::string_view name)
{
    if (isLeaf())
        return nullptr;
    if (ZipEntry* found = findDirEntryCheckLeaf(name))
        return found;
    // Appended without a duplicate check, so a file child of the same name stays next to the new
    // folder.
    auto folder = std::make_shared<ZipEntry>(MadeFolder(), std::string(name), this);
    ZipEntry* made = folder.get();
    addChildEntry(std::move(folder));
    return made;
}

ZipEntry::NamedChildren ZipEntry::named(std::string_view name) const
{
    if (childrenByName_) {
        const auto found = childrenByName_->find(std::string(name));
        return found == childrenByName_->end() ? NamedChildren() : found->second;
    }
    // Scans in insertion order: first takes the first match of any kind, and the scan stops at the
    // first folder. For children [file x, folder x], first is the file and firstFolder the folder.
    NamedChildren scanned;
    for (const auto& child : childEntries_) {
        if (child->name_ != name)
            continue;
        if (!scanned.first)
            scanned.first = child.get();
        if (!child->isLeaf()) {
            scanned.firstFolder = child.get();
            break;
        }
    }
    return scanned;
}

void ZipEntry::index(ZipEntry& child)
{
    if (!childrenByName_) {
        // Called after the child is pushed, so the index is built when a folder reaches 16
        // children. The loop re-enters with childrenByName_ set and indexes every child in order,
        // the new one among them; the first of each name keeps its place.
        if (childEntries_.size() < IndexedChildren)
            return;
        childrenByName_ = std::make_unique<NameIndex>();
        for (const auto& earlier : childEntries_)
            index(*earlier);
        return;
    }
    NamedChildren& named = (*childrenByName_)[child.name_];
    if (!named.first)
        named.first = &child;
    if (!named.firstFolder && !child.isLeaf())
        named.firstFolder = &child;
}

ZipEntry* ZipEntry::findDirEntryCheckLeaf(std::string_view name) const
{
    return named(name).firstFolder;
}

ZipEntry* ZipEntry::findDirEntry(const ZipEntry& entry)
{
    ZipEntry* child = named(entry.name_).first;
    if (!child)
        return nullptr;
    // A child with no date takes the date of the entry that matched it.
    if (child->date_ == NoDate)
        child->date_ = entry.date_;
    return child;
}

bool ZipEntry::addChildEntry(std::shared_ptr<ZipEntry> child, bool checkIfExists)
{
    if (isLeaf() || !child || child.get() == this)
        return false;
    if (checkIfExists && findDirEntry(*child))
        return false;
    child->parent_ = this;
    // The child itself plus every node below it: adding a folder with 3 nodes under it adds 4.
    const int64_t number = 1 + child->totalNumber_;
    const uint64_t size = child->totalSize_;
    const uint64_t packed = child->compressTotalSize_;
    ZipEntry& added = *child;
    childEntries_.push_back(std::move(child));
    index(added);
    // Every ancestor gains the same amounts. A 100-byte file packed to 40 added under "/a/" adds
    // 1, 100 and 40 to both a and the root.
    for (ZipEntry* folder = this; folder; folder = folder->parent_) {
        folder->totalNumber_ += number;
        folder->totalSize_ += size;
        folder->compressTotalSize_ += packed;
    }
    return true;
}

void ZipEntry::clear()
{
    // Detached children that live on elsewhere no longer point back here.
    for (auto& child : childEntries_)
        child->parent_ = nullptr;
    childEntries_.clear();
    childrenByName_.reset();
    totalNumber_ = 0;
    totalSize_ = 0;
    compressTotalSize_ = 0;
}

uint64_t ZipEntry::totalSizes(const std::vector<std::shared_ptr<ZipEntry>>& entries)
{
    uint64_t total = 0;
    // A file adds its own size and a folder the sum below it; an empty list gives 0.
    for (const auto& entry : entries)
        total += entry->totalSize_;
    return total;
}

std::weak_ordering ZipEntry::compare(const ZipEntry& other) const
{
    const icu::Collator* collator = nameCollator();
    // With no collator, names are ordered by their bytes, case included.
    if (!collator)
        return name_ <=> other.name_;
    // Folded first: some locales (the POSIX one among them) order capitals
    // apart from small letters at every strength.
    icu::UnicodeString mine = icu::UnicodeString::fromUTF8(name_);
    icu::UnicodeString theirs = icu::UnicodeString::fromUTF8(other.name_);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(mine.foldCase(U_FOLD_CASE_DEFAULT), theirs.foldCase(U_FOLD_CASE_DEFAULT), status);
    if (result == UCOL_LESS)
        return std::weak_ordering::less;
    if (result == UCOL_GREATER)
        return std::weak_ordering::greater;
    // Names that differ only in case or fold to the same text are equivalent.
    return std::weak_ordering::equivalent;
}
