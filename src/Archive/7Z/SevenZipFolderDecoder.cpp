/*
 * Builds one folder's output as a single stream by walking its coder graph from the main out
 * stream back to the packed streams. coderOutput picks a stream by the coder's method kind. input
 * resolves each in stream either to the coder that feeds it through a bind pair or to a packed
 * stream read from the file. filterChain folds filters standing on an LZMA or LZMA2 coder into one
 * liblzma chain. open must run before read: it sets output_ and remaining_. used_ marks each coder
 * once it is wired, and fail keeps only the first error in error_, which the pack, BCJ2 and LZMA
 * streams are handed too.
 */
#include "Archive/7Z/SevenZipFolderDecoder.h"

#include "Archive/7Z/SevenZipBcj2Stream.h"
#include "Archive/7Z/SevenZipMethods.h"
#include "Archive/7Z/SevenZipPackStream.h"
#include "Archive/7Z/SevenZipStoredLzma2Stream.h"

#include <algorithm>
#include <array>

using SevenZipMethods::Kind;

SevenZipFolderDecoder::SevenZipFolderDecoder(int fd, const SevenZipDatabase& database, uint32_t folderIndex)
    : borrowedFd_(fd), database_(database), folder_(database.streams.folders.at(folderIndex))
{
}

// Only the first failure is kept, so the root cause survives the nulls that pass back up through
// the recursion; returning null lets callers write `return fail(...)`.
std::unique_ptr<SevenZipInStream> SevenZipFolderDecoder::fail(SevenZipErrorKind kind, const std::string& message)
{
    if (!error_)
        error_ = {kind, message};
    return nullptr;
}

bool SevenZipFolderDecoder::open()
{
    streams_ = folder_.coderStreams();
    used_.assign(folder_.coders.size(), false);
    const std::optional<uint32_t> mainOut = folder_.mainOutStream();
    // With no main out stream the owner is set to coders.size(), so the range check below rejects
    // it, and *mainOut is read only when owner is in range.
    const size_t owner = mainOut ? streams_.coderOfOut(*mainOut) : folder_.coders.size();
    if (owner >= folder_.coders.size() || folder_.coders[owner].numOutStreams != 1) {
        fail(SevenZipErrorKind::UnsupportedMethod, "unsupported coder layout in the 7z archive");
        return false;
    }
    output_ = coderOutput(static_cast<uint32_t>(owner));
    remaining_ = folder_.unpackSizes[*mainOut];
    // False when any coder in the graph failed to wire; error_ already says why.
    return output_ != nullptr;
}

std::optional<uint32_t> SevenZipFolderDecoder::feedingCoder(uint32_t inIndex) const
{
    for (const SevenZipBindPair& pair : folder_.bindPairs) {
        if (pair.inIndex != inIndex)
            continue;
        // Takes the first bind pair naming this in stream; an out index no coder owns gives
        // nothing rather than an index past the coders.
        const size_t owner = streams_.coderOfOut(pair.outIndex);
        if (owner >= folder_.coders.size())
            return std::nullopt;
        return static_cast<uint32_t>(owner);
    }
    return std::nullopt;
}

std::unique_ptr<SevenZipInStream> SevenZipFolderDecoder::input(uint32_t inIndex)
{
    // A bind pair takes precedence: only an unbound in stream may be a packed stream.
    if (const std::optional<uint32_t> coder = feedingCoder(inIndex))
        return coderOutput(*coder);
    const auto packed = std::find(folder_.packedStreams.begin(), folder_.packedStreams.end(), inIndex);
    if (packed == folder_.packedStreams.end())
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged");
    // The position in packedStreams picks the pack stream from the folder's first. Example:
    // packedStreams {2, 5} and inIndex 5 give position 1, so pack = firstPackStream + 1.
    const uint64_t pack = folder_.firstPackStream + static_cast<uint64_t>(packed - folder_.packedStreams.begin());
    return std::make_unique<SevenZipPackStream>(borrowedFd_, database_.packStreamOffsets[pack],
                                                database_.streams.packSizes[pack], error_);
}

SevenZipFilterSpec SevenZipFolderDecoder::filterSpec(uint32_t coder) const
{
    // The size is the unpack size of the coder's first out stream.
    return {SevenZipMethods::find(folder_.coders[coder].methodId).filter, folder_.coders[coder].properties,
            folder_.unpackSizes[streams_.firstOut[coder]]};
}

