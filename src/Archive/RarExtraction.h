#pragma once
// Extracts a rar archive, or chosen entries of it, with several readers at
// once when the archive is not solid.
//
// Why: the library decodes on the calling thread only, and on an archive
// with quick-open data it re-reads its copy of the headers after every
// decoded entry, at a cost growing with the entry's place in the archive;
// one reader is therefore slow on large archives. Each reader here walks all
// the headers, takes the next entry nobody has taken and passes over the
// others (cheap: nothing is decoded). A solid archive can only be decoded
// in order, by one reader.
//
// Taking an entry and beginning or ending it in the extraction driver happen
// under one lock, in the archive's order, so the files made, their names and
// the error left at the end are those of one reader going through the
// archive (except that after a failure that ends the extraction, entries past
// it may already be written); only the decoding and the writing run side by
// side. Progress reaches the engine on the calling thread, and cancelling the
// calling thread stops every reader.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/ExtractionDriver.h"
#include "Archive/RarReader.h"
#include "platform/Error.h"

namespace platform {
class Thread;
}

class RarExtraction {
public:
    // Where each chosen archive name goes, relative to the destination;
    // found names are taken out.
    using Selection = std::map<std::string, std::string>;
    // A header's name as the entry tree shows it.
    using NameDecoder = std::function<std::string(const RarReader::Name&)>;

    // Readers at most: each holds the library's decoding window (up to the
    // archive's dictionary size), so more cost memory for little gain.
    static constexpr unsigned MaximumReaders = 4;

    struct Request {
        std::string archivePath;
        // Wiped when the extraction is done.
        std::string password;
        NameDecoder decodeName;
        // Null: every entry.
        Selection* selection = nullptr;
    };

    struct Outcome {
        // The archive could not be opened.
        bool openFailed = false;
        // The error one reader would have left: the last one in archive order,
        // none after a failure that stops the extraction.
        std::optional<platform::Error> error;
        // The archive asked for a password.
        bool passwordRequested = false;
    };

    // The key of an archive name in a Selection: no slash at either end.
    static std::string selectionKey(std::string_view name);

    // Entries are begun and ended in the driver, which must outlive the
    // extraction.
    RarExtraction(Request request, ExtractionDriver& driver);
    ~RarExtraction();
    RarExtraction(const RarExtraction&) = delete;
    RarExtraction& operator=(const RarExtraction&) = delete;

    [[nodiscard]] Outcome run();

private:
    class Worker;
    // What a reader took under the lock: an entry begun in the driver, which
    // may want the data decoded.
    struct Taken;
    // An error met at an entry.
    struct Failure {
        size_t index;
        platform::Error error;
    };

    void work(Worker& worker);
    // The entry at the reader's header, when it is the next one nobody took
    // and it is wanted, begun in the driver.
    std::optional<Taken> take(RarReader& reader, size_t index);
    Taken begin(RarReader& reader, size_t index, std::string name, const std::string& target);
    // Decodes a file entry into the driver and ends it; false when the
    // reader cannot go on to the next header.
    bool decode(RarReader& reader, Taken& taken, size_t index);
    // Records a failure at the entry, unless the extraction was stopped
    // before it (its readers then fail for that reason); `ends` ends the
    // extraction there.
    void fail(size_t index, platform::Error error, bool ends);
    // Under the lock: an entry failed, the extraction goes on.
    void record(size_t index, platform::Error error);
    bool isStopped(size_t index) const;
    Outcome outcome();

    Request request_;
    ExtractionDriver& driver_;
    platform::Thread& owner_;
    std::vector<std::unique_ptr<Worker>> workers_;

    // Guards beginning and ending entries in the driver, the selection,
    // nextIndex_ and the failures.
    std::mutex lock_;
    // The first entry nobody has taken.
    size_t nextIndex_ = 0;
    // What one reader would report: the failure that ended the extraction,
    // else the one at the latest entry. Readers meet entries out of order,
    // so the entry's place decides, not the time.
    std::optional<Failure> endingFailure_;
    std::optional<Failure> latestFailure_;
    // Entries from this one on are left alone.
    std::atomic<size_t> endIndex_;
    std::atomic<bool> passwordRequested_{false};
};
