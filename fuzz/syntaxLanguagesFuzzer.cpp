// Any text under any language scanner of the factory: the scan and the
// painting must never crash or hang, and every recorded item lies inside
// the scanned range without cutting a surrogate pair.
//
// Input: one byte choosing the extension, two choosing the scanned range's
// edges (in 256ths of the text), then the text as UTF-16 units (lone
// surrogates, NUL and U+FEFF included).

#include "platform/TextStorage.h"
#include "syntax/CodeFactory.h"
#include "syntax/CodeFormatParser.h"
#include "syntax/ScanListing.h"

#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char* const kExtensions[] = {"js",  "json", "css", "cs",  "aspcore", "phpcore", "java", "jspcore",
                                   "cpp", "c",    "m",   "asm", "sql",     "vb",      "vbs",  "pl",
                                   "py",  "rb",   "erl", "txt", "stx",     "sh",      "pas",  "hs"};

bool cutsPair(const std::u16string& text, uint64_t at)
{
    return at > 0 && at < text.size() && U16_IS_LEAD(text[at - 1]) && U16_IS_TRAIL(text[at]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const char* extension = kExtensions[data[0] % std::size(kExtensions)];
    std::u16string text;
    for (size_t i = 3; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const auto start = static_cast<int64_t>(text.size() * data[1] / 256);
    const auto end = static_cast<int64_t>(text.size() * data[2] / 255);

    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension(extension);
    auto storage = std::make_shared<platform::TextStorage>(text);
    parser->parserValueWithTextStorage(storage, start, end);
    for (const auto& item : ScanListing::recordedItems(*parser)) {
        if (item.range.location < static_cast<uint64_t>(std::min(start, end)) ||
            item.range.end() > static_cast<uint64_t>(std::max<int64_t>(end, 0)) || cutsPair(text, item.range.location) ||
            cutsPair(text, item.range.end()))
            std::abort();
    }
    parser->addAttributesToTextStorage();
    if (storage->string() != text)
        std::abort();
    return 0;
}
