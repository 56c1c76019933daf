#pragma once
// The two 7z drivers: the list driver calls back once per entry, the
// extract driver hands entries to a sink and calls back once per written
// chunk and once per written file. Each call opens, reads and closes the
// archive; nothing survives it.

#include <cstdint>
#include <string>
#include <vector>

#include "Archive/7Z/SevenZipError.h"
#include "Archive/7Z/SevenZipSink.h"

// The record handed to the list callback.
struct Archive7ZListParameter {
    // The caller's own pointer, handed back untouched.
    void* item = nullptr;
    // The entry name, UTF-8, NUL-terminated.
    const char* filename = nullptr;
    // "YYYY-MM-DD HH:MM:SS" UTC, "" when the archive stores no time.
    const char* time = nullptr;
    uint64_t size = 0;
    // Always 0.
    uint32_t crc = 0;
    uint8_t isdir = 0;
    // The entry's index in the archive: how the extract driver finds it.
    uint32_t index = 0;
    // The stored time itself (a Windows file time) when time is not "".
    uint64_t fileTime = 0;
    // The bytes the entry takes in the archive, when hasPackedSize: only an
    // entry that fills a folder alone (or holds no data) has its own; the
    // files of a solid folder share its packed streams.
    uint64_t packedSize = 0;
    uint8_t hasPackedSize = 0;
};

// The record handed to the extract callback.
struct Archive7ZProgressParameter {
    void* item = nullptr;
    // Bytes of the chunk just written (at most ChunkSize); 0 in the per-file call.
    uint32_t size = 0;
    // The per-file call: the entry's time text ("" without one) and name;
    // nullptr in chunk calls.
    const char* time = nullptr;
    const char* despath = nullptr;
    // The entry's index in the archive, in both calls.
    uint32_t index = 0;
};

// Non-zero stops the driver, which still answers success.
using Archive7ZListCallback = int (*)(Archive7ZListParameter* parameter);
using Archive7ZProgressCallback = int (*)(Archive7ZProgressParameter* parameter);

// The largest piece of an entry written and reported at once.
inline constexpr size_t Archive7ZChunkSize = 1024000;

// Lists every entry in archive order (deletion markers excepted). 0 on
// success, 1 when the archive cannot be read; error, when given, says why.
int archive7ZList(const std::string& archivePath, Archive7ZListCallback callback, Archive7ZListParameter* parameter,
                  SevenZipError* error = nullptr);

// Extracts the entries at the given indexes, or every entry when there are
// none given, into the sink: one pass in archive order, each folder decoded
// at most once and only as far as the last chosen entry in it. A failing
// entry (unsupported method, data or CRC error, refused by the sink) does
// not stop the others; the driver then answers 1, as it does when an index
// is not an entry or the archive cannot be read. error, when given, holds
// the first failure. A callback that asks to stop ends the pass with 0.
// Folders are decoded ahead on up to a worker per core (SevenZipDecodePool)
// while the sink and the callback are called on the calling thread; what
// they see does not depend on the number of workers.
int archive7ZExtract(const std::string& archivePath, const std::vector<uint32_t>* fileIndexes, SevenZipSink& sink,
                     Archive7ZProgressCallback callback, Archive7ZProgressParameter* parameter,
                     SevenZipError* error = nullptr);
