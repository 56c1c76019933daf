/*
 * Answers "applewebdata" requests with bytes kept in the request's own property, which
 * setContentData attached beforehand, and fails the load when there are none.
 */
#include "web/MhtURLProtocol.h"

#include "base/text/StringUtil.h"

#include <any>
#include <mutex>

void MhtURLProtocol::registerMhtProtocol()
{
    // std::call_once limits registration to one call, also when threads call at the same time.
    static std::once_flag once;
    std::call_once(once, [] { registerClass<MhtURLProtocol>(); });
}

bool MhtURLProtocol::canInitWithRequest(const platform::URLRequest& request)
{
    return StringUtil::isEqual(request.scheme(), Scheme, StringCompareOptions::CaseInsensitive);
}

platform::URLRequest MhtURLProtocol::canonicalRequestForRequest(const platform::URLRequest& request)
{
    return request;
}

void MhtURLProtocol::startLoading()
{
    // Without attached bytes the client only gets the failure, never didLoadData or
    // didFinishLoading.
    const auto content = contentData(request());
    if (!content) {
        client().didFailWithError(platform::Error(platform::URLErrorDomain, platform::URLErrorResourceUnavailable, ""));
        return;
    }
    client().didLoadData(*content);
    client().didFinishLoading();
}

std::shared_ptr<const std::string> MhtURLProtocol::contentData(const platform::URLRequest& request)
{
    const std::any* property = request.property(ContentDataKey);
    if (!property)
        return nullptr;
    // The pointer form of any_cast yields nullptr when another type is stored, so that also counts
    // as no content.
    const auto* content = std::any_cast<std::shared_ptr<const std::string>>(property);
    return content ? *content : nullptr;
}

void MhtURLProtocol::setContentData(platform::URLRequest& request, std::string_view data)
{
    request.setProperty(ContentDataKey, std::make_shared<const std::string>(data));
}
