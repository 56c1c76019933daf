/*
 * Wraps libxml2 nodes in shared wrapper objects and reads names, values, children and
 * serialisations from them. Each wrapper adds one to a count kept in its node's _private field,
 * which removeChild uses to decide who owns an unlinked subtree. A wrapper's owner keeps its tree
 * alive. The factories build unlinked nodes and adopt them under an owner of their own, while
 * nodeBorrowingXMLNode wraps a node with no owner. Decoded strings go through the document's
 * string cache when the document has one. Name, children and attribute lists are cached per
 * wrapper until releaseCachedValues, which every mutator calls before changing the tree.
 */
#include "base/xml/GDataXMLNode.h"

#include <cstdio>
#include <mutex>

#include <libxml/entities.h>
#include <libxml/parser.h>

#include "base/xml/GDataXMLElement.h"
#include "base/xml/XMLStringCache.h"
#include "base/xml/XMLTreeOwner.h"

const char* const GDataXMLNode::ErrorDomain = "org.coffer.XMLDocument";

namespace {

xmlNsPtr asNamespace(xmlNodePtr node) { return reinterpret_cast<xmlNsPtr>(node); }
const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Text with the characters the content setters would read as markup escaped,
// so the node keeps exactly what was given.
void setLiteralContent(xmlNodePtr node, const std::string& value)
{
    // xmlNodeSetContent reads entity references in its input, so "&", "<" and ">" are escaped
    // first; "a&b" is then stored as the text "a&b".
    xmlChar* escaped = xmlEncodeSpecialChars(node->doc, xml(value));
    if (!escaped)
        return;
    xmlNodeSetContent(node, escaped);
    xmlFree(escaped);
}

} // namespace

void GDataXMLNode::initializeParser()
{
    static std::once_flag once;
    // Runs xmlInitParser once per process, however many threads build nodes.
    std::call_once(once, [] { xmlInitParser(); });
}

GDataXMLNode::GDataXMLNode(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner)
    : node_(node), owner_(std::move(owner))
{
    // The wrapper count is stored in the node's _private pointer and increases by one for each
    // live wrapper of the node.
    if (isCounted(node_))
        node_->_private = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(node_->_private) + 1);
}

GDataXMLNode::~GDataXMLNode()
{
    // Before owner_ goes: the node may die with it.
    if (isCounted(node_))
        node_->_private = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(node_->_private) - 1);
}

bool GDataXMLNode::isCounted(xmlNodePtr node)
{
    // In an xmlNs the first field is the next link and not _private, and a document's _private
    // holds the string cache, so these types are never counted.
    if (!node)
        return false;
    switch (node->type) {
    case XML_NAMESPACE_DECL:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
        return false;
    default:
        return true;
    }
}

size_t GDataXMLNode::wrappersInSubtree(xmlNodePtr node)
{
    if (!isCounted(node))
        return 0;
    // Adds up the counts of the node, its attributes and its descendants; an element with one
    // wrapper and one wrapped attribute gives 2.
    size_t count = reinterpret_cast<uintptr_t>(node->_private);
    if (node->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
            count += wrappersInSubtree(reinterpret_cast<xmlNodePtr>(attribute));
    // An entity reference's child is its declaration in the DTD, not part of
    // this subtree.
    if (node->type != XML_ENTITY_REF_NODE)
        for (xmlNodePtr child = node->children; child; child = child->next)
            count += wrappersInSubtree(child);
    return count;
}

std::string GDataXMLNode::braced(const std::string& uri, const std::string& name)
{
    return "{" + uri + "}:" + name;
}

GDataXMLNode::Ptr GDataXMLNode::wrap(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner)
{
    if (!node)
        return nullptr;
    // Only element nodes get the element subclass, so the static_pointer_cast calls elsewhere are
    // valid only for element nodes.
    if (node->type == XML_ELEMENT_NODE)
        return Ptr(new GDataXMLElement(node, std::move(owner)));
    return Ptr(new GDataXMLNode(node, std::move(owner)));
}

GDataXMLNode::Ptr GDataXMLNode::adopt(xmlNodePtr node)
{
    if (!node)
        return nullptr;
    // The new owner is made from the node itself, so the wrapper keeps the node alive until the
    // last holder of the owner goes.
    return wrap(node, XMLTreeOwner::ofNode(node));
}

std::shared_ptr<GDataXMLElement> GDataXMLNode::elementWithName(const std::string& name)
{
    initializeParser();
    // The name is stored as given with no namespace; a prefix in it is resolved only when the
    // element is grafted into a tree.
    return std::static_pointer_cast<GDataXMLElement>(adopt(xmlNewNode(nullptr, xml(name))));
}

std::shared_ptr<GDataXMLElement> GDataXMLNode::elementWithNameStringValue(const std::string& name,
                                                                          const std::string& value)
{
    initializeParser();
    xmlNodePtr element = xmlNewNode(nullptr, xml(name));
    if (!element)
        return nullptr;
    xmlNodePtr text = xmlNewText(xml(value));
    // On any failure, everything built so far is freed and nullptr is returned.
    if (!text || !xmlAddChild(element, text)) {
        xmlFreeNode(text);
        xmlFreeNode(element);
        return nullptr;
    }
    return std::static_pointer_cast<GDataXMLElement>(adopt(element));
}

std::shared_ptr<GDataXMLElement> GDataXMLNode::elementWithNameURI(const std::string& name, const std::string& uri)
{
    initializeParser();
    // Stores the placeholder "{uri}:local", for example "{u}:b" for name "a:b", which
    // fixQualifiedNamesForNode turns into a real declaration when the node is grafted.
    std::string braced = GDataXMLNode::braced(uri, *localNameForName(name));
    return std::static_pointer_cast<GDataXMLElement>(adopt(xmlNewNode(nullptr, xml(braced))));
}

GDataXMLNode::Ptr GDataXMLNode::attributeWithNameStringValue(const std::string& name, const std::string& value)
{
    initializeParser();
    return adopt(reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, xml(name), xml(value))));
}

