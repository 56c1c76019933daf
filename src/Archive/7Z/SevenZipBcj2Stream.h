#pragma once
// The BCJ2 coder of x86 code: the main stream holds the code with the
// addresses of CALL (E8), JMP (E9) and Jcc (0F 8x) instructions taken out;
// those come back, big-endian and absolute, from the call and jump streams
// whenever a range-coded bit (the fourth stream) says the instruction was
// converted, and are turned back into relative addresses here.

#include <array>
#include <memory>
#include <vector>

#include "Archive/7Z/SevenZipInStream.h"

class SevenZipBcj2Stream : public SevenZipInStream {
public:
    // inputs: main, call, jump and range-coder streams, in that order.
    SevenZipBcj2Stream(std::array<std::unique_ptr<SevenZipInStream>, 4> inputs, uint64_t outSize,
                       SevenZipError& error);

    std::optional<size_t> read(uint8_t* buffer, size_t size) override;

private:
    // One input, read a buffer at a time.
    struct Source {
        std::unique_ptr<SevenZipInStream> stream;
        std::vector<uint8_t> buffer;
        size_t position = 0;
        size_t end = 0;
    };
    enum Input { Main, Call, Jump, RangeCoder };

    // The next byte of an input; false at its end or on a failure.
    bool next(Input input, uint8_t& byte);
    bool initRangeCoder();
    // One bit with the probability at index; false when the coder's input ran out.
    bool decodeBit(size_t index, bool& bit);
    bool fail(const char* message);

    std::array<Source, 4> sources_;
    SevenZipError& error_;
    uint64_t outSize_;
    uint64_t produced_ = 0;
    bool rangeCoderReady_ = false;
    uint32_t range_ = 0xFFFFFFFF;
    uint32_t code_ = 0;
    // 256 probabilities for E8 by the byte before it, one for E9, one for Jcc.
    std::array<uint16_t, 258> probabilities_;
    uint8_t previousByte_ = 0;
    // A rebuilt address not yet handed out, and how many of its bytes remain.
    std::array<uint8_t, 4> pending_{};
    size_t pendingCount_ = 0;
};
