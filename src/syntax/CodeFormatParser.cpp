// Creation, configuration and the scan itself: the main loop and the
// comment, quote, keyword and embedded-language scans.

#include "syntax/CodeFormatParser.h"

#include "syntax/CodeConfigItem.h"
#include "syntax/CodeRangeItem.h"
#include "syntax/ColorUtils.h"
#include "syntax/EditorUtils.h"
#include "syntax/FontUtils.h"
#include "syntax/StxParser.h"


#include <unicode/utf16.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <new>

namespace {

// A sign that would start or end a range inside a surrogate pair is no sign.
char16_t usableSign(char16_t c)
{
    // A lone surrogate unit cannot be a one-unit sign, so it becomes 0, which the quote scans read
    // as no sign at all.
    return U16_IS_SURROGATE(c) ? 0 : c;
}

char16_t firstUnit(std::u16string_view text)
{
    // Only the first unit of the escape string is used; an empty string gives 0, meaning no
    // escape.
    return text.empty() ? 0 : usableSign(text.front());
}

// Before a definition is given, blanks and line ends delimit words.
std::shared_ptr<const DefinitionUnitSets> unconfiguredSets()
{
    // Built once and shared by every scanner that has no definition yet; only the delimiters are
    // filled in.
    static const std::shared_ptr<const DefinitionUnitSets> sets = [] {
        auto made = std::make_shared<DefinitionUnitSets>();
        made->delimiters = CodeFormatParser::emptyCharsSet();
        return made;
    }();
    return sets;
}

const std::shared_ptr<const StxParser>& emptyDefinition()
{
    // One empty definition is shared as the fallback, so stxParser_ is not left null by
    // initWithStxParser or initPara.
    static const std::shared_ptr<const StxParser> empty = std::make_shared<const StxParser>();
    return empty;
}

} // namespace

// signSets_ starts as the same shared sets as delimiterSets_; both are replaced once a definition
// is read.
CodeFormatParser::CodeFormatParser()
    : delimiterSets_(unconfiguredSets())
    , signSets_(delimiterSets_)
{
}

CodeFormatParser::~CodeFormatParser() = default;

// --- creation ----------------------------------------------------------------

void CodeFormatParser::initWithConfigItem(const CodeConfigItem* item)
{
    // Parses the row's file, or the class's default file when there is no row, without going
    // through the factory's cache.
    setCodeConfigItem(item);
    const std::optional<std::string> path = item ? EditorUtils::sourceURLWithConfigItem(*item)
                                                 : EditorUtils::sourceURLWithName(defaultStxName());
    stxParser_ = StxParser::instanceWithStxFile(path);
    initPara();
}

void CodeFormatParser::initWithStxParser(std::shared_ptr<const StxParser> stxParser)
{
    stxParser_ = stxParser ? std::move(stxParser) : emptyDefinition();
    initPara();
}

// initPara is not rerun, so delimiters and comment flags stay from the earlier definition. Quote
// signs and sign sets are read again at the next scan by readSigns.
void CodeFormatParser::loadStxParser(const std::string& path)
{
    stxParser_ = StxParser::instanceWithStxFile(path);
    if (!stxParser_)
        stxParser_ = emptyDefinition();
}

void CodeFormatParser::setCodeConfigItem(const CodeConfigItem* item)
{
    // A page can make a scanner per embedded block: equal rows share one
    // copy, of which a program has as many as its factory has rows.
    struct RowOrder {
        // Rows equal in these four fields share one entry, so every call with such a row gets the
        // same shared copy.
        bool operator()(const CodeConfigItem& a, const CodeConfigItem& b) const
        {
            return std::forward_as_tuple(a.cls(), a.extension(), a.stxFilePath(), a.configType()) <
                   std::forward_as_tuple(b.cls(), b.extension(), b.stxFilePath(), b.configType());
        }
    };
    static std::mutex mutex;
    // Shared by all scanners in the process and never trimmed; the mutex guards it across threads.
    static std::map<CodeConfigItem, std::shared_ptr<const CodeConfigItem>, RowOrder> shared;
    if (!item) {
        codeConfigItem_ = nullptr;
        return;
    }
    const std::lock_guard lock(mutex);
    auto found = shared.find(*item);
    if (found == shared.end())
        found = shared.emplace(*item, std::make_shared<const CodeConfigItem>(*item)).first;
    codeConfigItem_ = found->second;
}

