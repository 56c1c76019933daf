/*
 * Keeps credentials in a map of spaces to per-user maps, every access under one mutex; readers get
 * copies.
 */
#include "platform/CredentialStorage.h"

namespace platform {

CredentialStorage& CredentialStorage::sharedCredentialStorage()
{
    // Never destroyed: a request finishing on another thread during exit
    // may still file a credential.
    static CredentialStorage* shared = new CredentialStorage;
    return *shared;
}

void CredentialStorage::setCredential(const Credential& credential, const ProtectionSpace& space)
{
    std::lock_guard lock(mutex_);
    // operator[] makes the space and the user's entry when absent, so a second credential for the
    // same user replaces the first.
    spaces_[space][credential.user] = credential;
}

void CredentialStorage::removeCredential(const Credential& credential, const ProtectionSpace& space)
{
    std::lock_guard lock(mutex_);
    auto found = spaces_.find(space);
    if (found == spaces_.end())
        return;
    // Only the user name picks the entry; the password is not compared. A space left empty is
    // dropped, so allCredentials never lists an empty one.
    found->second.erase(credential.user);
    if (found->second.empty())
        spaces_.erase(found);
}

CredentialStorage::UserCredentials CredentialStorage::credentials(const ProtectionSpace& space) const
{
    std::lock_guard lock(mutex_);
    auto found = spaces_.find(space);
    return found == spaces_.end() ? UserCredentials{} : found->second;
}

std::map<ProtectionSpace, CredentialStorage::UserCredentials> CredentialStorage::allCredentials() const
{
    std::lock_guard lock(mutex_);
    return spaces_;
}

} // namespace platform
