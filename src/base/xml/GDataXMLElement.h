#pragma once
// An element node: its children, attributes and namespace declarations, and
// the namespace repair that keeps names resolvable when nodes are grafted
// from one tree into another.

#include <map>
#include <set>

#include "base/xml/GDataXMLNode.h"

// Namespace records replaced during one graft. The replaced records are
// freed only when the repair is over, so a record declared meanwhile can
// never be mistaken for one of them by its address.
class XMLNamespaceSubstitution {
public:
    XMLNamespaceSubstitution() = default;
    ~XMLNamespaceSubstitution();
    XMLNamespaceSubstitution(const XMLNamespaceSubstitution&) = delete;
    XMLNamespaceSubstitution& operator=(const XMLNamespaceSubstitution&) = delete;

    void replace(xmlNsPtr old, xmlNsPtr replacement) { map_[old] = replacement; }
    xmlNsPtr replacementFor(xmlNsPtr old) const;
    // Takes an unlinked record over, to free it at the end.
    void retire(xmlNsPtr old) { retired_.push_back(old); }

private:
    std::map<xmlNsPtr, xmlNsPtr> map_;
    std::vector<xmlNsPtr> retired_;
};

class GDataXMLElement : public GDataXMLNode {
public:
    using ElementPtr = std::shared_ptr<GDataXMLElement>;

    // The root of the parsed text, owning a copy of it; nullptr (and *error)
    // when the text is not a document.
    static ElementPtr elementWithXMLString(const std::string& text, platform::Error* error);

    // Declared here, without the "xml" prefix; empty when none.
    std::vector<Ptr> namespaces() const;
    // Declarations still used below the element and given no replacement of
    // the same URI and prefix stay, so no node is left on a freed record.
    void setNamespaces(const std::vector<Ptr>& namespaces);
    void addNamespace(const Ptr& ns);

    // Appends a copy; the caller's node stays outside the tree.
    void addChild(const Ptr& child);
    // Unlinks a child; its wrappers stay usable while the tree lives.
    void removeChild(const Ptr& child);

    std::vector<ElementPtr> elementsForName(const std::string& name) const;
    std::vector<ElementPtr> elementsForLocalNameURI(const std::string& localName, const std::string& uri) const;

    std::vector<Ptr> attributes() const;
    void addAttribute(const Ptr& attribute);
    Ptr attributeForXMLNode(xmlAttrPtr attribute) const;
    Ptr attributeForName(const std::string& name) const;
    Ptr attributeForLocalNameURI(const std::string& localName, const std::string& uri) const;
    // nullopt when no namespace of the URI is in scope, "" for the default one.
    std::optional<std::string> resolvePrefixForNamespaceURI(const std::string& uri) const;

    static void deleteNamespacePtr(xmlNsPtr ns, xmlNodePtr node);
    static void fixQualifiedNamesForNode(xmlNodePtr node, xmlNodePtr treeNode);
    static void fixDuplicateNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode,
                                              XMLNamespaceSubstitution& substitution);
    static void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode, XMLNamespaceSubstitution& substitution);
    static void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr treeNode);

private:
    friend class GDataXMLNode;
    GDataXMLElement(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner)
        : GDataXMLNode(node, std::move(owner))
    {
    }
};
