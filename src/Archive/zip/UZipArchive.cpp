#include "Archive/zip/UZipArchive.h"

#include <cstdlib>

#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/core/OemCodePage.h"
#include "Archive/zip/ZipEntryAttributes.h"
#include "Archive/core/ZipEntry.h"
#include "base/text/StringEncoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>
#include <strings.h>
#include <vector>

using namespace zipcontainer;

namespace {

// Names collected for charset detection: enough to decide, not the whole
// directory of a huge archive.
constexpr std::uint64_t NameCollectionLimit = 1048576;

// Folders of a whole extraction get their dates whatever isArchiveFileTime
// says, and a cancelled extraction keeps the file it was writing.
constexpr ExtractionDriver::Rules ExtractionRules {true, true, true};

std::size_t lengthBeforeNul(const std::vector<std::uint8_t>& name)
{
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

// The "version made by" hosts whose names are in the DOS code page of their
// user's language when they are not flagged UTF-8: MS-DOS (FAT), Windows
// NTFS and VFAT.
constexpr std::array<std::uint16_t, 3> DosHosts {0, 10, 14};

ArchiveBase::NameOrigin nameOrigin(const ZipFileInfo& info)
{
    const std::uint16_t host = info.versionMadeBy >> 8;
    return std::find(DosHosts.begin(), DosHosts.end(), host) != DosHosts.end() ? ArchiveBase::NameOrigin::MaybeDos
                                                                              : ArchiveBase::NameOrigin::NotDos;
}

// What the detector answers for Western names in single bytes: it tells
// the Latin-alphabet charsets apart by letter statistics, which a few
// accented letters in a short name do not settle (Danish names in code page
// 437 come out as windows-1250).
constexpr std::array<std::string_view, 7> WesternSingleByteCharsets {
    "ISO-8859-1", "ISO-8859-2", "ISO-8859-9", "ISO-8859-15", "windows-1250", "windows-1252", "windows-1254"};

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

std::string UZipArchive::charsetForDetected(const std::string& detected) const
{
    const bool western = std::any_of(WesternSingleByteCharsets.begin(), WesternSingleByteCharsets.end(),
                                     [&](std::string_view name) { return ::strcasecmp(name.data(), detected.c_str()) == 0; });
    return western ? OemCodePage::latinForUserLocale() : detected;
}

std::vector<std::string> UZipArchive::charsetsWhenUndecided() const
{
    return {OemCodePage::forUserLocale(), std::string(OemCodePage::kFormatCodePage)};
}

namespace {

// Why a zip cannot be opened, as the reader found it.
struct OpenCause {
    ZipResult result;
    ArchiveCause cause;
};

constexpr OpenCause OpenCauses[] = {
    {ZipResult::BadArchive, ArchiveCause::BadHeader},
    {ZipResult::UnsupportedArchive, ArchiveCause::SplitArchive},
    {ZipResult::OverlappingEntries, ArchiveCause::EntriesOverlap},
};

// A local header at the very start: a zip whose end was cut off.
bool startsLikeZip(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

} // namespace

void UZipArchive::failOpen(ZipResult result)
{
    if (result == ZipResult::OpenFailed || result == ZipResult::ReadFailed) {
        errorFailedOpenFile();
        return;
    }
    if (result == ZipResult::NotAnArchive) {
        const std::string cause = fileOpenCause(filePath());
        if (!cause.empty())
            errorFailedOpenFile(cause);
        else
            errorFailedOpenFile(archiveCauseText(startsLikeZip(filePath()) ? ArchiveCause::Truncated
                                                                         : ArchiveCause::NotThisKind));
        return;
    }
    for (const OpenCause& known : OpenCauses)
        if (known.result == result) {
            errorFailedOpenFile(archiveCauseText(known.cause));
            return;
        }
    errorFailedOpenFile(zipResultText(result));
}

bool UZipArchive::openArchive()
{
    setProgressSize(0);
    setError(std::nullopt);
    if (const ZipResult result = zip_.open(filePath()); result != ZipResult::Ok) {
        failOpen(result);
        return false;
    }
    // An archive without entries opens as one: there is nothing to go to.
    if (const ZipResult first = zip_.goToFirstFile();
        first != ZipResult::Ok && !(first == ZipResult::EndOfList && zip_.globalInfo().numberOfEntries == 0)) {
        errorFailedOpenFirstFile();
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

std::string UZipArchive::entryName(const ZipFileInfo& info, std::size_t length) const
{
    return entryName(info.name.data(), length, info.isUtf8());
}

std::string UZipArchive::entryName(const std::uint8_t* bytes, std::size_t length, bool isUtf8) const
{
    // A name flagged UTF-8 is UTF-8, unless the user chose a charset.
    std::optional<std::string> flagged;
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
    ZipResult result = zip_.open(filePath(), [&](const ZipFileInfo& info, const ZipFilePos& position) {
        cancelled = isCurrentThreadCancelled();
        return !cancelled && visit(info, position);
    });
    closeArchive();
    if (cancelled)
        errorCancelOpertion();
    else if (result != ZipResult::Ok && result != ZipResult::Stopped)
        failOpen(result);
    else
        return true;
    return false;
}

bool UZipArchive::collectForDetection(const ZipFileInfo& info, std::size_t length, std::uint64_t& collected)
{
    if (needsDetection(info, length)) {
        appendDataToEncodingData(info.name.data(), length, nameOrigin(info));
        collected += length;
    }
    return collected <= NameCollectionLimit;
}

void UZipArchive::detectorEncoding()
{
    std::uint64_t collected = 0;
    if (scanArchive([&](const ZipFileInfo& info, const ZipFilePos&) {
            return collectForDetection(info, lengthBeforeNul(info.name), collected);
        })) {
        convertDetectorEncoding();
        charsetSettled_ = true;
    }
}

void UZipArchive::listFiles()
{
    // The charset of raw names is known only once all of them are seen. A
    // name no charset reads otherwise is placed at once; from the first name
    // whose charset is open on, the entries wait for the end of the walk, so
    // that they keep their order.
    ZipEntry& root = *rootEntry();
    const bool wasEmpty = root.childEntries().empty();
    std::vector<ListedEntry> waiting;
    std::vector<std::uint8_t> names;
    std::uint64_t collected = 0;
    bool placing = true;
    // An entry without a name has no place in the tree: the listing names
    // it in its error instead (the last one, as an extraction does).
    std::optional<std::uint64_t> unnamed;
    const auto placeOrNote = [&](std::string name, const ListedEntry& entry) {
        if (!place(root, std::move(name), entry))
            unnamed = entry.position.index;
    };
    bool scanned = scanArchive([&](const ZipFileInfo& info, const ZipFilePos& position) {
        std::size_t length = lengthBeforeNul(info.name);
        if (collected <= NameCollectionLimit)
            collectForDetection(info, length, collected);
        ListedEntry entry { 0, length, info.isUtf8(), zipEntryType(info) == ZipEntryType::Folder, position,
                            info.crc, info.compressedSize, info.uncompressedSize, info.compressionMethod,
                            getFileInfoDate(info) };
        placing = placing && nameReadsTheSameInEveryCharset(info, length);
        if (placing) {
            placeOrNote(entryName(info, length), entry);
            return true;
        }
        // The end record's count says how many are left, when it is right:
        // it is no more than the directory's size allows by now.
        const std::uint64_t declared = zip_.globalInfo().numberOfEntries;
        if (waiting.empty() && declared > position.index)
            waiting.reserve(static_cast<std::size_t>(declared - position.index));
        entry.nameOffset = names.size();
        waiting.push_back(entry);
        names.insert(names.end(), info.name.begin(), info.name.begin() + static_cast<std::ptrdiff_t>(length));
        return true;
    });
    if (!scanned) {
        // No half listing: what the walk placed goes again.
        if (wasEmpty)
            root.clear();
        return;
    }
    convertDetectorEncoding();
    charsetSettled_ = true;
    for (const ListedEntry& entry : waiting)
        placeOrNote(entryName(names.data() + entry.nameOffset, entry.nameLength, entry.isUtf8), entry);
    if (unnamed)
        setError(archiveUnnamedEntryError(*unnamed + 1));
}

bool UZipArchive::nameReadsTheSameInEveryCharset(const ZipFileInfo& info, std::size_t length) const
{
    const auto begin = info.name.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(length);
    if (std::all_of(begin, end, [](std::uint8_t b) { return b < 0x80; }))
        return true;
    return fileEncoding() == NoEncoding && info.isUtf8() &&
           StringEncoding::decode(info.name.data(), length, StringEncoding::kUTF8StringEncoding);
}

bool UZipArchive::place(ZipEntry& root, std::string name, const ListedEntry& entry)
{
    if (name.empty())
        return false;
    if (isIgnore(name))
        return true;
    // The tree knows a folder by its final slash.
    if (entry.isFolder && name.back() != '/')
        name += '/';
    auto node = std::make_shared<ZipEntry>(
        ZipEntry::Record {.path = std::move(name),
                          .file_pos = {entry.position.centralOffset, entry.position.index},
                          .CRC = entry.crc,
                          .compressedSize = entry.compressedSize,
                          .uncompressedSize = entry.uncompressedSize,
                          .compressionType = entry.method,
                          .date = entry.date});
    node->addToRootEntry(root);
    return true;
}

bool UZipArchive::isEncrypted()
{
    return rememberedEncryption([this]() -> std::optional<bool> {
        // The flag is in the directory: no entry needs to be opened for it.
        // Strong encryption is not read with any password: it asks for none.
        bool found = false;
        if (!scanArchive([&](const ZipFileInfo& info, const ZipFilePos&) {
                found = info.isEncrypted() && !info.isStrongEncrypted();
                return !found;
            }))
            return std::nullopt;
        return found;
    });
}

void UZipArchive::unArchivePath(const std::string& destination)
{
    // Names are read in the charset a listing would find, listed or not.
    if (!charsetSettled_)
        detectorEncoding();
    setError(std::nullopt);
    if (!openArchive())
        return;
    ExtractionDriver driver(*this, destination, ExtractionRules);
    const ZipGlobalInfo info = zip_.globalInfo();
    const auto entries = static_cast<std::size_t>(info.numberOfEntries);
    // An archive without entries has no first one to stand on.
    extract(driver,
            [this, entries](std::size_t index) { return index < entries ? wholeArchiveStep(index) : ZipExtraction::Step(); },
            entries, info.dataSize);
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
    const std::vector<ExtractionDriver::Chosen> chosen = driver.choose(*entry);
    std::uint64_t bytes = 0;
    for (const ExtractionDriver::Chosen& file : chosen)
        bytes += file.entry->compressedSize();
    extract(driver, [&](std::size_t index) { return chosenStep(chosen, index); }, chosen.size(), bytes);
    driver.finish();
}

ZipExtraction::Step UZipArchive::wholeArchiveStep(std::size_t index)
{
    // openArchive() went to the first entry.
    ZipExtraction::Step step;
    if (index > 0) {
        const ZipResult walk = zip_.goToNextFile();
        if (walk == ZipResult::EndOfList)
            return step;
        if (walk != ZipResult::Ok) {
            step.kind = ZipExtraction::Step::Kind::Failed;
            return step;
        }
    }
    std::optional<ZipFileInfo> info = zip_.currentFileInfo();
    if (!info) {
        step.kind = ZipExtraction::Step::Kind::Failed;
        return step;
    }
    // The name as the listing read it: up to a NUL, in the same charset.
    step.name = entryName(*info, lengthBeforeNul(info->name));
    if (step.name.empty()) {
        step.kind = ZipExtraction::Step::Kind::Refused;
        step.refusal = archiveUnnamedEntryError(zip_.filePos()->index + 1);
        return step;
    }
    if (isIgnore(step.name)) {
        step.kind = ZipExtraction::Step::Kind::Skip;
        return step;
    }
    step.kind = ZipExtraction::Step::Kind::Entry;
    step.isFolder = (!step.name.empty() && step.name.back() == '/') || zipEntryType(*info) == ZipEntryType::Folder;
    step.info = std::move(*info);
    return step;
}

ZipExtraction::Step UZipArchive::chosenStep(const std::vector<ExtractionDriver::Chosen>& chosen, std::size_t index)
{
    ZipExtraction::Step step;
    if (index >= chosen.size())
        return step;
    const unz_file_pos_s position = chosen[index].entry->getFilePos();
    std::optional<ZipFileInfo> info;
    if (zip_.goToFilePos({position.pos_in_zip_directory, position.num_of_file}) != ZipResult::Ok ||
        !(info = zip_.currentFileInfo())) {
        step.kind = ZipExtraction::Step::Kind::Failed;
        return step;
    }
    step.kind = ZipExtraction::Step::Kind::Entry;
    step.name = chosen[index].name;
    step.isFolder = !chosen[index].entry->isLeaf();
    step.info = std::move(*info);
    return step;
}

void UZipArchive::extract(ExtractionDriver& driver, ZipExtraction::Walk walk, std::size_t entries, std::uint64_t bytes)
{
    ZipExtraction extraction({.reader = zip_,
                              .password = password(),
                              .walk = std::move(walk),
                              .decodeText = [this](const std::uint8_t* bytes,
                                                   std::size_t length) { return charToNSString(bytes, length); },
                              .entries = entries,
                              .bytes = bytes},
                             driver);
    const std::optional<platform::Error> failed = extraction.run();
    closeArchive();
    // The driver left each failure as it happened; the extraction knows the
    // one a single worker would have met last.
    if (failed)
        setError(failed);
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
}
