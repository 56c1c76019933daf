/*
 * Checks how the syntax-description parser reads .stx files. Each case writes raw bytes to a
 * temporary file, loads it through instanceWithStxFile and runs a check lambda on the parsed
 * fields, keyword groups and keyword lookup. One table therefore covers directive rules,
 * keyword-group lines, line endings and encodings. Separate tests show that a path that cannot be
 * read gives a description with no defaults at all. They also show that a by-value copy of a
 * shared parser can be changed without affecting the original.
 */
#include "syntax/StxParser.h"

#include "support/TempDir.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The UTF-16 LE bytes of an ASCII text, after a byte-order mark.
std::string utf16le(const std::string& ascii)
{
    // The two bytes are the little-endian byte-order mark, and a zero byte follows each ASCII
    // character to make one 16-bit unit. For example, "#" becomes the bytes 23 00.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// An out-of-range group index returns an empty list instead of indexing past the end, so a case
// that parsed too few groups fails on the comparison rather than crashing.
std::vector<std::u16string> keywordsOf(const StxParser& parser, size_t group)
{
    if (group >= parser.keywordItems().size())
        return {};
    return parser.keywordItems()[group]->keywords();
}

} // namespace

TEST(StxParser, SmallFilesGiveTheirFieldsAndGroups)
{
    // The name labels failures through SCOPED_TRACE, the bytes become the file's whole content,
    // and the check asserts on the parser loaded from them.
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(const StxParser&)> check;
    };
    const Case cases[] = {
        {"absent escape is a backslash", "#QUOTATION1=\"\n",
         [](const StxParser& p) { EXPECT_EQ(p.escape(), u"\\"); }},
        {"empty escape is a backslash", "#ESCAPE=\n", [](const StxParser& p) { EXPECT_EQ(p.escape(), u"\\"); }},
        {"escape is cut to one character", "#ESCAPE=ab\n", [](const StxParser& p) { EXPECT_EQ(p.escape(), u"a"); }},
        {"empty quotation is no quote", "#QUOTATION1=\n#QUOTATION2='x\n",
         [](const StxParser& p) {
             // An empty QUOTATION1 value gives 0, meaning no quote character, while QUOTATION2
             // takes only the first character of "'x".
             EXPECT_EQ(p.quotetion1(), 0);
             EXPECT_EQ(p.quotetion2(), u'\'');
         }},
        {"a quote outside the BMP is no 16-bit quote", "#QUOTATION1=\xF0\x9F\x98\x80\n",
         [](const StxParser& p) { EXPECT_EQ(p.quotetion1(), 0); }},
        {"LINECOMMENT1 stands in for LINECOMMENT", "#LINECOMMENT1=//\n#LINECOMMENT2=#\n",
         [](const StxParser& p) {
             EXPECT_EQ(p.lineComment(), u"//");
             EXPECT_EQ(p.lineComment2(), u"#");
         }},
        {"LINECOMMENT wins over LINECOMMENT1", "#LINECOMMENT1=//\n#LINECOMMENT=--\n",
         [](const StxParser& p) { EXPECT_EQ(p.lineComment(), u"--"); }},
        {"comment, delimiter and script signs",
         "#COMMENTON=/*\n#COMMENTOFF=*/\n#COMMENTON2=(*\n#COMMENTOFF2=*)\n#DELIMITER=,;()\n"
         "#SCRIPTBEGIN=<%\n#SCRIPTEND=%>\n",
         [](const StxParser& p) {
             EXPECT_EQ(p.commentOn(), u"/*");
             EXPECT_EQ(p.commentOff(), u"*/");
             EXPECT_EQ(p.commentOn2(), u"(*");
             EXPECT_EQ(p.commentOff2(), u"*)");
             EXPECT_EQ(p.delimiter(), u",;()");
             EXPECT_EQ(p.scriptBegin(), u"<%");
             EXPECT_EQ(p.scriptEnd(), u"%>");
         }},
        {"switches take y in either case only", "#CASE=Y\n#CONTINUE_QUOTE=yes\n#HTML_EMBEDDED=y\n",
         [](const StxParser& p) {
             EXPECT_TRUE(p.caseSensive());
             EXPECT_FALSE(p.continueQuote());
             EXPECT_TRUE(p.isHtmlEmbeded());
         }},
        {"names are taken as written", "#quotation1=\"\n#Other=1\n#Bare\n#A#b\n",
         [](const StxParser& p) {
             // Directive names are matched case-sensitively, so "quotation1" leaves the quote at 0
             // but is still stored under its written name. "#Bare" is stored with an empty value.
             // In "#A#b" the name stops before the second '#', which stays in the value.
             EXPECT_EQ(p.quotetion1(), 0);
             EXPECT_EQ(p.formatInfo().at(u"quotation1"), u"\"");
             EXPECT_EQ(p.formatInfo().at(u"Bare"), u"");
             EXPECT_EQ(p.formatInfo().at(u"A"), u"#b");
         }},
        {"a later directive replaces an earlier", "#ESCAPE=a\n#ESCAPE=b\n",
         [](const StxParser& p) { EXPECT_EQ(p.escape(), u"b"); }},
        {"group lines: caret, comment, lone hash, preprocessor word",
         "#KEYWORD=Reserved Words\n;first\n  if  \n^;\n#\n#include\n;\n^\n\nelse",
         [](const StxParser& p) {
             // Tracing the lines: ";first" is a comment and is skipped, "  if  " is trimmed to
             // "if", and "^;" keeps ";" because the caret escapes it. A lone "#", a lone ";", a
             // lone "^" and the blank line add nothing. "#include" has no '=' and so stays a
             // keyword, and the final "else" counts even without a trailing newline.
             ASSERT_EQ(p.keywordItems().size(), 1u);
             const CodeKeywordItem& group = *p.keywordItems()[0];
             EXPECT_EQ(group.title(), u"Reserved Words");
             EXPECT_EQ(group.keywordType(), CodeKeywordItem::kKeywords);
             EXPECT_EQ(group.comment(), u"");
             EXPECT_EQ(group.keywords(), (std::vector<std::u16string>{u"if", u";", u"#include", u"else"}));
         }},
        {"a directive inside a group is also its keyword", "#KEYWORD=Words\nfoo\n#QUOTATION1='\n",
         [](const StxParser& p) {
             // The QUOTATION1 line both sets the quote and is kept word for word as a keyword of
             // the open group.
             EXPECT_EQ(p.quotetion1(), u'\'');
             EXPECT_EQ(keywordsOf(p, 0), (std::vector<std::u16string>{u"foo", u"#QUOTATION1='"}));
         }},
        {"empty groups and a title at the end add nothing",
         "#KEYWORD=Empty\n\n#keyword=Functions\nprintf\n#KEYWORD=Last",
         [](const StxParser& p) {
             // "Empty" has no words and is dropped, the lowercase "#keyword" still opens a group,
             // and "Last" ends the file with no words, so only "Functions" survives. That group is
             // index 0.
             ASSERT_EQ(p.keywordItems().size(), 1u);
             EXPECT_EQ(p.keywordItems()[0]->title(), u"Functions");
             EXPECT_EQ(p.keywordItems()[0]->indexTag(), 0);
             EXPECT_EQ(p.findKeyword(u"printf"), 0);
         }},
        {"a marker inside a line ends the group but opens none", "#KEYWORD=A\nalpha beta #KEYWORD=B\ngamma\n",
         [](const StxParser& p) {
             // The marker after "alpha beta" closes group A with the text before it, and "gamma"
             // then falls into no group.
             ASSERT_EQ(p.keywordItems().size(), 1u);
             EXPECT_EQ(keywordsOf(p, 0), (std::vector<std::u16string>{u"alpha beta"}));
             EXPECT_EQ(p.findKeyword(u"gamma"), -1);
         }},
        {"a keyword in two groups belongs to the later", "#KEYWORD=A\nx\ny\n#KEYWORD=B\nx\n",
         [](const StxParser& p) {
             // "x" appears in groups 0 and 1, and the lookup reports the later group, 1.
             EXPECT_EQ(p.findKeyword(u"x"), 1);
             EXPECT_EQ(p.findKeyword(u"y"), 0);
             EXPECT_EQ(p.findKeyword(u"z"), -1);
         }},
        {"without CASE words are matched ignoring case", "#KEYWORD=A\nBegin\n",
         [](const StxParser& p) {
             EXPECT_EQ(p.findKeyword(u"BEGIN"), 0);
             EXPECT_EQ(p.findKeyword(u"begin"), 0);
         }},
        {"with CASE words are matched as written", "#CASE=y\n#KEYWORD=A\nBegin\n",
         [](const StxParser& p) {
             EXPECT_EQ(p.findKeyword(u"Begin"), 0);
             EXPECT_EQ(p.findKeyword(u"BEGIN"), -1);
         }},
        {"CR LF reads like LF", "#ESCAPE=e\r\n#LINECOMMENT=//\r\n#KEYWORD=A\r\nif\r\nelse\r\n",
         [](const StxParser& p) {
             EXPECT_EQ(p.escape(), u"e");
             EXPECT_EQ(p.lineComment(), u"//");
             EXPECT_EQ(keywordsOf(p, 0), (std::vector<std::u16string>{u"if", u"else"}));
         }},
        {"CR alone reads like LF", "#LINECOMMENT=//\r#KEYWORD=A\rif\relse",
         [](const StxParser& p) {
             EXPECT_EQ(p.lineComment(), u"//");
             EXPECT_EQ(keywordsOf(p, 0), (std::vector<std::u16string>{u"if", u"else"}));
         }},
        {"a UTF-8 BOM is skipped", "\xEF\xBB\xBF#QUOTATION1=\"\n",
         [](const StxParser& p) { EXPECT_EQ(p.quotetion1(), u'"'); }},
        {"UTF-16 is detected", utf16le("#QUOTATION1='\n#KEYWORD=Reserved\nwhile\n"),
         [](const StxParser& p) {
             // The input is built by the utf16le helper above, so the parser must detect the
             // byte-order mark and read 16-bit units.
             EXPECT_EQ(p.quotetion1(), u'\'');
             EXPECT_EQ(p.findKeyword(u"while"), 0);
         }},
        {"non-ASCII keywords fold case", "#KEYWORD=A\nÄrger\n",
         [](const StxParser& p) { EXPECT_EQ(p.findKeyword(u"ärger"), 0); }},
        {"an empty file has only the defaults", "",
         [](const StxParser& p) {
             // An empty but readable file still gets the backslash escape default, unlike the
             // missing-file test below, where escape is empty.
             EXPECT_TRUE(p.formatInfo().empty());
             EXPECT_TRUE(p.keywordItems().empty());
             EXPECT_EQ(p.escape(), u"\\");
         }},
    };
    // All cases share one folder and overwrite the same file name, so each parse sees only its own
    // bytes.
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const StxParser> parser = StxParser::instanceWithStxFile(dir.write("x.stx", c.bytes));
        c.check(*parser);
    }
}

