/*
 * Keeps an archive's listing as a tree. Each folder owns its children through shared pointers,
 * indexes them by name once there are many, and holds totals of count and sizes that each
 * insertion adds up the parent chain. A placed listed node drops its stored path when the tree
 * spells the same text, and it marks the folders above it spelledBelow. keepPaths stores such
 * paths again before a rename, reparent or detach, so path() keeps its answer. Made folders,
 * created for path components, spell their paths from the nearest listed ancestor.
 */
#include "Archive/core/ZipEntry.h"

#include <bit>
#include <cstdio>
#include <functional>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/core/BasicBundle.h"
#include "base/text/DateUtil.h"
#include "base/files/FileUtil.h"
#include "platform/PathString.h"

using platform::appendingPathComponent;
using platform::deletingLastPathComponent;
using platform::lastPathComponent;

namespace {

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
    // localeName is updated even when creation fails, so a failing locale is not retried until the
    // locale changes, and compare orders by bytes in the meantime.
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

// Without an explicit leaf flag, a record is a folder only when its path ends in '/', so "a/b/" is
// a folder and an empty path is a file; folders get their child store at once.
ZipEntry::ZipEntry(Record record)
    : name_(lastPathComponent(record.path)),
      filePos_(record.file_pos),
      compressedSize_(record.compressedSize.value_or(0)),
      uncompressedSize_(record.uncompressedSize),
      dateSeconds_(record.date ? record.date->seconds() : NoDate),
      CRC_(record.CRC),
      dateNanoseconds_(record.date ? record.date->nanoseconds() : 0),
      compressionType_(record.compressionType),
      listed_(true),
      isLeaf_(record.isLeaf.value_or(record.path.empty() || record.path.back() != '/')),
      hasCompressedSize_(record.compressedSize.has_value())
{
    // The path is stored as given; forgetSpelledPath may drop it once the node is placed where the
    // tree spells the same text.
    spelling().path = std::move(record.path);
    if (record.aliasTargetPath)
        spelling().aliasTargetPath = std::move(record.aliasTargetPath);
    if (!isLeaf_)
        folder_ = std::make_unique<Folder>();
}

// This constructor does not set listed_, which path() and addChildEntry use to tell made folders
// from listed ones.
ZipEntry::ZipEntry(MadeFolder, std::string name, ZipEntry* parent)
    : name_(std::move(name)), parent_(parent), folder_(std::make_unique<Folder>())
{
}

// Dismantles the subtree without recursion, so that a hostile archive with
// tens of thousands of nested folders cannot exhaust the stack: a folder
// lets its children go once theirs are gone, so each release stays shallow.
// Nodes held elsewhere outlive it, and keep their paths while their folders
// still stand.
ZipEntry::~ZipEntry()
{
    if (!folder_ || folder_->children.empty())
        return;
    struct Open {
        ZipEntry* folder;
        size_t next;
    };
    std::vector<Open> open {{this, 0}};
    while (!open.empty()) {
        ZipEntry* folder = open.back().folder;
        std::vector<std::shared_ptr<ZipEntry>>& children = folder->folder_->children;
        // Each frame holds the next child to visit. When all are visited, every child left is a
        // leaf, an emptied folder or a node held elsewhere, so clearing the vector frees nothing
        // deep.
        const size_t next = open.back().next++;
        if (next == children.size()) {
            open.pop_back();
            children.clear();
            continue;
        }
        ZipEntry& child = *children[next];
        // A child held elsewhere outlives this node: its paths are stored and its parent pointer
        // is cleared, so it never points at a freed folder.
        if (children[next].use_count() > 1) {
            keepPaths(child);
            child.parent_ = nullptr;
        } else if (child.folder_ && !child.folder_->children.empty()) {
            open.push_back({&child, 0});
        }
    }
}

std::shared_ptr<ZipEntry> ZipEntry::rootEntry()
{
    // A listed folder whose stored path is "/"; treeSpells fails for a node without a parent, so
    // the root keeps that path.
    return std::make_shared<ZipEntry>(Record {"/"});
}

ZipEntry::Spelling& ZipEntry::spelling()
{
    if (!spelling_)
        spelling_ = std::make_unique<Spelling>();
    return *spelling_;
}

ZipEntry::Folder& ZipEntry::folder()
{
    // A node that gains a folder late seeds the totals from its own, so sums added later build on
    // them.
    if (!folder_) {
        folder_ = std::make_unique<Folder>();
        folder_->totalSize = totalSize();
        folder_->compressTotalSize = compressTotalSize();
    }
    return *folder_;
}

ZipEntry::Spelling& ZipEntry::listedSpelling()
{
    // The path is computed while listed_ is still false and stored before the flag flips;
    // otherwise path() would spell the node from names alone.
    if (!listed_) {
        std::string kept = path();
        spelling().path = std::move(kept);
        listed_ = true;
    }
    return spelling();
}

std::string ZipEntry::path() const
{
    if (spelling_ && spelling_->path)
        return *spelling_->path;
    if (listed_) {
        // Placed, and spelled by the folders from below the root down.
        size_t length = name_.size() + (isLeaf_ ? 0 : 1);
        const ZipEntry* top = this;
        for (; top->parent_ && top->parent_->parent_; top = top->parent_)
            length += top->parent_->name_.size() + 1;
        std::string path(length, '/');
        size_t end = length - (isLeaf_ ? 0 : 1);
        for (const ZipEntry* node = this; node->parent_; node = node->parent_) {
            end -= node->name_.size();
            path.replace(end, node->name_.size(), node->name_);
            if (end == 0)
                break;
            --end;
        }
        return path;
    }
    if (!parent_)
        return "/";
    // Up to the nearest node that keeps its path, then down again.
    std::vector<const ZipEntry*> made;
    const ZipEntry* node = this;
    for (; node && !node->listed_; node = node->parent_)
        made.push_back(node);
    std::string path = appendingPathComponent(node ? node->path() : std::string("/"), made.back()->name_);
    path += '/';
    for (auto it = made.rbegin() + 1; it != made.rend(); ++it) {
        path += (*it)->name_;
        path += '/';
    }
    return path;
}

// Tells whether the text is exactly what the listed branch of path() spells, stripping names and
// single slashes from the end. For b.txt in a under the root, "a/b.txt" strips to empty and
// passes, while "/a/b.txt" leaves a slash and fails; the root always fails.
bool ZipEntry::treeSpells(std::string_view path) const
{
    if (!parent_)
        return false;
    if (!isLeaf_) {
        if (!path.ends_with('/'))
            return false;
        path.remove_suffix(1);
    }
    for (const ZipEntry* node = this; node->parent_; node = node->parent_) {
        if (node != this) {
            if (!path.ends_with('/'))
                return false;
            path.remove_suffix(1);
        }
        if (!path.ends_with(node->name_))
            return false;
        path.remove_suffix(node->name_.size());
    }
    return path.empty();
}

void ZipEntry::forgetSpelledPath()
{
    if (!listed_ || !spelling_ || !spelling_->path || !treeSpells(*spelling_->path))
        return;
    // The whole spelling block goes unless it still holds a leading path or an alias path.
    if (spelling_->leadingPath || spelling_->aliasTargetPath)
        spelling_->path.reset();
    else
        spelling_.reset();
    // Marks each folder above, up to the first one already marked, so keepPaths knows which
    // subtrees hold nodes that rely on the tree for their path.
    for (ZipEntry* folder = parent_; folder && !folder->folder().spelledBelow; folder = folder->parent_)
        folder->folder().spelledBelow = true;
}

// Descends with an explicit stack, and only through folders marked spelledBelow. It stores the
// current path of each listed node that has none and clears the marks. It must run before any name
// or parent changes, since those paths are computed from them.
void ZipEntry::keepPaths(ZipEntry& top)
{
    std::vector<ZipEntry*> pending {&top};
    while (!pending.empty()) {
        ZipEntry* node = pending.back();
        pending.pop_back();
        if (node->listed_ && !(node->spelling_ && node->spelling_->path)) {
            std::string kept = node->path();
            node->spelling().path = std::move(kept);
        }
        if (node->folder_ && node->folder_->spelledBelow) {
            node->folder_->spelledBelow = false;
            for (const auto& child : node->folder_->children)
                pending.push_back(child.get());
        }
    }
}

void ZipEntry::setName(std::string name)
{
    // The old paths of this node, and of the nodes below it that the tree spells, are stored
    // first, so path() still returns them after the rename.
    keepPaths(*this);
    name_ = std::move(name);
}

void ZipEntry::setParent(ZipEntry* parent)
{
    if (parent == parent_)
        return;
    keepPaths(*this);
    parent_ = parent;
}

void ZipEntry::setPath(std::string path)
{
    listed_ = true;
    spelling().path = std::move(path);
}

std::string ZipEntry::leadingPath() const
{
    if (spelling_ && spelling_->leadingPath)
        return *spelling_->leadingPath;
    return deletingLastPathComponent(path());
}

void ZipEntry::setLeadingPath(std::string leadingPath)
{
    listedSpelling().leadingPath = std::move(leadingPath);
}

const std::optional<std::string>& ZipEntry::aliasTargetPath() const
{
    static const std::optional<std::string> none;
    return spelling_ ? spelling_->aliasTargetPath : none;
}

void ZipEntry::setAliasTargetPath(std::optional<std::string> target)
{
    listedSpelling().aliasTargetPath = std::move(target);
}

const std::vector<std::shared_ptr<ZipEntry>>& ZipEntry::childEntries() const
{
    static const std::vector<std::shared_ptr<ZipEntry>> none;
    return folder_ ? folder_->children : none;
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
    // The flag tells an unknown compressed size, which is stored as 0, from a real zero.
    if (!hasCompressedSize_)
        return std::string(NoSizeText);
    return sizeText(compressedSize());
}

std::vector<std::shared_ptr<IFileEntry>> ZipEntry::children() const
{
    const auto& children = childEntries();
    return {children.begin(), children.end()};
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
    // Works only for a node owned by a shared_ptr; otherwise the lock is empty and nothing is
    // placed.
    std::shared_ptr<ZipEntry> self = weak_from_this().lock();
    if (!self)
        return false;
    ZipEntry* folder = folderFor(root);
    // If the folder already has a child of this name, nothing is added and the result is false.
    return folder && folder->addChildEntry(std::move(self), true);
}

bool ZipEntry::addToRootEntryReplacing(ZipEntry& root)
{
    std::shared_ptr<ZipEntry> self = weak_from_this().lock();
    if (!self)
        return false;
    ZipEntry* folder = folderFor(root);
    if (!folder)
        return false;
    ZipEntry* earlier = folder->named(name_).first;
    // Nothing of the name yet: no second search for it.
    if (!earlier)
        return folder->addChildEntry(std::move(self), false);
    // If either node is a folder, the checked add runs, and it refuses the duplicate.
    if (!earlier->isLeaf_ || !isLeaf_)
        return folder->addChildEntry(std::move(self), true);
    // The earlier node keeps its place and takes this one's data.
    const uint64_t size = earlier->uncompressedSize_;
    const uint64_t packed = earlier->compressedSize_;
    earlier->filePos_ = filePos_;
    earlier->compressedSize_ = compressedSize_;
    earlier->hasCompressedSize_ = hasCompressedSize_;
    earlier->uncompressedSize_ = uncompressedSize_;
    earlier->dateSeconds_ = dateSeconds_;
    earlier->dateNanoseconds_ = dateNanoseconds_;
    earlier->CRC_ = CRC_;
    earlier->compressionType_ = compressionType_;
    if (aliasTargetPath() || earlier->aliasTargetPath())
        earlier->setAliasTargetPath(aliasTargetPath());
    // Each folder up to the root swaps the old sizes for the new ones: an earlier 100 bytes
    // replaced by 40 lowers every total by 60. The count stays the same, since no node is added.
    for (ZipEntry* above = folder; above; above = above->parent_) {
        Folder& totals = above->folder();
        totals.totalSize = totals.totalSize - size + uncompressedSize_;
        totals.compressTotalSize = totals.compressTotalSize - packed + compressedSize_;
    }
    return true;
}

// Walks the node's leading path from the root, finding or making one folder per component, and
// returns the folder the node goes in; the result is null only when the root passed in is a leaf.
ZipEntry* ZipEntry::folderFor(ZipEntry& root)
{
    // A node about to be placed keeps its path: it is read, not copied.
    const bool kept = spelling_ && spelling_->path;
    const std::string built = kept ? std::string() : this->path();
    const std::string_view path = kept ? std::string_view(*spelling_->path) : std::string_view(built);
    std::string leading;
    std::string_view rest;
    if (spelling_ && spelling_->leadingPath) {
        rest = *spelling_->leadingPath;
    } else {
        leading = deletingLastPathComponent(path);
        rest = leading;
    }
    ZipEntry* folder = &root;
    size_t depth = 0;
    while (folder && !rest.empty() && depth < MaxListedDepth) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty components and "." are skipped, so "a//./b" walks a, then b, and counts two
        // levels.
        if (!component.empty() && component != ".") {
            folder = folder->childDirectoryEntryWithName(component);
            ++depth;
        }
    }
    // Folders deeper than any path the system takes are not made: the
    // node carries them in its name, listed all the same.
    if (!rest.empty())
        name_ = std::string(rest) + "/" + name_;
    return folder;
}

