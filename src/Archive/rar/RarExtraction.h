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
// Taking an entry and beginning it in the extraction driver happen under one
// lock, in the archive's order (the driver holds a later entry of a file's
// name back until that file is ended), so the files made, their names and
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
#include <utility>
#include <vector>

#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/extraction/ExtractionWorkers.h"
#include "Archive/rar/RarReader.h"
#include "platform/Error.h"

class RarExtraction {
public:
    // Where each chosen archive name goes, relative to the destination;
    // found names are taken out.
    using Selection = std::map<std::string, std::string>;
    // A header's name as the entry tree shows it. The client is the reader
    // thread's, for whatever the decoder has to read of the archive first.
    using NameDecoder = std::function<std::string(const RarReader::Name&, RarReader::Client&)>;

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
        // What the listing says of the entries to extract: how many, and
        // their bytes unpacked. 0 entries: not known, and the first entries
        // stand for the rest.
        uint64_t entries = 0;
        uint64_t bytes = 0;
    };

    struct Outcome {
        // The archive could not be opened.
        bool openFailed = false;
        // Why, as RarReader::failureCause() says it ("" when it says nothing).
        std::string openCause;
        // The error one reader would have left: the last one in archive order,
        // none after a failure that stops the extraction.
        std::optional<platform::Error> error;
        // The archive asked for a password.
        bool passwordRequested = false;
    };

    // Entries read ahead to choose the readers when no listing says how
    // large the entries are: enough to tell tiny entries from large ones,
    // few enough to cost nothing beside the extraction.
    static constexpr uint64_t ProbedEntries = 128;

    // Readers for an archive, at most `available`. Every reader reads every
    // header, and the library reads the header of each entry it decodes
    // twice: where entries are too small for their decoding to outweigh
    // that, one reader alone is quicker.
    static unsigned readersFor(bool solid, uint64_t entries, uint64_t bytes, unsigned available);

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

    void work(Worker& worker);
    // The number and unpacked bytes of the first entries, up to
    // ProbedEntries, read with the first reader's client.
    std::pair<uint64_t, uint64_t> probe();
    // The entry at the reader's header, when it is the next one nobody took
    // and it is wanted, begun in the driver. An entry that began in a volume
    // before the one opened fails, naming the cause.
    std::optional<Taken> take(Worker& worker, size_t index, bool beganEarlier);
    Taken begin(RarReader& reader, size_t index, std::string name, const std::string& target);
    // Decodes a file entry into the driver and ends it; false when the
    // reader cannot go on to the next header.
    bool decode(RarReader& reader, Taken& taken, size_t index);
    // Reads the target of a link that keeps it as its data and makes the link.
    Taken beginLink(RarReader& reader, size_t index, std::string name, ExtractionDriver::Item& item);
    // Records why the library could not decode an entry; false when the
    // reader cannot go on to the next header.
    bool failDecoding(RarReader& reader, const std::string& name, int result, size_t index);
    // The error of an entry the library could not decode: a wrong or
    // missing password, or damaged data, named as such.
    static platform::Error entryError(int result, const std::string& name, bool isEncrypted);
    Outcome outcome();

    Request request_;
    ExtractionDriver& driver_;
    // The threads, and what one reader would report.
    ExtractionWorkers workers_;
    std::vector<std::unique_ptr<Worker>> readers_;

    // Guards beginning entries in the driver, the selection and nextIndex_.
    std::mutex lock_;
    // The first entry nobody has taken.
    // Changed under the lock only; read without it to pass over the entries
    // other readers took.
    std::atomic<size_t> nextIndex_ {0};
    std::atomic<bool> passwordRequested_{false};
};
