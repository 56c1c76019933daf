#pragma once
// A C-like syntax definition written at test time and read through
// StxParser, and a scan of a text with it reduced to "list start length"
// lines.

#include "support/TempDir.h"
#include "syntax/CodeFormatParser.h"
#include "syntax/StxParser.h"

#include <memory>
#include <string>
#include <vector>

namespace syntaxtest {

// Group 0 ("Reserved Words"): int, return, if; group 1 ("Functions"): printf.
// Double and single quotes, backslash escape, "//" and "/* */", CASE=y.
// `extra` directives go after the standard ones, so they win.
std::shared_ptr<const StxParser> cLikeDefinition(const testsupport::TempDir& dir, const std::string& extra = "");

std::shared_ptr<platform::TextStorage> storageOf(const std::u16string& text);

// Each recorded item as ScanListing writes it, by position.
std::vector<std::string> itemsOf(const CodeFormatParser& parser);

} // namespace syntaxtest
