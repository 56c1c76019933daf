#include "base/text/StringEncoding.h"

#include <algorithm>
#include <array>
#include <memory>
#include <strings.h>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "base/core/BasicBundle.h"

namespace StringEncoding {

namespace {

// Numbers above 0x80000000 are 0x80000000 plus the CoreFoundation encoding
// constant of the same encoding, the numbering the rest of the system uses
// to name encodings. The EBCDIC Arabic and Hebrew pages have no
// such constant; they take the next free values of the EBCDIC group (0x0C..).
// Where two numbers share one converter (GBK and DOS code page 936, Big5 and
// DOS code page 950), a name resolves to the first of the two rows.
constexpr Row kRows[] = {
    {4, "UTF-8", "Unicode (UTF-8)"},
    {10, "UTF-16", "Unicode (UTF-16)"},
    {0x90000100, "UTF-16BE", "Unicode (UTF-16BE)"},
    {0x94000100, "UTF-16LE", "Unicode (UTF-16LE)"},
    {0x8c000100, "UTF-32", "Unicode (UTF-32)"},
    {0x98000100, "UTF-32BE", "Unicode (UTF-32BE)"},
    {0x9c000100, "UTF-32LE", "Unicode (UTF-32LE)"},
    {0x84000100, "UTF-7", "Unicode (UTF-7)"},
    {1, "US-ASCII", "Western (ASCII)"},
    {5, "ISO-8859-1", "Western (ISO Latin 1)"},
    {12, "windows-1252", "Western (Windows Latin 1)"},
    {30, "macos-0_2-10.2", "Western (Mac OS Roman)"},
    {0x8000020F, "ISO-8859-15", "Western (ISO Latin 9)"},
    {0x80000203, "ISO-8859-3", "South European (ISO Latin 3)"},
    {0x80000410, "ibm-850", "Western (DOS Latin 1)"},
    {0x80000400, "ibm-437", "Latin-US (DOS)"},
    {9, "ISO-8859-2", "Central European (ISO Latin 2)"},
    {15, "windows-1250", "Central European (Windows Latin 2)"},
    {0x80000412, "ibm-852", "Central European (DOS Latin 2)"},
    {0x8000001D, "macos-29-10.2", "Central European (Mac OS)"},
    {0x80000204, "ISO-8859-4", "Baltic (ISO Latin 4)"},
    {0x8000020D, "ISO-8859-13", "Baltic (ISO Latin 7)"},
    {0x80000507, "windows-1257", "Baltic (Windows)"},
    {0x8000020A, "ISO-8859-10", "Nordic (ISO Latin 6)"},
    {0x8000020E, "ISO-8859-14", "Celtic (ISO Latin 8)"},
    {0x80000205, "ISO-8859-5", "Cyrillic (ISO 8859-5)"},
    {11, "windows-1251", "Cyrillic (Windows)"},
    {0x80000A02, "KOI8-R", "Cyrillic (KOI8-R)"},
    {0x8000041B, "ibm-866", "Cyrillic (DOS)"},
    {0x80000007, "macos-7_3-10.2", "Cyrillic (Mac OS)"},
    {0x80000A08, "KOI8-U", "Ukrainian (KOI8-U)"},
    {0x80000207, "ISO-8859-7", "Greek (ISO 8859-7)"},
    {13, "windows-1253", "Greek (Windows)"},
    {0x80000405, "ibm-737", "Greek (DOS)"},
    {0x80000209, "ISO-8859-9", "Turkish (ISO Latin 5)"},
    {14, "windows-1254", "Turkish (Windows Latin 5)"},
    {0x80000414, "ibm-857", "Turkish (DOS)"},
    {0x80000206, "ISO-8859-6", "Arabic (ISO 8859-6)"},
    {0x80000506, "windows-1256", "Arabic (Windows)"},
    {0x80000C03, "ibm-420_X120-1999", "Arabic (IBM EBCDIC 420)"},
    {0x80000208, "ISO-8859-8", "Hebrew (ISO 8859-8)"},
    {0x80000505, "windows-1255", "Hebrew (Windows)"},
    {0x80000417, "ibm-862", "Hebrew (DOS)"},
    {0x80000C04, "ibm-424_P100-1995", "Hebrew (IBM EBCDIC 424)"},
    {0x8000020B, "iso-8859_11-2001", "Thai (ISO 8859-11)"},
    {0x8000041D, "windows-874-2000", "Thai (Windows, DOS)"},
    {0x80000508, "windows-1258", "Vietnamese (Windows)"},
    {8, "ibm-943_P15A-2003", "Japanese (Windows, DOS)"},
    {0x80000A01, "ibm-943_P130-1999", "Japanese (Shift JIS)"},
    {3, "EUC-JP", "Japanese (EUC)"},
    {21, "ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {0x80000632, "GB18030", "Chinese (GB 18030)"},
    {0x80000631, "GBK", "Chinese (GBK)"},
    {0x80000421, "windows-936-2000", "Simplified Chinese (Windows, DOS)"},
    {0x80000930, "EUC-CN", "Simplified Chinese (GB 2312)"},
    {0x80000A05, "HZ", "Simplified Chinese (HZ GB 2312)"},
    {0x80000830, "ISO-2022-CN", "Chinese (ISO 2022-CN)"},
    {0x80000A03, "windows-950-2000", "Traditional Chinese (Big 5)"},
    {0x80000A06, "ibm-1375_P100-2008", "Traditional Chinese (Big 5 HKSCS)"},
    {0x80000423, "windows-950-2000", "Traditional Chinese (Windows, DOS)"},
    {0x80000940, "EUC-KR", "Korean (EUC)"},
    {0x80000422, "windows-949-2000", "Korean (Windows, DOS)"},
    {0x80000840, "ISO-2022-KR", "Korean (ISO 2022-KR)"},
};

// Names ICU resolves to no converter or to another flavour than the one
// meant: the charset detector tells the text direction of the EBCDIC pages in
// the name, and Windows locales mean Microsoft's code pages 949 and 950,
// where ICU's aliases name IBM's.
struct Alias {
    const char* name;
    const char* converter;
};
constexpr Alias kDetectorAliases[] = {
    {"IBM420_rtl", "ibm-420_X120-1999"},
    {"IBM420_ltr", "ibm-420_X120-1999"},
    {"IBM424_rtl", "ibm-424_P100-1995"},
    {"IBM424_ltr", "ibm-424_P100-1995"},
    {"cp949", "windows-949-2000"},
    {"cp950", "windows-950-2000"},
};

// The PC code pages as Windows, the Unicode mapping files and every other
// reader have them. ICU's converters follow IBM's tables, which differ in a
// few bytes: IBM rotates three controls (0x1A, 0x1C, 0x7F), which stay ASCII
// everywhere else, and reads some bytes otherwise or not at all, below.
// Names are read through these tables, so a listing, an extraction and a
// charset chosen from the menu read every byte alike.
constexpr uint64_t kPcCodePages[] = {0x80000400, 0x80000410, 0x80000412, 0x8000041B,
                                     0x80000405, 0x80000414, 0x80000417};
struct StandardByte {
    uint64_t encoding;
    uint8_t byte;
    char32_t codePoint;
};
constexpr StandardByte kStandardBytes[] = {
    {0x80000400, 0xE6, 0x00B5}, // code page 437: MICRO SIGN, not GREEK SMALL LETTER MU
    {0x80000417, 0xE6, 0x00B5}, // code page 862, likewise
    {0x80000412, 0xAA, 0x00AC}, // code page 852: NOT SIGN, which IBM leaves out
};
// No character: a byte the code page does not define.
constexpr char32_t kUndefined = 0xFFFFFFFF;
using ByteTable = std::array<char32_t, 256>;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The name ICU gives the converter a charset name opens; empty when none does.
std::string canonicalConverter(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &err));
    if (U_FAILURE(err) || !converter)
        return {};
    const char* canonical = ucnv_getName(converter.get(), &err);
    return U_FAILURE(err) || !canonical ? std::string() : std::string(canonical);
}

std::string standardName(const std::string& converter)
{
    for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode err = U_ZERO_ERROR;
        const char* name = ucnv_getStandardName(converter.c_str(), standard, &err);
        if (U_SUCCESS(err) && name && *name)
            return name;
    }
    return converter;
}