platform::Font CodeFormatParser::editorDefaultFont()
{
    return FontUtils::fontSize(14);
}

platform::Color CodeFormatParser::editorDefaultColor()
{
    return platform::Color::black();
}

void CodeFormatParser::setDefaultFont(platform::Font font)
{
    defaultFont_ = std::move(font);
    hasDefaultFont_ = true;
}

const SuggestTable& CodeFormatParser::elementWithAttributeValue() const
{
    static const SuggestTable none;
    return none;
}

void CodeFormatParser::initPara()
{
    if (!stxParser_)
        stxParser_ = emptyDefinition();
    const StxParser& stx = *stxParser_;
    visibleRange_ = {};
    escape_ = firstUnit(stx.escape());
    delimiterSets_ = DefinitionUnitSets::forDefinition(stxParser_);
    // A font given through setDefaultFont before this call survives it; otherwise the size-14
    // default is used.
    if (!hasDefaultFont_)
        defaultFont_ = editorDefaultFont();
    defaultTextColor_ = editorDefaultColor();
    suggestAttributeAndValue_ = &elementWithAttributeValue();
    // readSigns replaces signSets_, which the four flags below test, so it has to run first.
    readSigns();
    // A block comment needs both an opening and a closing sign; a definition with only one of them
    // gets no block comment scan.
    isMultilineComment1_ = !signSets_->commentOn.empty() && !signSets_->commentOff.empty();
    isMultilineComment2_ = !signSets_->commentOn2.empty() && !signSets_->commentOff2.empty();
    isLineComment1_ = !signSets_->lineComment.empty();
    isLineComment2_ = !signSets_->lineComment2.empty();
}

// The signs are read from the definition again at every scan: a scanner
// may have loaded another since it was configured.
void CodeFormatParser::readSigns()
{
    const StxParser& stx = *stxParser_;
    quotetion1_ = usableSign(stx.quotetion1());
    quotetion2_ = usableSign(stx.quotetion2());
    continueQuote_ = stx.continueQuote();
    signSets_ = DefinitionUnitSets::forDefinition(stxParser_);
}

// --- scan entry and main loop --------------------------------------------------

void CodeFormatParser::parserValueWithTextStorage(std::shared_ptr<platform::TextStorage> storage, int64_t start,
                                                  int64_t end)
{
    // A null storage becomes an empty one. textHolder_ keeps the shared string alive while chars_
    // points into it.
    textStorage_ = storage ? std::move(storage) : std::make_shared<platform::TextStorage>();
    textHolder_ = textStorage_->sharedString();
    chars_ = textHolder_->data();
    textLength_ = static_cast<int64_t>(textHolder_->size());

    // For example, with length 10, a start of -3 and an end of 20 become 0 and 10; an end before
    // start becomes start.
    start = std::clamp<int64_t>(start, 0, textLength_);
    end = std::clamp<int64_t>(end, start, textLength_);
    // A range edge inside a surrogate pair moves inwards to the pair's edge.
    if (start > 0 && start < textLength_ && U16_IS_TRAIL(chars_[start]) && U16_IS_LEAD(chars_[start - 1]))
        ++start;
    if (end > 0 && end < textLength_ && U16_IS_TRAIL(chars_[end]) && U16_IS_LEAD(chars_[end - 1]))
        --end;
    // In "a😀b" the pair sits at 1 and 2. A start of 2 moves to 3 and an end of 2 moves to 1, and
    // this line then raises that end to 3.
    end = std::max(end, start);
    currentIndex_ = originIndex_ = start;
    lastIndex_ = end;
    // Remembered failures describe earlier text, so they must not carry into this scan.
    failedSearches_.clear();
    nextFailedSlot_ = 0;

    readSigns();
    parserBegin();
    // A byte-order mark at the scan's start is stepped over without recording a range.
    if (currentCharStatic() == 0xFEFF)
        ++currentIndex_;
    parserStart();
    parserDetail();
    actionElementItems();
    // The failed searches only speed up this scan; an embedded scanner
    // lives on with its results, so its working memory goes now.
    std::vector<FailedSearch>().swap(failedSearches_);
    nextFailedSlot_ = 0;
}

