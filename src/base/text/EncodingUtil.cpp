/*
 * Maps charset names, encoding numbers and Windows locale identifiers onto each other. It decodes
 * bytes with the first candidate charset that succeeds. It also keeps a per-path dictionary of
 * chosen charsets in the user defaults, which every helper reads, changes and writes back whole.
 * getFileContent ties these together: it reads the file and tries the remembered encoding first.
 * When that encoding is missing or fails, it falls back to detection over all the bytes.
 */
#include "base/text/EncodingUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "base/text/DetectorCharacter.h"
#include "base/text/EncodingItem.h"
#include "base/text/StringEncoding.h"
#include "platform/UserDefaults.h"

namespace EncodingUtil {

namespace {

// The user defaults key for the dictionary that maps a full archive path to a charset name or to
// "Automatic".
const char kHistoryKey[] = "SYSTEM_ENCODING_HISTORY";
const char kAutomatic[] = "Automatic";

// A Windows locale charset and the locale identifiers that use it. A null charset marks locales
// that have no charset of their own.
struct LcidCharset {
    const char* charset; // nullptr: the locale has no charset of its own
    std::initializer_list<int64_t> lcids;
};

// Searched top to bottom and the first list holding the identifier wins, so each identifier should
// appear in only one list.
const LcidCharset kLcidCharsets[] = {
    {"ISO-8859-6", {1025, 1056, 1065, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289,
                    13313, 14337, 15361, 16385}},
    {"cp1251", {1026, 1049, 1058, 1059, 1071, 1087, 1092, 2092, 2115, 3098}},
    {"ISO-8859-1", {1027, 1030, 1031, 1033, 1034, 1035, 1036, 1039, 1040, 1043, 1044, 1046, 1053, 1057,
                    1069, 1078, 1080, 1086, 1089, 2055, 2057, 2058, 2060, 2064, 2067, 2068, 2070, 2077,
                    2110, 3079, 3081, 3082, 3084, 4103, 4105, 4106, 4108, 5127, 5129, 5130, 5132, 6153,
                    6154, 6156, 7177, 7178, 8201, 8202, 9225, 9226, 10249, 10250, 11273, 11274, 12297,
                    12298, 13321, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
    {"BIG5", {1028, 3076, 5124}},
    {"ISO-8859-2", {1029, 1038, 1045, 1048, 1050, 1051, 1052, 1060, 2074}},
    {"ISO-8859-7", {1032}},
    {"ISO-8859-8", {1037}},
    {"cp932", {1041}},
    {"cp949", {1042}},
    {"ISO-8859-11", {1054}},
    {"ISO-8859-9", {1055, 1068, 1091}},
    {"ISO-8859-13", {1061, 1062, 1063}},
    {"GBK", {2052, 4100}},
    {nullptr, {1066, 1067, 1079, 1081, 1097, 1102, 1103, 1111}},
};

// Each call returns a fresh copy of the dictionary. A change is only kept after setHistory writes
// it back.
nlohmann::json history()
{
    return platform::UserDefaults::standardUserDefaults().dictionaryForKey(kHistoryKey);
}

void setHistory(nlohmann::json entries)
{
    platform::UserDefaults::standardUserDefaults().setObject(kHistoryKey, std::move(entries));
}

// Reads the whole file with no size limit. A failed open or a read error gives nullopt, and an
// empty file gives an empty vector.
std::optional<std::vector<uint8_t>> readFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    // fread returns 0 both at end of file and on error. The ferror check after the loop tells the
    // two apart.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.insert(data.end(), chunk, chunk + got);
    if (std::ferror(file.get()))
        return std::nullopt;
    return data;
}

// The first candidate that decodes the bytes, with its name.
std::optional<std::string> firstDecoding(const std::vector<std::string>& names, const uint8_t* bytes,
                                         size_t length, std::string* outName)
{
    // The order of the names is the order of preference, so an earlier name that decodes hides
    // every later one. When no name decodes, outName is left untouched.
    for (const std::string& name : names) {
        std::optional<std::string> text =
            StringEncoding::decode(bytes, length, convertStringToNSStringEncoding(name));
        if (text) {
            if (outName)
                *outName = name;
            return text;
        }
    }
    return std::nullopt;
}

std::optional<std::string> decodeUpToNul(const std::vector<std::string>& names, const char* chars)
{
    if (!chars)
        return std::nullopt;
    // strlen stops at the first NUL, so any bytes after it are never decoded.
    return firstDecoding(names, reinterpret_cast<const uint8_t*>(chars), std::strlen(chars), nullptr);
}

} // namespace

uint64_t convertStringToNSStringEncoding(std::string_view name)
{
    uint64_t encoding = StringEncoding::encodingForName(name);
    // An unknown or empty name becomes UTF-8 rather than an error. For example, a misspelt charset
    // silently decodes as UTF-8.
    return encoding == StringEncoding::kNoStringEncoding ? StringEncoding::kUTF8StringEncoding : encoding;
}

std::string encodingForStringEncoding(uint64_t encoding)
{
    return StringEncoding::ianaName(encoding);
}

std::string getCharsetFromLCID(int64_t lcid)
{
    for (const LcidCharset& entry : kLcidCharsets)
        if (std::find(entry.lcids.begin(), entry.lcids.end(), lcid) != entry.lcids.end())
            return entry.charset ? entry.charset : "";
    // An identifier in no list is taken as UTF-8.
    return "UTF-8";
}

uint64_t getEncodingFromLCID(int64_t lcid)
{
    std::string charset = getCharsetFromLCID(lcid);
    // Both the locales without a charset and names StringEncoding does not know end up as UTF-8.
    return convertStringToNSStringEncoding(charset.empty() ? "UTF-8" : charset);
}

std::optional<std::string> detectWithCharsets(const std::vector<std::string>& names,
                                              const std::vector<uint8_t>& data)
{
    return firstDecoding(names, data.data(), data.size(), nullptr);
}

std::string detectWithCharsetsRetrunCharset(const std::vector<std::string>& names,
                                            const std::vector<uint8_t>& data)
{
    std::string name;
    // The decoded text is thrown away; only the winning name is kept. The name stays empty when no
    // candidate decodes the data.
    firstDecoding(names, data.data(), data.size(), &name);
    return name;
}

std::optional<std::string> detectWithData(const std::vector<uint8_t>& data, std::string* outEncoding,
                                          const std::vector<std::string>& charsets)
{
    return firstDecoding(charsets, data.data(), data.size(), outEncoding);
}

std::optional<std::string> detectWithData(const std::vector<uint8_t>& data, std::string* outEncoding)
{
    // Unlike DetectorCharacter::detectorForData, this has no UTF-8 fallback. It gives nullopt when
    // the detector names no charset.
    std::optional<std::vector<std::string>> names = DetectorCharacter::detectorDataEncoding(data);
    if (!names)
        return std::nullopt;
    return detectWithData(data, outEncoding, *names);
}

std::optional<std::string> detectWithCharsets(const std::vector<std::string>& names, const char* chars)
{
    return decodeUpToNul(names, chars);
}

std::optional<std::string> detectWithCharsetsAndChar(const std::vector<std::string>& names, const char* ch)
{
    return decodeUpToNul(names, ch);
}

std::string getCorrectCharset(const std::vector<std::string>& names, const std::vector<uint8_t>& data)
{
    return detectWithCharsetsRetrunCharset(names, data);
}

void saveFileEncoding(const std::string& path, const std::string& encodingName)
{
    nlohmann::json entries = history();
    // Replaces any charset already remembered for the path.
    entries[path] = encodingName;
    setHistory(std::move(entries));
}

std::string getFileEncoding(const std::string& path)
{
    nlohmann::json entries = history();
    auto found = entries.find(path);
    // A value that is not a string is treated the same as nothing remembered.
    return found != entries.end() && found->is_string() ? found->get<std::string>() : std::string();
}

uint64_t getCurrentFileEncoding(const std::string& path)
{
    std::string name = getFileEncoding(path);
    // "Automatic" asks for detection, exactly like an empty entry.
    if (name.empty() || name == kAutomatic)
        return StringEncoding::kNoStringEncoding;
    return convertStringToNSStringEncoding(name);
}

bool removeFileEncoding()
{
    nlohmann::json entries = history();
    bool removed = false;
    for (auto entry = entries.begin(); entry != entries.end();) {
        std::error_code error;
        // A path that cannot be checked (a folder we may not read) is kept:
        // only archives known to be gone are forgotten.
        bool exists = std::filesystem::exists(entry.key(), error) || error;
        if (exists) {
            ++entry;
        } else {
            // erase returns the iterator after the removed entry, so the loop does not advance it
            // again.
            entry = entries.erase(entry);
            removed = true;
        }
    }
    // Nothing is written back unless an entry was removed.
    if (removed) {
        setHistory(std::move(entries));
        platform::UserDefaults::resetStandardUserDefaults();
    }
    return removed;
}

void removeFileEncoding(const std::string& path)
{
    nlohmann::json entries = history();
    if (entries.erase(path) > 0)
        setHistory(std::move(entries));
}

std::optional<std::string> getFileContent(const std::string& path)
{
    std::optional<std::vector<uint8_t>> data = readFile(path);
    // An unreadable file gives "" so that callers can tell it apart from nullopt, which means no
    // charset decoded the file.
    if (!data)
        return std::string();
    uint64_t remembered = getCurrentFileEncoding(path);
    if (remembered != StringEncoding::kNoStringEncoding) {
        // When the remembered encoding fails to decode, the code falls through to detection rather
        // than giving up.
        if (std::optional<std::string> text = StringEncoding::decode(*data, remembered))
            return text;
    }
    // Detection samples all of the data and falls back to UTF-8 when ICU names no candidate.
    return DetectorCharacter::detectorForData(*data);
}

std::vector<EncodingItem> allAvailableStringEncodings()
{
    std::vector<EncodingItem> items;
    for (const StringEncoding::Row& row : StringEncoding::table()) {
        std::string name = encodingForStringEncoding(row.encoding);
        // Encodings without an IANA name are left out of the menu.
        if (!name.empty())
            items.emplace_back(row.encoding, std::move(name));
    }
    return items;
}

std::vector<EncodingItem> allAvailableStringEncodingsOrdered()
{
    std::vector<EncodingItem> items = allAvailableStringEncodings();
    // stable_sort keeps table order among entries whose shown names are equal.
    std::stable_sort(items.begin(), items.end(),
                     [](const EncodingItem& a, const EncodingItem& b) { return a.localizedCompare(b) < 0; });
    return items;
}

} // namespace EncodingUtil
