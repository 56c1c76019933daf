/*
 * Checks the low-level reading, walking and matching helpers a scanner uses. over builds a fresh
 * parser over [start, end) of a text and sets its position; since it reassigns parser, destroying
 * the previous one, a reference from an earlier call must not be used after the next.
 */
#include "ScannerFixture.h"

#include <gtest/gtest.h>

#include <limits>

using syntaxtest::cLikeDefinition;
using syntaxtest::storageOf;

namespace {

// A scanner over [start, end) of the text, its position set afterwards.
class Primitives : public testing::Test {
protected:
    CodeFormatParser& over(const std::u16string& text, int64_t start, int64_t end, int64_t position)
    {
        parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
        parser->parserValueWithTextStorage(storageOf(text), start, end);
        parser->setCurrentIndex(position);
        return *parser;
    }

    testsupport::TempDir dir;
    std::unique_ptr<CodeFormatParser> parser;
};

TEST_F(Primitives, ReadsOutsideTheScannedRangeAnswerNothing)
{
    // The range is 2 to 6, "(cd)"; reads at 6, at -1 and after 5 give 0. currentRange clips to the
    // whole text instead, so {3, 100} yields "cd)ef" past the scanned end.
    CodeFormatParser& p = over(u"ab(cd)ef", 2, 6, 2);
    EXPECT_EQ(p.currentCharStatic(), u'(');
    EXPECT_EQ(p.previousOneChar(), 0);  // 'b' lies before the range
    EXPECT_EQ(p.currentCharStatic(6), 0);
    EXPECT_EQ(p.currentCharStatic(-1), 0);
    EXPECT_EQ(p.getNextOneChar(5), 0);
    EXPECT_EQ(p.currentStringStatic(7), u"");
    EXPECT_EQ(p.currentRange({3, 100}), u"cd)ef");
    EXPECT_EQ(p.currentRange({100, 2}), u"");
    EXPECT_EQ(CodeFormatParser::currentCharStatic(u"xy", 2), 0);
    EXPECT_EQ(p.getCurrentElseRange(), (platform::Range{2, 4}));

    p.setCurrentIndex(6);
    EXPECT_EQ(p.currentChar(), 0);
    EXPECT_EQ(p.currentIndex(), 6);
    EXPECT_EQ(p.currentString(), u"");
    EXPECT_FALSE(p.isCanContinue());
}

TEST_F(Primitives, WalksBackDownToTheRangeStartInclusive)
{
    const auto isSpace = [](char16_t c) { return c == u' '; };
    CodeFormatParser& p = over(u"x=  y", 1, 5, 4);
    // Walking back from 4 skips the spaces at 3 and 2 and stops on the '=' at 1, the range start;
    // in the second text the spaces reach the start and 'x' at 0 is never read.
    EXPECT_EQ(p.previousOneCharWithCondition(isSpace), u'=');  // index 1, the range's first
    EXPECT_EQ(p.previousCharWithCondition(isSpace, u'=', 4), 1);
    EXPECT_EQ(p.previousCharIgnoreWhiteSpace(), u'=');
    CodeFormatParser& q = over(u"x   y", 1, 5, 4);
    EXPECT_EQ(q.previousOneCharWithCondition(isSpace), 0);  // 'x' lies outside
    EXPECT_EQ(q.previousCharWithCondition(isSpace, u'x', 4), -1);
}

TEST_F(Primitives, LooksAheadPastWhiteSpace)
{
    CodeFormatParser& p = over(u"a \n\t= b", 0, 7, 0);
    // The look-ahead starts after the 'a' at 0 and skips space, newline and tab to the '=' at 4;
    // asking for 'b' gives -1 because '=' comes first.
    EXPECT_EQ(p.getNextCharIgnoreWhiteSpace(), u'=');
    EXPECT_EQ(p.getNextCharIgnoreWhiteSpace(0, u'='), 4);
    EXPECT_EQ(p.getNextCharIgnoreWhiteSpace(0, u'b'), -1);
    EXPECT_EQ(p.getNextCharIgnoreWhiteSpace(6), 0);
}

TEST_F(Primitives, PreviousTextUpToADelimiter)
{
    CodeFormatParser& p = over(u"call(foo.bar", 0, 12, 12);
    // A '.' stays at the front of the result while '(' is left out; at index 0 the result is
    // empty, and 80 word units yield 50.
    EXPECT_EQ(p.previousStringBySplitChar(), u".bar");
    EXPECT_EQ(p.previousStringBySplitChar(u"call(foo", 8), u"foo");
    EXPECT_EQ(p.previousStringBySplitChar(u"abc", 0), u"");
    const std::u16string longWord(80, u'w');
    EXPECT_EQ(p.previousStringBySplitChar(longWord, 80), std::u16string(50, u'w'));
    CodeFormatParser& q = over(u"word", 0, 4, 4);
    EXPECT_EQ(q.previousStringBySplitChar(), u"word");
}

TEST_F(Primitives, FirstPriorityStopsAtTheSecondCharacter)
{
    CodeFormatParser& p = over(u"<a href> <b", 0, 11, 0);
    // Backward from 11 the '<' at 9 is met first, giving {9, 2}; from 7 the '<' at 0 gives {0, 7}.
    // From 8 and 9 the '>' at 7 comes before any '<', so the result is empty.
    EXPECT_EQ(p.foundFirstPriority({11, 0}, u'<', u'>'), (platform::Range{9, 2}));
    EXPECT_EQ(p.foundFirstPriority({7, 0}, u'<', u'>'), (platform::Range{0, 7}));
    EXPECT_EQ(p.foundFirstPriority({8, 0}, u'<', u'>'), platform::Range{});
    EXPECT_EQ(p.foundFirstPriority({9, 0}, u'<', u'>'), platform::Range{});
    EXPECT_EQ(p.previousString(u"<", 11), (platform::Range{9, 1}));
    EXPECT_EQ(p.previousString(u"<", 9), (platform::Range{0, 1}));
    EXPECT_EQ(p.previousString(u"x", 11), platform::Range{});
}

TEST_F(Primitives, CharacterClassesReadTheCodePoint)
{
    // U+1D49C is a letter outside the BMP; U+1D7CE a digit.
    CodeFormatParser& p = over(u"\U0001D49C\U0001D7CE\u00A0-", 0, 6, 0);
    EXPECT_TRUE(p.isCurrentAlpha());
    p.setCurrentIndex(2);
    EXPECT_FALSE(p.isCurrentAlpha());
    EXPECT_TRUE(p.isCurrentAlphaOrNumber());
    p.setCurrentIndex(4);
    EXPECT_TRUE(p.isCurrentIndexSpace());
    p.setCurrentIndex(5);
    EXPECT_TRUE(p.isCurrentAlphaOrNumberOrUnderlineOrMinus());
    EXPECT_FALSE(p.isCurrentAlphaOrNumberOrUnderline());

    p.setCurrentIndex(0);
    // The return is the UTF-16 unit at the position, here the pair's leading half, not the code
    // point; from 2 it skips digit, space and minus to the range end 6.
    EXPECT_EQ(p.skipNotAlphaOrUnderline(), 0xD835);  // already on a letter
    p.setCurrentIndex(2);
    p.skipNotAlphaOrUnderline();
    EXPECT_EQ(p.currentIndex(), 6);
}

TEST_F(Primitives, MatchingAndSkipping)
{
    CodeFormatParser& p = over(u"  <%= 42; x", 0, 11, 0);
    EXPECT_EQ(p.skipWhiteChar(), u'<');
    // The failed "<%%" match leaves the position at 2, so "<%=" then matches {2, 3}; the skips
    // land on '4', on ';' after the digits, then on 'x' past the delimiter and space.
    EXPECT_EQ(p.scanKeywords(u"<%%"), platform::Range{});
    EXPECT_EQ(p.scanKeywords(u"<%="), (platform::Range{2, 3}));
    EXPECT_EQ(p.skipSpaceNoNewLineChar(), u'4');
    EXPECT_EQ(p.skipDigits(), u';');
    EXPECT_EQ(p.skipDeliterChar(), u'x');
    // The opening and closing signs are dropped, so {2, 7} becomes {4, 3}; a range of 3 is too
    // short and gives an empty range at its start, with no overflow near the top of uint64_t.
    EXPECT_EQ(CodeFormatParser::innerRange({2, 7}, u"<%", u"%>"), (platform::Range{4, 3}));
    EXPECT_EQ(CodeFormatParser::innerRange({2, 3}, u"<%", u"%>"), (platform::Range{2, 0}));
    const uint64_t far = std::numeric_limits<uint64_t>::max() - 1;
    EXPECT_EQ(CodeFormatParser::innerRange({far, 5}, u"<%", u"%>"), (platform::Range{far, 0}));
}

TEST_F(Primitives, VisibleRangeOfAnEmbeddedScanner)
{
    // With no visible range set, position 5 is inside. For {2, 3}, covering 2 to 5, its end 5 is
    // both inside and past it, 2 counts as less than it, and 1 is outside.
    CodeFormatParser& p = over(u"0123456789", 0, 10, 5);
    EXPECT_TRUE(p.isTextInVisibleRange());
    EXPECT_FALSE(p.isExceedVisibleRange());
    p.setVisibleRange({2, 3});
    EXPECT_TRUE(p.isTextInVisibleRange());  // the end counts
    EXPECT_TRUE(p.isExceedVisibleRange());
    EXPECT_FALSE(p.isLessThanVisibleRange());
    p.setCurrentIndex(2);
    EXPECT_TRUE(p.isLessThanVisibleRange());
    p.setCurrentIndex(1);
    EXPECT_FALSE(p.isTextInVisibleRange());
}

} // namespace

