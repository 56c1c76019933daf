#pragma once
// Finds the central directory of an archive (end record, or the zip64 end
// record through its locator) and reads its records. Every count, offset and
// length taken from the archive is checked against the directory's range and
// the file size before it is used; a record is read through a window of the
// file so that a directory of any size moves in large reads.

#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipResult.h"
#include "Archive/zip/ZipSource.h"
#include "Archive/zip/ZipSourceWindow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zipcontainer {

// Sees every record of a walk, in directory order; false stops the walk.
using ZipEntryVisitor = std::function<bool(const ZipFileInfo& info, const ZipFilePos& position)>;

struct ZipDirectory {
    // Where the first central record lies in the file, and how long the
    // directory is. Offsets in the records count from the archive's start,
    // which lies bytesBefore into the file (a self-extracting stub in front).
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // What the end record says until the records are walked, then how many
    // there are.
    std::uint64_t entries = 0;
    std::uint64_t bytesBefore = 0;
    std::vector<std::uint8_t> comment;

    std::uint64_t end() const { return offset + size; }
};

class ZipCentralDirectory {
public:
    explicit ZipCentralDirectory(const ZipSource& source) : source_(source), window_(source) {}

    // Finds and checks the end records; NotAnArchive when there is none.
    ZipResult locate();
    const ZipDirectory& directory() const { return directory_; }

    // The central record at an offset of the file: its information (with
    // the local header offset made absolute) and its length.
    ZipResult readRecord(std::uint64_t offset, ZipFileInfo& info, std::uint64_t& recordLength);
    // Walks all records once, to the directory's end, checking each and
    // showing it to the visitor (when there is one), and answers the local
    // header offsets, sorted; the directory's count becomes the number of
    // records found. Stopped when the visitor stops the walk.
    ZipResult walkRecords(std::vector<std::uint64_t>& localOffsets, const ZipEntryVisitor& visit = {});

private:
    // What a zip64 end record says, once it was found where its locator
    // points and its fields fit the file.
    struct Zip64End {
        std::uint64_t position = 0;
        std::uint64_t entries = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        // Its directory lies on more than one disk.
        bool split = false;
    };

    ZipResult findEndRecord(std::uint64_t& position);
    // The zip64 end record, when a locator right before the end record leads
    // to a sound one; nothing otherwise, and the end record holds.
    ZipResult findZip64End(std::uint64_t endPosition, std::optional<Zip64End>& zip64);
    // Whether a directory of no entries is an empty archive rather than a
    // damaged one that lost its records.
    bool isEmptyArchive(std::uint64_t directoryEnd);
    ZipResult placeDirectory(std::uint64_t declaredOffset, std::uint64_t directoryEnd);
    bool hasCentralSignatureAt(std::uint64_t offset);
    // The same inside the directory, through the window.
    bool isRecordAt(std::uint64_t offset);
    // Pointer to length bytes at offset inside the directory, read through
    // the window; nullptr when they are not inside it or cannot be read.
    const std::uint8_t* fetch(std::uint64_t offset, std::size_t length, ZipResult& result);

    const ZipSource& source_;
    ZipDirectory directory_;
    ZipSourceWindow window_;
};

} // namespace zipcontainer
