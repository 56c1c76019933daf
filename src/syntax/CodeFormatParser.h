#pragma once
// The base of every syntax scanner. Configured from one parsed syntax
// definition, it scans a range of a text storage once, position by position,
// and records what it finds as lists of ranges: comments, quotes, keywords
// per keyword group, markup elements and attributes, and the ranges handed
// to embedded scanners of other languages. Painting those lists onto a text
// storage is a separate step.
//
// Every index is a UTF-16 unit of the storage's text. Every read outside the
// scanned range answers 0, the zero range or the empty text, and every turn
// of the main loop moves on, so no text makes a scan fail or hang.
//
// Language scanners derive from this class and override the virtual hooks
// below; they are made through instanceWithConfigItem / instanceWithStxParser
// (two-phase: the configuration calls virtual hooks, which a constructor
// cannot).

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Range.h"
#include "platform/TextStorage.h"
#include "syntax/DefinitionUnitSets.h"
#include "syntax/CodeElement.h"
#include "syntax/ICodeRange.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CodeConfigItem;
class CodeKeywordItem;
class ICodeEditor;
class StxParser;

// A scanner's result list: comment, quote and keyword records
// (CodeRangeItem) and markup records (CodeElement), shared between lists.
using CodeRangeList = std::vector<std::shared_ptr<ICodeRange>>;

// What a completion request found under the cursor ("eleName",
// "eleNameRange", "attrName", ... "searchTag").
using SuggestValue = std::variant<std::u16string, platform::Range, int64_t>;
using SuggestFields = std::map<std::string, SuggestValue>;

// Lower-case element name -> attribute name -> suggested values.
using SuggestTable = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

class CodeFormatParser {
public:
    // Kind codes of the CodeRangeItem records the scanners make.
    enum RangeKind : int32_t {
        LineComment1 = 0,
        LineComment2 = 1,
        BlockComment1 = 2,
        BlockComment2 = 3,
        Quote1 = 4,
        Quote2 = 5,
        OtherPattern = 6,
        Keyword = 7,
    };

    // Field types of a completion request, equal to the keyword groups' kinds.
    enum FieldType : int64_t {
        FieldAny = 0,
        FieldTagName = 2,
        FieldAttributeName = 4,
        FieldAttributeValue = 32,
    };

    using CharSet = std::bitset<0x10000>;
    using CharCondition = std::function<bool(char16_t)>;

    CodeFormatParser();
    virtual ~CodeFormatParser();
    CodeFormatParser(const CodeFormatParser&) = delete;
    CodeFormatParser& operator=(const CodeFormatParser&) = delete;

    // --- creation -----------------------------------------------------------

    // A scanner of class Parser over the syntax file the row names (the
    // class's defaultStxName when item is null). A file that cannot be read
    // gives an empty definition.
    template <class Parser = CodeFormatParser>
    static std::unique_ptr<Parser> instanceWithConfigItem(const CodeConfigItem* item)
    {
        auto parser = std::make_unique<Parser>();
        parser->initWithConfigItem(item);
        return parser;
    }
    // A scanner of class Parser sharing an already parsed definition (null
    // reads as an empty one).
    template <class Parser = CodeFormatParser>
    static std::unique_ptr<Parser> instanceWithStxParser(std::shared_ptr<const StxParser> stxParser)
    {
        auto parser = std::make_unique<Parser>();
        parser->initWithStxParser(std::move(stxParser));
        return parser;
    }
    static std::unique_ptr<CodeFormatParser> instance() { return instanceWithConfigItem(nullptr); }

    void initWithConfigItem(const CodeConfigItem* item);
    void initWithStxParser(std::shared_ptr<const StxParser> stxParser);
    // Replaces the definition by the file at path. The next scan reads its
    // comment and quote signs and keywords; the escape, the delimiters and
    // the comment switches stay as configured.
    virtual void loadStxParser(const std::string& path);

    static platform::Font editorDefaultFont();
    static platform::Color editorDefaultColor();

