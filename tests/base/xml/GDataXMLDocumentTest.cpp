// Parsing, kinds, names, text and serialisation of the XML model.

#include <algorithm>

#include <gtest/gtest.h>

#include "base/xml/GDataXMLDocument.h"
#include "base/xml/XMLStringCache.h"

namespace {

using Kind = GDataXMLNodeKind;

TEST(GDataXMLNames, LocalNameAndPrefixSplitAtTheFirstColon)
{
    struct Case {
        std::optional<std::string> name, local, prefix;
    };
    // Names are split at the first colon, so "a:b:c" gives prefix "a" and local name "b:c". When
    // nothing follows the colon, the local name is the whole name. A leading colon gives an empty
    // prefix, no colon gives no prefix, and a null name gives null for both.
    const Case cases[] = {
        {"a:b:c", "b:c", "a"},
        {"a:", "a:", "a"},
        {"abc", "abc", std::nullopt},
        {":x", "x", ""},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(nil)"));
        EXPECT_EQ(GDataXMLNode::localNameForName(c.name), c.local);
        EXPECT_EQ(GDataXMLNode::prefixForName(c.name), c.prefix);
    }
}

TEST(XMLStringCache, HashIsDjb2In64BitsAndEqualBytesShareOneString)
{
    // djb2 starts at 5381 and computes hash * 33 + byte for each byte, in 64-bit unsigned
    // arithmetic.
    EXPECT_EQ(XMLStringCache::keyHash(""), 5381u);
    EXPECT_EQ(XMLStringCache::keyHash("a"), 5381u * 33 + 'a');
    // Long enough to wrap around 64 bits; high bytes count as unsigned.
    EXPECT_EQ(XMLStringCache::keyHash("abcdefghijklmnopqrstuvwxyz"), 0xfb589926ea11b604u);
    EXPECT_EQ(XMLStringCache::keyHash("\xff"), 5381u * 33 + 255);

    XMLStringCache cache;
    // stringFor returns a reference to the cached string. Equal content built another way gives
    // the same address, different content gets its own string, and size counts the distinct
    // strings.
    const std::string& first = cache.stringFor("item");
    EXPECT_EQ(&cache.stringFor(std::string("it") + "em"), &first);
    EXPECT_NE(&cache.stringFor("items"), &first);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(GDataXMLDocument, DropsBlankTextAndReadsCDATAAsText)
{
    // Whitespace-only text between elements is dropped, so <a/> is the only child, and
    // childAtIndex past the end returns nullptr.
    auto doc = GDataXMLDocument::documentWithXMLString("<r> <a/> </r>", nullptr);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->rootElement()->childCount(), 1u);
    EXPECT_EQ(doc->rootElement()->childAtIndex(0)->name(), "a");
    EXPECT_EQ(doc->rootElement()->childAtIndex(1), nullptr);

    // A CDATA section comes back as a Text node whose value is its raw content.
    auto cdata = GDataXMLDocument::documentWithXMLString("<r><![CDATA[x < y]]></r>", nullptr);
    ASSERT_TRUE(cdata);
    auto text = cdata->rootElement()->childAtIndex(0);
    EXPECT_EQ(text->kind(), Kind::Text);
    EXPECT_EQ(text->stringValue(), "x < y");
}

TEST(GDataXMLDocument, MalformedTextGivesNoDocumentAndAnError)
{
    // The inputs are an empty text, an unclosed element, a mismatched end tag and text without
    // markup.
    for (const char* text : {"", "<r>", "<r></s>", "no markup"}) {
        SCOPED_TRACE(text);
        platform::Error error;
        // libxml2's message goes into the error, never to the terminal.
        testing::internal::CaptureStderr();
        EXPECT_EQ(GDataXMLDocument::documentWithXMLString(text, &error), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // A failed parse reports the node error domain and code -1.
        EXPECT_EQ(error.domain(), GDataXMLNode::ErrorDomain);
        EXPECT_EQ(error.code(), -1);
        EXPECT_FALSE(error.localizedDescription().empty());
        // elementWithXMLString refuses the same inputs.
        EXPECT_EQ(GDataXMLElement::elementWithXMLString(text, nullptr), nullptr);
    }
}

TEST(GDataXMLDocument, EntityBombIsRefused)
{
    // lol1 holds ten &lol; and each lolN holds ten references to lolN-1, so &lol9; would expand to
    // 10^9 copies of "lol".
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        std::string ref = "&lol" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += ref;
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + body + "\">\n";
    }
    bomb += "]>\n<lolz>&lol9;</lolz>\n";
    platform::Error error;
    EXPECT_EQ(GDataXMLDocument::documentWithXMLString(bomb, &error), nullptr);
    EXPECT_EQ(error.code(), -1);
    EXPECT_FALSE(error.localizedDescription().empty());
}

TEST(GDataXMLDocument, InternalDTDIsWalkedThroughChildren)
{
    const char* text = "<!DOCTYPE r [\n"
                       "<!ELEMENT r (#PCDATA)>\n"
                       "<!ATTLIST r id CDATA #IMPLIED>\n"
                       "<!ENTITY e \"value\">\n"
                       "<!NOTATION n SYSTEM \"viewer\">\n"
                       "]>\n<r id=\"1\">&e;<!--c--><?pi data?></r>";
    auto doc = GDataXMLDocument::documentWithXMLString(text, nullptr);
    ASSERT_TRUE(doc);
    // XPath "/" selects the document node itself.
    auto top = doc->nodesForXPath("/", nullptr);
    ASSERT_TRUE(top && top->size() == 1);
    auto documentNode = top->front();
    EXPECT_EQ(documentNode->kind(), Kind::Document);
    EXPECT_EQ(documentNode->URI(), std::nullopt);

    std::vector<Kind> kinds;
    // Breadth-first walk over every descendant, taking nodes from the front of the queue.
    std::vector<GDataXMLNode::Ptr> pending = documentNode->children();
    while (!pending.empty()) {
        auto node = pending.front();
        pending.erase(pending.begin());
        kinds.push_back(node->kind());
        // Reading every answer of a declaration must be safe.
        (void)node->name();
        (void)node->localName();
        EXPECT_EQ(node->URI(), std::nullopt);
        EXPECT_EQ(node->prefix(), "");
        EXPECT_TRUE(node->XMLString().has_value());
        (void)node->stringValue();
        (void)node->description();
        // Children of an entity declaration are not queued.
        if (node->kind() != Kind::EntityDeclaration)
            for (auto& child : node->children())
                pending.push_back(child);
    }
    // Each listed kind must appear at least once in the walk.
    for (Kind expected : {Kind::DTD, Kind::ElementDeclaration, Kind::AttributeDeclaration,
                          Kind::EntityDeclaration, Kind::Element, Kind::Comment, Kind::ProcessingInstruction})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), expected), kinds.end()) << static_cast<int>(expected);

    // The DTD is the document's first child and is named after the root element.
    auto dtd = documentNode->childAtIndex(0);
    EXPECT_EQ(dtd->kind(), Kind::DTD);
    EXPECT_EQ(dtd->name(), "r");
    EXPECT_NE(dtd->XMLString()->find("<!ENTITY e"), std::string::npos);
}

