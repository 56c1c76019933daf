#pragma once
// SQL: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class SqlFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "sql.stx"; }
    int32_t defaultAccessoryType() const override { return 21; }
};
