#pragma once
// Writes a tar's small files on worker threads while the calling thread
// reads the archive in order.
//
// Why: a tar of many tiny files is bound by the system calls that write,
// date and close each file, not by reading; one thread doing both leaves the
// other cores idle. The reader still begins every member in the extraction
// driver in the archive's order (a file is made on the reader's thread), so
// names, replacements and errors come out as with one thread; it then hands
// a small file's bytes, copied out of the stream, to the writers, which
// write them, give the file its date and mode and end it. Large files, and
// everything that is not a file, the reader does itself.
//
// The bytes and files held for the writers are bounded; when the bound is
// reached the reader writes the oldest held file itself, so it never waits
// for a writer that could not be started. Failures are kept with the
// member's place, and error() is the one the reader alone would have left.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/extraction/ExtractionWorkers.h"
#include "platform/Error.h"

class TarFileWriters {
public:
    // Files of at most this many bytes are handed over.
    static constexpr uint64_t HandedBytes = 256 * 1024;
    // What the handed files may hold at once: their bytes, and their open
    // descriptors.
    static constexpr uint64_t HeldBytes = 4 * 1024 * 1024;
    static constexpr std::size_t HeldFiles = 64;
    // Writers at most: past these the one reader is the bound.
    static constexpr unsigned MaximumWriters = 1;

    // Writers beside the reader, out of `available` threads: none with one.
    static unsigned writersFor(unsigned available);

    explicit TarFileWriters(ExtractionDriver& driver);
    TarFileWriters(const TarFileWriters&) = delete;
    TarFileWriters& operator=(const TarFileWriters&) = delete;

    // Runs `read` on the calling thread beside `writers` writers, until it
    // returns and every file it handed over is ended; returns the error one thread
    // would have left (cancelling is left to the caller).
    [[nodiscard]] std::optional<platform::Error> run(unsigned writers, const std::function<void()>& read);

    // From the reader: the file the member at `index` began, and its bytes.
    void hand(std::size_t index, ExtractionDriver::Entry file, std::vector<uint8_t> bytes);
    // From the reader: every file handed so far is ended once this returns.
    void drain();
    // A failure at the member at `index`; `ends` ends the extraction there.
    void fail(std::size_t index, platform::Error error, bool ends);

private:
    struct Handed {
        std::size_t index;
        ExtractionDriver::Entry file;
        std::vector<uint8_t> bytes;
    };

    void writeHanded();
    void write(Handed& handed);
    // Under the lock: the oldest file held, taken out.
    Handed take(std::unique_lock<std::mutex>& guard);

    ExtractionDriver& driver_;
    ExtractionWorkers workers_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Handed> held_;
    uint64_t heldBytes_ = 0;
    // Files taken out and not yet ended.
    std::size_t writing_ = 0;
    bool readerDone_ = false;
};
