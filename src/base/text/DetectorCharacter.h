#pragma once
// Guesses the charset of bytes with ICU's charset detector and decodes them
// with the first guess that works.
//
// Candidate lists hold IANA names in ICU's order of decreasing confidence;
// nullopt when ICU reports no match. Whole files and data are sampled over
// their first 8192 bytes to bound the detection cost.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DetectorCharacter {

inline constexpr size_t kSampleLength = 8192;

// Candidates over exactly these bytes (lengths past 2 GiB are cut there).
std::optional<std::vector<std::string>> detectorBytesEncoding(const uint8_t* bytes, uint64_t length);
// Candidates for names and other byte strings, over exactly these bytes:
// the charsets a name can be written in (ASCII stays ASCII in them, so never
// UTF-16 or UTF-32, which any even run of bytes passes for), in ICU's order
// after the DOS code page the bytes are in, when one can be told.
std::vector<std::string> detectorNameEncoding(const uint8_t* bytes, uint64_t length);
// Of those, the ones the bytes give evidence for: a few bytes rule out
// little, and ICU ranks every charset it cannot rule out alike. Empty when
// nothing stands out.
std::vector<std::string> detectorNameEvidence(const uint8_t* bytes, uint64_t length);
// The DOS code page the bytes are in, where their letters tell it, judged
// over their first 8192 bytes as they are (not repeated: repeating a short
// sample skews the letter statistics this rests on): ICU's detector knows
// no DOS code page, uchardet knows the Cyrillic one, 866, which Windows
// writes Russian, Ukrainian and Belarusian names in. Empty when nothing
// says so.
std::string detectorDosCodePage(const uint8_t* bytes, uint64_t length);
// Candidates over the first 8192 bytes.
std::optional<std::vector<std::string>> detectorDataEncoding(const std::vector<uint8_t>& data);
// Candidates over the first 8192 bytes of the file; nullopt when it cannot be read.
std::optional<std::vector<std::string>> detectorFileEncoding(const std::string& path);

// The decoding operations below fall back to UTF-8 when ICU names no
// candidate, and answer nullopt when no candidate decodes the input.

// The whole file, candidates from its first 8192 bytes; nullopt when it cannot be read.
std::optional<std::string> detectorFile(const std::string& path);
// The whole data, candidates over all of it.
std::optional<std::string> detectorForData(const std::vector<uint8_t>& data);
// The bytes up to the first NUL (or `length` when there is none), candidates
// over all `length` bytes.
std::optional<std::string> detectorForCChar(const char* bytes, uint64_t length);
std::optional<std::string> detectorForCharArray(const char* bytes, uint64_t length);

// The whole data, candidates from its first 8192 bytes, the winning name
// through `outEncoding`. No UTF-8 fallback; nullopt as soon as the current
// thread is cancelled.
std::optional<std::string> detectorWithData(const std::vector<uint8_t>& data, std::string* outEncoding = nullptr);
std::optional<std::string> detectorWithFilePath(const std::string& path, std::string* outEncoding = nullptr);

} // namespace DetectorCharacter
