/*
 * Runs a table of short samples, each showing one behaviour of a language's scanner, through the
 * factory's scanner for its extension, and checks their probes with failedProbes. samples() builds
 * the table once in a function-local static. gtest's ValuesIn turns each row into one test, named
 * by the sample's name. A failing sample reports its failed probes, followed by the full list of
 * recorded items, so the expectation can be compared with what the scan really did.
 */
#include "LanguageScannerSamples.h"

#include "syntax/CodeFactory.h"
#include "syntax/CodeFormatParser.h"

#include <gtest/gtest.h>

using syntaxtest::Probe;
using syntaxtest::Sample;

namespace {

// Kinds of the recorded items: 2 block comment 1, 4 quote 1, 6 a
// language's own pattern.
const std::vector<Sample>& samples()
{
    // A probe with nth 1 names the second occurrence, so js_division_between_names checks the
    // slashes at 6 and 10 and expects neither to be covered. In these samples, Ruby and Perl
    // regular expressions are expected in quotetion1 with kind 6 while JavaScript ones go to
    // otherPattern, here documents are expected in quotetion1 with kind 4, and Python's triple
    // quotes move between quote and comment lists depending on a preceding "=".
    // php_ten_units_are_enough and php_nine_units_are_not mark the boundary: "<<<ABCABC;" is 10
    // units and "<<<ABCAB;" is 9.
    static const std::vector<Sample> table = {
        // JavaScript: a "/" opens a literal only where an expression starts.
        {"js_division_between_names", "js", u"x = a / b / c;", {{u"/", ""}, {u"/", "", 1}}},
        {"js_literal_after_equals", "js", u"x = /ab+c/.test(s);", {{u"/ab+c/", "otherPattern:6"}}},
        {"js_escaped_slash_inside", "js", u"f(/a\\/b/)", {{u"/a\\/b/", "otherPattern"}}},
        {"js_literal_at_the_start", "js", u"/^a/.test(s)", {{u"/^a/", "otherPattern"}}},
        {"js_literal_after_a_line_end", "js", u"x = y\n  /re/g", {{u"/re/", "otherPattern"}}},
        {"js_literal_after_a_CR_LF", "js", u"x = y\r\n/re/g", {{u"/re/", "otherPattern"}}},
        {"js_both_branches", "js", u"a = b ? /x/ : /y/", {{u"/x/", "otherPattern"}, {u"/y/", "otherPattern"}}},
        {"js_division_after_a_bracket", "js", u"n = (a) / 2 / 3", {{u"/", ""}}},
        {"js_literal_cut_at_the_line_end", "js", u"x = /abc\nvar y", {{u"/abc", "otherPattern"}, {u"var", "keywords0"}}},
        {"js_slashes_in_a_string", "js", u"s = '/not/'", {{u"'/not/'", "quotetion2"}}},
        {"js_slashes_in_a_comment", "js", u"// a /b/ c\nreturn", {{u"// a /b/ c\n", "lineComment1"}, {u"return", "keywords0"}}},
        {"js_block_comment_then_literal", "js", u"/* c */ x = /y/", {{u"/* c */", "multilineComment1"}, {u"/y/", "otherPattern"}}},
        {"js_words_and_quotes", "js", u"var s = \"q\" + 'it';", {{u"var", "keywords0"}, {u"\"q\"", "quotetion1"}, {u"'it'", "quotetion2"}}},
        {"js_literal_after_a_non_BMP_string", "js", u"f('\U0001F600', /a/)", {{u"'\U0001F600'", "quotetion2"}, {u"/a/", "otherPattern"}}},

        // JSON: JavaScript's signs, no words, no literals.
        {"json_signs_without_words", "json", u"{\"a\": true, \"b\": [null, 1 / 2]} // c",
         {{u"\"a\"", "quotetion1"}, {u"true", ""}, {u"null", ""}, {u"/", ""}, {u"// c", "lineComment1"}}},

        // C and C++.
        {"cpp_words_comments_quotes", "cpp", u"#include <a.h>\nint main() { return 0; } /* c */ // d\n'x'",
         {{u"int", "keywords0"}, {u"return", "keywords0"}, {u"/* c */", "multilineComment1"},
          {u"// d\n", "lineComment1"}, {u"'x'", "quotetion2"}}},
        {"h_is_cpp", "h", u"class A; // c", {{u"class", "keywords0"}, {u"// c", "lineComment1"}}},

        // Ruby.
        {"rb_division", "rb", u"x = a/b", {{u"/", ""}}},
        {"rb_literal_before_match", "rb", u"if /abc/ =~ s", {{u"/abc/", "quotetion1:6"}, {u"if", "keywords0"}}},
        {"rb_literal_after_a_word", "rb", u"puts /x/", {{u"/x/", "quotetion1:6"}}},
        {"rb_literal_after_match", "rb", u"s =~ /a b/", {{u"/a b/", "quotetion1:6"}}},
        // A private-use character whose low unit reads as "=" is no opener.
        {"rb_non_BMP_symbol_before_a_slash", "rb", u"x = \U000F003D /a/", {{u"/a/", ""}}},
        {"rb_non_BMP_letter_before_a_slash", "rb", u"x = \U0001D400 /a/", {{u"/a/", "quotetion1:6"}}},
        {"rb_percent_r_ends_at_the_first_brace", "rb", u"r = %r{a}b}", {{u"%r{a}", "quotetion1:6"}, {u"b}", ""}}},
        {"rb_two_here_documents_of_one_line", "rb", u"f(<<A, <<B)\none\nA\ntwo\nB\nputs 1",
         {{u"<<A, <<B)\none\nA\ntwo\nB", "quotetion1:4"}, {u"puts", "keywords1"}}},
        {"rb_quoted_label", "rb", u"s = <<'EOS'\n#{x}\nEOS\nend", {{u"<<'EOS'\n#{x}\nEOS", "quotetion1:4"}, {u"end", "keywords0"}}},
        {"rb_CR_LF_here_document", "rb", u"s = <<EOS\r\nx\r\nEOS\r\n", {{u"<<EOS\r\nx\r\nEOS", "quotetion1:4"}}},
        {"rb_shift_is_no_here_document", "rb", u"arr << x", {{u"<<", ""}}},
        {"rb_here_document_never_closed", "rb", u"s = <<EOS\nx\n# c", {{u"<<", ""}, {u"# c", "lineComment1"}}},
        {"rb_begin_end_comment", "rb", u"=begin\nnote\n=end\ndef f", {{u"=begin\nnote\n=end", "multilineComment1"}, {u"def", "keywords0"}}},

        // Perl.
        {"pl_end_word_takes_the_rest", "pl", u"print 1;\n__END__\nmy $x = 'y';",
         {{u"__END__\nmy $x = 'y';", "multilineComment1:2"}, {u"print", "keywords1"}}},
        {"pl_documentation_block", "pl", u"=pod\ntext\n=cut\nmy $x;", {{u"=pod\ntext\n=cut", "multilineComment1:2"}, {u"my", "keywords0"}}},
        {"pl_documentation_at_a_CR_LF", "pl", u"1;\r\n=head1 A\r\n=cut\r\n", {{u"=head1 A\r\n=cut", "multilineComment1"}}},
        {"pl_documentation_without_cut", "pl", u"1;\n=head1 A\nmy $x;", {{u"=head1 A\nmy $x;", "multilineComment1"}}},
        {"pl_equals_after_a_digit_or_name", "pl", u"$a = 0= 1; %h = (x=>1);", {{u"=", ""}, {u"=", "", 1}, {u"=>", ""}}},
        {"pl_arrow_keeps_the_quote", "pl", u"my %h = (a => 'x');", {{u"'x'", "quotetion2"}, {u"=>", ""}}},
        {"pl_arrow_q_brace", "pl", u"my %h = (a => q{x y});", {{u"{x y}", "quotetion1:4"}}},
        {"pl_here_document", "pl", u"print <<EOF;\nhello\nEOF\nmy $x;", {{u"<<EOF;\nhello\nEOF", "quotetion1:4"}, {u"my", "keywords0"}}},
        {"pl_quoted_here_document", "pl", u"print <<\"END\";\nx\nEND\n", {{u"<<\"END\";\nx\nEND", "quotetion1:4"}}},
        {"pl_long_label_by_three_letters", "pl", u"print <<HTML;\n<b>\nHTML\n", {{u"<<HTML;\n<b>\nHTM", "quotetion1"}}},
        {"pl_shift_is_no_here_document", "pl", u"$x = 2 << 3;", {{u"<<", ""}}},
        {"pl_match_and_substitution", "pl", u"$x =~ /ab/; $y = m/cd/;", {{u"/ab/", "quotetion1:6"}, {u"/cd/", "quotetion1:6"}}},
        {"pl_division", "pl", u"$a / $b / 2", {{u"/", ""}, {u"/", "", 1}}},
        {"pl_comment", "pl", u"# c\nsub f", {{u"# c\n", "lineComment1"}, {u"sub", "keywords0"}}},

        // PHP code.
        {"php_here_document", "phpcore", u"$s = <<<EOT\nhello\nEOT;\necho 1;",
         {{u"<<<EOT\nhello\nEOT;", "quotetion1:4"}, {u"echo", "keywords0"}}},
        {"php_label_needs_three_letters", "phpcore", u"$s = <<<A1 \nx\nA1;\n", {{u"<<<", ""}}},
        {"php_ten_units_are_enough", "phpcore", u"<<<ABCABC;", {{u"<<<ABCABC;", "quotetion1"}}},
        {"php_nine_units_are_not", "phpcore", u"<<<ABCAB;", {{u"<<<", ""}}},
        {"php_code_ends_after_its_end_mark", "phpcore", u"echo 1; ?> echo", {{u"echo", "keywords0"}, {u"echo", "", 1}}},
        {"php_comments", "phpcore", u"// c\n# d\n/* e */", {{u"// c\n", "lineComment1"}, {u"# d\n", "lineComment2"}, {u"/* e */", "multilineComment1"}}},

        // Python: triple-quoted text is a string after "=", else documentation.
        {"py_assigned_string", "py", u"a = \"\"\"text\"\"\"", {{u"\"\"\"text\"\"\"", "quotetion1:4"}}},
        {"py_doc_string", "py", u"def f():\n    \"\"\"doc\"\"\"\n", {{u"\"\"\"doc\"\"\"", "multilineComment1:2"}, {u"def", "keywords0"}}},
        {"py_assigned_single_quotes", "py", u"b = '''t'''", {{u"'''t'''", "quotetion2:5"}}},
        {"py_doc_single_quotes", "py", u"class A:\n  '''d'''", {{u"'''d'''", "multilineComment2:3"}}},
        {"py_assigned_on_the_next_line", "py", u"a =\n\"\"\"x\"\"\"", {{u"\"\"\"x\"\"\"", "quotetion1"}}},
        {"py_passed_to_a_call", "py", u"f(\"\"\"x\"\"\")", {{u"\"\"\"x\"\"\"", "multilineComment1"}}},
        {"py_plain_strings", "py", u"x = \"s\" + 'q' # c\n", {{u"\"s\"", "quotetion1:4"}, {u"'q'", "quotetion2"}, {u"# c\n", "lineComment1"}}},

        // Languages scanned by their syntax file alone.
        {"cs", "cs", u"namespace A { string s = \"x\"; } // c", {{u"namespace", "keywords0"}, {u"\"x\"", "quotetion1"}, {u"// c", "lineComment1"}}},
        {"java", "java", u"public class A { /* c */ char c = 'x'; }", {{u"public", "keywords0"}, {u"/* c */", "multilineComment1"}, {u"'x'", "quotetion2"}}},
        {"jspcore", "jspcore", u"String s = \"x\"; // c\nreturn", {{u"\"x\"", "quotetion1"}, {u"// c\n", "lineComment1"}, {u"return", "keywords0"}}},
        {"css", "css", u"a { color: red; } /* c */", {{u"/* c */", "multilineComment1"}, {u"color", "keywords0"}}},
        {"sql", "sql", u"SELECT a FROM t -- c\nWHERE b = 'x'", {{u"SELECT", "keywords0"}, {u"-- c\n", "lineComment1"}, {u"'x'", "quotetion1"}}},
        {"vb", "vb", u"Dim s As String = \"x\" ' c", {{u"Dim", "keywords0"}, {u"\"x\"", "quotetion1"}, {u"' c", "lineComment1"}}},
        {"vbs", "vbs", u"Dim s : s = \"x\" ' c", {{u"Dim", "keywords0"}, {u"\"x\"", "quotetion1"}, {u"' c", "lineComment1"}}},
        {"aspcore", "aspcore", u"Dim x ' c", {{u"Dim", "keywords0"}, {u"' c", "lineComment1"}}},
        {"objc", "m", u"@interface A // c\n@end", {{u"// c\n", "lineComment1"}}},
        {"asm", "asm", u"mov eax, 1 ; c\n# d", {{u"mov", "keywords0"}, {u"; c\n", "lineComment1"}, {u"# d", "lineComment2"}}},
        {"erl", "erl", u"-module(a). % c\nf() -> \"x\".", {{u"% c\n", "lineComment1"}, {u"\"x\"", "quotetion1"}}},
    };
    // Returns a reference to the one static table, so ValuesIn reads the same rows every time.
    return table;
}

// Each test gets one Sample as its parameter; PrintTo in the header makes gtest print the sample's
// name instead of its bytes.
class LanguageSample : public ::testing::TestWithParam<Sample> {};

TEST_P(LanguageSample, RecordsEachPieceInItsList)
{
    // A reference into the parameter copy gtest holds for this test.
    const Sample& sample = GetParam();
    // Each sample gets a new parser from the shared factory, so no scan results carry over between
    // samples.
    const auto parser = syntaxtest::scanWithExtension(sample.extension, sample.text);
    // Comparing with "" instead of testing for emptiness puts the failure lines and the recorded
    // listing into gtest's message.
    EXPECT_EQ(syntaxtest::failedProbes(*parser, sample.text, sample.probes), "");
}

// Test names come from sample.name, so every name must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bundled, LanguageSample, ::testing::ValuesIn(samples()),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

} // namespace
