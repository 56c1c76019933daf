/*
 * Checks FindTextInString's searches over UTF-16 text: plain and regex matching under the case and
 * whole-word options, ranges counted in UTF-16 code units, items that carry the text of their
 * line, and replacement text that is expanded per match. It also checks that a regex engine giving
 * up is reported as an error naming the pattern, and that a caller's stop check ends a search
 * without being treated as an error. Small helpers turn flag bits into options, collect the hit
 * ranges, and render them as one string so that a failing comparison prints readably.
 */
#include "base/find/FindTextError.h"
#include "base/find/FindTextInString.h"
#include "base/text/Utf16Text.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Bit values, combined with | in the test cases.
enum Flags : unsigned { None = 0, IgnoreCase = 1, Regex = 2, Word = 4 };

FindTextOptions optionsFor(std::u16string find, unsigned flags, std::u16string replace = {})
{
    FindTextOptions options;
    options.findString = std::move(find);
    options.isCaseSensitive = (flags & IgnoreCase) != 0; // the flag means ignore case
    options.isRegex = (flags & Regex) != 0;
    options.isMatchWord = (flags & Word) != 0;
    options.replaceString = std::move(replace);
    return options;
}

// Both "no value" and "an empty list" come back as no hits, and the error is discarded, so only
// cases that cannot fail use this helper.
std::vector<FindRange> hitsOf(std::u16string_view text, const FindTextOptions& options)
{
    platform::Error error;
    std::vector<FindRange> hits;
    if (auto items = FindTextInString::findTextItems(text, options, &error))
        for (const FindTextItem& item : *items)
            hits.push_back(item.range());
    return hits;
}

// Joins describe() of each range so EXPECT_EQ shows both hit lists as plain text.
std::string show(const std::vector<FindRange>& hits)
{
    std::string out;
    for (const FindRange& hit : hits)
        out += describe(hit);
    return out;
}

} // namespace

TEST(FindTextInString, HitsFollowCaseWordAndRegexOptions)
{
    struct Case {
        const char* name;
        std::u16string text, find;
        unsigned flags;
        std::vector<FindRange> expected;
    };
    const Case cases[] = {
        // isCaseSensitive true means IGNORE case
        {"ignore case", u"xABCx", u"abc", IgnoreCase, {{1, 3}}},
        {"exact case", u"xABCx", u"abc", None, {}},
        {"regex ignore case", u"xABCx", u"a.c", IgnoreCase | Regex, {{1, 3}}},
        {"regex exact case", u"xABCx", u"a.c", Regex, {}},
        {"hyphen is a word char", u"a-b", u"a", Word, {}},
        {"underscore is a word char", u"b_a", u"a", Word, {}},
        {"parentheses end words", u"(a)", u"a", Word, {{1, 1}}},
        {"word at start and end", u"a b a", u"a", Word, {{0, 1}, {4, 1}}},
        {"word inside a word", u"banana", u"a", Word, {}},
        {"non-overlapping", u"aaaa", u"aa", None, {{0, 2}, {2, 2}}},
        {"odd run", u"aaa", u"aa", None, {{0, 2}}},
        {"refused hit skipped whole", u"aab a", u"a", Word, {{4, 1}}},
        {"supplementary folding", u"x\U00010400y", u"\U00010428", IgnoreCase, {{1, 2}}},
        {"supplementary exact", u"x\U00010400y", u"\U00010428", None, {}},
        {"math letter is a word char", u"\U0001D400a", u"a", Word, {}},
        {"emoji is not a word char", u"\U0001F600a", u"a", Word, {{2, 1}}},
        {"combining mark is a word char", u"a\u0301", u"a", Word, {}},
        {"empty find", u"abc", u"", None, {}},
        {"regex alternation as whole words", u"hotdog cat dog", u"cat|dog", Regex | Word, {{7, 3}, {11, 3}}},
        {"regex without word", u"hotdog cat dog", u"cat|dog", Regex, {{3, 3}, {7, 3}, {11, 3}}},
        {"regex counts UTF-16 units", u"\U0001F600ab", u"b", Regex, {{3, 1}}},
    };
    // Worked cases: "aaaa" for "aa" gives 0 and 2 because each search resumes after the previous
    // hit. U+10400 takes two code units, so its hit is {1, 2}. An emoji before "a" takes units 0
    // and 1, so "a" is at {2, 1}.
    for (const Case& c : cases)
        EXPECT_EQ(show(hitsOf(c.text, optionsFor(c.find, c.flags))), show(c.expected)) << c.name;
}

