#pragma once
// What a URL handler tells the one who asked for a load: data as it comes,
// then either the end of the load or why it failed.

#include "platform/Error.h"

#include <string_view>

namespace platform {

class URLProtocolClient {
public:
    virtual ~URLProtocolClient() = default;

    // One piece of the content; a load may deliver any number of pieces.
    virtual void didLoadData(std::string_view data) = 0;
    virtual void didFinishLoading() = 0;
    virtual void didFailWithError(const Error& error) = 0;
};

} // namespace platform
