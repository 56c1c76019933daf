/*
 * Checks the main scan loop. A table of texts is scanned with the C-like definition plus optional
 * directive lines over a given start and end, and the recorded items, each a list name with start
 * and length, are compared in order. Further tests cover CR LF text against its LF twin,
 * incomplete or missing definitions, rescans, an end symbol, a hook that claims matches without
 * moving, creation from a config row or class default, a reloaded definition, half-pair signs and
 * element items.
 */
#include "ScannerFixture.h"

#include "syntax/CodeConfigItem.h"
#include "syntax/CommonFormatParser.h"
#include "syntax/EditorUtils.h"
#include "syntax/OtherTextFileFormatParser.h"
#include "syntax/ScanListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using syntaxtest::cLikeDefinition;
using syntaxtest::itemsOf;
using syntaxtest::storageOf;

namespace {

// The largest int64_t as the end covers the whole text, whatever its length.
constexpr int64_t kToTheEnd = std::numeric_limits<int64_t>::max();

struct ScanCase {
    const char* name;
    std::u16string text;
    std::vector<std::string> items;
    std::string extraDirectives = "";
    int64_t start = 0;
    int64_t end = kToTheEnd;
};

// Lengths are in UTF-16 units, so a non-BMP character takes two, and a line comment's item
// includes its newline: "// return" plus LF at 7 is 10 long. The NUL case passes the count 13 so
// the embedded NULs stay in the string. A negative start reads from 0, an end past the text stops
// at its end, a start past the text or after the end records nothing, and a start inside a
// surrogate pair still finds "int" at 2.
const ScanCase scanCases[] = {
    {"line comment runs through its newline",
     u"int x; // return\nif",
     {"keywords0 0 3", "lineComment1 7 10", "keywords0 17 2"}},
    {"block comment wins over line comment", u"/* // */int", {"multilineComment1 0 8", "keywords0 8 3"}},
    {"line comment wins over quote", u"// \"x\"\nint", {"lineComment1 0 7", "keywords0 7 3"}},
    {"comment signs in a quote are text", u"\"int /* x\" int", {"quotetion1 0 10", "keywords0 11 3"}},
    {"quote signs in a comment are text", u"/* \"x */ 'y'", {"multilineComment1 0 8", "quotetion2 9 3"}},
    {"escaped quote does not close", u"\"a\\\"b\" int", {"quotetion1 0 6", "keywords0 7 3"}},
    {"escape before another character", u"\"a\\nb\"", {"quotetion1 0 6"}},
    {"escaped escape before the closing quote", u"\"a\\\\\" int", {"quotetion1 0 5", "keywords0 6 3"}},
    {"unterminated block comment is ordinary text", u"/* int", {"keywords0 3 3"}},
    {"two unterminated block comments", u"/* a\n/* int", {"keywords0 8 3"}},
    {"lone quote at the end", u"int \"", {"keywords0 0 3", "quotetion1 4 1"}},
    {"unclosed quote ends before the newline", u"\"ab\nint", {"quotetion1 0 3", "keywords0 4 3"}},
    {"CONTINUE_QUOTE runs over the newline",
     u"\"ab\nint\" if",
     {"quotetion1 0 8", "keywords0 9 2"},
     "#CONTINUE_QUOTE=y\n"},
    {"byte order mark is skipped", u"\uFEFFint", {"keywords0 1 3"}},
    {"NUL is ordinary text", std::u16string(u"\"a\0b\" int\0\nif", 13),
     {"quotetion1 0 5", "keywords0 11 2"}},
    {"CR LF ends a line comment and a quote",
     u"int // c\r\nif \"a\r\nb",
     {"keywords0 0 3", "lineComment1 4 6", "keywords0 10 2", "quotetion1 13 2"}},
    {"lone CR ends a line comment", u"// a\rint", {"lineComment1 0 5", "keywords0 5 3"}},
    {"non-BMP before a keyword", u"\U0001D11E int", {"keywords0 3 3"}},
    {"non-BMP inside a quote", u"\"\U0001D11E\" int", {"quotetion1 0 4", "keywords0 5 3"}},
    {"non-BMP inside a comment", u"/*\U0001D11E*/int", {"multilineComment1 0 6", "keywords0 6 3"}},
    {"non-BMP glued to a word", u"\U0001D11Eint", {}},
    {"word split at the escape", u"int\\x", {"keywords0 0 3"}},
    {"second keyword group", u"printf(x)", {"keywords1 0 6"}},
    {"CASE=y matches with case", u"INT Int int", {"keywords0 8 3"}},
    {"without CASE case is ignored", u"INT Int", {"keywords0 0 3", "keywords0 4 3"}, "#CASE=n\n"},
    {"empty text", u"", {}},
    {"sub-range", u"int return if", {"keywords0 4 6"}, "", 4, 10},
    {"sub-range cuts a word", u"int return", {"keywords0 0 3"}, "", 0, 6},
    {"end past the text", u"x int", {"keywords0 2 3"}, "", 2, 1000},
    {"start past the text", u"x int", {}, "", 100, 200},
    {"start after end", u"int int", {}, "", 5, 2},
    {"negative start", u"int", {"keywords0 0 3"}, "", -4, 3},
    {"start inside a surrogate pair", u"\U0001D11Eint", {"keywords0 2 3"}, "", 1, 5},
    {"second comment kinds",
     u"(* a *) # b\nint",
     {"multilineComment2 0 7", "lineComment2 8 4", "keywords0 12 3"},
     "#LINECOMMENT2=#\n#COMMENTON2=(*\n#COMMENTOFF2=*)\n"},
    {"a comment pair with one empty sign is off", u"(* int", {"keywords0 3 3"}, "#COMMENTON2=(*\n"},
    {"LINECOMMENT1 stands in for LINECOMMENT",
     u"-- int\nif",
     {"lineComment1 0 7", "keywords0 7 2"},
     "#LINECOMMENT=\n#LINECOMMENT1=--\n"},
};

// Binds ScanCase as the parameter type of the table suite and adds nothing else.
class ScanTable : public testing::TestWithParam<ScanCase> {
};

TEST_P(ScanTable, RecordsTheExpectedItems)
{
    const ScanCase& scanCase = GetParam();
    testsupport::TempDir dir;
    // A new directory and parser per case keep one case's extra directives out of the next.
    auto parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir, scanCase.extraDirectives));
    parser->parserValueWithTextStorage(storageOf(scanCase.text), scanCase.start, scanCase.end);
    EXPECT_EQ(itemsOf(*parser), scanCase.items) << scanCase.name;
}

