/*
 * Checks the regex texts built by RegexUtils in three ways. Each is compared character by
 * character with the expected pattern, compiled with ICU, and run through FindTextInString to see
 * what it matches. Literal escaping is tested by matching each escaped text inside angle brackets.
 */
#include "base/find/RegexUtils.h"

#include "base/find/FindTextInString.h"

#include <unicode/regex.h>

#include <gtest/gtest.h>

namespace {

// Compiles with no flags and reports only whether ICU accepted the pattern. The parse position is
// ignored, and the unique_ptr frees the compiled pattern on return.
bool compiles(const std::u16string& pattern)
{
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), 0, where, status));
    return U_SUCCESS(status);
}

// For each match the result holds the whole matched text and then each capture group, with an
// unmatched group giving an empty string, as the expectations below show.
std::vector<std::u16string> matches(std::u16string_view text, const std::u16string& pattern)
{
    return FindTextInString::findTextItems(text, pattern);
}

} // namespace

TEST(RegexUtils, PatternTextsAreVerbatimAndCompile)
{
    struct Case {
        std::u16string actual, expected;
    };
    const Case cases[] = {
        {RegexUtils::regexDoubleQuoteString(), uR"(("[^"\\]*(?:\\.[^"\\]*)*"))"},
        {RegexUtils::regexQuoteString(), uR"(('[^'\\]*(?:\\.[^'\\]*)*'))"},
        {RegexUtils::commonMultilinePattern(), uR"((\/\*.*?\*\/))"},
        {RegexUtils::commentOn(u"<!--", u"-->"), uR"(\s*(\<\!\-\-[\s\S]*?\-\-\>)\s*)"},
        {RegexUtils::lineComment(u"//"), uR"(^[^\n]*(\/\/[^\n]*?)$)"},
        {RegexUtils::transformStringToPattern(u"//"), uR"(\/\/)"},
        {RegexUtils::transformStringToPattern(u""), u""},
        {RegexUtils::regexQuoteString(u"`", uR"(\\)"), uR"((\\`[^`\\\\]*(?:\\.[^`\\\\]*)*\\`))"},
        {RegexUtils::regexQuoteString(u"'", u"\"", uR"(\\)"),
         uR"((\\'[^'\\\\]*(?:\\.[^'\\\\]*)*\\')|(\\"[^"\\\\]*(?:\\.[^"\\\\]*)*\\"))"},
        {RegexUtils::regexQuoteString(u"", u"'", uR"(\\)"), uR"((\\'[^'\\\\]*(?:\\.[^'\\\\]*)*\\'))"},
        {RegexUtils::regexQuoteString(u"'", u"", uR"(\\)"), uR"((\\'[^'\\\\]*(?:\\.[^'\\\\]*)*\\'))"},
        {RegexUtils::regexQuoteString(u"", u"", uR"(\\)"), u"\""},
        {RegexUtils::regexQuoteForJsString(),
         uR"((("[^"\\]*(?:\\.[^"\\]*)*")|('[^'\\]*(?:\\.[^'\\]*)*')))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
        // An empty pattern is only compared, not compiled.
        EXPECT_TRUE(c.actual.empty() || compiles(c.actual));
    }
}

TEST(RegexUtils, LiteralPatternsMatchOnlyThemselves)
{
    // ICU gives these escapes meanings of their own if left unescaped or
    // escaped blindly: \b a boundary, \1 a back reference, \m an error.
    const std::u16string texts[] = {u"a.b", u"b1", u"m(x)", u"[$^]|*+?{}", u"\\", u"é\U0001F600", u"a b"};
    for (const std::u16string& text : texts) {
        const std::u16string pattern = RegexUtils::transformStringToPattern(text);
        ASSERT_TRUE(compiles(pattern));
        // The brackets keep the text from being the whole subject. Exactly one element means one
        // match with no groups.
        EXPECT_EQ(matches(u"<" + text + u">", pattern), (std::vector<std::u16string>{text}));
    }
    EXPECT_EQ(RegexUtils::transformStringToPattern(u"b1"), u"b1");
}

TEST(RegexUtils, PatternsFindWhatTheyDescribe)
{
    using Texts = std::vector<std::u16string>;
    EXPECT_EQ(matches(u"REM x", RegexUtils::lineComment(u"REM")), (Texts{u"REM x", u"REM x"}));
    // The pattern has three groups, so each match gives four strings. For the double-quoted string
    // the third group is empty; for 'c' the second is.
    EXPECT_EQ(matches(uR"(x = "a\"b" + 'c';)", RegexUtils::regexQuoteForJsString()),
              (Texts{uR"("a\"b")", uR"("a\"b")", uR"("a\"b")", u"", u"'c'", u"'c'", u"", u"'c'"}));
    // The first comment is left out because its dot does not cross the line break.
    EXPECT_EQ(matches(u"a /* b\n */ c /* d */", RegexUtils::commonMultilinePattern()),
              (Texts{u"/* d */", u"/* d */"}));
    EXPECT_EQ(matches(u"x <!-- y --> z", RegexUtils::commentOn(u"<!--", u"-->")),
              (Texts{u" <!-- y --> ", u"<!-- y -->"}));
}
