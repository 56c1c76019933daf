/*
 * Checks the protocol that serves bytes attached to a request: registering it, loading through the
 * platform's generic loader, copying the attached bytes, and matching its scheme. A recording
 * client turns each callback into an event name, so the order of data, finish and failure can be
 * compared as one string.
 */
#include "web/MhtURLProtocol.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a load told its client, in order.
struct RecordingClient : platform::URLProtocolClient {
    // Callback names appended in order, each ending in a semicolon, e.g. "data;finish;" for a
    // successful load.
    std::string events;
    std::string data;
    platform::Error error;

    void didLoadData(std::string_view piece) override
    {
        events += "data;";
        // Pieces are concatenated so a load that delivers in several pieces still compares as one
        // body.
        data += piece;
    }
    void didFinishLoading() override { events += "finish;"; }
    void didFailWithError(const platform::Error& failure) override
    {
        events += "fail;";
        error = failure;
    }
};

} // namespace

TEST(MhtURLProtocol, ServesTheAttachedContentOnceRegistered)
{
    // Called twice on purpose; the cases still expect exactly one data event per load, so a second
    // registration must not make a load run twice.
    MhtURLProtocol::registerMhtProtocol();
    MhtURLProtocol::registerMhtProtocol();

    const struct {
        std::string url;
        std::optional<std::string> content;
        std::string events;
    } cases[] = {
        {"applewebdata://page/index.html", std::string("<p>hi</p>"), "data;finish;"},
        {"APPLEWEBDATA://page/index.html", std::string("upper"), "data;finish;"},
        {"applewebdata://page/empty", std::string(), "data;finish;"},
        {"applewebdata://page/none", std::nullopt, "fail;"},
    };
    // The upper-case scheme succeeds too, so scheme matching ignores case; empty content still
    // gives a data event with no bytes, while a request with nothing attached only fails.
    for (const auto& c : cases) {
        platform::URLRequest request(c.url);
        if (c.content)
            MhtURLProtocol::setContentData(request, *c.content);
        RecordingClient client;
        // load returns true even in the failing case, so its result only says a protocol took the
        // request; the outcome shows in the events.
        EXPECT_TRUE(platform::URLProtocol::load(request, client)) << c.url;
        EXPECT_EQ(client.events, c.events) << c.url;
        EXPECT_EQ(client.data, c.content.value_or("")) << c.url;
        if (!c.content) {
            EXPECT_EQ(client.error, platform::Error("NSURLErrorDomain", -1008, ""));
        }
    }
}

TEST(MhtURLProtocol, AttachedContentIsACopy)
{
    // setContentData must keep its own copy: changing the caller's string afterwards leaves the
    // attached bytes as they were.
    std::string bytes = "before";
    platform::URLRequest request("applewebdata://x");
    MhtURLProtocol::setContentData(request, bytes);
    bytes = "after";
    ASSERT_NE(MhtURLProtocol::contentData(request), nullptr);
    EXPECT_EQ(*MhtURLProtocol::contentData(request), "before");
    // A request that never had content attached yields nullptr, not an empty string.
    EXPECT_EQ(MhtURLProtocol::contentData(platform::URLRequest("applewebdata://y")), nullptr);
}

TEST(MhtURLProtocol, AcceptsItsSchemeOnly)
{
    // Accepted with or without "//" after the colon, and in mixed case.
    for (const char* url : {"applewebdata:x", "AppleWebData://h/p"})
        EXPECT_TRUE(MhtURLProtocol::canInitWithRequest(platform::URLRequest(url))) << url;
    // Rejected: the name used as a host, a longer scheme starting with the same letters, the bare
    // name with no colon, and a path that merely contains it.
    for (const char* url : {"http://applewebdata/x", "applewebdatax://h", "applewebdata", "/applewebdata:x"})
        EXPECT_FALSE(MhtURLProtocol::canInitWithRequest(platform::URLRequest(url))) << url;
}
