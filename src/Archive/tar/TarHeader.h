#pragma once
// One 512-byte header block of a tar archive, as POSIX ustar, pax and GNU
// tar write it. Numbers are octal text or, for values octal cannot hold, the
// GNU base-256 form (a first byte with its top bit set).

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

class TarHeader {
public:
    static constexpr size_t BlockSize = 512;

    // Member kinds by type flag.
    static constexpr char OldRegular = '\0';
    static constexpr char HardLink = '1';
    static constexpr char SymbolicLink = '2';
    static constexpr char CharacterDevice = '3';
    static constexpr char BlockDevice = '4';
    static constexpr char Directory = '5';
    static constexpr char Fifo = '6';
    static constexpr char GnuLongName = 'L';
    static constexpr char GnuLongLink = 'K';
    static constexpr char PaxHeader = 'x';
    // The same, as writers before the pax format settled on 'x' marked it.
    static constexpr char OldPaxHeader = 'X';
    static constexpr char PaxGlobalHeader = 'g';
    // GNU tar's old form of a sparse file: the map is in the header.
    static constexpr char GnuSparse = 'S';
    // GNU incremental dumps: a folder whose data lists what it held.
    static constexpr char GnuDumpDir = 'D';

    // Copies BlockSize bytes.
    explicit TarHeader(const uint8_t* block);

    bool isZeroBlock() const;
    // The stored checksum equals the sum of the block's bytes with the
    // checksum field counted as blanks, summed as unsigned bytes or, as some
    // old writers did, as signed ones.
    bool hasValidChecksum() const;

    char typeflag() const { return static_cast<char>(block_[156]); }
    // Raw bytes up to the first NUL. The prefix is only read from POSIX
    // headers: GNU headers keep other fields in that place.
    std::string name() const { return field(0, 100); }
    std::string linkname() const { return field(157, 100); }
    std::string prefix() const;
    // Nothing when the field holds no number (or a negative size).
    std::optional<uint64_t> size() const { return charToUnsignedLongLong(block_.data() + 124, 12); }
    std::optional<int64_t> mtime() const { return charToLongLong(block_.data() + 136, 12); }
    uint32_t mode() const;

    // A numeric field: octal text (leading blanks skipped, ending at the
    // first character that is not an octal digit) or base-256. Nothing on
    // overflow.
    static std::optional<int64_t> charToLongLong(const uint8_t* field, size_t length);
    // The same, refusing negative values.
    static std::optional<uint64_t> charToUnsignedLongLong(const uint8_t* field, size_t length);
    // Decimal text as pax records and sparse maps hold numbers: the whole
    // text, nothing else.
    template <typename Number>
    static std::optional<Number> decimal(std::string_view text)
    {
        Number value {};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

private:
    std::string field(size_t offset, size_t length) const;

    std::array<uint8_t, BlockSize> block_ {};
};
