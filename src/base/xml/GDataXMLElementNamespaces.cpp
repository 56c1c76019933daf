// Namespace declarations of an element and the repair run on every node
// grafted into a tree, so that names given as "{URI}:local" or "prefix:local"
// end up on the declarations in scope and no declaration is duplicated.

#include "base/xml/GDataXMLElement.h"

#include <string>

namespace {

const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Namespace repair touches only these two node types, because only their names can carry a
// namespace.
bool isElementOrAttribute(xmlNodePtr node)
{
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE);
}

// Calls visit on node, each element below it and each of their attributes.
template <typename Visit>
void forEachNamedNode(xmlNodePtr node, Visit visit)
{
    if (!isElementOrAttribute(node))
        return;
    visit(node);
    if (node->type != XML_ELEMENT_NODE)
        return;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        visit(reinterpret_cast<xmlNodePtr>(attribute));
    for (xmlNodePtr child = node->children; child; child = child->next)
        forEachNamedNode(child, visit);
}

// Declares uri under a prefix no declaration in scope at holder uses, so
// the serialised tree stays well-formed.
xmlNsPtr declareFreshNamespace(xmlNodePtr holder, const xmlChar* uri)
{
    // Tries ns0, ns1 and so on in turn; if ns0 and ns1 are already in scope at holder, ns2 is
    // declared. The loop ends at the first unused prefix.
    for (int n = 0;; ++n) {
        std::string prefix = "ns" + std::to_string(n);
        if (!xmlSearchNs(holder->doc, holder, xml(prefix)))
            return xmlNewNs(holder, uri, xml(prefix));
    }
}

} // namespace

// Retired records are freed only here, after every node of the graft has been redirected away from
// them.
XMLNamespaceSubstitution::~XMLNamespaceSubstitution()
{
    for (xmlNsPtr ns : retired_)
        xmlFreeNs(ns);
}

// nullptr means the record was not replaced, and the caller then keeps the node's namespace as it
// is.
xmlNsPtr XMLNamespaceSubstitution::replacementFor(xmlNsPtr old) const
{
    auto found = map_.find(old);
    return found == map_.end() ? nullptr : found->second;
}

void GDataXMLElement::setNamespaces(const std::vector<Ptr>& namespaces)
{
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return;
    releaseCachedValues();
    // The old list is detached rather than freed, so nodes that still point at its records stay
    // valid until they are redirected below.
    xmlNsPtr old = node_->nsDef;
    node_->nsDef = nullptr;
    for (const Ptr& given : namespaces) {
        if (!given || given->kind() != GDataXMLNodeKind::Namespace)
            continue;
        auto* ns = reinterpret_cast<xmlNsPtr>(given->XMLNode());
        // xmlNewNs declines a prefix already declared on this element, so of two given records
        // with the same prefix only the first is kept.
        xmlNewNs(node_, ns->href, ns->prefix);
    }

    std::map<xmlNsPtr, xmlNsPtr> replaced;
    std::set<xmlNsPtr> oldRecords;
    // Each old record is paired with a new one of the same URI and prefix; an old record with no
    // such match has no replacement.
    for (xmlNsPtr ns = old; ns; ns = ns->next) {
        oldRecords.insert(ns);
        for (xmlNsPtr declared = node_->nsDef; declared; declared = declared->next)
            if (xmlStrEqual(declared->href, ns->href) && xmlStrEqual(declared->prefix, ns->prefix))
                replaced[ns] = declared;
    }
    std::set<xmlNsPtr> stillUsed;
    // The walk covers nested elements too, because a descendant can use a declaration made on this
    // element.
    forEachNamedNode(node_, [&](xmlNodePtr node) {
        if (auto found = replaced.find(node->ns); found != replaced.end())
            node->ns = found->second;
        else if (oldRecords.count(node->ns))
            stillUsed.insert(node->ns);
    });
    while (old) {
        xmlNsPtr next = old->next;
        old->next = nullptr;
        // An old record that is still used but has no replacement is appended after the new
        // declarations, so its users are not left on freed memory; every other old record is
        // freed.
        if (stillUsed.count(old)) {
            xmlNsPtr* tail = &node_->nsDef;
            while (*tail)
                tail = &(*tail)->next;
            *tail = old;
        } else {
            xmlFreeNs(old);
        }
        old = next;
    }
    // Merges the resulting declarations with matching ones further up and repairs braced names
    // below, with this element as the scope.
    fixUpNamespacesForNode(node_, node_);
}

