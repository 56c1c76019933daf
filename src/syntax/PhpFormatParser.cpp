/*
 * PHP code inside a page: after the base setup, initPara makes "?>" the end symbol without
 * requiring it, and scanOtherPattern records "<<<" here-documents with a three-letter label as
 * strings.
 */
#include "syntax/PhpFormatParser.h"

#include "syntax/ScriptPatterns.h"

void PhpFormatParser::initPara()
{
    CodeFormatParser::initPara();
    setEndSymbol(u"?>");
    setIsNeedEndSymbol(false);
}

bool PhpFormatParser::scanOtherPattern()
{
    // "<<<", three letters, and room for at least a one-unit body and
    // "EOT;" after them.
    constexpr int64_t kShortest = 10;
    const std::u16string_view rest = ScriptPatterns::rest(*this);
    if (rest.size() < kShortest || !rest.starts_with(u"<<<"))
        return false;
    const std::u16string label(rest.substr(3, 3));
    for (const char16_t c : label)
        if (!ScriptPatterns::isLetter(c))
            return false;
    // The string runs from "<<<EOT" through "EOT;".
    const platform::Range document = scanMultilineComment(u"<<<" + label, label + u";");
    if (document.length == 0)
        return false;
    appendItem(quotetion1Items_, document, Quote1);
    return true;
}
