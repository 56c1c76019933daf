/*
 * Checks single language rules. JSON reads the JavaScript syntax file yet drops its keywords, and
 * JavaScript paints regex literals. C++ picks its tag from the extension and the content. Scanners
 * built without a factory row load their class's own file, and PHP code stops right after its end
 * mark. No rule sees a mark that the range end cuts, or text before the range start. One test
 * empties the factory's containers first, so JSON is the first to read the file it shares with
 * JavaScript.
 */
#include "LanguageScannerSamples.h"

#include "syntax/AsmFormatParser.h"
#include "syntax/AspFormatParser.h"
#include "syntax/CFormatParser.h"
#include "syntax/CodeFactory.h"
#include "syntax/CppFormatParser.h"
#include "syntax/CsFormatParser.h"
#include "syntax/CssFormatParser.h"
#include "syntax/EditorUtils.h"
#include "syntax/ErlangFormatParser.h"
#include "syntax/JSFormatParser.h"
#include "syntax/JavaFormatParser.h"
#include "syntax/JsonFormatParser.h"
#include "syntax/JspFormatParser.h"
#include "syntax/ObjcFormatParser.h"
#include "syntax/PerlFormatParser.h"
#include "syntax/PhpFormatParser.h"
#include "syntax/PythonFormatParser.h"
#include "syntax/RubyFormatParser.h"
#include "syntax/ScanListing.h"
#include "syntax/SqlFormatParser.h"
#include "syntax/StxParser.h"
#include "syntax/VbNetFormatParser.h"
#include "syntax/VbsFormatParser.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sums items over all keyword groups, so a scanner whose groups are all empty counts 0.
size_t keywordCount(const CodeFormatParser& parser)
{
    size_t count = 0;
    for (const auto& list : parser.keywordsItems())
        count += list.size();
    return count;
}

TEST(JsonScanner, RecordsNoKeywordAndLeavesJavaScriptItsOwn)
{
    const std::u16string text = u"var x = typeof y; // c";
    // JSON first: the description both rows share is read for JSON.
    CodeFactory::singleInstance().removeAllCodeFormatContainer();
    const auto json = syntaxtest::scanWithExtension("json", text);
    const auto js = syntaxtest::scanWithExtension("js", text);
    const auto jsonAgain = syntaxtest::scanWithExtension("json", text);

    EXPECT_EQ(keywordCount(*json), 0u);
    EXPECT_EQ(keywordCount(*jsonAgain), 0u);
    // JSON keeps one empty keyword group and still records the "// c" line comment.
    EXPECT_EQ(json->keywordsItems().size(), 1u);
    EXPECT_EQ(json->lineComment1Items().size(), 1u);
    // JavaScript, scanned after JSON from the same file, still finds typeof in group 0 and records
    // both words as keywords0.
    EXPECT_EQ(js->stxParser()->findKeyword(u"typeof"), 0);
    EXPECT_EQ(syntaxtest::failedProbes(*js, text, {{u"var", "keywords0"}, {u"typeof", "keywords0"}}), "");
}

TEST(JsonScanner, ALoadedFileLosesItsKeywordGroupsToo)
{
    const auto json = CodeFormatParser::instanceWithStxParser<JsonFormatParser>(nullptr);
    const std::optional<std::string> jsFile = EditorUtils::sourceURLWithName("js.stx");
    ASSERT_TRUE(jsFile);
    json->loadStxParser(*jsFile);
    EXPECT_TRUE(json->stxParser()->keywordItems().empty());
    EXPECT_EQ(json->stxParser()->findKeyword(u"var"), -1);
    EXPECT_EQ(json->stxParser()->commentOn(), u"/*");
}

