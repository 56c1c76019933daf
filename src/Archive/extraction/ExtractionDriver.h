#pragma once
// The one extraction walk every engine feeds. An engine walks its entries and
// streams their bytes; the driver does the rest the same way for every
// format: which entries a chosen node stands for and the names they get,
// the safe writer, which dates and modes are given, progress, cancel
// polling, and the error each failure leaves on the engine.
//
// For each entry the engine calls begin() with what the archive says of it,
// then, when the entry wants data, write() (or skip(), for a hole) for each
// piece of its bytes, then end(). finish() gives the folders their dates
// once everything is written.
//
// Errors go to the engine as they happen, a later one replacing an earlier
// one: a writer failure (a folder that cannot be made, a name in the way, a
// date or mode that cannot be set, a failed write) is error 5 with the
// entry's name and why, whatever the format; cancelling is error 100. A
// destination that fails every entry alike stops the extraction with one
// error naming it (isStopped).
//
// Engines that extract several entries at once begin them one at a time, in
// the archive's order, and write and end them on several threads: begin()
// and finish() need the caller's exclusion, write(), skip() and end() do
// not. Progress from other threads waits for flushProgress() on the caller's.
//
// A later entry of the name of a file another thread is writing, or below
// it, waits in begin() until that file is ended (BegunFiles), and so comes
// out as it would after one thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Archive/extraction/BegunFiles.h"
#include "confined/ExtractionFile.h"
#include "confined/ExtractionWriter.h"
#include "platform/Error.h"

class ArchiveBase;
class ZipEntry;
enum class ArchiveCause;
namespace platform {
class Thread;
}

class ExtractionDriver {
public:
    using Date = DateTime;

    // A hard link names an earlier entry's file (linkTarget, as the archive
    // names it) and shares its data, date and mode.
    enum class Kind { File, Folder, SymbolicLink, HardLink, Fifo };

    // One entry as the archive describes it.
    struct Item {
        // Where it goes below the destination (confined by the writer).
        std::string name;
        Kind kind = Kind::File;
        std::optional<Date> date;
        // Permission bits, when the archive keeps them.
        std::optional<uint32_t> mode;
        // The bytes a file declares; writing more or fewer fails it.
        uint64_t size = 0;
        // What a symbolic link points to; the entry a hard link names.
        std::string linkTarget;
    };

    // Where the formats differ on purpose.
    struct Rules {
        // Folders get their stored dates even when the engine is told not
        // to keep dates.
        bool folderDatesAlways = false;
        // A cancelled extraction keeps the part of the file written so far,
        // with its date and mode.
        bool keepPartialFileOnCancel = false;
        // Cancelling leaves error 100 on the engine.
        bool cancelIsAnError = true;
        // Every piece written is reported at once, instead of once more than
        // the engine's progress threshold has gathered.
        bool reportsEveryPiece = false;
    };

    // A file below a chosen node and the name it gets.
    struct Chosen {
        const ZipEntry* entry;
        std::string name;
    };

    class Entry;

    // Makes the destination folder when it is missing.
    ExtractionDriver(ArchiveBase& engine, const std::string& destination, Rules rules);
    ~ExtractionDriver();
    ExtractionDriver(const ExtractionDriver&) = delete;
    ExtractionDriver& operator=(const ExtractionDriver&) = delete;

    // The entries a chosen node stands for (the node itself, or every entry
    // below it), named relative to the node's folder; the node's folders
    // are made here, with their dates. Listed folders come too, before what
    // they hold: the engine begins them as in a whole extraction, so they
    // get their stored modes the same way.
    std::vector<Chosen> choose(const ZipEntry& node);

    // Makes a folder or a link at once, or opens a file for the entry's data.
    // A failure is recorded and the entry takes no data.
    [[nodiscard]] Entry begin(const Item& item);

    // Whether a file this thread began and has not ended stands at the
    // name's place or above it. begin() waits only for other threads' files:
    // a thread holding several files at once ends that one first.
    [[nodiscard]] bool isBegunHere(const std::string& name);

    // Whether the caller's thread was cancelled; records it when it was.
    [[nodiscard]] bool isCancelled();
    // Whether the destination failed in a way every later entry would
    // meet too (it refuses us, its file system is full or read-only): its
    // one error, naming the destination and why, is the engine's, and
    // nothing later replaces it.
    [[nodiscard]] bool isStopped() const { return stopped_.load(); }
    // Whether the engine is to stop extracting: cancelled or stopped.
    [[nodiscard]] bool shouldStop() { return isStopped() || isCancelled(); }
    // The error the destination stopped the extraction with.
    [[nodiscard]] std::optional<platform::Error> stopError();
    // An engine's own failure: the archive cannot be read on (4), or an
    // entry's data failed (5, with the entry's file name).
    void fail(platform::Error error);
    void failArchive();
    void failArchive(ArchiveCause cause);
    void failEntry(const std::string& name);

    // Bytes written, for the engine's progress receiver.
    void progress(uint64_t bytes);
    void flushProgress();

    // Gives the folders their dates and modes, and reports the progress
    // still held. A failure is recorded unless another came first.
    void finish();

private:
    friend class Entry;

    bool keepsDates(Kind kind) const;
    void record(platform::Error error);
    // After a failure of the writer, under begin()'s exclusion: stops the
    // extraction when the writer found the destination failed.
    void checkWriter();
    // After a failure of a file's data, on any thread: stops the extraction
    // when the system's error fails every file alike (a full disk).
    void checkSystemError(int systemError);
    void stop(const platform::Error& failure);

    ArchiveBase& engine_;
    ExtractionWriter writer_;
    Rules rules_;
    platform::Thread& owner_;
    std::thread::id ownerId_;
    std::mutex errorLock_;
    std::atomic<uint64_t> pendingProgress_{0};
    bool cancelRecorded_ = false;
    std::atomic<bool> stopped_{false};
    std::optional<platform::Error> stopError_;
    BegunFiles begun_;
};

// One entry being extracted.
class ExtractionDriver::Entry {
public:
    Entry(Entry&&) noexcept = default;
    Entry& operator=(Entry&&) noexcept = default;
    // An entry neither ended nor finished is abandoned: its file goes.
    ~Entry() = default;

    // The engine is to hand over the entry's bytes.
    bool wantsData() const { return file_.isOpen(); }
    // False when the engine is to stop feeding this entry: a failed write
    // (recorded) or a cancelled thread.
    [[nodiscard]] bool write(const void* data, size_t length);
    [[nodiscard]] bool skip(uint64_t length);
    // ok is false when the entry's data failed (the engine records why):
    // its file goes, unless the extraction was cancelled and the rules keep
    // partial files. Otherwise the file is kept and given its date and mode.
    void end(bool ok = true);
    // The failure this entry met in the writer, if any.
    const std::optional<platform::Error>& error() const { return error_; }

private:
    friend class ExtractionDriver;
    Entry(ExtractionDriver& driver, const Item& item);

    bool failed(std::optional<platform::Error> error);

    void endFile(bool ok);

    ExtractionDriver* driver_;
    Kind kind_;
    std::optional<Date> date_;
    std::optional<uint32_t> mode_;
    // Ends after the file is gone or kept: members go in reverse order.
    BegunFiles::Mark mark_;
    ExtractionFile file_;
    std::optional<platform::Error> error_;
};
