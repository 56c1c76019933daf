/*
 * Turns a page scan into lines that tests can compare. scanPage runs the factory's scanner for an
 * extension over a whole text, and pageItems keeps the recorded item lines that do not start with
 * "embedded". embeddedScanners gives each embedded scanner's format and visible range, and
 * elementTree flattens elements, their attributes and attribute values by indentation. The
 * parameterised test compares the first two against a PageSample.
 */
#include "PageScan.h"

#include "ScannerFixture.h"
#include "syntax/CodeFactory.h"

namespace syntaxtest {

std::unique_ptr<CodeFormatParser> scanPage(const std::string& extension, const std::u16string& text)
{
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension(extension);
    parser->parserValueWithTextStorage(storageOf(text), 0, static_cast<int64_t>(text.size()));
    return parser;
}

std::vector<std::string> pageItems(const CodeFormatParser& parser)
{
    std::vector<std::string> own;
    // itemsOf returns its lines by value, so each kept line is moved out, not copied.
    for (std::string& line : itemsOf(parser))
        if (!line.starts_with("embedded"))
            own.push_back(std::move(line));
    return own;
}

std::vector<std::string> embeddedScanners(const CodeFormatParser& parser)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < parser.embeddedParserCount(); ++i) {
        // embeddedParser returns an owning pointer, kept only for the length of this line's build.
        const std::unique_ptr<CodeFormatParser> embedded = parser.embeddedParser(i);
        lines.push_back(embedded->formatType() + " " + platform::toString(embedded->visibleRange()));
    }
    return lines;
}

std::vector<std::string> elementTree(const CodeFormatParser& parser)
{
    std::vector<std::string> lines;
    const auto line = [](const CodeElement& element) {
        return std::to_string(element.type()) + " " + platform::toString(element.range()) + " " +
               platform::toString(element.fullRange());
    };
    for (const auto& element : parser.elementItems()) {
        lines.push_back(line(*element));
        for (const auto& attribute : element->children()) {
            lines.push_back("  " + line(*attribute));
            // Only an attribute that has a value gets the deeper line, with the value's attribute
            // flag.
            if (attribute->value())
                lines.push_back("    " + line(*attribute->value()) + " flag " +
                                std::to_string(attribute->value()->attributeFlag()));
        }
    }
    return lines;
}


// Runs once for each row of each table instantiated with PageSampleScan.
TEST_P(PageSampleScan, RecordsTheSamplesItemsAndEmbeddedScanners)
{
    const PageSample& sample = GetParam();
    const std::unique_ptr<CodeFormatParser> parser = scanPage(sample.extension, sample.text);
    EXPECT_EQ(pageItems(*parser), sample.items);
    EXPECT_EQ(embeddedScanners(*parser), sample.embedded);
}

} // namespace syntaxtest
