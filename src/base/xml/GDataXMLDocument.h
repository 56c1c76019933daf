#pragma once
// A parsed or built XML document: its root, XPath queries over it, its bytes,
// and the cache of decoded names and values its wrappers share.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "base/xml/GDataXMLElement.h"
#include "platform/Error.h"

class XMLTreeOwner;

class GDataXMLDocument {
public:
    using Ptr = std::shared_ptr<GDataXMLDocument>;

    // Blank text between elements is dropped and CDATA read as text;
    // entities are not substituted. nullptr (and *error, code -1 with
    // libxml2's message) when the bytes are not a document.
    static Ptr documentWithXMLString(const std::string& text, platform::Error* error);
    static Ptr documentWithData(std::string_view bytes, platform::Error* error);
    // A new document whose root is a copy of root.
    static Ptr documentWithRootElement(const GDataXMLElement& root);

    // The parse every document and element reading goes through; the caller
    // frees the result. Nothing is printed.
    [[nodiscard]] static xmlDocPtr parse(std::string_view bytes, platform::Error* error);

    xmlDocPtr XMLDocument() const { return doc_; }
    GDataXMLElement::ElementPtr rootElement() const;
    // The serialised document; nullopt when libxml2 gives no output.
    std::optional<std::string> XMLData() const;
    // nullopt clears the text.
    void setVersion(const std::optional<std::string>& version);
    void setCharacterEncoding(const std::optional<std::string>& encoding);

    std::optional<std::vector<GDataXMLNode::Ptr>> nodesForXPath(const std::string& xpath,
                                                                platform::Error* error) const;
    std::optional<std::vector<GDataXMLNode::Ptr>> nodesForXPath(const std::string& xpath,
                                                                const GDataXMLNode::Namespaces* namespaces,
                                                                platform::Error* error) const;
    std::string description() const;

private:
    explicit GDataXMLDocument(xmlDocPtr doc);
    // Attaches a string cache; documents made elsewhere have none.
    void addStringsCacheToDoc();

    xmlDocPtr doc_;
    std::shared_ptr<XMLTreeOwner> owner_;
};