ZipEntry* ZipEntry::childDirectoryEntryWithName(std::string_view name)
{
    if (isLeaf())
        return nullptr;
    // Only a folder child of the name is reused, so a file of the same name does not stop a folder
    // from being made beside it.
    if (ZipEntry* found = findDirEntryCheckLeaf(name))
        return found;
    auto folder = std::make_shared<ZipEntry>(MadeFolder(), std::string(name), this);
    ZipEntry* made = folder.get();
    addChildEntry(std::move(folder));
    return made;
}

namespace {

// A slot holds the name's hash above the child's index plus one: a search
// reads a child only when the hashes agree.
uint32_t nameHash(std::string_view name)
{
    return static_cast<uint32_t>(std::hash<std::string_view> {}(name));
}

uint32_t slotHash(uint64_t slot)
{
    return static_cast<uint32_t>(slot >> 32);
}

uint32_t slotChild(uint64_t slot)
{
    // Indexes are stored plus one, so the zero that marks a free slot never stands for child 0.
    return static_cast<uint32_t>(slot) - 1;
}

} // namespace

// Without an index, the children are scanned in order; with one, linear probing runs from hash &
// mask to the first free slot. Either way the search stops once a folder of the name is found,
// since the first child is known by then.
ZipEntry::NamedChildren ZipEntry::named(std::string_view name) const
{
    NamedChildren found;
    if (!folder_)
        return found;
    const Folder& folder = *folder_;
    // True once both are known.
    auto consider = [&found](ZipEntry* child) {
        if (!found.first)
            found.first = child;
        if (child->isLeaf_)
            return false;
        found.firstFolder = child;
        return true;
    };
    if (folder.byName.empty()) {
        for (const auto& child : folder.children)
            if (child->name_ == name && consider(child.get()))
                break;
        return found;
    }
    const uint32_t hash = nameHash(name);
    const size_t mask = folder.byName.size() - 1;
    for (size_t slot = hash & mask; folder.byName[slot] != 0; slot = (slot + 1) & mask) {
        if (slotHash(folder.byName[slot]) != hash)
            continue;
        ZipEntry* child = folder.children[slotChild(folder.byName[slot])].get();
        if (child->name_ == name && consider(child))
            break;
    }
    return found;
}

