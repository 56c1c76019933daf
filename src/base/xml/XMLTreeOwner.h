#pragma once
// Owns one libxml2 tree: a document, or a top node that belongs to no tree.
// Every wrapper of a node in the tree holds the owner, so no wrapper outlives
// the memory it points into, in whatever order the caller lets them go.

#include <memory>
#include <vector>

#include <libxml/tree.h>

class XMLTreeOwner {
public:
    static std::shared_ptr<XMLTreeOwner> ofDocument(xmlDocPtr doc);
    // node: an element, attribute, text or other node without a parent, or
    // a namespace record (read through its type field).
    static std::shared_ptr<XMLTreeOwner> ofNode(xmlNodePtr node);
    // A subtree unlinked from the tree of from: freed first, then from let
    // go, since its names may live in from's document dictionary.
    static std::shared_ptr<XMLTreeOwner> ofDetached(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> from);

    ~XMLTreeOwner();
    XMLTreeOwner(const XMLTreeOwner&) = delete;
    XMLTreeOwner& operator=(const XMLTreeOwner&) = delete;

    xmlDocPtr document() const { return doc_; }
    xmlNodePtr top() const { return node_; }

    // A node unlinked from this tree while wrappers taken before the removal
    // still point into it: it is freed with the tree, before the document.
    void keepDetached(xmlNodePtr node) { detached_.push_back(node); }

    // The tree is no longer freed here (its caller took it over).
    void disown()
    {
        doc_ = nullptr;
        node_ = nullptr;
    }

    // Frees a node of any type with the libxml2 function made for it.
    static void freeNode(xmlNodePtr node);

private:
    XMLTreeOwner(xmlDocPtr doc, xmlNodePtr node) : doc_(doc), node_(node) {}

    xmlDocPtr doc_ = nullptr;
    xmlNodePtr node_ = nullptr;
    std::vector<xmlNodePtr> detached_;
    // Released after the tree is freed (members go after the destructor body).
    std::shared_ptr<XMLTreeOwner> keepAlive_;
};
