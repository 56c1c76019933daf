/*
 * Recognizes the "<%@ ... %>" directive that opens a server page, reads its Language attribute
 * into a language type, and maps that type to the extension of the embedded code's scanner. scan
 * checks the three opening units before consuming anything.
 */
#include "syntax/ServerDirective.h"

#include "base/text/Utf16Text.h"
#include "syntax/CodeFormatParser.h"

namespace ServerDirective {

std::shared_ptr<CodeElement> scan(CodeFormatParser& parser, int32_t* languageType)
{
    parser.skipWhiteChar();
    const int64_t start = parser.currentIndex();
    // Only "<%@" opens a directive: a page starting with code ("<% int x; %>")
    // sets no language.
    if (parser.currentCharStatic(start) != u'<' || parser.currentCharStatic(start + 1) != u'%' ||
        parser.currentCharStatic(start + 2) != u'@')
        return nullptr;
    const platform::Range block = parser.scanMultilineComment(u"<%", u"%>");
    if (block.length == 0)
        return nullptr;
    const int64_t after = parser.currentIndex();
    std::shared_ptr<CodeElement> element = parser.scanIncludeElement(u"<%", u"%>", block);
    // Whatever scanIncludeElement does to the position, the caller resumes just past the block.
    parser.setCurrentIndex(after);
    if (!element)
        return nullptr;
    const std::optional<std::u16string> language = parser.attributeValue(*element, u"Language");
    int32_t type = CSharp;
    // Example: Language="VB" differs from "C#" and equals "vb" ignoring case, so it gives
    // VisualBasic; "JScript" gives None; no attribute keeps CSharp.
    if (language && Utf16Text::caseInsensitiveCompare(*language, u"C#") != 0)
        type = Utf16Text::caseInsensitiveCompare(*language, u"vb") == 0 ? VisualBasic : None;
    if (languageType)
        *languageType = type;
    return element;
}

std::string extension(int32_t languageType)
{
    switch (languageType) {
    case CSharp:
        return "cs";
    case VisualBasic:
        return "vb";
    default:
        return "";
    }
}

} // namespace ServerDirective
