#pragma once
// Objective-C: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class ObjcFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "objc.stx"; }
    int32_t defaultAccessoryType() const override { return 20; }
};