// A name takes a slot for its first child and for its first folder child:
// nothing else is ever asked of the index.
void ZipEntry::place(Folder& folder, uint32_t position)
{
    // Probes to the first free slot, noting whether the name already has a slot and whether a
    // folder holds one. This child takes the free slot only when its name is new, or when it is
    // the name's first folder; "first" holds only if children are placed in index order.
    const ZipEntry& child = *folder.children[position];
    const uint32_t hash = nameHash(child.name_);
    const size_t mask = folder.byName.size() - 1;
    bool named = false;
    bool namedFolder = false;
    size_t slot = hash & mask;
    for (; folder.byName[slot] != 0; slot = (slot + 1) & mask) {
        if (slotHash(folder.byName[slot]) != hash)
            continue;
        const ZipEntry& other = *folder.children[slotChild(folder.byName[slot])];
        if (other.name_ == child.name_) {
            named = true;
            namedFolder = namedFolder || !other.isLeaf_;
        }
    }
    if (!named || (!child.isLeaf_ && !namedFolder))
        folder.byName[slot] = (uint64_t {hash} << 32) | (uint64_t {position} + 1);
}

void ZipEntry::index(uint32_t position)
{
    Folder& folder = *folder_;
    const size_t count = folder.children.size();
    // Small folders keep no index: byName stays empty and named scans them.
    if (count < IndexedChildren)
        return;
    // At most half full, so that a search meets a free slot soon.
    if (2 * count <= folder.byName.size()) {
        place(folder, position);
        return;
    }
    // The table grows to the power of two at or above three times the count and is refilled in
    // index order. At 257 children, 512 slots are over half full, so 1024 slots are made. The
    // first indexed child finds the table empty, so it always rebuilds here.
    folder.byName.assign(std::bit_ceil(3 * count), 0);
    for (uint32_t earlier = 0; earlier <= position; ++earlier)
        place(folder, earlier);
}