// Joins the filters stacked on one LZMA or LZMA2 coder into one liblzma
// chain. A filter standing on anything else reads its input as stored LZMA2.
std::unique_ptr<SevenZipInStream> SevenZipFolderDecoder::filterChain(uint32_t coder)
{
    // The chain is built from the outermost coder down, so chain[0] is the one whose output the
    // folder reads.
    std::vector<SevenZipFilterSpec> chain;
    std::unique_ptr<SevenZipInStream> source;
    uint32_t current = coder;
    for (;;) {
        const Kind kind = SevenZipMethods::find(folder_.coders[current].methodId).kind;
        used_[current] = true;
        chain.push_back(filterSpec(current));
        // An LZMA or LZMA2 coder ends the chain; its own in stream becomes the chain's source.
        if (kind != Kind::Filter) {
            source = input(streams_.firstIn[current]);
            break;
        }
        const std::optional<uint32_t> below = feedingCoder(streams_.firstIn[current]);
        const bool joinable = below && !used_[*below] && chain.size() < LZMA_FILTERS_MAX &&
                              folder_.coders[*below].numInStreams == 1 &&
                              folder_.coders[*below].numOutStreams == 1;
        const Kind belowKind = joinable ? SevenZipMethods::find(folder_.coders[*below].methodId).kind : Kind::Copy;
        // A filter below joins only if a slot stays free for the stored LZMA2 entry a filter-ended
        // chain needs. Example: with LZMA_FILTERS_MAX at 4 and three filters in hand, 3 + 1 < 4
        // fails, so the fallback appends the stored LZMA2 entry as the fourth.
        const bool fits = belowKind == Kind::Lzma || belowKind == Kind::Lzma2 ||
                          (belowKind == Kind::Filter && chain.size() + 1 < LZMA_FILTERS_MAX);
        if (joinable && fits) {
            current = *below;
            continue;
        }
        // Fallback: the filter reads its raw input wrapped as stored LZMA2, so liblzma can still
        // run it alone.
        std::unique_ptr<SevenZipInStream> raw = input(streams_.firstIn[current]);
        if (!raw)
            return nullptr;
        source = std::make_unique<SevenZipStoredLzma2Stream>(std::move(raw));
        // The appended entry takes the out size of the filter above it.
        chain.push_back({LZMA_FILTER_LZMA2, {SevenZipStoredLzma2Stream::Properties}, chain.back().outSize});
        break;
    }
    if (!source)
        return nullptr;
    auto stream = std::make_unique<SevenZipLzmaStream>(std::move(source), error_);
    // A chain liblzma will not set up leaves no stream.
    if (!stream->init(chain))
        return nullptr;
    return stream;
}

std::unique_ptr<SevenZipInStream> SevenZipFolderDecoder::coderOutput(uint32_t coder)
{
    const SevenZipCoder& spec = folder_.coders[coder];
    // Bind pairs that loop back would recurse for ever.
    if (used_[coder])
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged");
    const SevenZipMethods::Method method = SevenZipMethods::find(spec.methodId);
    if (method.kind == Kind::Encryption)
        return fail(SevenZipErrorKind::Encrypted, "the 7z archive is encrypted, which is not supported");
    if (method.kind == Kind::Unsupported) {
        fail(SevenZipErrorKind::UnsupportedMethod,
             "the 7z compression method " + SevenZipMethods::name(spec.methodId) + " is not supported");
        // The method name is added only when the kept error is this unsupported-method one and has
        // none yet, so an earlier error's name is not replaced.
        if (error_.kind == SevenZipErrorKind::UnsupportedMethod && error_.method.empty())
            error_.method = SevenZipMethods::name(spec.methodId);
        return nullptr;
    }
    // BCJ2 takes four in streams, every other kind one; all must have a single out stream.
    const uint32_t wantedIn = method.kind == Kind::Bcj2 ? 4 : 1;
    if (spec.numInStreams != wantedIn || spec.numOutStreams != 1)
        return fail(SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged");
    // Copy passes its input straight through.
    if (method.kind == Kind::Copy) {
        used_[coder] = true;
        return input(streams_.firstIn[coder]);
    }
    if (method.kind == Kind::Bcj2) {
        used_[coder] = true;
        std::array<std::unique_ptr<SevenZipInStream>, 4> inputs;
        // The four inputs are resolved in order from the coder's first in stream; any failure
        // drops those already built.
        for (uint32_t i = 0; i < 4; ++i) {
            inputs[i] = input(streams_.firstIn[coder] + i);
            if (!inputs[i])
                return nullptr;
        }
        return std::make_unique<SevenZipBcj2Stream>(std::move(inputs), folder_.unpackSizes[streams_.firstOut[coder]],
                                                    error_);
    }
    // Any other kind (LZMA, LZMA2, a filter) goes through filterChain.
    return filterChain(coder);
}

bool SevenZipFolderDecoder::read(uint8_t* buffer, size_t size, size_t& filled)
{
    filled = 0;
    // Asking for more than the folder holds fails before any byte is read.
    if (size > remaining_) {
        if (!error_)
            error_ = {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
        return false;
    }
    while (filled < size) {
        // A stream may return fewer bytes than asked, so the loop keeps pulling; a failed read
        // returns at once with error_ as the streams left it.
        const std::optional<size_t> got = output_->read(buffer + filled, size - filled);
        if (!got)
            return false;
        // Zero bytes before size means the data ended early.
        if (*got == 0) {
            if (!error_)
                error_ = {SevenZipErrorKind::DataError, "data error in the 7z archive (data ends early)"};
            return false;
        }
        filled += *got;
    }
    // remaining_ drops only on a full read; on failure `filled` alone says how much came.
    remaining_ -= size;
    return true;
}