struct Resolved {
    std::string canonical; // empty when ICU cannot open the row's converter
    std::string iana;
    bool readsAscii = false;
};

// Letters, digits and the punctuation of file names: the part of ASCII that
// every charset names are written in keeps. (The backslash and the tilde are
// left out: Japanese and Korean code pages may read them as a currency sign
// or an overline.)
constexpr std::string_view kAsciiProbe = "AZaz09 ./-_";

// Resolved once: ICU's alias data does not change while the program runs.
const std::vector<Resolved>& resolvedRows()
{
    static const std::vector<Resolved> resolved = [] {
        std::vector<Resolved> rows;
        for (const Row& row : kRows) {
            std::string canonical = canonicalConverter(row.converter);
            std::string iana = canonical.empty() ? std::string() : standardName(canonical);
            const std::optional<std::string> probe =
                decode(reinterpret_cast<const uint8_t*>(kAsciiProbe.data()), kAsciiProbe.size(), row.encoding);
            rows.push_back({std::move(canonical), std::move(iana), probe == kAsciiProbe});
        }
        return rows;
    }();
    return resolved;
}

const Resolved* resolvedFor(uint64_t encoding)
{
    const Row* row = find(encoding);
    return row ? &resolvedRows()[static_cast<size_t>(row - kRows)] : nullptr;
}

