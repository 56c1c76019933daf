/*
 * Element operations on the wrapped libxml2 node: parsing text into a standalone element, listing
 * and looking up children, attributes and namespace declarations, and grafting copies of other
 * nodes in. Each mutator first drops the cached name, children and attributes through
 * releaseCachedValues, then changes the tree. Where it grafts, it then runs fixUpNamespacesForNode
 * on the new node with this element as the scope, so names in braced or prefixed form are moved
 * onto declarations in scope. Lookups take either a qualified name or a local name plus URI, and
 * the URI forms also match names still in the "{URI}:local" form.
 */
#include "base/xml/GDataXMLElement.h"

#include "base/xml/GDataXMLDocument.h"
#include "base/xml/XMLTreeOwner.h"

namespace {

const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Builds the placeholder form that the URI factories store, for example uri "u" and name "a:b"
// give "{u}:b", so that nodes not yet repaired can still be matched.
std::string bracedName(const std::string& uri, const std::string& localName)
{
    return "{" + uri + "}:" + *GDataXMLNode::localNameForName(localName);
}

} // namespace

GDataXMLElement::ElementPtr GDataXMLElement::elementWithXMLString(const std::string& text, platform::Error* error)
{
    xmlDocPtr doc = GDataXMLDocument::parse(text, error);
    if (!doc)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // Deep copy of the root, so the element outlives the parsed document, which is freed on the
    // next line.
    xmlNodePtr copy = root ? xmlCopyNode(root, 1) : nullptr;
    xmlFreeDoc(doc);
    if (!copy) {
        if (error)
            *error = platform::Error(ErrorDomain, -1, "no root element");
        return nullptr;
    }
    // The copy has no parent, so adopt makes the returned wrapper the owner of the whole copied
    // subtree.
    return std::static_pointer_cast<GDataXMLElement>(adopt(copy));
}

std::vector<GDataXMLNode::Ptr> GDataXMLElement::namespaces() const
{
    std::vector<Ptr> result;
    if (!node_)
        return result;
    // Only the declarations on this element itself are listed, not inherited ones; a record with
    // the "xml" prefix is skipped, and so is any record for which wrapInTree gives no wrapper.
    for (xmlNsPtr ns = node_->nsDef; ns; ns = ns->next)
        if (!xmlStrEqual(ns->prefix, BAD_CAST "xml"))
            if (Ptr wrapper = wrapInTree(reinterpret_cast<xmlNodePtr>(ns)))
                result.push_back(std::move(wrapper));
    return result;
}

void GDataXMLElement::addChild(const Ptr& child)
{
    if (!node_ || !child || !child->XMLNode())
        return;
    // An attribute wrapper is sent to addAttribute, because attributes go on the properties list
    // and not among the children.
    if (child->kind() == GDataXMLNodeKind::Attribute) {
        addAttribute(child);
        return;
    }
    // Namespace records, documents and DTDs are silently refused, since none of them can be a
    // child element's content.
    switch (child->XMLNode()->type) {
    case XML_NAMESPACE_DECL:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DTD_NODE:
        return;
    default:
        break;
    }
    // Cleared before the tree changes, so a later children() call is rebuilt and includes the new
    // node.
    releaseCachedValues();
    xmlNodePtr copy = child->XMLNodeCopy();
    if (!copy)
        return;
    // Text beside text is merged into the last child and the copy freed:
    // the repair works on the node that stays.
    xmlNodePtr added = xmlAddChild(node_, copy);
    // On failure xmlAddChild leaves the copy unlinked, so it is freed here to avoid a leak.
    if (!added) {
        xmlFreeNode(copy);
        return;
    }
    fixUpNamespacesForNode(added, node_);
}

void GDataXMLElement::removeChild(const Ptr& child)
{
    // Only a direct child of this element is removed; any other node, or a namespace record,
    // leaves the tree unchanged.
    if (!node_ || !child || !child->XMLNode() || child->XMLNode()->type == XML_NAMESPACE_DECL
        || child->XMLNode()->parent != node_)
        return;
    releaseCachedValues();
    xmlNodePtr removed = child->XMLNode();
    xmlUnlinkNode(removed);
    // With no owner, the tree is borrowed; the child wrapper then takes ownership of the unlinked
    // subtree, which now has no parent.
    if (!owner())
        child->setShouldFreeXMLNode(true);
    else if (wrappersInSubtree(removed) == 1)
        child->setOwner(XMLTreeOwner::ofDetached(removed, owner()));
    else
        owner()->keepDetached(removed);
}

std::vector<GDataXMLElement::ElementPtr> GDataXMLElement::elementsForName(const std::string& name) const
{
    std::vector<ElementPtr> result;
    if (!node_)
        return result;
    // A prefix that resolves in scope turns the search into a URI search, so "a:item" also matches
    // children that declare the same URI under another prefix; an unknown prefix falls back to
    // comparing names.
    if (std::optional<std::string> prefix = prefixForName(name)) {
        if (xmlNsPtr ns = xmlSearchNs(node_->doc, node_, xml(*prefix)))
            return elementsForLocalNameURI(*localNameForName(name),
                                           reinterpret_cast<const char*>(ns->href));
    }
    // The fallback compares the whole qualified name, so "item" matches only unprefixed children.
    for (const Ptr& child : children())
        if (child->kind() == GDataXMLNodeKind::Element && child->name() == name)
            result.push_back(std::static_pointer_cast<GDataXMLElement>(child));
    return result;
}

