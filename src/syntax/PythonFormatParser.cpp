#include "syntax/PythonFormatParser.h"

void PythonFormatParser::addRangeToMultiline1Items(platform::Range range)
{
    if (isAssigned(range))
        appendItem(quotetion1Items_, range, Quote1);
    else
        CodeFormatParser::addRangeToMultiline1Items(range);
}

void PythonFormatParser::addRangeToMultiline2Items(platform::Range range)
{
    if (isAssigned(range))
        appendItem(quotetion2Items_, range, Quote2);
    else
        CodeFormatParser::addRangeToMultiline2Items(range);
}

// Only a text right after "=" counts as a value: one passed to a call or
// returned is still read as documentation.
bool PythonFormatParser::isAssigned(platform::Range range) const
{
    const auto isEmpty = [](char16_t c) { return emptyCharsSet()[c]; };
    return previousOneCharWithCondition(isEmpty, static_cast<int64_t>(range.location)) == u'=';
}
