#pragma once
// The process's store of user names and passwords for servers, kept in
// memory only: a credential belongs to a protection space (host, port,
// protocol, realm) and is filed under its user name, so a space may hold
// several users.

#include <map>
#include <mutex>
#include <string>

namespace platform {

struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;
    std::string realm;
    std::string authenticationMethod; // empty: any

    auto operator<=>(const ProtectionSpace&) const = default;
};

struct Credential {
    std::string user;
    std::string password;

    bool operator==(const Credential&) const = default;
};

class CredentialStorage {
public:
    using UserCredentials = std::map<std::string, Credential>; // by user name

    // The one store of the process, made on first use.
    static CredentialStorage& sharedCredentialStorage();

    CredentialStorage() = default;
    CredentialStorage(const CredentialStorage&) = delete;
    CredentialStorage& operator=(const CredentialStorage&) = delete;

    // Files the credential under its user in the space, replacing an
    // earlier one of the same user.
    void setCredential(const Credential& credential, const ProtectionSpace& space);
    void removeCredential(const Credential& credential, const ProtectionSpace& space);
    // Empty when the space holds nothing.
    UserCredentials credentials(const ProtectionSpace& space) const;
    std::map<ProtectionSpace, UserCredentials> allCredentials() const;

private:
    mutable std::mutex mutex_;
    std::map<ProtectionSpace, UserCredentials> spaces_;
};

} // namespace platform