GDataXMLNode::Ptr GDataXMLNode::attributeWithNameURIStringValue(const std::string& name, const std::string& uri,
                                                                const std::string& value)
{
    initializeParser();
    std::string braced = GDataXMLNode::braced(uri, *localNameForName(name));
    return adopt(reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, xml(braced), xml(value))));
}

GDataXMLNode::Ptr GDataXMLNode::textWithStringValue(const std::string& value)
{
    initializeParser();
    return adopt(xmlNewText(xml(value)));
}

GDataXMLNode::Ptr GDataXMLNode::namespaceWithNameStringValue(const std::string& name, const std::string& uri)
{
    initializeParser();
    // An empty name makes a default declaration with a null prefix.
    xmlNsPtr ns = xmlNewNs(nullptr, xml(uri), name.empty() ? nullptr : xml(name));
    return adopt(reinterpret_cast<xmlNodePtr>(ns));
}

GDataXMLNode::Ptr GDataXMLNode::nodeConsumingXMLNode(xmlNodePtr node)
{
    initializeParser();
    // A node still linked to a parent is refused, because the new owner would free it while its
    // tree still holds it; namespace records skip this parent test.
    if (!node || (node->type != XML_NAMESPACE_DECL && node->parent))
        return nullptr;
    return adopt(node);
}

GDataXMLNode::Ptr GDataXMLNode::nodeBorrowingXMLNode(xmlNodePtr node)
{
    initializeParser();
    // Without an owner the node's lifetime stays with the caller, and the wrapper must not outlive
    // it.
    return wrap(node, nullptr);
}

std::optional<std::string> GDataXMLNode::localNameForName(const std::optional<std::string>& name)
{
    if (!name)
        return std::nullopt;
    // Splits at the first colon: "a:b:c" gives "b:c", and a name ending in a colon, such as "a:",
    // is returned whole.
    size_t colon = name->find(':');
    if (colon == std::string::npos || colon + 1 == name->size())
        return name;
    return name->substr(colon + 1);
}

std::optional<std::string> GDataXMLNode::prefixForName(const std::optional<std::string>& name)
{
    if (!name)
        return std::nullopt;
    // A leading colon gives the empty prefix, for example ":b" gives "".
    size_t colon = name->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return name->substr(0, colon);
}

xmlNodePtr GDataXMLNode::XMLNodeCopy() const
{
    if (!node_)
        return nullptr;
    // Each node type has its own libxml2 copy function; every copy is deep and unlinked, so the
    // result is freed by whoever adopts it.
    switch (node_->type) {
    case XML_NAMESPACE_DECL:
        return reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(asNamespace(node_)));
    case XML_ATTRIBUTE_NODE:
        return reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node_)));
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return reinterpret_cast<xmlNodePtr>(xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node_), 1));
    case XML_DTD_NODE:
        return reinterpret_cast<xmlNodePtr>(xmlCopyDtd(reinterpret_cast<xmlDtdPtr>(node_)));
    default:
        return xmlCopyNode(node_, 1);
    }
}

bool GDataXMLNode::shouldFreeXMLNode() const
{
    // True only when this wrapper's owner is rooted at this very node, not at an ancestor.
    return node_ && owner_ && owner_->top() == node_;
}