TEST(JSScanner, PaintsLiteralsInTheirOwnColourWithTheDefaultFont)
{
    const std::u16string text = u"x = /ab/;";
    // The storage starts in this font and colour, so units the scan leaves alone keep them.
    const platform::TextAttributes untouched{platform::Font{"Mono", 9}, platform::Color{0.5, 0.5, 0.5, 1}};
    auto parser = CodeFactory::singleInstance().codeFormatParserWithExtension("js");
    // Painted units take the scanner's default font rather than the storage's.
    parser->setDefaultFont(platform::Font{"Code", 11});
    auto storage = std::make_shared<platform::TextStorage>(text, untouched);
    parser->parserValueWithTextStorage(storage, 0, static_cast<int64_t>(text.size()));
    parser->addAttributesToTextStorage();

    // Calibrated RGB (220, 20, 180) / 255 in single precision.
    const platform::Color magenta{static_cast<double>(220.0f / 255.0f), static_cast<double>(20.0f / 255.0f),
                                  static_cast<double>(180.0f / 255.0f), 1.0};
    const platform::TextAttributes literal{platform::Font{"Code", 11}, magenta};
    // The literal /ab/ spans 4 to 7; 3 is the space before it and 8 the semicolon after it.
    EXPECT_EQ(storage->attributesAt(4), literal);
    EXPECT_EQ(storage->attributesAt(7), literal);
    EXPECT_EQ(storage->attributesAt(3), untouched);
    EXPECT_EQ(storage->attributesAt(8), untouched);

    // The same onto another storage of the text.
    platform::TextStorage copy(text, untouched);
    // parserDetailEnd paints the last scan's items onto the storage passed in, here a second one
    // with the same text.
    parser->parserDetailEnd(copy);
    EXPECT_EQ(copy.attributesAt(5), literal);
    EXPECT_EQ(copy.attributesAt(0), untouched);
}

TEST(CppScanner, TagComesFromTheExtensionAndObjectiveCMakesItMm)
{
    auto made = CodeFactory::singleInstance().codeFormatParserWithExtension("cpp");
    // The factory names the language after making the scanner.
    EXPECT_EQ(made->tag(), "");
    // Without a tag, checkTag gives nothing even for C++ text.
    EXPECT_EQ(made->checkTag(u"int main() {}"), "");

    auto parser = CodeFormatParser::instanceWithStxParser<CppFormatParser>(made->stxParser());
    parser->setExtTag("view.hpp");
    // initPara derives the tag "hpp" from the extTag "view.hpp".
    parser->initPara();
    EXPECT_EQ(parser->tag(), "hpp");
    EXPECT_EQ(parser->checkTag(u"int x;"), "hpp");
    // An #import line makes checkTag answer "mm" and also sets the tag, as the next line shows.
    EXPECT_EQ(parser->checkTag(u"#import <Foundation/Foundation.h>\n"), "mm");
    EXPECT_EQ(parser->tag(), "mm");
    parser->setTag("h");
    // Even with the tag set to "h", an @interface block gives "mm".
    EXPECT_EQ(parser->checkTag(u"@interface A : NSObject\n@end"), "mm");
}

