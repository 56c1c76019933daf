#include "Archive/7Z/SevenZipDecodePlanner.h"

#include "Archive/7Z/SevenZipLzma2Segments.h"
#include "Archive/7Z/SevenZipMethods.h"

#include <algorithm>

using SevenZipMethods::Kind;

namespace {

// A job of a cut LZMA2 stream decodes at least this much, and four
// dictionaries: setting up a decoder costs far less.
constexpr uint64_t SegmentJobBytes = 1 << 20;
constexpr uint64_t SegmentJobDictionaries = 4;
// ... and of at least this many bytes of the archive, so that the jobs of a
// stream stay few next to its size, whatever its headers claim.
constexpr uint64_t SegmentJobPackBytes = 64 << 10;
// Branch filters hold back a few bytes until they see what follows: the
// output a little past the limit is decoded too.
constexpr uint64_t FilterLookahead = 64;

uint64_t dictionarySize(const SevenZipCoder& coder)
{
    const Kind kind = SevenZipMethods::find(coder.methodId).kind;
    uint64_t dictionary = 0;
    if (kind == Kind::Lzma2 && !coder.properties.empty()) {
        const uint8_t bits = coder.properties[0];
        dictionary = bits >= 40 ? 0xFFFFFFFFull : uint64_t(2 | (bits & 1)) << (bits / 2 + 11);
    } else if (kind == Kind::Lzma && coder.properties.size() >= 5) {
        for (int i = 4; i >= 1; --i)
            dictionary = (dictionary << 8) | coder.properties[static_cast<size_t>(i)];
    }
    return dictionary;
}

} // namespace

struct SevenZipDecodePlanner::Chain {
    std::vector<SevenZipFilterSpec> filters;
    const SevenZipCoder* lzma2 = nullptr;
};

SevenZipDecodePlanner::SevenZipDecodePlanner(int fd, const SevenZipDatabase& database, Cutting cutting)
    : borrowedFd_(fd), database_(database), cutting_(cutting)
{
}

uint64_t SevenZipDecodePlanner::segmentBytes(const SevenZipCoder& lzma2, uint64_t outSize) const
{
    return std::max(SegmentJobBytes, SegmentJobDictionaries * std::min(dictionarySize(lzma2), outSize));
}

bool SevenZipDecodePlanner::chain(const SevenZipFolder& folder, Chain& found) const
{
    if (cutting_ == Cutting::None)
        return false;
    // Only a chain of one-stream filters ending in LZMA2 over the folder's
    // one packed stream is cut.
    const SevenZipCoderStreams streams = folder.coderStreams();
    const std::vector<uint32_t>& firstIn = streams.firstIn;
    const std::vector<uint32_t>& firstOut = streams.firstOut;
    // A coder index past the last one means no coder.
    const size_t none = folder.coders.size();
    const std::optional<uint32_t> mainOut = folder.mainOutStream();
    std::optional<size_t> lzma2;
    for (size_t coder = mainOut ? streams.coderOfOut(*mainOut) : none;
         coder < none && found.filters.size() < folder.coders.size();) {
        const SevenZipCoder& spec = folder.coders[coder];
        if (spec.numInStreams != 1 || spec.numOutStreams != 1 || firstOut[coder] >= folder.unpackSizes.size() ||
            folder.unpackSizes[firstOut[coder]] != folder.unpackSize())
            break;
        const SevenZipMethods::Method method = SevenZipMethods::find(spec.methodId);
        if (method.kind == Kind::Lzma2) {
            lzma2 = coder;
            break;
        }
        if (method.kind != Kind::Filter)
            break;
        found.filters.push_back({method.filter, spec.properties, folder.unpackSize()});
        const uint32_t inIndex = firstIn[coder];
        coder = none;
        for (const SevenZipBindPair& pair : folder.bindPairs) {
            const size_t feeding = streams.coderOfOut(pair.outIndex);
            if (pair.inIndex == inIndex && feeding < none)
                coder = feeding;
        }
    }
    if (!lzma2 || found.filters.size() + 1 != folder.coders.size() || found.filters.size() >= LZMA_FILTERS_MAX ||
        folder.packedStreams.size() != 1 || folder.packedStreams[0] != firstIn[*lzma2] ||
        folder.firstPackStream >= database_.packStreamOffsets.size())
        return false;
    found.lzma2 = &folder.coders[*lzma2];
    // A stream too short for the jobs asked for is not worth reading the
    // headers of.
    const uint64_t segment = segmentBytes(*found.lzma2, folder.unpackSize());
    const bool longEnough =
        cutting_ == Cutting::AnyStream ? folder.unpackSize() > segment : folder.unpackSize() >= 2 * segment;
    // A stream no smaller than its output holds its data as stored chunks
    // (pictures, films, archives in the archive): a copy is no work to
    // share, and reading its headers and starting decoders only costs.
    const uint64_t packed = database_.streams.packSizes[folder.firstPackStream];
    return longEnough && packed >= 2 * SegmentJobPackBytes && packed < folder.unpackSize();
}

SevenZipDecodePlanner::Estimate SevenZipDecodePlanner::estimate(uint32_t folder, uint64_t limit) const
{
    const SevenZipFolder& spec = database_.streams.folders.at(folder);
    Estimate estimate;
    uint32_t out = 0;
    for (const SevenZipCoder& coder : spec.coders) {
        if (out < spec.unpackSizes.size())
            estimate.memory += std::min(dictionarySize(coder), spec.unpackSizes[out]);
        out += coder.numOutStreams;
    }
    limit = std::min(limit, spec.unpackSize());
    estimate.largestJob = limit;
    Chain found;
    if (chain(spec, found)) {
        const uint64_t segment = segmentBytes(*found.lzma2, spec.unpackSize());
        estimate.largestJob = std::min(limit, segment);
        estimate.jobs = limit / segment + 1;
    }
    return estimate;
}

SevenZipFolderPlan SevenZipDecodePlanner::plan(uint32_t folder, uint64_t limit,
                                               const std::function<bool()>& cancelled) const
{
    const SevenZipFolder& spec = database_.streams.folders.at(folder);
    SevenZipFolderPlan plan;
    plan.folder = folder;
    plan.limit = std::min(limit, spec.unpackSize());
    Chain found;
    std::optional<std::vector<SevenZipLzma2Segment>> cut;
    if (chain(spec, found)) {
        const uint64_t pack = spec.firstPackStream;
        cut = SevenZipLzma2Segments::find(borrowedFd_, database_.packStreamOffsets[pack], database_.streams.packSizes[pack],
                                          spec.unpackSize(), segmentBytes(*found.lzma2, spec.unpackSize()),
                                          SegmentJobPackBytes, cancelled);
    }
    if (!cut || cut->size() < 2) {
        plan.jobs.push_back({folder, true, 0, 0, 0, nullptr, plan.limit});
        return plan;
    }
    plan.segmented = true;
    plan.filters = std::move(found.filters);
    plan.streamSize = spec.unpackSize();
    const uint64_t needed = plan.filters.empty() ? plan.limit : plan.limit + FilterLookahead;
    for (const SevenZipLzma2Segment& segment : *cut) {
        if (segment.unpackOffset >= needed && segment.unpackOffset > 0)
            break;
        plan.jobs.push_back({folder, false, segment.packOffset, segment.packSize, segment.unpackOffset,
                             &found.lzma2->properties, segment.unpackSize});
    }
    return plan;
}
