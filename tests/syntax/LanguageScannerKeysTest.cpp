/*
 * Checks every extension the factory maps. Each must yield its scanner class, report the extension
 * as both format type and tag, and read the named syntax file. Each must also scan built texts and
 * 64K-unit random texts without recording an item past the text's end or between the halves of a
 * surrogate pair. After painting, the characters must be unchanged. A rescan of the middle third
 * must record items only inside that third.
 */
#include "LanguageScannerSamples.h"

#include "syntax/AsmFormatParser.h"
#include "syntax/AspFormatParser.h"
#include "syntax/CFormatParser.h"
#include "syntax/CodeConfigItem.h"
#include "syntax/CodeFactory.h"
#include "syntax/CppFormatParser.h"
#include "syntax/CsFormatParser.h"
#include "syntax/CssFormatParser.h"
#include "syntax/ErlangFormatParser.h"
#include "syntax/JSFormatParser.h"
#include "syntax/JavaFormatParser.h"
#include "syntax/JsonFormatParser.h"
#include "syntax/JspFormatParser.h"
#include "syntax/ObjcFormatParser.h"
#include "syntax/PerlFormatParser.h"
#include "syntax/PhpFormatParser.h"
#include "syntax/PythonFormatParser.h"
#include "syntax/RubyFormatParser.h"
#include "syntax/ScanListing.h"
#include "syntax/SqlFormatParser.h"
#include "syntax/VbNetFormatParser.h"
#include "syntax/VbsFormatParser.h"

#include <random>
#include <typeindex>
#include <unicode/utf16.h>

#include <gtest/gtest.h>

