/*
 * Checks each syntax file shipped in the bundle against a table row stating what its language
 * needs. A file must be found and use LF line ends only. It must give the parser the expected case
 * rule, comment signs, quote signs and escape, and must put each listed word in a group of the
 * listed kind. Each row is the parameter of three tests: signs and words, directives, and one-word
 * keywords. A fourth, plain test walks only the markup rows and checks the delimiters the tag
 * scanners rely on.
 */
#include "syntax/EditorUtils.h"
#include "syntax/StxParser.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = CodeKeywordItem::KeywordType;

// What a language needs of its syntax file: its comment and quote signs and
// a few words that must be found, each in a group of the given kind.
struct BundledFile {
    // The file's name in the bundle, looked up through EditorUtils::sourceURLWithName; with its
    // dots made underscores it also names the test instance.
    const char* name;
    // Compared with the parser's caseSensive(); here true only where the language tells upper from
    // lower case.
    bool caseSensitive;
    bool markup; // read by the tag scanners
    // An empty string stands for a sign the language lacks; lineComment2 is a second line-comment
    // sign, such as PHP's "#".
    std::u16string lineComment;
    std::u16string lineComment2;
    // The second pair, commentOn2/commentOff2, serves languages with two block forms, such as
    // Python's two triple quotes or Pascal's "(*" "*)".
    std::u16string commentOn;
    std::u16string commentOff;
    std::u16string commentOn2;
    std::u16string commentOff2;
    // A quote of 0 means the language has no such quote; the BASIC-like rows and Pascal have one
    // quote only, and stx.stx has none.
    char16_t quote1;
    char16_t quote2;
    std::u16string escape;
    // Each word must be found by findKeyword, and the group it lands in must report this kind.
    std::vector<std::pair<std::u16string, Kind>> words;
};

// Strings and markup values without an escape character name one the
// language never writes, since the format always has an escape.
const std::u16string kNoEscape = u"`";

