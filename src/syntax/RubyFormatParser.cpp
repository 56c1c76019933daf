#include "syntax/RubyFormatParser.h"

#include "syntax/ScriptPatterns.h"

#include <algorithm>

bool RubyFormatParser::scanOtherPattern()
{
    return scanRegularExpression() || scanHereDocuments();
}

bool RubyFormatParser::scanRegularExpression()
{
    platform::Range literal;
    const char16_t c = currentCharStatic();
    if (c == u'%') {
        literal = scanMultilineComment(u"%r{", u"}");
    } else if (c == u'/' && !ScriptPatterns::isLetterOrDigit(ScriptPatterns::codePointBefore(*this, currentIndex_))) {
        // Right after a name or a number the "/" divides: a/b. After a blank
        // it opens a literal where an argument or an expression starts.
        literal = ScriptPatterns::scanSlashLiteral(*this, [](char32_t visible) {
            return ScriptPatterns::isLetter(visible) || visible == U'~' || ScriptPatterns::isOpener(visible);
        });
    }
    if (literal.length == 0)
        return false;
    appendItem(quotetion1Items_, literal, OtherPattern);
    return true;
}

bool RubyFormatParser::scanHereDocuments()
{
    const int64_t start = currentIndex_;
    int64_t end = start;
    while (currentCharStatic() == u'<') {
        const platform::Range document = scanHereDocument();
        if (document.length == 0)
            break;
        end = std::max(end, static_cast<int64_t>(document.end()));
        // Another opening may follow on the same line after a comma.
        if (skipSpaceNoNewLineChar() != u',')
            break;
        ++currentIndex_;
        skipSpaceNoNewLineChar();
        if (currentIndex_ >= lastIndex_)
            break;
    }
    if (end == start) {
        currentIndex_ = start;
        return false;
    }
    // One item from the first opening to the last document's end.
    appendItem(quotetion1Items_,
               platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(end - start)}, Quote1);
    currentIndex_ = end;
    return true;
}

platform::Range RubyFormatParser::scanHereDocument()
{
    const int64_t opening = currentIndex_;
    if (currentCharStatic() != u'<' || getNextOneChar() != u'<')
        return {};
    currentIndex_ += 2;
    std::u16string label;
    std::u16string token;
    const char16_t quote = currentCharStatic();
    if (quote == u'"' || quote == u'\'') {
        const platform::Range quoted = scanQuoteWithChar(quote, false);
        token = currentRange(quoted);
        // No label inside, or a quote the line end cut short.
        if (token.size() < 3 || token.back() != quote)
            return {};
        label = token.substr(1, token.size() - 2);
    } else {
        const int64_t from = currentIndex_;
        while (currentIndex_ < lastIndex_ && !isDeliterChar())
            ++currentIndex_;
        label = token = currentRange(
            platform::Range{static_cast<uint64_t>(from), static_cast<uint64_t>(currentIndex_ - from)});
        if (label.empty())
            return {};
    }
    currentIndex_ = opening;
    const platform::Range document = scanMultilineComment(u"<<" + token, u"\n" + label);
    if (document.length == 0)
        return {};
    currentIndex_ = opening + 2 + static_cast<int64_t>(token.size());
    return document;
}
