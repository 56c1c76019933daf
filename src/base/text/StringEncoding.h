#pragma once
// Text encodings named by the platform's string-encoding numbers, and strict
// conversion between them and UTF-8 through ICU.
//
// The numbers are the identity of an encoding wherever one is stored or
// compared; ICU converter names and IANA names are derived from them through
// one table. A conversion either succeeds completely or fails: invalid or
// unmappable bytes never turn into replacement characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace StringEncoding {

inline constexpr uint64_t kUTF8StringEncoding = 4;
// "None chosen": the caller should detect the encoding.
inline constexpr uint64_t kNoStringEncoding = 0xFFFFFFFF;

struct Row {
    uint64_t encoding;
    const char* converter;   // ICU converter name
    const char* displayName; // English menu text, the key of its translation
};

// Every known encoding, in menu order.
std::span<const Row> table();

// The row of an encoding number, or nullptr when the number is unknown.
const Row* find(uint64_t encoding);

// The ICU converter name; empty for an unknown number.
std::string converterName(uint64_t encoding);

// The IANA name of the encoding as ICU knows it (the preferred MIME name when
// there is one, so it matches what the charset detector reports); the
// converter name when ICU has no IANA alias; empty for an unknown number.
std::string ianaName(uint64_t encoding);

// Whether ASCII letters, digits and the punctuation of file names read as
// themselves in the encoding, as they must in any charset that byte strings
// such as file names can be written in. Not so in UTF-16 and UTF-32, whose
// code unit is wider than a byte (any even run of bytes "decodes" as
// UTF-16), nor in the EBCDIC pages; false for an unknown number.
bool readsAsciiAsAscii(uint64_t encoding);

// The translated display name; empty for an unknown number.
std::string localizedName(uint64_t encoding);

// The encoding of a charset name (any ICU alias, case-insensitive), found by
// the converter the name resolves to; kNoStringEncoding when no converter
// accepts the name or no row uses that converter.
uint64_t encodingForName(std::string_view name);

// Bytes in the encoding -> UTF-8. nullopt on any invalid or unmappable
// sequence, or an unknown encoding. The PC code pages (437, 850, 866, ...)
// read as Windows and the Unicode mapping files have them (0xE6 in 437 is
// the micro sign), where IBM's tables, which ICU follows, differ; encoding
// is their inverse.
std::optional<std::string> decode(const uint8_t* data, size_t length, uint64_t encoding);
std::optional<std::string> decode(const std::vector<uint8_t>& data, uint64_t encoding);

// UTF-8 -> bytes in the encoding. nullopt when the text is not valid UTF-8,
// a character has no mapping, or the encoding is unknown.
std::optional<std::vector<uint8_t>> encode(std::string_view utf8, uint64_t encoding);

} // namespace StringEncoding