void CodeFormatParser::parserBegin()
{
    // Items of the previous scan keep their own block alive; this only makes the new scan start
    // over at the smallest block.
    itemBlock_.reset();
    attributesItems_.clear();
    // At least one keyword list is made even for a definition with no keyword groups, so index 0
    // always exists.
    keywordsItems_.assign(std::max<size_t>(1, stxParser_ ? stxParser_->keywordItems().size() : 0), {});
    lineComment1Items_.clear();
    lineComment2Items_.clear();
    multilineComment1Items_.clear();
    multilineComment2Items_.clear();
    quotetion1Items_.clear();
    quotetion2Items_.clear();
    otherPatternItems_.clear();
    embeddedBlocks_.clear();
    responsibleEmbedded_.reset();
    elementItems_.clear();
}

void CodeFormatParser::parserDetail()
{
    while (currentIndex_ < lastIndex_) {
        skipWhiteChar();
        if (currentIndex_ >= lastIndex_)
            break;
        const int64_t turnStart = currentIndex_;
        if (!scanTurn())
            break;
        // A hook that answered YES without moving, or moved backwards, would
        // hold the loop at one place for ever.
        if (currentIndex_ <= turnStart) {
            currentIndex_ = turnStart;
            advanceOneCharacter();
        }
    }
}

// One position of the main loop, in precedence order; NO when the end
// symbol ends the scan.
bool CodeFormatParser::scanTurn()
{
    // Other start patterns come first, then comments and quotes, then other patterns. The end
    // symbol is tested only when none of these matched, so an end symbol inside a comment or
    // string is consumed with it and does not end the scan.
    if (scanOtherStartPattern())
        return true;
    // openers is a quick filter on the current unit; only units that can begin a comment or quote
    // reach the slower tests.
    if (signSets_->openers[currentCharStatic()] && scanCommentOrQuote())
        return true;
    if (scanOtherPattern())
        return true;
    if (isEndSymbol())
        return false;
    // A delimiter is stepped over; anything else begins a word.
    if (isDeliterChar())
        ++currentIndex_;
    else
        scanKeyword();
    return true;
}

// The comment and quote tests at the position, in precedence order; YES
// when one recorded its range.
bool CodeFormatParser::scanCommentOrQuote()
{
    platform::Range found;
    // A test that finds nothing returns an empty range without moving currentIndex_. So a block
    // opener with no closer falls through to the line-comment and quote tests at the same spot.
    if (isMultilineComment1_ && (found = scanMultilineComment1()).length) {
        addRangeToMultiline1Items(found);
        return true;
    }
    if (isMultilineComment2_ && (found = scanMultilineComment2()).length) {
        addRangeToMultiline2Items(found);
        return true;
    }
    if (isLineComment1_ && (found = scanLineComment(signSets_->lineComment)).length) {
        appendItem(lineComment1Items_, found, LineComment1);
        return true;
    }
    if (isLineComment2_ && (found = scanLineComment(signSets_->lineComment2)).length) {
        appendItem(lineComment2Items_, found, LineComment2);
        return true;
    }
    if (quotetion1_ && (found = scanQuoteWithChar(quotetion1_, continueQuote_)).length) {
        appendItem(quotetion1Items_, found, Quote1);
        return true;
    }
    if (quotetion2_ && (found = scanQuoteWithChar(quotetion2_, continueQuote_)).length) {
        appendItem(quotetion2Items_, found, Quote2);
        return true;
    }
    return false;
}