// GoogleTest parameter names may hold only letters, digits and underscores, so every other
// character becomes '_'; the cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(CFixture, ScanTable, testing::ValuesIn(scanCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(CodeFormatParserScan, CrLfTextGivesTheItemsOfItsLfTwin)
{
    testsupport::TempDir dir;
    const auto definition = cLikeDefinition(dir);
    // The text holds a line comment, an unclosed quote, a block comment over a newline and
    // keywords; the loop below puts a CR before each LF.
    const std::u16string lf = u"int a; // note\n\"str\nif /* b\n */ return\n";
    std::u16string crlf;
    for (const char16_t c : lf) {
        if (c == u'\n')
            crlf += u'\r';
        crlf += c;
    }
    auto lfParser = CodeFormatParser::instanceWithStxParser(definition);
    lfParser->parserValueWithTextStorage(storageOf(lf), 0, kToTheEnd);
    auto crlfParser = CodeFormatParser::instanceWithStxParser(definition);
    crlfParser->parserValueWithTextStorage(storageOf(crlf), 0, kToTheEnd);

    // Same lists, same words: ranges differ only by the CRs inserted.
    const auto lfItems = ScanListing::recordedItems(*lfParser);
    const auto crlfItems = ScanListing::recordedItems(*crlfParser);
    ASSERT_EQ(lfItems.size(), crlfItems.size());
    for (size_t i = 0; i < lfItems.size(); ++i) {
        EXPECT_EQ(lfItems[i].list, crlfItems[i].list);
        std::u16string lfText(lf.substr(lfItems[i].range.location, lfItems[i].range.length));
        std::u16string crlfText(crlf.substr(crlfItems[i].range.location, crlfItems[i].range.length));
        // Once its CRs are dropped, each CR LF item's text must equal the LF item's, so the items
        // agree in list, order and content while their offsets shift.
        std::erase(crlfText, u'\r');
        EXPECT_EQ(lfText, crlfText) << lfItems[i].list;
    }
}

TEST(CodeFormatParserScan, DefinitionWithoutGroupsStillHasOneKeywordList)
{
    // Only a quote sign is defined, yet keywordsItems still holds one list, left empty because
    // "int" is no keyword here.
    auto parser = CodeFormatParser::instanceWithStxParser(StxParser::instanceWithText(u"#QUOTATION1=\"\n"));
    parser->parserValueWithTextStorage(storageOf(u"int \"x\""), 0, kToTheEnd);
    ASSERT_EQ(parser->keywordsItems().size(), 1u);
    EXPECT_TRUE(parser->keywordsItems().front().empty());
    EXPECT_EQ(itemsOf(*parser), std::vector<std::string>{"quotetion1 4 3"});
}

