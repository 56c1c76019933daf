#pragma once
// Why reading a 7z archive failed. The kinds are what callers tell apart:
// an archive that cannot be opened at all, one whose headers are broken,
// one that needs what this reader does not have, and failures of single
// entries while extracting.

#include <string>
#include <utility>

enum class SevenZipErrorKind {
    None,
    OpenFailed,        // the file cannot be opened or read
    NotArchive,        // no 7z signature
    Corrupt,           // a header is broken or does not fit the file
    UnsupportedMethod, // a coder this reader does not have (PPMd, ...)
    Encrypted,         // 7z AES: headers or data need a password
    DataError,         // compressed data that does not decode
    CrcError,          // decoded data whose CRC does not match
    OutputFailed,      // the receiver could not take an entry
    NotFound,          // a chosen entry is not in the archive
    OutOfResources,    // the system refused what decoding needs (a thread, memory)
};

struct SevenZipError {
    SevenZipError() = default;
    SevenZipError(SevenZipErrorKind kind, std::string message) : kind(kind), message(std::move(message)) {}

    SevenZipErrorKind kind = SevenZipErrorKind::None;
    std::string message;
    // The method of an UnsupportedMethod, as users know it ("PPMd").
    std::string method;
    // The entry an extraction failure met, when it was one entry's.
    std::string entry;
    // The chosen entries after it whose data failed too, those of its
    // folder that could not be decoded past it among them.
    uint64_t entriesAfter = 0;

    explicit operator bool() const { return kind != SevenZipErrorKind::None; }
};
