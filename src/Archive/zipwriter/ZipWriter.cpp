/*
 * Builds each entry in Pending: openNewFile writes the local header with the sizes not yet known,
 * writeInFile or writeCompressedInFile send the data through emit (encrypting when AES and
 * counting compressedSize), and closeFile finishes deflate, appends the AES code, patches the
 * header and keeps the entry in written_. close then writes one central record per kept entry and
 * the end records. status_ starts as BadCall, so nothing works before open, and fail keeps the
 * first failure so later calls answer it.
 */
#include "Archive/zipwriter/ZipWriter.h"

#include "Archive/zip/ZipFormat.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace zipcontainer {

using namespace ZipFormat;

namespace {

constexpr std::size_t OutputBufferSize = 256 * 1024;
// Bounds each avail_in so a long input fits zlib's uInt; 3 GiB goes in as three 1 GiB steps.
constexpr std::size_t MaxDeflateStep = 1u << 30;

// The deflate levels and the flag bits 1-2 that tell them: maximum, fast,
// super fast; everything else is "normal" (0).
constexpr std::array<std::pair<int, std::uint16_t>, 4> LevelFlags { {
    { 8, 0x0002 },
    { 9, 0x0002 },
    { 2, 0x0004 },
    { 1, 0x0006 },
} };

// Level 9 gives 0x0002, level 1 gives 0x0006; -1 and any level not in the table give 0.
std::uint16_t levelFlag(int level)
{
    for (const auto& [value, flag] : LevelFlags)
        if (value == level)
            return flag;
    return 0;
}

bool isAscii(const std::vector<std::uint8_t>& bytes)
{
    // Lets a name that is pure ASCII go without the UTF-8 flag.
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// What the data of size bytes can grow to at most: deflate's worst case
// for incompressible input plus the WinZip-AES salt, verifier and code.
std::uint64_t compressedBound(std::uint64_t size)
{
    // For 1 MiB (1048576): 256 + 64 + 0 + 64 added gives 1048960.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 64;
}

} // namespace

// The one entry being written: its record, its deflate stream, its AES context and the buffer that
// deflate output or stored data passes through.
struct ZipWriter::Pending {
    ZipWrittenEntry entry;
    z_stream stream {};
    bool deflating = false;
    ZipAesContext aes {};
    std::vector<std::uint8_t> output;
    bool compressedInput = false;

