#pragma once
// One node of the tree an opened archive is listed into: a listed file or
// folder, or a folder made on the way for the folders the listed paths pass
// through. Every folder keeps the number of nodes below it and the sums of
// the packed and unpacked sizes of the files below it.
//
// A node owns its children; a child knows its parent without owning it, so
// the tree is owned from the root down. Children keep the order in which
// they were first added; a large folder finds them by name in constant time.
// A tree is used by one thread at a time.
//
// A folder made on the way keeps only its name and builds its path from its
// parents when asked: archives of deep folders would otherwise cost memory
// growing with the square of their depth. Listed nodes keep what the archive
// says of them, their path among it.

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Archive/IFileEntry.h"

// Where an engine finds the entry again: the zip reader's position in the
// central directory; the tar reader's offset of the member's first header
// (its long names and pax records included) and the member's size.
struct unz_file_pos_s {
    uint64_t pos_in_zip_directory = 0;
    uint64_t num_of_file = 0;

    bool operator==(const unz_file_pos_s&) const = default;
};

class ZipEntry : public IFileEntry, public std::enable_shared_from_this<ZipEntry> {
public:
    using Date = std::chrono::system_clock::time_point;

    // What an engine lists of one entry.
    struct Record {
        // As listed; a folder's ends in "/".
        std::string path = {};
        unz_file_pos_s file_pos = {};
        uint32_t CRC = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint16_t compressionType = 0;
        std::optional<std::string> aliasTargetPath = std::nullopt;
        std::optional<Date> date = std::nullopt;
        // Nothing: a folder exactly when the path ends in "/".
        std::optional<bool> isLeaf = std::nullopt;
    };

    // A file starts with its own sizes as totals; a folder with none.
    explicit ZipEntry(Record record);
    // A folder made on the way below the parent (the tag keeps it the tree's own).
    struct MadeFolder {
    private:
        friend class ZipEntry;
        MadeFolder() = default;
    };
    ZipEntry(MadeFolder, std::string name, ZipEntry* parent);
    ~ZipEntry() override;
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    // A new folder with the path "/" and every number 0.
    static std::shared_ptr<ZipEntry> rootEntry();
    bool isRootEntry() const { return listed_ && listed_->path == "/"; }

    // --- IFileEntry ---
    std::string name() const override { return name_; }
    std::string path() const override;
    // Medium date and medium time in the user's locale; "" without a date.
    std::string modifiedString() const override;
    // "1.00M/1048576 Bytes": the size text, the exact count and the word.
    std::string filesizeString() const override;
    // Archives keep one date: the same as modifiedString.
    std::string createdString() const override { return modifiedString(); }
    std::string compressedString() const override;
    uint64_t size() const override { return uncompressedSize(); }
    std::vector<std::shared_ptr<IFileEntry>> children() const override;
    bool isLeaf() const override { return listed_ && listed_->isLeaf; }
    std::string icon() const override;

    // --- fields ---
    // A folder finds a child by the name it had when it was added.
    void setName(std::string name) { name_ = std::move(name); }
    void setPath(std::string path);
    // The path without its last component.
    std::string leadingPath() const;
    void setLeadingPath(std::string leadingPath);
    // The target of a symbolic-link entry; nothing for other entries.
    const std::optional<std::string>& aliasTargetPath() const;
    void setAliasTargetPath(std::optional<std::string> target);
    const std::vector<std::shared_ptr<ZipEntry>>& childEntries() const { return childEntries_; }
    uint32_t CRC() const { return listed_ ? listed_->CRC : 0; }
    uint64_t compressedSize() const { return listed_ ? listed_->compressedSize : 0; }
    uint64_t uncompressedSize() const { return listed_ ? listed_->uncompressedSize : 0; }
    uint16_t compressionType() const { return listed_ ? listed_->compressionType : 0; }
    unz_file_pos_s getFilePos() const { return listed_ ? listed_->file_pos : unz_file_pos_s {}; }
    std::optional<Date> date() const { return date_ == NoDate ? std::nullopt : std::optional<Date>(date_); }
    void setDate(std::optional<Date> date) { date_ = date.value_or(NoDate); }
    uint64_t totalSize() const { return totalSize_; }
    void setTotalSize(uint64_t size) { totalSize_ = size; }
    uint64_t compressTotalSize() const { return compressTotalSize_; }
    void setCompressTotalSize(uint64_t size) { compressTotalSize_ = size; }
    int64_t totalNumber() const { return totalNumber_; }
    void setTotalNumber(int64_t number) { totalNumber_ = number; }
    ZipEntry* parent() const { return parent_; }
    void setParent(ZipEntry* parent) { parent_ = parent; }
    std::string displayName() const { return name_; }
    // "<ZipEntry:0x...>path"
    std::string description() const;