TEST(FindTextInString, EmptyTextGivesNothingPlainAndEmptyRegex)
{
    platform::Error error;
    // For a plain search, empty text gives no value at all rather than an empty list.
    EXPECT_FALSE(FindTextInString::findText(u"", optionsFor(u"a", None)).has_value());
    EXPECT_FALSE(FindTextInString::findTextItems(u"", optionsFor(u"a", None), &error).has_value());
    // A regex, even one like "a*" that can match empty text, gives a present but empty list for
    // empty text.
    const auto regex = FindTextInString::findTextItems(u"", optionsFor(u"a*", Regex), &error);
    ASSERT_TRUE(regex.has_value());
    EXPECT_TRUE(regex->empty());
}

TEST(FindTextInString, FindTextIsAlwaysPlain)
{
    // findText ignores isRegex: "a.c" matches only the literal at 4, not "abc" at 0.
    const auto hits = FindTextInString::findText(u"abc a.c", optionsFor(u"a.c", Regex));
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(show(*hits), "{4, 3}");
}

TEST(FindTextInString, ItemsCarryTheirLineWithoutItsNewline)
{
    // "one\r\n" ends at 5, "two\n" at 9, so the lines start at 0, 5 and 9.
    const std::u16string text = u"one\r\ntwo\nthree";
    struct Case {
        std::u16string find;
        FindRange line;
        std::u16string shown;
    };
    // Only the "\n" is cut from a line, so the first line's range {0, 4} keeps its "\r".
    const Case cases[] = {
        {u"two", {5, 3}, u"two"},
        {u"one", {0, 4}, u"one\r"},
        {u"hre", {9, 5}, u"three"},
        {u"w", {5, 3}, u"two"},
    };
    for (const Case& c : cases) {
        const auto items = FindTextInString::findTextItems(text, optionsFor(c.find, None));
        ASSERT_TRUE(items.has_value());
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(items->front().showedRange(), c.line);
        EXPECT_EQ(items->front().showedText(), c.shown);
    }
}

TEST(FindTextInString, HitsOfOneLineShareOneCopyOfIt)
{
    // One line of 10000 x's, a newline at 10000, then "xx" from 10001, giving 10002 one-character
    // hits.
    const std::u16string text = std::u16string(10000, u'x') + u"\nxx";
    const auto items = FindTextInString::findTextItems(text, optionsFor(u"x", None));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 10002u);
    // Hits on the first line share one line text, and hits on the second line have their own.
    EXPECT_EQ(items->front().sharedShowedText(), (*items)[9999].sharedShowedText());
    EXPECT_EQ((*items)[9999].showedRange(), (FindRange{0, 10000}));
    EXPECT_EQ((*items)[10000].showedText(), u"xx");
    EXPECT_EQ((*items)[10000].showedRange(), (FindRange{10001, 2}));
    EXPECT_NE(items->front().sharedShowedText(), (*items)[10000].sharedShowedText());
}

TEST(FindTextInString, AMatchAcrossANewlineShowsBothLinesAndTheNextHitItsOwn)
{
    // "b\nc" matches from 1 to 3 and spans two lines, so it shows "ab\ncd"; the later "d" at 4
    // shows only its own line {3, 2}.
    const auto items = FindTextInString::findTextItems(u"ab\ncd\ne", optionsFor(u"b\\nc|d", Regex));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].showedRange(), (FindRange{0, 5}));
    EXPECT_EQ((*items)[0].showedText(), u"ab\ncd");
    EXPECT_EQ((*items)[1].showedRange(), (FindRange{3, 2}));
    EXPECT_EQ((*items)[1].showedText(), u"cd");
}

