#pragma once
// The tar archive inside a compressed file, decoded while it is read: a
// thread of its own decodes a few chunks ahead of the reader (as a
// decompressor piped into tar would), and the reader takes them in order and
// drops them once passed, so neither memory nor disk grows with the
// archive. A read behind the chunk in hand decodes again from the start.
//
// A decoding failure or a cancel of the reading thread makes reads fail;
// failure() then says which. The decoder looks at the reader's cancel
// between its steps, and the reader while it waits, so a cancel is seen at
// once even while the stream gives no bytes (thousands of empty members).
// With one worker allowed (platform::workerCount), or where no thread can be
// started, the reader decodes each chunk itself as it takes it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Archive/stream/CompressedStream.h"
#include "Archive/tar/TarSource.h"
#include "platform/UniqueFd.h"

class TarStreamSource final : public TarSource {
public:
    // Called on the reading thread as chunks are taken: the decoded bytes
    // taken, and the compressed position reached.
    using Progress = std::function<void(uint64_t decodedBytes, uint64_t compressedPosition)>;
    enum class Outcome { Reading, Ended, Failed, Cancelled };
    struct Report {
        Outcome outcome = Outcome::Reading;
        // Why decoding failed, when it did.
        CompressedStream::Failure failure = CompressedStream::Failure::None;
    };

    // The reader that takes the source owns it: how the reading ended is
    // written to `finalReport`, when given, as the source goes.
    TarStreamSource(std::string path, const StreamCodec& codec, Progress progress = {},
                    Report* finalReport = nullptr);
    // Stops the decoding thread.
    ~TarStreamSource() override;
    TarStreamSource(const TarStreamSource&) = delete;
    TarStreamSource& operator=(const TarStreamSource&) = delete;

    // False when the file cannot be opened.
    [[nodiscard]] bool start();

    std::optional<size_t> readAt(uint64_t offset, uint8_t* buffer, size_t length) override;
    std::optional<uint64_t> size() const override;

    Outcome outcome() const { return outcome_; }
    // Why decoding failed, when it did.
    CompressedStream::Failure failure() const { return failure_; }

private:
    // A chunk's room, left unset until decoded into: setting 256 KiB first
    // would cost a short stream more than decoding it.
    using Bytes = std::unique_ptr<uint8_t[]>;
    struct Chunk {
        Bytes bytes;
        // The bytes decoded into it.
        size_t size = 0;
        uint64_t compressedPosition = 0;
        // The last chunk: the stream ended, or failed, after it.
        bool last = false;
        CompressedStream::Failure failure = CompressedStream::Failure::None;
    };

    // The next chunk of the stream, in the buffer given.
    static Chunk decodeChunk(CompressedStream& stream, Bytes buffer);
    // The decoding thread's loop.
    void decode(CompressedStream& stream);
    void stop();
    // Makes the next chunk the one in hand; false when there is none.
    bool takeChunk();

    // The archive, opened once: a decode begun again from the start reads
    // the same file through it, whatever its name names by then.
    const platform::UniqueFd archive_;
    const StreamCodec& codec_;
    const Progress progress_;
    Report* const finalReport_;

    std::thread thread_;
    // The stream the thread decodes, or the reader itself when no thread
    // could be started.
    std::unique_ptr<CompressedStream> decoding_;
    std::unique_ptr<CompressedStream> inline_;
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable emptied_;
    std::deque<Chunk> ready_;
    // Buffers handed back for the decoder to fill again.
    std::vector<Bytes> spare_;
    // Read by the decoder between its steps too, without the lock.
    std::atomic<bool> stopping_ = false;

    // The reading side.
    Chunk current_;
    // The decoded offset at which the chunk in hand starts.
    uint64_t currentOffset_ = 0;
    Outcome outcome_ = Outcome::Reading;
    CompressedStream::Failure failure_ = CompressedStream::Failure::None;
};
