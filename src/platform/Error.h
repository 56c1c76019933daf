#pragma once
// An error as the rest of the program passes it around: where it comes
// from (domain), which one it is (code) and a text fit for the user.

#include <cstdint>
#include <string>

namespace platform {

class Error {
public:
    Error() = default;
    Error(std::string domain, int64_t code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }

    bool operator==(const Error&) const = default;

private:
    std::string domain_;
    int64_t code_ = 0;
    std::string description_;
};

} // namespace platform
