#pragma once
// Perl: besides the syntax file's signs, the end of the code ("__END__"),
// regular expressions (m/.../, s/.../, qr/.../, =~ /.../), here-documents
// with a three-letter label, documentation blocks ("=pod" ... "=cut") and
// "=> q{...}" strings.

#include "syntax/CodeFormatParser.h"

class PerlFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "perl.stx"; }
    int32_t defaultAccessoryType() const override { return 26; }
    bool scanOtherPattern() override;

private:
    bool scanEndWord();
    bool scanRegularExpression();
    bool scanHereDocument();
    bool scanEqualForms();
};
