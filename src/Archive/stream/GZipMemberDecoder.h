#pragma once
// Decodes one gzip member: its header (with any optional fields, the
// header's own check included), the deflate data through zlib's raw
// inflater, and the trailer, whose CRC-32 and length are checked against
// what was decoded. The CRC is libdeflate's: zlib's own, which its gzip mode
// runs over every byte, costs a tenth of the decoding time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Archive/stream/StreamCodec.h"

struct z_stream_s;

class GZipMemberDecoder final : public StreamDecoder {
public:
    GZipMemberDecoder();
    ~GZipMemberDecoder() override;
    GZipMemberDecoder(const GZipMemberDecoder&) = delete;
    GZipMemberDecoder& operator=(const GZipMemberDecoder&) = delete;

    bool ready() const { return ready_; }

    Step step(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputLength) override;

private:
    enum class Part { Fixed, ExtraLength, Extra, Name, Comment, HeaderCheck, Body, Trailer, Done };

    // Takes header bytes; the count taken, or nothing when the header is bad.
    std::optional<size_t> takeHeader(const uint8_t* input, size_t length);
    // Moves past the optional fields the flags do not announce.
    void nextHeaderPart();
    // Takes trailer bytes; false when they do not match what was decoded.
    bool takeTrailer(const uint8_t* input, size_t length, size_t& used);

    std::unique_ptr<z_stream_s> stream_;
    bool ready_ = false;
    Part part_ = Part::Fixed;
    // The part's bytes gathered so far (fixed header, lengths, trailer).
    std::vector<uint8_t> gathered_;
    uint8_t flags_ = 0;
    uint32_t extraLeft_ = 0;
    // Over the header, for its check, then over the decoded bytes.
    uint32_t crc_ = 0;
    uint32_t size_ = 0;
};
