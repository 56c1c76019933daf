#pragma once
// Writes entries strictly in the order they are added while a pool of
// workers compresses ahead of the writing: a small entry in one piece, a
// large file in blocks (ZipBlock) that join into one deflate stream. The
// writing, the failures and the progress all happen on the thread that adds
// the entries, and the archive is the same byte for byte whatever the number
// of workers (one is the plain single-threaded case).
//
// An entry that deflate does not shrink is stored: a small one as its
// worker decides, a large one written again, stored, from its file, once
// its last block shows it.
//
// Memory stays bounded: the blocks handed to the workers and not yet
// written hold at most about four blocks' input per worker, and the items
// waiting (each may hold an open file) are limited too. Adding an item
// writes earlier ones until it fits.
//
// A stop (asked before each entry and each block) ends the entry being
// written with what it has, drops everything after it, and keeps the
// workers from starting anything more.

#include "Archive/zipwriter/ZipBlock.h"
#include "Archive/zipwriter/ZipWriter.h"
#include "platform/OperationQueue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace zipcontainer {

// One item of the walk, in its place among the entries.
struct ZipQueuedItem {
    // A failure or a skip found by the walk is told when the writing gets
    // to its place, so the failures come in the order of the items.
    enum class Kind { Entry, Unreadable, Skipped };
    Kind kind = Kind::Entry;
    // The name failures give.
    std::string name;
    ZipNewFileInfo info;
    // A file's or a link's data; none for a folder.
    std::shared_ptr<ZipEntrySource> source;
};

// What the pipeline tells its owner, always on the writing thread.
class ZipEntryListener {
public:
    enum class Step { Opening, Reading, Writing, Closing };

    virtual ~ZipEntryListener() = default;
    virtual void entryFailed(Step step, const std::string& name) = 0;
    virtual void entrySkipped(const std::string& name) = 0;
    // Bytes of input written since the last call.
    virtual void inputWritten(std::uint64_t bytes) = 0;
    virtual bool stopRequested() = 0;
};

class ZipEntryPipeline {
public:
    // workers: at least one is used.
    ZipEntryPipeline(ZipWriter& writer, ZipEntryListener& listener, unsigned workers);
    // Blocks being compressed finish, those not started never do, and every
    // worker thread is joined.
    ~ZipEntryPipeline();
    ZipEntryPipeline(const ZipEntryPipeline&) = delete;
    ZipEntryPipeline& operator=(const ZipEntryPipeline&) = delete;

    // Ignored once stopped.
    void add(ZipQueuedItem item);
    // Writes every item added, unless stopped first.
    void finish();
    bool stopped() const { return stopped_; }

private:
    struct Pending;

    void handOut();
    void writeNext();
    void writeBlock(Pending& head);
    bool open(Pending& head, const ZipBlock& first);
    void endStream(Pending& head);
    bool rewriteStored(Pending& head);
    void close(Pending& head);
    void drop();
    void settleFirstBlock(Pending& head);
    void stop();

    ZipWriter& writer_;
    ZipEntryListener& listener_;
    const std::uint64_t budget_;
    const std::size_t maxItems_;
    std::deque<Pending> window_;
    // The first item in the window with blocks not handed out yet.
    std::size_t handingOut_ = 0;
    std::uint64_t bytesInFlight_ = 0;
    std::size_t blocksInFlight_ = 0;
    bool stopped_ = false;
    // Last, so it is joined before anything its blocks could point to goes.
    platform::OperationQueue workers_;
};

} // namespace zipcontainer
