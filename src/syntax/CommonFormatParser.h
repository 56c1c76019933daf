#pragma once
// The scanner of languages without rules of their own: it scans by whatever
// syntax file its factory row names.

#include "syntax/CodeFormatParser.h"

class CommonFormatParser : public CodeFormatParser {
};
