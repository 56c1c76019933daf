#pragma once
// The directive that opens an ASP.NET page, handler or application file
// ("<%@ Page Language="C#" %>") and the language it names for the file's
// server code.

#include "syntax/CodeElement.h"

#include <cstdint>
#include <memory>
#include <string>

class CodeFormatParser;

namespace ServerDirective {

// The file's server language: none, C# ("cs") or Visual Basic ("vb").
enum LanguageType : int32_t {
    None = 0,
    CSharp = 1,
    VisualBasic = 2,
};

// After white space at the scanner's position, a block opening "<%@": the
// directive as an element over the block, *languageType set from its
// "Language" attribute (C# when it has none), the position after the
// block. Anything else: null, the position after the white space.
std::shared_ptr<CodeElement> scan(CodeFormatParser& parser, int32_t* languageType);

// The embedded scanner's extension for a language type; "" for none.
std::string extension(int32_t languageType);

} // namespace ServerDirective
