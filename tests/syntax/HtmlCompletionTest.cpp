/*
 * Tests HTML completion in HtmlFormatParser. After scanning a text, the parser finds the tag,
 * attribute or attribute value at the cursor. It draws suggestions from its value table, the
 * syntax file's keywords or a folder's files, and it answers typed ">", "/" and line breaks by
 * telling an ICodeEditor what to insert. FakeEditor records each callback as a string, so a test
 * can compare the whole call sequence. Every query runs on a parser that scanned its full text
 * first.
 */
#include "syntax/HtmlFormatParser.h"

#include "ScannerFixture.h"
#include "base/text/Utf16Text.h"
#include "support/TempDir.h"
#include "syntax/CodeFactory.h"
#include "syntax/ICodeEditor.h"

#include <gtest/gtest.h>

using syntaxtest::storageOf;

namespace {

// An editor whose cursor stands where the test puts it and which writes
// down every message it gets.
class FakeEditor : public ICodeEditor {
public:
    // The cursor is reported as an empty selection at the given offset.
    explicit FakeEditor(uint64_t cursor) : cursor_(cursor) {}
    void onStartTimer() override { calls.push_back("timer"); }
    void onLoadSuggestItems(bool load) override { calls.push_back(load ? "suggest YES" : "suggest NO"); }
    platform::Range onSelectedRange() override { return {cursor_, 0}; }
    // Records the new text with its start, end and focus values, so the exact replaced span can be
    // checked.
    void onReplaceString(const std::u16string& text, int64_t start, int64_t end, int64_t focus) override
    {
        calls.push_back("replace " + Utf16Text::toUtf8(text) + " " + std::to_string(start) + " " +
                        std::to_string(end) + " " + std::to_string(focus));
    }
    void onInputString(const std::u16string& text, int64_t diff) override
    {
        calls.push_back("input " + Utf16Text::toUtf8(text) + " " + std::to_string(diff));
    }

    std::vector<std::string> calls;

private:
    uint64_t cursor_;
};

std::unique_ptr<HtmlFormatParser> scanned(const std::u16string& text)
{
    // No config item is given. The scan covers the whole text from offset 0, and every query below
    // reads the state it leaves.
    auto parser = CodeFormatParser::instanceWithConfigItem<HtmlFormatParser>(nullptr);
    parser->parserValueWithTextStorage(storageOf(text), 0, static_cast<int64_t>(text.size()));
    return parser;
}

// What the editor hears after the user typed `typed`, the cursor after it.
std::vector<std::string> afterTyping(HtmlFormatParser& parser, const std::u16string& typed, uint64_t cursor)
{
    FakeEditor editor(cursor);
    // The typed text must be set before loadSuggestItems, which reacts to it.
    parser.setLastInputString(typed);
    parser.loadSuggestItems(editor);
    return editor.calls;
}

std::string show(const SuggestValue& value)
{
    if (const auto* text = std::get_if<std::u16string>(&value))
        return Utf16Text::toUtf8(*text);
    if (const auto* range = std::get_if<platform::Range>(&value))
        return platform::toString(*range);
    // Any value that is neither text nor a range is read as an int64_t.
    return std::to_string(std::get<int64_t>(value));
}

std::vector<std::string> utf8(const std::vector<std::u16string>& texts)
{
    std::vector<std::string> out;
    for (const auto& text : texts)
        out.push_back(Utf16Text::toUtf8(text));
    return out;
}

} // namespace

