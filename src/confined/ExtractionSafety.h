#pragma once
// The rules every extracted item is made under, shared by the writer and the
// files it hands out.

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string_view>

#include "platform/Error.h"

namespace ExtractionSafety {

// The engines' error 5 for an entry name.
platform::Error failedToCreateFile(std::string_view name);
// The same with why after the name: "Failed to create file NAME: CAUSE".
platform::Error failedToCreateFile(std::string_view name, std::string_view cause);
// Any error with its cause after its text, the one way every engine says
// why; an empty cause leaves the error as it is. The cause is localized.
platform::Error withCause(const platform::Error& error, std::string_view cause);
// What the system's error number means to a user; a name too long for the
// file system is said in the engines' own words.
std::string causeOfSystemError(int errorNumber);
// Error numbers that fail everything written to the destination alike, not
// one entry, wherever they are met: the rest of an extraction would only
// repeat them. (A folder that refuses us fails all only when it is the
// destination itself: a folder below it may be one that was there before.)
bool failsWholeDestination(int errorNumber);
// Set-id and sticky bits go and the umask applies; a read-only file or
// folder stays read-only.
mode_t safeMode(uint32_t mode, bool isFolder);

} // namespace ExtractionSafety
