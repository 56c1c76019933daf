/*
 * Lists and extracts zip archives through the `zip_` container for the shared archive base.
 * `scanArchive` runs a visitor over the central directory and turns its outcome into one error;
 * listing and the encryption test run over it, while extraction opens the archive, walks entries
 * in order or seeks chosen ones by stored position, and hands each to an `ExtractionDriver`.
 * Listing stores all raw names in one byte buffer, with offsets per entry, and decodes them after
 * charset detection has seen enough. Every path that opens the archive closes it again before
 * returning.
 */
#include "Archive/UZipArchive.h"

#include <cstdlib>

#include "Archive/ExtractionDriver.h"
#include "Archive/ZipEntryAttributes.h"
#include "Archive/ZipEntry.h"
#include "base/StringEncoding.h"

#include <algorithm>
#include <ctime>
#include <vector>

using namespace zipcontainer;

namespace {

// Names collected for charset detection: enough to decide, not the whole
// directory of a huge archive.
constexpr std::uint64_t NameCollectionLimit = 1048576;
// Each regular file is copied through a buffer of this size.
constexpr std::size_t ChunkSize = 64 * 1024;
// Longer than any path the system takes: not a link target.
constexpr std::uint64_t MaxLinkTargetSize = 4096;

// Folders of a whole extraction get their dates whatever isArchiveFileTime
// says, and a cancelled extraction keeps the file it was writing.
constexpr ExtractionDriver::Rules ExtractionRules {true, true, true};

std::size_t lengthBeforeNul(const std::vector<std::uint8_t>& name)
{
    // A name is cut at its first zero byte; without one the whole name counts.
    return static_cast<std::size_t>(std::find(name.begin(), name.end(), 0) - name.begin());
}

// Only names that leave their charset open are worth detecting: ASCII reads
// the same in every candidate (and alone leads the detector astray), and a
// name flagged UTF-8 says what it is.
bool needsDetection(const ZipFileInfo& info, std::size_t length)
{
    return !info.isUtf8() &&
           std::any_of(info.name.begin(), info.name.begin() + static_cast<std::ptrdiff_t>(length),
                       [](std::uint8_t b) { return b >= 0x80; });
}

} // namespace

UZipArchive::UZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding)
{
    setRelativeDate(dateFor1980());
}

UZipArchive::~UZipArchive()
{
    closeArchive();
}

UZipArchive::FileType UZipArchive::getFileType(const ZipFileInfo& info)
{
    // Anything that is not a folder or a link extracts as a regular file.
    switch (zipEntryType(info)) {
    case ZipEntryType::Folder:
        return FileType::Directory;
    case ZipEntryType::SymbolicLink:
        return FileType::SymbolicLink;
    case ZipEntryType::File:
        break;
    }
    return FileType::Regular;
}

ArchiveBase::Date UZipArchive::getFileInfoDate(const ZipFileInfo& info)
{
    return zipEntryDate(info);
}

ArchiveBase::Date UZipArchive::openedEntryDate(const ZipFileInfo& listed) const
{
    // The local entry of the opened file can carry a more precise date than the directory; the
    // listed info is the fallback.
    std::optional<ZipFileInfo> opened = zip_.currentFileInfo();
    return zipEntryDate(opened ? *opened : listed);
}

bool UZipArchive::openArchive()
{
    setProgressSize(0);
    setError(std::nullopt);
    // Clears progress and the error first, so a failed open reports only its own error.
    if (zip_.open(filePath()) != ZipResult::Ok) {
        errorFailedOpenFile();
        return false;
    }
    if (zip_.goToFirstFile() != ZipResult::Ok) {
        errorFailedOpenFirstFile();
        // The open archive is closed when no first entry can be reached.
        closeArchive();
        return false;
    }
    return true;
}

void UZipArchive::closeArchive()
{
    std::lock_guard guard(lock_);
    zip_.close();
}

void UZipArchive::walkEntries(const EntryStep& step)
{
    // Starts on the entry `openArchive` positioned; each step afterwards moves to the next, and
    // end of list ends the loop.
    for (ZipResult walk = ZipResult::Ok; walk != ZipResult::EndOfList; walk = zip_.goToNextFile()) {
        if (walk != ZipResult::Ok) {
            errorArchive();
            break;
        }
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            break;
        }
        std::optional<ZipFileInfo> info = zip_.currentFileInfo();
        if (!info) {
            errorArchive();
            break;
        }
        // A false step stops the walk without an error.
        if (!step(*info))
            break;
    }
    // Closes whatever ended the walk.
    closeArchive();
}

std::string UZipArchive::entryName(const ZipFileInfo& info, std::size_t length) const
{
    return entryName(info.name.data(), length, info.isUtf8());
}