TEST(HtmlCompletion, FindsTheTagAttributeOrValueUnderTheCursor)
{
    struct Case {
        std::u16string text;
        uint64_t cursor;
        bool allowed;
        int64_t type; // -1: nothing found
        std::map<std::string, std::string> fields;
    };
    // The typed character in each case is the one just before the cursor. Ranges are {start,
    // length} in UTF-16 units; in "<div cl", for example, "cl" is {5, 2}. In the quoted case the
    // value starts at 13, after the quote at 12. A tag inside a comment, plain text and text after
    // a closed tag get no suggestions.
    const Case cases[] = {
        {u"<di", 3, true, 2, {{"eleName", "di"}, {"eleNameRange", "{1, 2}"}, {"searchTag", "9"}}},
        {u"<div cl", 7, true, 4,
         {{"eleName", "div"}, {"eleNameRange", "{1, 3}"}, {"attrName", "cl"}, {"attrNameRange", "{5, 2}"},
          {"searchTag", "11"}}},
        // A value in quotes still gets suggestions in HTML, without its quotes.
        {u"<input type=\"ima\">", 16, true, 32,
         {{"eleName", "input"}, {"eleNameRange", "{1, 5}"}, {"attrName", "type"}, {"attrNameRange", "{7, 4}"},
          {"attrValue", "ima"}, {"attrValueRange", "{13, 3}"}, {"searchTag", "12"}}},
        {u"<a x='y", 7, true, 32,
         {{"eleName", "a"}, {"eleNameRange", "{1, 1}"}, {"attrName", "x"}, {"attrNameRange", "{3, 1}"},
          {"attrValue", "y"}, {"attrValueRange", "{6, 1}"}, {"searchTag", "12"}}},
        {u"<!-- <a -->", 7, false, -1, {}},
        {u"abc", 3, false, -1, {}},
        {u"<a>bc", 5, false, -1, {}},
        // A "<" without a tag: suggestions, but nothing to say about them.
        {u"< x", 3, true, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16Text::toUtf8(c.text));
        auto parser = scanned(c.text);
        SuggestFields fields;
        int64_t type = -1;
        const std::u16string typed(1, c.text[c.cursor - 1]);
        EXPECT_EQ(parser->isCanLoadSuggestItems(&fields, typed, {c.cursor, 0}, &type), c.allowed);
        EXPECT_EQ(type, c.type);
        std::map<std::string, std::string> shown;
        for (const auto& [name, value] : fields)
            shown[name] = show(value);
        EXPECT_EQ(shown, c.fields);
    }
    // Typing a sign offers nothing.
    EXPECT_FALSE(scanned(u"<a>")->isCanLoadSuggestItems(nullptr, u">", {3, 0}, nullptr));
}

TEST(HtmlCompletion, ValuesComeFromTheTableThenTheValueKeywords)
{
    auto parser = scanned(u"");
    const auto values = [&parser](const char16_t* element, const char16_t* attribute, const char16_t* typed) {
        const SuggestFields fields{{"eleName", std::u16string(element)}, {"attrName", std::u16string(attribute)}};
        return utf8(parser->searchText(typed, u"", fields, CodeFormatParser::FieldAttributeValue));
    };
    // Element and attribute names match without regard to case. A typed prefix also ignores case:
    // "D" finds "disc", and "a" finds both "A" and "a".
    EXPECT_EQ(values(u"input", u"type", u"ima"), (std::vector<std::string>{"image"}));
    EXPECT_EQ(values(u"INPUT", u"ReadOnly", u"r"), (std::vector<std::string>{"readonly"}));
    EXPECT_EQ(values(u"li", u"type", u"D"), (std::vector<std::string>{"disc"}));
    EXPECT_EQ(values(u"li", u"type", u"a"), (std::vector<std::string>{"A", "a"}));
    // A row that exists but has no match gives nothing. Only a missing row falls back to the
    // syntax file's values, and an empty prefix gives nothing.
    EXPECT_EQ(values(u"form", u"method", u"x"), (std::vector<std::string>{}));
    // No row: the syntax file's values.
    const std::vector<std::string> blank = values(u"foo", u"bar", u"_bl");
    EXPECT_NE(std::find(blank.begin(), blank.end(), "_blank"), blank.end());
    EXPECT_TRUE(values(u"input", u"type", u"").empty());
    EXPECT_EQ(parser->suggestAttributeAndValue().size(), 46u);
}

