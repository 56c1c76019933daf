#include "Archive/rar/URarArchive.h"

#include <algorithm>
#include <cctype>

#include "Archive/core/DosDateTime.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/rar/RarExtraction.h"
#include "Archive/core/ZipEntry.h"
#include "base/files/FileUtil.h"
#include "base/text/StringEncoding.h"
#include "platform/Wipe.h"

namespace {

// Names collected for charset detection stop growing past this.
constexpr size_t MaximumCollectedNames = 1048576;

// Dates go to folders only when dates are kept, a failed or cancelled entry
// leaves nothing behind, and cancelling is an error.
constexpr ExtractionDriver::Rules ExtractionRules {false, false, true};

// Closes the engine's archive when the operation that opened it returns.
class OpenedArchive {
public:
    explicit OpenedArchive(URarArchive& engine) : engine_(engine) {}
    ~OpenedArchive() { engine_.closeArchive(); }
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

private:
    URarArchive& engine_;
};

} // namespace

// One listed header, kept until the names can be decoded: detection needs
// all the raw names first.
struct URarArchive::ListedRecord {
    std::string nameBytes;
    bool isUnicode = false;
    bool isDirectory = false;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint16_t flags = 0;
    std::optional<Date> date;
};

URarArchive::URarArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding),
      reader_(*this)
{
}

URarArchive::~URarArchive()
{
    closeArchive();
}

bool URarArchive::openArchive(const std::string& path, OpenMode mode)
{
    setError(std::nullopt);
    closeArchive();
    setProgressSize(0);
    if (!reader_.open(path, mode)) {
        errorFailedOpenFile();
        setError(archiveErrorWithCause(*archiveError(), reader_.failureCause(reader_.openResult())));
        return false;
    }
    if (reader_.hasEncryptedHeaders())
        encryptedHeaders_ = true;
    return true;
}

void URarArchive::closeArchive()
{
    std::lock_guard<std::mutex> lock(closeLock_);
    reader_.close();
}

bool URarArchive::shouldStop()
{
    return isCurrentThreadCancelled();
}

std::string URarArchive::passwordRequested()
{
    setContainsPassowrd(true);
    passwordRequested_ = true;
    return password();
}

