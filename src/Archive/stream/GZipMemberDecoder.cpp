/*
 * Decodes one gzip member a step at a time, from input that arrives in pieces of any size. part_
 * walks the fixed header, the optional fields the flag byte selects, the raw deflate body inflated
 * by zlib, and the eight-byte trailer; gathered_ holds a partly read fixed-size piece between
 * calls. crc_ first accumulates the header CRC-32 for the optional header check, then restarts at
 * zero for the decoded data, which the trailer's CRC and size must match.
 */
#include "Archive/stream/GZipMemberDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

namespace {

// zlib's window bits for raw deflate data.
constexpr int RawWindowBits = -15;
// The fixed header is the two magic bytes, method, flags, a four-byte time, extra flags and the OS
// byte; only the first four are checked.
constexpr size_t FixedHeaderSize = 10;
// The trailer holds the CRC-32 of the decoded data, then its length modulo 2^32, both
// little-endian.
constexpr size_t TrailerSize = 8;
constexpr uint8_t Deflate = 8;
constexpr uint8_t HeaderCheck = 0x02;
constexpr uint8_t Extra = 0x04;
constexpr uint8_t Name = 0x08;
constexpr uint8_t Comment = 0x10;
// Bits no version of the format gives a meaning.
constexpr uint8_t Reserved = 0xE0;

// Little-endian value of up to four bytes: {0x34, 0x12} gives 0x1234.
uint32_t littleEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

} // namespace

GZipMemberDecoder::GZipMemberDecoder() : stream_(std::make_unique<z_stream_s>())
{
    *stream_ = z_stream_s {};
    // Negative window bits make zlib inflate bare deflate data, with no zlib header, because the
    // gzip framing is parsed here.
    ready_ = inflateInit2(stream_.get(), RawWindowBits) == Z_OK;
}

GZipMemberDecoder::~GZipMemberDecoder()
{
    if (ready_)
        inflateEnd(stream_.get());
}

void GZipMemberDecoder::nextHeaderPart()
{
    // The optional fields come in this order, each only when its flag is set.
    struct Field {
        Part part;
        uint8_t flag;
    };
    // The search relies on the Part enumerators being declared in header order: with flags 0x18,
    // Fixed leads to Name, Name to Comment, and Comment to Body.
    static constexpr Field fields[] = {
        {Part::ExtraLength, Extra}, {Part::Name, Name}, {Part::Comment, Comment}, {Part::HeaderCheck, HeaderCheck}};
    const auto after = std::find_if(std::begin(fields), std::end(fields), [&](const Field& field) {
        return field.part > part_ && (flags_ & field.flag) != 0;
    });
    part_ = after == std::end(fields) ? Part::Body : after->part;
    gathered_.clear();
    if (part_ == Part::Body)
        crc_ = 0;
}

