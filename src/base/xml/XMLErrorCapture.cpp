/*
 * Points libxml2's generic and structured error handlers at this object while it lives, so nothing
 * is printed and the first structured message is kept. The destructor puts back the handlers and
 * contexts that were saved at construction.
 */
#include "base/xml/XMLErrorCapture.h"

#include <libxml/globals.h>

XMLErrorCapture::XMLErrorCapture()
    : oldGeneric_(xmlGenericError)
    , oldGenericContext_(xmlGenericErrorContext)
    , oldStructured_(xmlStructuredError)
    , oldStructuredContext_(xmlStructuredErrorContext)
{
    xmlSetGenericErrorFunc(nullptr, &XMLErrorCapture::genericHandler);
    xmlSetStructuredErrorFunc(this, &XMLErrorCapture::structuredHandler);
}

// Restores the handlers in the reverse order of installation.
XMLErrorCapture::~XMLErrorCapture()
{
    xmlSetStructuredErrorFunc(oldStructuredContext_, oldStructured_);
    xmlSetGenericErrorFunc(oldGenericContext_, oldGeneric_);
}

void XMLErrorCapture::structuredHandler(void* capture, xmlErrorPtr error)
{
    auto* self = static_cast<XMLErrorCapture*>(capture);
    // Once a message is kept, later errors are ignored, so the first one wins. Errors without text
    // are skipped too.
    if (!self || !error || !self->message_.empty() || !error->message)
        return;
    std::string text = error->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (error->line > 0)
        text = "line " + std::to_string(error->line) + ": " + text;
    self->message_ = std::move(text);
}