// A scanner made without a factory row reads its class's own syntax file.
TEST(LanguageScanners, MadeWithoutARowReadTheirOwnFile)
{
    using Make = std::function<std::unique_ptr<CodeFormatParser>()>;
    // A templated lambda turns a null pointer of each class into a maker that builds that class
    // with no config item; the pointer only carries the type.
    const auto make = []<class Parser>(Parser*) -> Make {
        return [] { return CodeFormatParser::instanceWithConfigItem<Parser>(nullptr); };
    };
    const std::vector<std::pair<Make, std::u16string>> classes = {
        {make((JSFormatParser*)nullptr), u"function"},
        {make((CppFormatParser*)nullptr), u"namespace"},
        {make((CFormatParser*)nullptr), u"_Bool"},
        {make((RubyFormatParser*)nullptr), u"elsif"},
        {make((PerlFormatParser*)nullptr), u"foreach"},
        {make((PhpFormatParser*)nullptr), u"elseif"},
        {make((PythonFormatParser*)nullptr), u"lambda"},
        {make((VbNetFormatParser*)nullptr), u"dim"},
        {make((AspFormatParser*)nullptr), u"dim"},
        {make((CsFormatParser*)nullptr), u"namespace"},
        {make((AsmFormatParser*)nullptr), u"mov"},
        {make((SqlFormatParser*)nullptr), u"select"},
        {make((ErlangFormatParser*)nullptr), u"receive"},
        {make((JspFormatParser*)nullptr), u"import"},
        {make((ObjcFormatParser*)nullptr), u"@interface"},
        {make((VbsFormatParser*)nullptr), u"dim"},
        {make((CssFormatParser*)nullptr), u"color"},
        {make((JavaFormatParser*)nullptr), u"extends"},
    };
    for (const auto& [makeParser, word] : classes) {
        const auto parser = makeParser();
        SCOPED_TRACE(parser->defaultStxName());
        // Each class's own file must hold its sample word; a missing word gives -1.
        EXPECT_GE(parser->stxParser()->findKeyword(word), 0);
    }
    // JSON reads JavaScript's file without its words.
    const auto json = CodeFormatParser::instanceWithConfigItem<JsonFormatParser>(nullptr);
    EXPECT_EQ(json->stxParser()->commentOn(), u"/*");
    EXPECT_EQ(json->stxParser()->findKeyword(u"function"), -1);
}

TEST(PhpScanner, CodeEndsRightAfterItsEndMark)
{
    const std::u16string text = u"echo 1; ?><b>";
    const auto parser = syntaxtest::scanWithExtension("phpcore", text);
    // "?>" sits at 8 and 9, so the last index, 10, is the first unit after it.
    EXPECT_EQ(parser->lastIndex(), 10);
    EXPECT_FALSE(parser->isNeedEndSymbol());
}

// A rule never reads a sign that the scanned range cuts short.
TEST(LanguageScanners, SignsCutByTheRangeEndAreNotSeen)
{
    struct Case {
        const char* extension;
        std::u16string text;
        int64_t end;
    };
    // Each end falls inside a mark. 7 cuts "__END__" and 8 cuts "<<EOF". 9 cuts "<<<EOT", and 20
    // cuts the closing "EOT" at 18. The last 7 cuts "<<EOS".
    const Case cases[] = {
        {"pl", u"1; __END__ x", 7},
        {"pl", u"print <<EOF;\nx\nEOF\n", 8},
        {"phpcore", u"$s = <<<EOT\nhello\nEOT;\n", 9},
        {"phpcore", u"$s = <<<EOT\nhello\nEOT;\n", 20},
        {"rb", u"s = <<EOS\nx\nEOS\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension + (" up to " + std::to_string(c.end)));
        auto parser = CodeFactory::singleInstance().codeFormatParserWithExtension(c.extension);
        parser->parserValueWithTextStorage(std::make_shared<platform::TextStorage>(c.text), 0, c.end);
        // A cut mark must start neither a multiline comment nor a quote.
        EXPECT_TRUE(parser->multilineComment1Items().empty());
        EXPECT_TRUE(parser->quotetion1Items().empty());
    }
}

// Python's rule reads the text before the comment within the scanned range only.
TEST(PythonScanner, TheAssignmentTestStopsAtTheRangeStart)
{
    const std::u16string text = u"a = \"\"\"x\"\"\"";
    auto parser = CodeFactory::singleInstance().codeFormatParserWithExtension("py");
    // Scanning starts at 4, the first quote, so "a = " lies outside the range.
    parser->parserValueWithTextStorage(std::make_shared<platform::TextStorage>(text), 4,
                                       static_cast<int64_t>(text.size()));
    // With the assignment out of view, the triple-quoted text becomes a multiline comment rather
    // than a quote.
    ASSERT_EQ(parser->multilineComment1Items().size(), 1u);
    EXPECT_TRUE(parser->quotetion1Items().empty());
}

} // namespace
