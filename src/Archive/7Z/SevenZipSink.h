#pragma once
// Where the extract driver hands the entries it extracts. The driver does
// not touch the file system: the engine decides where and how an entry is
// written (and keeps it inside the destination).
//
// For each entry the driver calls begin, then write for each piece of its
// bytes (none for a folder or an empty file), then end.

#include <cstddef>
#include <cstdint>

#include "Archive/7Z/SevenZipDatabase.h"

class SevenZipSink {
public:
    virtual ~SevenZipSink() = default;
    // False when the entry cannot be written; the driver then drops its
    // bytes, counts a failure and goes on (without calling end).
    virtual bool begin(uint32_t fileIndex, const SevenZipEntry& entry) = 0;
    // False on a failed write; the driver calls end(false) and goes on,
    // unless the thread was cancelled: then the pass ends.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // ok is false when the entry's data failed (decoding, CRC, a failed
    // write, a cancellation): what was written must go. False when the
    // entry could not be finished.
    virtual bool end(bool ok) = 0;
    // True once nothing more can be written anywhere (the destination
    // failed as a whole): the pass ends.
    virtual bool stopped() const { return false; }
};
