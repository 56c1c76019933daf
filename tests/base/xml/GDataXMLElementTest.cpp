// Trees built and changed through the XML model: grafting, removal, namespace
// repair, XPath, copies and equality.

#include <set>

#include <gtest/gtest.h>

#include "base/xml/GDataXMLDocument.h"

namespace {

using Kind = GDataXMLNodeKind;

// Parses text into an element that belongs to no document; a failed parse is reported with the
// text that failed, and the empty pointer is still returned to the caller.
std::shared_ptr<GDataXMLElement> parse(const std::string& text)
{
    auto element = GDataXMLElement::elementWithXMLString(text, nullptr);
    EXPECT_TRUE(element) << text;
    return element;
}

// The grafted node asks for prefix p, but the parent already binds q to the same URI. The tree's
// node therefore takes q:item, and lookups by URI and by that qualified name both find it.
TEST(GDataXMLElement, GraftedBracedNameTakesTheNamespaceInScope)
{
    auto parent = parse("<r xmlns:q=\"urn:u\"/>");
    auto item = GDataXMLNode::elementWithNameURI("p:item", "urn:u");
    parent->addChild(item);
    // addChild puts a node of its own into the tree, so the grafted element is read back from the
    // parent and not from item.
    auto added = parent->childAtIndex(0);
    EXPECT_EQ(added->qualifiedName(), "q:item");
    EXPECT_EQ(added->URI(), "urn:u");
    EXPECT_EQ(added->prefix(), "q");
    EXPECT_EQ(added->localName(), "item");
    // The caller's node stays outside the tree.
    EXPECT_EQ(item->name(), "{urn:u}:item");
    EXPECT_EQ(parent->elementsForLocalNameURI("item", "urn:u").size(), 1u);
    EXPECT_EQ(parent->elementsForName("q:item").size(), 1u);
}

// No declaration for either URI is in scope here, so grafting has to add one for the child and one
// for the attribute.
TEST(GDataXMLElement, GraftedBracedNameWithoutNamespaceInScopeDeclaresOne)
{
    auto parent = parse("<r/>");
    parent->addChild(GDataXMLNode::elementWithNameURI("item", "urn:u"));
    parent->addAttribute(GDataXMLNode::attributeWithNameURIStringValue("a", "urn:v", "1"));
    std::string text = *parent->XMLString();
    // A brace in the output would mean a URI placeholder was written out instead of a declared
    // prefix.
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
    // The reparse succeeds and resolves both URIs only if every prefix the text uses is declared
    // in it.
    auto reparsed = GDataXMLDocument::documentWithXMLString(text, nullptr);
    ASSERT_TRUE(reparsed) << text;
    EXPECT_EQ(reparsed->rootElement()->childAtIndex(0)->URI(), "urn:u");
    EXPECT_EQ(reparsed->rootElement()->attributeForLocalNameURI("a", "urn:v")->stringValue(), "1");
}

// The child declares p for the same URI the parent already declares, so grafting drops the child's
// copy of the declaration.
TEST(GDataXMLElement, GraftingDropsADuplicateDeclarationAndRepointsItsUsers)
{
    auto parent = parse("<r xmlns:p=\"urn:p\"/>");
    auto child = parse("<p:c xmlns:p=\"urn:p\"><p:d p:a=\"1\"/></p:c>");
    parent->addChild(child);
    auto added = std::static_pointer_cast<GDataXMLElement>(parent->childAtIndex(0));
    EXPECT_TRUE(added->namespaces().empty());
    // The parent has one declaration, so the head of its nsDef list is the p record. The element,
    // its grandchild and the attribute must all point at that record once their own record is
    // gone.
    EXPECT_EQ(added->XMLNode()->ns, parent->XMLNode()->nsDef);
    auto grandChild = std::static_pointer_cast<GDataXMLElement>(added->childAtIndex(0));
    EXPECT_EQ(grandChild->XMLNode()->ns, parent->XMLNode()->nsDef);
    EXPECT_EQ(grandChild->attributeForLocalNameURI("a", "urn:p")->XMLNode()->ns, parent->XMLNode()->nsDef);
    // The serialised tree shows the result: one xmlns:p, on r only.
    EXPECT_EQ(*parent->XMLString(), "<r xmlns:p=\"urn:p\"><p:c><p:d p:a=\"1\"/></p:c></r>");
}

// Text added beside text is merged into that text rather than kept as a second child. The node the
// caller passed keeps its own value.
TEST(GDataXMLElement, AddChildMergesTextBesideText)
{
    auto element = GDataXMLNode::elementWithNameStringValue("e", "ab");
    auto text = GDataXMLNode::textWithStringValue("cd");
    element->addChild(text);
    ASSERT_EQ(element->childCount(), 1u);
    EXPECT_EQ(element->stringValue(), "abcd");
    EXPECT_EQ(text->stringValue(), "cd");
    // Once an element sits between them, adding the same text node again gives a separate third
    // child.
    element->addChild(GDataXMLNode::elementWithName("x"));
    element->addChild(text);
    EXPECT_EQ(element->childCount(), 3u);
    EXPECT_EQ(element->XMLString(), "<e>abcd<x/>cd</e>");
}

// A removed child whose subtree nobody else looks into is freed with its
// wrapper; one with wrappers taken before the removal lives with the tree.
// Either way every wrapper stays usable whatever goes first.
struct RemovalCase {
    // When true, the document is released before the removed subtree is used.
    bool releaseDocumentFirst;
    // When true, a wrapper for b exists before a is removed. This decides whether a's wrapper owns
    // the detached node (see the check at 99).
    bool grandChildTakenBefore;
};

// Removes a from the root, checks that removal is idempotent, then uses a and b after the root is
// dropped and, in some cases, the document too.
void removeThenUse(RemovalCase c)
{
    auto doc = GDataXMLDocument::documentWithXMLString("<r><a x=\"1\"><b>text</b></a><c/></r>", nullptr);
    ASSERT_TRUE(doc);
    auto root = doc->rootElement();
    auto a = std::static_pointer_cast<GDataXMLElement>(root->childAtIndex(0));
    GDataXMLNode::Ptr b = c.grandChildTakenBefore ? a->childAtIndex(0) : nullptr;
    root->removeChild(a);
    EXPECT_EQ(root->childCount(), 1u);
    EXPECT_EQ(root->XMLString(), "<r><c/></r>");
    root->removeChild(a); // no longer a child: nothing happens
    // c has no children, so whatever childAtIndex yields for the missing index must be ignored by
    // removeChild.
    root->removeChild(root->childAtIndex(0)->childAtIndex(0)); // nothing there
    // Only when no grandchild wrapper was taken does a's wrapper free the detached subtree itself.
    EXPECT_EQ(a->shouldFreeXMLNode(), !c.grandChildTakenBefore);
    root.reset();
    if (c.releaseDocumentFirst)
        doc.reset();
    // In the cases without an earlier wrapper, b is taken only now, after the removal and possibly
    // after the document is gone.
    if (!b)
        b = a->childAtIndex(0);
    EXPECT_EQ(a->XMLString(), "<a x=\"1\"><b>text</b></a>");
    EXPECT_EQ(a->attributeForName("x")->stringValue(), "1");
    EXPECT_EQ(b->stringValue(), "text");
    a.reset();
    // b must stay readable after a's wrapper, the one that may have freed the subtree, is
    // destroyed.
    EXPECT_EQ(b->name(), "b");
    b.reset();
    // When the document was kept, the tree left behind is unchanged by all of the above.
    if (doc) {
        EXPECT_EQ(doc->rootElement()->XMLString(), "<r><c/></r>");
    }
}

// Runs all four orders. The trace reads, for example, "10" for releasing the document first
// without an early grandchild wrapper.
TEST(GDataXMLElement, RemovedChildStaysUsableInEveryReleaseOrder)
{
    for (bool documentFirst : {true, false})
        for (bool grandChild : {true, false}) {
            SCOPED_TRACE(std::to_string(documentFirst) + std::to_string(grandChild));
            removeThenUse({documentFirst, grandChild});
        }
}

// Wrappers taken from a document's children, and from an element parsed on its own, are used after
// both go out of scope at the closing brace.
TEST(GDataXMLElement, BorrowedWrappersOutliveTheirDocumentAndConsumingNode)
{
    std::vector<GDataXMLNode::Ptr> kept;
    {
        auto doc = GDataXMLDocument::documentWithXMLString("<r><a>1</a></r>", nullptr);
        kept = doc->rootElement()->children();
        auto element = parse("<e><f/></e>");
        kept.push_back(element->childAtIndex(0));
    }
    EXPECT_EQ(kept[0]->stringValue(), "1");
    EXPECT_EQ(kept[1]->name(), "f");
}

TEST(GDataXMLElement, ConsumingRefusesANodeThatHasAParent)
{
    auto element = parse("<e><f/></e>");
    // Only a node with no parent can be consumed; a node still inside a tree is refused.
    EXPECT_EQ(GDataXMLNode::nodeConsumingXMLNode(element->childAtIndex(0)->XMLNode()), nullptr);
    // XMLNodeCopy returns a parentless copy, which the consuming wrapper then owns and frees.
    xmlNodePtr loose = element->childAtIndex(0)->XMLNodeCopy();
    auto owner = GDataXMLNode::nodeConsumingXMLNode(loose);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->shouldFreeXMLNode());
    EXPECT_EQ(owner->kind(), Kind::Element);
}

