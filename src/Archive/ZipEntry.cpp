#include "Archive/ZipEntry.h"

#include <cstdio>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/BasicBundle.h"
#include "base/DateFormatter.h"
#include "base/FileUtil.h"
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

ZipEntry::ZipEntry(std::string path, unz_file_pos_s file_pos, uint32_t CRC, uint64_t compressedSize,
                   uint64_t uncompressedSize, uint16_t compressionType, std::optional<std::string> aliasTargetPath,
                   std::optional<Date> date, ZipEntry* parent, std::optional<bool> isLeaf)
    : name_(lastPathComponent(path)), path_(std::move(path)), aliasTargetPath_(std::move(aliasTargetPath)),
      leadingPath_(deletingLastPathComponent(path_)), CRC_(CRC), compressedSize_(compressedSize),
      uncompressedSize_(uncompressedSize), compressionType_(compressionType), file_pos_(file_pos), date_(date),
      parent_(parent)
{
    isLeaf_ = isLeaf.value_or(path_.empty() || path_.back() != '/');
    if (isLeaf_) {
        totalSize_ = uncompressedSize_;
        compressTotalSize_ = compressedSize_;
    }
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
        if (node.use_count() == 1) {
            for (auto& child : node->childEntries_)
                pending.push_back(std::move(child));
            node->childEntries_.clear();
            node->childrenByName_.clear();
        }
    }
}

std::shared_ptr<ZipEntry> ZipEntry::rootEntry()
{
    return std::make_shared<ZipEntry>("/");
}

std::string ZipEntry::modifiedString() const
{
    if (!date_)
        return {};
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::Medium);
    formatter.setTimeStyle(DateFormatter::Style::Medium);
    return formatter.format(*date_);
}

std::string ZipEntry::filesizeString() const
{
    return sizeText(uncompressedSize_);
}

std::string ZipEntry::compressedString() const
{
    return sizeText(compressedSize_);
}

std::vector<std::shared_ptr<IFileEntry>> ZipEntry::children() const
{
    return {childEntries_.begin(), childEntries_.end()};
}

std::string ZipEntry::icon() const
{
    return iconName(name_, !isLeaf_);
}

std::string ZipEntry::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ZipEntry:" + std::string(address) + ">" + path_;
}

bool ZipEntry::addToRootEntry(ZipEntry& root)
{
    std::shared_ptr<ZipEntry> self = weak_from_this().lock();
    if (!self || path_.size() > MaxListedPathLength)
        return false;
    ZipEntry* folder = &root;
    std::string_view rest = leadingPath_;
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
    return folder->addChildEntry(std::move(self), true);
}

ZipEntry* ZipEntry::childDirectoryEntryWithName(std::string_view name)
{
    if (isLeaf_)
        return nullptr;
    if (ZipEntry* found = findDirEntryCheckLeaf(name))
        return found;
    auto folder = std::make_shared<ZipEntry>(appendingPathComponent(path_, name) + "/", unz_file_pos_s{}, 0, 0, 0,
                                             0, std::nullopt, std::nullopt, this, false);
    ZipEntry* made = folder.get();
    addChildEntry(std::move(folder));
    return made;
}

ZipEntry* ZipEntry::findDirEntryCheckLeaf(std::string_view name) const
{
    const auto found = childrenByName_.find(std::string(name));
    return found == childrenByName_.end() ? nullptr : found->second.firstFolder;
}

ZipEntry* ZipEntry::findDirEntry(const ZipEntry& entry)
{
    const auto found = childrenByName_.find(entry.name_);
    if (found == childrenByName_.end())
        return nullptr;
    ZipEntry* child = found->second.first;
    if (!child->date_ && entry.date_)
        child->date_ = entry.date_;
    return child;
}

bool ZipEntry::addChildEntry(std::shared_ptr<ZipEntry> child, bool checkIfExists)
{
    if (isLeaf_ || !child || child.get() == this)
        return false;
    if (checkIfExists && findDirEntry(*child))
        return false;
    NamedChildren& named = childrenByName_[child->name_];
    if (!named.first)
        named.first = child.get();
    if (!named.firstFolder && !child->isLeaf_)
        named.firstFolder = child.get();

    child->parent_ = this;
    const int64_t number = 1 + child->totalNumber_;
    const uint64_t size = child->totalSize_;
    const uint64_t packed = child->compressTotalSize_;
    childEntries_.push_back(std::move(child));
    for (ZipEntry* folder = this; folder; folder = folder->parent_) {
        folder->totalNumber_ += number;
        folder->totalSize_ += size;
        folder->compressTotalSize_ += packed;
    }
    return true;
}

void ZipEntry::clear()
{
    for (auto& child : childEntries_)
        child->parent_ = nullptr;
    childEntries_.clear();
    childrenByName_.clear();
    totalNumber_ = 0;
    totalSize_ = 0;
    compressTotalSize_ = 0;
}

uint64_t ZipEntry::totalSizes(const std::vector<std::shared_ptr<ZipEntry>>& entries)
{
    uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry->totalSize_;
    return total;
}

std::weak_ordering ZipEntry::compare(const ZipEntry& other) const
{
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
    if (result == UCOL_LESS)
        return std::weak_ordering::less;
    if (result == UCOL_GREATER)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}
