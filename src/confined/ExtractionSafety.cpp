/*
 * Builds the messages every extraction error carries and holds the rules for which errors stop a
 * whole extraction and which permission bits an extracted item may keep; both the writer and the
 * files it hands out call these free functions.
 */
#include "confined/ExtractionSafety.h"

#include "base/core/BasicBundle.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>

namespace ExtractionSafety {

namespace {

constexpr const char* kArchiveErrorDomain = "ArchiveErrorDomain";
constexpr int64_t kFailedToCreateFile = 5;

} // namespace

mode_t safeMode(uint32_t mode, bool /*isFolder*/)
{
    // Masking with 0777 keeps only the nine permission bits, then the process's creation mask
    // clears more: 04755 becomes 0755, and 0777 under mask 022 becomes 0755.
    return static_cast<mode_t>(mode & 0777 & ~platform::fileCreationMask());
}

platform::Error failedToCreateFile(std::string_view name)
{
    // The name shown stops at its first NUL; a name without one is shown whole.
    const std::string_view shown = name.substr(0, name.find('\0'));
    return platform::Error(kArchiveErrorDomain, kFailedToCreateFile,
                           basicLocalizedString("Failed to create file") + " " + std::string(shown));
}

platform::Error failedToCreateFile(std::string_view name, std::string_view cause)
{
    return withCause(failedToCreateFile(name), cause);
}

platform::Error withCause(const platform::Error& error, std::string_view cause)
{
    if (cause.empty())
        return error;
    return platform::Error(error.domain(), error.code(),
                           error.localizedDescription() + ": " + basicLocalizedString(std::string(cause)));
}

std::string causeOfSystemError(int errorNumber)
{
    if (errorNumber == ENAMETOOLONG)
        return "its name is too long for this file system";
    return std::strerror(errorNumber);
}

bool failsWholeDestination(int errorNumber)
{
    switch (errorNumber) {
    case EROFS:
    case ENOSPC:
    case EDQUOT:
        return true;
    default:
        return false;
    }
}

} // namespace ExtractionSafety
