// The server-page and markup dialects: which scanner each extension gets,
// and what each records of its server code.

#include "PageScan.h"
#include "ScannerFixture.h"
#include "syntax/AsaxFormatParser.h"
#include "syntax/AshxFormatParser.h"
#include "syntax/AspHtmlFormatParser.h"
#include "syntax/AspxHtmlFormatParser.h"
#include "syntax/CodeFactory.h"
#include "syntax/HtcFormatParser.h"
#include "syntax/JspHtmlFormatParser.h"
#include "syntax/PhpHtmlFormatParser.h"
#include "syntax/ScanListing.h"
#include "syntax/ShtmlFormatParser.h"
#include "syntax/StxParser.h"
#include "syntax/XmlFormatParser.h"
#include "syntax/XslFormatParser.h"

#include <iterator>
#include <random>
#include <typeindex>

#include <unicode/utf16.h>

#include <gtest/gtest.h>

using syntaxtest::embeddedScanners;
using syntaxtest::pageItems;
using syntaxtest::scanPage;
using Sample = syntaxtest::PageSample;
using syntaxtest::PageSampleScan;

// Offsets are in UTF-16 units. In aspxCSharp, "Page" is at 4 (length 4), "Language" at 9 (length
// 8) and "\"C#\"" at 18 (length 4); the directive ends at 25, and the block's code from 27 to the
// "%>" at 35 gives cs {27, 8}, surrounding spaces included. An empty embedded list means the
// sample expects no server code to be coloured.
INSTANTIATE_TEST_SUITE_P(
    ServerPages, PageSampleScan,
    testing::Values(
        // The page directive names the language of every later block.
        Sample{"aspxCSharp", "aspx", u"<%@ Page Language=\"C#\" %><% int x; %>",
               {"keywords0 4 4", "attributes 9 8", "quotetion1 18 4"}, {"cs {27, 8}"}},
        Sample{"aspxVb", "aspx", u"<%@ Page Language=\"VB\" %><% Dim x %>",
               {"keywords0 4 4", "attributes 9 8", "quotetion1 18 4"}, {"vb {27, 7}"}},
        Sample{"aspxNoLanguage", "ascx", u"<%@ Control %><% int x; %>", {"keywords0 4 7"}, {"cs {16, 8}"}},
        Sample{"aspxOtherLanguage", "aspx", u"<%@ Page Language='Perl' %><% x %>",
               {"keywords0 4 4", "attributes 9 8", "quotetion1 18 6"}, {}},
        // Without a directive blocks are passed over, not coloured.
        Sample{"aspxNoDirective", "aspx", u"<p><% int x; %>", {"keywords0 1 1"}, {}},
        Sample{"aspxCodeFirst", "master", u"<% int x; %><%@ Page Language=\"C#\" %><% y %>", {}, {}},
        Sample{"aspxDirectiveLate", "aspx", u"<p><%@ Page Language=\"VB\" %><% x %>", {"keywords0 1 1"}, {}},
        Sample{"aspxAfterWhiteSpace", "aspx", u"\n  <%@ Page Language=\"VB\" %><% x %>",
               {"keywords0 7 4", "attributes 12 8", "quotetion1 21 4"}, {"vb {30, 3}"}},
        // A handler is code from its directive to the end.
        Sample{"ashxCSharp", "ashx", u"<%@ WebHandler Language=\"C#\" Class=\"H\" %>\nusing System;",
               {"keywords0 4 10", "attributes 15 8", "quotetion1 24 4", "attributes 29 5", "quotetion1 35 3"},
               {"cs {41, 14}"}},
        Sample{"ashxVb", "ashx", u"<%@ WebHandler Language=\"VB\" %>\nImports System",
               {"keywords0 4 10", "attributes 15 8", "quotetion1 24 4"}, {"vb {31, 15}"}},
        Sample{"ashxNoDirective", "ashx", u"using System;", {}, {}},
        // An application file colours its first script element only.
        Sample{"asaxVb", "asax",
               u"<%@ Application Language=\"VB\" %>\n"
               u"<script runat=\"server\">Sub A\nEnd Sub</script><script>x</script>",
               {"keywords0 4 11", "attributes 16 8", "quotetion1 25 4"}, {"vb {56, 13}"}},
        Sample{"asaxUpperCaseScript", "asax", u"<%@ Application %><SCRIPT runat=\"server\">int a;</SCRIPT>",
               {"keywords0 4 11"}, {"cs {41, 6}"}},
        // A JSP comment is a comment even around a server block.
        Sample{"jspComment", "jsp", u"<%-- <% x %> --%><% int x; %>", {"multilineComment2 0 17"}, {"jspcore {19, 8}"}},
        Sample{"jspElements", "jsp",
               u"<jsp:declaration>int a;</jsp:declaration><jsp:expression>a</jsp:expression>",
               {"keywords0 1 15", "keywords0 25 15", "keywords0 42 14", "keywords0 60 14"},
               {"jspcore {17, 6}", "jspcore {57, 1}"}},
        Sample{"jspScriptlet", "jsp", u"<jsp:scriptlet>a<b</jsp:scriptlet>",
               {"keywords0 1 13", "keywords0 20 13"}, {"jspcore {15, 3}"}},
        // An end tag must close with ">"; an element without one is a plain tag.
        Sample{"jspEndTagNeedsGreater", "jsp", u"<jsp:scriptlet>a</jsp:scriptlet x>b</jsp:scriptlet>",
               {"keywords0 1 13", "keywords0 37 13"}, {"jspcore {15, 20}"}},
        Sample{"jspUnclosedThenClosed", "jsp", u"<jsp:scriptlet>a<jsp:expression>b</jsp:expression>",
               {"keywords0 1 13", "keywords0 17 14", "keywords0 35 14"}, {"jspcore {32, 1}"}},
        Sample{"htmlHasNoJspComment", "html", u"<%-- x --%>", {}, {}},
        // An unclosed PHP block is PHP to the end of the range.
        Sample{"phpUnclosed", "php", u"<p><?php echo 1; <b>x</b>", {"keywords0 1 1", "keywords0 5 3"},
               {"phpcore {8, 17}"}},
        // After "?>" (not the one in a string) the page is HTML again.
        Sample{"phpClosed", "php", u"<p><?php echo 1; ?><b>x</b>",
               {"keywords0 1 1", "keywords0 5 3", "keywords0 20 1", "keywords0 25 1"}, {"phpcore {8, 11}"}},
        Sample{"phpEndInString", "php", u"<?php echo \"?>\"; ?><i>", {"keywords0 2 3", "keywords0 20 1"},
               {"phpcore {5, 14}"}},
        Sample{"phpCapitals", "php", u"<?PHP echo 1; ?><b>", {"keywords0 17 1"}, {}},
        Sample{"phpShort", "php", u"<?ph", {}, {}},
        Sample{"serverBlockAtEnd", "aspx", u"<p><%", {"keywords0 1 1"}, {}},
        // Include comments become elements with their attributes.
        Sample{"shtmlIncludes", "shtml",
               u"<!--#include virtual=\"/a.html\" --><!-- x --><!--#echo var=DATE_LOCAL-->",
               {"keywords0 4 8", "attributes 13 7", "quotetion1 21 9", "multilineComment1 34 10",
                "keywords0 48 5", "attributes 54 3", "quotetion1 58 10"},
               {}},
        Sample{"htmlIncludeIsComment", "html", u"<!--#include virtual=\"a\" -->", {"multilineComment1 0 28"}, {}},
        // Embedded Ruby: "%" lines (the first line too) and "<% %>" blocks.
        Sample{"erb", "erb", u"% if x\n<p><%= y %></p>\n%end", {"keywords0 8 1", "keywords0 20 1"},
               {"rb {1, 5}", "rb {12, 4}", "rb {24, 3}"}},
        Sample{"erbPercentInText", "erb", u"<p>% x</p>", {"keywords0 1 1", "keywords0 8 1"}, {}},
        Sample{"xml", "xml", u"<?xml version=\"1.0\"?><a:b x=\"1\"/><!-- c -->",
               {"keywords0 22 3", "attributes 26 1", "quotetion1 28 3", "multilineComment1 33 10"}, {}},
        Sample{"xsl", "xslt", u"<xsl:value-of select=\".\"/>", {"keywords0 1 12", "attributes 14 6", "quotetion1 21 3"},
               {}}),
    syntaxtest::sampleName);

