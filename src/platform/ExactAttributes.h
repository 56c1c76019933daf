#pragma once
// Makes one file's extended attributes exactly another's: a new file made
// to take an old one's place inherits its folder's default ACL (as
// system.posix_acl_access), which the old file may never have had.

namespace platform {

// Gives `toFd`, a file no one else changes meanwhile (a new one), every
// extended attribute of `fromFd` (ACLs among them) and removes each one it
// has that `fromFd` has not; false with errno set when one cannot be read,
// set or removed.
[[nodiscard]] bool matchExtendedAttributes(int fromFd, int toFd);

} // namespace platform