TEST(GDataXMLNode, SetStringValueStoresTextLiterally)
{
    // The values include characters XML must escape, a four-byte UTF-8 character and text that is
    // already escaped.
    const std::string values[] = {"Tom & Jerry <x>", "&", "<", "\xF0\x9F\x98\x80 smile", "&amp;"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        auto element = GDataXMLNode::elementWithName("e");
        // The text is stored as given and escaped only when serialised, so reparsing gives back
        // the same value, "&amp;" included.
        element->setStringValue(value);
        EXPECT_EQ(element->stringValue(), value);
        auto reparsed = GDataXMLElement::elementWithXMLString(*element->XMLString(), nullptr);
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(reparsed->stringValue(), value);

        auto attribute = GDataXMLNode::attributeWithNameStringValue("a", "old");
        attribute->setStringValue(value);
        EXPECT_EQ(attribute->stringValue(), value);
        element->addAttribute(attribute);
        EXPECT_EQ(element->attributeForName("a")->stringValue(), value);

        auto text = GDataXMLNode::textWithStringValue("old");
        text->setStringValue(value);
        EXPECT_EQ(text->stringValue(), value);
    }
    auto untouched = GDataXMLNode::elementWithNameStringValue("e", "keep");
    // Passing std::nullopt leaves the existing value in place.
    untouched->setStringValue(std::nullopt);
    EXPECT_EQ(untouched->stringValue(), "keep");
}

