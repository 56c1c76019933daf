#pragma once
// One node of the tree an opened archive is listed into: a listed file or
// folder, or a folder made on the way for the folders the listed paths pass
// through. Every folder keeps the number of nodes below it and the sums of
// the packed and unpacked sizes of the files below it.
//
// A node owns its children; a child knows its parent without owning it, so
// the tree is owned from the root down. Children keep the order in which
// they were first added and are found by name in constant time. A tree is
// used by one thread at a time.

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
// central directory; the tar reader's data offset and member size.
struct unz_file_pos_s {
    uint64_t pos_in_zip_directory = 0;
    uint64_t num_of_file = 0;

    bool operator==(const unz_file_pos_s&) const = default;
};

class ZipEntry : public IFileEntry, public std::enable_shared_from_this<ZipEntry> {
public:
    using Date = std::chrono::system_clock::time_point;

    // A folder when isLeaf says so, or, without it, when the path ends in "/".
    // A file starts with its own sizes as totals; a folder with none.
    explicit ZipEntry(std::string path, unz_file_pos_s file_pos = {}, uint32_t CRC = 0,
                      uint64_t compressedSize = 0, uint64_t uncompressedSize = 0, uint16_t compressionType = 0,
                      std::optional<std::string> aliasTargetPath = std::nullopt,
                      std::optional<Date> date = std::nullopt, ZipEntry* parent = nullptr,
                      std::optional<bool> isLeaf = std::nullopt);
    ~ZipEntry() override;
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    // A new folder with the path "/" and every number 0.
    static std::shared_ptr<ZipEntry> rootEntry();
    bool isRootEntry() const { return path_ == "/"; }

    // --- IFileEntry ---
    std::string name() const override { return name_; }
    std::string path() const override { return path_; }
    // Medium date and medium time in the user's locale; "" without a date.
    std::string modifiedString() const override;
    // "1.00M/1048576 Bytes": the size text, the exact count and the word.
    std::string filesizeString() const override;
    // Archives keep one date: the same as modifiedString.
    std::string createdString() const override { return modifiedString(); }
    std::string compressedString() const override;
    uint64_t size() const override { return uncompressedSize_; }
    std::vector<std::shared_ptr<IFileEntry>> children() const override;
    bool isLeaf() const override { return isLeaf_; }
    std::string icon() const override;

    // --- fields ---
    // A folder finds a child by the name it had when it was added.
    void setName(std::string name) { name_ = std::move(name); }
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& leadingPath() const { return leadingPath_; }
    void setLeadingPath(std::string leadingPath) { leadingPath_ = std::move(leadingPath); }
    // The target of a symbolic-link entry; nothing for other entries.
    const std::optional<std::string>& aliasTargetPath() const { return aliasTargetPath_; }
    void setAliasTargetPath(std::optional<std::string> target) { aliasTargetPath_ = std::move(target); }
    const std::vector<std::shared_ptr<ZipEntry>>& childEntries() const { return childEntries_; }
    uint32_t CRC() const { return CRC_; }
    uint64_t compressedSize() const { return compressedSize_; }
    uint64_t uncompressedSize() const { return uncompressedSize_; }
    uint16_t compressionType() const { return compressionType_; }
    unz_file_pos_s getFilePos() const { return file_pos_; }
    const std::optional<Date>& date() const { return date_; }
    void setDate(std::optional<Date> date) { date_ = date; }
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

    std::string name_;
    std::string path_;
    std::optional<std::string> aliasTargetPath_;
    std::string leadingPath_;
    std::vector<std::shared_ptr<ZipEntry>> childEntries_;
    std::unordered_map<std::string, NamedChildren> childrenByName_;
    uint32_t CRC_ = 0;
    uint64_t compressedSize_ = 0;
    uint64_t uncompressedSize_ = 0;
    uint16_t compressionType_ = 0;
    bool isLeaf_ = true;
    unz_file_pos_s file_pos_;
    std::optional<Date> date_;
    uint64_t totalSize_ = 0;
    uint64_t compressTotalSize_ = 0;
    int64_t totalNumber_ = 0;
    ZipEntry* parent_ = nullptr;
};
