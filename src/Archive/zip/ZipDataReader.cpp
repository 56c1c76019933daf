/*
 * Reads one entry's data. At the first read, start() derives any AES key and chooses between whole
 * inflation, zlib streaming or a plain copy, then sizes the input buffer. refill() fetches the
 * next slice from the archive, or takes the held bytes, and decrypts it in place. read() caps each
 * request at the declared size and hands it to readWhole, readDeflated or readStored. It keeps the
 * running CRC and, once the data ends, calls finish() to check the AES code and the CRC. Every
 * failure goes through fail(), which stores it in failure_ so that each later read answers it
 * again.
 */
#include "Archive/zip/ZipDataReader.h"

#include "Archive/zip/ZipFormat.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace zipcontainer {

namespace {

// A streamed entry is read this many bytes at a time at most; whole inflation sizes the buffer to
// the entire compressed size instead.
constexpr std::size_t InputBufferSize = 256 * 1024;
// zlib counts in unsigned int; larger caller buffers are filled in steps.
constexpr std::size_t MaxInflateStep = 1u << 30;

// Lets unique_ptr release the decompressor on every return path of inflateWhole.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The results that wrong-key or altered data can also produce; for these, fail() asks the AES code
// which it was.
bool isDataFault(ZipResult result)
{
    return result == ZipResult::DataError || result == ZipResult::ShorterThanDeclared ||
           result == ZipResult::LongerThanDeclared || result == ZipResult::CrcMismatch;
}

} // namespace

ZipDataReader::ZipDataReader(const ZipSource& source, ZipDataPlan plan) : source_(source), plan_(std::move(plan))
{
}

// inflateEnd runs only when inflateInit2 succeeded in start().
ZipDataReader::~ZipDataReader()
{
    if (inflating_)
        inflateEnd(&stream_);
    zipAesEnd(aes_);
}

ZipResult ZipDataReader::start()
{
    if (plan_.aesStrength != 0) {
        // The key is derived here, at the first read, so that merely opening
        // an entry stays cheap.
        int status = zipAesInitForReading(plan_.aesStrength, reinterpret_cast<const std::uint8_t*>(plan_.password.data()),
                                          static_cast<std::uint32_t>(std::min<std::size_t>(plan_.password.size(), UINT32_MAX)),
                                          plan_.aesSalt.data(), plan_.aesVerifier.data(), aes_);
        // The password is wiped right after derivation, whatever the status, so its bytes do not
        // outlive this call.
        platform::wipe(plan_.password);
        // A password the kit cannot take can never have made this entry.
        if (status == ZipAesWrongPassword || status == ZipAesPasswordTooLong)
            return ZipResult::WrongPassword;
        if (status != ZipAesOk)
            return ZipResult::UnsupportedMethod;
    }
    // Both sizes must fit, because the compressed buffer and the output are held at once; an entry
    // of 3 MiB that inflates to 5 MiB streams.
    whole_ = plan_.method == ZipFormat::MethodDeflated && plan_.uncompressedSize <= WholeInflationLimit &&
             plan_.size <= WholeInflationLimit;
    if (plan_.method == ZipFormat::MethodDeflated && !whole_) {
        // Negative window bits select raw deflate with no zlib header, as zip stores it.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
            return ZipResult::DataError;
        inflating_ = true;
    }
    held_ = !plan_.held.empty();
    if (held_) {
        // The held bytes become the buffer, so refill() only advances positions over them and
        // never reads the archive.
        input_ = std::move(plan_.held);
    } else {
        // A streamed 1 MiB entry gets a 256 KiB buffer; a 100 KiB entry gets 100 KiB.
        const std::uint64_t inputSize = whole_ ? plan_.size : std::min<std::uint64_t>(InputBufferSize, plan_.size);
        input_.resize(static_cast<std::size_t>(inputSize));
    }
    nextOffset_ = plan_.offset;
    unread_ = plan_.size;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::refill()
{
    // Nothing is read while buffered bytes remain. When nothing is unread, inputLength_ is left
    // alone, so callers find an empty remainder at the end.
    if (inputPosition_ < inputLength_ || unread_ == 0)
        return ZipResult::Ok;
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), unread_));
    if (!held_)
        if (ZipResult result = source_.readAt(nextOffset_, input_.data(), length); result != ZipResult::Ok)
            return result;
    nextOffset_ += length;
    unread_ -= length;
    inputPosition_ = 0;
    inputLength_ = length;
    // Both ciphers carry state from byte to byte, so each slice must be decrypted exactly once and
    // in order; refilling only after a slice is used up guarantees that.
    if (plan_.traditional)
        plan_.traditional->decrypt(input_.data(), length);
    if (plan_.aesStrength != 0 && zipAesDecrypt(input_.data(), static_cast<std::uint32_t>(length), aes_) != ZipAesOk)
        return ZipResult::BadCall;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::readStored(std::uint8_t* out, std::size_t room, std::size_t& made)
{
    while (made < room) {
        if (ZipResult result = refill(); result != ZipResult::Ok)
            return result;
        // A length of 0 after refill() means that both the buffer and the archive's bytes are
        // exhausted.
        std::size_t length = std::min(room - made, inputLength_ - inputPosition_);
        if (length == 0)
            break;
        std::memcpy(out + made, input_.data() + inputPosition_, length);
        inputPosition_ += length;
        made += length;
    }
    return ZipResult::Ok;
}

