#pragma once
// Charset names and encoding numbers, decoding with the first of several
// candidate charsets, the archive name encodings the user chose per file,
// and reading text files in their remembered or detected encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EncodingItem;

namespace EncodingUtil {

// Name and number. An empty or unknown name gives UTF-8 (4).
uint64_t convertStringToNSStringEncoding(std::string_view name);
// The IANA name; empty for an unknown number.
std::string encodingForStringEncoding(uint64_t encoding);
// The charset of a Windows locale identifier; empty for the few locales
// that have none (their text is taken as UTF-8).
std::string getCharsetFromLCID(int64_t lcid);
uint64_t getEncodingFromLCID(int64_t lcid);

// Decoding with candidates: the names are tried in order and the first that
// decodes the bytes completely wins; nullopt when none does.
std::optional<std::string> detectWithCharsets(const std::vector<std::string>& names,
                                              const std::vector<uint8_t>& data);
// The name that decoded the data; empty when none did.
std::string detectWithCharsetsRetrunCharset(const std::vector<std::string>& names,
                                            const std::vector<uint8_t>& data);
std::optional<std::string> detectWithData(const std::vector<uint8_t>& data, std::string* outEncoding,
                                          const std::vector<std::string>& charsets);
// As above with the charset detector's candidates for the first 8192 bytes.
std::optional<std::string> detectWithData(const std::vector<uint8_t>& data, std::string* outEncoding = nullptr);
// The bytes up to the first NUL, in each charset in turn.
std::optional<std::string> detectWithCharsets(const std::vector<std::string>& names, const char* chars);
std::optional<std::string> detectWithCharsetsAndChar(const std::vector<std::string>& names, const char* ch);
// The first name that decodes the data; empty when none does.
std::string getCorrectCharset(const std::vector<std::string>& names, const std::vector<uint8_t>& data);

// Remembered name encodings per archive (full path -> charset name or
// "Automatic").
void saveFileEncoding(const std::string& path, const std::string& encodingName);
// Empty when nothing is remembered.
std::string getFileEncoding(const std::string& path);
// kNoStringEncoding (detect) when nothing, nothing usable or "Automatic" is
// remembered.
uint64_t getCurrentFileEncoding(const std::string& path);
// Forgets the archives that no longer exist; true when any was forgotten.
bool removeFileEncoding();
void removeFileEncoding(const std::string& path);

// The text of a file: "" when it cannot be read, nullopt when no charset
// decodes it.
std::optional<std::string> getFileContent(const std::string& path);

// The Encoding menu: every known encoding with an IANA name, in table order,
// or ordered by the shown names.
std::vector<EncodingItem> allAvailableStringEncodings();
std::vector<EncodingItem> allAvailableStringEncodingsOrdered();

} // namespace EncodingUtil
