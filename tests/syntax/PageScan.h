#pragma once
// A page scanned by the scanner the shared factory makes for an extension,
// its results reduced to lines that tests compare.

#include "syntax/CodeFormatParser.h"

#include <memory>
#include <string>
#include <vector>

namespace syntaxtest {

// The scanner for the extension (the bundled syntax files), run over the text.
std::unique_ptr<CodeFormatParser> scanPage(const std::string& extension, const std::u16string& text);

// The scanner's own items ("keywords0 1 4"), without its embedded scanners'.
std::vector<std::string> pageItems(const CodeFormatParser& parser);

// Each embedded scanner as "extension {location, length}".
std::vector<std::string> embeddedScanners(const CodeFormatParser& parser);

// Each element as "kind {range} {fullRange}", its attributes and values
// after it, indented.
std::vector<std::string> elementTree(const CodeFormatParser& parser);

} // namespace syntaxtest
