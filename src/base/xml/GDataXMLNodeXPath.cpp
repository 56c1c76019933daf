// XPath queries of a node; a node outside any document is queried through a
// temporary one that it leaves again afterwards.

#include "base/xml/GDataXMLNode.h"

#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "base/xml/XMLErrorCapture.h"
#include "base/xml/XMLTreeOwner.h"

#include <algorithm>
#include <iterator>

namespace {

// Views the string's bytes as libxml2 characters. The pointer is only valid while text is alive
// and unchanged.
const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Makes the node's top ancestor the root of a new document for the query's
// length, and takes it back out afterwards.
class TemporaryDocument {
public:
    // Walks parent links up to the topmost ancestor. Only an element can be a document root, so
    // for any other top no document is made and document() stays nullptr.
    explicit TemporaryDocument(xmlNodePtr node)
    {
        top_ = node;
        while (top_->parent)
            top_ = top_->parent;
        if (top_->type != XML_ELEMENT_NODE)
            return;
        doc_ = xmlNewDoc(nullptr);
        if (doc_)
            xmlDocSetRootElement(doc_, top_);
    }
    // Unlinks the top and clears the document pointers throughout its subtree before freeing the
    // document, so xmlFreeDoc leaves the caller's nodes alone.
    ~TemporaryDocument()
    {
        if (!doc_)
            return;
        xmlUnlinkNode(top_);
        xmlSetTreeDoc(top_, nullptr);
        xmlFreeDoc(doc_);
    }
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;

    xmlDocPtr document() const { return doc_; }

private:
    xmlNodePtr top_ = nullptr;
    xmlDocPtr doc_ = nullptr;
};

// With a caller's map, only those prefixes are registered. Without one, it registers the
// namespaces reachable from the ns link of the queried element, or of the document root for other
// nodes.
void registerNamespaces(xmlXPathContextPtr context, xmlNodePtr node, xmlDocPtr doc,
                        const GDataXMLNode::Namespaces* namespaces)
{
    if (namespaces) {
        for (const auto& [prefix, uri] : *namespaces)
            xmlXPathRegisterNs(context, xml(prefix), xml(uri));
        return;
    }
    xmlNodePtr root = node->type == XML_ELEMENT_NODE ? node : xmlDocGetRootElement(doc);
    if (!root)
        return;
    // The root's default namespace has no prefix an expression could use.
    for (xmlNsPtr ns = root->ns; ns; ns = ns->next)
        xmlXPathRegisterNs(context, ns->prefix ? ns->prefix : BAD_CAST "_def_ns", ns->href);
}

// What libxml2 reports for an expression that does not parse, as against
// one that parses but cannot be evaluated here (an unknown prefix, say).
constexpr int MalformedCodes[] = {
    XML_XPATH_NUMBER_ERROR,       XML_XPATH_UNFINISHED_LITERAL_ERROR, XML_XPATH_START_LITERAL_ERROR,
    XML_XPATH_VARIABLE_REF_ERROR, XML_XPATH_INVALID_PREDICATE_ERROR,  XML_XPATH_EXPR_ERROR,
    XML_XPATH_UNCLOSED_ERROR,     XML_XPATH_ENCODING_ERROR,           XML_XPATH_INVALID_CHAR_ERROR,
};

// "XPath expression "//[" is malformed: Invalid expression"
std::string failureText(const std::string& xpath, int code, std::string detail)
{
    // A code found in MalformedCodes gives "is malformed", and any other code gives "cannot be
    // evaluated". Trailing newlines and spaces of the detail are dropped before it is appended
    // after ": ".
    const bool malformed = std::ranges::find(MalformedCodes, code) != std::end(MalformedCodes);
    std::string text = "XPath expression \"" + xpath + "\" " + (malformed ? "is malformed" : "cannot be evaluated");
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
        detail.pop_back();
    return detail.empty() ? text : text + ": " + detail;
}

} // namespace

std::optional<std::vector<GDataXMLNode::Ptr>> GDataXMLNode::nodesForXPath(const std::string& xpath,
                                                                          const Namespaces* namespaces,
                                                                          platform::Error* error) const
{
    initializeParser();
    // Sets *error only when the caller passed somewhere to put it, and always yields nullopt.
    auto fail = [error](int64_t code, std::string text) -> std::optional<std::vector<Ptr>> {
        if (error)
            *error = platform::Error(ErrorDomain, code, std::move(text));
        return std::nullopt;
    };
    // A namespace record is not a real xmlNode, so it cannot be the context node.
    if (!node_ || node_->type == XML_NAMESPACE_DECL)
        return fail(-1, "invalid node");

    // Only a node without a document gets a temporary one. It is destroyed on every return, after
    // the result wrappers have been made.
    std::optional<TemporaryDocument> temporary;
    xmlDocPtr doc = node_->doc;
    if (!doc) {
        temporary.emplace(node_);
        doc = temporary->document();
    }
    if (!doc)
        return fail(-1, "invalid node");

    // Created before the context, so messages from creating the context and evaluating the
    // expression are caught instead of printed.
    XMLErrorCapture capture;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context)
        return fail(-1, "invalid node");
    // Relative expressions such as "item" start from this node, not from the document root.
    context->node = node_;
    context->error = &XMLErrorCapture::structuredHandler;
    context->userData = &capture;
    registerNamespaces(context, node_, doc, namespaces);

    std::optional<std::vector<Ptr>> result;
    int64_t code = -1;
    std::string text;
    if (xmlXPathObjectPtr found = xmlXPathEvalExpression(xml(xpath), context)) {
        std::vector<Ptr> nodes;
        if (found->type == XPATH_NODESET && found->nodesetval) {
            for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
                // Any other node gets a wrapper sharing this wrapper's tree owner, which keeps the
                // tree alive after the result is freed. Null wrappers are skipped.
                xmlNodePtr item = found->nodesetval->nodeTab[i];
                // Namespace nodes of a result are copies that die with it.
                Ptr wrapper = item->type == XML_NAMESPACE_DECL
                    ? adopt(reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(reinterpret_cast<xmlNsPtr>(item))))
                    : wrapInTree(item);
                if (wrapper)
                    nodes.push_back(std::move(wrapper));
            }
        }
        // Frees the node-set and the namespace copies in it, but not tree nodes. This is why
        // namespace records were copied and adopted above.
        xmlXPathFreeObject(found);
        result = std::move(nodes);
    } else {
        // A null result means failure. The context's last error message is preferred, and the
        // first captured message is the fallback.
        code = context->lastError.code;
        text = failureText(xpath, static_cast<int>(code),
                           context->lastError.message ? context->lastError.message : capture.message());
    }
    // The context is freed on both paths, before any temporary document leaves.
    xmlXPathFreeContext(context);
    if (!result)
        return fail(code, text);
    return result;
}
