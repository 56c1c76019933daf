// The reading primitives the language scanners build their rules from. All
// stay inside [originIndex, lastIndex) and answer 0, -1, the zero range or
// the empty text outside it.

#include "syntax/CodeFormatParser.h"

#include "syntax/CodeFactory.h"

#include "syntax/LexicalParser.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace {

CodeFormatParser::CharSet makeSet(bool withLineEnds)
{
    CodeFormatParser::CharSet set;
    // The table is indexed by UTF-16 unit over the BMP, so a surrogate half is never white space
    // and supplementary characters never count.
    for (UChar32 c = 0; c < 0x10000; ++c) {
        // White space: the space separators and tab; line ends: LF, VT, FF,
        // CR, NEL and the line and paragraph separators.
        const bool space = u_charType(c) == U_SPACE_SEPARATOR || c == u'\t';
        const bool lineEnd = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        set.set(static_cast<size_t>(c), space || (withLineEnds && lineEnd));
    }
    return set;
}

bool isUnderline(char32_t c)
{
    return c == U'_';
}

} // namespace

const CodeFormatParser::CharSet& CodeFormatParser::emptyCharsSet()
{
    // Built once on first use; this set includes line ends, while whiteSpaceCharset below is the
    // same set without them.
    static const CharSet set = makeSet(true);
    return set;
}

const CodeFormatParser::CharSet& CodeFormatParser::whiteSpaceCharset()
{
    static const CharSet set = makeSet(false);
    return set;
}

void CodeFormatParser::setCurrentIndex(int64_t index)
{
    // The upper bound is raised to originIndex_ so clamp keeps lo <= hi: with origin 10 and last
    // 5, any index becomes 10.
    currentIndex_ = std::clamp<int64_t>(index, originIndex_, std::max(originIndex_, lastIndex_));
}

void CodeFormatParser::setLastIndex(int64_t index)
{
    // Values past the text's end are cut to textLength_, and values before originIndex_ are raised
    // to it.
    lastIndex_ = std::clamp<int64_t>(index, originIndex_, textLength_);
}

void CodeFormatParser::advanceOneCharacter()
{
    if (currentIndex_ >= lastIndex_)
        return;
    // A valid surrogate pair is stepped over as one character: U+1F600 stored at 4 and 5 moves the
    // index from 4 to 6. A lone lead unit, or a lead unit whose trail lies at or past lastIndex_,
    // moves one unit.
    const bool pair = U16_IS_LEAD(chars_[currentIndex_]) && currentIndex_ + 1 < lastIndex_ &&
                      U16_IS_TRAIL(chars_[currentIndex_ + 1]);
    currentIndex_ += pair ? 2 : 1;
}

char32_t CodeFormatParser::codePointAt(int64_t index) const
{
    // Out-of-window positions give 0, which callers cannot tell apart from a real U+0000; a trail
    // unit met on its own is returned as its raw value.
    if (index < originIndex_ || index >= lastIndex_)
        return 0;
    const char16_t unit = chars_[index];
    if (U16_IS_LEAD(unit) && index + 1 < lastIndex_ && U16_IS_TRAIL(chars_[index + 1]))
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, chars_[index + 1]));
    return unit;
}

// --- single characters and strings -------------------------------------------------

char16_t CodeFormatParser::currentCharStatic(int64_t index) const
{
    return index >= originIndex_ && index < lastIndex_ ? chars_[index] : 0;
}

char16_t CodeFormatParser::currentChar()
{
    // Advances one UTF-16 unit, not one code point as advanceOneCharacter does; at lastIndex_ it
    // returns 0 and stays put.
    const char16_t c = currentCharStatic();
    if (currentIndex_ < lastIndex_)
        ++currentIndex_;
    return c;
}

char16_t CodeFormatParser::currentCharStatic(std::u16string_view string, int64_t index)
{
    return LexicalParser::currentCharStatic(string, index);
}

char16_t CodeFormatParser::previousOneChar(int64_t index) const
{
    // The unit before index must lie at or after originIndex_, so at the origin this gives 0.
    return index > originIndex_ && index - 1 < lastIndex_ ? chars_[index - 1] : 0;
}

char16_t CodeFormatParser::getNextOneChar(int64_t index) const
{
    return currentCharStatic(index + 1);
}

std::u16string CodeFormatParser::currentString()
{
    std::u16string one = currentStringStatic();
    // At the end the result is empty and the index does not move, so loops on currentString stop
    // there.
    if (!one.empty())
        ++currentIndex_;
    return one;
}