// setNamespaces replaces the declaration list but keeps any old record that something still uses.
TEST(GDataXMLElement, SetNamespacesKeepsUsersOnLiveDeclarations)
{
    auto root = parse("<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:z=\"urn:z\"><a:c b:x=\"1\"/></r>");
    root->setNamespaces({GDataXMLNode::namespaceWithNameStringValue("a", "urn:a"),
                         GDataXMLNode::namespaceWithNameStringValue("n", "urn:n")});
    // a is replaced by the new record, b stays because the attribute uses
    // it, z is unused and goes.
    std::vector<std::string> prefixes;
    for (auto& ns : root->namespaces())
        prefixes.push_back(*ns->name());
    // The given records come first, in the order they were given, followed by b, which is kept for
    // the attribute.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"a", "n", "b"}));
    auto child = std::static_pointer_cast<GDataXMLElement>(root->childAtIndex(0));
    EXPECT_EQ(child->qualifiedName(), "a:c");
    EXPECT_EQ(child->attributeForName("b:x")->URI(), "urn:b");
    // Reparsing the output shows that every prefix still in use is declared.
    auto reparsed = GDataXMLElement::elementWithXMLString(*root->XMLString(), nullptr);
    ASSERT_TRUE(reparsed) << *root->XMLString();
    EXPECT_EQ(reparsed->childAtIndex(0)->URI(), "urn:a");
}

