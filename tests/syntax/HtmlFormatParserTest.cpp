/*
 * Checks the HTML scanner in three ways: a table of sample pages checked item by item through
 * PageSampleScan; whole-page tests of the element tree, the cap on embedded scanners,
 * range-limited scans, element lookups and text extraction; and the lower-level scan helpers
 * called one at a time. The helpers all read and advance one shared current index. Each helper
 * test therefore scans the text first and then places the index with setCurrentIndex before each
 * call. Expected items are written as kind, location and length in UTF-16 units of the scanned
 * text.
 */
#include "syntax/HtmlFormatParser.h"

#include "PageScan.h"
#include "ScannerFixture.h"
#include "base/text/Utf16Text.h"
#include "syntax/CodeFactory.h"

#include <gtest/gtest.h>

using syntaxtest::elementTree;
using syntaxtest::embeddedScanners;
using syntaxtest::pageItems;
using syntaxtest::scanPage;
using Sample = syntaxtest::PageSample;
using syntaxtest::PageSampleScan;

namespace {

// Returns the parser's text over the range as UTF-8, so results compare against plain string
// literals.
std::string textOf(const CodeFormatParser& parser, platform::Range range)
{
    return Utf16Text::toUtf8(parser.currentRange(range));
}

} // namespace

// Each sample holds: a name; the extension that picks the scanner; the page; the expected items;
// and the expected embedded blocks, as an extension with a range. In the first sample, "<p
// class=a>text</p>" yields "p" at 1, "class" at 3 for 5 units, "a" at 9, and the end tag's "p" at
// 17. A quoted value keeps its quotes, so "\"x\ny\"" is 5 units. A VBScript language or type gives
// a vbs block. runat=server gives cs, or vb when the language is vb. Perl gives no block.
INSTANTIATE_TEST_SUITE_P(
    Html, PageSampleScan,
    testing::Values(
        // Text between tags is skipped; an unquoted value has no quote flag.
        Sample{"unquoted", "html", u"<p class=a>text</p>",
               {"keywords0 1 1", "attributes 3 5", "quotetion1 9 1", "keywords0 17 1"}, {}},
        Sample{"quotedOverNewline", "html", u"<a href=\"x\ny\">z</a>",
               {"keywords0 1 1", "attributes 3 4", "quotetion1 8 5", "keywords0 17 1"}, {}},
        Sample{"noValue", "html", u"<input disabled>", {"keywords0 1 5", "attributes 7 8"}, {}},
        Sample{"upperCase", "html", u"<IMG SRC=x>", {"keywords0 1 3", "attributes 5 3", "quotetion1 9 1"}, {}},
        Sample{"doctype", "html", u"<!DOCTYPE html>", {"keywords0 1 8", "attributes 10 4"}, {}},
        // Tags inside a comment are not tags.
        Sample{"comment", "html", u"<!-- <b> -->x<i>", {"multilineComment1 0 12", "keywords0 14 1"}, {}},
        // A "<" followed by a letter inside a script is not a tag.
        Sample{"script", "html", u"<script>if (a<b) x();</script>", {"keywords0 1 6", "keywords0 23 6"},
               {"js {8, 13}"}},
        Sample{"scriptSrc", "html", u"<script src=\"a.js\">var x</script>",
               {"keywords0 1 6", "attributes 8 3", "quotetion1 12 6", "keywords0 26 6"}, {}},
        Sample{"scriptLanguage", "html", u"<script language=\"VBScript\">Dim</script>",
               {"keywords0 1 6", "attributes 8 8", "quotetion1 17 10", "keywords0 33 6"}, {"vbs {28, 3}"}},
        Sample{"scriptType", "html", u"<script type=\"text/vbscript\">a</script>",
               {"keywords0 1 6", "attributes 8 4", "quotetion1 13 15", "keywords0 32 6"}, {"vbs {29, 1}"}},
        Sample{"scriptOtherType", "html", u"<script type=\"module\">a</script>",
               {"keywords0 1 6", "attributes 8 4", "quotetion1 13 8", "keywords0 25 6"}, {"js {22, 1}"}},
        Sample{"serverVb", "html", u"<script runat=\"server\" language=\"vb\">a</script>",
               {"keywords0 1 6", "attributes 8 5", "quotetion1 14 8", "attributes 23 8", "quotetion1 32 4",
                "keywords0 40 6"},
               {"vb {37, 1}"}},
        Sample{"serverDefault", "html", u"<script runat=server>b</script>",
               {"keywords0 1 6", "attributes 8 5", "quotetion1 14 6", "keywords0 24 6"}, {"cs {21, 1}"}},
        Sample{"serverOther", "html", u"<script runat=\"server\" language=\"perl\">c</script>",
               {"keywords0 1 6", "attributes 8 5", "quotetion1 14 8", "attributes 23 8", "quotetion1 32 6",
                "keywords0 42 6"},
               {}},
        Sample{"style", "html", u"<style>p{}</style>", {"keywords0 1 5", "keywords0 12 5"}, {"css {7, 3}"}},
        // Without its end tag a style or script element ends the page.
        Sample{"styleUnclosed", "html", u"<style>q<b>", {"keywords0 1 5"}, {}},
        Sample{"scriptUnclosed", "html", u"<script>x<b>", {"keywords0 1 6"}, {}},
        // Broken markup ends at once and the scan goes on.
        Sample{"equalsFirst", "html", u"<a =b>x<i>", {"keywords0 1 1", "keywords0 8 1"}, {}},
        Sample{"bangEquals", "html", u"<!x =y>", {"keywords0 1 2"}, {}},
        Sample{"emptyTag", "html", u"< ><i>", {"keywords0 4 1"}, {}},
        Sample{"emptyEndTag", "html", u"</ >x<b>", {"keywords0 6 1"}, {}},
        Sample{"quoteAtEnd", "html", u"<a b='c", {"keywords0 1 1", "attributes 3 1", "quotetion1 5 2"}, {}},
        Sample{"ltAtEnd", "html", u"x<", {}, {}},
        // A character outside the BMP counts two units.
        Sample{"nonBmp", "html", u"<p title=\"\U0001F600\">\U0001F600</p>",
               {"keywords0 1 1", "attributes 3 5", "quotetion1 9 4", "keywords0 18 1"}, {}},
        Sample{"crLf", "html", u"<p>\r\n<a\r\nhref=x\r\n>",
               {"keywords0 1 1", "keywords0 6 1", "attributes 9 4", "quotetion1 14 1"}, {}},
        Sample{"bom", "html", u"\uFEFF<b>", {"keywords0 2 1"}, {}},
        Sample{"empty", "html", u"", {}, {}}),
    syntaxtest::sampleName);

