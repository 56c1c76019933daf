#pragma once
// Sets TZ for the life of the object, then puts the old value back.

#include "support/ScopedEnvironment.h"

#include <ctime>
#include <optional>

namespace testsupport {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        zone_.emplace({std::pair<const char*, const char*>{"TZ", zone}});
        tzset();
    }
    ~ScopedTimeZone()
    {
        zone_.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironment> zone_;
};

} // namespace testsupport