// Built once, on first call, as a function-local static; the instantiation and the markup test
// both walk this same list of thirty rows.
const std::vector<BundledFile>& bundledFiles()
{
    static const std::vector<BundledFile> files = {
        {"js.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"function", Kind::kKeywords}, {u"typeof", Kind::kKeywords}, {u"parseInt", Kind::kFunctions},
          {u"Promise", Kind::kObjects}}},
        {"html5.stx", false, true, u"", u"", u"<!--", u"-->", u"", u"", u'"', u'\'', kNoEscape,
         {{u"div", Kind::kKeywords}, {u"!DOCTYPE", Kind::kKeywords}, {u"href", Kind::kAttributes},
          {u"onclick", Kind::kAttributes}, {u"_blank", Kind::kValues}}},
        {"shtml.stx", false, true, u"", u"", u"<!--", u"-->", u"", u"", u'"', u'\'', kNoEscape,
         {{u"table", Kind::kKeywords}, {u"#include", Kind::kKeywords}, {u"virtual", Kind::kAttributes},
          {u"post", Kind::kValues}}},
        {"css3.stx", false, false, u"", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"background-color", Kind::kAttributes}, {u"inline-block", Kind::kValues},
          {u"rgba", Kind::kFunctions}, {u"@media", Kind::kOther}}},
        {"cs.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"namespace", Kind::kKeywords}, {u"#region", Kind::kOther}, {u"Console", Kind::kObjects}}},
        {"asp.stx", false, false, u"'", u"", u"", u"", u"", u"", u'"', 0, kNoEscape,
         {{u"Dim", Kind::kKeywords}, {u"Response", Kind::kObjects}, {u"Redirect", Kind::kAttributes},
          {u"CreateObject", Kind::kFunctions}}},
        {"php.stx", false, false, u"//", u"#", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"foreach", Kind::kKeywords}, {u"strlen", Kind::kFunctions}, {u"$_GET", Kind::kOther}}},
        {"java.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"synchronized", Kind::kKeywords}, {u"String", Kind::kObjects}}},
        {"jsp.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"class", Kind::kKeywords}, {u"pageContext", Kind::kObjects}}},
        {"cpp.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"int", Kind::kKeywords}, {u"template", Kind::kKeywords}, {u"#include", Kind::kOther},
          {u"vector", Kind::kObjects}, {u"printf", Kind::kFunctions}}},
        {"c.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"struct", Kind::kKeywords}, {u"#define", Kind::kOther}, {u"malloc", Kind::kFunctions}}},
        {"objc.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"@interface", Kind::kKeywords}, {u"#import", Kind::kOther}, {u"NSString", Kind::kObjects}}},
        {"masm.stx", false, false, u";", u"#", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"mov", Kind::kOther}, {u"eax", Kind::kOther}, {u".data", Kind::kOther}}},
        {"sql.stx", false, false, u"--", u"", u"/*", u"*/", u"", u"", u'\'', u'"', u"\\",
         {{u"select", Kind::kKeywords}, {u"varchar", Kind::kOther}, {u"count", Kind::kFunctions}}},
        {"vbnet.stx", false, false, u"'", u"", u"", u"", u"", u"", u'"', 0, kNoEscape,
         {{u"Dim", Kind::kKeywords}, {u"AndAlso", Kind::kKeywords}, {u"Console", Kind::kObjects}}},
        {"vbscript.stx", false, false, u"'", u"", u"", u"", u"", u"", u'"', 0, kNoEscape,
         {{u"Dim", Kind::kKeywords}, {u"MsgBox", Kind::kFunctions}, {u"WScript", Kind::kObjects}}},
        {"perl.stx", true, false, u"#", u"", u"", u"", u"", u"", u'"', u'\'', u"\\",
         {{u"sub", Kind::kKeywords}, {u"chomp", Kind::kFunctions}, {u"@ARGV", Kind::kOther}}},
        {"python3.stx", true, false, u"#", u"", u"\"\"\"", u"\"\"\"", u"'''", u"'''", u'"', u'\'', u"\\",
         {{u"def", Kind::kKeywords}, {u"None", Kind::kKeywords}, {u"print", Kind::kFunctions}}},
        {"ruby.stx", true, false, u"#", u"", u"=begin", u"=end", u"", u"", u'"', u'\'', u"\\",
         {{u"def", Kind::kKeywords}, {u"defined?", Kind::kKeywords}, {u"puts", Kind::kFunctions},
          {u"Hash", Kind::kObjects}}},
        {"erlang.stx", true, false, u"%", u"", u"", u"", u"", u"", u'"', u'\'', u"\\",
         {{u"receive", Kind::kKeywords}, {u"module", Kind::kAttributes}, {u"spawn", Kind::kFunctions}}},
        {"xsl.stx", true, true, u"", u"", u"<!--", u"-->", u"<![CDATA[", u"]]>", u'"', u'\'', kNoEscape,
         {{u"xsl:template", Kind::kKeywords}, {u"select", Kind::kAttributes}, {u"ascending", Kind::kValues},
          {u"normalize-space", Kind::kFunctions}}},
        {"xml.stx", true, true, u"", u"", u"<!--", u"-->", u"<![CDATA[", u"]]>", u'"', u'\'', kNoEscape,
         {{u"!DOCTYPE", Kind::kKeywords}, {u"encoding", Kind::kAttributes}, {u"#PCDATA", Kind::kValues}}},
        {"stx.stx", true, false, u"", u"", u"", u"", u"", u"", 0, 0, u"\\",
         {{u"#KEYWORD", Kind::kKeywords}, {u"#DELIMITER", Kind::kKeywords}}},
        {"groovy.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"def", Kind::kKeywords}, {u"collect", Kind::kFunctions}, {u"Closure", Kind::kObjects}}},
        {"scala.stx", true, false, u"//", u"", u"/*", u"*/", u"", u"", u'"', u'\'', u"\\",
         {{u"trait", Kind::kKeywords}, {u"Option", Kind::kOther}, {u"println", Kind::kFunctions}}},
        {"haskell.stx", true, false, u"--", u"", u"{-", u"-}", u"", u"", u'"', u'\'', u"\\",
         {{u"where", Kind::kKeywords}, {u"Maybe", Kind::kOther}, {u"foldl'", Kind::kFunctions}}},
        {"pascal.stx", false, false, u"//", u"", u"{", u"}", u"(*", u"*)", u'\'', 0, kNoEscape,
         {{u"begin", Kind::kKeywords}, {u"Integer", Kind::kOther}, {u"WriteLn", Kind::kFunctions}}},
        {"shell.stx", true, false, u"#", u"", u"", u"", u"", u"", u'"', u'\'', u"\\",
         {{u"esac", Kind::kKeywords}, {u"export", Kind::kOther}, {u"-eq", Kind::kOther}, {u"$#", Kind::kOther}}},
        {"redis.conf.stx", false, false, u"#", u"", u"", u"", u"", u"", u'"', u'\'', u"\\",
         {{u"maxmemory-policy", Kind::kKeywords}, {u"allkeys-lru", Kind::kValues}}},
        {"htaccess.stx", false, false, u"#", u"", u"", u"", u"", u"", u'"', u'\'', u"\\",
         {{u"RewriteRule", Kind::kKeywords}, {u"IfModule", Kind::kKeywords}, {u"HTTP_HOST", Kind::kOther},
          {u"QSA", Kind::kValues}}},
    };
    return files;
}

