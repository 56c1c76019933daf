/*
 * Tests how a CodeElement tree answers lookups over the text its ranges point into. The tree is a
 * start tag, its attribute names as children, and each name's value. Lookups go by attribute name,
 * by name and value, and by range. Other tests check that parent links are kept or cleared as
 * children and values are replaced, removed or released. Tag builds these trees from a markup
 * string, finding each piece by searching forward in the text.
 */
#include "syntax/CodeElement.h"

#include <gtest/gtest.h>

namespace {

// The range of the first occurrence of piece at or after from; for example rangeOf(u"<a
// rel='next'>", u"'next'") is {7, 6}. The tests pass only pieces that occur.
platform::Range rangeOf(const std::u16string& text, const std::u16string& piece, size_t from = 0)
{
    return platform::Range{text.find(piece, from), piece.size()};
}

// A start tag built as a markup scanner would: name, then attributes with
// their values (a value piece of "" leaves the attribute without one).
struct Tag {
    std::u16string text;
    std::shared_ptr<CodeElement> element;

    Tag(std::u16string markup, const std::u16string& name,
        const std::vector<std::pair<std::u16string, std::u16string>>& attributes)
        : text(std::move(markup))
    {
        // The tag's name is searched from the start; in "<a HREF=...>" the name "a" is found at 1.
        element = CodeElement::instanceWithRange(rangeOf(text, name), CodeElement::StartTag);
        // Each search starts past the previous piece, so a repeated name, such as the two
        // "checked" attributes, finds its own occurrence.
        size_t from = 0;
        for (const auto& [attributeName, value] : attributes) {
            const platform::Range nameRange = rangeOf(text, attributeName, from);
            from = nameRange.end();
            auto attribute = CodeElement::instanceWithRange(nameRange, CodeElement::AttributeName);
            // An empty value piece leaves the attribute without a value element, as a bare
            // "checked" is written.
            if (!value.empty()) {
                const platform::Range valueRange = rangeOf(text, value, from);
                from = valueRange.end();
                attribute->setValue(CodeElement::instanceWithRange(valueRange, CodeElement::AttributeValue));
            }
            element->addChild(attribute);
        }
    }
};

// "href" also matches "HREF", so only the first attribute is looked at and "y.html" is never
// found. Its value matches "X.HTML" without regard to case. The range {9, 6} covers x.html inside
// the quotes: the opening quote is at 8.
TEST(CodeElement, OnlyTheFirstAttributeOfAMatchingNameIsExamined)
{
    const Tag tag(u"<a HREF=\"x.html\" href=\"y.html\">", u"a", {{u"HREF", u"\"x.html\""}, {u"href", u"\"y.html\""}});
    EXPECT_EQ(tag.element->findRangeWithAttriNameAndValue(u"href", u"y.html", tag.text), platform::Range{});
    EXPECT_EQ(tag.element->findRangeWithAttriNameAndValue(u"href", u"X.HTML", tag.text), (platform::Range{9, 6}));
}

TEST(CodeElement, QuotedValueMatchesOnceItsEntitiesAreReplaced)
{
    // The single-quoted value begins at 9, so the range {10, 7} covers a&amp;b as written; the
    // comparison is made after &amp; becomes "&".
    const Tag tag(u"<a title='a&amp;b'>", u"a", {{u"title", u"'a&amp;b'"}});
    EXPECT_EQ(tag.element->findRangeWithAttriNameAndValue(u"TITLE", u"a&b", tag.text), (platform::Range{10, 7}));
}

TEST(CodeElement, TwoCharacterValueIsComparedUnchanged)
{
    // The two quotes sit at 9 and 10. A two-character value is not stripped of its quotes, so ""
    // does not match, while the whole quoted value does, at {9, 2}.
    const Tag tag(u"<a title=\"\">", u"a", {{u"title", u"\"\""}});
    EXPECT_EQ(tag.element->findRangeWithAttriNameAndValue(u"title", u"", tag.text), platform::Range{});
    EXPECT_EQ(tag.element->findRangeWithAttriNameAndValue(u"title", u"\"\"", tag.text), (platform::Range{9, 2}));
}

TEST(CodeElement, ValueLookupStopsAtTheFirstAttributeOfTheName)
{
    // The first "checked" has no value, and the lookup stops there, giving nothing rather than
    // "on". The unquoted id=x gives "x", and an absent name gives nothing.
    const Tag tag(u"<input checked checked=\"on\" id=x>", u"input",
                  {{u"checked", u""}, {u"checked", u"\"on\""}, {u"id", u"x"}});
    EXPECT_EQ(tag.element->findValueWithAttributeName(u"CHECKED", tag.text), std::nullopt);
    EXPECT_EQ(tag.element->findValueWithAttributeName(u"id", tag.text), u"x");
    EXPECT_EQ(tag.element->findValueWithAttributeName(u"name", tag.text), std::nullopt);
}

TEST(CodeElement, AttributeComparesItsValueWholeOrWithoutItsQuotes)
{
    // In "<a rel='next'>" the quoted value is {7, 6}. Matching the whole value returns that range;
    // matching without quotes returns {8, 4}. Name and value both match regardless of case.
    const Tag tag(u"<a rel='next'>", u"a", {{u"rel", u"'next'"}});
    const CodeElement& rel = *tag.element->children().front();
    EXPECT_EQ(rel.findRangeWithAttriNameAndValueInAttribute(u"REL", u"'next'", tag.text), (platform::Range{7, 6}));
    EXPECT_EQ(rel.findRangeWithAttriNameAndValueInAttribute(u"rel", u"NEXT", tag.text), (platform::Range{8, 4}));
    EXPECT_EQ(rel.findRangeWithAttriNameAndValueInAttribute(u"href", u"next", tag.text), platform::Range{});
    EXPECT_EQ(rel.findRangeWithAttriNameAndValueInAttribute(u"rel", u"prev", tag.text), platform::Range{});
}

TEST(CodeElement, RangeLookupsCoverBothEnds)
{
    // The src value is at {9, 7} and ends at 16: a range at 11 is inside it, an empty range at 16
    // still counts, and {16, 1} runs past it. The tag's own range is the name "img", {1, 3}, so
    // {4, 0} sits at its end. alt is a child; {10, 3} falls inside src's value; the "<" at 0
    // belongs to no element.
    const Tag tag(u"<img src=\"p.png\" alt=x>", u"img", {{u"src", u"\"p.png\""}, {u"alt", u"x"}});
    const platform::Range src = rangeOf(tag.text, u"\"p.png\"");
    EXPECT_EQ(tag.element->findValueWithAttributeRange(platform::Range{src.location + 2, 1}, tag.text), u"src");
    EXPECT_EQ(tag.element->findValueWithAttributeRange(platform::Range{src.end(), 0}, tag.text), u"src");
    EXPECT_EQ(tag.element->findValueWithAttributeRange(platform::Range{src.end(), 1}, tag.text), std::nullopt);

    // Receiver first, then a child, then a child's value; an empty range at
    // an element's end still counts as inside it.
    EXPECT_EQ(tag.element->findElementByRange(platform::Range{4, 0}), tag.element.get());
    const auto& alt = tag.element->children()[1];
    EXPECT_EQ(tag.element->findElementByRange(alt->range()), alt.get());
    EXPECT_EQ(tag.element->findElementByRange(platform::Range{src.location + 1, 3}),
              tag.element->children()[0]->value().get());
    EXPECT_EQ(tag.element->findElementByRange(platform::Range{0, 1}), nullptr);
}

TEST(CodeElement, ReadsOutsideTheTextFindNothing)
{
    // The attribute's ranges, at 50 and 60, lie beyond this 7-character text.
    const std::u16string text = u"<a b=c>";
    auto element = CodeElement::instanceWithRange({1, 1}, CodeElement::StartTag);
    auto attribute = CodeElement::instanceWithRange({50, 1}, CodeElement::AttributeName);
    attribute->setValue(CodeElement::instanceWithRange({60, 5}, CodeElement::AttributeValue));
    element->addChild(attribute);
    EXPECT_EQ(element->findValueWithAttributeName(u"b", text), std::nullopt);
    // With its name read outside the text, the attribute matches only the empty name, and its
    // value comes back as an empty string rather than nothing.
    EXPECT_EQ(element->findValueWithAttributeName(u"", text), u"");
    EXPECT_EQ(element->findRangeWithAttriNameAndValue(u"b", u"c", text), platform::Range{});
}

TEST(CodeElement, ParentsAreClearedWhenOwnersLetGo)
{
    auto tag = CodeElement::instanceWithRange({1, 1}, CodeElement::StartTag);
    // The full range stays empty until setFullRange is called.
    EXPECT_EQ(tag->fullRange(), platform::Range{});
    auto attribute = CodeElement::instanceWithRange({3, 1}, CodeElement::AttributeName);
    auto first = CodeElement::instanceWithRange({5, 1}, CodeElement::AttributeValue);
    auto second = CodeElement::instanceWithRange({5, 2}, CodeElement::AttributeValue);
    tag->addChild(attribute);
    EXPECT_EQ(attribute->parent(), tag.get());

    attribute->setValue(first);
    EXPECT_EQ(first->parent(), attribute.get());
    // Replacing the value clears the previous value's parent link.
    attribute->setValue(second);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(second->parent(), attribute.get());

    tag->removeLastObject();
    EXPECT_TRUE(tag->children().empty());
    EXPECT_EQ(attribute->parent(), nullptr);
    // A second removal on a tag with no children must do no harm.
    tag->removeLastObject();

    tag->addChild(attribute);
    // The attribute holds no owner link to the tag: releasing the tag's only owner destroys it and
    // clears the attribute's parent. In the same way, releasing the attribute clears its value's
    // parent.
    tag.reset();
    EXPECT_EQ(attribute->parent(), nullptr);
    attribute.reset();
    EXPECT_EQ(second->parent(), nullptr);
}

TEST(CodeElement, DescriptionShowsBothRanges)
{
    auto element = CodeElement::instanceWithRange({5, 3}, CodeElement::EndTag);
    element->setFullRange({3, 7});
    const std::string text = element->description();
    // rfind at 0 is a starts-with test: the description opens with the element's address in hex.
    EXPECT_EQ(text.rfind("<CodeElement:0x", 0), 0u) << text;
    EXPECT_NE(text.find(">Range:{5, 3},FullRange:{3, 7}"), std::string::npos) << text;
}

} // namespace
