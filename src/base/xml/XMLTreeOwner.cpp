/*
 * Makes owners only through shared_ptr, because the constructor is private. When the last holder
 * goes, it frees the detached subtrees, then the top node, then the document along with the string
 * cache kept in its _private field. A detached owner's keepAlive_ holds its source tree until all
 * of that is done.
 */
#include "base/xml/XMLTreeOwner.h"

#include "base/xml/XMLStringCache.h"

std::shared_ptr<XMLTreeOwner> XMLTreeOwner::ofDocument(xmlDocPtr doc)
{
    return std::shared_ptr<XMLTreeOwner>(new XMLTreeOwner(doc, nullptr));
}

std::shared_ptr<XMLTreeOwner> XMLTreeOwner::ofNode(xmlNodePtr node)
{
    return std::shared_ptr<XMLTreeOwner>(new XMLTreeOwner(nullptr, node));
}

std::shared_ptr<XMLTreeOwner> XMLTreeOwner::ofDetached(xmlNodePtr node, std::shared_ptr<XMLTreeOwner> from)
{
    auto owner = ofNode(node);
    owner->keepAlive_ = std::move(from);
    return owner;
}

// Namespace records, attributes, documents and DTDs each need their own libxml2 free function, and
// xmlFreeNode handles the rest. A null node is ignored.
void XMLTreeOwner::freeNode(xmlNodePtr node)
{
    if (!node)
        return;
    switch (node->type) {
    case XML_NAMESPACE_DECL:
        xmlFreeNs(reinterpret_cast<xmlNsPtr>(node));
        break;
    case XML_ATTRIBUTE_NODE:
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
        break;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        xmlFreeDoc(reinterpret_cast<xmlDocPtr>(node));
        break;
    case XML_DTD_NODE:
        xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(node));
        break;
    default:
        xmlFreeNode(node);
        break;
    }
}

XMLTreeOwner::~XMLTreeOwner()
{
    // Detached nodes are freed first, while the document whose dictionary may hold their names
    // still exists.
    for (xmlNodePtr node : detached_)
        freeNode(node);
    freeNode(node_);
    if (doc_) {
        // The cache is deleted before xmlFreeDoc, because only this owner knows that _private
        // holds one.
        delete static_cast<XMLStringCache*>(doc_->_private);
        doc_->_private = nullptr;
        xmlFreeDoc(doc_);
    }
}