TEST(ServerPage, EachKeyMakesItsClassOverItsSyntaxFile)
{
    // One extension key and what its parser must report: its dynamic class, config file name,
    // accessory type, preview support and include checking.
    struct Row {
        const char* key;
        std::type_index cls;
        const char* stx; // "" for none
        int32_t accessory;
        bool preview;
        bool includes;
    };
    const Row rows[] = {
        {"html", typeid(HtmlFormatParser), "html5.stx", 1, true, false},
        {"htm", typeid(HtmlFormatParser), "html5.stx", 1, true, false},
        {"rhtml", typeid(HtmlFormatParser), "html5.stx", 1, true, false},
        {"htc", typeid(HtcFormatParser), "html5.stx", 1, true, false},
        {"shtml", typeid(ShtmlFormatParser), "shtml.stx", 2, true, true},
        {"stm", typeid(ShtmlFormatParser), "shtml.stx", 2, true, true},
        {"xml", typeid(XmlFormatParser), "xml.stx", 31, false, false},
        {"xib", typeid(XmlFormatParser), "xml.stx", 31, false, false},
        {"xsl", typeid(XslFormatParser), "xsl.stx", 32, false, false},
        {"aspx", typeid(AspxHtmlFormatParser), "html5.stx", 24, false, true},
        {"asp", typeid(AspxHtmlFormatParser), "html5.stx", 24, false, true},
        {"jsp", typeid(JspHtmlFormatParser), "html5.stx", 1, false, false},
        {"php", typeid(PhpHtmlFormatParser), "html5.stx", 6, false, false},
        {"ashx", typeid(AshxFormatParser), "", 0, false, false},
        {"asax", typeid(AsaxFormatParser), "", 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::unique_ptr<CodeFormatParser> parser =
            CodeFactory::singleInstance().codeFormatParserWithExtension(row.key);
        // typeid on the dereferenced pointer gives the dynamic type, so a subclass of the expected
        // class does not match.
        EXPECT_EQ(std::type_index(typeid(*parser)), row.cls);
        ASSERT_TRUE(parser->codeConfigItem());
        EXPECT_EQ(parser->codeConfigItem()->stxFilePath(), row.stx);
        EXPECT_EQ(parser->defaultAccessoryType(), row.accessory);
        EXPECT_EQ(parser->isSupportPreview(), row.preview);
        // Include checking is read only through HtmlFormatParser; a row whose class is not one
        // leaves its includes column unchecked.
        if (const auto* html = dynamic_cast<const HtmlFormatParser*>(parser.get())) {
            EXPECT_EQ(html->isCheckIncludFile(), row.includes);
        }
        // The markup files know tags; the handler files have no definition.
        EXPECT_EQ(parser->stxParser()->keywordItems().empty(), *row.stx == '\0');
    }
    // Classic ASP pages have a class no row names.
    auto asp = CodeFormatParser::instanceWithConfigItem<AspHtmlFormatParser>(nullptr);
    EXPECT_EQ(asp->defaultStxName(), "html5.stx");
    EXPECT_FALSE(asp->stxParser()->keywordItems().empty());
    EXPECT_EQ(asp->defaultAccessoryType(), 4);
    EXPECT_TRUE(asp->isCheckIncludFile());
}

// One parser scans two texts in turn; the language read from the first directive must not survive
// a scan that finds none.
TEST(ServerPage, DirectiveLanguageIsKeptPerScan)
{
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension("aspx");
    auto& aspx = dynamic_cast<AspxHtmlFormatParser&>(*parser);
    const std::u16string vb = u"<%@ Page Language=\"vb\" %>";
    aspx.parserValueWithTextStorage(syntaxtest::storageOf(vb), 0, static_cast<int64_t>(vb.size()));
    // The directive says "vb" in lower case and still gives language 2.
    EXPECT_EQ(aspx.lanuageType(), 2);
    const std::u16string none = u"<p>";
    aspx.parserValueWithTextStorage(syntaxtest::storageOf(none), 0, static_cast<int64_t>(none.size()));
    // Back to 0 because the second text has no directive.
    EXPECT_EQ(aspx.lanuageType(), 0);
}

TEST(ServerPage, HandlerCodeEndsWithTheScannedRange)
{
    // The directive is 31 units long and the whole text 44; the scan stops at 38, so the code is
    // "int a; " at {31, 7}.
    const std::u16string text = u"<%@ WebHandler Language=\"C#\" %>int a; int b;";
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension("ashx");
    parser->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, 38);
    EXPECT_EQ(embeddedScanners(*parser), (std::vector<std::string>{"cs {31, 7}"}));
    // The scanner's position is expected to stop at the range's end, not at the text's end.
    EXPECT_EQ(parser->currentIndex(), 38);
}