TEST(CodeFormatParserScan, MissingDefinitionRecognisesNothing)
{
    // A path that does not exist yields a definition with no signs: no items, and escape reads 0.
    auto parser = CodeFormatParser::instanceWithStxParser(StxParser::instanceWithStxFile("/nonexistent/x.stx"));
    parser->parserValueWithTextStorage(storageOf(u"/* a */ \"b\" // c\nint"), 0, kToTheEnd);
    EXPECT_TRUE(itemsOf(*parser).empty());
    EXPECT_EQ(parser->escape(), 0);
}

TEST(CodeFormatParserScan, RescanForgetsTheEarlierResults)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
    parser->parserValueWithTextStorage(storageOf(u"/* a */ int"), 0, kToTheEnd);
    parser->parserValueWithTextStorage(storageOf(u"  return"), 0, kToTheEnd);
    // Only the second scan's item remains; the comment and "int" from the first are gone.
    EXPECT_EQ(itemsOf(*parser), std::vector<std::string>{"keywords0 2 6"});
}

TEST(CodeFormatParserScan, EndSymbolEndsTheScanAfterIt)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
    parser->setEndSymbol(u"?>");
    parser->parserValueWithTextStorage(storageOf(u"int ?> return"), 0, kToTheEnd);
    EXPECT_EQ(itemsOf(*parser), std::vector<std::string>{"keywords0 0 3"});
    // "?>" spans 4 to 6; the scan stops right after it, so both indexes read 6 and "return" is
    // never recorded.
    EXPECT_EQ(parser->lastIndex(), 6);
    EXPECT_EQ(parser->currentIndex(), 6);
}

// A hook that claims a match without moving must not hold the scan.
class StuckScanner : public CodeFormatParser {
public:
    bool scanOtherPattern() override
    {
        ++calls;
        // Answers yes on every '@' yet never moves the position.
        return currentCharStatic() == u'@';
    }
    int calls = 0;
};

TEST(CodeFormatParserScan, HookAnsweringYesWithoutMovingCannotHoldTheLoop)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser<StuckScanner>(cLikeDefinition(dir));
    // '@' sits at 0, 1 and 4 with a surrogate pair at 2 and 3; the call bound shows the loop moves
    // on after a yes that did not advance, and "int" at 6 is still found.
    parser->parserValueWithTextStorage(storageOf(u"@@\U0001D11E@ int"), 0, kToTheEnd);
    EXPECT_EQ(itemsOf(*parser), std::vector<std::string>{"keywords0 6 3"});
    EXPECT_LT(parser->calls, 10);
}

TEST(OtherTextFileFormatParser, KeepsTheStorageAndRecordsNothing)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser<OtherTextFileFormatParser>(cLikeDefinition(dir));
    const auto storage = storageOf(u"int /* a */ \"b\"");
    // The scan from 2 with end 100 keeps the storage and origin, clips the last index to the
    // 15-unit text and records nothing.
    parser->parserValueWithTextStorage(storage, 2, 100);
    EXPECT_TRUE(itemsOf(*parser).empty());
    EXPECT_EQ(parser->textStorage(), storage);
    EXPECT_EQ(parser->originIndex(), 2);
    EXPECT_EQ(parser->lastIndex(), 15);
    EXPECT_EQ(parser->defaultAccessoryType(), 33);
}

} // namespace