// Reads the file as raw bytes, so a CR written in the file is kept and the LF-only check can see
// it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Group titles as the file writes them, one per "#KEYWORD=" line.
size_t titleCount(const std::string& text)
{
    // Counts lines that begin with "#KEYWORD=", after upper-casing each one, so
    // "#Keyword=Functions" counts; " #KEYWORD=" with a leading space does not.
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::toupper(c); });
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        if (line.rfind("#KEYWORD=", 0) == 0)
            ++count;
    }
    return count;
}

// Keeps only the low byte of each UTF-16 unit; used only in failure messages, where the words are
// ASCII.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Failure messages name the file instead of dumping the row's bytes.
void PrintTo(const BundledFile& file, std::ostream* out)
{
    *out << file.name;
}

// Value-parameterised fixture: each TEST_P below runs once per row of bundledFiles().
class BundledSyntaxFile : public testing::TestWithParam<BundledFile> {};

} // namespace

TEST_P(BundledSyntaxFile, IsFoundAndGivesItsLanguagesSignsAndWords)
{
    const BundledFile& file = GetParam();
    // A name absent from the bundle yields no path, and the ASSERT below ends this test before the
    // file is read.
    const std::optional<std::string> path = EditorUtils::sourceURLWithName(file.name);
    ASSERT_TRUE(path) << file.name << " is not in Basic.bundle";
    const std::string text = readFile(*path);
    // find returns npos only when no CR is anywhere in the file.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end with LF only";

    const StxParser parser(*path);
    EXPECT_EQ(parser.caseSensive(), file.caseSensitive);
    EXPECT_EQ(parser.lineComment(), file.lineComment);
    EXPECT_EQ(parser.lineComment2(), file.lineComment2);
    EXPECT_EQ(parser.commentOn(), file.commentOn);
    EXPECT_EQ(parser.commentOff(), file.commentOff);
    EXPECT_EQ(parser.commentOn2(), file.commentOn2);
    EXPECT_EQ(parser.commentOff2(), file.commentOff2);
    // The parser's quote accessors return single characters, so a row's 0 must match a parser that
    // found no quote directive.
    EXPECT_EQ(parser.quotetion1(), file.quote1);
    EXPECT_EQ(parser.quotetion2(), file.quote2);
    EXPECT_EQ(parser.escape(), file.escape);
    // No title is left without keywords, so no group vanished.
    EXPECT_EQ(parser.keywordItems().size(), titleCount(text));

    // Checks the row's words one by one; the order of the words does not matter.
    for (const auto& [word, kind] : file.words) {
        // A negative result means the word is in no group; the ASSERT stops here, because the
        // index is used next.
        const int64_t group = parser.findKeyword(word);
        ASSERT_GE(group, 0) << narrow(word) << " is no keyword";
        EXPECT_EQ(parser.keywordItems()[group]->keywordType(), kind) << narrow(word);
    }
}

