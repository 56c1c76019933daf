#pragma once
// Reads zip archives the way the engines walk them: open, the global
// information, first and next entry, the current entry's information, a
// position to come back to, then open the entry (with or without a
// password), read it, close it, close the archive.
//
// Reads zip and zip64, stored and deflated entries, data descriptors,
// traditional PKWARE encryption and WinZip-AES (AE-1 and AE-2). Listing
// never touches entry data and derives no key; opening an entry checks its
// local header and where its data lies; the AES key is derived at the first
// read. Entries whose data ranges overlap are refused, and an entry never
// yields more than it declares.

#include "Archive/zip/ZipCentralDirectory.h"
#include "Archive/zip/ZipDataReader.h"
#include "Archive/zip/ZipExtraFields.h"
#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipResult.h"
#include "Archive/zip/ZipSource.h"
#include "Archive/zip/ZipSourceWindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zipcontainer {

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The path as bytes (UTF-8 on this system). Opening walks the whole
    // directory once, checking every record; a visitor sees each record of
    // that walk, so a listing needs no walk of its own. Stopped (and the
    // archive closed) when the visitor stops it.
    ZipResult open(const std::string& path, const ZipEntryVisitor& visit = {});
    void close();
    bool isOpen() const { return source_.isOpen(); }
    ZipGlobalInfo globalInfo() const;

    // EndOfList for an archive without entries.
    ZipResult goToFirstFile();
    // EndOfList after the last entry.
    ZipResult goToNextFile();
    // Nothing when there is no current entry. Once the entry is open, the
    // modification time is its local header's, when that has one.
    std::optional<ZipFileInfo> currentFileInfo() const;
    std::optional<ZipFilePos> filePos() const;
    ZipResult goToFilePos(const ZipFilePos& position);

    // An empty password means none; an encrypted entry then answers
    // PasswordRequired. A wrong traditional password is caught here (check
    // byte), a wrong AES password at the first read (verifier).
    ZipResult openCurrentFile(const std::string& password = {});
    // The current entry's data in a reader of its own, with the checks and
    // failures of openCurrentFile. It may be read on any thread, beside the
    // data of other entries, while the walk goes on elsewhere; it reads the
    // archive at the entry's own offsets and needs it open until it is done.
    ZipResult openCurrentData(const std::string& password, std::unique_ptr<ZipDataReader>& data);
    // Up to capacity bytes of the open entry; bytesRead 0 with Ok is the
    // end, reached only after every check passed.
    ZipResult readCurrentFile(std::uint8_t* buffer, std::size_t capacity, std::size_t& bytesRead);
    // Answers the entry's failure, if reading met one.
    ZipResult closeCurrentFile();

private:
    struct Current {
        ZipFileInfo info;
        ZipFilePos position;
        std::uint64_t recordLength = 0;
    };

    // What the entry's local header tells: where its data starts, where it
    // may end at most, and its own modification time.
    struct LocalHeader {
        std::uint64_t dataOffset = 0;
        std::uint64_t limit = 0;
        std::optional<ZipExtraTime> modificationTime;
    };

    ZipResult goTo(const ZipFilePos& position);
    // Where the entry's local data may end: at the next entry's local header
    // or at the central directory.
    ZipResult dataLimit(std::uint64_t localOffset, std::uint64_t& limit) const;
    // How far the archive is read from a local header on: over the entries
    // that follow it while they fit in one window, else over its header.
    std::uint64_t readAheadEnd(std::uint64_t localOffset, std::uint64_t limit) const;
    ZipResult readLocalHeader(const ZipFileInfo& info, LocalHeader& local) const;
    ZipResult plan(const ZipFileInfo& info, const std::string& password, ZipDataPlan& plan, LocalHeader& local) const;

    ZipSource source_;
    ZipCentralDirectory directory_;
    std::vector<std::uint64_t> localOffsets_;
    // Opening entries in order reads their headers, and the data of small
    // ones, from here: one read serves many entries.
    mutable ZipSourceWindow localWindow_;
    std::optional<Current> current_;
    std::unique_ptr<ZipDataReader> data_;
};

} // namespace zipcontainer
