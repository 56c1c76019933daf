#include "syntax/OtherTextFileFormatParser.h"

#include <algorithm>

void OtherTextFileFormatParser::parserValueWithTextStorage(std::shared_ptr<platform::TextStorage> storage,
                                                           int64_t start, int64_t end)
{
    // The base scan over an empty range: the same storage, clamped range
    // and fresh (empty) lists, without reading a character.
    CodeFormatParser::parserValueWithTextStorage(std::move(storage), start, start);
    lastIndex_ = std::clamp<int64_t>(end, originIndex_, textLength_);
}
