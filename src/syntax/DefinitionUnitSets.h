#pragma once
// The tables of UTF-16 units a scanner tests at every position and the
// comment markers, which depend on its syntax definition alone. They are made once per definition and
// shared by every scanner over it: a page makes a scanner for each script,
// style and server block, and tables of their own (8 KB each) would cost
// more than the text they scan.

#include <bitset>
#include <memory>
#include <string>

class StxParser;

struct DefinitionUnitSets {
    using UnitSet = std::bitset<0x10000>;

    // Blanks, line ends and the definition's delimiters, surrogates left out.
    UnitSet delimiters;
    // Units that can begin a comment or a quote: elsewhere those tests are
    // skipped. A superset is harmless; the full test follows.
    UnitSet openers;
    // ASCII units that can begin a keyword (both cases without CASE).
    std::bitset<0x80> keywordFirstUnits;
    // The comment markers; empty for one that could match half a surrogate
    // pair.
    std::u16string lineComment, lineComment2, commentOn, commentOff, commentOn2, commentOff2;

    // The shared tables of that definition; made on the first request, kept
    // while the definition lives. Safe from any thread.
    static std::shared_ptr<const DefinitionUnitSets> forDefinition(const std::shared_ptr<const StxParser>& definition);
};
