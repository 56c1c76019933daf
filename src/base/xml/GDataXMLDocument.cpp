/*
 * Wraps a libxml2 document: it parses bytes or copies a root element into a new tree, hands out
 * nodes wrapped with the document's owner, serializes the tree and runs XPath queries from its
 * top. Both factories attach an XMLStringCache in libxml2's per-document private slot before
 * returning the document. XMLData and the XPath queries return nothing when the document pointer
 * is null.
 */
#include "base/xml/GDataXMLDocument.h"

#include <climits>
#include <cstdio>

#include <libxml/parser.h>

#include "base/xml/XMLErrorCapture.h"
#include "base/xml/XMLStringCache.h"
#include "base/xml/XMLTreeOwner.h"

namespace {

// Blank nodes dropped (256), CDATA merged into text (16384); no entity
// substitution and no size lifts, so entity bombs are refused.
constexpr int ParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA;
static_assert(ParseOptions == 16640);

// Replaces one of the document's own texts, which libxml2 frees with it.
void replaceText(const xmlChar*& field, const std::optional<std::string>& value)
{
    // The new value is an xmlStrdup copy owned by the document; an empty optional leaves the field
    // null.
    xmlFree(const_cast<xmlChar*>(field));
    field = value ? xmlStrdup(reinterpret_cast<const xmlChar*>(value->c_str())) : nullptr;
}

} // namespace

GDataXMLDocument::GDataXMLDocument(xmlDocPtr doc) : doc_(doc), owner_(XMLTreeOwner::ofDocument(doc)) {}

xmlDocPtr GDataXMLDocument::parse(std::string_view bytes, platform::Error* error)
{
    // The parser is set up before any libxml2 call, as the other factory also does.
    GDataXMLNode::initializeParser();
    xmlDocPtr doc = nullptr;
    XMLErrorCapture capture;
    // xmlReadMemory takes an int length, so longer input is not parsed and ends in the error path.
    if (bytes.size() <= static_cast<size_t>(INT_MAX))
        doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, ParseOptions);
    // A message captured from libxml2 during the parse is preferred; without one, the generic text
    // is used.
    if (!doc && error)
        *error = platform::Error(GDataXMLNode::ErrorDomain, -1,
                                 capture.message().empty() ? "the text is not an XML document" : capture.message());
    return doc;
}

GDataXMLDocument::Ptr GDataXMLDocument::documentWithXMLString(const std::string& text, platform::Error* error)
{
    return documentWithData(text, error);
}

GDataXMLDocument::Ptr GDataXMLDocument::documentWithData(std::string_view bytes, platform::Error* error)
{
    xmlDocPtr doc = parse(bytes, error);
    if (!doc)
        return nullptr;
    // A successful parse clears any error the caller passed in.
    if (error)
        *error = platform::Error();
    Ptr document(new GDataXMLDocument(doc));
    document->addStringsCacheToDoc();
    return document;
}

GDataXMLDocument::Ptr GDataXMLDocument::documentWithRootElement(const GDataXMLElement& root)
{
    GDataXMLNode::initializeParser();
    xmlDocPtr doc = xmlNewDoc(nullptr);
    if (!doc)
        return nullptr;
    Ptr document(new GDataXMLDocument(doc));
    // When the element gives no copy, the document is built without a root.
    if (xmlNodePtr copy = root.XMLNodeCopy())
        xmlDocSetRootElement(doc, copy);
    document->addStringsCacheToDoc();
    return document;
}

void GDataXMLDocument::addStringsCacheToDoc()
{
    // The cache is attached only once, so a document that already carries one keeps it.
    if (doc_ && !doc_->_private)
        doc_->_private = new XMLStringCache;
}

GDataXMLElement::ElementPtr GDataXMLDocument::rootElement() const
{
    xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    return std::static_pointer_cast<GDataXMLElement>(GDataXMLNode::wrapIn(root, owner_));
}

std::optional<std::string> GDataXMLDocument::XMLData() const
{
    if (!doc_)
        return std::nullopt;
    xmlChar* bytes = nullptr;
    int size = 0;
    // libxml2 allocates the buffer; it is copied into the string and then freed with xmlFree.
    xmlDocDumpMemory(doc_, &bytes, &size);
    if (!bytes)
        return std::nullopt;
    std::string data(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    xmlFree(bytes);
    return data;
}

void GDataXMLDocument::setVersion(const std::optional<std::string>& version)
{
    if (doc_)
        replaceText(doc_->version, version);
}

void GDataXMLDocument::setCharacterEncoding(const std::optional<std::string>& encoding)
{
    if (doc_)
        replaceText(doc_->encoding, encoding);
}

std::optional<std::vector<GDataXMLNode::Ptr>> GDataXMLDocument::nodesForXPath(const std::string& xpath,
                                                                              platform::Error* error) const
{
    return nodesForXPath(xpath, nullptr, error);
}

std::optional<std::vector<GDataXMLNode::Ptr>> GDataXMLDocument::nodesForXPath(
    const std::string& xpath, const GDataXMLNode::Namespaces* namespaces, platform::Error* error) const
{
    if (!doc_)
        return std::nullopt;
    // The document itself is passed as the context node, so queries start from the top of the
    // tree.
    GDataXMLNode::Ptr node = GDataXMLNode::wrapIn(reinterpret_cast<xmlNodePtr>(doc_), owner_);
    return node->nodesForXPath(xpath, namespaces, error);
}

std::string GDataXMLDocument::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("GDataXMLDocument ") + address;
}
