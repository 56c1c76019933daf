// A stranger's syntax definition and text: any directives and keyword
// groups, any UTF-16 units (lone surrogates, NUL, CR), any scan range. The
// scan must end, record ranges only inside the scanned range and never
// inside a surrogate pair, and painting and completion must not fail.

#include "syntax/CodeFormatParser.h"
#include "syntax/ICodeEditor.h"
#include "syntax/ScanListing.h"
#include "syntax/StxParser.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Directive names written into the definition as "#NAME=value" lines; the fuzzer's bytes pick
// which one each line gets.
const char* const directives[] = {"QUOTATION1", "QUOTATION2", "ESCAPE",     "LINECOMMENT", "LINECOMMENT1",
                                  "LINECOMMENT2", "COMMENTON", "COMMENTOFF", "COMMENTON2",  "COMMENTOFF2",
                                  "DELIMITER",  "CONTINUE_QUOTE", "CASE",   "HTML_EMBEDDED"};
// Group titles for "#KEYWORD=" lines, each followed by up to six keyword lines.
const char* const titles[] = {"Reserved Words", "Functions", "Attributes", "Values", "Colors"};

// Reads byte pairs as little-endian UTF-16 units: bytes 0x41 0x00 give u'A', and 0x00 0xD8 give
// the lone lead surrogate 0xD800. An odd last byte is dropped, so 5 bytes give 2 units.
std::u16string unitsOf(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return units;
}

// Directive values and keywords: mostly short ASCII signs, sometimes any units.
std::u16string sign(FuzzedDataProvider& data)
{
    // Half the time the sign is up to four arbitrary units (eight bytes), which may hold newlines,
    // surrogates or NUL.
    if (data.ConsumeBool())
        return unitsOf(data.ConsumeRandomLengthString(8));
    std::u16string ascii;
    // Otherwise the sign is up to three bytes. CR and LF are removed so the sign stays on its own
    // line, and the high bit is cleared, so byte 0xC1 becomes 'A'.
    for (const char c : data.ConsumeRandomLengthString(3))
        if (c != '\n' && c != '\r')
            ascii += static_cast<char16_t>(static_cast<uint8_t>(c) & 0x7F);
    return ascii;
}

std::u16string definition(FuzzedDataProvider& data)
{
    std::u16string text;
    // Up to 12 directive lines, then up to 3 keyword groups; the same directive may appear more
    // than once.
    const size_t count = data.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t i = 0; i < count; ++i) {
        const char* name = directives[data.ConsumeIntegralInRange<size_t>(0, std::size(directives) - 1)];
        text += u"#" + std::u16string(name, name + std::char_traits<char>::length(name)) + u"=" + sign(data) + u"\n";
    }
    const size_t groups = data.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t g = 0; g < groups; ++g) {
        const char* title = titles[data.ConsumeIntegralInRange<size_t>(0, std::size(titles) - 1)];
        text += u"#KEYWORD=" + std::u16string(title, title + std::char_traits<char>::length(title)) + u"\n";
        const size_t words = data.ConsumeIntegralInRange<size_t>(0, 6);
        for (size_t w = 0; w < words; ++w)
            text += sign(data) + u"\n";
    }
    return text;
}

// True when the index falls between a lead and a trail surrogate; index 0 and the text's end are
// never inside a pair.
bool insidePair(const std::u16string& text, uint64_t index)
{
    return index > 0 && index < text.size() && U16_IS_TRAIL(text[index]) && U16_IS_LEAD(text[index - 1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    auto parser = CodeFormatParser::instanceWithStxParser(StxParser::instanceWithText(definition(data)));
    // Edges from -4 to 300 give negative, reversed and past-the-end ranges, since the text may be
    // much shorter.
    const int64_t start = data.ConsumeIntegralInRange<int64_t>(-4, 300);
    const int64_t end = data.ConsumeIntegralInRange<int64_t>(-4, 300);
    if (data.ConsumeBool())
        parser->setEndSymbol(sign(data));
    const std::u16string typed = sign(data);
    // Everything left becomes the text, so its length is known only after every other choice has
    // been drawn.
    const auto storage = std::make_shared<platform::TextStorage>(unitsOf(data.ConsumeRemainingBytesAsString()));
    const std::u16string& text = storage->string();

    parser->parserValueWithTextStorage(storage, start, end);
    // The checks use the bounds the parser reports after the scan, not start and end as drawn.
    const uint64_t first = static_cast<uint64_t>(parser->originIndex());
    const uint64_t last = static_cast<uint64_t>(parser->lastIndex());
    for (const auto& item : ScanListing::recordedItems(*parser)) {
        // Each recorded item must start at or after originIndex and end at or before lastIndex.
        if (item.range.location < first || item.range.end() > last)
            std::abort();
        if (insidePair(text, item.range.location) || insidePair(text, item.range.end()))
            std::abort();
    }
    parser->addAttributesToTextStorage();

    ICodeEditor editor;
    int64_t type = 0;
    // Completion is asked at the scan's first index with a one-unit range, using the typed sign as
    // the typed text.
    SuggestFields fields;
    (void)parser->isCanLoadSuggestItems(&fields, typed, {first, 1}, &type);
    (void)parser->searchText(typed, u"");
    // Suggestions are loaded into a default editor after the search.
    parser->loadSuggestItems(editor);
    return 0;
}
