#pragma once
// One node of a libxml2 tree as the rest of the program sees it: its kind,
// names, text, children, XPath queries and serialised form.
//
// A wrapper either owns its node ("consuming": the node is freed when the
// last wrapper of its tree goes) or only refers to a node that a tree owns
// ("borrowing"). Wrappers a tree hands out keep that tree alive, so none of
// them ever points into freed memory. Absent values ("nil") are nullopt,
// nullptr or an empty array.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "platform/Error.h"

class GDataXMLElement;
class XMLTreeOwner;

enum class GDataXMLNodeKind : int {
    Invalid = 0,
    Document = 1,
    Element = 2,
    Attribute = 3,
    Namespace = 4,
    ProcessingInstruction = 5,
    Comment = 6,
    Text = 7,
    DTD = 8,
    EntityDeclaration = 9,
    AttributeDeclaration = 10,
    ElementDeclaration = 11,
    NotationDeclaration = 12,
};

class GDataXMLNode {
public:
    using Ptr = std::shared_ptr<GDataXMLNode>;
    using Namespaces = std::map<std::string, std::string>; // prefix -> URI

    static const char* const ErrorDomain;

    virtual ~GDataXMLNode();
    GDataXMLNode(const GDataXMLNode&) = delete;
    GDataXMLNode& operator=(const GDataXMLNode&) = delete;

    // Creation: each wrapper owns its new node; nullptr when libxml2 made none.
    static std::shared_ptr<GDataXMLElement> elementWithName(const std::string& name);
    static std::shared_ptr<GDataXMLElement> elementWithNameStringValue(const std::string& name,
                                                                       const std::string& value);
    // Named "{URI}:local" until grafted under a tree that declares the URI.
    static std::shared_ptr<GDataXMLElement> elementWithNameURI(const std::string& name, const std::string& uri);
    static Ptr attributeWithNameStringValue(const std::string& name, const std::string& value);
    static Ptr attributeWithNameURIStringValue(const std::string& name, const std::string& uri,
                                               const std::string& value);
    static Ptr textWithStringValue(const std::string& value);
    // An empty name declares the default namespace.
    static Ptr namespaceWithNameStringValue(const std::string& name, const std::string& uri);
    // Takes ownership; refuses (nullptr) a node that still has a parent,
    // since its tree would free it a second time.
    static Ptr nodeConsumingXMLNode(xmlNodePtr node);
    // The caller keeps the node alive as long as the wrapper is used.
    static Ptr nodeBorrowingXMLNode(xmlNodePtr node);

    static std::optional<std::string> localNameForName(const std::optional<std::string>& name);
    static std::optional<std::string> prefixForName(const std::optional<std::string>& name);

    xmlNodePtr XMLNode() const { return node_; }
    // A deep copy that the caller frees; nullptr without a node.
    [[nodiscard]] xmlNodePtr XMLNodeCopy() const;
    bool shouldFreeXMLNode() const;
    // true adopts a node without parent; false leaves the node to the caller.
    void setShouldFreeXMLNode(bool shouldFree);
    void releaseCachedValues();

    std::optional<std::string> stringFromXMLString(const xmlChar* bytes) const;
    std::optional<std::string> stringValue() const;
    // Stored literally: "&" and "<" are text, not markup.
    void setStringValue(const std::optional<std::string>& value);
    std::optional<std::string> XMLString() const;
    std::optional<std::string> localName() const;
    std::string prefix() const;
    std::optional<std::string> URI() const;
    std::optional<std::string> qualifiedName() const;
    std::optional<std::string> name() const;
    size_t childCount() const;
    std::vector<Ptr> children() const;
    Ptr childAtIndex(size_t index) const;
    GDataXMLNodeKind kind() const;

    // nullopt on failure (then *error, when given, says why); a query whose
    // result is not a node set gives an empty array.
    std::optional<std::vector<Ptr>> nodesForXPath(const std::string& xpath, platform::Error* error) const;
    std::optional<std::vector<Ptr>> nodesForXPath(const std::string& xpath, const Namespaces* namespaces,
                                                  platform::Error* error) const;

    std::string description() const;
    // A wrapper of the same class owning a deep copy; nullptr without a node.
    Ptr copy() const;
    // Same node, or same kind, name and number of children.
    bool isEqual(const GDataXMLNode* other) const;
    // One value for every node: equal nodes need not have equal children.
    size_t hash() const;

    // Runs libxml2's one-time set-up; every entry point calls it.
    static void initializeParser();
    // A wrapper of node in the tree owner keeps alive (documents hand out
    // their root and themselves this way).
    static Ptr wrapIn(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner) { return wrap(node, std::move(owner)); }

protected:
    friend class GDataXMLElement;
    GDataXMLNode(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner);

    // Wrappers alive for each node, kept in the node's application field, so
    // a removed subtree that nobody else looks into can be freed as soon as
    // its last wrapper goes. Documents keep their string cache there and
    // namespace records have the field elsewhere: they are not counted.
    static bool isCounted(xmlNodePtr node);
    static size_t wrappersInSubtree(xmlNodePtr node);

    // A wrapper of node in the tree that owner keeps (borrowing) or of the
    // tree's top node itself (consuming, when owner->top() is node).
    static Ptr wrap(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> owner);
    static Ptr adopt(xmlNodePtr node);
    Ptr wrapInTree(xmlNodePtr node) const { return wrap(node, owner_); }
    const std::shared_ptr<XMLTreeOwner>& owner() const { return owner_; }
    void setOwner(std::shared_ptr<XMLTreeOwner> owner) { owner_ = std::move(owner); }
    // Namespace records, documents, DTDs and declarations have no namespace field.
    bool hasNamespaceField() const;
    bool hasChildrenField() const;

    xmlNodePtr node_ = nullptr;
    std::shared_ptr<XMLTreeOwner> owner_;
    mutable std::optional<std::optional<std::string>> cachedName_;
    mutable std::optional<std::vector<Ptr>> cachedChildren_;
    mutable std::optional<std::vector<Ptr>> cachedAttributes_;

private:
    static std::string braced(const std::string& uri, const std::string& name);
};
