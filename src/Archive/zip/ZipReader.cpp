/*
 * Reads a zip archive through one ZipSource, which the central-directory reader and a window of
 * local headers both use by reference. open() finds the directory and walks every record once. It
 * hands localOffsets_ to that walk, and the list is later searched as sorted to bound each entry's
 * data. Navigation keeps a Current (record, position, record length) and steps from one central
 * record to the next. Opening an entry checks its local header against the central record, works
 * out where its data starts and may end, and strips encryption prefixes into a ZipDataPlan. A
 * ZipDataReader then reads that data from source_ by itself. Calls run open, go to an entry, open
 * it, read, close it.
 */
#include "Archive/zip/ZipReader.h"

#include "Archive/zip/ZipExtraFields.h"
#include "Archive/zip/ZipFormat.h"

#include <algorithm>
#include <cstring>

namespace zipcontainer {

using namespace ZipFormat;

namespace {

// How much of the archive one read of local headers takes at most.
constexpr std::uint64_t LocalWindowSize = 256 * 1024;
// What is read of a large entry for its header: its name and extra fields
// fit in this most of the time.
constexpr std::uint64_t LocalHeaderReadAhead = 1024;

// Data that runs past its limit runs into the next entry, or into the
// directory when no entry follows.
ZipResult pastLimit(std::uint64_t limit, std::uint64_t directoryOffset)
{
    // Example: with the directory at 800, a limit of 800 means the entry was the last and its data
    // reached the directory, so BadArchive; a limit of 500 is the next entry's header, so
    // OverlappingEntries.
    return limit == directoryOffset ? ZipResult::BadArchive : ZipResult::OverlappingEntries;
}

} // namespace

// directory_ and localWindow_ keep references to source_, which is declared before them and so is
// already constructed when they take it.
ZipReader::ZipReader() : directory_(source_), localWindow_(source_)
{
}

ZipReader::~ZipReader() = default;

ZipResult ZipReader::open(const std::string& path, const ZipEntryVisitor& visit)
{
    // Closing first drops the reader, current entry, offsets and window of an earlier archive, so
    // none of them is mixed with the new file.
    close();
    ZipResult result = source_.open(path);
    if (result == ZipResult::Ok)
        result = directory_.locate();
    // One walk over the whole directory up front: it checks every record and
    // gives each entry the place where its data has to end.
    if (result == ZipResult::Ok)
        result = directory_.walkRecords(localOffsets_, visit);
    // Any failure, a visitor's stop included, closes again, so isOpen() is false whenever open did
    // not answer Ok.
    if (result != ZipResult::Ok)
        close();
    return result;
}

void ZipReader::close()
{
    // The readers go before the file: data_ was built on source_, and ZipSource cannot be copied.
    data_.reset();
    current_.reset();
    localOffsets_.clear();
    // The window's bytes came from the old file and would otherwise be served as if they belonged
    // to the next one.
    localWindow_.clear();
    source_.close();
}

ZipGlobalInfo ZipReader::globalInfo() const
{
    if (!isOpen())
        return {};
    const ZipDirectory& directory = directory_.directory();
    // bytesBefore is subtracted with a clamp at zero: an offset of 500 with bytesBefore 700 gives
    // 0 rather than wrapping around.
    return { directory.entries, directory.offset - std::min(directory.offset, directory.bytesBefore),
             directory.comment };
}

ZipResult ZipReader::goToFirstFile()
{
    if (!isOpen())
        return ZipResult::BadCall;
    // An archive without entries reads no record; it only clears the state and answers EndOfList.
    if (directory_.directory().entries == 0) {
        data_.reset();
        current_.reset();
        return ZipResult::EndOfList;
    }
    // The first central record starts at the directory's own offset and has index 0.
    return goTo({ directory_.directory().offset, 0 });
}

ZipResult ZipReader::goToNextFile()
{
    if (!current_)
        return ZipResult::BadCall;
    // Central records lie back to back, so a record at 5000 that is 78 bytes long puts the next
    // one at 5078, with the index one higher.
    ZipFilePos next { current_->position.centralOffset + current_->recordLength, current_->position.index + 1 };
    if (next.index >= directory_.directory().entries) {
        data_.reset();
        current_.reset();
        return ZipResult::EndOfList;
    }
    return goTo(next);
}

ZipResult ZipReader::goToFilePos(const ZipFilePos& position)
{
    if (!isOpen())
        return ZipResult::BadCall;
    // Only the index is checked against the entry count; goTo then reads the record at the
    // position's own offset.
    if (position.index >= directory_.directory().entries)
        return ZipResult::BadParameter;
    return goTo(position);
}

ZipResult ZipReader::goTo(const ZipFilePos& position)
{
    // State is dropped before the read, so a failed readRecord leaves no current entry, and
    // goToNextFile then answers BadCall.
    data_.reset();
    current_.reset();
    Current current;
    current.position = position;
    if (ZipResult result = directory_.readRecord(position.centralOffset, current.info, current.recordLength);
        result != ZipResult::Ok)
        return result;
    current_ = std::move(current);
    return ZipResult::Ok;
}

std::optional<ZipFileInfo> ZipReader::currentFileInfo() const
{
    if (!current_)
        return std::nullopt;
    return current_->info;
}

std::optional<ZipFilePos> ZipReader::filePos() const
{
    if (!current_)
        return std::nullopt;
    return current_->position;
}

ZipResult ZipReader::dataLimit(std::uint64_t localOffset, std::uint64_t& limit) const
{
    // A header must start before the central directory; this also keeps directoryOffset -
    // localOffset in readAheadEnd from wrapping.
    if (localOffset >= directory_.directory().offset)
        return ZipResult::BadArchive;
    // Example with offsets {0, 100, 100, 500} and the directory at 800: 100 finds 500 and sees 100
    // twice, so OverlappingEntries; 0 gets limit 100; 500 finds the end and gets 800.
    auto after = std::upper_bound(localOffsets_.begin(), localOffsets_.end(), localOffset);
    // Another entry starting at the same place is the plainest overlap.
    if (after - localOffsets_.begin() >= 2 && *(after - 2) == localOffset)
        return ZipResult::OverlappingEntries;
    limit = after == localOffsets_.end() ? directory_.directory().offset : *after;
    return ZipResult::Ok;
}

std::uint64_t ZipReader::readAheadEnd(std::uint64_t localOffset, std::uint64_t limit) const
{
    const std::uint64_t directoryOffset = directory_.directory().offset;
    // Near the end of the archive the whole rest up to the directory comes in one read.
    if (directoryOffset - localOffset <= LocalWindowSize)
        return directoryOffset;
    // The last entry that starts within one window: whatever lies before it
    // comes whole, and a large entry's data is left to the reader of its own.
    const std::uint64_t reach = localOffset + LocalWindowSize;
    const auto after = std::upper_bound(localOffsets_.begin(), localOffsets_.end(), reach);
    // Example with the window of 262144 bytes: at 0 with entries at 200000 and 400000 the read
    // ends at 200000; with only 300000 after it, the boundary is the entry itself.
    const std::uint64_t boundary = after == localOffsets_.begin() ? localOffset : *(after - 1);
    if (boundary > localOffset)
        return boundary;
    // In that case the entry is large, so only its header and at most 1024 bytes are read, never
    // past its limit.
    return localOffset + std::min(limit - localOffset, LocalHeaderReadAhead);
}

ZipResult ZipReader::readLocalHeader(const ZipFileInfo& info, LocalHeader& local) const
{
    std::uint64_t localOffset = info.localHeaderOffset;
    // limit is a reference into local, so dataLimit fills local.limit directly and plan() can use
    // it afterwards.
    std::uint64_t& limit = local.limit;
    if (ZipResult result = dataLimit(localOffset, limit); result != ZipResult::Ok)
        return result;
    // Even the fixed part of the header must fit between the entry's start and its limit.
    if (limit - localOffset < LocalHeaderSize)
        return pastLimit(limit, directory_.directory().offset);
    const std::uint64_t readEnd = readAheadEnd(localOffset, limit);
    ZipResult result = ZipResult::Ok;
    // readAheadEnd is called only after dataLimit succeeded, which is the order its subtraction
    // depends on.
    const std::uint8_t* header = localWindow_.fetch(localOffset, LocalHeaderSize, limit, readEnd, result);
    if (!header)
        return result;
    // The local header must carry the signature, the same method and the same encrypted flag as
    // the central record.
    if (read32(header) != LocalHeaderSignature || read16(header + 8) != info.compressionMethod ||
        (read16(header + 6) & FlagEncrypted) != (info.flag & FlagEncrypted))
        return ZipResult::BadArchive;
    // Both lengths are read before the next fetch, because that fetch may replace the window and
    // leave header pointing at stale bytes.
    std::uint64_t extraOffset = localOffset + LocalHeaderSize + read16(header + 26);
    std::size_t extraLength = read16(header + 28);
    local.dataOffset = extraOffset + extraLength;
    // The data may start exactly at the limit (an empty entry), but not after it.
    if (local.dataOffset > limit)
        return pastLimit(limit, directory_.directory().offset);
    if (extraLength > 0) {
        const std::uint8_t* extra = localWindow_.fetch(extraOffset, extraLength, limit, readEnd, result);
        if (!extra)
            return result;
        // Only the extra field's time is taken from the local header; its other contents are not
        // used here.
        local.modificationTime = extraModificationTime(extra, extraLength);
    }
    return ZipResult::Ok;
}

ZipResult ZipReader::plan(const ZipFileInfo& info, const std::string& password, ZipDataPlan& plan,
                          LocalHeader& local) const
{
    // These refusals read nothing from the archive; the local header is fetched only after method
    // and password pass.
    if (info.isStrongEncrypted())
        return ZipResult::StrongEncryption;
    std::uint16_t method = info.compressionMethod;
    std::uint8_t strength = 0;
    // An AES entry records its real method, and its strength, in the aes extra field.
    if (method == MethodAes) {
        if (!info.aes)
            return ZipResult::BadArchive;
        strength = info.aes->strength;
        method = info.aes->method;
        if (zipAesSaltLength(strength) == 0)
            return ZipResult::UnsupportedMethod;
    }
    if (method != MethodStored && method != MethodDeflated)
        return ZipResult::UnsupportedMethod;
    // Either encryption counts; a non-zero AES strength makes an entry encrypted even without the
    // flag.
    bool encrypted = info.isEncrypted() || strength != 0;
    if (encrypted && password.empty())
        return ZipResult::PasswordRequired;

    if (ZipResult result = readLocalHeader(info, local); result != ZipResult::Ok)
        return result;
    std::uint64_t dataOffset = local.dataOffset;
    // The subtraction form keeps a huge compressedSize from wrapping dataOffset + size;
    // local.limit is at least dataOffset after readLocalHeader.
    if (info.compressedSize > local.limit - dataOffset)
        return pastLimit(local.limit, directory_.directory().offset);

    plan.offset = dataOffset;
    plan.size = info.compressedSize;
    plan.method = method;
    plan.uncompressedSize = info.uncompressedSize;
    plan.crc = info.crc;
    // Under WinZip-AES, strength 3 has a 16-byte salt and a 2-byte verifier, so the prefix is 18;
    // with the 10-byte code at the end, a compressedSize of 1000 leaves offset + 18 and size 972.
    if (strength != 0) {
        std::uint32_t saltLength = zipAesSaltLength(strength);
        std::uint32_t prefix = saltLength + ZipAesVerifierLength;
        if (plan.size < prefix + ZipAesCodeLength)
            return ZipResult::BadArchive;
        ZipResult result = ZipResult::Ok;
        // The salt and verifier are copied out because the pointer is valid only until the next
        // fetch; the password is kept for the key derived at the first read.
        const std::uint8_t* stored = localWindow_.fetch(dataOffset, prefix, local.limit, dataOffset + prefix, result);
        if (!stored)
            return result;
        std::memcpy(plan.aesSalt.data(), stored, saltLength);
        std::memcpy(plan.aesVerifier.data(), stored + saltLength, ZipAesVerifierLength);
        plan.aesStrength = strength;
        plan.password = password;
        plan.offset += prefix;
        plan.size -= prefix + ZipAesCodeLength;
        // AE-2 stores no CRC: the authentication code stands for it.
        if (info.aes->vendorVersion == AesVersion2)
            plan.crc.reset();
    } else if (encrypted) {
        if (plan.size < TraditionalHeaderSize)
            return ZipResult::BadArchive;
        ZipResult result = ZipResult::Ok;
        const std::uint8_t* header =
            localWindow_.fetch(dataOffset, TraditionalHeaderSize, local.limit, dataOffset + TraditionalHeaderSize, result);
        if (!header)
            return result;
        // Decrypted in place: the window keeps the bytes as stored.
        std::uint8_t stored[TraditionalHeaderSize];
        std::memcpy(stored, header, sizeof stored);
        // Writers that stream the data cannot know the CRC in advance and
        // check against the time instead.
        auto checkByte = static_cast<std::uint8_t>(info.flag & FlagDataDescriptor ? info.dosDateTime >> 8 : info.crc >> 24);
        // The check byte is bits 8 to 15 of dosDateTime when the data-descriptor flag is set, else
        // the CRC's top byte; the cast keeps just those eight bits.
        plan.traditional.emplace(password);
        if (!plan.traditional->acceptHeader(stored, checkByte))
            return ZipResult::WrongPassword;
        plan.offset += TraditionalHeaderSize;
        // Example: a stored entry with a compressedSize of 112 keeps 100 bytes after a 12-byte
        // encryption header, and those must equal its uncompressedSize of 100.
        plan.size -= TraditionalHeaderSize;
    }
    // A stored entry's data is as long as its compressed size says.
    if (method == MethodStored && plan.size != plan.uncompressedSize)
        return plan.size < plan.uncompressedSize ? ZipResult::ShorterThanDeclared : ZipResult::LongerThanDeclared;
    // A small entry came with the read of its header: its reader needs no
    // read of its own.
    if (plan.size > 0 && localWindow_.holds(plan.offset, plan.size)) {
        ZipResult result = ZipResult::Ok;
        // holds() was true just above, so fetch answers from the window without a read; if it
        // fails anyway, held stays empty and the reader reads the data itself.
        const std::uint8_t* bytes = localWindow_.fetch(plan.offset, static_cast<std::size_t>(plan.size), local.limit,
                                                       plan.offset, result);
        if (bytes)
            plan.held.assign(bytes, bytes + plan.size);
    }
    return ZipResult::Ok;
}

ZipResult ZipReader::openCurrentFile(const std::string& password)
{
    // The previous reader is dropped first, so a failed open leaves no reader behind.
    data_.reset();
    return openCurrentData(password, data_);
}

ZipResult ZipReader::openCurrentData(const std::string& password, std::unique_ptr<ZipDataReader>& data)
{
    if (!current_)
        return ZipResult::BadCall;
    ZipDataPlan dataPlan;
    LocalHeader local;
    // A failure here leaves current_ unchanged: its modification time is updated only after the
    // plan succeeded.
    if (ZipResult result = plan(current_->info, password, dataPlan, local); result != ZipResult::Ok)
        return result;
    if (local.modificationTime) {
        current_->info.modificationTime = local.modificationTime->seconds;
        current_->info.modificationNanoseconds = local.modificationTime->nanoseconds;
    }
    // The plan is moved into the reader, which keeps reading through source_ after this call
    // returns.
    data = std::make_unique<ZipDataReader>(source_, std::move(dataPlan));
    return ZipResult::Ok;
}

ZipResult ZipReader::readCurrentFile(std::uint8_t* buffer, std::size_t capacity, std::size_t& bytesRead)
{
    // bytesRead is zeroed on every path, BadCall included.
    bytesRead = 0;
    if (!data_)
        return ZipResult::BadCall;
    return data_->read(buffer, capacity, bytesRead);
}

ZipResult ZipReader::closeCurrentFile()
{
    if (!data_)
        return ZipResult::BadCall;
    // The reader's status is taken before it is destroyed, so a CRC or length failure met while
    // reading is still reported.
    ZipResult result = data_->status();
    data_.reset();
    return result;
}

} // namespace zipcontainer
