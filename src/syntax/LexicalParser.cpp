/*
 * Bounds-checked reads for the cursor: reads test the index against both lastIndex and the text
 * length, and answer 0 or an empty string outside them.
 */
#include "syntax/LexicalParser.h"

bool LexicalParser::isCanContinue(int64_t index) const
{
    // Both limits apply: with lastIndex 10 on a 6-unit text, index 5 is the last readable one.
    return index >= 0 && index < lastIndex_ && static_cast<uint64_t>(index) < text_.size();
}

char16_t LexicalParser::currentChar()
{
    if (!isCanContinue())
        return 0;
    // The unit returned is the one at the old position.
    return text_[static_cast<size_t>(currentIndex_++)];
}

char16_t LexicalParser::currentCharStatic(int64_t index) const
{
    return isCanContinue(index) ? text_[static_cast<size_t>(index)] : 0;
}

char16_t LexicalParser::currentCharStatic(std::u16string_view string, int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= string.size())
        return 0;
    return string[static_cast<size_t>(index)];
}

std::u16string LexicalParser::currentString()
{
    if (!isCanContinue())
        return {};
    return std::u16string(1, currentChar());
}

std::u16string LexicalParser::currentStringStatic() const
{
    if (!isCanContinue())
        return {};
    return std::u16string(1, currentCharStatic());
}

std::u16string LexicalParser::currentStringStatic(std::u16string_view string, int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= string.size())
        return {};
    return std::u16string(1, string[static_cast<size_t>(index)]);
}

std::u16string LexicalParser::currentRange(platform::Range range, std::u16string_view source)
{
    // Clipping first keeps substr inside source.
    const platform::Range inside = platform::clipped(range, source.size());
    return std::u16string(source.substr(static_cast<size_t>(inside.location), static_cast<size_t>(inside.length)));
}
