/*
 * Holds a URL string and a map of named properties; scheme() parses the URL text again on each
 * call.
 */
#include "platform/URLRequest.h"

namespace platform {

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

std::string URLRequest::scheme() const
{
    const size_t colon = url_.find(':');
    // No colon, or one in first place, means no scheme: "mailto:x" gives "mailto", while "1a:b"
    // gives empty because a digit cannot start a scheme.
    if (colon == std::string::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(url_[i], i == 0))
            return {};
    return url_.substr(0, colon);
}

const std::any* URLRequest::property(const std::string& key) const
{
    const auto found = properties_.find(key);
    return found == properties_.end() ? nullptr : &found->second;
}

void URLRequest::setProperty(const std::string& key, std::any value)
{
    // Replaces any value already stored under the key.
    properties_[key] = std::move(value);
}

void URLRequest::removeProperty(const std::string& key)
{
    properties_.erase(key);
}

} // namespace platform
