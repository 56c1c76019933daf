#pragma once
// A character cursor over a UTF-16 text, with the comment and quote signs
// of the curly-brace languages as overridable defaults. Every read outside
// the text or at or past lastIndex answers 0, "" or nothing: it never
// fails and never reads out of bounds.

#include "platform/Range.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LexicalParser {
public:
    LexicalParser() = default;
    virtual ~LexicalParser() = default;

    int64_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int64_t index) { currentIndex_ = index; }
    // End of the readable part, exclusive; reads also stop at the text's end.
    int64_t lastIndex() const { return lastIndex_; }
    void setLastIndex(int64_t index) { lastIndex_ = index; }

    const std::u16string& text() const { return text_; }
    void setText(std::u16string text) { text_ = std::move(text); }

    const std::vector<std::shared_ptr<LexicalParser>>& linkedLexParserList() const { return linkedLexParserList_; }
    void setLinkedLexParserList(std::vector<std::shared_ptr<LexicalParser>> list)
    {
        linkedLexParserList_ = std::move(list);
    }

    // currentIndex (or index) is readable: below lastIndex and inside text.
    bool isCanContinue() const { return isCanContinue(currentIndex_); }
    bool isCanContinue(int64_t index) const;
    bool isCanContinuePrevious() const { return currentIndex_ > 0; }

    // The unit at currentIndex, moving on by one; 0 and no move when
    // isCanContinue is false.
    char16_t currentChar();
    char16_t currentCharStatic() const { return currentCharStatic(currentIndex_); }
    // The unit at index when that index is readable, else 0.
    char16_t currentCharStatic(int64_t index) const;
    // The unit at index of another string, else 0.
    static char16_t currentCharStatic(std::u16string_view string, int64_t index);

    // One-unit strings of the same reads; "" where those answer 0.
    std::u16string currentString();
    std::u16string currentStringStatic() const;
    static std::u16string currentStringStatic(std::u16string_view string, int64_t index);

    // The part of range inside text (or inside source); "" when none is.
    std::u16string currentRange(platform::Range range) const { return currentRange(range, text_); }
    static std::u16string currentRange(platform::Range range, std::u16string_view source);

    // Language signs; an empty text means the language has none.
    virtual std::u16string escape() const { return u"\\"; }
    virtual std::u16string lineComment() const { return u"//"; }
    virtual std::u16string lineComment2() const { return u""; }
    virtual std::u16string quotetion() const { return u"\""; }
    virtual std::u16string quotetion2() const { return u"'"; }
    virtual std::u16string commentOn() const { return u"/*"; }
    virtual std::u16string commentOff() const { return u"*/"; }
    virtual std::u16string commentOn2() const { return u""; }
    virtual std::u16string commentOff2() const { return u""; }
    virtual bool isMultilineCommentRecurise() const { return false; }
    virtual bool isContinueQuote() const { return false; }

private:
    int64_t currentIndex_ = 0;
    int64_t lastIndex_ = 0;
    std::u16string text_;
    std::vector<std::shared_ptr<LexicalParser>> linkedLexParserList_;
};
