#pragma once
// Reads a streams-info block of a 7z header: pack info, coders info (the
// folders) and substreams info. Counts are checked against the bytes left
// before anything is made for them, and every index against what it points
// into, so a hostile header fails instead of allocating or indexing wildly.

#include "Archive/7Z/SevenZipByteReader.h"
#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipError.h"

namespace SevenZipStreamsParser {

// Property ids of the header.
enum Id : uint64_t {
    End = 0x00,
    Header = 0x01,
    ArchiveProperties = 0x02,
    AdditionalStreamsInfo = 0x03,
    MainStreamsInfo = 0x04,
    FilesInfo = 0x05,
    PackInfo = 0x06,
    UnpackInfo = 0x07,
    SubStreamsInfo = 0x08,
    Size = 0x09,
    Crc = 0x0A,
    Folder = 0x0B,
    CodersUnpackSize = 0x0C,
    NumUnpackStream = 0x0D,
    EmptyStream = 0x0E,
    EmptyFile = 0x0F,
    Anti = 0x10,
    Name = 0x11,
    CreationTime = 0x12,
    AccessTime = 0x13,
    ModificationTime = 0x14,
    WinAttributes = 0x15,
    Comment = 0x16,
    EncodedHeader = 0x17,
    StartPos = 0x18,
    Dummy = 0x19,
};

// Reads from just after the id that opened the block up to and including
// its End. Without substreams info, every folder is one substream.
SevenZipError parseStreamsInfo(SevenZipByteReader& reader, SevenZipStreams& streams);

// The error for a header that cannot be read.
SevenZipError corrupt();

} // namespace SevenZipStreamsParser