TEST(ServerPage, JspCommentsStayOnTheJspScannersOwnDefinition)
{
    const std::unique_ptr<CodeFormatParser> jsp = CodeFactory::singleInstance().codeFormatParserWithExtension("jsp");
    const std::unique_ptr<CodeFormatParser> html = CodeFactory::singleInstance().codeFormatParserWithExtension("html");
    // The JSP scanner's definition has a second comment pair; the HTML scanner's has none, so the
    // pair was not added to a definition both share.
    EXPECT_EQ(jsp->stxParser()->commentOn2(), u"<%--");
    EXPECT_EQ(jsp->stxParser()->commentOff2(), u"--%>");
    EXPECT_TRUE(html->stxParser()->commentOn2().empty());
    // The rest of the definition is the shared one's.
    EXPECT_EQ(jsp->stxParser()->commentOn(), html->stxParser()->commentOn());
    EXPECT_EQ(jsp->stxParser()->keywordItems().size(), html->stxParser()->keywordItems().size());
}

TEST(ServerPage, ClassicAspBlocksAreServerScriptAndIncludesAreElements)
{
    auto asp = CodeFormatParser::instanceWithConfigItem<AspHtmlFormatParser>(nullptr);
    // Offsets: the server code runs from 5 to the "%>" at 25, "</p>" ends at 31, "#include" at 35
    // is 8 units, "file" is at 44, "\"a.inc\"" at 49, and the include comment ends at 59.
    const std::u16string text = u"<p><% Response.Write \"x\" %></p><!--#include file=\"a.inc\"--><!-- c -->";
    asp->parserValueWithTextStorage(syntaxtest::storageOf(text), 0, static_cast<int64_t>(text.size()));
    EXPECT_EQ(pageItems(*asp), (std::vector<std::string>{"keywords0 1 1", "keywords0 29 1", "keywords0 35 8",
                                                         "attributes 44 4", "quotetion1 49 7",
                                                         "multilineComment1 59 10"}));
    EXPECT_EQ(embeddedScanners(*asp), (std::vector<std::string>{"aspcore {5, 20}"}));
    // The include element spans its whole comment.
    ASSERT_EQ(asp->elementItems().size(), 3u);
    // 31 plus 28 is 59: the element spans from "<!--" to just past "-->".
    EXPECT_EQ(asp->elementItems()[2]->fullRange(), (platform::Range{31, 28}));
}

