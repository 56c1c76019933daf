/*
 * Keeps a window of queued items in archive order and hands their blocks to the workers within a
 * byte budget. It writes the head item once its blocks are done, so the archive's order does not
 * depend on which worker finishes first. add() writes heads until the new item's blocks are all
 * handed out and the window fits its item limit; finish() drains the rest. A stop ends the entry
 * already open, discards the rest and makes later calls do nothing.
 */
#include "Archive/zipwriter/ZipEntryPipeline.h"

#include "Archive/zip/ZipFormat.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace zipcontainer {

using namespace ZipFormat;

namespace {

constexpr std::uint64_t BlocksPerWorker = 4;
constexpr std::size_t ItemsPerWorker = 32;
// Each item waiting may hold an open file.
constexpr std::size_t MaxItems = 256;
constexpr std::size_t RewriteChunk = 256 * 1024;

// A final empty block: ends a deflate stream whose blocks so far each ended
// on a byte boundary.
constexpr std::uint8_t EmptyFinalBlock[] = { 0x03, 0x00 };

} // namespace

struct ZipEntryPipeline::Pending {
    ZipQueuedItem item;
    std::uint64_t blockCount = 0;
    // The next block to hand to the workers.
    std::uint64_t nextBlock = 0;
    // Handed out and not written yet, in order.
    std::deque<std::shared_ptr<ZipBlock>> blocks;
    bool opened = false;
    std::uint16_t method = MethodDeflated;
    // The last block written ended the deflate stream.
    bool streamEnded = false;
    std::uint64_t input = 0;
    std::uint64_t output = 0;
};

// Example with 4 workers: the budget is 4 × 4 × 1 MiB = 16 MiB of block input in flight, and the
// window holds at most min(256, 32 × 4) = 128 items; zero workers counts as one.
ZipEntryPipeline::ZipEntryPipeline(ZipWriter& writer, ZipEntryListener& listener, unsigned workers)
    : writer_(writer), listener_(listener), budget_(BlocksPerWorker * std::max(workers, 1u) * ZipBlockSize),
      maxItems_(std::min(MaxItems, ItemsPerWorker * std::max(workers, 1u)))
{
    workers_.setMaxConcurrentOperationCount(static_cast<int>(std::max(workers, 1u)));
}

ZipEntryPipeline::~ZipEntryPipeline()
{
    workers_.cancelAllOperations();
}

void ZipEntryPipeline::add(ZipQueuedItem item)
{
    if (stopped_)
        return;
    Pending pending;
    if (item.source) {
        const std::uint64_t size = item.source->size;
        // Example: a 2.5 MiB file gives 3 blocks, and any file up to 1 MiB, an empty one included,
        // gives one whole block; an item without a source gets none.
        pending.blockCount = size <= ZipBlockSize ? 1 : (size + ZipBlockSize - 1) / ZipBlockSize;
    }
    pending.item = std::move(item);
    window_.push_back(std::move(pending));
    handOut();
    // Write until the new item's blocks are all handed out and the window
    // has room: the workers then have all they may have.
    while (!stopped_ && !window_.empty() && (window_.size() > maxItems_ || handingOut_ < window_.size()))
        writeNext();
}

void ZipEntryPipeline::finish()
{
    while (!stopped_ && !window_.empty())
        writeNext();
}

void ZipEntryPipeline::handOut()
{
    // handingOut_ is the index of the first window item whose blocks are not all handed out; the
    // items before it need nothing more from here.
    for (; handingOut_ < window_.size(); ++handingOut_) {
        Pending& pending = window_[handingOut_];
        const std::uint64_t size = pending.item.source ? pending.item.source->size : 0;
        for (; pending.nextBlock < pending.blockCount; ++pending.nextBlock) {
            const std::uint64_t offset = pending.nextBlock * ZipBlockSize;
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, ZipBlockSize));
            // The budget is checked only while something is in flight, so handing out never stops
            // with no block given to the workers.
            if (blocksInFlight_ > 0 && bytesInFlight_ + length > budget_)
                return;
            auto block = std::make_shared<ZipBlock>();
            block->source = pending.item.source;
            block->offset = offset;
            block->length = length;
            block->whole = pending.blockCount == 1;
            block->last = pending.nextBlock + 1 == pending.blockCount;
            pending.blocks.push_back(block);
            bytesInFlight_ += length;
            ++blocksInFlight_;
            try {
                workers_.addOperation([block] { block->compress(); });
            } catch (const std::system_error&) {
                // Not a thread to be had: this one does the work.
                block->compress();
            }
        }
    }
}

void ZipEntryPipeline::writeNext()
{
    Pending& head = window_.front();
    // A stop leaves alone what has not begun, and ends what has.
    if (listener_.stopRequested()) {
        if (head.opened) {
            endStream(head);
            close(head);
        }
        stop();
        return;
    }
    switch (head.item.kind) {
    case ZipQueuedItem::Kind::Unreadable:
        listener_.entryFailed(ZipEntryListener::Step::Reading, head.item.name);
        drop();
        break;
    case ZipQueuedItem::Kind::Skipped:
        listener_.entrySkipped(head.item.name);
        drop();
        break;
    case ZipQueuedItem::Kind::Entry:
        // A folder has no data, so it is opened and closed at once without blocks.
        if (head.item.source) {
            writeBlock(head);
        } else if (writer_.openNewFile(head.item.info) != ZipResult::Ok) {
            listener_.entryFailed(ZipEntryListener::Step::Opening, head.item.name);
            drop();
        } else {
            close(head);
        }
        break;
    }
    handOut();
}

