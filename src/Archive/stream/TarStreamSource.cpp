/*
 * A decoding thread and the reader share ready_, a queue of decoded chunks, under mutex_: decode
 * fills chunks and waits on emptied_ while ChunksAhead are queued, and takeChunk moves the front
 * one into current_, returning the old buffer to spare_. readAt copies from current_ and takes
 * chunks forward; a read behind it calls start again to decode from the beginning. Without a
 * thread the reader decodes into current_'s own buffer.
 */
#include "Archive/stream/TarStreamSource.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "Archive/stream/StreamChunkSizes.h"
#include "platform/FileSystem.h"
#include "platform/Thread.h"
#include "platform/WorkerCount.h"

namespace {

constexpr size_t ChunkSize = streamchunks::Decoded;
// The decoder waits while four chunks are queued, so at most four wait beside the one in hand.
constexpr size_t ChunksAhead = 4;
// How often a reader waiting for the decoder looks at its cancel, should the
// decoder be held up where it cannot look (a read from a slow disk).
constexpr auto CancelPoll = std::chrono::milliseconds(20);

} // namespace

TarStreamSource::TarStreamSource(std::string path, const StreamCodec& codec, Progress progress, Report* finalReport)
    : archive_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), codec_(codec), progress_(std::move(progress)), finalReport_(finalReport)
{
}

TarStreamSource::~TarStreamSource()
{
    stop();
    if (finalReport_)
        *finalReport_ = {outcome_, failure_};
}

bool TarStreamSource::start()
{
    stop();
    inline_.reset();
    auto stream = std::make_unique<CompressedStream>(codec_);
    if (!archive_ || !stream->open(platform::heldPath(archive_.get()))) {
        outcome_ = Outcome::Failed;
        failure_ = CompressedStream::Failure::ReadError;
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        ready_.clear();
    }
    // The reader's cancel stops the decoder too, on its own thread or this one.
    const platform::Thread& reader = platform::Thread::current();
    stream->stopWhen([this, &reader] { return stopping_.load(std::memory_order_relaxed) || reader.isCancelled(); });
    current_ = Chunk();
    currentOffset_ = 0;
    outcome_ = Outcome::Reading;
    failure_ = CompressedStream::Failure::None;
    // With one worker allowed, or no thread to be had, the reader decodes
    // each chunk as it takes it.
    if (platform::workerCount() == 1) {
        inline_ = std::move(stream);
        return true;
    }
    // std::thread throws std::system_error when no thread can be made; the stream then stays with
    // the reader.
    try {
        thread_ = std::thread([this, stream = stream.get()] { decode(*stream); });
        decoding_ = std::move(stream);
    } catch (const std::system_error&) {
        inline_ = std::move(stream);
    }
    return true;
}

void TarStreamSource::stop()
{
    // stopping_ is set under the lock so a decoder checking its wait condition cannot miss it; the
    // stream is freed only after join, once the thread no longer uses it.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    emptied_.notify_all();
    thread_.join();
    decoding_.reset();
}

TarStreamSource::Chunk TarStreamSource::decodeChunk(CompressedStream& stream, Bytes buffer)
{
    if (!buffer)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(ChunkSize);
    Chunk chunk;
    chunk.size = stream.readFull(buffer.get(), ChunkSize);
    // Example: with 256 KiB chunks a 300 KiB stream gives a full chunk then a 44 KiB last one;
    // exactly 512 KiB gives two full chunks and an empty last one.
    chunk.last = chunk.size < ChunkSize;
    chunk.bytes = std::move(buffer);
    chunk.compressedPosition = stream.compressedPosition();
    chunk.failure = stream.failure();
    return chunk;
}

void TarStreamSource::decode(CompressedStream& stream)
{
    for (;;) {
        Bytes buffer;
        {
            std::unique_lock lock(mutex_);
            // Decoding happens outside the lock, so the reader can take queued chunks meanwhile; a
            // last chunk ends the thread.
            emptied_.wait(lock, [&] { return stopping_ || ready_.size() < ChunksAhead; });
            if (stopping_)
                return;
            if (!spare_.empty()) {
                buffer = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        Chunk chunk = decodeChunk(stream, std::move(buffer));
        const bool last = chunk.last;
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(chunk));
        }
        filled_.notify_one();
        if (last)
            return;
    }
}

bool TarStreamSource::takeChunk()
{
    if (outcome_ != Outcome::Reading)
        return false;
    if (platform::Thread::current().isCancelled()) {
        outcome_ = Outcome::Cancelled;
        return false;
    }
    const uint64_t nextOffset = currentOffset_ + current_.size;
    if (inline_) {
        current_ = decodeChunk(*inline_, std::move(current_.bytes));
    } else {
        {
            std::unique_lock lock(mutex_);
            while (ready_.empty()) {
                if (platform::Thread::current().isCancelled()) {
                    outcome_ = Outcome::Cancelled;
                    return false;
                }
                // A timed wait lets a cancel be seen even when the decoder pushes nothing.
                filled_.wait_for(lock, CancelPoll);
            }
            if (current_.bytes)
                spare_.push_back(std::move(current_.bytes));
            current_ = std::move(ready_.front());
            ready_.pop_front();
        }
        emptied_.notify_one();
    }
    currentOffset_ = nextOffset;
    if (progress_)
        progress_(current_.size, current_.compressedPosition);
    // Stopped comes from the stopWhen check, a cancel or stop(), so it is reported as Cancelled,
    // not Failed.
    if (current_.last) {
        failure_ = current_.failure;
        outcome_ = failure_ == CompressedStream::Failure::None      ? Outcome::Ended
                   : failure_ == CompressedStream::Failure::Stopped ? Outcome::Cancelled
                                                                    : Outcome::Failed;
    }
    return true;
}

std::optional<size_t> TarStreamSource::readAt(uint64_t offset, uint8_t* buffer, size_t length)
{
    // Behind the chunk in hand: decoded again from the start.
    if (offset < currentOffset_ && !start())
        return std::nullopt;
    size_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        const uint64_t end = currentOffset_ + current_.size;
        // Example: a chunk at 262144 of 262144 bytes and a read of 1000 at 524000: 288 bytes come
        // from it, takeChunk brings the next, and the other 712 come from its start.
        if (at >= currentOffset_ && at < end) {
            const size_t start = static_cast<size_t>(at - currentOffset_);
            const size_t count = std::min(length - done, current_.size - start);
            std::memcpy(buffer + done, current_.bytes.get() + start, count);
            done += count;
            continue;
        }
        if (!takeChunk())
            break;
    }
    // A short count means the stream ended; a failure or cancel gives nothing even after bytes
    // were copied.
    if (outcome_ == Outcome::Failed || outcome_ == Outcome::Cancelled)
        return std::nullopt;
    return done;
}

std::optional<uint64_t> TarStreamSource::size() const
{
    // The total is known only once the last chunk is in hand: its start plus its size.
    if (outcome_ != Outcome::Ended)
        return std::nullopt;
    return currentOffset_ + current_.size;
}