ZipResult ZipDataReader::readDeflated(std::uint8_t* out, std::size_t room, std::size_t& made)
{
    for (;;) {
        if (ZipResult result = refill(); result != ZipResult::Ok)
            return result;
        // Once the declared size is reached the stream must end without
        // another byte: one byte of scratch room tells which.
        bool probing = made == room;
        // A full caller buffer short of the declared size is not the end; only at the declared
        // size does the one-byte probe run.
        if (probing && produced_ + made < plan_.uncompressedSize)
            return ZipResult::Ok;
        std::uint8_t scratch = 0;
        // A caller room of 3 GiB is filled at most 1 GiB per inflate call, since avail_out is an
        // unsigned int.
        std::size_t outRoom = probing ? 1 : std::min(room - made, MaxInflateStep);
        std::size_t available = inputLength_ - inputPosition_;
        stream_.next_in = input_.data() + inputPosition_;
        stream_.avail_in = static_cast<uInt>(available);
        stream_.next_out = probing ? &scratch : out + made;
        stream_.avail_out = static_cast<uInt>(outRoom);
        // Z_BUF_ERROR only says that this call made no progress, which the no-progress test below
        // catches.
        int status = inflate(&stream_, Z_NO_FLUSH);
        std::size_t used = available - stream_.avail_in;
        std::size_t output = outRoom - stream_.avail_out;
        inputPosition_ += used;
        // The stream would give a byte past the declared size.
        if (probing && output > 0)
            return ZipResult::LongerThanDeclared;
        if (!probing)
            made += output;
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            return ZipResult::Ok;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return ZipResult::DataError;
        // No progress with input and room at hand: the stream is cut short.
        if (used == 0 && output == 0)
            return ZipResult::DataError;
    }
}