Converter openStrict(uint64_t encoding)
{
    const Row* row = find(encoding);
    if (!row)
        return {};
    UErrorCode err = U_ZERO_ERROR;
    Converter converter(ucnv_open(row->converter, &err));
    if (U_FAILURE(err) || !converter)
        return {};
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return U_FAILURE(err) ? Converter() : std::move(converter);
}

// A PC code page's table: ICU's reading of each byte, then the standard's.
ByteTable buildPcTable(uint64_t encoding)
{
    ByteTable table;
    table.fill(kUndefined);
    Converter converter = openStrict(encoding);
    for (unsigned byte = 0; converter && byte < table.size(); ++byte) {
        if (byte < 0x80) {
            table[byte] = byte;
            continue;
        }
        const char source = static_cast<char>(byte);
        UChar units[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const int32_t count = ucnv_toUChars(converter.get(), units, 4, &source, 1, &err);
        if (U_SUCCESS(err) && count == 1 && !U16_IS_SURROGATE(units[0]))
            table[byte] = units[0];
    }
    for (const StandardByte& standard : kStandardBytes)
        if (standard.encoding == encoding)
            table[standard.byte] = standard.codePoint;
    return table;
}

// The table of a PC code page; nullptr for every other encoding.
const ByteTable* pcTable(uint64_t encoding)
{
    static const std::vector<ByteTable> tables = [] {
        std::vector<ByteTable> built;
        for (uint64_t page : kPcCodePages)
            built.push_back(buildPcTable(page));
        return built;
    }();
    const auto* found = std::find(std::begin(kPcCodePages), std::end(kPcCodePages), encoding);
    return found == std::end(kPcCodePages) ? nullptr : &tables[static_cast<size_t>(found - kPcCodePages)];
}

std::optional<std::string> decodeWithTable(const uint8_t* data, size_t length, const ByteTable& table)
{
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        const char32_t c = table[data[i]];
        if (c == kUndefined)
            return std::nullopt;
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t count = 0;
        U8_APPEND_UNSAFE(bytes, count, c);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    }
    return out;
}

std::optional<std::vector<uint8_t>> encodeWithTable(std::string_view utf8, const ByteTable& table)
{
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    const auto* text = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto total = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    if (static_cast<size_t>(total) != utf8.size())
        return std::nullopt;
    for (int32_t i = 0; i < total;) {
        UChar32 c;
        U8_NEXT(text, i, total, c);
        if (c < 0)
            return std::nullopt;
        const auto found = std::find(table.begin(), table.end(), static_cast<char32_t>(c));
        if (found == table.end())
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(found - table.begin()));
    }
    return out;
}

// Appends UTF-16 units as UTF-8. A surrogate pair may be split across two
// calls; `pendingLead` carries its first half. False on an unpaired surrogate.
bool appendUtf16(std::string& out, const UChar* begin, const UChar* end, UChar& pendingLead)
{
    for (const UChar* unit = begin; unit != end; ++unit) {
        UChar32 c = *unit;
        if (pendingLead) {
            if (!U16_IS_TRAIL(c))
                return false;
            c = U16_GET_SUPPLEMENTARY(pendingLead, c);
            pendingLead = 0;
        } else if (U16_IS_LEAD(c)) {
            pendingLead = static_cast<UChar>(c);
            continue;
        } else if (U16_IS_TRAIL(c)) {
            return false;
        }
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    return true;
}

} // namespace

std::span<const Row> table()
{
    return kRows;
}

const Row* find(uint64_t encoding)
{
    for (const Row& row : kRows)
        if (row.encoding == encoding)
            return &row;
    return nullptr;
}