    // --- the tree ---
    // Puts this node under the folders its leading path names, below the root,
    // making the missing ones ("/" and "." are skipped; ".." is an ordinary
    // name here: this is only the listing). False when the folder already has
    // a child of the same name (the first one listed wins and may take this
    // node's date), when this node is not held by a shared_ptr, or when its
    // path is longer than MaxListedPathLength.
    bool addToRootEntry(ZipEntry& root);
    // The longest path the system takes. Every folder on the way holds its
    // whole path, so a longer, deeper name would cost memory growing with
    // the square of its depth (a 64 KiB zip name, gigabytes).
    static constexpr size_t MaxListedPathLength = 4096;
    // The folder child of that name, made when missing (a file child of the
    // same name does not count). Nothing when this node is a file.
    ZipEntry* childDirectoryEntryWithName(std::string_view name);
    // The first folder child of that name.
    ZipEntry* findDirEntryCheckLeaf(std::string_view name) const;
    // The first child of any kind with the entry's name; it takes the entry's
    // date when it has none of its own.
    ZipEntry* findDirEntry(const ZipEntry& entry);
    // Appends the child (unless checkIfExists finds one of its name), makes
    // this node its parent and adds it and its totals to every folder from
    // here up to the root. False for a file or a refused duplicate.
    bool addChildEntry(std::shared_ptr<ZipEntry> child, bool checkIfExists = false);
    // Drops every child and zeroes the totals.
    void clear();

    static uint64_t totalSizes(const std::vector<std::shared_ptr<ZipEntry>>& entries);
    // The names, ignoring case, in the user's locale.
    std::weak_ordering compare(const ZipEntry& other) const;

private:
    // The first child of each kind under one name.
    struct NamedChildren {
        ZipEntry* first = nullptr;
        ZipEntry* firstFolder = nullptr;
    };
    using NameIndex = std::unordered_map<std::string, NamedChildren>;
    // What a listed node holds beyond a made folder.
    struct Listed {
        std::string path;
        std::optional<std::string> leadingPath;
        std::optional<std::string> aliasTargetPath;
        unz_file_pos_s file_pos;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint32_t CRC = 0;
        uint16_t compressionType = 0;
        // Made folders are never files.
        bool isLeaf = true;
    };
    Listed& listed();
    // The children of that name; null pointers when there are none.
    NamedChildren named(std::string_view name) const;
    void index(ZipEntry& child);

    // Folders with fewer children are searched one by one: most folders
    // hold a few, and an index costs more than the search.
    static constexpr size_t IndexedChildren = 16;

    std::string name_;
    std::unique_ptr<Listed> listed_;
    std::vector<std::shared_ptr<ZipEntry>> childEntries_;
    std::unique_ptr<NameIndex> childrenByName_;
    // Kept without an optional's flag: nodes are many, and no archive dates
    // anything at the clock's first instant.
    static constexpr Date NoDate = Date::min();
    Date date_ = NoDate;
    uint64_t totalSize_ = 0;
    uint64_t compressTotalSize_ = 0;
    int64_t totalNumber_ = 0;
    ZipEntry* parent_ = nullptr;
};