void ZipEntry::setDate(std::optional<Date> date)
{
    dateSeconds_ = date ? date->seconds() : NoDate;
    dateNanoseconds_ = date ? date->nanoseconds() : 0;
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
    // A child without a date, such as a made folder, takes the date of a later entry of the same
    // name.
    if (child->dateSeconds_ == NoDate)
        child->setDate(entry.date());
    return child;
}

bool ZipEntry::addChildEntry(std::shared_ptr<ZipEntry> child, bool checkIfExists)
{
    // The add is refused for a leaf, a null child, or a node added to itself.
    if (isLeaf() || !child || child.get() == this)
        return false;
    if (checkIfExists)
        if (ZipEntry* found = findDirEntry(*child)) {
            // A folder listed after what it holds (rar lists them so) stands
            // behind the folder made for its contents: extraction finds its
            // entry, and its mode, through the made one.
            if (!found->listed_ && !found->isLeaf_ && !child->isLeaf_ && child->listed_) {
                // The made folder's computed path is stored before it turns listed, and it takes
                // the listed entry's file position.
                found->listedSpelling();
                found->filePos_ = child->filePos_;
            }
            return false;
        }
    // Paths spelled by the folders the child leaves are kept first.
    if (child->parent_ || !child->childEntries().empty())
        keepPaths(*child);
    child->parent_ = this;
    // With the parent set, a stored path that the tree now reproduces is dropped.
    child->forgetSpelledPath();
    // The child and everything below it count, so a child whose totalNumber is 3 adds 4 to every
    // folder up to the root.
    const int64_t number = 1 + child->totalNumber();
    const uint64_t size = child->totalSize();
    const uint64_t packed = child->compressTotalSize();
    Folder& own = folder();
    own.children.push_back(std::move(child));
    index(static_cast<uint32_t>(own.children.size() - 1));
    for (ZipEntry* folder = this; folder; folder = folder->parent_) {
        Folder& totals = folder->folder();
        totals.totalNumber += number;
        totals.totalSize += size;
        totals.compressTotalSize += packed;
    }
    return true;
}