    // --- scanning and painting ----------------------------------------------

    // Scans [start, end) of the storage's text (clamped to the text; start
    // past end scans nothing). Paints nothing.
    virtual void parserValueWithTextStorage(std::shared_ptr<platform::TextStorage> storage, int64_t start,
                                            int64_t end);

    // Paints the last scan's lists onto the scanned storage, then the
    // embedded scanners' onto theirs. Text outside every list keeps its
    // attributes; where lists overlap the later step wins.
    void addAttributesToTextStorage();
    // The same onto another storage holding the same text.
    void parserDetailEnd(platform::TextStorage& target);

    // --- hooks (language scanners override these) -----------------------------

    virtual std::string defaultStxName() const { return ""; }
    virtual std::string defaultCtlFile() const { return ""; }
    virtual int32_t defaultAccessoryType() const { return 0; }
    virtual bool isSupportPreview() const { return false; }
    // Configuration at the end of every initialiser; overrides call it.
    virtual void initPara();
    // A table that lives as long as the program: every scanner refers to it.
    virtual const SuggestTable& elementWithAttributeValue() const;
    // Fresh result lists at the start of a scan.
    virtual void parserBegin();
    virtual void parserStart() {}
    virtual void parserDetail();
    // First test at each position: the embedded-Ruby rule when the
    // contained language is "rb". YES only after moving on.
    virtual bool scanOtherStartPattern();
    // After the quote tests. YES only after moving on.
    virtual bool scanOtherPattern() { return false; }
    virtual void addRangeToMultiline1Items(platform::Range range);
    virtual void addRangeToMultiline2Items(platform::Range range);
    // Painting of a subclass's own lists; the first paints the scanned
    // storage and by default hands it to the second.
    virtual void setOtherAttributesToTextStorage(const platform::TextAttributes& attributes);
    virtual void setOtherAttributes(const platform::TextAttributes& attributes, platform::TextStorage& target)
    {
        (void)attributes, (void)target;
    }
    virtual std::string checkTag(const std::u16string& text)
    {
        (void)text;
        return tag();
    }

    // --- completion ---------------------------------------------------------

