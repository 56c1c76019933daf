#pragma once
// What a 7z archive's header says: where the packed streams lie, how each
// folder (a unit of coders decoded together) turns its packed streams into
// one output, how that output splits into files, and the files themselves.
//
// Stream numbering inside a folder follows the header: every coder has
// packed-side streams ("in", numbered across the folder's coders in order)
// and unpacked-side streams ("out", numbered the same way). A bind pair
// feeds an out stream into an in stream; in streams that no pair feeds are
// the folder's packed streams; the one out stream that feeds nothing is the
// folder's output.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

struct SevenZipCoder {
    // The method's id bytes read as one big-endian number (LZMA: 0x030101).
    uint64_t methodId = 0;
    uint32_t numInStreams = 1;
    uint32_t numOutStreams = 1;
    std::vector<uint8_t> properties;
};

struct SevenZipBindPair {
    uint32_t inIndex = 0;
    uint32_t outIndex = 0;
};

// Where each coder's streams start in its folder's numbering.
struct SevenZipCoderStreams {
    std::vector<uint32_t> firstIn;
    std::vector<uint32_t> firstOut;
    uint32_t outCount = 0;
    // The coder whose out streams hold `outIndex`; the number of coders
    // when none does.
    size_t coderOfOut(uint32_t outIndex) const;
};

struct SevenZipFolder {
    std::vector<SevenZipCoder> coders;
    std::vector<SevenZipBindPair> bindPairs;
    // The in streams read from packed streams, in the order of the packed
    // streams that feed them.
    std::vector<uint32_t> packedStreams;
    // The first of this folder's packed streams in the archive's list.
    uint64_t firstPackStream = 0;
    // One size per out stream.
    std::vector<uint64_t> unpackSizes;
    std::optional<uint32_t> unpackCrc;
    // How many files the folder's output holds.
    uint64_t numUnpackStreams = 1;

    // The out stream no bind pair consumes, and its size.
    std::optional<uint32_t> mainOutStream() const;
    uint64_t unpackSize() const;
    SevenZipCoderStreams coderStreams() const;
};

// Pack info, coders info and substreams info of one streams-info block.
struct SevenZipStreams {
    // Offset of the first packed stream after the 32-byte signature header.
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<SevenZipFolder> folders;
    // Size and CRC of each file-sized piece of the folders' outputs, folder
    // by folder.
    std::vector<uint64_t> subStreamSizes;
    std::vector<std::optional<uint32_t>> subStreamCrcs;
};

struct SevenZipEntry {
    static constexpr uint32_t NoFolder = std::numeric_limits<uint32_t>::max();

    // UTF-8; unpaired UTF-16 surrogates became U+FFFD.
    std::string name;
    bool hasStream = false;
    bool isDir = false;
    // A deletion marker of an update: nothing to list or extract.
    bool isAnti = false;
    uint64_t size = 0;
    std::optional<uint32_t> crc;
    // A Windows file time: 100-nanosecond units since 1601-01-01 UTC.
    std::optional<uint64_t> modificationTime;
    std::optional<uint32_t> attributes;
    // Where the entry's bytes are: the folder, and the offset in its output.
    uint32_t folderIndex = NoFolder;
    uint64_t offsetInFolder = 0;
};

struct SevenZipDatabase {
    SevenZipStreams streams;
    // File offset of every packed stream.
    std::vector<uint64_t> packStreamOffsets;
    std::vector<SevenZipEntry> entries;
};