TEST(HtmlFormatParser, ElementsCarryAttributesValuesQuoteFlagsAndFullRanges)
{
    const std::unique_ptr<CodeFormatParser> parser = scanPage("html", u"<a x='1' y=\"2\" z=3 w><br/></a >");
    // Each line gives a number, a range and a full range, with attributes indented under their
    // element and values under their attribute. A value's flag is the code of its quote character:
    // 39 for ', 34 for ", and 0 when bare. The first full range, {0, 21}, runs from "<" through
    // ">". The space in "</a >" stays inside {26, 5}.
    const std::vector<std::string> expected = {
        "9 {1, 1} {0, 21}",
        "  11 {3, 1} {0, 0}",
        "    12 {5, 3} {0, 0} flag 39",
        "  11 {9, 1} {0, 0}",
        "    12 {11, 3} {0, 0} flag 34",
        "  11 {15, 1} {0, 0}",
        "    12 {17, 1} {0, 0} flag 0",
        "  11 {19, 1} {0, 0}",
        // "/>" ends the attributes and belongs to the tag.
        "9 {22, 2} {21, 5}",
        "10 {28, 1} {26, 5}",
    };
    EXPECT_EQ(elementTree(*parser), expected);
}

// Every script gets a scanner of its own; a page of more blocks than the
// limit still scans to its end, its last blocks uncoloured.
TEST(HtmlFormatParser, EmbeddedScannersStopAtTheLimitAndTheScanGoesOn)
{
    // The loop adds one more script block than kMaxEmbeddedParsers, so the last block gets no
    // scanner. The trailing <p> shows that the scan still reaches the end.
    std::u16string page;
    for (size_t i = 0; i <= CodeFormatParser::kMaxEmbeddedParsers; ++i)
        page += u"<script>var a;</script>";
    page += u"<p>";
    const auto parser = scanPage("html", page);
    EXPECT_EQ(parser->embeddedParserCount(), CodeFormatParser::kMaxEmbeddedParsers);
    ASSERT_FALSE(parser->elementItems().empty());
    EXPECT_EQ(textOf(*parser, parser->elementItems().back()->range()), "p");
}

