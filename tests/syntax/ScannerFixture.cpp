/*
 * Writes a C-like syntax definition into a temporary directory and loads it through StxParser,
 * wraps texts in shared TextStorage, and lists a scan's recorded items as strings.
 */
#include "ScannerFixture.h"

#include "syntax/ScanListing.h"

namespace syntaxtest {

std::shared_ptr<const StxParser> cLikeDefinition(const testsupport::TempDir& dir, const std::string& extra)
{
    // The two keyword groups always come after extra, so a #KEYWORD group in extra would be placed
    // before them and shift their numbers.
    const std::string text = "#QUOTATION1=\"\n"
                             "#QUOTATION2='\n"
                             "#ESCAPE=\\\n"
                             "#LINECOMMENT=//\n"
                             "#COMMENTON=/*\n"
                             "#COMMENTOFF=*/\n"
                             "#DELIMITER=(){}[];,.+-*/=<>!&|%^~?:\n"
                             "#CASE=y\n" +
                             extra +
                             "#KEYWORD=Reserved Words\n"
                             "int\n"
                             "return\n"
                             "if\n"
                             "#KEYWORD=Functions\n"
                             "printf\n";
    return StxParser::instanceWithStxFile(dir.write("c-like.stx", text));
}

std::shared_ptr<platform::TextStorage> storageOf(const std::u16string& text)
{
    return std::make_shared<platform::TextStorage>(text);
}

std::vector<std::string> itemsOf(const CodeFormatParser& parser)
{
    std::vector<std::string> lines;
    // Keeps the order ScanListing gives; the line format is ScanListing::toString's.
    for (const auto& item : ScanListing::recordedItems(parser))
        lines.push_back(ScanListing::toString(item));
    return lines;
}

} // namespace syntaxtest
