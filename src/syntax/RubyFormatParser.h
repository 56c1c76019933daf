#pragma once
// Ruby: besides the syntax file's signs, regular-expression literals
// ("/.../" where an expression starts, "%r{...}") and here-documents, one or
// several opened on one line ("<<EOS", "<<'EOS'", "<<A, <<B").

#include "syntax/CodeFormatParser.h"

class RubyFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "ruby.stx"; }
    int32_t defaultAccessoryType() const override { return 28; }
    bool scanOtherPattern() override;

private:
    bool scanRegularExpression();
    bool scanHereDocuments();
    // One "<<" opening at the position and its document: the document's
    // range, the position just after the opening token. The zero range when
    // there is none.
    platform::Range scanHereDocument();
};
