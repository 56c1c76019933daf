#include "Archive/stream/CompressedStream.h"

bool CompressedStream::open(const std::string& path)
{
    return input_.open(path);
}

size_t CompressedStream::fail(Failure failure)
{
    failure_ = failure;
    decoder_.reset();
    return 0;
}

bool CompressedStream::startStream()
{
    if (!input_.fill(codec_.magic.size())) {
        fail(Failure::ReadError);
        return false;
    }
    if (!input_.startsWith(codec_.magic)) {
        // The end, or trailing bytes that start no stream; a file with no
        // stream at all is not in this format.
        if (!decodedOne_)
            fail(Failure::NotThisKind);
        ended_ = true;
        return false;
    }
    decoder_ = codec_.open();
    if (!decoder_) {
        fail(Failure::NoMemory);
        return false;
    }
    return true;
}

size_t CompressedStream::read(uint8_t* output, size_t length)
{
    while (length > 0 && !ended_ && failure_ == Failure::None) {
        if (stopped_ && stopped_())
            return fail(Failure::Stopped);
        if (!decoder_ && !startStream())
            return 0;
        if (!input_.fill(1))
            return fail(Failure::ReadError);
        const StreamDecoder::Step step = decoder_->step(input_.data(), input_.available(), output, length);
        input_.consume(step.consumed);
        switch (step.status) {
        case StreamDecoder::Status::StreamEnd:
            decoder_.reset();
            decodedOne_ = true;
            break;
        case StreamDecoder::Status::Running:
            // A decoder that neither takes nor gives has run out of input
            // inside its stream: the stream is cut short.
            if (step.consumed == 0 && step.produced == 0)
                return fail(Failure::Truncated);
            break;
        case StreamDecoder::Status::Corrupt:
            return fail(Failure::BadData);
        }
        if (step.produced > 0)
            return step.produced;
    }
    return 0;
}

size_t CompressedStream::readFull(uint8_t* output, size_t length)
{
    size_t filled = 0;
    while (filled < length) {
        const size_t got = read(output + filled, length - filled);
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}