namespace {

TEST(CodeFormatParserCreation, ARowLocatesItsSyntaxFile)
{
    const auto path = EditorUtils::fullNameForSyntaxExtension("row-test.stx");
    ASSERT_TRUE(path);
    // The file goes where EditorUtils places syntax files, so the row naming "row-test.stx" finds
    // it; it has a semicolon line comment, one keyword and no CASE line.
    std::ofstream(*path) << "#LINECOMMENT=;\n#KEYWORD=Keywords\nmov\n";
    const CodeConfigItem row("CommonFormatParser", "row-test", "row-test.stx", CodeConfigItem::kUserExtension);
    auto parser = CodeFormatParser::instanceWithConfigItem<CommonFormatParser>(&row);
    ASSERT_NE(parser->codeConfigItem(), nullptr);
    EXPECT_EQ(*parser->codeConfigItem(), row);
    parser->parserValueWithTextStorage(storageOf(u"MOV ax ; note"), 0, kToTheEnd);
    // "MOV" matches the keyword "mov", so this definition ignores case; the comment runs from 7 to
    // the end of the text, which has no newline.
    EXPECT_EQ(itemsOf(*parser), (std::vector<std::string>{"keywords0 0 3", "lineComment1 7 6"}));
    EXPECT_EQ(parser->defaultFont(), platform::Font::systemFont(14));
    std::filesystem::remove(*path);
}

TEST(CodeFormatParserCreation, WithoutARowTheClassDefaultIsRead)
{
    // With no row the parser has no config item and an empty formatInfo, so even comment and quote
    // signs go unrecognised.
    auto parser = CodeFormatParser::instance();
    EXPECT_EQ(parser->codeConfigItem(), nullptr);
    EXPECT_TRUE(parser->stxParser()->formatInfo().empty());
    parser->parserValueWithTextStorage(storageOf(u"// x \"y\""), 0, kToTheEnd);
    EXPECT_TRUE(itemsOf(*parser).empty());
}

} // namespace

namespace {

TEST(CodeFormatParserCreation, ALoadedDefinitionGivesTheNextScanItsSigns)
{
    testsupport::TempDir dir;
    auto parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
    // The loaded file replaces the C-like signs for the next scan: double quotes stop being a
    // quote, the backtick becomes one, and "from" becomes a keyword.
    parser->loadStxParser(dir.write("other.stx", "#QUOTATION1=`\n#KEYWORD=Words\nint\nfrom\n"));
    parser->parserValueWithTextStorage(storageOf(u"\"a\" `b` from"), 0, kToTheEnd);
    EXPECT_EQ(itemsOf(*parser), (std::vector<std::string>{"quotetion1 4 3", "keywords0 8 4"}));
}

} // namespace

namespace {

TEST(CodeFormatParserScan, SignsThatCouldSplitASurrogatePairAreNoSigns)
{
    // Comment signs made of half a pair, read from UTF-16 text.
    const std::u16string definition = u"#COMMENTON=/\xD834\n#COMMENTOFF=\xDD1E/\n#LINECOMMENT=\xDD1E\n#QUOTATION1=\xD834\n";
    auto parser = CodeFormatParser::instanceWithStxParser(StxParser::instanceWithText(definition));
    parser->parserValueWithTextStorage(storageOf(u"/\U0001D11E \U0001D11E/ \U0001D11E x"), 0, kToTheEnd);
    // Neither the comment pair, the line comment nor the quote records anything, and the first
    // block comment pair reports itself off.
    EXPECT_TRUE(itemsOf(*parser).empty());
    EXPECT_FALSE(parser->isMultilineComment1());
}

} // namespace

namespace {

// Records one start tag with an attribute and its value, as a markup scanner would.
class ElementScanner : public CodeFormatParser {
public:
    void parserStart() override
    {
        // The tag covers 1, the attribute name 3 to 7 and its value 8 to 11 of "<a href='x'>"; the
        // value hangs off the attribute, which hangs off the tag.
        auto tag = CodeElement::instanceWithRange({1, 1}, CodeElement::StartTag);
        auto attribute = CodeElement::instanceWithRange({3, 4}, CodeElement::AttributeName);
        attribute->setValue(CodeElement::instanceWithRange({8, 3}, CodeElement::AttributeValue));
        tag->addChild(attribute);
        elementItems_.push_back(tag);
        setCurrentIndex(lastIndex());
    }
};

TEST(CodeFormatParserScan, ElementsPaintAsKeywordsTheirAttributesAndValuesAsTheirOwn)
{
    auto parser = CodeFormatParser::instanceWithStxParser<ElementScanner>(nullptr);
    auto storage = storageOf(u"<a href='x'>");
    parser->parserValueWithTextStorage(storage, 0, kToTheEnd);
    // The tag becomes an item of the first keyword list, the attribute name of attributes and the
    // value of quotetion1, and each paints in that list's colour.
    EXPECT_EQ(itemsOf(*parser), (std::vector<std::string>{"keywords0 1 1", "attributes 3 4", "quotetion1 8 3"}));
    EXPECT_EQ(parser->keywordsItems()[0][0], parser->elementItems()[0]);
    parser->addAttributesToTextStorage();
    EXPECT_EQ(storage->attributesAt(1).foreground, CodeFormatParser::keywordsColor());
    EXPECT_EQ(storage->attributesAt(3).foreground, CodeFormatParser::attributesColor());
    EXPECT_EQ(storage->attributesAt(9).foreground, CodeFormatParser::quotetionColor());
}

} // namespace
