/*
 * Registers two handler classes for test: URLs and loads requests through URLProtocol::load, with
 * the client recording each callback in order as a string. The handler registered later is asked
 * first. An accepted request reaches startLoading in its canonical form, and a request no handler
 * accepts fails with URLErrorUnsupportedURL. URLRequest's scheme parsing and per-request
 * properties are checked as well.
 */
#include "platform/URLProtocol.h"

#include <gtest/gtest.h>

namespace {

struct Client : platform::URLProtocolClient {
    std::string events;
    platform::Error error;
    void didLoadData(std::string_view data) override { events += std::string(data) + ";"; }
    void didFinishLoading() override { events += "finish;"; }
    void didFailWithError(const platform::Error& failure) override
    {
        events += "fail;";
        error = failure;
    }
};

// A handler for "test:" URLs that answers with its own name and with what
// its canonical form of the request holds.
template <char Name>
class NamedHandler : public platform::URLProtocol {
public:
    using platform::URLProtocol::URLProtocol;
    static bool canInitWithRequest(const platform::URLRequest& request)
    {
        return request.scheme() == "test" && request.url().find(Name) != std::string::npos;
    }
    static platform::URLRequest canonicalRequestForRequest(const platform::URLRequest& request)
    {
        platform::URLRequest canonical = request;
        // The flag lets startLoading show it got the canonical copy, not the caller's request.
        canonical.setProperty("canonical", true);
        return canonical;
    }
    void startLoading() override
    {
        const std::any* canonical = request().property("canonical");
        client().didLoadData(std::string(1, Name) + (canonical ? "+canonical" : ""));
        client().didFinishLoading();
    }
};

} // namespace

TEST(URLProtocol, TheLatestHandlerThatAcceptsARequestLoadsIt)
{
    platform::URLProtocol::registerClass<NamedHandler<'a'>>();
    platform::URLProtocol::registerClass<NamedHandler<'b'>>();

    const struct {
        const char* url;
        bool handled;
        const char* events;
    } cases[] = {
        {"test://ab", true, "b+canonical;finish;"},
        {"test://a", true, "a+canonical;finish;"},
        {"other://ab", false, "fail;"},
        {"no scheme ab", false, "fail;"},
    };
    for (const auto& c : cases) {
        Client client;
        // load answers whether a handler accepted; when none does, the client is still told
        // through didFailWithError.
        EXPECT_EQ(platform::URLProtocol::load(platform::URLRequest(c.url), client), c.handled) << c.url;
        EXPECT_EQ(client.events, c.events) << c.url;
        if (!c.handled) {
            EXPECT_EQ(client.error.code(), platform::URLErrorUnsupportedURL);
        }
    }
}

TEST(URLRequest, SchemeAndProperties)
{
    // A scheme is what precedes the first colon, starting with a letter and holding letters,
    // digits, +, . or -; no colon, an empty scheme, a leading digit or a space give "".
    const struct {
        const char* url;
        const char* scheme;
    } cases[] = {{"http://x", "http"}, {"a+b.c-d:rest", "a+b.c-d"}, {"no-colon", ""}, {":empty", ""},
                 {"1http://x", ""}, {"pa th:x", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::URLRequest(c.url).scheme(), c.scheme) << c.url;

    platform::URLRequest request("x:y");
    // property answers a pointer to the stored std::any, or null when the key is absent.
    EXPECT_EQ(request.property("k"), nullptr);
    request.setProperty("k", 7);
    ASSERT_NE(request.property("k"), nullptr);
    EXPECT_EQ(std::any_cast<int>(*request.property("k")), 7);
    request.removeProperty("k");
    EXPECT_EQ(request.property("k"), nullptr);
}