namespace {

TEST_F(Primitives, UnclosedBlockMayRunToTheEndWhenAllowed)
{
    CodeFormatParser& p = over(u"x /* abc", 0, 8, 2);
    bool ignored = false;
    // Without leave to run to the end the unclosed comment gives an empty range, a false flag and
    // the position left at 2; with it the range runs to 8 and the position moves there.
    EXPECT_EQ(p.scanMultilineComment(u"/*", u"*/", false, &ignored), platform::Range{});
    EXPECT_FALSE(ignored);
    EXPECT_EQ(p.currentIndex(), 2);
    EXPECT_EQ(p.scanMultilineComment(u"/*", u"*/", true, &ignored), (platform::Range{2, 6}));
    EXPECT_TRUE(ignored);
    EXPECT_EQ(p.currentIndex(), 8);
}

TEST_F(Primitives, MultiCharacterQuotes)
{
    struct Case {
        std::u16string text;
        bool continueQuote;
        platform::Range expected;
    };
    // In the escaped case the backslash at 4 takes the quote at 5, the quotes at 6 and 7 meet 'b',
    // and only 9 to 12 close. A bare LF stops the quote, a CR LF is crossed when continuing is
    // allowed, and too few quotes give no match.
    const Case cases[] = {
        {u"'''ab''' x", false, {0, 8}},
        {u"'''a\\'''b''' x", false, {0, 12}},  // the escape takes the next unit along
        {u"'''ab\ncd'''", false, {}},
        {u"'''ab\r\ncd'''", true, {0, 12}},
        {u"'''ab''", false, {}},
        {u"''", false, {}},
    };
    for (const Case& c : cases) {
        CodeFormatParser& p = over(c.text, 0, static_cast<int64_t>(c.text.size()), 0);
        EXPECT_EQ(p.scanQuote(u"'''", c.continueQuote), c.expected) << platform::toString(c.expected);
        // A failed scan expects {}, whose end is 0, so the position must stay at the start.
        EXPECT_EQ(p.currentIndex(), static_cast<int64_t>(c.expected.end()));
    }
}

TEST_F(Primitives, AFailedClosingSearchIsNotRepeatedLaterInTheScan)
{
    // Both openings are unclosed; the second must fail as the first did.
    CodeFormatParser& p = over(u"<!-- a <!-- b", 0, 13, 0);
    EXPECT_EQ(p.scanMultilineComment(u"<!--", u"-->"), platform::Range{});
    p.setCurrentIndex(7);
    EXPECT_EQ(p.scanMultilineComment(u"<!--", u"-->"), platform::Range{});
    EXPECT_EQ(p.currentIndex(), 7);
    // A closing search that succeeds is unaffected by another's failure.
    p.setCurrentIndex(0);
    EXPECT_EQ(p.scanMultilineComment(u"<!", u" b"), (platform::Range{0, 13}));
}

} // namespace
