/*
 * Scans a sample with the scanner the shared factory makes for an extension, then checks each
 * probe against the items ScanListing reports as recorded. failedProbes finds each probe's piece
 * in the text and checks one of three things: that no recorded item covers the piece's first unit,
 * that an item of the named list has exactly the piece's range, or also that the item's kind,
 * looked up by kindOf, equals the number after the colon. Failures are collected as text lines,
 * followed by a listing of every recorded item.
 */
#include "LanguageScannerSamples.h"

#include "syntax/CodeFactory.h"
#include "syntax/CodeRangeItem.h"
#include "syntax/ScanListing.h"

#include <algorithm>
#include <map>

namespace syntaxtest {

namespace {

// The kind of the item of a comment, quote or pattern list over the range;
// -1 when there is none.
int32_t kindOf(const CodeFormatParser& parser, const std::string& list, platform::Range range)
{
    // Only these seven list names can give a kind, so a kind check on any other list, such as
    // "keywordsN", compares against -1.
    const std::map<std::string, const CodeRangeList*> lists{
        {"lineComment1", &parser.lineComment1Items()},
        {"lineComment2", &parser.lineComment2Items()},
        {"multilineComment1", &parser.multilineComment1Items()},
        {"multilineComment2", &parser.multilineComment2Items()},
        {"quotetion1", &parser.quotetion1Items()},
        {"quotetion2", &parser.quotetion2Items()},
        {"otherPattern", &parser.otherPatternItems()},
    };
    const auto found = lists.find(list);
    if (found == lists.end())
        return -1;
    // Takes the first item whose range is exactly equal; an equal item that is not a CodeRangeItem
    // is passed over, and later items are still tried.
    for (const auto& item : *found->second)
        if (item->range() == range)
            if (const auto* rangeItem = dynamic_cast<const CodeRangeItem*>(item.get()))
                return rangeItem->type();
    return -1;
}

// One indented line per item, used only in failure reports.
std::string describe(const std::vector<ScanListing::Item>& items)
{
    std::string text;
    for (const auto& item : items)
        text += "  " + ScanListing::toString(item) + "\n";
    return text;
}

} // namespace

// The scan runs over the whole text, from 0 to its length in UTF-16 units; the returned parser
// holds the results.
std::unique_ptr<CodeFormatParser> scanWithExtension(const std::string& extension, const std::u16string& text)
{
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension(extension);
    auto storage = std::make_shared<platform::TextStorage>(text);
    parser->parserValueWithTextStorage(storage, 0, static_cast<int64_t>(text.size()));
    return parser;
}

std::string failedProbes(const CodeFormatParser& parser, const std::u16string& text,
                         const std::vector<Probe>& probes)
{
    // Listed once and shared by every probe.
    const std::vector<ScanListing::Item> items = ScanListing::recordedItems(parser);
    std::string failures;
    for (const Probe& probe : probes) {
        size_t at = text.find(probe.piece);
        // With nth 1 the search restarts one unit after the first hit: in "x = a / b / c;" the
        // first "/" is at 6 and the second at 10.
        for (int i = 0; i < probe.nth && at != std::u16string::npos; ++i)
            at = text.find(probe.piece, at + 1);
        const std::string what = "piece at " + std::to_string(at) + " expected in \"" + probe.list + "\"";
        // An empty piece would be found at 0, so it is treated as missing too; the message is
        // generic because the piece is UTF-16.
        if (at == std::u16string::npos || probe.piece.empty()) {
            failures += "a piece is missing from its sample\n";
            continue;
        }
        const platform::Range range{at, probe.piece.size()};
        // Without a colon, substr(0, npos) yields the whole list name and no kind is checked.
        const size_t colon = probe.list.find(':');
        const std::string list = probe.list.substr(0, colon);
        // Passes when no item covers the piece's first unit; later units of the piece may still be
        // covered.
        if (list.empty()) {
            const bool covered = std::any_of(items.begin(), items.end(), [&](const ScanListing::Item& item) {
                return item.range.location <= at && at < item.range.end();
            });
            if (covered)
                failures += what + "\n";
            continue;
        }
        // Matching needs both the list name and the exact range; an item that only overlaps the
        // piece counts as absent.
        if (std::find(items.begin(), items.end(), ScanListing::Item{list, range}) == items.end()) {
            failures += what + "\n";
            continue;
        }
        // kindOf runs a second time only to put the wrong kind in the message.
        if (colon != std::string::npos && kindOf(parser, list, range) != std::stoi(probe.list.substr(colon + 1)))
            failures += what + " (kind " + std::to_string(kindOf(parser, list, range)) + ")\n";
    }
    // Returns exactly "" on success, which the tests compare against.
    return failures.empty() ? failures : failures + "recorded:\n" + describe(items);
}

} // namespace syntaxtest
