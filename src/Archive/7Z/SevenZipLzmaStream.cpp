/*
 * Decodes one coder chain through a single raw liblzma decoder, pulling input from the wrapped
 * stream 64 KiB at a time. init must run before read: it turns each coder's properties into
 * liblzma options and builds the chain. read calls lzma_code until some output appears, then
 * checks the running total against the outermost coder's declared size. Errors go to the folder's
 * shared error, where only the first one is kept.
 */
#include "Archive/7Z/SevenZipLzmaStream.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t InputBufferSize = 64 * 1024;

struct FreeOptions {
    // With a null allocator, liblzma allocates filter options with malloc, so they are released
    // with free.
    void operator()(void* options) const { std::free(options); }
};

} // namespace

SevenZipLzmaStream::SevenZipLzmaStream(std::unique_ptr<SevenZipInStream> input, SevenZipError& error)
    : input_(std::move(input)), error_(error), inputBuffer_(std::make_unique_for_overwrite<uint8_t[]>(InputBufferSize))
{
}

SevenZipLzmaStream::~SevenZipLzmaStream()
{
    lzma_end(&stream_);
}

bool SevenZipLzmaStream::fail(SevenZipErrorKind kind, const char* message)
{
    // An error that is already set is kept: the first fault is the one reported.
    if (!error_)
        error_ = {kind, message};
    return false;
}

bool SevenZipLzmaStream::init(const std::vector<SevenZipFilterSpec>& filters)
{
    if (filters.empty() || filters.size() > LZMA_FILTERS_MAX)
        return fail(SevenZipErrorKind::UnsupportedMethod, "too many filters in one 7z folder");
    // The outermost filter's output is what read hands out, so its size bounds every read.
    outSize_ = filters.front().outSize;
    // Owns each decoded options block until init returns, on every path, failures included.
    std::vector<std::unique_ptr<void, FreeOptions>> options;
    std::vector<lzma_filter> chain;
    for (const SevenZipFilterSpec& spec : filters) {
        // LZMA's properties are those of LZMA1; the extended id only adds
        // the known size, which 7z streams need as they carry no end mark.
        lzma_filter filter{spec.id == LZMA_FILTER_LZMA1EXT ? LZMA_FILTER_LZMA1 : spec.id, nullptr};
        if (lzma_properties_decode(&filter, nullptr, spec.properties.data(), spec.properties.size()) != LZMA_OK)
            return fail(SevenZipErrorKind::UnsupportedMethod, "unsupported or damaged coder properties in the 7z archive");
        options.emplace_back(filter.options);
        if (spec.id == LZMA_FILTER_LZMA1EXT || spec.id == LZMA_FILTER_LZMA2) {
            auto* lzma = static_cast<lzma_options_lzma*>(filter.options);
            // A dictionary larger than the output is never used: a small
            // stream made with a huge dictionary must not cost its memory.
            lzma->dict_size = static_cast<uint32_t>(
                std::min<uint64_t>(lzma->dict_size, std::max<uint64_t>(spec.outSize, LZMA_DICT_SIZE_MIN)));
            if (spec.id == LZMA_FILTER_LZMA1EXT) {
                // The properties were decoded as LZMA1; the extended id is restored here so that
                // the known output size set below takes effect.
                filter.id = LZMA_FILTER_LZMA1EXT;
                lzma->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
                lzma_set_ext_size(*lzma, spec.outSize);
            }
        }
        chain.push_back(filter);
    }
    // liblzma finds the end of the chain by this terminator.
    chain.push_back({LZMA_VLI_UNKNOWN, nullptr});
    const lzma_ret result = lzma_raw_decoder(&stream_, chain.data());
    if (result == LZMA_MEM_ERROR)
        return fail(SevenZipErrorKind::OutOfResources, "not enough memory to decode the 7z archive");
    if (result != LZMA_OK)
        return fail(SevenZipErrorKind::UnsupportedMethod, "unsupported coder settings in the 7z archive");
    return true;
}

std::optional<size_t> SevenZipLzmaStream::read(uint8_t* buffer, size_t size)
{
    if (failed_)
        return std::nullopt;
    if (finished_ || size == 0)
        return 0;
    stream_.next_out = buffer;
    stream_.avail_out = size;
    // Loops until at least one byte comes out, because a return of 0 would mean the end of the
    // stream.
    while (stream_.avail_out == size && !finished_ && !failed_) {
        if (stream_.avail_in == 0 && !inputEnded_) {
            const std::optional<size_t> got = input_->read(inputBuffer_.get(), InputBufferSize);
            if (!got) {
                failed_ = true;
                break;
            }
            // A zero-byte read marks the end of the input, and from then on lzma_code is called
            // with LZMA_FINISH.
            inputEnded_ = *got == 0;
            stream_.next_in = inputBuffer_.get();
            stream_.avail_in = *got;
        }
        const lzma_ret result = lzma_code(&stream_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
        if (result == LZMA_STREAM_END) {
            finished_ = true;
        } else if (result == LZMA_MEM_ERROR) {
            failed_ = true;
            fail(SevenZipErrorKind::OutOfResources, "not enough memory to decode the 7z archive");
        } else if (result != LZMA_OK) {
            failed_ = true;
            fail(SevenZipErrorKind::DataError, "data error in the 7z archive");
        }
    }
    const size_t got = size - stream_.avail_out;
    // Output produced before a fault is returned first; failed_ then makes the next call fail.
    if (failed_ && got == 0)
        return std::nullopt;
    produced_ += got;
    // Example: with outSize 100, an end reached after 90 bytes, or a total that passes 100, is a
    // data error.
    if (produced_ > outSize_ || (finished_ && produced_ != outSize_)) {
        failed_ = true;
        fail(SevenZipErrorKind::DataError, "data error in the 7z archive");
        return std::nullopt;
    }
    return got;
}
