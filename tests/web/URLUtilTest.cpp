/*
 * Tests URL escaping, validation and the extension-to-MIME tables. Encodings are passed as plain
 * numbers; the escape function converts the text into that encoding before escaping and returns an
 * empty string when the text cannot be represented in it.
 */
#include "web/URLUtil.h"

#include <gtest/gtest.h>

namespace {

// Named only to make the cases readable; UTF8 gives the same result as the one-argument overload
// used below.
constexpr uint64_t UTF8 = 4;
constexpr uint64_t Latin1 = 5;
constexpr uint64_t ASCII = 1;

TEST(URLUtilTest, EscapesWhatAURLMayNotHoldAndKeepsReservedCharacters)
{
    struct Case {
        std::string text;
        uint64_t encoding;
        std::string escaped;
    } cases[] = {
        {"http://h/a b", UTF8, "http://h/a%20b"},
        {"http://h/p?q=1&r=2#frag;x=@:$,+!*'()[]~", UTF8, "http://h/p?q=1&r=2#frag;x=@:$,+!*'()[]~"},
        {"\"%<>\\^`{|}", UTF8, "%22%25%3C%3E%5C%5E%60%7B%7C%7D"},
        {"100%25", UTF8, "100%2525"},
        {std::string("\x01\x1F\x7F", 3), UTF8, "%01%1F%7F"},
        {"h\xC3\xA9", UTF8, "h%C3%A9"},
        {"h\xC3\xA9", Latin1, "h%E9"},
        {"h\xC3\xA9", ASCII, ""},
        {"\xE2\x82\xAC", Latin1, ""},
        {"", UTF8, ""},
    };
    // Reserved characters such as ? & # @ stay as they are, while '%' is escaped, so "100%25"
    // becomes "100%2525"; control bytes and DEL are escaped; and text the encoding cannot hold,
    // like é in ASCII or the euro sign in Latin-1, yields an empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.encoding));
        EXPECT_EQ(URLUtil::stringPercentEscape(c.text, c.encoding), c.escaped);
    }
    // The one-argument overload and encodeString both produce the UTF-8 form.
    EXPECT_EQ(URLUtil::stringPercentEscape("a b\xC3\xA9"), "a%20b%C3%A9");
    EXPECT_EQ(URLUtil::encodeString("a b\xC3\xA9"), "a%20b%C3%A9");
}

TEST(URLUtilTest, ValidURLsAreThoseLibcurlParsesAndFetches)
{
    const std::pair<std::string, bool> texts[] = {
        {"", false},
        {"http://example.com/a b", true}, // escaped first
        {"https://example.com:8443/x?y#z", true},
        {"http://h/\xC3\xA9", true},
        {"example.com/no/scheme", false},
        {"notascheme://host/", false},
        {"http://", false},
    };
    // isValidURLString escapes first, so a space passes, while isValidURL below rejects it; a
    // missing scheme, an unknown scheme or an empty host all fail.
    for (const auto& [text, valid] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(URLUtil::isValidURLString(text), valid);
    }
    EXPECT_FALSE(URLUtil::isValidURL("http://h/a b")) << "unescaped";
    EXPECT_TRUE(URLUtil::isValidURL("http://h/a%20b"));
    EXPECT_FALSE(URLUtil::isValidURL(""));
}

TEST(URLUtilTest, URLFromTextEscapesOnlyWhenItMust)
{
    // Already escaped text is left alone rather than turned into %2520; text with no scheme gives
    // nullopt.
    EXPECT_EQ(URLUtil::urlWithStringPercentEscape("http://h/a%20b"), "http://h/a%20b");
    EXPECT_EQ(URLUtil::urlWithStringPercentEscape("http://h/a b"), "http://h/a%20b");
    EXPECT_EQ(URLUtil::urlWithStringPercentEscape("no scheme"), std::nullopt);
}

TEST(URLUtilTest, ExtensionsMapToMimeTypesFirstRowWinning)
{
    // Lookups are case-sensitive: "IVF" is present but "ivf" is not, "png" but not "PNG". Several
    // extensions share a type, e.g. eps and ps both give application/x-ps.
    const auto& table = URLUtil::extensionsWithContentType();
    const std::pair<const char*, const char*> rows[] = {
        {"mht", "message/rfc822"}, {"mhtml", "message/rfc822"}, {"html", "text/html"},
        {"htm", "text/html"},      {"IVF", "video/x-ivf"},      {"svg", "text/xml"},
        {"png", "image/png"},      {"tif", "image/tiff"},       {"eps", "application/x-ps"},
        {"ps", "application/x-ps"}, {"dwf", "Model/vnd.dwf"},   {"vsd", "application/vnd.visio"},
        {"xls", "application/vnd.ms-excel"}, {"rtf", "application/msword"},
        {"java", "java/*"},        {"xap", "application/x-silverlight-app"},
    };
    for (const auto& [extension, type] : rows) {
        SCOPED_TRACE(extension);
        ASSERT_TRUE(table.contains(extension));
        EXPECT_EQ(table.at(extension), type);
    }
    EXPECT_FALSE(table.contains("ivf"));
    EXPECT_FALSE(table.contains("PNG"));
    // The same address on a second call shows the table is one instance returned by reference.
    EXPECT_EQ(&table, &URLUtil::extensionsWithContentType()) << "built once";
}

TEST(URLUtilTest, MimeTypesMapBackToTheirFirstExtension)
{
    // The reverse table keeps one extension per type, e.g. text/html maps back to "htm" though
    // html also maps to text/html; image/svg+xml is absent because svg maps to text/xml.
    const auto& table = URLUtil::contentTypeWithExtensions();
    const std::pair<const char*, const char*> rows[] = {
        {"text/html", "htm"},           {"message/rfc822", "eml"}, {"text/xml", "xml"},
        {"image/tiff", "tif"},          {"image/jpeg", "jfif"},    {"application/postscript", "ai"},
        {"application/x-ps", "eps"},    {"video/x-ivf", "IVF"},    {"text/plain", "sol"},
    };
    for (const auto& [type, extension] : rows) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(table.contains(type));
        EXPECT_EQ(table.at(type), extension);
    }
    EXPECT_FALSE(table.contains("image/svg+xml"));
}

} // namespace