namespace {

// Markup-like noise: tokens of every construct the page scanners know,
// pieces of them, characters outside the BMP and both line ends.
std::u16string noise(size_t length, unsigned seed)
{
    // Besides the page constructs, the tokens include a bare CR, a byte order mark, a NUL, and
    // lone lead and trail surrogates.
    static const std::u16string tokens[] = {
        u"<", u">", u"/", u"=", u"\"", u"'", u" ", u"\n", u"\r\n", u"\r", u"%", u"?", u"#", u"!", u"-",
        u"a", u"Div", u"x1", u"\U0001F600", u"\u00e9", u"<script>", u"</script>", u"<style>", u"</style >",
        u"<script runat=server language=vb>", u"<%", u"%>", u"<%@ Page Language=\"VB\" %>", u"<?php", u"?>",
        u"<!--", u"-->", u"<!--#include file=", u"<%--", u"--%>", u"<jsp:scriptlet>", u"</jsp:scriptlet>",
        u"\n% ruby", u"<a href=", u"src='x'", u"\uFEFF", std::u16string(1, u'\0'),
        std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00))};
    // A seeded mt19937, so the same seed always yields the same noise with a given standard
    // library.
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(tokens) - 1);
    std::u16string text;
    while (text.size() < length)
        text += tokens[pick(random)];
    // Cutting to length can split the last token, for example between the two units of the emoji,
    // leaving a lone lead surrogate at the end.
    text.resize(length);
    return text;
}