    // YES when some item's range overlaps or touches the range.
    static bool isRangeInItems(platform::Range range, const CodeRangeList& items);
    bool isCurrentOffsetInComment(platform::Range range) const;
    bool isCurrentOffsetInQuote(platform::Range range) const;
    bool isCurrentOffsetInOther(platform::Range range) const;
    virtual bool isCurrentOffsetNoSuggest(platform::Range range) const;
    // YES when the last typed character is a letter, digit, "_" or "-" and
    // the selection lies where suggestions are not blocked.
    virtual bool isCanLoadSuggestItems(SuggestFields* fields, const std::u16string& lastInputString,
                                       platform::Range selRange, int64_t* stxFieldType);
    std::vector<std::u16string> searchText(const std::u16string& text, const std::u16string& tail);
    // Keywords beginning with the text, ignoring case: of every group for
    // FieldAny, else of the groups of that kind (all when none is).
    virtual std::vector<std::u16string> searchText(const std::u16string& text, const std::u16string& tail,
                                                   const SuggestFields& attributes, int64_t stxFieldType);
    static void searchText(const std::u16string& lowerText, int64_t stxFieldType,
                           std::vector<std::u16string>& results,
                           const std::vector<std::shared_ptr<const CodeKeywordItem>>& keywordItems);
    // Items in text order: the one before the first starting after the
    // location (the last when none or the first does); null for none.
    template <class Item>
    static std::shared_ptr<Item> getRangeDistanceNearItems(uint64_t location,
                                                           const std::vector<std::shared_ptr<Item>>& items)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->range().location > location)
                return i == 0 ? items.back() : items[i - 1];
        return items.empty() ? nullptr : items.back();
    }
    // The first item starting after the location, or null.
    template <class Item>
    static std::shared_ptr<Item> getRangeDistanceNearItemsNext(uint64_t location,
                                                               const std::vector<std::shared_ptr<Item>>& items)
    {
        for (const auto& item : items)
            if (item->range().location > location)
                return item;
        return nullptr;
    }
    virtual int64_t selectedKeywordsItemFocusDiff(platform::Range range)
    {
        (void)range;
        return 0;
    }
    virtual std::shared_ptr<CodeElement> getElementItemNeedEnd(
        const std::vector<std::shared_ptr<CodeElement>>& elements, const std::shared_ptr<CodeElement>& element)
    {
        (void)elements, (void)element;
        return nullptr;
    }
    virtual std::vector<std::string> greaterCharNoAction() const { return {}; }
    virtual std::map<std::string, int> greaterCharNoContent() const { return {}; }
    virtual void loadSuggestItems(ICodeEditor& editor);

    // --- attribute sets -------------------------------------------------------

    static platform::Color commentColor();
    static platform::Color quotetionColor();
    static platform::Color keywordsColor();
    static platform::Color attributesColor();
    static platform::Color otherColor();
    platform::TextAttributes commentAttributes() const { return {defaultFont_, commentColor()}; }
    platform::TextAttributes quotetionAttributes() const { return {defaultFont_, quotetionColor()}; }
    platform::TextAttributes keywordAttributes() const { return {defaultFont_, keywordsColor()}; }
    platform::TextAttributes attributesAttributes() const { return {defaultFont_, attributesColor()}; }
    platform::TextAttributes otherAttributes() const { return {defaultFont_, otherColor()}; }
    platform::TextAttributes defaultAttributes() const { return {defaultFont_, defaultTextColor_}; }

    // Every item's range gets the attributes (clipped to the target).
    static void setTextAttributes(platform::TextStorage& target, const CodeRangeList& items,
                                  const platform::TextAttributes& attributes);
    void setTextAttributesToStorage(const CodeRangeList& items, const platform::TextAttributes& attributes);
    // For every match of the ICU pattern in the text, attribute set i to
    // capture group i + 1 (groups that took no part are skipped). A pattern
    // that does not compile paints nothing.
    static void changeAttributesString(platform::TextStorage& target, const std::u16string& regex,
                                       const std::vector<platform::TextAttributes>& attributesItems,
                                       std::u16string_view text);
    // One attribute set to the last capture group of every match of each pattern.
    static void changeAttributesString(platform::TextStorage& target, const std::vector<std::u16string>& regexs,
                                       const platform::TextAttributes& attributes, std::u16string_view text);

    // --- visible range of an embedded scanner ---------------------------------

    bool isExceedVisibleRange() const;
    bool isLessThanVisibleRange() const;
    bool isTextInVisibleRange() const;
    // The scanner of the language extTag names: this one or an embedded one.
    CodeFormatParser* getCodeFormatParserByAccessoryType();

    // --- properties -----------------------------------------------------------

    const std::string& formatType() const { return formatType_; }
    void setFormatType(std::string value) { formatType_ = std::move(value); }
    const std::string& formatInContainsType() const { return formatInContainsType_; }
    void setFormatInContainsType(std::string value) { formatInContainsType_ = std::move(value); }
    const std::string& extTag() const { return extTag_; }
    void setExtTag(std::string value) { extTag_ = std::move(value); }
    const std::string& tag() const { return editorState().tag; }
    void setTag(std::string value) { setEditorField(&EditorState::tag, std::move(value)); }
    const std::string& folderPath() const { return editorState().folderPath; }
    void setFolderPath(std::string value) { setEditorField(&EditorState::folderPath, std::move(value)); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string value) { fileName_ = std::move(value); }
    const CodeConfigItem* codeConfigItem() const { return codeConfigItem_.get(); }
    void setCodeConfigItem(const CodeConfigItem* item);
    const std::shared_ptr<const StxParser>& stxParser() const { return stxParser_; }

    int64_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int64_t index);
    int64_t originIndex() const { return originIndex_; }
    int64_t lastIndex() const { return lastIndex_; }
    // Clamped to the text; a scan only ever shrinks its range.
    void setLastIndex(int64_t index);
    const std::u16string& endSymbol() const { return endSymbol_; }
    void setEndSymbol(std::u16string symbol) { endSymbol_ = std::move(symbol); }
    bool isNeedEndSymbol() const { return isNeedEndSymbol_; }
    void setIsNeedEndSymbol(bool value) { isNeedEndSymbol_ = value; }
    bool hasNoChangeCharacter() const { return hasNoChangeCharacter_; }
    void setHasNoChangeCharacter(bool value) { hasNoChangeCharacter_ = value; }
    platform::Range visibleRange() const { return visibleRange_; }
    void setVisibleRange(platform::Range range) { visibleRange_ = range; }

    const platform::Font& defaultFont() const { return defaultFont_; }
    // Takes effect when set before configuration, or at any time after it.
    void setDefaultFont(platform::Font font);
    const platform::Color& defaultTextColor() const { return defaultTextColor_; }
    void setDefaultTextColor(platform::Color color) { defaultTextColor_ = color; }

    const std::shared_ptr<platform::TextStorage>& textStorage() const { return textStorage_; }
    // The storage's text; empty before the first scan.
    std::u16string_view text() const { return std::u16string_view(chars_, static_cast<size_t>(textLength_)); }
    char16_t escape() const { return escape_; }

    const std::u16string& searchTerm() const { return editorState().searchTerm; }
    void setSearchTerm(std::u16string value) { setEditorField(&EditorState::searchTerm, std::move(value)); }
    uint64_t searchTermLocation() const { return editorState().searchTermLocation; }
    void setSearchTermLocation(uint64_t value) { setEditorField(&EditorState::searchTermLocation, value); }
    const std::u16string& lastInputString() const { return editorState().lastInputString; }
    void setLastInputString(std::u16string value) { setEditorField(&EditorState::lastInputString, std::move(value)); }
    bool isIgnoreLastInput() const { return editorState().isIgnoreLastInput; }
    void setIsIgnoreLastInput(bool value) { setEditorField(&EditorState::isIgnoreLastInput, value); }
    const SuggestTable& suggestAttributeAndValue() const { return *suggestAttributeAndValue_; }

    bool isLineComment1() const { return isLineComment1_; }
    bool isLineComment2() const { return isLineComment2_; }
    bool isMultilineComment1() const { return isMultilineComment1_; }
    bool isMultilineComment2() const { return isMultilineComment2_; }

    // The last scan's results.
    const CodeRangeList& lineComment1Items() const { return lineComment1Items_; }
    const CodeRangeList& lineComment2Items() const { return lineComment2Items_; }
    const CodeRangeList& multilineComment1Items() const { return multilineComment1Items_; }
    const CodeRangeList& multilineComment2Items() const { return multilineComment2Items_; }
    const CodeRangeList& quotetion1Items() const { return quotetion1Items_; }
    const CodeRangeList& quotetion2Items() const { return quotetion2Items_; }
    const std::vector<CodeRangeList>& keywordsItems() const { return keywordsItems_; }
    const CodeRangeList& attributesItems() const { return attributesItems_; }
    const CodeRangeList& otherPatternItems() const { return otherPatternItems_; }
    const std::vector<std::shared_ptr<CodeElement>>& elementItems() const { return elementItems_; }
    // The blocks of other languages the last scan found, in text order. A
    // block keeps only where it lies and how it was scanned: its scanner is
    // made and runs again on every call, so a page of many tiny blocks holds
    // a few words for each rather than a scanner with its results.
    size_t embeddedParserCount() const { return embeddedBlocks_.size(); }
    // The block's scanner, its scan done over this scanner's storage; null
    // past the last block or when no scanner can be made.
    std::unique_ptr<CodeFormatParser> embeddedParser(size_t index) const;
    // The block's extent, as its scanner's visibleRange().
    platform::Range embeddedVisibleRange(size_t index) const;
    // The most embedded blocks of one scan through loadOtherExtensionParser;
    // further blocks of another language are left uncoloured.
    static constexpr size_t kMaxEmbeddedParsers = 10000;

    // --- scanning primitives (for language scanners) --------------------------

    char16_t currentCharStatic() const { return currentIndex_ < lastIndex_ ? chars_[currentIndex_] : 0; }
    char16_t currentCharStatic(int64_t index) const;
    char16_t currentCharStaticChecked() const { return currentCharStatic(); }
    char16_t currentChar();
    static char16_t currentCharStatic(std::u16string_view string, int64_t index);
    char16_t previousOneChar() const { return previousOneChar(currentIndex_); }
    char16_t previousOneChar(int64_t index) const;
    char16_t getNextOneChar() const { return getNextOneChar(currentIndex_); }
    char16_t getNextOneChar(int64_t index) const;
    std::u16string currentString();
    std::u16string currentStringStatic() const { return currentStringStatic(currentIndex_); }
    std::u16string currentStringStatic(int64_t index) const;
    static std::u16string currentStringStatic(std::u16string_view string, int64_t index);
    std::u16string previousOneString() const;
    std::u16string getNextOneString() const;
    std::u16string currentRange(platform::Range range) const;
    static std::u16string currentRange(platform::Range range, std::u16string_view source);
    platform::Range getCurrentElseRange() const { return getCurrentElseRange(currentIndex_); }
    platform::Range getCurrentElseRange(int64_t index) const;
    bool isCanContinue() const { return currentIndex_ < lastIndex_; }
    bool isCanContinue(int64_t index) const { return index < lastIndex_; }
    bool isCanContinuePrevious() const { return currentIndex_ > originIndex_; }

    // Each skip returns the character it stopped at, 0 at the end.
    char16_t skipWhiteChar();
    char16_t skipSpaceNoNewLineChar();
    char16_t skipDeliterChar();
    char16_t skipChar(const CharCondition& condition);
    char16_t skipNotAlphaOrUnderline();
    char16_t skipNotAlphaNumberUnderline();
    char16_t skipDigits();

    // Quotes and line comments end at either.
    static bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }
    bool isEmptySpaceChar() const { return isEmptySpaceChar(currentCharStatic()); }
    bool isEmptySpaceChar(char16_t c) const { return emptyCharsSet()[c]; }
    bool isDeliterChar() const { return isDeliterChar(currentCharStatic()); }
    bool isDeliterChar(char16_t c) const { return delimiterSets_->delimiters[c]; }
    // Letters and digits by the code point under the position (ICU classes).
    bool isCurrentAlpha() const;
    bool isCurrentAlphaOrUnderLine() const;
    static bool isCurrentAlphaOrUnderLine(char32_t c);
    bool isCurrentAlphaOrNumber() const;
    bool isCurrentAlphaOrNumberOrUnderline() const;
    static bool isCurrentAlphaOrNumberOrUnderline(char32_t c);
    bool isCurrentAlphaOrNumberOrUnderlineOrMinus() const;
    static bool isCurrentAlphaOrNumberOrUnderlineOrMinus(char32_t c);
    bool isCurrentIndexNumber() const;
    bool isCurrentIndexSpace() const;

    // Walking back from index - 1 down to originIndex (inclusive): the first
    // character the condition rejects, 0 when none.
    char16_t previousOneCharWithCondition(const CharCondition& condition) const;
    char16_t previousOneCharWithCondition(const CharCondition& condition, int64_t index) const;
    // The same walk: the index of the first rejected character equal to
    // compareCh, -1 when none.
    int64_t previousCharWithCondition(const CharCondition& condition, char16_t compareCh, int64_t index) const;
    char16_t previousCharIgnoreWhiteSpace() const { return previousCharIgnoreWhiteSpace(currentIndex_); }
    char16_t previousCharIgnoreWhiteSpace(int64_t index) const;
    // From index + 1 forward: the first character the condition accepts, 0 when none.
    char16_t getNextCharWithCondition(int64_t index, const CharCondition& eleBlockStop) const;
    char16_t getNextCharIgnoreWhiteSpace() const { return getNextCharIgnoreWhiteSpace(currentIndex_); }
    char16_t getNextCharIgnoreWhiteSpace(int64_t index) const;
    // The index of the next non-white character when it is cmpch, else -1.
    int64_t getNextCharIgnoreWhiteSpace(int64_t index, char16_t cmpch) const;
    // The last occurrence of the string within [originIndex, index); the zero range when none.
    platform::Range previousString(std::u16string_view string, int64_t index) const;
    // From the nearest delimiter before the position (included) up to it.
    std::u16string previousStringBySplitChar() const;
    // Within the at most 50 units before index, the part after the last delimiter.
    std::u16string previousStringBySplitChar(std::u16string_view string, int64_t index) const;
    // Walking back from range.location - 1: the range from the nearest
    // `first` up to the location; zero when `second` or the start comes first.
    platform::Range foundFirstPriority(platform::Range range, char16_t first, char16_t second) const;
    // The string at the position: its range, and the position after it.
    platform::Range scanKeywords(std::u16string_view string);
    // The range without its opening and closing markers.
    static platform::Range innerRange(platform::Range range, std::u16string_view cmtOn, std::u16string_view cmtOff);

    // --- the scans ------------------------------------------------------------

    // From the opening marker at the position to the end of the next closing
    // marker. Unclosed: the zero range and no move, unless canIgnoreCmtOff,
    // then the range runs to lastIndex and *ignoredCmtOff is set.
    platform::Range scanMultilineComment(std::u16string_view cmtOn, std::u16string_view cmtOff);
    platform::Range scanMultilineComment(std::u16string_view cmtOn, std::u16string_view cmtOff,
                                         bool isCanIgnoreCmtOff, bool* isIgnoredCmtOff);
    platform::Range scanMultilineComment1();
    platform::Range scanMultilineComment2();
    // The marker and the rest of the line, its line end (LF, CR or CR LF) included.
    platform::Range scanLineComment(std::u16string_view marker);
    // A quote opened by the character at the position.
    platform::Range scanQuoteWithChar(char16_t quote, bool continueQuote);
    // A quote opened and closed by a string; unclosed: the zero range, no move.
    platform::Range scanQuote(std::u16string_view quote, bool continueQuote);
    // The word at the position, recorded when a keyword group holds it.
    platform::Range scanKeyword();
    // YES when endSymbol stands at the position: the scan then ends after it.
    bool isEndSymbol();
    // Records the range of the scanned storage as a block of the
    // extension's language (the factory has a scanner for every name, plain
    // text at least); NO when the blocks are at their limit.
    bool loadOtherExtensionParser(const std::string& extension, platform::Range range);
    // A block between the markers, its inside scanned as the extension.
    bool scanServerTag(const std::string& extension, std::u16string_view scriptBegin, std::u16string_view scriptEnd);
    // Elements to the first keyword list, their attributes to
    // attributesItems, the attributes' values to quotetion1Items.
    void actionElementItems();

    // --- markup primitives (CodeFormatParserMarkup.cpp) -----------------------

    // A tag name at the position: a letter or "_", then letters, digits, "_"
    // or "-"; the zero range (no move) otherwise. Markup scanners override it.
    virtual platform::Range scanElementName();
    // Characters up to the first the condition accepts (or the end); may be empty.
    platform::Range scanElementName(const CharCondition& stop);
    platform::Range skipTextWithCondition(const CharCondition& stop) { return scanElementName(stop); }
    // Walking back until the condition accepts a character: the range after
    // it up to the position, where the position then stands.
    platform::Range scanPreviousElementName(const CharCondition& stop);
    // Names that end at white space or ">"; also at "/"; also at "=".
    platform::Range scanElementNameWithSpaceAndGreat();
    platform::Range scanElementNameWithSpaceAndGreatAndSlash();
    platform::Range scanElementNameWithSpaceAndGreatAndEqual();
    // The word after the nearest "<" before the range's end (none past a ">").
    platform::Range scanElementNameWithRange(platform::Range range);
    // One start tag at "<" (the character at the position is taken as the
    // "<"), its attributes scanned up to `end` (clamped to lastIndex); null,
    // with no move, when no name follows.
    std::shared_ptr<CodeElement> scanHtmlElementWithCondition(int64_t end);
    // One start tag, appended to elementItems, then the content of a script
    // or style element handed to its language and its end tag recorded.
    std::shared_ptr<CodeElement> scanHtmlElement();
    std::shared_ptr<CodeElement> scanHtmlElement(bool flag);
    // One attribute with its value, if any; null when no name stands here.
    std::shared_ptr<CodeElement> scanElementAttributes();
    // Past white space to the next attribute: NO at the end, or at ">"
    // (then passed), where a tag's attributes end.
    bool skipToElementAttribute();
    // The attributes up to ">" (or `end`), the ">" passed.
    std::vector<std::shared_ptr<CodeElement>> scanElementAttributesItems(int64_t end);
    // The first end tag of the name from the position on, recorded in
    // elementItems; its full range, the position after it. Not found: the
    // zero range, the position at lastIndex, or with returnStartIndex at the
    // last "<" examined.
    platform::Range scanEndNode(std::u16string_view name, bool returnStartIndex);
    // "<name ...>content</name >" at the position: its range, the content in
    // *innerRange. Anything else: the zero range, no move.
    platform::Range scanElementBeginEnd(std::u16string_view name, platform::Range* innerRange);
    // The directive inside a server block (range, from scriptBegin to
    // scriptEnd) as an element over the block, not recorded.
    std::shared_ptr<CodeElement> scanIncludeElement(std::u16string_view scriptBegin, std::u16string_view scriptEnd,
                                                    platform::Range range);
    // A script's language by its "language", else "type" attribute.
    bool isJavascript(const CodeElement& element) const;
    // A script with a non-empty "src".
    bool isScriptLoadSource(const CodeElement& element) const;
    // An attribute's value text without its quotes; nothing without one.
    std::optional<std::u16string> attributeValue(const CodeElement& element, std::u16string_view name) const;

    // The shared sets: white space and line ends; white space alone.
    static const CharSet& emptyCharsSet();
    static const CharSet& whiteSpaceCharset();
    const CharSet& splitCharacterSets() const { return delimiterSets_->delimiters; }

