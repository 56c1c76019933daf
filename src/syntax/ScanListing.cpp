/*
 * Flattens a scanner's result lists: collect walks the lists in a fixed order, naming each item by
 * its list, and descends into each embedded scanner under an "embedded<i>/" prefix. recordedItems
 * then sorts everything by start.
 */
#include "syntax/ScanListing.h"

#include "syntax/CodeFormatParser.h"

#include <algorithm>

namespace ScanListing {

namespace {

void collect(const CodeFormatParser& parser, const std::string& prefix, std::vector<Item>& items)
{
    const auto add = [&](const std::string& name, const CodeRangeList& list) {
        for (const auto& item : list)
            items.push_back(Item{prefix + name, item->range()});
    };
    add("lineComment1", parser.lineComment1Items());
    add("lineComment2", parser.lineComment2Items());
    add("multilineComment1", parser.multilineComment1Items());
    add("multilineComment2", parser.multilineComment2Items());
    add("quotetion1", parser.quotetion1Items());
    add("quotetion2", parser.quotetion2Items());
    // Each keyword group gets a name from its index: keywords0, keywords1 and so on.
    for (size_t group = 0; group < parser.keywordsItems().size(); ++group)
        add("keywords" + std::to_string(group), parser.keywordsItems()[group]);
    add("attributes", parser.attributesItems());
    add("otherPattern", parser.otherPatternItems());
    // Nested scanners stack their prefixes, as in "embedded0/embedded1/quotetion1"; an empty
    // answer from embeddedParser is skipped.
    for (size_t i = 0; i < parser.embeddedParserCount(); ++i)
        if (const std::unique_ptr<CodeFormatParser> embedded = parser.embeddedParser(i))
            collect(*embedded, prefix + "embedded" + std::to_string(i) + "/", items);
}

} // namespace

std::vector<Item> recordedItems(const CodeFormatParser& parser)
{
    std::vector<Item> items;
    collect(parser, "", items);
    // stable_sort keeps collection order among items that share a start, so equal starts always
    // list in the same order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.range.location < b.range.location; });
    return items;
}

std::string toString(const Item& item)
{
    return item.list + " " + std::to_string(item.range.location) + " " + std::to_string(item.range.length);
}

} // namespace ScanListing
