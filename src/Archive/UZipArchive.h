#pragma once
// The engine for zip archives ("zip", "cbz", "ipa"): lists the entries into
// the entry tree, tells whether any entry is encrypted, and extracts the
// whole archive or chosen entries with their dates, modes and symbolic
// links, through the zip container and the one safe extraction writer.
//
// Listing reads the central directory only: it opens no entry and derives
// no key. An entry that cannot be read (wrong password, damaged data, a size
// it does not keep to) fails alone, with error 5 for its file; the walk goes
// on with the next one.

#include "Archive/ArchiveBase.h"
#include "Archive/ExtractionDriver.h"
#include "Archive/ZipFileInfo.h"
#include "Archive/ZipReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>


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

    // From the Unix mode in the upper half of the external attributes.
    static FileType getFileType(const zipcontainer::ZipFileInfo& info);
    // The DOS date and time as local time.
    static Date getFileInfoDate(const zipcontainer::ZipFileInfo& info);

private:
    using EntryStep = std::function<bool(const zipcontainer::ZipFileInfo&)>;

    bool openArchive();
    void closeArchive();
    // Runs the step for every entry from the first, stopping when it answers
    // false, on cancellation (error 100) or on an unreadable record (error
    // 4); closes the archive at the end.
    void walkEntries(const EntryStep& step);
    // The first length bytes of the entry's name as text, backslashes made slashes.
    std::string entryName(const zipcontainer::ZipFileInfo& info, std::size_t length) const;
    // One entry, at the reader's current position, under the given name;
    // failures of this entry alone set error 5.
    void unArchiveEntry(ExtractionDriver& driver, const std::string& name, const zipcontainer::ZipFileInfo& info,
                        bool isFolder);
    void unArchiveLink(ExtractionDriver& driver, ExtractionDriver::Item& item, const zipcontainer::ZipFileInfo& info);
    void unArchiveRegularFile(ExtractionDriver& driver, const ExtractionDriver::Item& item);

    zipcontainer::ZipReader zip_;
    std::mutex lock_;
};