protected:
    // Appends a CodeRangeItem of the scan.
    void appendItem(CodeRangeList& list, platform::Range range, int32_t type);
    void paint(platform::TextStorage& target, bool ownStorage);
    // Moves the position one code point on, never into a surrogate pair.
    void advanceOneCharacter();
    char32_t codePointAt(int64_t index) const;

    std::string formatType_;
    std::string formatInContainsType_;
    std::string extTag_;
    std::string fileName_;
    std::shared_ptr<const CodeConfigItem> codeConfigItem_;
    std::shared_ptr<const StxParser> stxParser_;

    int64_t currentIndex_ = 0;
    int64_t originIndex_ = 0;
    int64_t lastIndex_ = 0;
    std::u16string endSymbol_;
    bool isNeedEndSymbol_ = false;
    bool hasNoChangeCharacter_ = false;
    platform::Range visibleRange_;

    std::shared_ptr<platform::TextStorage> textStorage_;
    std::shared_ptr<const std::u16string> textHolder_;
    const char16_t* chars_ = nullptr;
    int64_t textLength_ = 0;

    platform::Color defaultTextColor_ = platform::Color::black();
    platform::Font defaultFont_;
    bool hasDefaultFont_ = false;
    char16_t escape_ = 0;
    char16_t quotetion1_ = 0;
    char16_t quotetion2_ = 0;
    bool continueQuote_ = false;
    // The delimiters come from the definition the scanner was configured
    // with; the openers and keyword starts from the one scanned with, which
    // a scanner may have loaded since.
    std::shared_ptr<const DefinitionUnitSets> delimiterSets_;
    std::shared_ptr<const DefinitionUnitSets> signSets_;

    const SuggestTable* suggestAttributeAndValue_ = &CodeFormatParser::elementWithAttributeValue();

    bool isLineComment1_ = false;
    bool isLineComment2_ = false;
    bool isMultilineComment1_ = false;
    bool isMultilineComment2_ = false;

    CodeRangeList lineComment1Items_, lineComment2Items_;
    CodeRangeList multilineComment1Items_, multilineComment2Items_;
    CodeRangeList quotetion1Items_, quotetion2Items_;
    std::vector<CodeRangeList> keywordsItems_;
    CodeRangeList attributesItems_;
    CodeRangeList otherPatternItems_;
    std::vector<std::shared_ptr<CodeElement>> elementItems_;

    // How an embedded block was scanned, so that its scanner can be made
    // again: the extension (one shared copy per name), the scanned range,
    // the end symbol that may stop it early (static text), and its visible
    // range, given before the scan or, with an end symbol, found by it.
    struct EmbeddedBlock {
        const std::string* extension = nullptr;
        std::u16string_view endSymbol;
        int64_t start = 0;
        int64_t end = 0;
        platform::Range visibleRange;
    };
    // Makes the block's scanner and runs its scan; null when the factory
    // has no scanner for the extension.
    std::unique_ptr<CodeFormatParser> scanEmbeddedBlock(const EmbeddedBlock& block) const;
    static const std::string* sharedExtension(std::string_view extension);
    std::vector<EmbeddedBlock> embeddedBlocks_;
    // The embedded scanner getCodeFormatParserByAccessoryType last answered.
    std::unique_ptr<CodeFormatParser> responsibleEmbedded_;