std::optional<size_t> GZipMemberDecoder::takeHeader(const uint8_t* input, size_t length)
{
    size_t used = 0;
    // Appends the bytes still missing from a piece of size wanted; returns true once the piece is
    // whole, which may take several calls.
    const auto gather = [&](size_t wanted) {
        const size_t count = std::min(wanted - gathered_.size(), length - used);
        gathered_.insert(gathered_.end(), input + used, input + used + count);
        used += count;
        return gathered_.size() == wanted;
    };
    while (used < length && part_ < Part::Body) {
        bool bad = false;
        switch (part_) {
        case Part::Fixed:
            if (gather(FixedHeaderSize)) {
                flags_ = gathered_[3];
                // Bad magic, a method other than deflate, or any reserved bit rejects the member,
                // but only once all ten bytes have arrived.
                bad = gathered_[0] != 0x1f || gathered_[1] != 0x8b || gathered_[2] != Deflate ||
                      (flags_ & Reserved) != 0;
                crc_ = libdeflate_crc32(0, gathered_.data(), gathered_.size());
                nextHeaderPart();
            }
            break;
        case Part::ExtraLength:
            if (gather(2)) {
                crc_ = libdeflate_crc32(crc_, gathered_.data(), gathered_.size());
                extraLeft_ = littleEndian(gathered_.data(), 2);
                gathered_.clear();
                part_ = Part::Extra;
            }
            break;
        case Part::Extra: {
            // Extra data is skipped, not kept, though it still goes into the header CRC.
            const size_t count = std::min<size_t>(extraLeft_, length - used);
            crc_ = libdeflate_crc32(crc_, input + used, count);
            used += count;
            extraLeft_ -= static_cast<uint32_t>(count);
            if (extraLeft_ == 0)
                nextHeaderPart();
            continue;
        }
        case Part::Name:
        case Part::Comment: {
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(input + used, 0, length - used));
            // A zero-terminated field may span calls: with no terminator in sight all input is
            // taken and the part stays the same; the terminator itself is counted.
            const size_t count = end ? static_cast<size_t>(end - (input + used)) + 1 : length - used;
            crc_ = libdeflate_crc32(crc_, input + used, count);
            used += count;
            if (end)
                nextHeaderPart();
            continue;
        }
        case Part::HeaderCheck:
            if (gather(2)) {
                // The stored check is the low 16 bits of the CRC-32 over every header byte before
                // it.
                bad = littleEndian(gathered_.data(), 2) != (crc_ & 0xffff);
                nextHeaderPart();
            }
            break;
        default:
            break;
        }
        if (bad)
            return std::nullopt;
    }
    return used;
}

bool GZipMemberDecoder::takeTrailer(const uint8_t* input, size_t length, size_t& used)
{
    const size_t count = std::min(TrailerSize - gathered_.size(), length);
    gathered_.insert(gathered_.end(), input, input + count);
    used = count;
    // An incomplete trailer is not yet a failure; the next call gathers the rest.
    if (gathered_.size() < TrailerSize)
        return true;
    part_ = Part::Done;
    return littleEndian(gathered_.data(), 4) == crc_ && littleEndian(gathered_.data() + 4, 4) == size_;
}

StreamDecoder::Step GZipMemberDecoder::step(const uint8_t* input, size_t inputLength, uint8_t* output,
                                            size_t outputLength)
{
    Step step {0, 0, Status::Running};
    if (part_ < Part::Body) {
        const std::optional<size_t> used = takeHeader(input, inputLength);
        if (!used)
            return {0, 0, Status::Corrupt};
        step.consumed = *used;
    }
    if (part_ == Part::Body) {
        z_stream_s& stream = *stream_;
        stream.next_in = const_cast<Bytef*>(input + step.consumed);
        stream.avail_in = static_cast<uInt>(std::min<size_t>(inputLength - step.consumed, UINT_MAX));
        stream.next_out = output;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(outputLength, UINT_MAX));
        const uInt offered = stream.avail_in;
        const uInt room = stream.avail_out;
        // If the header used up all the input, inflate returns Z_BUF_ERROR, which is tolerated;
        // the step still reports the header bytes it consumed, so the caller does not take it for
        // a stall.
        const int status = inflate(&stream, Z_NO_FLUSH);
        step.consumed += offered - stream.avail_in;
        step.produced = room - stream.avail_out;
        crc_ = libdeflate_crc32(crc_, output, step.produced);
        size_ += static_cast<uint32_t>(step.produced);
        if (status == Z_STREAM_END) {
            // The trailer follows straight after the deflate data, possibly in this same input.
            part_ = Part::Trailer;
            gathered_.clear();
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            // Z_BUF_ERROR only says nothing could be done with what was given.
            return {step.consumed, step.produced, Status::Corrupt};
        }
    }
    if (part_ == Part::Trailer) {
        size_t used = 0;
        if (!takeTrailer(input + step.consumed, inputLength - step.consumed, used))
            return {step.consumed + used, step.produced, Status::Corrupt};
        step.consumed += used;
    }
    // StreamEnd lets the caller drop this decoder and look for another member's magic.
    if (part_ == Part::Done)
        step.status = Status::StreamEnd;
    return step;
}
