#pragma once
// How the decode pool splits a folder into jobs: whole, or, for a large
// folder whose LZMA2 stream restarts its dictionary now and then
// (SevenZipLzma2Segments), as runs of that stream, with the branch and
// delta filters standing on it applied afterwards, in order. Runs are sized
// to the folder's dictionary, so a stream made with a small one is cut
// finely and its pieces need little memory to wait in.

#include <cstdint>
#include <functional>
#include <vector>

#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipLzmaStream.h"

// Work one decoder does from start to end.
struct SevenZipDecodeJob {
    uint32_t folder = 0;
    // A whole folder, or a run of its LZMA2 stream.
    bool whole = true;
    uint64_t packOffset = 0;
    uint64_t packSize = 0;
    // Where its output starts in the folder's LZMA2 stream.
    uint64_t unpackOffset = 0;
    // The LZMA2 coder's; the database's, which outlives the job.
    const std::vector<uint8_t>* properties = nullptr;
    // The bytes it puts out.
    uint64_t size = 0;
};

struct SevenZipFolderPlan {
    uint32_t folder = 0;
    uint64_t limit = 0;
    // The LZMA2 stream is cut; these filters, outermost first, stand on it.
    bool segmented = false;
    std::vector<SevenZipFilterSpec> filters;
    uint64_t streamSize = 0;
    std::vector<SevenZipDecodeJob> jobs;
};

class SevenZipDecodePlanner {
public:
    // Which LZMA2 streams are cut into jobs: none (for one worker); those
    // of two jobs or more, when other folders keep the other workers busy;
    // or any longer than one job, when the stream is all there is to share
    // out. A multi-threaded writer restarts its dictionary every job's
    // length, so a stream of one and a half jobs is two.
    enum class Cutting { None, LongStreams, AnyStream };

    // The descriptor and the database stay the caller's.
    SevenZipDecodePlanner(int fd, const SevenZipDatabase& database, Cutting cutting);

    // What decoding the folder's first `limit` bytes may take, known
    // without reading the archive.
    struct Estimate {
        // About what one decoder costs, mostly its dictionaries.
        uint64_t memory = 0;
        // The most output one job holds, about.
        uint64_t largestJob = 0;
        uint64_t jobs = 1;
    };
    Estimate estimate(uint32_t folder, uint64_t limit) const;

    // Reads the chunk headers of a stream worth cutting, unless cancelled
    // answers true first (the folder is then planned whole).
    SevenZipFolderPlan plan(uint32_t folder, uint64_t limit, const std::function<bool()>& cancelled) const;

private:
    struct Chain;
    // The filters over an LZMA2 coder that reads the folder's one packed
    // stream, when that is all the folder is and the stream is long enough
    // to cut; nothing otherwise.
    bool chain(const SevenZipFolder& folder, Chain& found) const;
    uint64_t segmentBytes(const SevenZipCoder& lzma2, uint64_t outSize) const;

    int borrowedFd_;
    const SevenZipDatabase& database_;
    Cutting cutting_;
};
