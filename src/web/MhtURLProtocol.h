#pragma once
// Serves "applewebdata" URLs from bytes the caller attached to the request
// itself ("contentData"): a view showing an unpacked page can route such
// URLs through platform::URLProtocol::load.

#include "platform/URLProtocol.h"

#include <memory>
#include <string>
#include <string_view>

class MhtURLProtocol : public platform::URLProtocol {
public:
    static constexpr const char* Scheme = "applewebdata";
    static constexpr const char* ContentDataKey = "contentData";

    using platform::URLProtocol::URLProtocol;

    // Registers the handler with the URL registry; later calls do nothing.
    static void registerMhtProtocol();

    // The scheme is "applewebdata", in any case.
    static bool canInitWithRequest(const platform::URLRequest& request);
    static platform::URLRequest canonicalRequestForRequest(const platform::URLRequest& request);

    // The whole content in one piece, then the end; without content, the
    // failure URLErrorResourceUnavailable.
    void startLoading() override;

    // The bytes attached to a request; nullptr when there are none.
    static std::shared_ptr<const std::string> contentData(const platform::URLRequest& request);
    // Attaches a copy of the bytes: changing them afterwards changes nothing.
    static void setContentData(platform::URLRequest& request, std::string_view data);
};
