/*
 * A producer thread (produce) decodes pieces of up to 1 MiB into ready_, pausing while two pieces
 * are waiting. read takes the pieces in order and returns its emptied buffers through spare_,
 * where produce reuses them. mutex_ guards ready_, spare_, stop_, finished_ and error_; current_
 * and position_ belong to the reader alone, and left_ belongs to the producer once it runs.
 */
#include "Archive/7Z/SevenZipReadAhead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t PieceSize = 1 << 20;
// Pieces decoded but not yet read; one more is being decoded, one read.
constexpr size_t PiecesAhead = 2;

} // namespace

SevenZipReadAhead::SevenZipReadAhead(std::unique_ptr<SevenZipFolderDecoder> decoder, uint64_t limit)
    : decoder_(std::move(decoder)), left_(std::min(limit, decoder_->remaining()))
{
    try {
        // Started in the body, after every member is initialized, because the thread uses them at
        // once.
        thread_ = std::thread([this] { produce(); });
    } catch (const std::system_error&) {
        // The system has no thread to give: the folder cannot be decoded,
        // which the reader learns at its first read.
        error_ = {SevenZipErrorKind::OutOfResources, "no thread could be started to decode the 7z archive"};
        finished_ = true;
    }
}

SevenZipReadAhead::~SevenZipReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so a waiting producer sees it. A piece already being decoded is
        // finished first, since stop_ is only checked between pieces.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SevenZipReadAhead::produce()
{
    while (left_ > 0) {
        std::vector<uint8_t> piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waits while two pieces are ready, which bounds the memory used.
            changed_.wait(lock, [this] { return stop_ || ready_.size() < PiecesAhead; });
            if (stop_)
                return;
            if (!spare_.empty()) {
                piece = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // The last piece is shorter when left_ is not a multiple of 1 MiB.
        piece.resize(static_cast<size_t>(std::min<uint64_t>(left_, PieceSize)));
        // Decoded outside the lock, so the reader can take pieces meanwhile.
        const bool decoded = decoder_->read(piece.data(), piece.size());
        std::lock_guard<std::mutex> lock(mutex_);
        if (!decoded) {
            error_ = decoder_->error();
            break;
        }
        left_ -= piece.size();
        ready_.push_back(std::move(piece));
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool SevenZipReadAhead::read(uint8_t* buffer, size_t size)
{
    while (size > 0) {
        if (position_ == current_.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
            if (ready_.empty()) {
                // The producer has finished with nothing ready and no error, so the reader asked
                // for bytes past the limit.
                if (!error_)
                    error_ = {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
                return false;
            }
            // The emptied buffer goes back to the producer; the first time, current_ is still an
            // empty vector.
            spare_.push_back(std::move(current_));
            current_ = std::move(ready_.front());
            ready_.pop_front();
            position_ = 0;
            // ready_ shrank, so a producer waiting on PiecesAhead may go on.
            changed_.notify_all();
        }
        const size_t count = std::min(size, current_.size() - position_);
        std::memcpy(buffer, current_.data() + position_, count);
        buffer += count;
        size -= count;
        position_ += count;
    }
    return true;
}

SevenZipError SevenZipReadAhead::error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}
