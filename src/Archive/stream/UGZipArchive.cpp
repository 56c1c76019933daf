/*
 * Supplies the gzip codec to the tar-compressed archive base: the two magic bytes and a factory
 * for a member decoder. It also supplies the date stored in the first member header. storedDate
 * opens the file on its own descriptor, independently of any decoding, and reads only the first
 * eight bytes.
 */
#include "Archive/stream/UGZipArchive.h"

#include <array>
#include <fcntl.h>

#include "Archive/stream/GZipMemberDecoder.h"
#include "Archive/stream/StreamCodec.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace {

// A member header starts with the magic, the method and the flags, then
// the modification time: seconds since 1970 UTC, little-endian.
constexpr size_t MTimeOffset = 4;
constexpr size_t HeaderPrefixSize = MTimeOffset + 4;

std::unique_ptr<StreamDecoder> openInflater()
{
    auto inflater = std::make_unique<GZipMemberDecoder>();
    // A decoder that could not be set up is returned as null rather than half-ready.
    if (!inflater->ready())
        return nullptr;
    return inflater;
}

constexpr StreamCodec GZipCodec {"\x1f\x8b", &openInflater};

} // namespace

UGZipArchive::UGZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                           std::string password, uint64_t fileEncoding)
    : TarCompressedArchive(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password),
                           fileEncoding)
{
}

const StreamCodec& UGZipArchive::codec() const
{
    return GZipCodec;
}

std::optional<ArchiveBase::Date> UGZipArchive::storedDate() const
{
    platform::UniqueFd fd(::open(filePath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::array<uint8_t, HeaderPrefixSize> header {};
    const auto got = platform::readAllAt(fd.get(), header.data(), header.size(), 0);
    // A file shorter than eight bytes, or one whose first two bytes are not the gzip magic, gives
    // no date.
    if (!got || *got != header.size() || header[0] != uint8_t(GZipCodec.magic[0]) ||
        header[1] != uint8_t(GZipCodec.magic[1]))
        return std::nullopt;
    uint32_t seconds = 0;
    // Builds the value little-endian, so the byte at offset 4 is the lowest: bytes 00 F1 53 65
    // make 0x6553F100, which is 1700000000.
    for (size_t i = 0; i < 4; ++i)
        seconds |= uint32_t(header[MTimeOffset + i]) << (8 * i);
    if (seconds == 0)
        return std::nullopt;
    return DateTime::fromUnix(seconds);
}