TEST(GDataXMLElement, NamespacesLeaveOutTheXmlPrefix)
{
    auto onlyXml = parse("<r xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>");
    // The built-in xml prefix never appears among the declarations, even when it is declared
    // explicitly.
    EXPECT_TRUE(onlyXml->namespaces().empty());
    auto root = parse("<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"/>");
    root->addNamespace(GDataXMLNode::namespaceWithNameStringValue("q", "urn:q"));
    // Three declarations: the default one, p, and the added q.
    EXPECT_EQ(root->namespaces().size(), 3u);
    // The default namespace resolves to the empty prefix, and a URI with no declaration resolves
    // to nullopt.
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:d"), "");
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:q"), "q");
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:none"), std::nullopt);
}

TEST(GDataXMLElement, AttributesAreFoundByNameAndByURI)
{
    auto root = parse("<r xmlns:p=\"urn:p\" plain=\"1\" p:ns=\"2\"/>");
    EXPECT_EQ(root->attributes().size(), 2u);
    EXPECT_EQ(root->attributeForName("plain")->stringValue(), "1");
    EXPECT_EQ(root->attributeForName("p:ns")->stringValue(), "2");
    EXPECT_EQ(root->attributeForLocalNameURI("ns", "urn:p")->stringValue(), "2");
    EXPECT_EQ(root->attributeForName("missing"), nullptr);
    // An attribute of a name already present is not added again.
    root->addAttribute(GDataXMLNode::attributeWithNameStringValue("plain", "other"));
    EXPECT_EQ(root->attributes().size(), 2u);
    EXPECT_EQ(root->attributeForName("plain")->stringValue(), "1");
}

TEST(GDataXMLElement, ElementsForNameFollowsChildDeclarations)
{
    auto root = parse("<r xmlns:p=\"urn:p\"><p:i/><i/><q:i xmlns:q=\"urn:p\"/><p:i xmlns:p=\"urn:other\"/></r>");
    EXPECT_EQ(root->elementsForName("i").size(), 1u);
    // p:i and q:i both bind urn:p. The last p:i redeclares p as urn:other, so it is left out.
    EXPECT_EQ(root->elementsForLocalNameURI("i", "urn:p").size(), 2u);
    EXPECT_EQ(root->elementsForName("p:i").size(), 2u);
    EXPECT_TRUE(root->elementsForName("none").empty());
}

TEST(GDataXMLXPath, QueriesWithDefaultNamespaceAndGivenPrefixes)
{
    auto doc = GDataXMLDocument::documentWithXMLString(
        "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\"><i>1</i><x:i>2</x:i><i>3</i></r>", nullptr);
    ASSERT_TRUE(doc);
    // The default namespace is reached through the prefix _def_ns.
    auto defaults = doc->nodesForXPath("//_def_ns:i", nullptr);
    ASSERT_TRUE(defaults);
    ASSERT_EQ(defaults->size(), 2u);
    EXPECT_EQ((*defaults)[1]->stringValue(), "3");

    GDataXMLNode::Namespaces given{{"y", "urn:x"}};
    // This overload takes a prefix map, which binds y to urn:x only for this query.
    auto prefixed = doc->nodesForXPath("//y:i", &given, nullptr);
    ASSERT_TRUE(prefixed && prefixed->size() == 1);
    EXPECT_EQ(prefixed->front()->stringValue(), "2");

    auto counted = doc->nodesForXPath("count(//*)", nullptr);
    ASSERT_TRUE(counted);
    // A query whose result is not a node set succeeds with an empty list rather than nullopt.
    EXPECT_TRUE(counted->empty());

    // The text says which expression failed and whether it did not parse.
    const struct {
        const char* xpath;
        const char* said;
    } failures[] = {
        {"//[", "XPath expression \"//[\" is malformed"},
        {"//i[@a='1]", "XPath expression \"//i[@a='1]\" is malformed"},
        {"//nowhere:i", "XPath expression \"//nowhere:i\" cannot be evaluated"},
    };
    for (const auto& f : failures) {
        platform::Error error;
        // Failures must come back only through the error; nothing may be printed to stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(doc->nodesForXPath(f.xpath, &error), std::nullopt) << f.xpath;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << f.xpath;
        EXPECT_EQ(error.domain(), GDataXMLNode::ErrorDomain) << f.xpath;
        EXPECT_NE(error.code(), 0) << f.xpath;
        // rfind with position 0 checks that the description begins with the expected text.
        EXPECT_EQ(error.localizedDescription().rfind(f.said, 0), 0u) << error.localizedDescription();
    }
}

TEST(GDataXMLXPath, NamespaceNodesOutliveTheirQuery)
{
    auto doc = GDataXMLDocument::documentWithXMLString("<r xmlns:a=\"urn:a\"><c xmlns:b=\"urn:b\"/></r>", nullptr);
    auto found = doc->nodesForXPath("//namespace::*", nullptr);
    ASSERT_TRUE(found);
    std::set<std::string> uris;
    for (auto& node : *found) {
        EXPECT_EQ(node->kind(), Kind::Namespace);
        uris.insert(*node->stringValue());
    }
    EXPECT_TRUE(uris.count("urn:a") && uris.count("urn:b"));
    doc.reset();
    // The namespace nodes found by the query stay usable after the document is released.
    EXPECT_EQ(found->front()->kind(), Kind::Namespace);
}

TEST(GDataXMLXPath, NodeOutsideADocumentIsQueriedAndLeftOutside)
{
    auto element = parse("<e><f>1</f><f>2</f></e>");
    auto inner = element->childAtIndex(1);
    // The query starts from the second f and climbs to a parent that belongs to no document.
    auto found = inner->nodesForXPath("../f", nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2u);
    // After the query, neither node has gained a document and the element has gained no parent.
    EXPECT_EQ(element->XMLNode()->doc, nullptr);
    EXPECT_EQ(inner->XMLNode()->doc, nullptr);
    EXPECT_EQ(element->XMLNode()->parent, nullptr);

    platform::Error error;
    auto attribute = GDataXMLNode::attributeWithNameStringValue("a", "1");
    // An attribute that belongs to no element cannot be queried. It fails with code -1 and the
    // description "invalid node".
    EXPECT_EQ(attribute->nodesForXPath(".", &error), std::nullopt);
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(error.localizedDescription(), "invalid node");
}

TEST(GDataXMLNode, CopiesAreIndependentAndEqualityIgnoresChildren)
{
    auto original = parse("<e a=\"1\"><f>x</f></e>");
    auto copied = std::static_pointer_cast<GDataXMLElement>(original->copy());
    ASSERT_TRUE(copied);
    // The copy holds a separate node that it owns, so changes to it, such as the child added next,
    // leave the original alone.
    EXPECT_NE(copied->XMLNode(), original->XMLNode());
    EXPECT_TRUE(copied->shouldFreeXMLNode());
    copied->addChild(GDataXMLNode::elementWithName("g"));
    EXPECT_EQ(original->childCount(), 1u);

    auto first = parse("<e><f/></e>");
    auto second = parse("<e><g>text</g></e>");
    // Two e elements with different children compare equal, while differently named children do
    // not. An e without children is not equal to one with a child.
    EXPECT_TRUE(first->isEqual(second.get()));
    EXPECT_FALSE(first->childAtIndex(0)->isEqual(second->childAtIndex(0).get()));
    EXPECT_FALSE(first->isEqual(parse("<e/>").get()));
    EXPECT_FALSE(first->isEqual(nullptr));
    EXPECT_TRUE(first->childAtIndex(0)->isEqual(first->childAtIndex(0).get()));
    // The hash does not tell these nodes apart: an element and a text node hash the same here.
    EXPECT_EQ(first->hash(), GDataXMLNode::textWithStringValue("t")->hash());
    EXPECT_EQ(GDataXMLNode::namespaceWithNameStringValue("p", "urn:p")->copy()->stringValue(), "urn:p");
    EXPECT_EQ(GDataXMLNode::attributeWithNameStringValue("a", "v")->copy()->XMLString(), "a=\"v\"");
}

TEST(GDataXMLElement, ManyNodesMoveBetweenTwoDocuments)
{
    std::string text = "<from xmlns:p=\"urn:p\">";
    for (int i = 0; i < 10000; ++i)
        text += "<p:n i=\"" + std::to_string(i) + "\">v</p:n>";
    text += "</from>";
    auto from = GDataXMLDocument::documentWithXMLString(text, nullptr);
    auto to = GDataXMLDocument::documentWithXMLString("<to xmlns:q=\"urn:p\"/>", nullptr);
    ASSERT_TRUE(from && to);
    auto source = from->rootElement();
    auto target = to->rootElement();
    // children() returns a snapshot that the loop keeps alive, so removing from source does not
    // disturb the iteration.
    for (auto& child : source->children()) {
        target->addChild(child);
        source->removeChild(child);
    }
    // Each child was grafted as a copy and then removed, so the source ends up empty.
    EXPECT_EQ(source->childCount(), 0u);
    // Releasing the source document and its root shows that the moved nodes no longer depend on
    // either.
    from.reset();
    source.reset();
    GDataXMLNode::Namespaces q{{"q", "urn:p"}};
    // The target declares q for urn:p. Looking the nodes up through q checks their URI, whatever
    // prefix they carry.
    auto moved = to->nodesForXPath("//q:n", &q, nullptr);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->size(), 10000u);
    // The copy brings its own declaration: only one of the same prefix is merged.
    EXPECT_EQ(moved->back()->URI(), "urn:p");
    EXPECT_EQ(std::static_pointer_cast<GDataXMLElement>(moved->back())->attributeForName("i")->stringValue(), "9999");
}

} // namespace
