/*
 * Checks that MhtLocation::parse splits location texts into lower-cased scheme and host, port and
 * unescaped path, and which of them count as file URLs; query, fragment and user info are dropped,
 * and drive-letter paths become file URLs with "/" separators.
 */
#include "web/MhtLocation.h"

#include <gtest/gtest.h>

TEST(MhtLocation, SplitsLikeAUriReference)
{
    const struct {
        std::string text;
        std::string scheme, host, port, path;
        bool isFile;
    } cases[] = {
        {"https://www.Example.com/img/a.png?v=1#top", "https", "www.example.com", "", "/img/a.png", false},
        {"HTTP://user:pw@host:8080/a%20b/c.css", "http", "host", "8080", "/a b/c.css", false},
        {"file:///C:/Users/Ann/page.htm", "file", "", "", "/C:/Users/Ann/page.htm", true},
        {"cid:frame-1@mhtml.blink", "cid", "", "", "frame-1@mhtml.blink", false},
        {"images/photo.jpg", "", "", "", "images/photo.jpg", false},
        {"../up/x.gif", "", "", "", "../up/x.gif", false},
        {"//cdn.example.com/lib.js", "", "cdn.example.com", "", "/lib.js", false},
        // Windows paths are local files, "\\" a folder separator.
        {"C:/Windows/x.html", "file", "", "", "/C:/Windows/x.html", true},
        {"C:\\dir\\a%20b.png", "file", "", "", "/C:/dir/a b.png", true},
        {"file://C:/x/a.png", "file", "", "", "/C:/x/a.png", true},
        {"file:///D|\\x\\a.png", "file", "", "", "/D|/x/a.png", true},
        {"img\\a.png", "", "", "", "img/a.png", false},
        {"a/b:c", "", "", "", "a/b:c", false},
        {"http://[::1]:80/v6", "http", "[::1]", "80", "/v6", false},
        // Escapes that do not decode to UTF-8 stay as they are.
        {"http://h/caf%E9.png", "http", "h", "", "/caf%E9.png", false},
        {"", "", "", "", "", false},
    };
    // "a/b:c" has its colon after a slash, so it has no scheme, and IPv6 hosts keep their
    // brackets.
    for (const auto& c : cases) {
        const MhtLocation location = MhtLocation::parse(c.text);
        EXPECT_EQ(location.scheme, c.scheme) << c.text;
        EXPECT_EQ(location.host, c.host) << c.text;
        EXPECT_EQ(location.port, c.port) << c.text;
        EXPECT_EQ(location.path, c.path) << c.text;
        EXPECT_EQ(location.isFileURL(), c.isFile) << c.text;
    }
}
