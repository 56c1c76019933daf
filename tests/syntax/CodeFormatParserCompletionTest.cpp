/*
 * Checks the completion side of CodeFormatParser against the C-like definition from
 * ScannerFixture. SetUp scans one fixed line, and the tests then ask whether suggestions may load
 * at a position, search keyword groups by prefix and kind, probe the static range helpers, and
 * read back values an editor sets. RecordingEditor logs one name per callback, so a test can
 * compare the exact calls the parser makes and their order.
 */
#include "ScannerFixture.h"

#include "syntax/CodeRangeItem.h"
#include "syntax/ICodeEditor.h"

#include <gtest/gtest.h>

using syntaxtest::cLikeDefinition;
using syntaxtest::storageOf;

namespace {

class RecordingEditor : public ICodeEditor {
public:
    void onStartTimer() override { calls.push_back("onStartTimer"); }
    void onLoadSuggestItems(bool load) override { calls.push_back(load ? "onLoadSuggestItems YES" : "onLoadSuggestItems NO"); }
    platform::Range onSelectedRange() override
    {
        calls.push_back("onSelectedRange");
        return {};
    }
    void onReplaceString(const std::u16string&, int64_t, int64_t, int64_t) override { calls.push_back("onReplaceString"); }
    void onInputString(const std::u16string&, int64_t) override { calls.push_back("onInputString"); }

    std::vector<std::string> calls;
};

class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        // The definition file lives in dir, which is declared before parser and so outlives it;
        // the end of 100 lies past the 21-unit text.
        parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
        // 0         1         2
        // 0123456789012345678901234
        // int a; /* c */ "q" pr
        parser->parserValueWithTextStorage(storageOf(u"int a; /* c */ \"q\" pr"), 0, 100);
    }

    testsupport::TempDir dir;
    std::unique_ptr<CodeFormatParser> parser;
};

TEST_F(Completion, BaseLoadSuggestItemsStartsTheTimerAndShowsNothing)
{
    RecordingEditor editor;
    parser->loadSuggestItems(editor);
    // The base implementation starts the timer first and then reports NO; the whole log is
    // compared, so an extra or reordered callback fails.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"onStartTimer", "onLoadSuggestItems NO"}));
}

TEST_F(Completion, SuggestionsNeedAWordCharacterOutsideCommentsAndQuotes)
{
    struct Case {
        std::u16string typed;
        platform::Range selection;
        bool expected;
    };
    // Offset 21 is the end of the text, right after "pr". The block comment spans 7 to 14 and the
    // quote 15 to 18, so 10 lies in the comment, 14 is its end and is still refused, and 16 is the
    // q between the quotes.
    const Case cases[] = {
        {u"p", {21, 0}, true},       {u"-", {21, 0}, true},  {u"_", {21, 0}, true},
        {u"7", {21, 0}, true},       {u".", {21, 0}, false}, {u"", {21, 0}, false},
        {u"\U0001D49C", {21, 0}, true},  // a letter outside the BMP
        {u"c", {10, 0}, false},          // inside the block comment
        {u"c", {14, 0}, false},          // touching its end
        {u"q", {16, 0}, false},          // inside the quote
    };
    for (const Case& c : cases) {
        int64_t type = -1;
        SuggestFields fields;
        EXPECT_EQ(parser->isCanLoadSuggestItems(&fields, c.typed, c.selection, &type), c.expected)
            << platform::toString(c.selection);
        EXPECT_TRUE(fields.empty());
    }
}

TEST_F(Completion, KeywordSearchByKindFallsBackToEveryGroup)
{
    using Words = std::vector<std::u16string>;
    // The uppercase "PR" still finds printf, so the prefix match ignores case; an empty prefix
    // finds nothing.
    EXPECT_EQ(parser->searchText(u"PR", u""), Words{u"printf"});
    EXPECT_EQ(parser->searchText(u"", u""), Words{});
    EXPECT_EQ(parser->searchText(u"r", u"", {}, CodeFormatParser::FieldAny), Words{u"return"});
    // Under FieldTagName, "i" gives int then if while "p" gives nothing, so printf sits in another
    // group, which kind 8 reaches.
    EXPECT_EQ(parser->searchText(u"i", u"", {}, CodeFormatParser::FieldTagName), (Words{u"int", u"if"}));
    EXPECT_EQ(parser->searchText(u"p", u"", {}, CodeFormatParser::FieldTagName), Words{});
    EXPECT_EQ(parser->searchText(u"p", u"", {}, 8), Words{u"printf"});
    // No group of that kind: every group is searched.
    EXPECT_EQ(parser->searchText(u"p", u"", {}, CodeFormatParser::FieldAttributeValue), Words{u"printf"});
}

