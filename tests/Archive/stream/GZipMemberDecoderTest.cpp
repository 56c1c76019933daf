// The gzip member decoder on members built here: every optional header
// field, headers and trailers that do not check, and input handed over a
// byte at a time, so no field or check depends on arriving whole.

#include "Archive/stream/GZipMemberDecoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

constexpr uint8_t HeaderCheck = 0x02;
constexpr uint8_t Extra = 0x04;
constexpr uint8_t Name = 0x08;
constexpr uint8_t Comment = 0x10;

const std::string Text = "The quick brown fox jumps over the lazy dog, again and again and again.\n";

std::string littleEndian(uint32_t value, size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

uint32_t crcOf(const std::string& bytes)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Window bits of -15 make zlib write a raw deflate stream with no zlib header or checksum, which
// is what a gzip member holds between its header and trailer; sizing the output with deflateBound
// lets one Z_FINISH call end the stream.
std::string rawDeflate(const std::string& text)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Flags pick the optional header fields, and each error is a count that makes one check fail when
// it is not zero.
struct Shape {
    uint8_t flags = 0;
    // Added to the header's own check, the trailer's CRC and its length.
    uint32_t headerCheckError = 0;
    uint32_t crcError = 0;
    uint32_t sizeError = 0;
};

// The header check is computed over every header byte written before it, so it must be appended
// last, after the extra field, name and comment.
std::string member(const Shape& shape)
{
    // Deflate, the flags, no time, the best compression, from Unix.
    std::string header = std::string("\x1f\x8b\x08", 3) + static_cast<char>(shape.flags) + littleEndian(0, 4);
    header += std::string("\x02\x03", 2);
    if (shape.flags & Extra)
        header += littleEndian(6, 2) + std::string("AB\x02\x00xy", 6);
    if (shape.flags & Name)
        header += std::string("notes.txt\0", 10);
    if (shape.flags & Comment)
        header += std::string("a comment\0", 10);
    if (shape.flags & HeaderCheck)
        header += littleEndian((crcOf(header) + shape.headerCheckError) & 0xffff, 2);
    return header + rawDeflate(Text) + littleEndian(crcOf(Text) + shape.crcError, 4) +
           littleEndian(static_cast<uint32_t>(Text.size()) + shape.sizeError, 4);
}

// Feeds the member `piece` bytes at a time; the decoded text, or nothing
// when the decoder calls the member corrupt or never ends it.
std::optional<std::string> decode(const std::string& bytes, size_t piece)
{
    GZipMemberDecoder decoder;
    EXPECT_TRUE(decoder.ready());
    std::string out;
    uint8_t buffer[16];
    size_t at = 0;
    // The guard ends the loop even if a decoder keeps consuming or producing without ever ending
    // the member.
    for (int guard = 0; guard < 100000; ++guard) {
        // Once every byte is consumed, offered is 0, which tells the decoder no more input is
        // coming.
        const size_t offered = std::min(piece, bytes.size() - at);
        const auto step = decoder.step(reinterpret_cast<const uint8_t*>(bytes.data()) + at, offered, buffer,
                                       sizeof buffer);
        at += step.consumed;
        out.append(reinterpret_cast<const char*>(buffer), step.produced);
        if (step.status == StreamDecoder::Status::Corrupt)
            return std::nullopt;
        if (step.status == StreamDecoder::Status::StreamEnd)
            return at == bytes.size() ? std::optional(out) : std::nullopt;
        // A step that neither consumes nor produces is waiting for input that will never arrive,
        // as with a cut member, so it counts as a failure.
        if (step.consumed == 0 && step.produced == 0)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TEST(GZipMemberDecoder, ReadsEveryHeaderFieldAndChecksTheMember)
{
    struct Case {
        const char* what;
        Shape shape;
        bool decodes;
    };
    // Shape's fields are set in order, so {Name, 0, 1} sets the CRC error and {Name, 0, 0, 1} sets
    // the length error.
    const Case cases[] = {
        {"no optional field", {}, true},
        {"every optional field", {Extra | Name | Comment | HeaderCheck}, true},
        {"name and header check", {Name | HeaderCheck}, true},
        {"a header check that does not match", {Name | HeaderCheck, 1}, false},
        {"a CRC that does not match", {Name, 0, 1}, false},
        {"a length that does not match", {Name, 0, 0, 1}, false},
        {"a reserved flag", {0x20}, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = member(c.shape);
        // Pieces of 1 and 7 bytes split fields, checks and trailers across calls at different
        // points, and the whole size hands the member over in one step.
        for (const size_t piece : {size_t(1), size_t(7), bytes.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const std::optional<std::string> decoded = decode(bytes, piece);
            EXPECT_EQ(decoded.has_value(), c.decodes);
            if (decoded && c.decodes) {
                EXPECT_EQ(*decoded, Text);
            }
        }
    }
}

TEST(GZipMemberDecoder, AMemberCutAnywhereNeverEnds)
{
    const std::string bytes = member({Extra | Name | HeaderCheck});
    // Every prefix fails, from the empty one to the member minus its last trailer byte.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(decode(bytes.substr(0, length), 5)) << length;
}

TEST(GZipMemberDecoder, NotDeflateIsCorrupt)
{
    std::string bytes = member({});
    // Byte 2 is the compression method, and a value other than deflate must be refused.
    bytes[2] = 7;
    EXPECT_FALSE(decode(bytes, bytes.size()));
}