std::vector<GDataXMLElement::ElementPtr> GDataXMLElement::elementsForLocalNameURI(const std::string& localName,
                                                                                  const std::string& uri) const
{
    std::vector<ElementPtr> result;
    if (!node_ || !node_->children)
        return result;
    // The declaration is resolved from this element's scope; with none in scope, children can only
    // match by the braced placeholder name.
    xmlNsPtr expectedNs = xmlSearchNsByHref(node_->doc, node_, xml(uri));
    std::string expectedName = expectedNs ? localName : bracedName(uri, localName);
    for (const Ptr& child : children()) {
        xmlNodePtr node = child->XMLNode();
        if (node->type != XML_ELEMENT_NODE)
            continue;
        xmlNsPtr ns = expectedNs;
        std::string name = expectedName;
        // A child with its own declarations may rebind the URI, so the expected record and name
        // are worked out again from that child.
        if (node->nsDef) {
            xmlNsPtr found = xmlSearchNsByHref(node->doc, node, xml(uri));
            if (found != expectedNs) {
                ns = found;
                name = found ? localName : bracedName(uri, localName);
            }
        }
        // Records are compared by pointer, so a match needs both the same resolved declaration and
        // the same stored name.
        if (node->ns == ns && xmlStrEqual(node->name, xml(name)))
            result.push_back(std::static_pointer_cast<GDataXMLElement>(child));
    }
    return result;
}

std::vector<GDataXMLNode::Ptr> GDataXMLElement::attributes() const
{
    // The list is built once and kept until releaseCachedValues; repeated calls return the same
    // wrapper objects, which attributeForXMLNode relies on when it matches by node pointer.
    if (!cachedAttributes_) {
        std::vector<Ptr> wrappers;
        if (node_ && node_->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next)
                if (Ptr wrapper = wrapInTree(reinterpret_cast<xmlNodePtr>(attribute)))
                    wrappers.push_back(std::move(wrapper));
        cachedAttributes_ = std::move(wrappers);
    }
    return *cachedAttributes_;
}

void GDataXMLElement::addAttribute(const Ptr& attribute)
{
    if (!node_ || !attribute || !attribute->XMLNode() || attribute->XMLNode()->type != XML_ATTRIBUTE_NODE)
        return;
    releaseCachedValues();
    auto* given = reinterpret_cast<xmlAttrPtr>(attribute->XMLNode());
    // An attribute with the same local name and namespace is never replaced: the call does
    // nothing.
    if (xmlHasNsProp(node_, given->name, given->ns ? given->ns->href : nullptr))
        return;
    xmlNsPtr ns = nullptr;
    if (given->ns) {
        // An in-scope declaration of the URI is reused whatever its prefix, and only if none
        // exists is the given prefix declared on this element.
        ns = xmlSearchNsByHref(node_->doc, node_, given->ns->href);
        if (!ns)
            ns = xmlNewNs(node_, given->ns->href, given->ns->prefix);
    }
    // Only the value is taken from the given attribute; a new attribute is built, and the caller's
    // node stays outside this tree.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(given));
    xmlAttrPtr added = xmlNewNsProp(node_, ns, given->name, value);
    xmlFree(value);
    if (added)
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(added), node_);
}

GDataXMLNode::Ptr GDataXMLElement::attributeForXMLNode(xmlAttrPtr attribute) const
{
    if (!attribute)
        return nullptr;
    for (const Ptr& wrapper : attributes())
        if (wrapper->XMLNode() == reinterpret_cast<xmlNodePtr>(attribute))
            return wrapper;
    return nullptr;
}

GDataXMLNode::Ptr GDataXMLElement::attributeForName(const std::string& name) const
{
    if (!node_)
        return nullptr;
    // The whole given name is tried first, so an attribute stored unprefixed under a name
    // containing a colon is still found.
    xmlAttrPtr found = xmlHasProp(node_, xml(name));
    if (!found) {
        const xmlChar* uri = nullptr;
        if (std::optional<std::string> prefix = prefixForName(name))
            if (xmlNsPtr ns = xmlSearchNs(node_->doc, node_, xml(*prefix)))
                uri = ns->href;
        // With an unknown or missing prefix, uri stays null and the local name is matched only
        // among attributes with no namespace.
        found = xmlHasNsProp(node_, xml(*localNameForName(name)), uri);
    }
    return attributeForXMLNode(found);
}

GDataXMLNode::Ptr GDataXMLElement::attributeForLocalNameURI(const std::string& localName,
                                                            const std::string& uri) const
{
    if (!node_)
        return nullptr;
    xmlAttrPtr found = xmlHasNsProp(node_, xml(localName), xml(uri));
    // Falls back to the braced placeholder, which an attribute made by
    // attributeWithNameURIStringValue keeps until it is repaired.
    if (!found)
        found = xmlHasNsProp(node_, xml(bracedName(uri, localName)), nullptr);
    return attributeForXMLNode(found);
}

std::optional<std::string> GDataXMLElement::resolvePrefixForNamespaceURI(const std::string& uri) const
{
    if (!node_)
        return std::nullopt;
    xmlNsPtr ns = xmlSearchNsByHref(node_->doc, node_, xml(uri));
    if (!ns)
        return std::nullopt;
    // A default declaration has a null prefix and yields "".
    return ns->prefix ? stringFromXMLString(ns->prefix).value_or("") : std::string();
}
