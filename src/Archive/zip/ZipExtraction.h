#pragma once
// Extracts the entries of a zip archive, or chosen ones, with up to a worker
// per core (platform::workerCount()).
//
// Entries of a zip are independent: each worker takes the next entries
// nobody has taken (about a mebibyte of data at a time, so the lock is not
// handed over for every small file), then inflates, decrypts and checks
// each into its own file, reading the archive at the entry's own offsets.
// What has to stay in the order of the walk happens under one lock: moving
// the walk on, opening the entry (its local header, the password check) and
// making its folder, link or file (a link's target is read there: a later
// entry may lie below it). Ending a file needs no lock: the extraction
// driver holds back a later entry of its name, or below it, until it is
// ended, and a worker whose own files hold such an entry back writes them
// first. The files, names, dates, modes and the error left are therefore
// those of one worker going through the entries; only the inflating,
// checking and writing run side by side, and one worker is the same code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/extraction/ExtractionWorkers.h"
#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipResult.h"
#include "platform/Error.h"

namespace zipcontainer {
class ZipDataReader;
class ZipReader;
} // namespace zipcontainer

class ZipExtraction {
public:
    // Where the walk is, at one of the entries it goes through.
    struct Step {
        enum class Kind {
            // An entry to extract, the reader's current one.
            Entry,
            // An entry never extracted.
            Skip,
            // An entry that cannot be extracted, for the reason given; the
            // walk goes on.
            Refused,
            // No entry is left.
            End,
            // The archive cannot be walked on (error 4).
            Failed,
        };
        Kind kind = Kind::End;
        // Where the entry goes below the destination.
        std::string name;
        bool isFolder = false;
        zipcontainer::ZipFileInfo info;
        // Why a refused entry is not extracted.
        std::optional<platform::Error> refusal;
    };
    // Moves the reader to the walk's entry at `index`, asked for 0, 1, 2...
    // in turn, under the lock.
    using Walk = std::function<Step(std::size_t index)>;
    // A link's target bytes as text.
    using TextDecoder = std::function<std::string(const std::uint8_t* bytes, std::size_t length)>;

    struct Request {
        zipcontainer::ZipReader& reader;
        const std::string& password;
        Walk walk;
        TextDecoder decodeText;
        // The most entries the walk can give: no more workers than that.
        std::size_t entries = 0;
        // The archive bytes those entries take, about: small entries get
        // fewer workers.
        std::uint64_t bytes = 0;
    };

    // Entries are begun and ended in the driver; the reader stays open and
    // both outlive the extraction.
    ZipExtraction(Request request, ExtractionDriver& driver);
    ZipExtraction(const ZipExtraction&) = delete;
    ZipExtraction& operator=(const ZipExtraction&) = delete;

    // How many workers the entries gain from, at most `available`. Making a
    // file happens under the lock; only writing its data runs beside the
    // others, and for small files more workers than that part keeps busy
    // only wait for the lock and the folders' own locks, which costs.
    static unsigned workersFor(std::size_t entries, std::uint64_t bytes, unsigned available);

    // The error one worker would have left: the last one in the walk's
    // order, or the failure that ended the walk. The driver has left each
    // failure on the engine as it happened.
    [[nodiscard]] std::optional<platform::Error> run();

private:
    // A file taken under the lock, whose data a worker is to write.
    struct Taken;

    void work(std::vector<std::uint8_t>& buffer);
    // Under the lock: the entry at `index` begun, when it wants its data
    // written. The worker's batch is written first when the entry may
    // depend on one of its files.
    std::optional<Taken> take(std::size_t index, std::vector<Taken>& batch, std::vector<std::uint8_t>& buffer);
    // Under the lock: a symbolic link, made from the target its data holds.
    void makeLink(std::size_t index, ExtractionDriver::Item& item, zipcontainer::ZipDataReader& data,
                  const zipcontainer::ZipFileInfo& info);
    // Writes and ends the files taken, in order, and lets go of them.
    void writeAll(std::vector<Taken>& batch, std::vector<std::uint8_t>& buffer);
    // Writes the entry's data and ends it.
    void write(Taken& taken, std::vector<std::uint8_t>& buffer);
    // Keeps the failure the driver met at the entry, if any.
    void noteFailure(std::size_t index, const ExtractionDriver::Entry& entry);
    // The entry's data failed: the error names the cause the reader met.
    void failEntry(std::size_t index, const std::string& name, zipcontainer::ZipResult result, std::uint16_t method);

    Request request_;
    ExtractionDriver& driver_;
    ExtractionWorkers workers_;
    // Guards the reader, the walk, nextIndex_ and beginning entries in the
    // driver.
    std::mutex lock_;
    // The first entry of the walk nobody has taken.
    std::size_t nextIndex_ = 0;
    // The most files a worker takes at once.
    std::size_t batchEntries_ = 1;
};
