/*
 * Tests CodeKeywordItem in three ways: how a keyword group's title picks its kind, how its words
 * fill a lookup table that maps each word to the group's index tag, and how its words join into
 * one ICU regex pattern. The pattern tests compile that pattern with ICU and search sample texts,
 * so they check what the pattern matches rather than how it is spelled.
 */
#include "syntax/CodeKeywordItem.h"

#include <unicode/regex.h>

#include <gtest/gtest.h>

namespace {

// Compiles the pattern and reports whether it matches anywhere in the text. A pattern that fails
// to compile is recorded as a test failure and returns false, so it can never pass as a find.
bool patternFinds(const std::u16string& pattern, const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
                              icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())), 0, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // find runs only after a successful compile, because && stops at the first false.
    return U_SUCCESS(status) && matcher.find(status);
}

} // namespace

TEST(CodeKeywordItem, KindComesFromTheFirstRuleWhoseWordIsInTheTitle)
{
    // "Built-in FUNCTIONS" must give kFunctions, so the title's words are matched without regard
    // to case. "Colors" and the empty title match no rule and fall to kOther.
    const std::pair<std::u16string, int64_t> cases[] = {
        {u"Attribute Values", CodeKeywordItem::kAttributes},
        {u"Reserved Words", CodeKeywordItem::kKeywords},
        {u"HTML Tags", CodeKeywordItem::kKeywords},
        {u"Colors", CodeKeywordItem::kOther},
        {u"Built-in FUNCTIONS", CodeKeywordItem::kFunctions},
        {u"Class names", CodeKeywordItem::kObjects},
        {u"Quoted values", CodeKeywordItem::kValues},
        {u"", CodeKeywordItem::kOther},
    };
    for (const auto& [title, kind] : cases)
        EXPECT_EQ(CodeKeywordItem(title).keywordType(), kind) << std::string(title.begin(), title.end());
}

TEST(CodeKeywordItem, TableFoldsCaseUnlessCaseSensitive)
{
    CodeKeywordItem group(u"Words");
    group.setIndexTag(3);
    group.addItem(u"Begin");
    group.addItem(u"BEGIN");
    // Each word is lowercased and duplicates are kept, so "Begin" and "BEGIN" both give "begin".
    EXPECT_EQ(group.keywordsCaseOptions(), (std::vector<std::u16string>{u"begin", u"begin"}));

    // Without case sensitivity both words fold to "begin", giving one entry that holds the tag 3
    // set above.
    group.generatePatternHashTable(false);
    EXPECT_EQ(group.patternHashTable().size(), 1u);
    EXPECT_EQ(group.patternHashTable().at(u"begin"), 3u);

    // With case sensitivity the words stay distinct, giving two entries, one of them "Begin" as
    // written.
    group.generatePatternHashTable(true);
    EXPECT_EQ(group.patternHashTable().size(), 2u);
    EXPECT_TRUE(group.patternHashTable().contains(u"Begin"));
}

TEST(CodeKeywordItem, PatternMatchesKeywordsLiterally)
{
    CodeKeywordItem empty(u"None");
    EXPECT_EQ(empty.patternString(), u"");

    CodeKeywordItem group(u"Signs");
    // The words contain regex metacharacters, a "\E" quote end and a non-ASCII letter. Each must
    // be escaped so that the pattern matches it literally.
    for (const char16_t* keyword : {u"a.b", u"f(", u"x++y", u"c\\E", u"naïve"})
        group.addItem(keyword);
    const std::u16string pattern = group.patternString();
    EXPECT_TRUE(patternFinds(pattern, u"see a.b here"));
    // "axb" must not match, which shows that the "." in "a.b" is taken literally.
    EXPECT_FALSE(patternFinds(pattern, u"see axb here"));
    EXPECT_TRUE(patternFinds(pattern, u"call f(1)"));
    EXPECT_TRUE(patternFinds(pattern, u"x++y"));
    EXPECT_FALSE(patternFinds(pattern, u"xxy"));
    EXPECT_TRUE(patternFinds(pattern, u"c\\E"));
    EXPECT_TRUE(patternFinds(pattern, u"so naïve"));
    // "naïve" inside "naïveté" is refused, so a keyword that ends in a letter must not run on into
    // more letters. "f(" followed by "1" above still matches.
    EXPECT_FALSE(patternFinds(pattern, u"naïveté"));
}
