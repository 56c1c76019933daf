#pragma once
// The engine for zip archives ("zip", "cbz", "ipa"): lists the entries into
// the entry tree, tells whether any entry is encrypted, and extracts the
// whole archive or chosen entries with their dates, modes and symbolic
// links, through the zip container and the one safe extraction writer, with
// a worker per core (ZipExtraction).
//
// Listing reads the central directory only: it opens no entry and derives
// no key. An entry that cannot be read (wrong password, damaged data, a size
// it does not keep to) fails alone, with error 5 for its file; the walk goes
// on with the next one.

#include "Archive/core/ArchiveBase.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/zip/ZipExtraction.h"
#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


class UZipArchive : public ArchiveBase {
public:
    enum class FileType { Regular, Directory, SymbolicLink };

    UZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);
    ~UZipArchive() override;

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;
    bool isEncrypted() override;
    void detectorEncoding() override;

    // From the Unix file type in the upper half of the external attributes,
    // a name ending in "/", or the MS-DOS folder attribute.
    static FileType getFileType(const zipcontainer::ZipFileInfo& info);
    // The time the extra fields keep when the entry has one, else the DOS
    // date and time as local time.
    static Date getFileInfoDate(const zipcontainer::ZipFileInfo& info);

protected:
    // Zip tools on Windows write names in the OEM code page (437 or 850 in
    // the West), never in the ANSI one: names from a DOS or Windows host
    // detected as a single-byte Latin-alphabet charset are read in the
    // user's code page when it is a Latin one, else as code page 437. Other
    // detections (GBK, Shift_JIS, Cyrillic...) stand, and so does every
    // detection for names made on Unix.
    std::string charsetForDetected(const std::string& detected) const override;
    // Names detection cannot place are read in the DOS code page of the
    // user's language, which Windows in that language writes them in, or
    // else as code page 437, the format's own charset for names without the
    // UTF-8 flag.
    std::vector<std::string> charsetsWhenUndecided() const override;

private:
    bool openArchive();
    // Error 1 with why the reader could not open the archive.
    void failOpen(zipcontainer::ZipResult result);
    void closeArchive();
    // An entry as the listing keeps it until every name has been seen.
    struct ListedEntry {
        std::size_t nameOffset = 0;
        std::size_t nameLength = 0;
        bool isUtf8 = false;
        bool isFolder = false;
        zipcontainer::ZipFilePos position;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint16_t method = 0;
        Date date;
    };

    // Opens the archive for the one walk its opening makes, shows every
    // record to the visitor and closes it again. False, with the error set,
    // when the archive cannot be opened, has no entry (error 2) or the walk
    // was cancelled (error 100); a visitor that stops early is no failure.
    bool scanArchive(const zipcontainer::ZipEntryVisitor& visit);
    // Hands a raw name to charset detection when its charset is open;
    // false once the names handed over pass the limit.
    bool collectForDetection(const zipcontainer::ZipFileInfo& info, std::size_t length, std::uint64_t& collected);
    // Whether the name's text is the same whatever charset detection picks:
    // ASCII, or flagged and valid UTF-8 while the user chose no charset.
    bool nameReadsTheSameInEveryCharset(const zipcontainer::ZipFileInfo& info, std::size_t length) const;
    // Puts a listed entry of that name in the tree, unless it is never
    // shown; false for an empty name, which has no place there.
    bool place(ZipEntry& root, std::string name, const ListedEntry& entry);
    // The first length bytes of the entry's name as text, backslashes made slashes.
    std::string entryName(const zipcontainer::ZipFileInfo& info, std::size_t length) const;
    std::string entryName(const std::uint8_t* bytes, std::size_t length, bool isUtf8) const;
    // The step of a whole extraction at the entry `index`: the reader moves
    // on from the first entry one at a time.
    ZipExtraction::Step wholeArchiveStep(std::size_t index);
    // The step of a chosen extraction at the file `index` of those chosen,
    // wherever it lies in the archive.
    ZipExtraction::Step chosenStep(const std::vector<ExtractionDriver::Chosen>& chosen, std::size_t index);
    // Runs the walk through the extraction on the open archive, closes it and
    // leaves the error one worker would have left.
    void extract(ExtractionDriver& driver, ZipExtraction::Walk walk, std::size_t entries, std::uint64_t bytes);

    zipcontainer::ZipReader zip_;
    std::mutex lock_;
    // Whether the charset of raw names has been looked for: a whole
    // extraction looks first when no listing did, so that it names every
    // entry as the listing does.
    bool charsetSettled_ = false;
};
