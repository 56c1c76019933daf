/*
 * Checks how recorded items become text attributes. runsOf flattens a storage to one "start length
 * colour" string per run, and untouched is the base every unpainted unit keeps. PlantingScanner
 * plants overlapping items in parserStart and paints its own list in setOtherAttributes, exposing
 * the order of the painting steps and clipping; the last test drives the static regex painters
 * directly.
 */
#include "ScannerFixture.h"

#include "syntax/CodeRangeItem.h"

#include <gtest/gtest.h>

using syntaxtest::cLikeDefinition;
using syntaxtest::storageOf;

namespace {

// "START LENGTH #RRGGBB" per run of the storage.
std::vector<std::string> runsOf(const platform::TextStorage& storage)
{
    std::vector<std::string> lines;
    for (const auto& run : storage.runs())
        lines.push_back(std::to_string(run.range.location) + " " + std::to_string(run.range.length) + " " +
                        platform::hexString(run.attributes.foreground));
    return lines;
}

const platform::TextAttributes untouched{platform::Font{"Mono", 9}, platform::Color{0.5, 0.5, 0.5, 1}};

TEST(CodeFormatParserPaint, EachListGetsItsColourAndTheRestIsUntouched)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
    auto storage = std::make_shared<platform::TextStorage>(u"int x /* c */ \"s\" 'q'", untouched);
    parser->parserValueWithTextStorage(storage, 0, 100);
    parser->addAttributesToTextStorage();
    // The comment covers 6 to 13, "s" 14 to 17 and 'q' 18 to 21; both quote kinds share one
    // colour, and the gaps keep the untouched colour.
    EXPECT_EQ(runsOf(*storage), (std::vector<std::string>{"0 3 #3C3CFA", "3 3 #808080", "6 7 #14B414", "13 1 #808080",
                                                          "14 3 #F000A0", "17 1 #808080", "18 3 #F000A0"}));
    // Painted text takes the 14-point system font, while unpainted text keeps the untouched font
    // and colour together.
    EXPECT_EQ(storage->attributesAt(0).font, platform::Font::systemFont(14));
    EXPECT_EQ(storage->attributesAt(4), untouched);
}

// Puts fixed items into the lists, as a language scanner's rules would.
class PlantingScanner : public CodeFormatParser {
public:
    void parserStart() override
    {
        // The items overlap: quote 0 to 10, comment 8 to 12, keyword 2 to 5, an attribute from 12
        // running far past the 15-unit text, and one other-pattern unit at 13.
        appendItem(quotetion1Items_, {0, 10}, Quote1);
        appendItem(lineComment1Items_, {8, 4}, LineComment1);
        appendItem(keywordsItems_.front(), {2, 3}, Keyword);
        appendItem(attributesItems_, {12, 1000}, 0);
        appendItem(otherPatternItems_, {13, 1}, OtherPattern);
    }
    void setOtherAttributes(const platform::TextAttributes& attributes, platform::TextStorage& target) override
    {
        platform::TextAttributes other = attributes;
        other.foreground = otherColor();
        setTextAttributes(target, otherPatternItems_, other);
    }
};

TEST(CodeFormatParserPaint, LaterStepsWinAndRangesAreClippedToTheText)
{
    auto parser = CodeFormatParser::instanceWithStxParser<PlantingScanner>(nullptr);
    auto storage = std::make_shared<platform::TextStorage>(std::u16string(15, u'x'), untouched);
    parser->parserValueWithTextStorage(storage, 0, 15);
    parser->addAttributesToTextStorage();
    // comment < quote < keyword < attribute < the scanner's own step.
    const std::vector<std::string> expected{"0 2 #F000A0", "2 3 #3C3CFA", "5 5 #F000A0", "10 2 #14B414",
                                            "12 1 #8A2BE2", "13 1 #DC14B4", "14 1 #8A2BE2"};
    // Traced: the quote overwrites the comment at 8 and 9, leaving it at 10 and 11; the keyword
    // cuts 2 to 5 out of the quote; the attribute is clipped to 12 to 15; the scanner's step
    // repaints 13.
    EXPECT_EQ(runsOf(*storage), expected);

    // The same painting into another storage of the same text.
    platform::TextStorage copy(storage->sharedString(), untouched);
    // Painting rests only on the recorded items, so replaying it into a fresh storage of the same
    // text gives the same runs.
    parser->parserDetailEnd(copy);
    EXPECT_EQ(runsOf(copy), expected);
}

TEST(CodeFormatParserPaint, RegexPaintingSkipsGroupsThatTookNoPart)
{
    platform::TextStorage storage(u"a=1 b c=2", untouched);
    const platform::TextAttributes red{platform::Font{}, platform::Color{1, 0, 0, 1}};
    const platform::TextAttributes blue{platform::Font{}, platform::Color{0, 0, 1, 1}};
    // Each group takes the attributes at its index; for "b" the optional second group took no
    // part, so no blue is painted while b is still red.
    CodeFormatParser::changeAttributesString(storage, u"(\\w)(?:=(\\d))?", {red, blue}, storage.string());
    EXPECT_EQ(runsOf(storage), (std::vector<std::string>{"0 1 #FF0000", "1 1 #808080", "2 1 #0000FF", "3 1 #808080",
                                                         "4 1 #FF0000", "5 1 #808080", "6 1 #FF0000", "7 1 #808080",
                                                         "8 1 #0000FF"}));
    platform::TextStorage again(u"a=1 b", untouched);
    // With one attributes value only the digit at 2 turns red and "a" stays plain; the unbalanced
    // "(unclosed" adds nothing.
    CodeFormatParser::changeAttributesString(again, {u"(a)=(\\d)", u"(unclosed"}, red, again.string());
    EXPECT_EQ(runsOf(again), (std::vector<std::string>{"0 2 #808080", "2 1 #FF0000", "3 2 #808080"}));
}

} // namespace
