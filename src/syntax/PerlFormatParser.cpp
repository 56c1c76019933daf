/*
 * Perl's extra constructs go into the comment and quote lists. scanOtherPattern tries them in a
 * fixed order (the data marker, regular expressions, here-documents, then "=" forms), and the
 * first one that records an item wins.
 */
#include "syntax/PerlFormatParser.h"

#include "syntax/ScriptPatterns.h"

bool PerlFormatParser::scanOtherPattern()
{
    return scanEndWord() || scanRegularExpression() || scanHereDocument() || scanEqualForms();
}

bool PerlFormatParser::scanEndWord()
{
    // The marker must fit before lastIndex: rest ends there, so a marker cut short by the range
    // end does not match.
    if (currentCharStatic() != u'_' || !ScriptPatterns::rest(*this).starts_with(u"__END__"))
        return false;
    // What follows is data, not code: one comment to the end of the range.
    appendItem(multilineComment1Items_, getCurrentElseRange(), BlockComment1);
    currentIndex_ = lastIndex_;
    return true;
}

bool PerlFormatParser::scanRegularExpression()
{
    // m/.../, qr/.../, s/.../, =~ /.../ or where an expression starts.
    const platform::Range literal = ScriptPatterns::scanSlashLiteral(*this, [](char32_t visible) {
        // m, r and s stand before the "/" of m/, qr/ and s/; "~" is the end of "=~".
        return ScriptPatterns::isOpener(visible) || visible == U'm' || visible == U'r' || visible == U's' ||
               visible == U'~';
    });
    if (literal.length == 0)
        return false;
    appendItem(quotetion1Items_, literal, OtherPattern);
    return true;
}

// Only the first three letters of a label are compared, with or without
// quotes: <<EOF, <<"EOF", <<'END_TEXT'.
bool PerlFormatParser::scanHereDocument()
{
    const int64_t start = currentIndex_;
    if (currentCharStatic() != u'<' || getNextOneChar() != u'<')
        return false;
    currentIndex_ += 2;
    std::u16string token;
    std::u16string label;
    const char16_t quote = currentCharStatic();
    if (quote == u'"' || quote == u'\'') {
        token = currentRange(scanQuoteWithChar(quote, false));
        // The label must be exactly three units between the quotes: "EOF" with its quotes is 5
        // units. An unclosed quote also fails.
        if (token.size() != 5 || token.back() != quote) {
            currentIndex_ = start;
            return false;
        }
        label = token.substr(1, 3);
    } else {
        // Near the range end fewer than three units may remain; the size check below rejects them.
        label = token = std::u16string(ScriptPatterns::rest(*this).substr(0, 3));
    }
    // The position goes back to "<<" so the document scan starts at the opening token.
    currentIndex_ = start;
    if (label.size() != 3)
        return false;
    for (const char16_t c : label)
        if (!ScriptPatterns::isLetter(c))
            return false;
    const platform::Range document = scanMultilineComment(u"<<" + token, label);
    if (document.length == 0)
        return false;
    appendItem(quotetion1Items_, document, Quote1);
    return true;
}

bool PerlFormatParser::scanEqualForms()
{
    const int64_t start = currentIndex_;
    if (currentCharStatic() != u'=')
        return false;
    const char16_t before = previousOneChar();
    // An "=" with a line end or 0 before it opens a documentation block.
    if (before == 0 || before == u'\n' || before == u'\r') {
        // A documentation block: to the line "=cut", else to the range end.
        const platform::Range block = scanMultilineComment(u"=", u"\n=cut", true, nullptr);
        appendItem(multilineComment1Items_, block, BlockComment1);
        return true;
    }
    if (getNextOneChar() == u'>') {
        currentIndex_ += 2;
        skipWhiteChar();
        // The index steps onto "{", so the recorded string starts there and the "q" stays outside
        // it.
        if (currentCharStatic() == u'q' && getNextOneChar() == u'{') {
            ++currentIndex_;
            const platform::Range quoted = scanMultilineComment(u"{", u"}");
            if (quoted.length != 0) {
                appendItem(quotetion1Items_, quoted, Quote1);
                return true;
            }
        }
    }
    // Every other case, "=>" without q{ included, restores the position.
    currentIndex_ = start;
    return false;
}
