#pragma once
// A page scanned by the scanner the shared factory makes for an extension,
// its results reduced to lines that tests compare.

#include "syntax/CodeFormatParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace syntaxtest {

// A sample page and what its scan records.
struct PageSample {
    const char* name;
    const char* extension;
    std::u16string text;
    std::vector<std::string> items;    // the page's own, as pageItems gives them
    std::vector<std::string> embedded; // as embeddedScanners gives them
};

inline void PrintTo(const PageSample& sample, std::ostream* out)
{
    *out << sample.name;
}

// Tables of samples instantiate this test: each sample's page scanned by
// its extension's scanner records what the sample says.
class PageSampleScan : public testing::TestWithParam<PageSample> {};

inline std::string sampleName(const testing::TestParamInfo<PageSample>& info)
{
    return info.param.name;
}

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