    ~Pending()
    {
        // Only a stream that deflateInit2 accepted is ended.
        if (deflating)
            deflateEnd(&stream);
        zipAesEnd(aes);
    }
};

ZipWriter::ZipWriter() = default;

ZipWriter::ZipWriter(ZipLimits limits) : limits_(limits)
{
}

ZipWriter::~ZipWriter()
{
    if (sink_.isOpen())
        close();
}

// Only the first failure is kept; later ones return it unchanged.
ZipResult ZipWriter::fail(ZipResult result)
{
    if (status_ == ZipResult::Ok)
        status_ = result;
    return status_;
}

ZipResult ZipWriter::open(const std::string& path)
{
    if (sink_.isOpen())
        close();
    // A new archive starts with no entries, and status_ is Ok only when the sink opened.
    written_.clear();
    pending_.reset();
    status_ = sink_.open(path);
    return status_;
}

ZipResult ZipWriter::openNewFile(const ZipNewFileInfo& info)
{
    if (status_ != ZipResult::Ok)
        return status_;
    if (pending_) {
        if (ZipResult result = closeFile(); result != ZipResult::Ok)
            return result;
    }
    bool encrypted = !info.password.empty();
    // Bad parameters answer without fail, so the archive stays usable for the next entry.
    if (info.name.empty() || info.name.size() > 0xFFFF ||
        (info.method != MethodStored && info.method != MethodDeflated) || info.level < -1 || info.level > 9 ||
        info.password.size() > ZipAesMaxPasswordLength)
        return ZipResult::BadParameter;

    auto pending = std::make_unique<Pending>();
    ZipWrittenEntry& entry = pending->entry;
    entry.name = info.name;
    entry.flag = static_cast<std::uint16_t>((encrypted ? FlagEncrypted : 0) |
                                            (info.nameIsUtf8 && !isAscii(info.name) ? FlagUtf8 : 0) |
                                            (info.method == MethodDeflated ? levelFlag(info.level) : 0));
    entry.method = encrypted ? MethodAes : info.method;
    entry.realMethod = info.method;
    entry.isAes = encrypted;
    entry.dosDateTime = zipDosDateTime(info.date);
    if (info.modificationTime && *info.modificationTime >= std::numeric_limits<std::int32_t>::min() &&
        *info.modificationTime <= std::numeric_limits<std::int32_t>::max())
        entry.modificationTime = static_cast<std::int32_t>(*info.modificationTime);
    entry.externalAttributes = info.externalAttributes;
    // The sink's position before the header is written: the header patches and abandonFile both
    // count from it.
    entry.localHeaderOffset = sink_.position();
    entry.hasLocalZip64 = compressedBound(info.sizeHint) > limits_.maxValue32;
    // Data compressed already goes out as it comes.
    if (!info.dataIsCompressed)
        pending->output.resize(OutputBufferSize);

    if (info.method == MethodDeflated && !info.dataIsCompressed) {
        // Negative window bits give raw deflate with no zlib header or trailer, as a zip entry
        // holds.
        if (deflateInit2(&pending->stream, info.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return ZipResult::BadParameter;
        pending->deflating = true;
    }
    // The header goes out with the sizes known now; closeFile patches the real ones in.
    if (sink_.write(ZipHeaders::localHeader(entry)) != ZipResult::Ok)
        return fail(sink_.status());
    if (encrypted) {
        if (ZipResult result = startEncryption(*pending, info); result != ZipResult::Ok)
            return fail(result);
    }
    pending->compressedInput = info.dataIsCompressed;
    pending_ = std::move(pending);
    return ZipResult::Ok;
}

ZipResult ZipWriter::startEncryption(Pending& pending, const ZipNewFileInfo& info)
{
    std::shared_ptr<ZipAesKeys> keys = info.aesKeys;
    if (!keys) {
        keys = std::make_shared<ZipAesKeys>();
        if (!makeZipAesKeys(info.password, *keys))
            return ZipResult::EncryptionFailed;
    }
    // Keys made ahead serve one entry: a second use would repeat the keystream.
    pending.aes = keys->context;
    zipAesEnd(keys->context);
    if (pending.aes.mode != ZipAesStrength)
        return ZipResult::EncryptionFailed;
    if (sink_.write(keys->salt, sizeof keys->salt) != ZipResult::Ok ||
        sink_.write(keys->verifier, sizeof keys->verifier) != ZipResult::Ok)
        return sink_.status();
    // The salt and verifier count as part of the entry's compressed data.
    pending.entry.compressedSize = sizeof keys->salt + sizeof keys->verifier;
    return ZipResult::Ok;
}

ZipResult ZipWriter::emit(std::uint8_t* data, std::size_t length)
{
    if (length == 0)
        return ZipResult::Ok;
    // Encrypts in place, so the caller's buffer or output holds ciphertext afterwards; each step
    // is at most MaxDeflateStep or the output size, so the length fits 32 bits.
    if (pending_->entry.isAes && zipAesEncrypt(data, static_cast<std::uint32_t>(length), pending_->aes) != ZipAesOk)
        return fail(ZipResult::EncryptionFailed);
    if (sink_.write(data, length) != ZipResult::Ok)
        return fail(sink_.status());
    pending_->entry.compressedSize += length;
    return ZipResult::Ok;
}

ZipResult ZipWriter::deflateInto(int flush)
{
    z_stream& stream = pending_->stream;
    std::vector<std::uint8_t>& output = pending_->output;
    for (;;) {
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            return fail(ZipResult::BadCall);
        if (ZipResult result = emit(output.data(), output.size() - stream.avail_out); result != ZipResult::Ok)
            return result;
        // Without Z_FINISH, output space left over means deflate took all the input it could; with
        // Z_FINISH the loop runs until the stream end.
        bool done = flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out != 0;
        if (done)
            return ZipResult::Ok;
    }
}

ZipResult ZipWriter::writeInFile(const std::uint8_t* data, std::size_t length)
{
    if (status_ != ZipResult::Ok)
        return status_;
    if (!pending_ || pending_->compressedInput || (!data && length > 0))
        return ZipResult::BadCall;
    ZipWrittenEntry& entry = pending_->entry;
    // CRC and size are taken over the whole input before it is split into steps.
    entry.crc = static_cast<std::uint32_t>(crc32_z(entry.crc, data, length));
    entry.uncompressedSize += length;
    while (length > 0) {
        std::size_t step = 0;
        if (pending_->deflating) {
            step = std::min(length, MaxDeflateStep);
            pending_->stream.next_in = const_cast<std::uint8_t*>(data);
            pending_->stream.avail_in = static_cast<uInt>(step);
            if (ZipResult result = deflateInto(Z_NO_FLUSH); result != ZipResult::Ok)
                return result;
        } else {
            // Copied first: the encryption works in place.
            step = std::min(length, pending_->output.size());
            std::memcpy(pending_->output.data(), data, step);
            if (ZipResult result = emit(pending_->output.data(), step); result != ZipResult::Ok)
                return result;
        }
        data += step;
        length -= step;
    }
    return ZipResult::Ok;
}

ZipResult ZipWriter::writeCompressedInFile(std::uint8_t* data, std::size_t length, std::uint32_t crc,
                                           std::uint64_t originalLength)
{
    if (status_ != ZipResult::Ok)
        return status_;
    if (!pending_ || !pending_->compressedInput || (!data && length > 0))
        return ZipResult::BadCall;
    ZipWrittenEntry& entry = pending_->entry;
    // Joins the block's CRC onto the CRC so far; the first block, combined with 0, gives its own
    // CRC.
    entry.crc = static_cast<std::uint32_t>(crc32_combine(entry.crc, crc, static_cast<z_off_t>(originalLength)));
    entry.uncompressedSize += originalLength;
    while (length > 0) {
        const std::size_t step = std::min(length, MaxDeflateStep);
        if (ZipResult result = emit(data, step); result != ZipResult::Ok)
            return result;
        data += step;
        length -= step;
    }
    return ZipResult::Ok;
}

ZipResult ZipWriter::abandonFile()
{
    if (!pending_)
        return status_ != ZipResult::Ok ? status_ : ZipResult::BadCall;
    const std::uint64_t start = pending_->entry.localHeaderOffset;
    // The stream and context go even when the archive has failed; only then is the file left
    // uncut.
    pending_.reset();
    if (status_ != ZipResult::Ok)
        return status_;
    // Cutting back to the header start means the entry never reaches written_ and the next header
    // goes where it began.
    if (sink_.truncate(start) != ZipResult::Ok)
        return fail(sink_.status());
    return ZipResult::Ok;
}

ZipResult ZipWriter::finishData()
{
    if (pending_->deflating) {
        // Z_FINISH with no input flushes what deflate still holds and ends the stream.
        pending_->stream.next_in = nullptr;
        pending_->stream.avail_in = 0;
        if (ZipResult result = deflateInto(Z_FINISH); result != ZipResult::Ok)
            return result;
    }
    if (pending_->entry.isAes) {
        std::uint8_t code[ZipAesCodeLength];
        // The authentication code follows the data and counts in compressedSize.
        if (zipAesFinish(code, pending_->aes) != static_cast<int>(ZipAesCodeLength))
            return fail(ZipResult::EncryptionFailed);
        if (sink_.write(code, sizeof code) != ZipResult::Ok)
            return fail(sink_.status());
        pending_->entry.compressedSize += sizeof code;
    }
    return ZipResult::Ok;
}

ZipResult ZipWriter::closeFile()
{
    if (status_ != ZipResult::Ok) {
        // After an earlier failure the entry is dropped and that failure answered.
        pending_.reset();
        return status_;
    }
    if (!pending_)
        return ZipResult::BadCall;
    ZipResult result = finishData();
    // Copied out before pending_ is freed; the header patches and written_ use it.
    ZipWrittenEntry entry = pending_->entry;
    pending_.reset();
    if (result != ZipResult::Ok)
        return result;
    // Sizes that need 64 bits but a local header with no room for them:
    // the entry cannot be written correctly.
    bool overflows = entry.compressedSize > limits_.maxValue32 || entry.uncompressedSize > limits_.maxValue32;
    if (overflows && !entry.hasLocalZip64)
        return fail(ZipResult::BadParameter);
    // The patch offsets are relative to the header and are placed from localHeaderOffset.
    for (const ZipHeaders::ZipPatch& patch : ZipHeaders::localHeaderPatches(entry))
        if (sink_.patch(entry.localHeaderOffset + patch.offset, patch.bytes.data(), patch.bytes.size()) !=
            ZipResult::Ok)
            return fail(sink_.status());
    written_.push_back(std::move(entry));
    return ZipResult::Ok;
}

ZipResult ZipWriter::close(const std::vector<std::uint8_t>& comment)
{
    if (!sink_.isOpen())
        return ZipResult::BadCall;
    // Its result is kept in status_ by fail, so it is not read here.
    if (pending_)
        closeFile();
    if (comment.size() > MaxCommentSize)
        fail(ZipResult::BadParameter);
    if (status_ == ZipResult::Ok) {
        std::uint64_t directoryOffset = sink_.position();
        // Write results go unchecked: the sink keeps its first failure and sink_.close() answers
        // it below.
        for (const ZipWrittenEntry& entry : written_)
            sink_.write(ZipHeaders::centralRecord(entry, limits_));
        std::uint64_t directorySize = sink_.position() - directoryOffset;
        sink_.write(ZipHeaders::endRecords(written_.size(), directoryOffset, directorySize, comment, limits_));
    }
    fail(sink_.close());
    ZipResult result = status_;
    written_.clear();
    // The writer refuses every call afterwards until it is opened again.
    status_ = ZipResult::BadCall;
    return result;
}

} // namespace zipcontainer
