#pragma once
// The character cursor for script text; the curly-brace defaults fit it.

#include "syntax/LexicalParser.h"

class JsLexParser : public LexicalParser {
};
