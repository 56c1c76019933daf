#pragma once
// A request for the handlers of the URL registry: its URL text and named
// properties that a caller attaches for the handler that will answer it.

#include <any>
#include <map>
#include <string>

namespace platform {

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

    // The scheme before the first ":", as written; empty when the URL has
    // none (no ":", or a character before it that a scheme cannot hold).
    std::string scheme() const;

    // The property stored under a key; nullptr when there is none.
    const std::any* property(const std::string& key) const;
    void setProperty(const std::string& key, std::any value);
    void removeProperty(const std::string& key);

private:
    std::string url_;
    std::map<std::string, std::any> properties_;
};

} // namespace platform
