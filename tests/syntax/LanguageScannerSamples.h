#pragma once
// Scans a small sample with the factory's scanner for an extension (the
// bundled syntax files) and checks what was recorded over chosen pieces of
// the sample.

#include "platform/TextStorage.h"
#include "syntax/CodeFormatParser.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace syntaxtest {

// One piece of a sample and where it must be recorded: "quotetion1",
// "keywords0", "otherPattern"...: an item of that list covers exactly the
// piece; "quotetion1:6": and its kind is 6; "": no item covers the piece's
// first unit. The piece is the nth occurrence (from 0) of the text.
struct Probe {
    std::u16string piece;
    std::string list;
    int nth = 0;
};

struct Sample {
    const char* name;
    const char* extension;
    std::u16string text;
    std::vector<Probe> probes;
};

// Names the sample in test reports.
inline void PrintTo(const Sample& sample, std::ostream* out)
{
    *out << sample.name;
}

std::unique_ptr<CodeFormatParser> scanWithExtension(const std::string& extension, const std::u16string& text);

// Empty when every probe holds, else one line per failed probe.
std::string failedProbes(const CodeFormatParser& parser, const std::u16string& text,
                         const std::vector<Probe>& probes);

} // namespace syntaxtest
