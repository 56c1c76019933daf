#include "platform/URLProtocol.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<const URLProtocol::Handler>> handlers;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

// The latest registered handler that accepts the request. The registry is
// not held while the handler runs, so a handler may load or register.
std::shared_ptr<const URLProtocol::Handler> handlerFor(const URLRequest& request)
{
    std::vector<std::shared_ptr<const URLProtocol::Handler>> handlers;
    {
        std::lock_guard guard(registry().lock);
        handlers = registry().handlers;
    }
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if ((*it)->canInitWithRequest(request))
            return *it;
    return nullptr;
}

} // namespace

void URLProtocol::registerHandler(Handler handler)
{
    std::lock_guard guard(registry().lock);
    registry().handlers.push_back(std::make_shared<const Handler>(std::move(handler)));
}

bool URLProtocol::load(const URLRequest& request, URLProtocolClient& client)
{
    const auto handler = handlerFor(request);
    if (!handler) {
        client.didFailWithError(Error(URLErrorDomain, URLErrorUnsupportedURL, ""));
        return false;
    }
    auto protocol = handler->make(handler->canonicalRequestForRequest(request), client);
    protocol->startLoading();
    protocol->stopLoading();
    return true;
}

} // namespace platform