private:
    // What an editor tells a scanner: most scanners (every embedded one)
    // never hear any of it, so it is made on the first value that is not
    // the default. (The factory names every scanner's file, so the name
    // stays a member.)
    struct EditorState {
        std::string tag;
        std::string folderPath;
        std::u16string searchTerm;
        uint64_t searchTermLocation = 0;
        std::u16string lastInputString;
        bool isIgnoreLastInput = false;
    };
    std::unique_ptr<EditorState> editorState_;
    const EditorState& editorState() const
    {
        static const EditorState defaults;
        return editorState_ ? *editorState_ : defaults;
    }
    template <class Field, class Value>
    void setEditorField(Field EditorState::*field, Value value)
    {
        if (!editorState_) {
            if (value == Value{})
                return;
            editorState_ = std::make_unique<EditorState>();
        }
        (*editorState_).*field = std::move(value);
    }

    // A scan records hundreds of thousands of items: they are made in
    // blocks rather than one heap block each.
    class ItemBlock;
    std::shared_ptr<ItemBlock> itemBlock_;

    // Where a closing marker was last sought in vain: a search for it that
    // starts in [from, until] cannot succeed either, so it fails at once
    // instead of rescanning the rest of the text for every opening. A scan
    // seeks few distinct markers (here-document labels are the exception),
    // so a short list searched in order serves; when it is full the oldest
    // entry makes room.
    struct FailedSearch {
        bool quote;
        std::u16string closing;
        int64_t from;
        int64_t until;
        int64_t lastIndex;
    };
    std::vector<FailedSearch> failedSearches_;
    size_t nextFailedSlot_ = 0;
    bool failedBefore(bool quote, std::u16string_view closing, int64_t from) const;
    void rememberFailure(bool quote, std::u16string_view closing, int64_t from, int64_t until, int64_t lastIndex);
    void readSigns();
    bool scanTurn();
    bool scanCommentOrQuote();
    bool matchesAt(std::u16string_view string, int64_t index) const;
};