std::string URarArchive::decodeName(const std::string& bytes, bool isUnicode) const
{
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string text = bytes;
    if (!isUnicode)
        text = ArchiveBase::charToNSString(raw, bytes.size());
    else if (fileEncoding() != NoEncoding)
        if (auto decoded = StringEncoding::decode(raw, bytes.size(), fileEncoding()))
            text = std::move(*decoded);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string URarArchive::charToNSString(const RARHeaderDataEx& header) const
{
    const RarReader::Name name = RarReader::nameOf(header);
    return decodeName(name.bytes, name.isUnicode);
}

URarArchive::Date URarArchive::MSDOSDateTimeToNSDate(uint32_t value)
{
    return DosDateTime::toLocalDate(value);
}

bool URarArchive::isRarPart(std::string_view path)
{
    std::string inner = FileUtil::getFileExtension(FileUtil::getFileNameNoExtension(path));
    std::transform(inner.begin(), inner.end(), inner.begin(), [](unsigned char c) { return std::tolower(c); });
    return inner.rfind("part", 0) == 0;
}

// --- listing ----------------------------------------------------------------

void URarArchive::listFiles()
{
    passwordRequested_ = false;
    encryptedHeaders_ = false;
    if (!openArchive(filePath(), OpenMode::ListIncludingSplit)) {
        if (passwordRequested_) {
            setIsEncryptedFileName(true);
            // Without a password this is the question the caller has to ask,
            // not a failure; with one, the password was wrong.
            if (!hasPassword())
                setError(std::nullopt);
        }
        return;
    }
    std::vector<ListedRecord> records;
    {
        OpenedArchive opened(*this);
        int code = RarReader::Success;
        while ((code = reader_.readHeader()) == RarReader::Success && !isCurrentThreadCancelled()) {
            RarReader::Name name = reader_.name();
            if (reader_.isSplitBefore() && !records.empty() && records.back().nameBytes == name.bytes) {
                // The next volume's part of a split entry: only its packed size adds up.
                records.back().packedSize += reader_.packedSize();
            } else {
                collectName(name);
                if (reader_.isEncrypted())
                    setContainsPassowrd(true);
                records.push_back({std::move(name.bytes), name.isUnicode, reader_.isDirectory(), reader_.crc(),
                                   reader_.packedSize(), reader_.unpackedSize(), reader_.flags(), reader_.date()});
            }
            if (!reader_.skip()) {
                if (!isCurrentThreadCancelled())
                    setError(archiveErrorWithCause(archiveIssuesError(), reader_.skipFailureCause()));
                break;
            }
        }
        if (code != RarReader::Success && code != RarReader::EndOfArchive && !isCurrentThreadCancelled())
            setError(archiveErrorWithCause(archiveIssuesError(), reader_.failureCause(code)));
        // rar writes no archive without entries: one that ends before its
        // first readable header is damaged, not empty.
        if (code == RarReader::EndOfArchive && records.empty() && !passwordRequested_ && !encryptedHeaders_)
            errorArchive(ArchiveCause::Truncated);
    }
    convertDetectorEncoding();
    addListedNodes(records);
    if (passwordRequested_ || encryptedHeaders_)
        setIsEncryptedFileName(true);
}

void URarArchive::collectName(const RarReader::Name& name)
{
    if (!name.isUnicode && encodingData() && encodingData()->size() <= MaximumCollectedNames)
        appendDataToEncodingData(reinterpret_cast<const uint8_t*>(name.bytes.data()), name.bytes.size());
}

void URarArchive::detectNames(RarReader::Client& client)
{
    namesCollected_ = true;
    RarReader reader(client);
    // Headers only: continued parts of split entries are passed over, as
    // the listing passes over their names.
    if (!reader.open(filePath(), OpenMode::List))
        return;
    while (encodingData() && encodingData()->size() <= MaximumCollectedNames && !client.shouldStop() &&
           reader.readHeader() == RarReader::Success) {
        collectName(reader.name());
        if (!reader.skip())
            break;
    }
    convertDetectorEncoding();
}

void URarArchive::addListedNodes(std::vector<ListedRecord>& records)
{
    for (ListedRecord& record : records) {
        std::string path = decodeName(record.nameBytes, record.isUnicode);
        if (path.empty())
            continue;
        // A folder is known by its header, so it meets the folder its
        // entries made under the same name instead of standing beside it.
        if (record.isDirectory && path.back() != '/')
            path += '/';
        // The header's flags stand where other formats put their method.
        auto node = std::make_shared<ZipEntry>(ZipEntry::Record {.path = path,
                                                                 .CRC = record.crc,
                                                                 .compressedSize = record.packedSize,
                                                                 .uncompressedSize = record.unpackedSize,
                                                                 .compressionType = record.flags,
                                                                 .date = record.date});
        node->addToRootEntry(*rootEntry());
    }
}

// --- encryption test ----------------------------------------------------------

bool URarArchive::isEncrypted()
{
    // A password asked for, or an encrypted entry seen, answers at once.
    if (containsPassowrd_)
        return true;
    return rememberedEncryption([this]() -> std::optional<bool> {
        encryptedHeaders_ = false;
        // Headers only: nothing is decompressed to find out.
        if (!openArchive(filePath(), OpenMode::List))
            return containsPassowrd_ ? std::optional<bool>(true) : std::nullopt;
        OpenedArchive opened(*this);
        if (encryptedHeaders_)
            setContainsPassowrd(true);
        while (!containsPassowrd_ && reader_.readHeader() == RarReader::Success) {
            if (isCurrentThreadCancelled()) {
                errorCancelOpertion();
                break;
            }
            if (reader_.isEncrypted()) {
                setContainsPassowrd(true);
                break;
            }
            if (!reader_.skip()) {
                setError(archiveErrorWithCause(archiveIssuesError(), reader_.skipFailureCause()));
                break;
            }
        }
        return containsPassowrd_;
    });
}

// --- extraction ---------------------------------------------------------------

void URarArchive::unArchivePath(const std::string& destination)
{
    setError(std::nullopt);
    ExtractionDriver driver(*this, destination, ExtractionRules);
    // The listing's nodes, folders included, stand for the entries.
    const ZipEntry* root = rootEntry().get();
    const uint64_t listed = root ? static_cast<uint64_t>(std::max<int64_t>(root->totalNumber(), 0)) : 0;
    extractEntries(driver, nullptr, listed, root ? root->totalSize() : 0);
    driver.finish();
}

void URarArchive::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    setError(std::nullopt);
    ExtractionDriver driver(*this, destination, ExtractionRules);
    if (driver.isCancelled())
        return;
    // The library names entries by their archive names: the chosen files
    // are found by them.
    Selection selection;
    std::vector<std::string> wantedFiles;
    uint64_t bytes = 0;
    for (const ExtractionDriver::Chosen& chosen : driver.choose(*entry)) {
        bytes += chosen.entry->uncompressedSize();
        std::string key = RarExtraction::selectionKey(chosen.entry->path());
        if (selection.emplace(key, chosen.name).second)
            wantedFiles.push_back(std::move(key));
    }
    if (!selection.empty())
        extractEntries(driver, &selection, selection.size(), bytes);
    if (!archiveError()) {
        for (const std::string& name : wantedFiles)
            if (selection.count(name)) {
                errorFailedToCreateFile(FileUtil::getFileName(name));
                break;
            }
    }
    driver.finish();
}

void URarArchive::extractEntries(ExtractionDriver& driver, Selection* selection, uint64_t entries, uint64_t bytes)
{
    setProgressSize(0);
    if (driver.isCancelled())
        return;
    RarExtraction::Request request;
    request.archivePath = filePath();
    request.password = password();
    request.decodeName = [this](const RarReader::Name& name, RarReader::Client& client) {
        // Without a listing no charset was detected: the first raw name
        // has it detected from all of them.
        if (!name.isUnicode && encodingData() && !namesCollected_)
            detectNames(client);
        return decodeName(name.bytes, name.isUnicode);
    };
    request.selection = selection;
    request.entries = entries;
    request.bytes = bytes;
    RarExtraction extraction(std::move(request), driver);
    // What the move left of a short password.
    platform::wipe(request.password);
    const RarExtraction::Outcome outcome = extraction.run();
    if (outcome.passwordRequested)
        setContainsPassowrd(true);
    // The driver left each failure as it happened; the extraction knows the
    // one a single reader would have met last.
    if (outcome.openFailed) {
        errorFailedOpenFile();
        setError(archiveErrorWithCause(*archiveError(), outcome.openCause));
    }
    else if (outcome.error)
        setError(outcome.error);
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
}