TEST(HtmlCompletion, TheTypedValueRunsFromTheValueToTheSearchTerm)
{
    const std::u16string text = u"<input type=\"imag\">";
    auto parser = scanned(text);
    SuggestFields fields;
    int64_t type = 0;
    ASSERT_TRUE(parser->isCanLoadSuggestItems(&fields, u"g", {17, 0}, &type));
    parser->setSearchTermLocation(16);
    // The value is read from its start (13) up to the term location (16), giving "ima". The passed
    // "zzz" is not used, which is why "image" is offered.
    EXPECT_EQ(utf8(parser->searchText(u"zzz", u"", fields, type)), (std::vector<std::string>{"image"}));
    // A term location past the text reads to the text's end.
    parser->setSearchTermLocation(1000);
    // Read to the end, the value becomes `imag">`, which matches nothing.
    EXPECT_EQ(utf8(parser->searchText(u"zzz", u"", fields, type)), (std::vector<std::string>{}));
}

TEST(HtmlCompletion, LinksOfferFilesOfTheDocumentsFolder)
{
    testsupport::TempDir dir;
    dir.write("img/photo.png", "");
    dir.write("img/plan.png", "");
    dir.write("Img2/x.png", "");
    dir.write("index.html", "");
    dir.write("about.html", "");
    auto parser = scanned(u"");
    parser->setFolderPath(dir.path());
    const auto files = [&parser](const char16_t* attribute, const char16_t* typed) {
        const SuggestFields fields{{"eleName", std::u16string(u"a")}, {"attrName", std::u16string(attribute)}};
        return utf8(parser->searchText(typed, u"", fields, CodeFormatParser::FieldAttributeValue));
    };
    // Entries at the top level come first, then those one folder down. "Img2" sorts before "img",
    // and prefix matching ignores case.
    EXPECT_EQ(files(u"href", u"i"),
              (std::vector<std::string>{"Img2", "img", "index.html", "Img2/x.png", "img/photo.png", "img/plan.png"}));
    // Text up to the last separator picks the folder. Results are named without it, and "\" works
    // as a separator too.
    EXPECT_EQ(files(u"HREF", u"img/ph"), (std::vector<std::string>{"photo.png"}));
    EXPECT_EQ(files(u"src", u"img\\"), (std::vector<std::string>{"photo.png", "plan.png"}));
    EXPECT_EQ(files(u"src", u"nothing/"), (std::vector<std::string>{}));
}

TEST(HtmlCompletion, FocusMovesPastAnOpeningQuote)
{
    auto parser = scanned(u"<a href=\"x\" b=c>");
    // Offset 8 is the opening quote of href's value, so focus moves one past it. Offsets inside
    // the value, an unquoted value ("c" at 14) and an attribute name ("h" at 3) give 0.
    EXPECT_EQ(parser->selectedKeywordsItemFocusDiff({8, 0}), 1);
    EXPECT_EQ(parser->selectedKeywordsItemFocusDiff({9, 0}), 0);
    EXPECT_EQ(parser->selectedKeywordsItemFocusDiff({14, 0}), 0);
    EXPECT_EQ(parser->selectedKeywordsItemFocusDiff({3, 0}), 0);
}

