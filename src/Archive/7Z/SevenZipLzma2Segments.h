#pragma once
// Where an LZMA2 stream may be cut into pieces that decode on their own: a
// chunk that resets the dictionary (and so brings new properties) owes
// nothing to the chunks before it. Encoders that compress on several
// threads start every block that way, so such a stream decodes on several
// threads too.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A run of whole chunks that begins with a dictionary reset.
struct SevenZipLzma2Segment {
    // Where its chunks lie in the archive file (the end mark excluded).
    uint64_t packOffset = 0;
    uint64_t packSize = 0;
    // Where its output lies in the stream's output.
    uint64_t unpackOffset = 0;
    uint64_t unpackSize = 0;
};

class SevenZipLzma2Segments {
public:
    // Reads the chunk headers of the LZMA2 stream at [offset, offset + size)
    // of the archive, and joins the runs between dictionary resets into
    // segments of at least `minimum` output bytes and `minimumPack` bytes of
    // the archive (but the last): a header may claim 2 MiB of output for one
    // byte, so only the packed bytes bound how many segments a stream of a
    // given size can make. Nothing
    // when the headers do not plainly hold together (no end mark, a chunk
    // past the stream, a first chunk without a reset, an output other than
    // unpackSize, a read error): such a stream is decoded whole, which
    // reports its fault where it always did. Nothing either once cancelled
    // answers true, which it is asked before each read: a stream of tiny
    // chunks has millions of headers.
    static std::optional<std::vector<SevenZipLzma2Segment>> find(int fd, uint64_t offset, uint64_t size,
                                                                 uint64_t unpackSize, uint64_t minimum,
                                                                 uint64_t minimumPack,
                                                                 const std::function<bool()>& cancelled = {});
};