// Every directive is one the engine reads: a misspelt name, or a "#" keyword
// written without its caret, would be stored and silently ignored.
TEST_P(BundledSyntaxFile, HoldsOnlyDirectivesTheEngineReads)
{
    // Exact, upper-case directive names; any name in the file outside this set fails below.
    static const std::set<std::u16string> read = {
        u"QUOTATION1", u"QUOTATION2", u"ESCAPE", u"LINECOMMENT", u"LINECOMMENT2", u"COMMENTON", u"COMMENTOFF",
        u"COMMENTON2", u"COMMENTOFF2", u"DELIMITER", u"SCRIPTBEGIN", u"SCRIPTEND", u"CONTINUE_QUOTE",
        u"HTML_EMBEDDED", u"CASE"};
    // A missing file reaches the parser as an empty path; either way, the ASSERT below requires at
    // least one directive, so the loop cannot pass while checking nothing.
    const StxParser parser(EditorUtils::sourceURLWithName(GetParam().name).value_or(""));
    ASSERT_FALSE(parser.formatInfo().empty());
    // std::set::count is 0 or 1, so each stored name must be one of the listed ones.
    for (const auto& [name, value] : parser.formatInfo())
        EXPECT_TRUE(read.count(name)) << narrow(name);
}

// The scanner's words end only at white space, the delimiters and the escape,
// so a keyword holding one of them could never be found. Markup values are
// the exception: completion offers them whole ("text/css") and no scan
// looks them up.
TEST_P(BundledSyntaxFile, EveryKeywordIsOneWordOfItsLanguage)
{
    const BundledFile& file = GetParam();
    const StxParser parser(EditorUtils::sourceURLWithName(file.name).value_or(""));
    // The characters that end a scanned word: the file's delimiters, its escape, a space and a
    // tab. With a delimiter "(", a keyword "foo(" would fail here.
    const std::u16string ends = parser.delimiter() + parser.escape() + u" \t";
    for (const auto& group : parser.keywordItems()) {
        // Only value groups of markup files are exempt; their keywords in other groups are still
        // checked.
        if (file.markup && group->keywordType() == Kind::kValues)
            continue;
        for (const std::u16string& keyword : group->keywords())
            EXPECT_EQ(keyword.find_first_of(ends), std::u16string::npos)
                << narrow(keyword) << " in " << narrow(group->title());
    }
}

// The tag scanners end names at ">", "/" and "=" and find server blocks and
// PHP after "%" and "?"; "!doctype" is one name; JSP's comments are JSP's
// own, not every page's.
TEST(BundledSyntaxFiles, MarkupDelimitsTagsForTheTagScanners)
{
    // Walks the same table but skips every non-markup row; SCOPED_TRACE names the file in any
    // failure.
    for (const BundledFile& file : bundledFiles()) {
        if (!file.markup)
            continue;
        SCOPED_TRACE(file.name);
        const StxParser parser(EditorUtils::sourceURLWithName(file.name).value_or(""));
        // Each of these seven signs must be among the delimiters; the message prints the missing
        // one.
        for (char16_t sign : std::u16string(u">/%?=\"'"))
            EXPECT_NE(parser.delimiter().find(sign), std::u16string::npos) << static_cast<char>(sign);
        // "!" must not be a delimiter, or "!DOCTYPE", listed as a keyword of html5 and xml, would
        // split in two.
        EXPECT_EQ(parser.delimiter().find(u'!'), std::u16string::npos);
        // No markup file may take JSP's "<%--" as its second comment opener.
        EXPECT_NE(parser.commentOn2(), u"<%--");
    }
}

// The name generator turns "redis.conf.stx" into "redis_conf_stx", because gtest parameter names
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllThirty, BundledSyntaxFile, testing::ValuesIn(bundledFiles()),
                         [](const testing::TestParamInfo<BundledFile>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });
