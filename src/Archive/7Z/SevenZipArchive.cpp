/*
 * Opens a 7z file and builds its database. The 32-byte signature header is checked and gives the
 * offset, size and CRC of the next header. That header is read whole and CRC-checked; when it is
 * an encoded header, it is decoded through the folder decoder and examined again, up to a fixed
 * depth. Once a plain header is reached, the header parser fills database_ and locatePackStreams
 * turns the pack positions into absolute file offsets. Every failure goes through fail, which
 * keeps only the first error and returns false so the caller can return its result directly.
 */
#include "Archive/7Z/SevenZipArchive.h"

#include "Archive/7Z/SevenZipByteReader.h"
#include "Archive/7Z/SevenZipFolderDecoder.h"
#include "Archive/7Z/SevenZipHeaderParser.h"
#include "Archive/7Z/SevenZipStreamsParser.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <lzma.h>

namespace {

constexpr size_t SignatureHeaderSize = 32;
constexpr uint8_t Signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// A packed header may itself hold a packed header; real archives nest once.
constexpr int MaxHeaderNesting = 4;
// Decoded header bytes are appended at most this many at a time.
constexpr size_t HeaderReadStep = 1 << 20;

uint32_t crc32(const uint8_t* data, size_t size)
{
    return lzma_crc32(data, size, 0);
}

} // namespace

bool SevenZipArchive::fail(SevenZipErrorKind kind, const std::string& message)
{
    // Only the first error is kept, so later failures that follow from it do not hide the cause.
    if (!error_)
        error_ = {kind, message};
    return false;
}

bool SevenZipArchive::readAt(uint64_t offset, uint8_t* buffer, size_t size)
{
    const auto got = platform::readAllAt(fd_.get(), buffer, size, offset);
    // A short read fails just as an error does.
    return got && *got == size;
}

bool SevenZipArchive::open(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor from passing into child processes.
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    // Only regular files are accepted, so st_size is the real length of the data.
    if (!fd_ || ::fstat(fd_.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return fail(SevenZipErrorKind::OpenFailed, "can not open input file");
    fileSize_ = static_cast<uint64_t>(facts.st_size);

    uint8_t start[SignatureHeaderSize];
    if (fileSize_ < SignatureHeaderSize || !readAt(0, start, sizeof start) ||
        std::memcmp(start, Signature, sizeof Signature) != 0)
        return fail(SevenZipErrorKind::NotArchive, "not a 7z archive");
    // The byte after the signature must be 0.
    if (start[6] != 0)
        return fail(SevenZipErrorKind::Corrupt, "unsupported 7z archive version");
    SevenZipByteReader fields(start + 8, SignatureHeaderSize - 8);
    // These dereferences cannot fail: 24 bytes remain after offset 8, exactly the 4 + 8 + 8 + 4
    // read here.
    const uint32_t startCrc = *fields.readUInt32();
    const uint64_t nextOffset = *fields.readUInt64();
    const uint64_t nextSize = *fields.readUInt64();
    const uint32_t nextCrc = *fields.readUInt32();
    // The start CRC covers the 20 bytes from offset 12, which are the next header's offset, size
    // and CRC.
    if (crc32(start + 12, 20) != startCrc)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged (CRC error)");
    // An empty next header leaves database_ as default-constructed, an archive without entries.
    if (nextSize == 0)
        return true;
    // fileSize_ is at least 32 here, so room cannot wrap. The second test is written as a
    // subtraction so that offset plus size cannot overflow.
    const uint64_t room = fileSize_ - SignatureHeaderSize;
    if (nextOffset > room || nextSize > room - nextOffset)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive is truncated");
    if (nextSize > MaxHeaderSize)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is too large");

    std::vector<uint8_t> header(static_cast<size_t>(nextSize));
    if (!readAt(SignatureHeaderSize + nextOffset, header.data(), header.size()))
        return fail(SevenZipErrorKind::OpenFailed, "can not read the 7z archive");
    if (crc32(header.data(), header.size()) != nextCrc)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged (CRC error)");

    // Each round either parses a plain header and returns, or replaces header with the decoded
    // bytes of an encoded one. After MaxHeaderNesting + 1 rounds the loop gives up with the
    // damaged-header error.
    for (int nesting = 0; nesting <= MaxHeaderNesting; ++nesting) {
        SevenZipByteReader reader(header.data(), header.size());
        const std::optional<uint64_t> id = reader.readNumber();
        if (id && *id == SevenZipStreamsParser::Header) {
            if (SevenZipError error = SevenZipHeaderParser::parseHeader(reader, database_))
                return fail(error.kind, error.message);
            return locatePackStreams(database_);
        }
        // Any other leading id, or none at all, ends in the damaged-header error.
        if (!id || *id != SevenZipStreamsParser::EncodedHeader)
            break;
        // The encoded header's own streams say where its packed bytes lie. They are kept in a
        // separate database so that database_ receives only the real header.
        SevenZipDatabase packed;
        if (SevenZipError error = SevenZipStreamsParser::parseStreamsInfo(reader, packed.streams))
            return fail(error.kind, error.message);
        std::vector<uint8_t> decoded;
        // Both calls store their own error through fail, so false is returned without a new one.
        if (!locatePackStreams(packed) || !decodeHeader(packed, decoded))
            return false;
        header = std::move(decoded);
    }
    return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged");
}

bool SevenZipArchive::decodeHeader(SevenZipDatabase& packed, std::vector<uint8_t>& header)
{
    // The output of every folder is appended to header in folder order, and each folder's CRC is
    // checked over its own part only.
    for (uint32_t index = 0; index < packed.streams.folders.size(); ++index) {
        const SevenZipFolder& folder = packed.streams.folders[index];
        // Before the decoder is made: a coder's dictionary may take as much
        // memory as the size of its output says.
        const auto largest = std::max_element(folder.unpackSizes.begin(), folder.unpackSizes.end());
        // A folder whose largest output would take header past MaxHeaderSize fails before any
        // decoding memory is taken.
        if (largest != folder.unpackSizes.end() && *largest > MaxHeaderSize - header.size())
            return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is too large");
        SevenZipFolderDecoder decoder(fd_.get(), packed, index);
        if (!decoder.open()) {
            // Encryption gets its own message because it is the file names that cannot be read.
            if (decoder.error().kind == SevenZipErrorKind::Encrypted)
                return fail(SevenZipErrorKind::Encrypted,
                            "the 7z archive's file names are encrypted, which is not supported");
            return fail(decoder.error().kind, decoder.error().message);
        }
        // Grown as the data comes, so a size that lies costs only what decodes.
        const size_t start = header.size();
        while (decoder.remaining() > 0) {
            // For example, 2.5 MiB remaining is read as 1 MiB, 1 MiB, then 0.5 MiB.
            const size_t step = static_cast<size_t>(std::min<uint64_t>(decoder.remaining(), HeaderReadStep));
            const size_t at = header.size();
            header.resize(at + step);
            if (!decoder.read(header.data() + at, step))
                return fail(decoder.error().kind, decoder.error().message);
        }
        if (folder.unpackCrc && crc32(header.data() + start, header.size() - start) != *folder.unpackCrc)
            return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged (CRC error)");
    }
    return true;
}

bool SevenZipArchive::locatePackStreams(SevenZipDatabase& database)
{
    const SevenZipStreams& streams = database.streams;
    const uint64_t room = fileSize_ - SignatureHeaderSize;
    // Pack positions count from the end of the signature header, so they are bounded by room.
    if (streams.packPosition > room)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive is truncated");
    uint64_t offset = streams.packPosition;
    database.packStreamOffsets.clear();
    for (const uint64_t size : streams.packSizes) {
        // offset never exceeds room here, so the subtraction cannot wrap.
        if (size > room - offset)
            return fail(SevenZipErrorKind::Corrupt, "the 7z archive is truncated");
        // Stored as absolute offsets. For example, packPosition 0 with sizes 100 and 50 gives 32
        // and 132.
        database.packStreamOffsets.push_back(SignatureHeaderSize + offset);
        offset += size;
    }
    return true;
}
