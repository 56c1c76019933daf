#pragma once
// The engine for rar archives ("rar", "cbr"), multi-volume sets included,
// over the unrar library's DLL interface (RarReader).
//
// The library never writes anything here: entries are decoded in test mode
// and their bytes go to the extraction driver, so every name stays under the
// destination, no link is followed and modes are the archive's masked by the
// umask. Extraction is RarExtraction's: several readers at once unless the
// archive is solid.
//
// Names come from the library's wide names converted to UTF-8 here, so the
// process locale (which the application owns) never matters; a name the
// library could not convert is decoded from its raw bytes with the engine's
// charset rules.

#include "Archive/core/ArchiveBase.h"
#include "Archive/rar/RarExtraction.h"
#include "Archive/rar/RarReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ExtractionDriver;

class URarArchive : public ArchiveBase, private RarReader::Client {
public:
    using OpenMode = RarReader::OpenMode;

    URarArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);
    ~URarArchive() override;
    URarArchive(const URarArchive&) = delete;
    URarArchive& operator=(const URarArchive&) = delete;

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;
    bool isEncrypted() override;

    // Opens the archive (clearing the last error); false with error 1 when
    // the library refuses it.
    bool openArchive(const std::string& path, OpenMode mode);
    void closeArchive();

    using ArchiveBase::charToNSString;
    // The name of the current header, with "/" as the only separator.
    std::string charToNSString(const RARHeaderDataEx& header) const;

    // A DOS date and time in the local zone (TZ).
    static Date MSDOSDateTimeToNSDate(uint32_t value);
    // Whether the name is one volume of a set named "x.partN.rar".
    static bool isRarPart(std::string_view path);

    // A password was asked for, or an encrypted entry was seen.
    bool containsPassowrd() const { return containsPassowrd_; }
    void setContainsPassowrd(bool value) { containsPassowrd_ = containsPassowrd_ || value; }

private:
    using Selection = RarExtraction::Selection;

    struct ListedRecord;

    // RarReader::Client, for listing and the encryption test on this thread.
    bool shouldStop() override;
    std::string passwordRequested() override;

    // The name as text: a Unicode name as it is (or in the user's encoding),
    // a raw one through the engine's charset rules.
    std::string decodeName(const std::string& bytes, bool isUnicode) const;
    void addListedNodes(std::vector<ListedRecord>& records);
    // Keeps a raw name for charset detection, as long as detection wants more.
    void collectName(const RarReader::Name& name);
    // Collects the raw names of the whole archive as a listing does and
    // detects their charset, on a reader of the client's: an extraction
    // without a listing decodes its names as the listing would.
    void detectNames(RarReader::Client& client);
    // entries and bytes: what the listing says of those to extract (0: not listed).
    void extractEntries(ExtractionDriver& driver, Selection* selection, uint64_t entries, uint64_t bytes);

    RarReader reader_;
    bool containsPassowrd_ = false;

    // Set during one operation: the archive asked for a password, and the
    // open record said the headers are encrypted.
    bool passwordRequested_ = false;
    bool encryptedHeaders_ = false;
    // The raw names were read for detection outside a listing: once is enough.
    bool namesCollected_ = false;
    std::mutex closeLock_;
};