TEST(CompletionItems, RangeTestsCountTouchingItems)
{
    // The single item covers 10 to 15; a range touching either end counts as inside, one that
    // stops at 9 or starts at 16 does not, and an empty list holds nothing.
    const CodeRangeList items{CodeRangeItem::instanceWithRange({10, 5}, 0)};
    EXPECT_TRUE(CodeFormatParser::isRangeInItems({15, 0}, items));
    EXPECT_TRUE(CodeFormatParser::isRangeInItems({8, 2}, items));
    EXPECT_FALSE(CodeFormatParser::isRangeInItems({16, 3}, items));
    EXPECT_FALSE(CodeFormatParser::isRangeInItems({0, 9}, items));
    EXPECT_FALSE(CodeFormatParser::isRangeInItems({0, 9}, {}));
}

TEST(CompletionItems, NearItemsAroundALocation)
{
    const CodeRangeList items{CodeRangeItem::instanceWithRange({10, 2}, 0), CodeRangeItem::instanceWithRange({20, 2}, 0),
                              CodeRangeItem::instanceWithRange({30, 2}, 0)};
    struct Case {
        uint64_t location;
        int64_t before;  // index into items, -1 for none
        int64_t after;
    };
    // Items start at 10, 20 and 30. At 5, before all of them, the near item is the last and the
    // next is the first; otherwise the near item is the one at or before the location, and from
    // the last start on there is no next item.
    const Case cases[] = {{5, 2, 0}, {10, 0, 1}, {25, 1, 2}, {30, 2, -1}, {99, 2, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CodeFormatParser::getRangeDistanceNearItems(c.location, items), items[static_cast<size_t>(c.before)])
            << c.location;
        EXPECT_EQ(CodeFormatParser::getRangeDistanceNearItemsNext(c.location, items),
                  c.after < 0 ? nullptr : items[static_cast<size_t>(c.after)])
            << c.location;
    }
    EXPECT_EQ(CodeFormatParser::getRangeDistanceNearItems(5, CodeRangeList{}), nullptr);
}

} // namespace

// An editor sets these one at a time and clears them again; each keeps its
// own value and reads back its default once cleared.
TEST_F(Completion, EditorValuesReadBackAsSetAndClearToTheirDefaults)
{
    EXPECT_EQ(parser->tag(), "");
    EXPECT_EQ(parser->searchTermLocation(), 0u);
    EXPECT_FALSE(parser->isIgnoreLastInput());

    parser->setSearchTermLocation(7);
    parser->setTag("mm");
    parser->setFolderPath("/tmp/pages");
    parser->setSearchTerm(u"pr");
    parser->setLastInputString(u">");
    parser->setIsIgnoreLastInput(true);
    EXPECT_EQ(parser->searchTermLocation(), 7u);
    EXPECT_EQ(parser->tag(), "mm");
    EXPECT_EQ(parser->folderPath(), "/tmp/pages");
    EXPECT_EQ(parser->searchTerm(), u"pr");
    EXPECT_EQ(parser->lastInputString(), u">");
    EXPECT_TRUE(parser->isIgnoreLastInput());

    parser->setTag("");
    parser->setSearchTerm(u"");
    parser->setIsIgnoreLastInput(false);
    EXPECT_EQ(parser->tag(), "");
    EXPECT_EQ(parser->searchTerm(), u"");
    EXPECT_FALSE(parser->isIgnoreLastInput());
    EXPECT_EQ(parser->folderPath(), "/tmp/pages");
    EXPECT_EQ(parser->lastInputString(), u">");
}
