#pragma once
// While alive, keeps libxml2 from printing to the terminal on this thread
// and keeps its first message for the error handed to the caller.

#include <string>

#include <libxml/xmlerror.h>

class XMLErrorCapture {
public:
    XMLErrorCapture();
    ~XMLErrorCapture();
    XMLErrorCapture(const XMLErrorCapture&) = delete;
    XMLErrorCapture& operator=(const XMLErrorCapture&) = delete;

    const std::string& message() const { return message_; }
    // The handler an XPath context reports through (it bypasses the global one).
    static void structuredHandler(void* capture, xmlErrorPtr error);

private:
    static void genericHandler(void*, const char*, ...) {}

    std::string message_;
    xmlGenericErrorFunc oldGeneric_;
    void* oldGenericContext_;
    xmlStructuredErrorFunc oldStructured_;
    void* oldStructuredContext_;
};