TEST(HtmlCompletion, TheElementNeedingAnEndIsTheInnermostOpenOne)
{
    auto parser = scanned(u"<div><div><span></span><p></p></div><br>");
    const auto& items = parser->elementItems();
    // The items are the tags in order: <div>, <div>, <span>, </span>, <p>, </p>, </div>, <br>.
    ASSERT_EQ(items.size(), 8u);
    const auto nameOf = [&parser](const std::shared_ptr<CodeElement>& element) {
        return element ? Utf16Text::toUtf8(parser->currentRange(element->fullRange())) : std::string("nil");
    };
    // An opening tag gives itself. A closing tag gives the innermost element still open after it,
    // so "</span>" gives the inner <div>.
    EXPECT_EQ(nameOf(parser->getElementItemNeedEnd(items, items[2])), "<span>");
    EXPECT_EQ(nameOf(parser->getElementItemNeedEnd(items, items[3])), "<div>");
    // After "</div>" the outer div is the one still open.
    EXPECT_EQ(nameOf(parser->getElementItemNeedEnd(items, items[6])), "<div>");
    EXPECT_EQ(parser->getElementItemNeedEnd(items, items[6]), items[0]);
    EXPECT_EQ(nameOf(parser->getElementItemNeedEnd(items, items[7])), "<br>");
    // An element missing from the list, or a lone closing tag, gives null.
    EXPECT_EQ(parser->getElementItemNeedEnd(items, CodeElement::instanceWithRange({0, 1}, 9)), nullptr);
    auto closed = scanned(u"</x>");
    EXPECT_EQ(closed->getElementItemNeedEnd(closed->elementItems(), closed->elementItems()[0]), nullptr);
}

TEST(HtmlCompletion, TypingCloseSignsClosesTags)
{
    struct Case {
        std::u16string text;
        std::u16string typed;
        uint64_t cursor;
        std::vector<std::string> calls;
    };
    // A void tag has its ">" at 3..4 replaced by "/>". Other tags get a matching end tag, with its
    // case kept, and the cursor moves back by its length (-6). A "/" after "<" completes the
    // innermost open tag's name. Closed tags, doctypes and text give only the timer.
    const Case cases[] = {
        {u"<br>", u">", 4, {"timer", "replace /> 3 4 0"}},
        {u"<div>", u">", 5, {"timer", "input </div> -6"}},
        {u"<DIV class=\"a\">", u">", 15, {"timer", "input </DIV> -6"}},
        {u"<br/>", u">", 5, {"timer"}},
        {u"<!DOCTYPE html>", u">", 15, {"timer"}},
        {u"text>", u">", 5, {"timer"}},
        {u"<p>text</", u"/", 9, {"timer", "input p> 0"}},
        {u"<ul><li></li></", u"/", 15, {"timer", "input ul> 0"}},
        // A "/" not after "<" is ordinary text.
        {u"<p>a/", u"/", 5, {"timer", "suggest NO"}},
        // A line break between a tag and its end tag: the end tag goes to a
        // line of its own, indented like the tag.
        {u"<div>\n\t<ul>\n</ul>", u"\n", 11, {"timer", "input \n\t -2"}},
        {u"  <ul>\n</ul>", u"\n", 7, {"timer", "input \n   -3"}},
        {u"<div>\n\t<ul>\n</ol>", u"\n", 11, {"timer"}},
        {u"x <ul>\n</ul>", u"\n", 7, {"timer"}},
        {u"<ul>x\n</ul>", u"\n", 6, {"timer", "suggest NO"}},
        {u"<p>a", u"a", 4, {"timer", "suggest NO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16Text::toUtf8(c.text));
        auto parser = scanned(c.text);
        EXPECT_EQ(afterTyping(*parser, c.typed, c.cursor), c.calls);
    }
}

// The scanner's own "/>" sets the ignore flag. The next typed ">" is skipped rather than acted on,
// and that also clears the flag.
TEST(HtmlCompletion, TextTheScannerInsertedIsNotActedOn)
{
    auto parser = scanned(u"<br>");
    EXPECT_EQ(afterTyping(*parser, u">", 4), (std::vector<std::string>{"timer", "replace /> 3 4 0"}));
    EXPECT_TRUE(parser->isIgnoreLastInput());
    EXPECT_EQ(afterTyping(*parser, u">", 4), (std::vector<std::string>{"timer", "suggest NO"}));
    EXPECT_FALSE(parser->isIgnoreLastInput());
}