// A block of items made in place: the items of a scan sit side by side and
// share one control block, instead of one heap block and counter each.
// Blocks grow from small to large, so the many short scans of a page's
// embedded scripts and styles hold little memory each.
class CodeFormatParser::ItemBlock {
public:
    // Sizes run 1, 2, 4 and so on up to 4096, then stay there. A scan of 10 items uses blocks of
    // 1, 2, 4 and 8, and the last block holds 3.
    static constexpr size_t kFirstCapacity = 1;
    static constexpr size_t kMaxCapacity = 4096;

    // Slots start uninitialised; an item exists only once make() has built it.
    explicit ItemBlock(size_t capacity)
        : capacity_(capacity)
        , storage_(std::make_unique_for_overwrite<Slot[]>(capacity))
    {
    }
    // Only the count_ items actually built are destroyed.
    ~ItemBlock()
    {
        for (size_t i = 0; i < count_; ++i)
            item(i)->~CodeRangeItem();
    }
    ItemBlock(const ItemBlock&) = delete;
    ItemBlock& operator=(const ItemBlock&) = delete;

    size_t capacity() const { return capacity_; }
    bool full() const { return count_ == capacity_; }
    // The caller must check full() first, as appendItem does.
    CodeRangeItem* make(platform::Range range, int32_t type)
    {
        return new (storage_[count_++].bytes) CodeRangeItem(range, type);
    }

private:
    struct Slot {
        alignas(CodeRangeItem) std::byte bytes[sizeof(CodeRangeItem)];
    };
    // launder is needed to reach an object built by placement new inside a byte array.
    CodeRangeItem* item(size_t i) { return std::launder(reinterpret_cast<CodeRangeItem*>(storage_[i].bytes)); }

    size_t capacity_;
    std::unique_ptr<Slot[]> storage_;
    size_t count_ = 0;
};

void CodeFormatParser::appendItem(CodeRangeList& list, platform::Range range, int32_t type)
{
    if (!itemBlock_ || itemBlock_->full())
        itemBlock_ = std::make_shared<ItemBlock>(
            itemBlock_ ? std::min(itemBlock_->capacity() * 2, ItemBlock::kMaxCapacity) : ItemBlock::kFirstCapacity);
    // Each item keeps its block alive, so items outlive the scan safely.
    list.push_back(std::shared_ptr<ICodeRange>(itemBlock_, itemBlock_->make(range, type)));
}

void CodeFormatParser::addRangeToMultiline1Items(platform::Range range)
{
    appendItem(multilineComment1Items_, range, BlockComment1);
}

void CodeFormatParser::addRangeToMultiline2Items(platform::Range range)
{
    appendItem(multilineComment2Items_, range, BlockComment2);
}

// --- comments, quotes, keywords --------------------------------------------------

bool CodeFormatParser::matchesAt(std::u16string_view string, int64_t index) const
{
    if (index < 0 || index >= lastIndex_ || string.empty() || chars_[index] != string.front() ||
        static_cast<int64_t>(string.size()) > lastIndex_ - index)
        return false;
    return std::u16string_view(chars_ + index, string.size()) == string;
}

// rememberFailure keeps at most one entry per pair, so the first match decides. A failure covers a
// later start within [from, until] as long as the scan end has not moved past the end searched
// then.
bool CodeFormatParser::failedBefore(bool quote, std::u16string_view closing, int64_t from) const
{
    for (const FailedSearch& failed : failedSearches_)
        if (failed.quote == quote && failed.closing == closing)
            return from >= failed.from && from <= failed.until && lastIndex_ <= failed.lastIndex;
    return false;
}

