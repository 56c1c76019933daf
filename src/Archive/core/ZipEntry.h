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
// Archives of a million entries are common, so a node is kept small: its
// name is its only text, and its path is built from its parents when asked.
// A listed node keeps its path as the archive spells it only while no tree
// spells it the same way ("./x", "a//b", a node not yet placed); a node that
// leaves its tree, or whose folders change, keeps its path first. Only
// folders hold children, totals and the index of their children's names.

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/core/IFileEntry.h"
#include "base/core/DateTime.h"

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
    using Date = DateTime;

    // What an engine lists of one entry.
    struct Record {
        // As listed; a folder's ends in "/".
        std::string path = {};
        unz_file_pos_s file_pos = {};
        uint32_t CRC = 0;
        // Nothing when the archive keeps no packed size of the entry's own
        // (a file of a solid 7z folder shares the folder's).
        std::optional<uint64_t> compressedSize = uint64_t{0};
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
    bool isRootEntry() const { return listed_ && name_ == "/" && path() == "/"; }
    // Whether an entry of the archive stands behind the node, rather than it
    // being a folder made on the way.
    bool isListed() const { return listed_; }

    // --- IFileEntry ---
    std::string name() const override { return name_; }
    std::string path() const override;
    // Medium date and medium time in the user's locale; "" without a date.
    std::string modifiedString() const override;
    // "1.00M/1048576 Bytes": the size text, the exact count and the word.
    std::string filesizeString() const override;
    // Archives keep one date: the same as modifiedString.
    std::string createdString() const override { return modifiedString(); }
    // "-" when the archive keeps no packed size for the entry.
    std::string compressedString() const override;
    uint64_t size() const override { return uncompressedSize(); }
    std::vector<std::shared_ptr<IFileEntry>> children() const override;
    bool isLeaf() const override { return isLeaf_; }
    std::string icon() const override;

    // --- fields ---
    // A folder finds a child by the name it had when it was added; the paths
    // below keep what they were.
    void setName(std::string name);
    void setPath(std::string path);
    // The path without its last component.
    std::string leadingPath() const;
    void setLeadingPath(std::string leadingPath);
    // The target of a symbolic-link entry; nothing for other entries.
    const std::optional<std::string>& aliasTargetPath() const;
    void setAliasTargetPath(std::optional<std::string> target);
    const std::vector<std::shared_ptr<ZipEntry>>& childEntries() const;
    uint32_t CRC() const { return CRC_; }
    // 0 when the archive keeps none: ask hasCompressedSize() first.
    uint64_t compressedSize() const { return compressedSize_; }
    bool hasCompressedSize() const { return hasCompressedSize_; }
    // What stands for a packed size the archive does not keep.
    static constexpr std::string_view NoSizeText = "-";
    uint64_t uncompressedSize() const { return uncompressedSize_; }
    uint16_t compressionType() const { return compressionType_; }
    unz_file_pos_s getFilePos() const { return filePos_; }
    std::optional<Date> date() const { return DateTime::fromUnix(dateSeconds_, dateNanoseconds_); }
    void setDate(std::optional<Date> date);
    // A file's are its own sizes and no nodes, unless set.
    uint64_t totalSize() const { return folder_ ? folder_->totalSize : isLeaf_ ? uncompressedSize_ : 0; }
    void setTotalSize(uint64_t size) { folder().totalSize = size; }
    uint64_t compressTotalSize() const { return folder_ ? folder_->compressTotalSize : isLeaf_ ? compressedSize_ : 0; }
    void setCompressTotalSize(uint64_t size) { folder().compressTotalSize = size; }
    int64_t totalNumber() const { return folder_ ? folder_->totalNumber : 0; }
    void setTotalNumber(int64_t number) { folder().totalNumber = number; }
    ZipEntry* parent() const { return parent_; }
    void setParent(ZipEntry* parent);
    std::string displayName() const { return name_; }
    // "<ZipEntry:0x...>path"
    std::string description() const;

    // --- the tree ---
    // Puts this node under the folders its leading path names, below the root,
    // making the missing ones ("/" and "." are skipped; ".." is an ordinary
    // name here: this is only the listing). False when the folder already has
    // a child of the same name (the first one listed wins and may take this
    // node's date), or when this node is not held by a shared_ptr. A path of
    // any length is listed; past MaxListedDepth folders, the rest of them
    // stays in the node's name.
    bool addToRootEntry(ZipEntry& root);
    // The deepest path the system takes ("d/" repeated in 4096 bytes): every
    // path is built from the folders on the way, so deeper made folders would
    // cost time growing with the square of their depth (a 64 KiB zip name)
    // at every question.
    static constexpr size_t MaxListedDepth = 2048;
    // As addToRootEntry, but a file already listed under the name gives way
    // to this one: it keeps its place and takes this node's data, date and
    // sizes. For formats whose later entry of a name is the one extracted.
    bool addToRootEntryReplacing(ZipEntry& root);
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
    // here up to the root. False for a file or a refused duplicate; a
    // listed folder refused for a folder made on the way lends it its place
    // in the archive, and the made folder counts as listed from then on.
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
    // What only folders hold.
    struct Folder {
        std::vector<std::shared_ptr<ZipEntry>> children;
        // Open addressing over the children's names, once a folder has
        // IndexedChildren: 0 for a free slot. The names stay in the
        // children; equal names follow in the order added.
        std::vector<uint64_t> byName;
        uint64_t totalSize = 0;
        uint64_t compressTotalSize = 0;
        int64_t totalNumber = 0;
        // Whether a node below takes its path from the folders above it;
        // never false while one does (and set for all folders above).
        bool spelledBelow = false;
    };
    // What few nodes hold.
    struct Spelling {
        // The path as listed, while the tree does not spell it so.
        std::optional<std::string> path;
        std::optional<std::string> leadingPath;
        std::optional<std::string> aliasTargetPath;
    };
    Spelling& spelling();
    Folder& folder();
    // Turns a made folder into one that keeps its path, as listed nodes do.
    Spelling& listedSpelling();
    // The folder this node goes in below the root, made on the way.
    ZipEntry* folderFor(ZipEntry& root);
    // Whether the parents, down from the root, spell this path.
    bool treeSpells(std::string_view path) const;
    // Drops the kept path when the tree spells it.
    void forgetSpelledPath();
    // Every listed node of the subtree keeps its path before its folders change.
    // Subtrees that keep theirs already are not walked.
    static void keepPaths(ZipEntry& top);
    // The children of that name; null pointers when there are none.
    NamedChildren named(std::string_view name) const;
    void index(uint32_t position);
    static void place(Folder& folder, uint32_t position);

    // Folders with fewer children are searched one by one: most folders
    // hold a few, and an index costs more than the search.
    static constexpr size_t IndexedChildren = 16;
    // Kept without an optional's flag, as seconds no date holds: nodes are
    // many.
    static constexpr int64_t NoDate = INT64_MIN;

    std::string name_;
    ZipEntry* parent_ = nullptr;
    std::unique_ptr<Folder> folder_;
    std::unique_ptr<Spelling> spelling_;
    unz_file_pos_s filePos_ = {};
    uint64_t compressedSize_ = 0;
    uint64_t uncompressedSize_ = 0;
    int64_t dateSeconds_ = NoDate;
    uint32_t CRC_ = 0;
    uint32_t dateNanoseconds_ = 0;
    uint16_t compressionType_ = 0;
    // Whether the archive lists this node (or its path was set), rather than
    // it being made on the way.
    bool listed_ = false;
    bool isLeaf_ = false;
    bool hasCompressedSize_ = true;
};