std::string UZipArchive::entryName(const std::uint8_t* bytes, std::size_t length, bool isUtf8) const
{
    // A name flagged UTF-8 is UTF-8, unless the user chose a charset.
    std::optional<std::string> flagged;
    // With a user-chosen charset even flagged names are converted by it; a failed UTF-8 decode
    // falls back to the conversion too.
    if (isUtf8 && fileEncoding() == NoEncoding)
        flagged = StringEncoding::decode(bytes, length, StringEncoding::kUTF8StringEncoding);
    // Decoded first: a Shift_JIS or GBK character may hold the byte 0x5C.
    std::string name = flagged ? *flagged : charToNSString(bytes, length);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool UZipArchive::scanArchive(const ZipEntryVisitor& visit)
{
    setProgressSize(0);
    setError(std::nullopt);
    bool cancelled = false;
    bool any = false;
    // The visitor runs once per directory entry; returning false stops the walk early, which
    // counts as success.
    ZipResult result = zip_.open(filePath(), [&](const ZipFileInfo& info, const ZipFilePos& position) {
        any = true;
        // Cancellation is checked on each entry, so a cancelled scan stops at the next one.
        cancelled = isCurrentThreadCancelled();
        return !cancelled && visit(info, position);
    });
    // Closed before the result is judged, on every path.
    closeArchive();
    if (cancelled)
        errorCancelOpertion();
    else if (result != ZipResult::Ok && result != ZipResult::Stopped)
        errorFailedOpenFile();
    else if (!any)
        errorFailedOpenFirstFile();
    else
        return true;
    return false;
}

bool UZipArchive::collectForDetection(const ZipFileInfo& info, std::size_t length, std::uint64_t& collected)
{
    if (needsDetection(info, length)) {
        appendDataToEncodingData(info.name.data(), length);
        collected += length;
    }
    // The limit is checked after appending, so the last name may exceed it; a false return stops
    // detection scans.
    return collected <= NameCollectionLimit;
}

void UZipArchive::detectorEncoding()
{
    std::uint64_t collected = 0;
    // Scanning stops once the limit is passed, which still counts as success and runs detection.
    if (scanArchive([&](const ZipFileInfo& info, const ZipFilePos&) {
            return collectForDetection(info, lengthBeforeNul(info.name), collected);
        }))
        convertDetectorEncoding();
}

void UZipArchive::listFiles()
{
    // The charset of raw names is known only once all of them are seen: the
    // one walk keeps what the entries need until then.
    std::vector<ListedEntry> listed;
    std::vector<std::uint8_t> names;
    std::uint64_t collected = 0;
    // Unlike detection, listing always returns true so every entry is listed even after collection
    // stops.
    bool scanned = scanArchive([&](const ZipFileInfo& info, const ZipFilePos& position) {
        // The count is checked against the directory's size by now.
        if (position.index == 0)
            listed.reserve(static_cast<std::size_t>(zip_.globalInfo().numberOfEntries));
        std::size_t length = lengthBeforeNul(info.name);
        if (collected <= NameCollectionLimit)
            collectForDetection(info, length, collected);
        // The offset is the buffer size before this name is appended, so it points at its first
        // byte.
        listed.push_back({ names.size(), length, info.isUtf8(), position, info.crc, info.compressedSize,
                           info.uncompressedSize, info.compressionMethod, getFileInfoDate(info) });
        names.insert(names.end(), info.name.begin(), info.name.begin() + static_cast<std::ptrdiff_t>(length));
        return true;
    });
    if (!scanned)
        return;
    // Names are decoded only after detection has settled the charset.
    convertDetectorEncoding();
    for (const ListedEntry& entry : listed) {
        std::string name = entryName(names.data() + entry.nameOffset, entry.nameLength, entry.isUtf8);
        // Ignored names are dropped from the tree.
        if (name.empty() || isIgnore(name))
            continue;
        auto node = std::make_shared<ZipEntry>(
            ZipEntry::Record {.path = name,
                              .file_pos = {entry.position.centralOffset, entry.position.index},
                              .CRC = entry.crc,
                              .compressedSize = entry.compressedSize,
                              .uncompressedSize = entry.uncompressedSize,
                              .compressionType = entry.method,
                              .date = entry.date});
        node->addToRootEntry(*rootEntry());
    }
}

bool UZipArchive::isEncrypted()
{
    // A cached answer skips the scan.
    if (isCheckContainsPassword())
        return isContainsPassword();
    // The flag is in the directory: no entry needs to be opened for it.
    bool found = false;
    if (!scanArchive([&](const ZipFileInfo& info, const ZipFilePos&) {
            found = info.isEncrypted();
            // Stopping at the first encrypted entry makes the scan end early with success.
            return !found;
        }))
        return false;
    setIsContainsPassword(found);
    setIsCheckContainsPassword(true);
    return found;
}

void UZipArchive::unArchivePath(const std::string& destination)
{
    setError(std::nullopt);
    if (!openArchive())
        return;
    ExtractionDriver driver(*this, destination, ExtractionRules);
    walkEntries([&](const ZipFileInfo& info) {
        // The full stored name is used here, without cutting at a zero byte.
        std::string name = entryName(info, info.name.size());
        if (isIgnore(name))
            return true;
        // A trailing slash marks a folder.
        unArchiveEntry(driver, name, info, !name.empty() && name.back() == '/');
        // Continues only while the driver has not been cancelled.
        return !driver.isCancelled();
    });
    driver.finish();
}

void UZipArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    setError(std::nullopt);
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    if (!openArchive())
        return;
    ExtractionDriver driver(*this, destination, ExtractionRules);
    // The driver picks the entries to extract and the names they get.
    for (const ExtractionDriver::Chosen& chosen : driver.choose(*entry)) {
        if (driver.isCancelled())
            break;
        const unz_file_pos_s position = chosen.entry->getFilePos();
        // A failed seek stops the whole extraction as an archive error.
        if (zip_.goToFilePos({position.pos_in_zip_directory, position.num_of_file}) != ZipResult::Ok) {
            driver.failArchive();
            break;
        }
        // The chosen entries are always extracted as files or links.
        unArchiveEntry(driver, chosen.name, *zip_.currentFileInfo(), false);
    }
    closeArchive();
    driver.finish();
}

