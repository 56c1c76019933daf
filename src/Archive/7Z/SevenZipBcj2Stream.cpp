/*
 * Rebuilds x86 code from the four BCJ2 streams on demand. read copies bytes from the main stream.
 * After each CALL, JMP or Jcc opcode it decodes one range-coded bit with an adaptive probability
 * chosen by the opcode. When that bit is set, a 4-byte absolute address is read from the call or
 * jump stream, made relative, and handed out little-endian before the next main byte. A read may
 * stop partway through an address; pending_ carries the rest into the next call.
 */
#include "Archive/7Z/SevenZipBcj2Stream.h"

namespace {

constexpr size_t SourceBufferSize = 64 * 1024;
// When the range falls below this, one more byte is shifted into the coder.
constexpr uint32_t TopValue = 1u << 24;
constexpr int ProbabilityBits = 11;
constexpr uint16_t ProbabilityOne = 1u << ProbabilityBits;
constexpr int MoveBits = 5;
// These indexes follow the 256 used for E8.
constexpr size_t JumpProbability = 256;
constexpr size_t JccProbability = 257;

// Whether b, after prev, is an opcode whose address may have been taken out.
bool isJump(uint8_t prev, uint8_t b)
{
    // Masking with FE matches both E8 and E9; 0F followed by 80 to 8F is a Jcc.
    return (b & 0xFE) == 0xE8 || (prev == 0x0F && (b & 0xF0) == 0x80);
}

} // namespace

SevenZipBcj2Stream::SevenZipBcj2Stream(std::array<std::unique_ptr<SevenZipInStream>, 4> inputs, uint64_t outSize,
                                       SevenZipError& error)
    : error_(error), outSize_(outSize)
{
    for (size_t i = 0; i < inputs.size(); ++i) {
        sources_[i].stream = std::move(inputs[i]);
        sources_[i].buffer.resize(SourceBufferSize);
    }
    // Every probability starts at one half, 1024 of 2048.
    probabilities_.fill(ProbabilityOne / 2);
}

bool SevenZipBcj2Stream::fail(const char* message)
{
    if (!error_)
        error_ = {SevenZipErrorKind::DataError, message};
    return false;
}

bool SevenZipBcj2Stream::next(Input input, uint8_t& byte)
{
    Source& source = sources_[input];
    if (source.position == source.end) {
        const std::optional<size_t> got = source.stream->read(source.buffer.data(), source.buffer.size());
        // A failed read returns false without a new error here; an input that ends early is a data
        // error.
        if (!got)
            return false;
        if (*got == 0)
            return fail("data error in the 7z archive (BCJ2 input ends early)");
        source.position = 0;
        source.end = *got;
    }
    byte = source.buffer[source.position++];
    return true;
}

bool SevenZipBcj2Stream::initRangeCoder()
{
    // Five bytes are shifted into the 32-bit code_, so the first one falls out.
    for (int i = 0; i < 5; ++i) {
        uint8_t byte = 0;
        if (!next(RangeCoder, byte))
            return false;
        code_ = code_ << 8 | byte;
    }
    rangeCoderReady_ = true;
    return true;
}

bool SevenZipBcj2Stream::decodeBit(size_t index, bool& bit)
{
    uint16_t& probability = probabilities_[index];
    // bound splits the range by the probability of a 0. For example, range FFFFFFFF with
    // probability 1024 gives 1FFFFF × 1024 = 7FFFFC00.
    const uint32_t bound = (range_ >> ProbabilityBits) * probability;
    if (code_ < bound) {
        range_ = bound;
        // A 0 moves the probability 1/32 of the way toward ProbabilityOne; a 1 moves it 1/32 of
        // the way toward zero.
        probability += (ProbabilityOne - probability) >> MoveBits;
        bit = false;
    } else {
        range_ -= bound;
        code_ -= bound;
        probability -= probability >> MoveBits;
        bit = true;
    }
    if (range_ < TopValue) {
        uint8_t byte = 0;
        if (!next(RangeCoder, byte))
            return false;
        range_ <<= 8;
        code_ = code_ << 8 | byte;
    }
    return true;
}

std::optional<size_t> SevenZipBcj2Stream::read(uint8_t* buffer, size_t size)
{
    // The coder is filled at the first read, so construction reads nothing.
    if (!rangeCoderReady_ && !initRangeCoder())
        return std::nullopt;
    size_t written = 0;
    while (written < size && produced_ < outSize_) {
        // Bytes left over from a rebuilt address come out before any new main byte.
        if (pendingCount_ > 0) {
            buffer[written++] = pending_[4 - pendingCount_];
            --pendingCount_;
            ++produced_;
            continue;
        }
        uint8_t byte = 0;
        if (!next(Main, byte))
            return std::nullopt;
        buffer[written++] = byte;
        ++produced_;
        const uint8_t previous = previousByte_;
        previousByte_ = byte;
        // An opcode that ends the output has no address after it.
        if (!isJump(previous, byte) || produced_ == outSize_)
            continue;
        // E8 uses the byte before it as its index (0 to 255), E9 uses 256 and every Jcc uses 257.
        const size_t index = byte == 0xE8 ? previous : byte == 0xE9 ? JumpProbability : JccProbability;
        bool converted = false;
        if (!decodeBit(index, converted))
            return std::nullopt;
        if (!converted)
            continue;
        uint32_t absolute = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t part = 0;
            // CALL addresses come from the call stream; JMP and Jcc addresses come from the jump
            // stream.
            if (!next(byte == 0xE8 ? Call : Jump, part))
                return std::nullopt;
            absolute = absolute << 8 | part;
        }
        // Relative to the end of the instruction.
        const uint32_t relative = absolute - static_cast<uint32_t>(produced_ + 4);
        for (int i = 0; i < 4; ++i)
            pending_[i] = static_cast<uint8_t>(relative >> (8 * i));
        pendingCount_ = 4;
        // The four address bytes must also fit within the declared output size.
        if (produced_ + 4 > outSize_) {
            fail("data error in the 7z archive (BCJ2 address past the end)");
            return std::nullopt;
        }
        // The last address byte becomes the previous byte, so a following E8 is indexed by it, and
        // an 0F here can start a Jcc.
        previousByte_ = pending_[3];
    }
    // Less than size only once the whole output has been produced; 0 after that.
    return written;
}