TEST(StxParser, MissingFileGivesAnEmptyDescription)
{
    testsupport::TempDir dir;
    // The three inputs are a file that does not exist, a directory instead of a file, and no path
    // at all.
    for (const std::optional<std::string>& path : {std::optional<std::string>(dir / "none.stx"),
                                                   std::optional<std::string>(dir.path()),
                                                   std::optional<std::string>()}) {
        const std::shared_ptr<const StxParser> parser = StxParser::instanceWithStxFile(path);
        EXPECT_TRUE(parser->formatInfo().empty());
        EXPECT_TRUE(parser->keywordItems().empty());
        // No default escape is applied when nothing could be read.
        EXPECT_EQ(parser->escape(), u"");
        EXPECT_EQ(parser->quotetion1(), 0);
        EXPECT_EQ(parser->findKeyword(u"x"), -1);
    }
}

TEST(StxParser, ACopyChangesWithoutTouchingTheShared)
{
    const std::shared_ptr<const StxParser> shared =
        StxParser::instanceWithText(u"#QUOTATION1=\"\n#KEYWORD=A\nBegin\n");
    // The copy is made by value, and the following setFormatValue calls change only the copy.
    // CASE=y makes its lookup case-sensitive, so "BEGIN" stops matching there but still matches in
    // the shared parser.
    StxParser copy = *shared;
    copy.setFormatValue(u"CASE", u"y");
    copy.setFormatValue(u"QUOTATION1", u"'");
    EXPECT_EQ(copy.findKeyword(u"BEGIN"), -1);
    EXPECT_EQ(copy.findKeyword(u"Begin"), 0);
    EXPECT_EQ(copy.quotetion1(), u'\'');
    EXPECT_EQ(shared->findKeyword(u"BEGIN"), 0);
    EXPECT_EQ(shared->quotetion1(), u'"');

    // Emptying the copy's groups removes "Begin" from its lookup, while the shared parser keeps
    // its single group.
    copy.setKeywordItems({});
    EXPECT_EQ(copy.findKeyword(u"Begin"), -1);
    EXPECT_EQ(shared->keywordItems().size(), 1u);
}