void ZipEntryPipeline::writeBlock(Pending& head)
{
    if (head.blocks.empty())
        handOut();
    const std::shared_ptr<ZipBlock> block = head.blocks.front();
    block->waitUntilDone();
    // The method and the AES keys are known only from the first block: it is stored when a whole
    // entry did not shrink, and the keys are the ones that block made.
    if (!head.opened && !open(head, *block)) {
        listener_.entryFailed(ZipEntryListener::Step::Opening, head.item.name);
        drop();
        return;
    }
    // A failed block still leaves a complete stream: endStream appends an empty final block when
    // the deflate stream is still open.
    if (block->readFailed || block->deflateFailed) {
        endStream(head);
        listener_.entryFailed(block->readFailed ? ZipEntryListener::Step::Reading : ZipEntryListener::Step::Writing,
                              head.item.name);
        close(head);
        return;
    }
    if (writer_.writeCompressedInFile(block->data.data(), block->data.size(), block->crc, block->inputLength) !=
        ZipResult::Ok) {
        listener_.entryFailed(ZipEntryListener::Step::Writing, head.item.name);
        close(head);
        return;
    }
    listener_.inputWritten(block->inputLength);
    head.input += block->inputLength;
    head.output += block->data.size();
    // Example: a 3-block file ends its stream at block 3, or earlier at a block whose read came up
    // short because the file shrank.
    head.streamEnded = block->last || block->ended;
    settleFirstBlock(head);
    if (!head.streamEnded)
        return;
    // For a multi-block entry, the totals decide: when output is not smaller than input, the entry
    // is written again as stored.
    if (head.method == MethodDeflated && head.output >= head.input && !rewriteStored(head)) {
        drop();
        return;
    }
    close(head);
}

bool ZipEntryPipeline::open(Pending& head, const ZipBlock& first)
{
    ZipNewFileInfo info = head.item.info;
    info.dataIsCompressed = true;
    info.method = first.stored ? MethodStored : MethodDeflated;
    info.aesKeys = first.keys;
    head.method = info.method;
    head.opened = writer_.openNewFile(info) == ZipResult::Ok;
    return head.opened;
}

void ZipEntryPipeline::endStream(Pending& head)
{
    // Only an open deflate stream needs the closing block; a stored entry or a finished stream
    // gets nothing, and the empty block is passed with no input length.
    if (head.method == MethodDeflated && !head.streamEnded) {
        std::uint8_t end[sizeof EmptyFinalBlock];
        std::copy(std::begin(EmptyFinalBlock), std::end(EmptyFinalBlock), end);
        head.streamEnded = writer_.writeCompressedInFile(end, sizeof end, 0, 0) == ZipResult::Ok;
    }
}

// Deflate did not shrink the file: the entry is written again, stored,
// from the file, as much of it as the blocks held.
bool ZipEntryPipeline::rewriteStored(Pending& head)
{
    ZipNewFileInfo info = head.item.info;
    info.method = MethodStored;
    // The deflated data already written is abandoned before the same entry is opened again as
    // stored.
    if (writer_.abandonFile() != ZipResult::Ok || writer_.openNewFile(info) != ZipResult::Ok) {
        listener_.entryFailed(ZipEntryListener::Step::Opening, head.item.name);
        return false;
    }
    head.method = MethodStored;
    const int file = head.item.source->file.get();
    std::vector<std::uint8_t> buffer(RewriteChunk);
    // This copies up to head.input bytes, which is what the blocks read, from offset 0 in 256 KiB
    // chunks; a stop, end of file or a failure ends the copy early.
    for (std::uint64_t done = 0; done < head.input && !listener_.stopRequested();) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(head.input - done, buffer.size()));
        const auto got = platform::readAllAt(file, buffer.data(), want, done);
        if (!got)
            listener_.entryFailed(ZipEntryListener::Step::Reading, head.item.name);
        if (!got || *got == 0)
            break;
        if (writer_.writeInFile(buffer.data(), *got) != ZipResult::Ok) {
            listener_.entryFailed(ZipEntryListener::Step::Writing, head.item.name);
            break;
        }
        done += *got;
    }
    return true;
}

void ZipEntryPipeline::close(Pending& head)
{
    if (writer_.closeFile() != ZipResult::Ok)
        listener_.entryFailed(ZipEntryListener::Step::Closing, head.item.name);
    drop();
}

// The head goes, once the workers are done with its blocks.
void ZipEntryPipeline::drop()
{
    Pending& head = window_.front();
    // Each block still handed out for the head is waited for, and its bytes go back to the budget
    // before the head leaves.
    while (!head.blocks.empty()) {
        head.blocks.front()->waitUntilDone();
        settleFirstBlock(head);
    }
    window_.pop_front();
    // The items behind the head shift down by one, so the hand-out index follows them.
    if (handingOut_ > 0)
        --handingOut_;
}

void ZipEntryPipeline::settleFirstBlock(Pending& head)
{
    bytesInFlight_ -= head.blocks.front()->length;
    --blocksInFlight_;
    head.blocks.pop_front();
}

void ZipEntryPipeline::stop()
{
    // After a stop, queued work not yet started is cancelled and the counters reset; add() and
    // finish() then do nothing.
    stopped_ = true;
    workers_.cancelAllOperations();
    window_.clear();
    handingOut_ = 0;
    bytesInFlight_ = 0;
    blocksInFlight_ = 0;
}

} // namespace zipcontainer