ZipResult ZipDataReader::inflateWhole()
{
    // One read takes every compressed byte, decrypted.
    if (ZipResult result = refill(); result != ZipResult::Ok)
        return result;
    // refill() has already read and decrypted every compressed byte, since start() sized input_ to
    // plan_.size.
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return ZipResult::DataError;
    const auto size = static_cast<std::size_t>(plan_.uncompressedSize);
    // Room for one byte more than declared tells a stream that goes on.
    output_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + 1);
    std::size_t made = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor.get(), input_.data() + inputPosition_, inputLength_ - inputPosition_, output_.get(), size + 1,
        &made);
    // All input counts as consumed, so checkCode's loop starts from the next unread byte.
    inputPosition_ = inputLength_;
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return ZipResult::LongerThanDeclared;
    if (result != LIBDEFLATE_SUCCESS)
        return ZipResult::DataError;
    if (made != size)
        return made < size ? ZipResult::ShorterThanDeclared : ZipResult::LongerThanDeclared;
    outputSize_ = size;
    streamEnded_ = true;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::readWhole(std::uint8_t* out, std::size_t room, std::size_t& made)
{
    if (!streamEnded_) {
        if (ZipResult result = inflateWhole(); result != ZipResult::Ok)
            return result;
    }
    // Each call copies what is left, up to room, from the inflated block.
    made = std::min(room, outputSize_ - outputPosition_);
    std::memcpy(out, output_.get() + outputPosition_, made);
    outputPosition_ += made;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::read(std::uint8_t* out, std::size_t capacity, std::size_t& bytesRead)
{
    bytesRead = 0;
    if (failure_ != ZipResult::Ok)
        return failure_;
    if (capacity == 0 || !out)
        return ZipResult::BadCall;
    if (!started_) {
        started_ = true;
        if (ZipResult result = start(); result != ZipResult::Ok)
            return fail(result);
    }
    if (finished_)
        return ZipResult::Ok;

    // The room never goes past the declared size: a capacity of 64 KiB with 10 bytes left gives a
    // room of 10, and 0 once the size is reached.
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, plan_.uncompressedSize - produced_));
    std::size_t made = 0;
    bool deflated = plan_.method == ZipFormat::MethodDeflated;
    ZipResult result = whole_      ? readWhole(out, room, made)
                       : deflated ? readDeflated(out, room, made)
                                  : readStored(out, room, made);
    if (result != ZipResult::Ok)
        return fail(result);
    // The CRC covers exactly the bytes handed out, in order.
    crc_ = libdeflate_crc32(crc_, out, made);
    produced_ += made;

    // The end is detected per mode: the whole output handed out, zlib's stream end, or every
    // stored byte read and copied.
    bool ended = whole_      ? outputPosition_ == outputSize_
                 : deflated ? streamEnded_
                            : unread_ == 0 && inputPosition_ == inputLength_;
    if (ended) {
        // The stream ended well: only the declared size can be wrong.
        if (produced_ != plan_.uncompressedSize)
            return fail(produced_ < plan_.uncompressedSize ? ZipResult::ShorterThanDeclared
                                                           : ZipResult::LongerThanDeclared);
        // finish() sets finished_, so later reads answer 0 bytes with Ok without checking again.
        if (result = finish(); result != ZipResult::Ok)
            return fail(result);
    } else if (made == 0) {
        // An answer of no bytes means the end; it must never come early.
        return fail(ZipResult::DataError);
    }
    bytesRead = made;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::finish()
{
    if (plan_.aesStrength != 0) {
        if (ZipResult result = checkCode(); result != ZipResult::Ok)
            return result;
    }
    // The CRC is compared only when the plan carries one.
    if (plan_.crc && crc_ != *plan_.crc)
        return ZipResult::CrcMismatch;
    finished_ = true;
    return ZipResult::Ok;
}

ZipResult ZipDataReader::checkCode()
{
    // The code covers every encrypted byte, also any the stream left unused.
    while (unread_ > 0) {
        // Dropping the buffered input makes refill() fetch the next slice, and refill() runs every
        // slice through the AES context that computes the code.
        inputPosition_ = inputLength_;
        if (ZipResult result = refill(); result != ZipResult::Ok)
            return result;
    }
    std::uint8_t computed[ZipAesCodeLength];
    if (zipAesFinish(computed, aes_) != static_cast<int>(ZipAesCodeLength))
        return ZipResult::BadCall;
    std::uint8_t stored[ZipAesCodeLength];
    // The stored code sits directly after the compressed bytes.
    if (ZipResult result = source_.readAt(plan_.offset + plan_.size, stored, sizeof stored); result != ZipResult::Ok)
        return result;
    return std::memcmp(computed, stored, sizeof stored) == 0 ? ZipResult::Ok : ZipResult::AuthenticationFailed;
}

ZipResult ZipDataReader::fail(ZipResult result)
{
    // Damaged-looking data in an AES entry: the code tells whether it was
    // altered (or the password was wrong after all), which says more.
    if (isDataFault(result) && plan_.aesStrength != 0 && aes_.mode != 0 &&
        checkCode() == ZipResult::AuthenticationFailed)
        result = ZipResult::AuthenticationFailed;
    failure_ = result;
    // Later reads return failure_ before doing any work, so the AES context is not used again.
    zipAesEnd(aes_);
    return result;
}

} // namespace zipcontainer