TEST(HtmlFormatParser, ScansOnlyTheGivenRange)
{
    const std::u16string text = u"<a><b x=1></b><i>";
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension("html");
    // The third argument is an end index, so only [3, 10) is scanned. The first <a> and the </b>
    // at 10 give no items, and locations stay those of the whole text.
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 3, 10);
    EXPECT_EQ(pageItems(*parser), (std::vector<std::string>{"keywords0 4 1", "attributes 6 1", "quotetion1 8 1"}));
}

// The lookups the web-archive reader makes on a page's elements.
TEST(HtmlFormatParser, FindsTheElementsAndLinksAWebArchiveRewrites)
{
    // Upper-case tag and attribute names check that lookups ignore case, and the IMG value holds
    // an entity.
    const std::u16string page = u"<HTML><head><BASE href=\"http://e.org/\">"
                                u"<link rel=stylesheet href='s.css'></head>\n"
                                u"<body><IMG SRC=\"a&amp;b.png\"><a href=next.html>n</a></body></HTML>";
    const std::unique_ptr<CodeFormatParser> scanned = scanPage("html", page);
    const auto& parser = dynamic_cast<const HtmlFormatParser&>(*scanned);

    const std::shared_ptr<CodeElement> base = parser.findFirstElementByName(u"base");
    ASSERT_TRUE(base);
    EXPECT_EQ(textOf(parser, base->fullRange()), "<BASE href=\"http://e.org/\">");

    const std::shared_ptr<CodeElement> link = parser.findFirstElementByName(u"LINK");
    ASSERT_TRUE(link);
    // The value comes back as written, quotes included, while the range on the next line covers
    // the value alone.
    EXPECT_EQ(link->findValueWithAttributeName(u"HREF", page), u"'s.css'");
    EXPECT_EQ(textOf(parser, link->findRangeWithAttriNameAndValue(u"href", u"s.css", page)), "s.css");

    const std::shared_ptr<CodeElement> img = parser.findFirstElementByName(u"img");
    ASSERT_TRUE(img);
    // The given value is matched against the value with its entity decoded. The returned range
    // still covers the raw "a&amp;b.png".
    EXPECT_EQ(textOf(parser, img->findRangeWithAttriNameAndValue(u"src", u"a&b.png", page)), "a&amp;b.png");

    const std::shared_ptr<CodeElement> anchor = parser.findFirstElementByName(u"a");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(textOf(parser, anchor->findRangeWithAttriNameAndValue(u"href", u"next.html", page)), "next.html");

    // Start tags only: the first "head" is the opening one.
    const std::shared_ptr<CodeElement> head = parser.findFirstElementByName(u"head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->type(), CodeElement::StartTag);
    // "<HTML>" is 6 units at 0.
    EXPECT_EQ(parser.findFirstElementByName(u"HTML")->fullRange(), (platform::Range{0, 6}));
    EXPECT_FALSE(parser.findFirstElementByName(u"table"));
}

TEST(HtmlFormatParser, HtmlTextLeavesOutTagsCommentsAndEmbeddedCode)
{
    const std::unique_ptr<CodeFormatParser> scanned =
        scanPage("html", u"<p>Hi <b>there</b><!-- c --><script>var a;</script> you<br/></p>");
    // The text pieces around tags, the comment and the script are joined as they stand, so "Hi "
    // and " you" keep their spaces.
    EXPECT_EQ(dynamic_cast<const HtmlFormatParser&>(*scanned).getHtmlText(), u"Hi there you");
}

namespace {

// Records an element of its own over a range the scan already covers, as a
// PHP block's code range does over the page after it.
class OverlapProbe : public HtmlFormatParser {
public:
    // Pushes straight into elementItems_ without scanning, with range and full range both set to
    // full. The range therefore need not match a tag or lie inside the text.
    void addElement(platform::Range full)
    {
        auto element = CodeElement::instanceWithRange(full, CodeElement::StartTag);
        element->setFullRange(full);
        elementItems_.push_back(element);
    }
};

} // namespace

TEST(HtmlFormatParser, OverlappingRangesAreRemovedOnce)
{
    auto probe = CodeFormatParser::instanceWithConfigItem<OverlapProbe>(nullptr);
    const std::u16string text = u"ab<i>cd</i>ef";
    // The scan gives <i> the full range {2, 3} and </i> the full range {7, 4}.
    probe->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    probe->addElement(platform::Range{1, 4});  // "b<i>" over the start tag
    probe->addElement(platform::Range{11, 50}); // past the end of the text
    // Ranges come back from the end of the text backwards, with overlaps joined. {1, 4} swallows
    // {2, 3}. {7, 4} joins {11, 50}, clipped at the text's 13 units, to give {7, 6}.
    EXPECT_EQ(probe->sortedAllElementsRange(),
              (std::vector<platform::Range>{{7, 6}, {1, 4}}));
    // Removing units 1 to 5 and 7 to 13 from "ab<i>cd</i>ef" leaves "a" and "cd".
    EXPECT_EQ(probe->getHtmlText(), u"acd");
}

TEST(HtmlFormatParser, DeclarationsGiveNamesAndQuotedTexts)
{
    auto parser = CodeFormatParser::instanceWithConfigItem<HtmlFormatParser>(nullptr);
    const std::u16string text = u"<!DOCTYPE html PUBLIC \"-//W3C\" x=1 y>z";
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    // The full scan has already recorded this declaration, so the counts are taken first and only
    // the items this call adds are collected.
    parser->setCurrentIndex(0);
    const size_t keywordsBefore = parser->keywordsItems()[0].size();
    const size_t quotesBefore = parser->quotetion1Items().size();
    ASSERT_TRUE(parser->skipNotHtmlNode());
    // 37 is just past the closing ">", at "z".
    EXPECT_EQ(parser->currentIndex(), 37);
    std::vector<std::string> names;
    for (size_t i = keywordsBefore; i < parser->keywordsItems()[0].size(); ++i)
        names.push_back(textOf(*parser, parser->keywordsItems()[0][i]->range()));
    std::vector<std::string> quotes;
    for (size_t i = quotesBefore; i < parser->quotetion1Items().size(); ++i)
        quotes.push_back(textOf(*parser, parser->quotetion1Items()[i]->range()));
    // One-letter bare names ("y") are no names.
    EXPECT_EQ(names, (std::vector<std::string>{"!DOCTYPE", "html", "PUBLIC", "x"}));
    EXPECT_EQ(quotes, (std::vector<std::string>{"\"-//W3C\"", "1"}));
    parser->setCurrentIndex(37);
    EXPECT_FALSE(parser->skipNotHtmlNode());
}

TEST(HtmlFormatParser, EndTagSearchMatchesNameIgnoringCaseAndWhiteSpace)
{
    auto parser = CodeFormatParser::instanceWithConfigItem<HtmlFormatParser>(nullptr);
    const std::u16string text = u"a<b></scripts>< / SCRIPT >x<";
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    const size_t before = parser->elementItems().size();
    parser->setCurrentIndex(0);
    // "</scripts>" at 4 is passed over because its name runs on. The match "< / SCRIPT >" spans 14
    // to 26, and its name is recorded as an element at {18, 6}.
    EXPECT_EQ(parser->scanEndNode(u"script", false), (platform::Range{14, 12}));
    EXPECT_EQ(parser->currentIndex(), 26);
    ASSERT_EQ(parser->elementItems().size(), before + 1);
    EXPECT_EQ(parser->elementItems().back()->range(), (platform::Range{18, 6}));
    // Not found: to the end, or back to the last "<" examined.
    EXPECT_EQ(parser->scanEndNode(u"style", false), (platform::Range{}));
    EXPECT_EQ(parser->currentIndex(), 28);
    parser->setCurrentIndex(0);
    EXPECT_EQ(parser->scanEndNode(u"style", true), (platform::Range{}));
    // Passing true picks the second case: 27, the last "<".
    EXPECT_EQ(parser->currentIndex(), 27);
}

TEST(HtmlFormatParser, WholeElementsNeedTheirEndTag)
{
    auto parser = CodeFormatParser::instanceWithConfigItem<HtmlFormatParser>(nullptr);
    const std::u16string text = u"<Script a=1>x<y</SCRIPT >|<script>z</scrip>";
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    platform::Range inner;
    parser->setCurrentIndex(0);
    // The element runs from "<Script a=1>" at 0 through "</SCRIPT >", ending at 25. The inner
    // range is the body "x<y" at 12; the "<y" inside it does not end the element.
    EXPECT_EQ(parser->scanElementBeginEnd(u"script", &inner), (platform::Range{0, 25}));
    EXPECT_EQ(inner, (platform::Range{12, 3}));
    EXPECT_EQ(parser->currentIndex(), 25);
    parser->setCurrentIndex(26);
    // The element at 26 ends in "</scrip>", so nothing matches. Both ranges come back empty and
    // the index returns to 26.
    EXPECT_EQ(parser->scanElementBeginEnd(u"script", &inner), (platform::Range{}));
    EXPECT_EQ(inner, (platform::Range{}));
    EXPECT_EQ(parser->currentIndex(), 26);
}

TEST(HtmlFormatParser, BaseTagNamesAreIdentifiers)
{
    auto parser = CodeFormatParser::instanceWithStxParser(nullptr);
    const std::u16string text = u"_a-1 b|1a";
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    parser->setCurrentIndex(0);
    // A name may start with "_" and go on with "-" and digits, so "_a-1" ends at the space, 4
    // units long.
    EXPECT_EQ(parser->scanElementName(), (platform::Range{0, 4}));
    parser->setCurrentIndex(7);
    // A leading digit gives no name, and the index stays at 7.
    EXPECT_EQ(parser->scanElementName(), (platform::Range{}));
    EXPECT_EQ(parser->currentIndex(), 7);
}

TEST(HtmlFormatParser, NamesAreFoundBackwardsAndFromTheTagBeforeARange)
{
    auto parser = CodeFormatParser::instanceWithConfigItem<HtmlFormatParser>(nullptr);
    const std::u16string text = u"<div class=x>ab cd";
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    // The word after the "<" before the range: a keyword of the definition.
    const size_t keywords = parser->keywordsItems()[0].size();
    // {8, 2} lies inside the tag, so "div" at {1, 3} is returned and one keyword is added.
    EXPECT_EQ(parser->scanElementNameWithRange({8, 2}), (platform::Range{1, 3}));
    ASSERT_EQ(parser->keywordsItems()[0].size(), keywords + 1);
    // At 15, past the tag's ">" at 12, no name is found.
    EXPECT_EQ(parser->scanElementNameWithRange({15, 1}), (platform::Range{}));
    parser->setCurrentIndex(18);
    const CodeFormatParser::CharCondition isSpace = [](char16_t c) { return c == u' '; };
    // Scans backwards from 18 until a space: "cd" at {16, 2}, with the index left on its first
    // unit.
    EXPECT_EQ(parser->scanPreviousElementName(isSpace), (platform::Range{16, 2}));
    EXPECT_EQ(parser->currentIndex(), 16);
    parser->setCurrentIndex(13);
    // Scans forwards from 13 until a space: "ab", with the index left on the space at 15.
    EXPECT_EQ(parser->skipTextWithCondition(isSpace), (platform::Range{13, 2}));
    EXPECT_EQ(parser->currentIndex(), 15);
}

// The scanner an editor asks for by language: the page's own, or the first
// block of that language with its scan done; the page's when no block is.
TEST(HtmlFormatParser, TheResponsibleScannerIsTheFirstBlockOfTheLanguage)
{
    //                       0         1         2         3         4
    //                       0123456789012345678901234567890123456789012345678
    const std::u16string page = u"<style>p{}</style><script>var a;</script><script>if</script>";
    const auto parser = scanPage("html", page);
    struct Case {
        const char* extTag;
        const char* formatType;
        platform::Range visible;
    };
    // js gets the first of the two script blocks, "var a;" at 26. py has no block on the page, so
    // the page's own html scanner answers with an empty visible range.
    for (const Case& c : {Case{"js", "js", {26, 6}}, Case{"css", "css", {7, 3}}, Case{"py", "html", {}},
                          Case{"html", "html", {}}}) {
        parser->setExtTag(c.extTag);
        const CodeFormatParser* responsible = parser->getCodeFormatParserByAccessoryType();
        ASSERT_NE(responsible, nullptr) << c.extTag;
        EXPECT_EQ(responsible->formatType(), c.formatType) << c.extTag;
        EXPECT_EQ(responsible->visibleRange(), c.visible) << c.extTag;
    }
    // The block's scanner comes with its scan done.
    parser->setExtTag("js");
    // The block's items are in page positions: "var" at 26.
    EXPECT_EQ(syntaxtest::itemsOf(*parser->getCodeFormatParserByAccessoryType()),
              std::vector<std::string>{"keywords0 26 3"});
}