void GDataXMLNode::setShouldFreeXMLNode(bool shouldFree)
{
    if (!node_ || shouldFree == shouldFreeXMLNode())
        return;
    if (!shouldFree) {
        owner_->disown();
        owner_.reset();
        return;
    }
    // Ownership is taken only for an unlinked node or a namespace record; a node that is still
    // linked stays without an owner.
    if (node_->type == XML_NAMESPACE_DECL || !node_->parent)
        owner_ = XMLTreeOwner::ofNode(node_);
}

void GDataXMLNode::releaseCachedValues()
{
    cachedName_.reset();
    cachedChildren_.reset();
    cachedAttributes_.reset();
}

std::optional<std::string> GDataXMLNode::stringFromXMLString(const xmlChar* bytes) const
{
    if (!bytes)
        return std::nullopt;
    // The cache is used only for element, attribute and text nodes whose document carries one;
    // every other string is copied directly.
    bool cacheable = node_ && node_->type >= XML_ELEMENT_NODE && node_->type <= XML_TEXT_NODE && node_->doc
        && node_->doc->_private;
    if (!cacheable)
        return std::string(chars(bytes));
    return static_cast<XMLStringCache*>(node_->doc->_private)->stringFor(chars(bytes));
}

std::optional<std::string> GDataXMLNode::stringValue() const
{
    if (!node_)
        return std::nullopt;
    // A namespace record's value is its URI.
    if (node_->type == XML_NAMESPACE_DECL)
        return stringFromXMLString(asNamespace(node_)->href);
    switch (node_->type) {
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_NOTATION_NODE:
    case XML_DOCUMENT_TYPE_NODE:
        return std::nullopt;
    default:
        break;
    }
    // For an element this is the joined text of all its descendants.
    xmlChar* content = xmlNodeGetContent(node_);
    std::optional<std::string> result = stringFromXMLString(content);
    xmlFree(content);
    return result;
}

void GDataXMLNode::setStringValue(const std::optional<std::string>& value)
{
    if (!node_ || !value)
        return;
    releaseCachedValues();
    // Element and attribute content is escaped, because setting it replaces the children with text
    // parsed for entities. Text-like nodes store their content as given, and other node types are
    // left unchanged.
    switch (node_->type) {
    case XML_NAMESPACE_DECL: {
        xmlNsPtr ns = asNamespace(node_);
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(xml(*value));
        break;
    }
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        setLiteralContent(node_, *value);
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContent(node_, xml(*value));
        break;
    default:
        break;
    }
}

std::optional<std::string> GDataXMLNode::XMLString() const
{
    if (!node_)
        return std::nullopt;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    std::optional<std::string> result;
    // The node is dumped without indentation and then trimmed of surrounding blanks: "\n <a/> \n"
    // gives "<a/>", and output of blanks only gives "".
    if (xmlNodeDump(buffer, nullptr, node_, 0, 0) >= 0) {
        std::string text(chars(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
        const char* blank = " \t\r\n";
        size_t first = text.find_first_not_of(blank);
        result = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(blank) - first + 1);
    }
    xmlBufferFree(buffer);
    return result;
}

bool GDataXMLNode::hasNamespaceField() const
{
    if (!node_)
        return false;
    // These are the node types whose libxml2 record has an ns field; reading it on any other type
    // would read unrelated memory.
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return true;
    default:
        return false;
    }
}

bool GDataXMLNode::hasChildrenField() const
{
    return node_ && node_->type != XML_NAMESPACE_DECL;
}

std::optional<std::string> GDataXMLNode::localName() const
{
    // A namespace record has no local name, so its prefix is returned; one without a prefix gives
    // "".
    if (!node_ || node_->type == XML_NAMESPACE_DECL)
        return qualifiedName();
    return localNameForName(stringFromXMLString(node_->name));
}

std::string GDataXMLNode::prefix() const
{
    if (!hasNamespaceField() || !node_->ns || !node_->ns->prefix)
        return std::string();
    return stringFromXMLString(node_->ns->prefix).value_or(std::string());
}

std::optional<std::string> GDataXMLNode::URI() const
{
    if (!hasNamespaceField() || !node_->ns)
        return std::nullopt;
    return stringFromXMLString(node_->ns->href);
}

std::optional<std::string> GDataXMLNode::qualifiedName() const
{
    if (!node_)
        return std::nullopt;
    if (node_->type == XML_NAMESPACE_DECL) {
        const xmlChar* prefix = asNamespace(node_)->prefix;
        return prefix ? stringFromXMLString(prefix) : std::string();
    }
    // Only the prefix goes through the string cache; the local part is appended as stored.
    if (hasNamespaceField() && node_->ns && node_->ns->prefix && node_->name)
        return stringFromXMLString(node_->ns->prefix).value_or("") + ":" + chars(node_->name);
    return stringFromXMLString(node_->name);
}

