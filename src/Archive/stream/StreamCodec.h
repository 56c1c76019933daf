#pragma once
// What one compressed stream format gives the decode loop the gzip and
// bzip2 engines share: the bytes a stream starts with, and a decoder for one
// stream. The loop owns the rest (streams joined end to end, trailing bytes,
// cut streams, cancelling, output), so the formats cannot drift apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Decodes one stream; its library state ends with the object.
class StreamDecoder {
public:
    enum class Status { Running, StreamEnd, Corrupt };

    struct Step {
        size_t consumed = 0;
        size_t produced = 0;
        Status status = Status::Corrupt;
    };

    virtual ~StreamDecoder() = default;
    // Decodes as far as the input and the room for output allow. It is also
    // called with no input, for output the decoder still holds.
    [[nodiscard]] virtual Step step(const uint8_t* input, size_t inputLength, uint8_t* output,
                                    size_t outputLength) = 0;
};

struct StreamCodec {
    // The bytes every stream starts with.
    std::string_view magic;
    // A decoder at the start of a stream; nothing when the library cannot
    // set one up.
    std::unique_ptr<StreamDecoder> (*open)();
};
