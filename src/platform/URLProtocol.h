#pragma once
// The registry of URL handlers, the stand-in for the platform's URL loading
// system: handlers register their class, and a load goes to the latest
// registered handler that accepts the request. A handler is made for one
// request, answers its client from startLoading, and is then dropped.

#include "platform/Error.h"
#include "platform/URLProtocolClient.h"
#include "platform/URLRequest.h"

#include <functional>
#include <memory>

namespace platform {

// The domain and codes of load failures.
inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";
inline constexpr int64_t URLErrorUnsupportedURL = -1002;
inline constexpr int64_t URLErrorResourceUnavailable = -1008;

class URLProtocol {
public:
    URLProtocol(URLRequest request, URLProtocolClient& client) : request_(std::move(request)), client_(client) {}
    virtual ~URLProtocol() = default;
    URLProtocol(const URLProtocol&) = delete;
    URLProtocol& operator=(const URLProtocol&) = delete;

    virtual void startLoading() = 0;
    // Called once the load has ended or is abandoned.
    virtual void stopLoading() {}

    const URLRequest& request() const { return request_; }
    URLProtocolClient& client() const { return client_; }

    // What the registry keeps of a handler class.
    struct Handler {
        std::function<bool(const URLRequest&)> canInitWithRequest;
        std::function<URLRequest(const URLRequest&)> canonicalRequestForRequest;
        std::function<std::unique_ptr<URLProtocol>(URLRequest, URLProtocolClient&)> make;
    };

    // A class with static canInitWithRequest and canonicalRequestForRequest
    // and a (request, client) constructor.
    template <typename T>
    static void registerClass()
    {
        registerHandler({&T::canInitWithRequest, &T::canonicalRequestForRequest,
                         [](URLRequest request, URLProtocolClient& client) -> std::unique_ptr<URLProtocol> {
                             return std::make_unique<T>(std::move(request), client);
                         }});
    }
    static void registerHandler(Handler handler);

    // Runs the load on the calling thread. False when no registered handler
    // accepts the request; the client is then told so (URLErrorUnsupportedURL).
    static bool load(const URLRequest& request, URLProtocolClient& client);

private:
    URLRequest request_;
    URLProtocolClient& client_;
};

} // namespace platform
