#pragma once
// Whether names read in a one-byte code page look like names its users
// write. Such a page reads any byte as some character, so decoding alone
// never rules it out; what rules it out is what the characters are: a page
// read wrongly turns letters into box drawing, symbols, letters of another
// script or capitals in the middle of words.

#include <cstdint>
#include <optional>
#include <string_view>

namespace NameScript {

// The script (an ICU script code) of the letters a one-byte encoding writes
// beyond ASCII, the one most of them belong to: Cyrillic for code page 866,
// Greek for 737, Latin for 850. nullopt for an encoding of several bytes a
// character, whose letters are too many to judge this way, and for one
// without letters beyond ASCII.
std::optional<int32_t> scriptOf(uint64_t encoding);

// Whether one name (UTF-8) reads as a name written in that script: beyond
// ASCII only letters of the script (or of none, as the micro sign), digits,
// punctuation and the numero sign; no word in which letters of a script
// other than Latin meet ASCII letters; no capital beyond ASCII right after
// a small letter.
bool readsAs(std::string_view name, int32_t script);

} // namespace NameScript
