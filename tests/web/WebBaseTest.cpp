/*
 * Tests WebBase, the base of the web requests: how it joins host and path, escapes in its chosen
 * encoding, files basic-auth credentials in the shared credential store, and reports status.
 * WebBase::reset() clears that store between cases, so each check sees only the credential just
 * filed.
 */
#include "web/WebBase.h"

#include "platform/CredentialStorage.h"

#include <gtest/gtest.h>

namespace {

TEST(WebBaseTest, FullPathAlwaysEndsInOneSlash)
{
    WebBase request("http://h:8080", "");
    const std::pair<std::string, std::string> paths[] = {
        {"", "http://h:8080/"},       {"/", "http://h:8080/"},         {"//", "http://h:8080/"},
        {"a", "http://h:8080/a/"},    {"/a/b/", "http://h:8080/a/b/"}, {"//a//", "http://h:8080/a/"},
    };
    for (const auto& [path, full] : paths)
        EXPECT_EQ(request.fullpath(path), full) << path;
    request.setPath("/x y/");
    // fullpath keeps the space, fullURL escapes it, and fullURLWithPath escapes the path it is
    // given instead of the stored one.
    EXPECT_EQ(request.fullpath(), "http://h:8080/x y/");
    EXPECT_EQ(request.fullURL(), "http://h:8080/x%20y/");
    EXPECT_EQ(request.fullURLWithPath("\xC3\xA9"), "http://h:8080/%C3%A9/");
    EXPECT_EQ(request.fullpathNoScheme(), "http:/h:8080/x y");
}

TEST(WebBaseTest, EscapingFollowsTheRequestsEncoding)
{
    WebBase request("http://h", "p");
    // The default escapes é as two UTF-8 bytes; after setEncoding(5) it becomes the single byte
    // %E9.
    EXPECT_EQ(request.encoding(), 4u);
    EXPECT_EQ(request.encodeString("\xC3\xA9 %"), "%C3%A9%20%25");
    request.setEncoding(5); // ISO Latin 1
    EXPECT_EQ(request.encodeString("\xC3\xA9 %"), "%E9%20%25");
    EXPECT_EQ(request.encodeURL("http://h/\xE2\x82\xAC"), std::nullopt) << "no euro sign in Latin 1";
}

TEST(WebBaseTest, CredentialsAreFiledByHostPortAndScheme)
{
    struct Case {
        std::string host;
        int port;
        std::string protocol;
    } cases[] = {
        {"https://example.com", 443, "https"},
        {"http://example.com", 80, "http"},
        {"https://example.com:8443", 8443, "https"},
        {"http://example.com:81", 81, "http"},
    };
    auto& storage = platform::CredentialStorage::sharedCredentialStorage();
    // Entries are keyed by host URL, port (explicit, or 443 and 80 by scheme), scheme and a fixed
    // realm text; reset() before each case means exactly one entry is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        WebBase::reset();
        WebBase request(c.host, "file");
        request.setUsername("ann");
        request.setPassword("pw");
        // Called with an empty argument; this call is what files the credential here.
        request.basicAuthorization({});
        const auto all = storage.allCredentials();
        ASSERT_EQ(all.size(), 1u);
        const platform::ProtectionSpace expected{c.host, c.port, c.protocol, "vhjgybXpp", ""};
        EXPECT_EQ(all.begin()->first, expected);
        EXPECT_EQ(all.begin()->second.at("ann"), (platform::Credential{"ann", "pw"}));
    }

    WebBase::reset();
    // A username without a password leaves the store empty.
    WebBase withoutPassword("https://example.com", "file");
    withoutPassword.setUsername("ann");
    withoutPassword.basicAuthorization({});
    EXPECT_TRUE(storage.allCredentials().empty()) << "no password, nothing filed";
}

TEST(WebBaseTest, StatusDecidesSuccess)
{
    WebBase request("http://h", "p");
    // Only the empty status and the exact text "Success" count as success; "success" in lower case
    // fails.
    const std::pair<std::string, bool> statuses[] = {
        {"", true}, {"Success", true}, {"not found", false}, {"success", false},
    };
    for (const auto& [status, success] : statuses) {
        request.setStatus(status);
        EXPECT_EQ(request.isSuccess(), success) << status;
    }
    // stop(message) makes the message the status and stop() clears it; either way the request ends
    // finished and no longer executing.
    request.stop("halted");
    EXPECT_EQ(request.status(), "halted");
    request.stop();
    EXPECT_EQ(request.status(), "");
    EXPECT_FALSE(request.isExecuting());
    EXPECT_TRUE(request.isFinished());
}

} // namespace
