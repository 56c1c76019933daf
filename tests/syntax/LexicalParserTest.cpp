/*
 * Checks the bounds of LexicalParser's reads through a JsLexParser: a read at the range's last
 * index or past the text answers 0 or an empty string and leaves the position unchanged; the
 * static reads do the same for indexes outside the string; and a default parser has C-like signs.
 */
#include "syntax/JsLexParser.h"

#include <gtest/gtest.h>

TEST(LexicalParser, ReadsStopAtTheEndOfTheRangeAndOfTheText)
{
    JsLexParser reader;
    // Four UTF-16 units: "a", "b" and the two halves of a surrogate pair; lastIndex 2 leaves only
    // "ab" in range.
    reader.setText(u"ab\U0001F600");
    reader.setLastIndex(2);
    // Each read moves the position on, so the next read gives "b" and the index ends at 2.
    EXPECT_EQ(reader.currentChar(), u'a');
    EXPECT_EQ(reader.currentString(), u"b");
    EXPECT_EQ(reader.currentIndex(), 2);

    // At lastIndex every read answers nothing and nothing moves.
    EXPECT_FALSE(reader.isCanContinue());
    EXPECT_EQ(reader.currentChar(), 0);
    EXPECT_EQ(reader.currentString(), u"");
    EXPECT_EQ(reader.currentStringStatic(), u"");
    EXPECT_EQ(reader.currentIndex(), 2);
    EXPECT_TRUE(reader.isCanContinuePrevious());

    // The index given is tested, not the position.
    reader.setCurrentIndex(0);
    // currentCharStatic reads the index it is given, whatever the current position; 2 is the range
    // end, so it answers 0.
    EXPECT_EQ(reader.currentCharStatic(1), u'b');
    EXPECT_EQ(reader.currentCharStatic(2), 0);
    EXPECT_EQ(reader.currentCharStatic(-1), 0);

    // A range end past the text stops at the text.
    reader.setLastIndex(100);
    // Index 3 is the pair's second unit: reads go by UTF-16 unit, not by code point.
    EXPECT_EQ(reader.currentCharStatic(3), u'\xDE00');
    EXPECT_EQ(reader.currentCharStatic(4), 0);
    EXPECT_FALSE(reader.isCanContinue(4));
}

TEST(LexicalParser, StringReadsAnswerEmptyOutside)
{
    EXPECT_EQ(LexicalParser::currentCharStatic(u"xy", 1), u'y');
    EXPECT_EQ(LexicalParser::currentCharStatic(u"xy", 2), 0);
    EXPECT_EQ(LexicalParser::currentStringStatic(u"xy", -3), u"");
    EXPECT_EQ(LexicalParser::currentRange({1, 5}, u"hello"), u"ello");
    EXPECT_EQ(LexicalParser::currentRange({9, 1}, u"hello"), u"");
    // A length of UINT64_MAX is expected to be clamped to the text's end.
    EXPECT_EQ(LexicalParser::currentRange({2, UINT64_MAX}, u"hello"), u"llo");
}

TEST(LexicalParser, CurlyBraceSignsByDefault)
{
    const LexicalParser reader;
    EXPECT_EQ(reader.escape(), u"\\");
    EXPECT_EQ(reader.lineComment(), u"//");
    EXPECT_EQ(reader.lineComment2(), u"");
    EXPECT_EQ(reader.quotetion(), u"\"");
    EXPECT_EQ(reader.quotetion2(), u"'");
    EXPECT_EQ(reader.commentOn(), u"/*");
    EXPECT_EQ(reader.commentOff(), u"*/");
    EXPECT_FALSE(reader.isMultilineCommentRecurise());
    EXPECT_FALSE(reader.isContinueQuote());
}