void UZipArchive::unArchiveEntry(ExtractionDriver& driver, const std::string& name, const ZipFileInfo& info,
                                 bool isFolder)
{
    ExtractionDriver::Item item;
    item.name = name;
    // The directory date is used first, for folders and for entries that fail to open.
    item.date = getFileInfoDate(info);
    item.mode = zipEntryMode(info);
    item.size = info.uncompressedSize;
    if (isFolder) {
        item.kind = ExtractionDriver::Kind::Folder;
        (void)driver.begin(item);
        return;
    }
    // A wrong password or damaged entry fails this entry only.
    if (zip_.openCurrentFile(password()) != ZipResult::Ok) {
        driver.failEntry(name);
        return;
    }
    // The local header is now available, so its date replaces the directory one.
    item.date = openedEntryDate(info);
    if (getFileType(info) == FileType::SymbolicLink)
        unArchiveLink(driver, item, info);
    else
        unArchiveRegularFile(driver, item);
    // Closed after every opened entry, whatever the outcome.
    zip_.closeCurrentFile();
}

void UZipArchive::unArchiveLink(ExtractionDriver& driver, ExtractionDriver::Item& item, const ZipFileInfo& info)
{
    // Targets longer than the limit fail the entry instead of being read.
    if (info.uncompressedSize > MaxLinkTargetSize) {
        driver.failEntry(item.name);
        return;
    }
    // One byte more than declared, so reading continues until the stream reports zero bytes.
    std::vector<std::uint8_t> target(static_cast<std::size_t>(info.uncompressedSize) + 1);
    std::size_t length = 0;
    for (;;) {
        std::size_t got = 0;
        if (zip_.readCurrentFile(target.data() + length, target.size() - length, got) != ZipResult::Ok) {
            driver.failEntry(item.name);
            return;
        }
        if (got == 0)
            break;
        length += got;
    }
    // An empty target creates nothing.
    if (length == 0)
        return;
    item.kind = ExtractionDriver::Kind::SymbolicLink;
    // The target is decoded with the same charset conversion as names.
    item.linkTarget = charToNSString(target.data(), length);
    (void)driver.begin(item);
}

void UZipArchive::unArchiveRegularFile(ExtractionDriver& driver, const ExtractionDriver::Item& item)
{
    ExtractionDriver::Entry file = driver.begin(item);
    // The driver may decline the data, for instance when it does not create the file.
    if (!file.wantsData())
        return;
    std::vector<std::uint8_t> buffer(ChunkSize);
    for (;;) {
        std::size_t got = 0;
        if (zip_.readCurrentFile(buffer.data(), buffer.size(), got) != ZipResult::Ok) {
            // Wrong password or damaged data: nothing half-decoded stays behind.
            file.end(false);
            driver.failEntry(item.name);
            return;
        }
        if (got == 0)
            break;
        if (!file.write(buffer.data(), got)) {
            // A cancelled extraction keeps what it wrote so far.
            file.end(false);
            return;
        }
    }
    // Ending without an argument finishes the file normally.
    file.end();
}