namespace {

// One row: the extension asked for, the scanner class it must produce, and the syntax file its
// config item names.
struct Key {
    const char* key;
    std::type_index cls;
    const char* stxFile;
};

// gtest calls this to print a parameter, so a failure names the extension alone.
void PrintTo(const Key& key, std::ostream* out)
{
    *out << key.key;
}

const std::vector<Key>& languageKeys()
{
    // Several extensions share one class and file; c, h and the C++ extensions all map to
    // CppFormatParser and cpp.stx.
    static const std::vector<Key> keys = {
        {"js", typeid(JSFormatParser), "js.stx"},
        {"json", typeid(JsonFormatParser), "js.stx"},
        {"css", typeid(CssFormatParser), "css3.stx"},
        {"scss", typeid(CssFormatParser), "css3.stx"},
        {"cs", typeid(CsFormatParser), "cs.stx"},
        {"aspcore", typeid(AspFormatParser), "asp.stx"},
        {"phpcore", typeid(PhpFormatParser), "php.stx"},
        {"java", typeid(JavaFormatParser), "java.stx"},
        {"jspcore", typeid(JspFormatParser), "jsp.stx"},
        {"cpp", typeid(CppFormatParser), "cpp.stx"},
        {"hpp", typeid(CppFormatParser), "cpp.stx"},
        {"c", typeid(CppFormatParser), "cpp.stx"},
        {"cc", typeid(CppFormatParser), "cpp.stx"},
        {"cxx", typeid(CppFormatParser), "cpp.stx"},
        {"hxx", typeid(CppFormatParser), "cpp.stx"},
        {"h", typeid(CppFormatParser), "cpp.stx"},
        {"mm", typeid(ObjcFormatParser), "objc.stx"},
        {"m", typeid(ObjcFormatParser), "objc.stx"},
        {"asm", typeid(AsmFormatParser), "masm.stx"},
        {"s", typeid(AsmFormatParser), "masm.stx"},
        {"sql", typeid(SqlFormatParser), "sql.stx"},
        {"vb", typeid(VbNetFormatParser), "vbnet.stx"},
        {"vbs", typeid(VbsFormatParser), "vbscript.stx"},
        {"bas", typeid(VbsFormatParser), "vbscript.stx"},
        {"vbp", typeid(VbsFormatParser), "vbscript.stx"},
        {"frm", typeid(VbsFormatParser), "vbscript.stx"},
        {"vsh", typeid(VbsFormatParser), "vbscript.stx"},
        {"pl", typeid(PerlFormatParser), "perl.stx"},
        {"pm", typeid(PerlFormatParser), "perl.stx"},
        {"py", typeid(PythonFormatParser), "python3.stx"},
        {"rb", typeid(RubyFormatParser), "ruby.stx"},
        {"erl", typeid(ErlangFormatParser), "erlang.stx"},
    };
    return keys;
}

// Text made of the signs the language rules react to, words, line ends of
// every kind, NUL and characters outside the BMP, in random order.
std::u16string randomText(size_t units, uint32_t seed)
{
    // The pieces include comment and quote marks, heredoc starts and ends, Perl pod marks, every
    // line-end form, NUL, a full surrogate pair, lone lead and trail units and a BOM. Lone units
    // placed side by side can also form pairs.
    static const std::u16string pieces[] = {
        u"/",   u"//",   u"/*",  u"*/",   u"\"",   u"'",     u"\"\"\"", u"'''", u"<<",    u"<<<",   u"<<EOF",
        u"EOF", u"EOT;", u"=",   u"=>",   u"q{",   u"}",     u"%r{",    u"#",   u"__END__", u"=pod", u"\n=cut",
        u"\n",  u"\r\n", u"\r",  u"\\",   u" ",    u"\t",    u"int",    u"var", u"def",   u"x",     u",",
        u"(",   u";",    u"~",   u"?>",   u"<<'A'", u"\nA",  u"\U0001F600", u"\u00e9", std::u16string(1, u'\0'),
        u"\xD800", u"\xDC00", u"\xFEFF",
    };
    // A fixed seed makes each text the same on every run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::u16string text;
    // The text may end up longer than units by less than one piece.
    while (text.size() < units)
        text += pieces[pick(random)];
    return text;
}

// No item reaches outside the text or cuts a surrogate pair.
std::string badItems(const CodeFormatParser& parser, const std::u16string& text)
{
    // True when at falls between a lead and a trail unit; offsets 0 and text.size() are never
    // inside a pair.
    const auto insidePair = [&](uint64_t at) {
        return at > 0 && at < text.size() && U16_IS_LEAD(text[at - 1]) && U16_IS_TRAIL(text[at]);
    };
    std::string bad;
    for (const auto& item : ScanListing::recordedItems(parser))
        if (item.range.end() > text.size() || insidePair(item.range.location) || insidePair(item.range.end()))
            bad += ScanListing::toString(item) + "\n";
    // Each bad item adds its own line, so a failure lists all of them.
    return bad;
}

class LanguageKey : public ::testing::TestWithParam<Key> {};

TEST_P(LanguageKey, YieldsItsClassLookUpKeyAndFile)
{
    const Key& key = GetParam();
    const auto parser = CodeFactory::singleInstance().codeFormatParserWithExtension(key.key);
    EXPECT_EQ(std::type_index(typeid(*parser)), key.cls);
    // Both format type and tag equal the extension asked for, not a name shared by the row, so
    // "hpp" reports "hpp".
    EXPECT_EQ(parser->formatType(), key.key);
    EXPECT_EQ(parser->extTag(), key.key);
    ASSERT_NE(parser->codeConfigItem(), nullptr);
    EXPECT_EQ(parser->codeConfigItem()->stxFilePath(), key.stxFile);
    // The file was found and read: it has signs and words.
    EXPECT_FALSE(parser->stxParser()->formatInfo().empty());
}

TEST_P(LanguageKey, ScansAndPaintsAnyTextWithoutFault)
{
    const std::vector<std::u16string> texts = {
        u"",
        u"\U0001F600",
        u"x = '\U0001F600' /\U0001F600/ <<\U0001F600\n",
        u"a = 1;\r\n/* b */\r\n// c\r\n\"d\"\r\n<<EOF\r\nx\r\nEOF\r\n=pod\r\n=cut\r\n",
        randomText(64 * 1024, 7),
        randomText(64 * 1024, 8),
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        const std::u16string& text = texts[i];
        const auto parser = syntaxtest::scanWithExtension(GetParam().key, text);
        EXPECT_EQ(badItems(*parser, text), "");
        parser->addAttributesToTextStorage();
        // Painting changes attributes only, never the characters.
        EXPECT_EQ(parser->textStorage()->string(), text);
        // A sub-range: nothing outside it.
        const int64_t from = static_cast<int64_t>(text.size() / 3);
        const int64_t to = static_cast<int64_t>(2 * text.size() / 3);
        parser->parserValueWithTextStorage(parser->textStorage(), from, to);
        for (const auto& item : ScanListing::recordedItems(*parser))
            EXPECT_TRUE(item.range.location >= static_cast<uint64_t>(from) &&
                        item.range.end() <= static_cast<uint64_t>(to))
                << ScanListing::toString(item);
    }
}

// Each instance is named after its extension.
INSTANTIATE_TEST_SUITE_P(Factory, LanguageKey, ::testing::ValuesIn(languageKeys()),
                         [](const ::testing::TestParamInfo<Key>& info) { return std::string(info.param.key); });

} // namespace