std::string converterName(uint64_t encoding)
{
    const Row* row = find(encoding);
    return row ? row->converter : std::string();
}

std::string ianaName(uint64_t encoding)
{
    const Resolved* resolved = resolvedFor(encoding);
    return resolved ? resolved->iana : std::string();
}

std::string localizedName(uint64_t encoding)
{
    const Row* row = find(encoding);
    return row ? basicLocalizedString(row->displayName, "Encoding menu item") : std::string();
}

bool readsAsciiAsAscii(uint64_t encoding)
{
    const Resolved* resolved = resolvedFor(encoding);
    return resolved && resolved->readsAscii;
}

uint64_t encodingForName(std::string_view name)
{
    if (name.empty())
        return kNoStringEncoding;
    std::string key(name);
    for (const Alias& alias : kDetectorAliases)
        if (strcasecmp(alias.name, key.c_str()) == 0)
            key = alias.converter;
    std::string canonical = canonicalConverter(key.c_str());
    if (canonical.empty())
        return kNoStringEncoding;
    const std::vector<Resolved>& resolved = resolvedRows();
    for (size_t i = 0; i < resolved.size(); ++i)
        if (resolved[i].canonical == canonical)
            return kRows[i].encoding;
    return kNoStringEncoding;
}

std::optional<std::string> decode(const uint8_t* data, size_t length, uint64_t encoding)
{
    // UTF-8 to UTF-8 is a validation: archive listings decode every name,
    // and a converter round trip per name would dominate them.
    if (encoding == kUTF8StringEncoding && length <= INT32_MAX) {
        const auto total = static_cast<int32_t>(length);
        for (int32_t i = 0; i < total;) {
            UChar32 c;
            U8_NEXT(data, i, total, c);
            if (c < 0)
                return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(data), length);
    }
    if (const ByteTable* table = pcTable(encoding))
        return decodeWithTable(data, length, *table);
    Converter converter = openStrict(encoding);
    if (!converter)
        return std::nullopt;
    static const char kEmpty[] = "";
    // ICU refuses a null source even when it is empty.
    const char* source = length ? reinterpret_cast<const char*>(data) : kEmpty;
    const char* sourceEnd = source + length;
    std::string out;
    out.reserve(length);
    std::array<UChar, 4096> units;
    UChar pendingLead = 0;
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        UChar* target = units.data();
        ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, sourceEnd,
                       nullptr, true, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
            return std::nullopt;
        if (!appendUtf16(out, units.data(), target, pendingLead))
            return std::nullopt;
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    if (pendingLead)
        return std::nullopt;
    return out;
}

std::optional<std::string> decode(const std::vector<uint8_t>& data, uint64_t encoding)
{
    return decode(data.data(), data.size(), encoding);
}

std::optional<std::vector<uint8_t>> encode(std::string_view utf8, uint64_t encoding)
{
    if (const ByteTable* table = pcTable(encoding))
        return encodeWithTable(utf8, *table);
    Converter converter = openStrict(encoding);
    if (!converter)
        return std::nullopt;
    std::vector<uint8_t> out;
    std::array<UChar, 2048> units;
    std::array<char, 8192> bytes;
    const auto* text = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t next = 0;
    bool flush = false;
    while (!flush) {
        // Refill the UTF-16 window, leaving room for a surrogate pair.
        int32_t unitCount = 0;
        while (next < utf8.size() && unitCount + 2 <= static_cast<int32_t>(units.size())) {
            int32_t offset = 0;
            const auto available = static_cast<int32_t>(std::min<size_t>(U8_MAX_LENGTH, utf8.size() - next));
            UChar32 c;
            U8_NEXT(text + next, offset, available, c);
            if (c < 0)
                return std::nullopt;
            next += static_cast<size_t>(offset);
            U16_APPEND_UNSAFE(units.data(), unitCount, c);
        }
        flush = next == utf8.size();
        const UChar* source = units.data();
        const UChar* sourceEnd = units.data() + unitCount;
        for (;;) {
            UErrorCode err = U_ZERO_ERROR;
            char* target = bytes.data();
            ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, sourceEnd,
                             nullptr, flush, &err);
            if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
                return std::nullopt;
            out.insert(out.end(), bytes.data(), target);
            if (err != U_BUFFER_OVERFLOW_ERROR)
                break;
        }
    }
    return out;
}

} // namespace StringEncoding