std::u16string CodeFormatParser::currentStringStatic(int64_t index) const
{
    return index >= originIndex_ && index < lastIndex_ ? std::u16string(1, chars_[index]) : std::u16string();
}

std::u16string CodeFormatParser::currentStringStatic(std::u16string_view string, int64_t index)
{
    return LexicalParser::currentStringStatic(string, index);
}

std::u16string CodeFormatParser::previousOneString() const
{
    // Works from currentIndex_, not from an argument; both neighbours are empty outside the
    // window.
    return currentStringStatic(currentIndex_ - 1);
}

std::u16string CodeFormatParser::getNextOneString() const
{
    return currentStringStatic(currentIndex_ + 1);
}

std::u16string CodeFormatParser::currentRange(platform::Range range) const
{
    return LexicalParser::currentRange(range, text());
}

std::u16string CodeFormatParser::currentRange(platform::Range range, std::u16string_view source)
{
    return LexicalParser::currentRange(range, source);
}

platform::Range CodeFormatParser::getCurrentElseRange(int64_t index) const
{
    // Runs from the clamped index to lastIndex_: with origin 0 and last 100, index 30 gives {30,
    // 70} and index 120 gives {100, 0}.
    index = std::clamp<int64_t>(index, originIndex_, lastIndex_);
    return platform::Range{static_cast<uint64_t>(index), static_cast<uint64_t>(lastIndex_ - index)};
}

// --- skipping --------------------------------------------------------------------------

char16_t CodeFormatParser::skipChar(const CharCondition& condition)
{
    // The condition sees UTF-16 units; the unit now under currentIndex_ is returned, or 0 when the
    // window is used up.
    while (currentIndex_ < lastIndex_ && condition(chars_[currentIndex_]))
        ++currentIndex_;
    return currentCharStatic();
}

char16_t CodeFormatParser::skipWhiteChar()
{
    const CharSet& set = emptyCharsSet();
    // Line ends are skipped too, unlike skipSpaceNoNewLineChar, which stops at them.
    while (currentIndex_ < lastIndex_ && set[chars_[currentIndex_]])
        ++currentIndex_;
    return currentCharStatic();
}

char16_t CodeFormatParser::skipSpaceNoNewLineChar()
{
    const CharSet& set = whiteSpaceCharset();
    return skipChar([&set](char16_t c) { return set[c]; });
}

char16_t CodeFormatParser::skipDeliterChar()
{
    // delimiterSets_ is dereferenced without a check and indexed by UTF-16 unit, so it must be set
    // before any delimiter scan.
    return skipChar([this](char16_t c) { return delimiterSets_->delimiters[c]; });
}

char16_t CodeFormatParser::skipNotAlphaOrUnderline()
{
    // Advances by code point so a supplementary letter is tested whole rather than as two
    // surrogate halves.
    while (currentIndex_ < lastIndex_ && !isCurrentAlphaOrUnderLine())
        advanceOneCharacter();
    return currentCharStatic();
}

char16_t CodeFormatParser::skipNotAlphaNumberUnderline()
{
    while (currentIndex_ < lastIndex_ && !isCurrentAlphaOrNumberOrUnderline())
        advanceOneCharacter();
    return currentCharStatic();
}