void CodeFormatParser::rememberFailure(bool quote, std::u16string_view closing, int64_t from, int64_t until,
                                       int64_t lastIndex)
{
    // At most 32 failures are kept; once full, nextFailedSlot_ cycles 0 to 31 and overwrites the
    // oldest slot.
    constexpr size_t kRemembered = 32;
    FailedSearch failure{quote, std::u16string(closing), from, until, lastIndex};
    for (FailedSearch& failed : failedSearches_) {
        if (failed.quote == quote && failed.closing == closing) {
            failed = std::move(failure);
            return;
        }
    }
    if (failedSearches_.size() < kRemembered) {
        failedSearches_.push_back(std::move(failure));
        return;
    }
    failedSearches_[nextFailedSlot_] = std::move(failure);
    nextFailedSlot_ = (nextFailedSlot_ + 1) % kRemembered;
}

platform::Range CodeFormatParser::scanMultilineComment(std::u16string_view cmtOn, std::u16string_view cmtOff)
{
    return scanMultilineComment(cmtOn, cmtOff, false, nullptr);
}

platform::Range CodeFormatParser::scanMultilineComment(std::u16string_view cmtOn, std::u16string_view cmtOff,
                                                       bool isCanIgnoreCmtOff, bool* isIgnoredCmtOff)
{
    if (isIgnoredCmtOff)
        *isIgnoredCmtOff = false;
    const int64_t start = currentIndex_;
    if (cmtOn.empty() || !matchesAt(cmtOn, start))
        return {};
    const int64_t from = start + static_cast<int64_t>(cmtOn.size());
    int64_t closing = -1;
    // A search from the same or a later point, to no further end, cannot find a closer an earlier
    // search missed. Skipping it keeps a page with many unclosed openers from rescanning to the
    // end each time.
    if (!failedBefore(false, cmtOff, from)) {
        const std::u16string_view rest(chars_ + from, static_cast<size_t>(lastIndex_ - from));
        const size_t at = rest.find(cmtOff);
        if (at != std::u16string_view::npos)
            closing = from + static_cast<int64_t>(at);
        else
            rememberFailure(false, cmtOff, from, lastIndex_, lastIndex_);
    }
    // The range covers both signs; currentIndex_ moves past the closer.
    if (closing >= 0) {
        currentIndex_ = closing + static_cast<int64_t>(cmtOff.size());
        return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
    }
    // When an unclosed comment is not allowed, nothing is recorded and the position stays at the
    // opener.
    if (!isCanIgnoreCmtOff)
        return {};
    if (isIgnoredCmtOff)
        *isIgnoredCmtOff = true;
    currentIndex_ = lastIndex_;
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(lastIndex_ - start)};
}

platform::Range CodeFormatParser::scanMultilineComment1()
{
    return isMultilineComment1_ ? scanMultilineComment(signSets_->commentOn, signSets_->commentOff) : platform::Range{};
}

platform::Range CodeFormatParser::scanMultilineComment2()
{
    return isMultilineComment2_ ? scanMultilineComment(signSets_->commentOn2, signSets_->commentOff2) : platform::Range{};
}

platform::Range CodeFormatParser::scanLineComment(std::u16string_view marker)
{
    const int64_t start = currentIndex_;
    if (marker.empty() || !matchesAt(marker, start))
        return {};
    // The line end is part of the comment, with "\r\n" taken as one end. "// a\r\nb" gives {0, 6},
    // and the scan resumes at 'b'. A comment with no line end runs to the scan end.
    int64_t i = start + static_cast<int64_t>(marker.size());
    while (i < lastIndex_) {
        const char16_t c = chars_[i++];
        if (c == u'\n')
            break;
        if (c == u'\r') {
            if (i < lastIndex_ && chars_[i] == u'\n')
                ++i;
            break;
        }
    }
    currentIndex_ = i;
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(i - start)};
}