TEST(FindTextInString, ReplacementIsExpandedPerMatchForRegexAndCarriedAsIsForPlain)
{
    struct Case {
        const char* name;
        std::u16string text, find;
        unsigned flags;
        std::u16string replace;
        std::vector<std::u16string> expected;
    };
    // $1 is a group, $0 is the whole match, and \$ gives a literal dollar sign; a plain search
    // returns the template unchanged.
    const Case cases[] = {
        {"group template", u"ab: cd:", u"(\\w+):", Regex, u"[$1]", {u"[ab]", u"[cd]"}},
        {"empty template", u"ab: cd:", u"(\\w+):", Regex, u"", {u"", u""}},
        {"escaped dollar", u"ab: cd:", u"(\\w+):", Regex, u"\\$1", {u"$1", u"$1"}},
        {"whole match", u"x1y22", u"\\d+", Regex, u"<$0>", {u"<1>", u"<22>"}},
        {"plain keeps the template", u"ab ab", u"ab", None, u"[$1]", {u"[$1]", u"[$1]"}},
    };
    for (const Case& c : cases) {
        const auto items = FindTextInString::findTextItems(c.text, optionsFor(c.find, c.flags, c.replace));
        ASSERT_TRUE(items.has_value()) << c.name;
        std::vector<std::u16string> replaced;
        for (const FindTextItem& item : *items)
            replaced.push_back(item.replacedText());
        EXPECT_EQ(replaced, c.expected) << c.name;
    }
}

TEST(FindTextInString, PatternGroupsComeAfterEachWholeMatch)
{
    using Texts = std::vector<std::u16string>;
    // This overload returns texts, not items: each whole match followed by its groups. It also
    // matched "Ab" for "(a)(b)", so it does not keep case.
    EXPECT_EQ(FindTextInString::findTextItems(u"xAbyab", u"(a)(b)"),
              (Texts{u"Ab", u"A", u"b", u"ab", u"a", u"b"}));
    // An optional group that did not take part gives an empty string in its place.
    EXPECT_EQ(FindTextInString::findTextItems(u"a", u"(a)(x)?"), (Texts{u"a", u"a", u""}));
    // An invalid pattern here gives an empty list, with no error channel.
    EXPECT_TRUE(FindTextInString::findTextItems(u"a(b", u"(").empty());
}

TEST(FindTextInString, BadPatternReportsAnErrorAndNoItems)
{
    platform::Error error;
    // An invalid pattern still gives a present, empty list; only the error shows that the search
    // failed.
    const auto items = FindTextInString::findTextItems(u"a(b", optionsFor(u"(", Regex), &error);
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
    EXPECT_EQ(error.domain(), "FindTextErrorDomain");
    EXPECT_FALSE(error.localizedDescription().empty());
}