char16_t CodeFormatParser::skipDigits()
{
    return skipChar([](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// --- character classes -------------------------------------------------------------------

bool CodeFormatParser::isCurrentAlpha() const
{
    return u_isalpha(static_cast<UChar32>(codePointAt(currentIndex_)));
}

bool CodeFormatParser::isCurrentAlphaOrUnderLine(char32_t c)
{
    return isUnderline(c) || u_isalpha(static_cast<UChar32>(c));
}

bool CodeFormatParser::isCurrentAlphaOrUnderLine() const
{
    return isCurrentAlphaOrUnderLine(codePointAt(currentIndex_));
}

bool CodeFormatParser::isCurrentAlphaOrNumber() const
{
    return u_isalnum(static_cast<UChar32>(codePointAt(currentIndex_)));
}

bool CodeFormatParser::isCurrentAlphaOrNumberOrUnderline(char32_t c)
{
    return isUnderline(c) || u_isalnum(static_cast<UChar32>(c));
}

bool CodeFormatParser::isCurrentAlphaOrNumberOrUnderline() const
{
    return isCurrentAlphaOrNumberOrUnderline(codePointAt(currentIndex_));
}

bool CodeFormatParser::isCurrentAlphaOrNumberOrUnderlineOrMinus(char32_t c)
{
    return c == U'-' || isCurrentAlphaOrNumberOrUnderline(c);
}

bool CodeFormatParser::isCurrentAlphaOrNumberOrUnderlineOrMinus() const
{
    return isCurrentAlphaOrNumberOrUnderlineOrMinus(codePointAt(currentIndex_));
}

bool CodeFormatParser::isCurrentIndexNumber() const
{
    // Only ASCII 0–9 count here, unlike isCurrentAlphaOrNumber, which asks ICU and takes any
    // Unicode digit.
    const char16_t c = currentCharStatic();
    return c >= u'0' && c <= u'9';
}

bool CodeFormatParser::isCurrentIndexSpace() const
{
    const char32_t c = codePointAt(currentIndex_);
    // Tab is not included, unlike whiteSpaceCharset; line ends are not included either.
    return c == 0xA0 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// --- looking back and ahead ----------------------------------------------------------------

char16_t CodeFormatParser::previousOneCharWithCondition(const CharCondition& condition) const
{
    return previousOneCharWithCondition(condition, currentIndex_);
}

char16_t CodeFormatParser::previousOneCharWithCondition(const CharCondition& condition, int64_t index) const
{
    // Walks back from index - 1, capped at lastIndex_ - 1, past units the condition accepts, and
    // returns the first one it rejects. With a white-space test on "a  " and index 3 that is 'a';
    // 0 when every unit passes.
    for (int64_t i = std::min(index, lastIndex_) - 1; i >= originIndex_; --i)
        if (!condition(chars_[i]))
            return chars_[i];
    return 0;
}

int64_t CodeFormatParser::previousCharWithCondition(const CharCondition& condition, char16_t compareCh,
                                                    int64_t index) const
{
    // Returns the position of the nearest earlier compareCh the condition rejects; other units are
    // passed over whatever they are. -1 when none is found.
    for (int64_t i = std::min(index, lastIndex_) - 1; i >= originIndex_; --i)
        if (chars_[i] == compareCh && !condition(chars_[i]))
            return i;
    return -1;
}

char16_t CodeFormatParser::previousCharIgnoreWhiteSpace(int64_t index) const
{
    const CharSet& set = emptyCharsSet();
    return previousOneCharWithCondition([&set](char16_t c) { return set[c]; }, index);
}

char16_t CodeFormatParser::getNextCharWithCondition(int64_t index, const CharCondition& eleBlockStop) const
{
    // The condition here marks the unit to stop at, the reverse of the previous* helpers, where it
    // marks units to skip. Scanning starts at index + 1.
    for (int64_t i = std::max(index + 1, originIndex_); i < lastIndex_; ++i)
        if (eleBlockStop(chars_[i]))
            return chars_[i];
    return 0;
}

char16_t CodeFormatParser::getNextCharIgnoreWhiteSpace(int64_t index) const
{
    const CharSet& set = emptyCharsSet();
    return getNextCharWithCondition(index, [&set](char16_t c) { return !set[c]; });
}

int64_t CodeFormatParser::getNextCharIgnoreWhiteSpace(int64_t index, char16_t cmpch) const
{
    const CharSet& set = emptyCharsSet();
    // Only the first non-white unit after index is checked: in "f  (", index 0 and '(' give 3, but
    // any other unit first gives -1 at once.
    for (int64_t i = std::max(index + 1, originIndex_); i < lastIndex_; ++i)
        if (!set[chars_[i]])
            return chars_[i] == cmpch ? i : -1;
    return -1;
}

platform::Range CodeFormatParser::previousString(std::u16string_view string, int64_t index) const
{
    // Only [originIndex_, index) is searched, and the last occurrence found there wins: in
    // "a=b=c", index 4 and "=" give {3, 1}. An empty string gives the zero range.
    index = std::clamp<int64_t>(index, originIndex_, lastIndex_);
    if (string.empty())
        return {};
    const std::u16string_view window(chars_ + originIndex_, static_cast<size_t>(index - originIndex_));
    const size_t at = window.rfind(string);
    if (at == std::u16string_view::npos)
        return {};
    return platform::Range{static_cast<uint64_t>(originIndex_) + at, string.size()};
}

std::u16string CodeFormatParser::previousStringBySplitChar() const
{
    // The window never starts before originIndex_; when currentIndex_ is at the origin the result
    // is empty.
    const int64_t end = std::clamp<int64_t>(currentIndex_, originIndex_, lastIndex_);
    int64_t start = end - 1;
    while (start >= originIndex_ && !delimiterSets_->delimiters[chars_[start]])
        --start;
    start = std::max(start, originIndex_);
    return std::u16string(chars_ + start, static_cast<size_t>(end - start));
}

std::u16string CodeFormatParser::previousStringBySplitChar(std::u16string_view string, int64_t index) const
{
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(string.size()));
    // Looks back at most 50 units and stops just after the nearest delimiter: with index 120 and
    // no delimiter it returns units 70 to 119.
    const int64_t first = std::max<int64_t>(0, index - 50);
    int64_t start = index;
    while (start > first && !delimiterSets_->delimiters[string[static_cast<size_t>(start - 1)]])
        --start;
    return std::u16string(string.substr(static_cast<size_t>(start), static_cast<size_t>(index - start)));
}

platform::Range CodeFormatParser::foundFirstPriority(platform::Range range, char16_t first, char16_t second) const
{
    // Walks back from range.location, capped at the text and window ends. For "a<b c" with first
    // '<', second '>' and location 5 it returns {1, 4}. A nearer second, or no first at all, gives
    // the zero range.
    const int64_t location = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(range.location, textLength_)),
                                               lastIndex_);
    for (int64_t i = location - 1; i >= originIndex_; --i) {
        if (chars_[i] == first)
            return platform::Range{static_cast<uint64_t>(i), static_cast<uint64_t>(location - i)};
        if (chars_[i] == second)
            return {};
    }
    return {};
}

platform::Range CodeFormatParser::scanKeywords(std::u16string_view string)
{
    // Matches only at currentIndex_ itself; on success the index moves past the keyword, on
    // failure it stays.
    if (string.empty() || !matchesAt(string, currentIndex_))
        return {};
    const platform::Range found{static_cast<uint64_t>(currentIndex_), string.size()};
    currentIndex_ += static_cast<int64_t>(string.size());
    return found;
}

platform::Range CodeFormatParser::innerRange(platform::Range range, std::u16string_view cmtOn,
                                             std::u16string_view cmtOff)
{
    const uint64_t markers = cmtOn.size() + cmtOff.size();
    if (range.length < markers || range.end() - range.location < range.length)
        return platform::Range{range.location, 0};
    return platform::Range{range.location + cmtOn.size(), range.length - markers};
}

// --- visible range ---------------------------------------------------------------------------

bool CodeFormatParser::isExceedVisibleRange() const
{
    // A zero-length visible range means no limit: never exceeded and never before it, and every
    // position is inside.
    return visibleRange_.length != 0 && static_cast<uint64_t>(currentIndex_) >= visibleRange_.end();
}

bool CodeFormatParser::isLessThanVisibleRange() const
{
    return visibleRange_.length != 0 && visibleRange_.location >= static_cast<uint64_t>(currentIndex_);
}

bool CodeFormatParser::isTextInVisibleRange() const
{
    const uint64_t position = static_cast<uint64_t>(currentIndex_);
    // Both ends are inclusive, so at visibleRange_.end() a position is both inside and already
    // past the range.
    return visibleRange_.length == 0 || (visibleRange_.location <= position && position <= visibleRange_.end());
}

CodeFormatParser* CodeFormatParser::getCodeFormatParserByAccessoryType()
{
    // When the wanted type is this parser's own, no embedded block is consulted.
    if (extTag_ == formatType_)
        return this;
    // A block's language is its scanner's: the scanner is made unscanned
    // to learn it, once for each extension, and scanned only for the block
    // that answers.
    std::map<const std::string*, bool> answers;
    // Answers are cached by pointer, so equal extensions held in different strings are probed
    // separately. Blocks are tried in order; the first matching one that scans is kept in
    // responsibleEmbedded_, which owns the returned pointer until it is next replaced. Otherwise
    // the host is returned.
    for (const EmbeddedBlock& block : embeddedBlocks_) {
        auto known = answers.find(block.extension);
        if (known == answers.end()) {
            const std::unique_ptr<CodeFormatParser> unscanned =
                CodeFactory::singleInstance().codeFormatParserWithExtension(*block.extension);
            known = answers.emplace(block.extension, unscanned && unscanned->formatType() == extTag_).first;
        }
        if (known->second && (responsibleEmbedded_ = scanEmbeddedBlock(block)))
            return responsibleEmbedded_.get();
    }
    return this;
}