void GDataXMLElement::addNamespace(const Ptr& ns)
{
    if (!node_ || node_->type != XML_ELEMENT_NODE || !ns || ns->kind() != GDataXMLNodeKind::Namespace)
        return;
    releaseCachedValues();
    auto* record = reinterpret_cast<xmlNsPtr>(ns->XMLNode());
    xmlNewNs(node_, record->href, record->prefix);
    fixUpNamespacesForNode(node_, node_);
}

void GDataXMLElement::deleteNamespacePtr(xmlNsPtr ns, xmlNodePtr node)
{
    // Only a record in node's own declaration list is unlinked and freed; otherwise nothing
    // happens.
    if (!ns || !node || node->type != XML_ELEMENT_NODE)
        return;
    for (xmlNsPtr* link = &node->nsDef; *link; link = &(*link)->next) {
        if (*link == ns) {
            *link = ns->next;
            ns->next = nullptr;
            xmlFreeNs(ns);
            return;
        }
    }
}

void GDataXMLElement::fixQualifiedNamesForNode(xmlNodePtr node, xmlNodePtr treeNode)
{
    // Only a node with no namespace is rewritten, so a node that already resolved is left alone.
    if (!isElementOrAttribute(node) || node->ns || !node->name || !treeNode)
        return;
    std::string name = reinterpret_cast<const char*>(node->name);
    size_t colon = name.rfind(':');
    std::string prefix;
    std::string localName = name;
    if (colon != std::string::npos) {
        // A name ending in a colon has no local part and is left unchanged.
        if (colon + 1 == name.size())
            return;
        prefix = name.substr(0, colon);
        localName = name.substr(colon + 1);
    }
    // The prefix must be longer than "{}" for the name to count as braced, so an empty URI is
    // treated as an ordinary prefix.
    bool isBraced = prefix.size() > 2 && prefix.front() == '{' && prefix.back() == '}';
    std::string uri = isBraced ? prefix.substr(1, prefix.size() - 2) : std::string();
    xmlNsPtr ns = isBraced ? xmlSearchNsByHref(treeNode->doc, treeNode, xml(uri)) : nullptr;
    // An unprefixed name looks up the default declaration through a null prefix; when one is in
    // scope, the node is moved into it.
    if (!ns)
        ns = xmlSearchNs(treeNode->doc, treeNode, prefix.empty() ? nullptr : xml(prefix));
    if (!ns && isBraced) {
        // No declaration of the URI in scope: declare one, else the name
        // would be serialised with its braces.
        xmlNodePtr holder = node->type == XML_ELEMENT_NODE ? node
            : (node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : treeNode);
        ns = declareFreshNamespace(holder, xml(uri));
    }
    if (!ns)
        return;
    xmlSetNs(node, ns);
    xmlNodeSetName(node, xml(localName));
}

void GDataXMLElement::fixDuplicateNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode,
                                                    XMLNamespaceSubstitution& substitution)
{
    if (!isElementOrAttribute(node) || !treeNode)
        return;
    if (node->type == XML_ELEMENT_NODE) {
        xmlNsPtr* link = &node->nsDef;
        while (*link) {
            xmlNsPtr ns = *link;
            xmlNsPtr found = xmlSearchNsByHref(treeNode->doc, treeNode, ns->href);
            // A declaration is dropped only when the scope already has the same URI under the same
            // prefix; the same URI under another prefix is kept, because names may use that
            // prefix.
            if (found && found != ns && xmlStrEqual(found->prefix, ns->prefix)) {
                substitution.replace(ns, found);
                *link = ns->next;
                ns->next = nullptr;
                substitution.retire(ns);
                // The loop stays on the same link, which now holds the next record.
                continue;
            }
            link = &ns->next;
        }
    }
    // Applies to every node of the graft, so a node whose declaration was dropped on an ancestor
    // within the graft is moved to the surviving record.
    if (xmlNsPtr replacement = substitution.replacementFor(node->ns))
        node->ns = replacement;
}

void GDataXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode,
                                             XMLNamespaceSubstitution& substitution)
{
    if (!isElementOrAttribute(node))
        return;
    // Names are fixed first, so a node that takes a declaration here is then checked against
    // duplicates too.
    fixQualifiedNamesForNode(node, treeNode);
    fixDuplicateNamespacesForNode(node, treeNode, substitution);
    if (node->type != XML_ELEMENT_NODE)
        return;
    // Children and attributes are repaired with the same treeNode, so every lookup starts from the
    // graft point and not from the node itself.
    for (xmlNodePtr child = node->children; child; child = child->next)
        fixUpNamespacesForNode(child, treeNode, substitution);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(attribute), treeNode, substitution);
}

void GDataXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode)
{
    // One substitution spans the whole graft, so its retired records are freed only after the
    // recursion has returned.
    XMLNamespaceSubstitution substitution;
    fixUpNamespacesForNode(node, treeNode, substitution);
}