// A regex engine that gives up must say so: an empty list alone would read
// as "no match".
TEST(FindTextInString, RegexThatGivesUpIsAnErrorNamingThePattern)
{
    struct Case {
        const char* name;
        std::u16string pattern;
        std::u16string text;
        int32_t stackLimit;
        int32_t timeLimit;
        const char* reason; // nullptr: the search succeeds with one hit
    };
    // 300000 a's followed by "c", long enough to push the alternation's backtracking state onto
    // the engine's stack.
    const std::u16string longLine = std::u16string(300000, u'a') + u"c";
    // The default stack holds the long alternation, and a time limit of 1 still lets a linear scan
    // finish. A stack limit of 64 << 10, or 65536, overflows, and "(a+)+b" over 5000 a's runs out
    // of time.
    const Case cases[] = {
        {"long alternation within the default stack", u"(a|b)*c", longLine, FindTextOptions().regexStackLimit,
         FindTextOptions().regexTimeLimit, nullptr},
        // One find() scans the whole text: the time allowed grows with it.
        {"linear scan of a long text under a tiny time limit", u"a(?=b)", std::u16string(200000, u'a') + u"b",
         FindTextOptions().regexStackLimit, 1, nullptr},
        {"long alternation over a small stack", u"(a|b)*c", longLine, 64 << 10, 0, "U_REGEX_STACK_OVERFLOW"},
        {"catastrophic backtracking", u"(a+)+b", std::u16string(5000, u'a'), 0, 1, "U_REGEX_TIME_OUT"},
    };
    for (const Case& c : cases) {
        FindTextOptions options = optionsFor(c.pattern, Regex);
        options.regexStackLimit = c.stackLimit;
        options.regexTimeLimit = c.timeLimit;
        platform::Error error;
        const auto items = FindTextInString::findTextItems(c.text, options, &error);
        ASSERT_TRUE(items.has_value()) << c.name;
        // A null reason marks a case that must succeed with exactly one hit and leave the error at
        // its default.
        if (!c.reason) {
            EXPECT_EQ(items->size(), 1u) << c.name;
            EXPECT_EQ(error, platform::Error()) << c.name;
            continue;
        }
        EXPECT_TRUE(items->empty()) << c.name;
        EXPECT_EQ(error.code(), FindTextError::SearchFailed) << c.name;
        const std::string description = error.localizedDescription();
        // The message must hold both the pattern, converted to UTF-8, and the ICU status name.
        EXPECT_NE(description.find(Utf16Text::toUtf8(c.pattern)), std::string::npos) << description;
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
    }
}

TEST(FindTextInString, WholeWordRegexLeavesTheOptionsAlone)
{
    // The options are const here; the whole-word wrapping is applied without changing findString,
    // unlike FindTextInStrings, which stores the wrapped pattern.
    const FindTextOptions options = optionsFor(u"cat", Regex | Word);
    EXPECT_EQ(show(hitsOf(u"cat concat", options)), "{0, 3}");
    EXPECT_EQ(options.findString, u"cat");
}

TEST(FindTextInString, StopCheckEndsARunawayMatch)
{
    const std::u16string text = std::u16string(40, u'a') + u"b";
    std::atomic<int> asked{0};
    // Returns true from its fourth call onward, which stops the backtracking search partway
    // through.
    const FindTextInString::StopCheck stop = [&] { return ++asked > 3; };
    platform::Error error;
    FindTextOptions options = optionsFor(u"(a+)+$", Regex);
    // With a time limit of 0, the stop check is what ends this search.
    options.regexTimeLimit = 0;
    const auto items = FindTextInString::findTextItems(text, options, &error, stop);
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
    EXPECT_GT(asked.load(), 3);
    // Stopping on request is not the engine giving up.
    EXPECT_EQ(error, platform::Error());
}

TEST(FindTextInString, StopCheckIsAskedAfterEachPlainHit)
{
    int asked = 0;
    std::vector<size_t> seen;
    (void)FindTextInString::findText(u"a a a a", optionsFor(u"a", None),
                                     [&](size_t location, size_t) { seen.push_back(location); },
                                     [&] { return ++asked == 2; });
    EXPECT_EQ(seen, (std::vector<size_t>{0, 2}));
}

TEST(FindTextInString, NeighbourCharsAreCodeUnitsOrZeroAtTheEdges)
{
    // Code units: 'a' at 0, the emoji's surrogates at 1 and 2, and 'b' at 3.
    const std::u16string text = u"a\U0001F600b";
    // The index names a code unit whose neighbour is wanted: previous of 3 is unit 2, the low
    // surrogate, and next of 0 is unit 1, the high surrogate. Either edge gives 0.
    EXPECT_EQ(FindTextInString::getPreviousChar(text, 0), 0);
    EXPECT_EQ(FindTextInString::getPreviousChar(text, 3), u'\xDE00');
    EXPECT_EQ(FindTextInString::getNextChar(text, 0), u'\xD83D');
    EXPECT_EQ(FindTextInString::getNextChar(text, 3), 0);
}