void ZipEntry::clear()
{
    if (!folder_)
        return;
    // The children nobody else holds go while this folder still spells their paths.
    for (const auto& child : folder_->children) {
        if (child.use_count() > 1) {
            keepPaths(*child);
            child->parent_ = nullptr;
        }
    }
    std::vector<std::shared_ptr<ZipEntry>> children = std::move(folder_->children);
    folder_->children.clear();
    folder_->byName.clear();
    folder_->totalNumber = 0;
    folder_->totalSize = 0;
    folder_->compressTotalSize = 0;
    children.clear();
}

uint64_t ZipEntry::totalSizes(const std::vector<std::shared_ptr<ZipEntry>>& entries)
{
    uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry->totalSize();
    return total;
}

std::weak_ordering ZipEntry::compare(const ZipEntry& other) const
{
    // Without a collator, names are ordered by their bytes.
    const icu::Collator* collator = nameCollator();
    if (!collator)
        return name_ <=> other.name_;
    // Folded first: some locales (the POSIX one among them) order capitals
    // apart from small letters at every strength.
    icu::UnicodeString mine = icu::UnicodeString::fromUTF8(name_);
    icu::UnicodeString theirs = icu::UnicodeString::fromUTF8(other.name_);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(mine.foldCase(U_FOLD_CASE_DEFAULT), theirs.foldCase(U_FOLD_CASE_DEFAULT), status);
    // Names equal after folding at secondary strength are equivalent, which is why the result is a
    // weak ordering.
    if (result == UCOL_LESS)
        return std::weak_ordering::less;
    if (result == UCOL_GREATER)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}