bool insidePair(const std::u16string& text, uint64_t index)
{
    // True only when index falls between a lead and a trail unit: for a text starting with
    // "\U0001F600", index 1 is inside, while 0 and 2 are not.
    return index > 0 && index < text.size() && U16_IS_LEAD(text[index - 1]) && U16_IS_TRAIL(text[index]);
}

// Every range a scanner and its embedded scanners recorded lies in the text
// and cuts no surrogate pair.
void expectSoundRanges(const CodeFormatParser& parser, const std::u16string& text)
{
    // The ASSERT returns from this helper at the first item that ends past the text, so the pair
    // checks never index beyond it.
    for (const ScanListing::Item& item : ScanListing::recordedItems(parser)) {
        ASSERT_LE(item.range.end(), text.size()) << item.list;
        EXPECT_FALSE(insidePair(text, item.range.location)) << item.list << " " << item.range.location;
        EXPECT_FALSE(insidePair(text, item.range.end())) << item.list << " " << item.range.end();
    }
    for (const auto& element : parser.elementItems())
        ASSERT_LE(element->fullRange().end(), text.size());
    // Embedded scanners are checked only by their visible range lying within the text.
    for (size_t i = 0; i < parser.embeddedParserCount(); ++i)
        ASSERT_LE(parser.embeddedVisibleRange(i).end(), text.size());
}

} // namespace

// Every page key scans three fixed texts and one long noise text; each scan's ranges must lie
// within the text and cut no surrogate pair, and painting must leave the storage's length
// unchanged.
TEST(ServerPage, EveryPageKeyScansAndPaintsAnyText)
{
    const char* keys[] = {"html", "htm", "rhtml", "htc", "shtml", "shtm", "stm", "xml", "xib", "xsl", "xslt",
                          "aspx", "ascx", "master", "asp", "jsp", "php", "ashx", "asax", "erb"};
    // Empty text, one non-BMP character alone, and a tag with CR LF line ends and a non-BMP value.
    const std::u16string fixed[] = {u"", u"\U0001F600", u"<a\r\nb='\U0001F600'>\r\n</a>\r\n"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        std::vector<std::u16string> texts(std::begin(fixed), std::end(fixed));
        // 64 Ki units of noise, seeded by the key's std::hash, so each key gets its own noise and
        // the same key always gets the same noise with a given standard library.
        texts.push_back(noise(64 * 1024, static_cast<unsigned>(std::hash<std::string>{}(key))));
        for (const std::u16string& text : texts) {
            std::unique_ptr<CodeFormatParser> parser = scanPage(key, text);
            expectSoundRanges(*parser, text);
            // Painting runs after the scan, over the storage that scanPage wrapped around the
            // text.
            parser->addAttributesToTextStorage();
            EXPECT_EQ(parser->textStorage()->length(), text.size());
        }
    }
}
