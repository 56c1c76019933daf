#pragma once
// Decodes one folder of a 7z archive as a stream: the coders are joined as
// the folder's bind pairs say, each pulling from its packed streams or from
// the coders that feed it, so memory stays near the dictionaries' size
// whatever the folder's size.

#include <memory>
#include <vector>

#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipError.h"
#include "Archive/7Z/SevenZipInStream.h"
#include "Archive/7Z/SevenZipLzmaStream.h"

class SevenZipFolderDecoder {
public:
    // The archive's descriptor and the database stay the caller's and must
    // outlive the decoder.
    SevenZipFolderDecoder(int fd, const SevenZipDatabase& database, uint32_t folderIndex);
    SevenZipFolderDecoder(const SevenZipFolderDecoder&) = delete;
    SevenZipFolderDecoder& operator=(const SevenZipFolderDecoder&) = delete;

    // Joins the coders; false, with the error set, for a method this reader
    // lacks, 7z AES, or a folder that does not hold together.
    bool open();
    // Exactly size bytes of the output; false, with the error set, when the
    // data fails to decode or ends before the folder's size. `filled` says
    // how many came before the fault, as the decoder put them out.
    bool read(uint8_t* buffer, size_t size, size_t& filled);
    bool read(uint8_t* buffer, size_t size)
    {
        size_t filled = 0;
        return read(buffer, size, filled);
    }
    // Output not yet read.
    uint64_t remaining() const { return remaining_; }
    const SevenZipError& error() const { return error_; }

private:
    std::unique_ptr<SevenZipInStream> coderOutput(uint32_t coder);
    std::unique_ptr<SevenZipInStream> input(uint32_t inIndex);
    std::unique_ptr<SevenZipInStream> filterChain(uint32_t coder);
    // The coder whose output feeds the in stream, if one does.
    std::optional<uint32_t> feedingCoder(uint32_t inIndex) const;
    SevenZipFilterSpec filterSpec(uint32_t coder) const;
    std::unique_ptr<SevenZipInStream> fail(SevenZipErrorKind kind, const std::string& message);

    int borrowedFd_;
    const SevenZipDatabase& database_;
    const SevenZipFolder& folder_;
    SevenZipCoderStreams streams_;
    std::vector<bool> used_;
    std::unique_ptr<SevenZipInStream> output_;
    uint64_t remaining_ = 0;
    SevenZipError error_;
};