std::optional<std::string> GDataXMLNode::name() const
{
    // Kept until releaseCachedValues, so a rename made straight through libxml2 is not seen by
    // this call.
    if (!cachedName_)
        cachedName_ = qualifiedName();
    return *cachedName_;
}

size_t GDataXMLNode::childCount() const
{
    // The cached list is preferred, so the count matches what children() returns.
    if (cachedChildren_)
        return cachedChildren_->size();
    if (!hasChildrenField())
        return 0;
    size_t count = 0;
    for (xmlNodePtr child = node_->children; child; child = child == node_->last ? nullptr : child->next)
        ++count;
    return count;
}

std::vector<GDataXMLNode::Ptr> GDataXMLNode::children() const
{
    if (!cachedChildren_) {
        std::vector<Ptr> wrappers;
        if (hasChildrenField()) {
            // An entity reference's only child is its declaration, whose
            // next link runs on through the DTD: stop at the last child.
            for (xmlNodePtr child = node_->children; child; child = child == node_->last ? nullptr : child->next)
                if (Ptr wrapper = wrapInTree(child))
                    wrappers.push_back(std::move(wrapper));
        }
        cachedChildren_ = std::move(wrappers);
    }
    return *cachedChildren_;
}

GDataXMLNode::Ptr GDataXMLNode::childAtIndex(size_t index) const
{
    // The full child list is built or copied even for one index; an index past the end gives
    // nullptr.
    std::vector<Ptr> all = children();
    return index < all.size() ? all[index] : nullptr;
}

GDataXMLNodeKind GDataXMLNode::kind() const
{
    if (!node_)
        return GDataXMLNodeKind::Invalid;
    // Document type declarations and fragments count as Document; any type not listed here gives
    // Invalid.
    switch (node_->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
        return GDataXMLNodeKind::Document;
    case XML_ELEMENT_NODE:
        return GDataXMLNodeKind::Element;
    case XML_ATTRIBUTE_NODE:
        return GDataXMLNodeKind::Attribute;
    case XML_NAMESPACE_DECL:
        return GDataXMLNodeKind::Namespace;
    case XML_PI_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return GDataXMLNodeKind::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return GDataXMLNodeKind::Comment;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return GDataXMLNodeKind::Text;
    case XML_DTD_NODE:
        return GDataXMLNodeKind::DTD;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return GDataXMLNodeKind::EntityDeclaration;
    case XML_ATTRIBUTE_DECL:
        return GDataXMLNodeKind::AttributeDeclaration;
    case XML_ELEMENT_DECL:
        return GDataXMLNodeKind::ElementDeclaration;
    case XML_NOTATION_NODE:
        return GDataXMLNodeKind::NotationDeclaration;
    }
    return GDataXMLNodeKind::Invalid;
}

std::optional<std::vector<GDataXMLNode::Ptr>> GDataXMLNode::nodesForXPath(const std::string& xpath,
                                                                          platform::Error* error) const
{
    // With no namespace map, prefixed steps in the expression resolve only against what the shared
    // overload provides.
    return nodesForXPath(xpath, nullptr, error);
}

std::string GDataXMLNode::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    const char* className = node_ && node_->type == XML_ELEMENT_NODE ? "GDataXMLElement" : "GDataXMLNode";
    int type = node_ ? static_cast<int>(node_->type) : -1;
    // Yields, for example, GDataXMLElement 0x1234: {type:1 name:a xml:"<a/>"}, with "(null)"
    // standing for an absent name or serialisation.
    return std::string(className) + " " + address + ": {type:" + std::to_string(type) + " name:"
        + name().value_or("(null)") + " xml:\"" + XMLString().value_or("(null)") + "\"}";
}

GDataXMLNode::Ptr GDataXMLNode::copy() const
{
    // The copy is deep and unlinked, so it shares nothing with this tree and can be grafted
    // elsewhere.
    return adopt(XMLNodeCopy());
}

bool GDataXMLNode::isEqual(const GDataXMLNode* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    if (node_ && node_ == other->node_)
        return true;
    // Distinct nodes are compared only by kind, name and number of children, so their content and
    // attributes do not affect equality.
    return kind() == other->kind() && name() == other->name() && childCount() == other->childCount();
}

size_t GDataXMLNode::hash() const
{
    static const char identity = 0;
    // Every wrapper returns the same value, which keeps the hash consistent with isEqual, since
    // isEqual can treat distinct nodes as equal.
    return reinterpret_cast<size_t>(&identity);
}