// An unclosed quote still gets a range, ending before the line end or at the scan end: a quote
// followed by "ab" and a newline gives {0, 3}.
platform::Range CodeFormatParser::scanQuoteWithChar(char16_t quote, bool continueQuote)
{
    if (quote == 0 || currentCharStatic() != quote)
        return {};
    const int64_t start = currentIndex_;
    int64_t i = start + 1;
    while (i < lastIndex_) {
        const char16_t c = chars_[i];
        if (isLineEnd(c)) {
            if (!continueQuote)
                break;
            ++i;
        } else if (escape_ && c == escape_) {
            // The escape swallows the next unit only when it is the quote or the escape itself, so
            // an escaped quote stays inside the string.
            ++i;
            if (i < lastIndex_ && (chars_[i] == quote || chars_[i] == escape_))
                ++i;
        } else {
            // The closing quote is included in the range.
            ++i;
            if (c == quote)
                break;
        }
    }
    currentIndex_ = i;
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(i - start)};
}

platform::Range CodeFormatParser::scanQuote(std::u16string_view quote, bool continueQuote)
{
    const int64_t start = currentIndex_;
    if (quote.empty() || !matchesAt(quote, start))
        return {};
    // Also skips a quote opening inside a span already searched without success, for example one
    // found again after a later rescan.
    if (failedBefore(true, quote, start))
        return {};
    int64_t i = start + static_cast<int64_t>(quote.size());
    bool lineEnded = false;
    while (i < lastIndex_) {
        const char16_t c = chars_[i];
        if (!continueQuote && isLineEnd(c)) {
            lineEnded = true;
            break;
        }
        if (escape_ && c == escape_) {
            // Here the escape skips one unit whatever follows, clamped to the scan end.
            i = std::min(i + 2, lastIndex_);
            continue;
        }
        if (matchesAt(quote, i)) {
            currentIndex_ = i + static_cast<int64_t>(quote.size());
            return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
        }
        ++i;
    }
    // A failure that stopped at a line end is recorded with an unlimited end, so it holds whatever
    // lastIndex_ becomes; otherwise it holds only while the end does not grow. Unlike
    // scanQuoteWithChar, an unclosed quote here gets no range.
    rememberFailure(true, quote, start, i, lineEnded ? std::numeric_limits<int64_t>::max() : lastIndex_);
    return {};
}

platform::Range CodeFormatParser::scanKeyword()
{
    if (currentIndex_ >= lastIndex_)
        return {};
    int64_t start = currentIndex_;
    // The first unit is taken unconditionally, so every turn advances; when it is a delimiter, the
    // word starts after it.
    if (isDeliterChar(chars_[currentIndex_++]))
        start = currentIndex_;
    while (currentIndex_ < lastIndex_) {
        const char16_t c = chars_[currentIndex_];
        if ((escape_ && c == escape_) || isDeliterChar(c))
            break;
        ++currentIndex_;
    }
    if (currentIndex_ == start)
        return {};
    const platform::Range word{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
    // A word whose first unit is ASCII and cannot begin any keyword is consumed without a lookup;
    // words starting outside ASCII are always looked up.
    if (chars_[start] < 0x80 && !signSets_->keywordFirstUnits[chars_[start]])
        return word;
    const int64_t group = stxParser_->findKeyword(std::u16string_view(chars_ + start, word.length));
    // A group index beyond the lists made in parserBegin is dropped.
    if (group >= 0 && static_cast<size_t>(group) < keywordsItems_.size())
        appendItem(keywordsItems_[static_cast<size_t>(group)], word, Keyword);
    return word;
}

bool CodeFormatParser::isEndSymbol()
{
    // An empty symbol would end every scan at its first word: read as none.
    if (endSymbol_.empty() || !matchesAt(endSymbol_, currentIndex_))
        return false;
    // The symbol itself is consumed, and lastIndex_ is set just after it, so the main loop stops
    // there.
    currentIndex_ += static_cast<int64_t>(endSymbol_.size());
    lastIndex_ = currentIndex_;
    return true;
}
