/*
 * Checks that a C-like parser hands embedded regions to another scanner: once the contained type
 * is "rb", text between "<%" and "%>" and lines beginning with "%" go to embedded parsers, whose
 * items are listed under an "embeddedN/" prefix. TearDown removes the registration and reloads the
 * shared factory, so the singleton does not carry the "rb" file into later tests.
 */
#include "ScannerFixture.h"

#include "syntax/CodeFactory.h"
#include "syntax/EditorUserDefaults.h"
#include "syntax/EditorUtils.h"

#include <gtest/gtest.h>

#include <fstream>

using syntaxtest::cLikeDefinition;
using syntaxtest::itemsOf;
using syntaxtest::storageOf;

namespace {

// Embedded Ruby is scanned by the shared factory's "rb" scanner: a user
// syntax file (keywords "if" and "end") is assigned to "rb" for these tests.
class EmbeddedRuby : public testing::Test {
protected:
    void SetUp() override
    {
        const auto path = EditorUtils::fullNameForSyntaxExtension("embedded-ruby.stx");
        ASSERT_TRUE(path);
        std::ofstream(*path) << "#KEYWORD=Reserved Words\nif\nend\n";
        platform::Error error;
        ASSERT_TRUE(EditorUserDefaults::saveEditorSyntaxSettings("rb", "embedded-ruby.stx", &error))
            << error.localizedDescription();
        // The reload must follow the save so the factory's "rb" scanner reads the new file before
        // the parser that uses it is made.
        CodeFactory::singleInstance().loadCustomExtensionsSyntax();
        parser = CodeFormatParser::instanceWithStxParser(cLikeDefinition(dir));
        parser->setFormatInContainsType("rb");
    }
    void TearDown() override
    {
        EditorUserDefaults::removeEditorSyntaxWithFileName("embedded-ruby.stx");
        CodeFactory::singleInstance().loadCustomExtensionsSyntax();
    }

    testsupport::TempDir dir;
    std::unique_ptr<CodeFormatParser> parser;
};

TEST_F(EmbeddedRuby, ServerTagsAndPercentLinesGoToRubyScanners)
{
    //                  0         1         2
    //                  0123456789012345678901234567
    const auto storage = storageOf(u"int <% if %> if\n% end\nreturn");
    parser->parserValueWithTextStorage(storage, 0, 100);
    EXPECT_EQ(itemsOf(*parser), (std::vector<std::string>{"keywords0 0 3", "embedded0/keywords0 7 2", "keywords0 13 2",
                                                           "embedded1/keywords0 18 3", "keywords0 22 6"}));
    ASSERT_EQ(parser->embeddedParserCount(), 2u);
    const std::unique_ptr<CodeFormatParser> tag = parser->embeddedParser(0);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->visibleRange(), (platform::Range{6, 4}));
    EXPECT_EQ(tag->formatType(), "rb");
    EXPECT_EQ(tag->textStorage(), storage);
    EXPECT_EQ(parser->embeddedParser(1)->visibleRange(), (platform::Range{17, 4}));
    EXPECT_EQ(parser->embeddedVisibleRange(1), (platform::Range{17, 4}));
    // Index 2 lies past the two embedded parsers and yields an empty pointer.
    EXPECT_FALSE(parser->embeddedParser(2));

    // The embedded scanners paint the shared storage too.
    parser->addAttributesToTextStorage();
    EXPECT_EQ(storage->attributesAt(7).foreground, CodeFormatParser::keywordsColor());
    EXPECT_EQ(storage->attributesAt(18).foreground, CodeFormatParser::keywordsColor());
}

TEST_F(EmbeddedRuby, PercentAtTheRangeStartCountsAndUnclosedTagsAreText)
{
    // The percent at index 0 counts as a line start, and its range {1, 4} stops before the CR; the
    // "<%" at 11 never closes, so "if" at 14 stays a host keyword.
    parser->parserValueWithTextStorage(storageOf(u"% end\r\nint <% if"), 0, 100);
    EXPECT_EQ(itemsOf(*parser),
              (std::vector<std::string>{"embedded0/keywords0 2 3", "keywords0 7 3", "keywords0 14 2"}));
    EXPECT_EQ(parser->embeddedVisibleRange(0), (platform::Range{1, 4}));
}

TEST_F(EmbeddedRuby, WithoutTheContainedLanguageTagsAreText)
{
    parser->setFormatInContainsType("");
    // An empty contained type turns embedding off: "if" at 3 is host text and no embedded parser
    // is made.
    parser->parserValueWithTextStorage(storageOf(u"<% if %>"), 0, 100);
    EXPECT_EQ(itemsOf(*parser), std::vector<std::string>{"keywords0 3 2"});
    EXPECT_EQ(parser->embeddedParserCount(), 0u);
}

} // namespace