TEST(GDataXMLNode, CreatedNodesHaveTheirKindsNamesAndText)
{
    auto element = GDataXMLNode::elementWithNameStringValue("e", "v");
    EXPECT_EQ(element->kind(), Kind::Element);
    EXPECT_EQ(element->XMLString(), "<e>v</e>");
    // The created element reports that it should free its node; the text child under it does not.
    EXPECT_TRUE(element->shouldFreeXMLNode());
    EXPECT_FALSE(element->children().front()->shouldFreeXMLNode());

    auto attribute = GDataXMLNode::attributeWithNameStringValue("a", "1");
    EXPECT_EQ(attribute->kind(), Kind::Attribute);
    EXPECT_EQ(attribute->XMLString(), "a=\"1\"");

    auto ns = GDataXMLNode::namespaceWithNameStringValue("p", "urn:p");
    EXPECT_EQ(ns->kind(), Kind::Namespace);
    EXPECT_EQ(ns->name(), "p");
    EXPECT_EQ(ns->stringValue(), "urn:p");
    EXPECT_EQ(ns->XMLString(), "xmlns:p=\"urn:p\"");
    EXPECT_EQ(ns->childCount(), 0u);
    EXPECT_TRUE(ns->children().empty());
    ns->setStringValue("urn:q");
    EXPECT_EQ(ns->stringValue(), "urn:q");
    EXPECT_EQ(GDataXMLNode::namespaceWithNameStringValue("", "urn:d")->name(), "");

    // The name shows the URI in braces in place of the prefix.
    EXPECT_EQ(GDataXMLNode::elementWithNameURI("p:item", "urn:u")->name(), "{urn:u}:item");
    // Borrowing a null node gives a null result.
    auto none = GDataXMLNode::nodeBorrowingXMLNode(nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(GDataXMLDocument, SerialisesWithVersionAndEncodingAndRebuildsFromARoot)
{
    auto root = GDataXMLElement::elementWithXMLString("<r a=\"1\"><c>t</c></r>", nullptr);
    ASSERT_TRUE(root);
    auto doc = GDataXMLDocument::documentWithRootElement(*root);
    doc->setVersion("1.1");
    doc->setCharacterEncoding("UTF-8");
    std::string data = doc->XMLData().value();
    // rfind at position 0 checks that the data starts with the declaration.
    EXPECT_EQ(data.rfind("<?xml version=\"1.1\" encoding=\"UTF-8\"?>", 0), 0u) << data;
    EXPECT_NE(data.find("<r a=\"1\"><c>t</c></r>"), std::string::npos);
    doc->setCharacterEncoding(std::nullopt);
    // With no encoding set, the declaration leaves out the encoding attribute.
    EXPECT_EQ(doc->XMLData()->find("encoding"), std::string::npos);

    auto again = GDataXMLDocument::documentWithData(data, nullptr);
    ASSERT_TRUE(again);
    // Reparsing the serialised data gives a root element that serialises the same way.
    EXPECT_EQ(again->rootElement()->XMLString(), root->XMLString());
}

} // namespace
