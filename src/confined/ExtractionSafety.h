#pragma once
// The rules every extracted item is made under, shared by the writer and the
// files it hands out.

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/Error.h"

namespace ExtractionSafety {

// The engines' error 5 for an entry name.
platform::Error failedToCreateFile(std::string_view name);
// Set-id and sticky bits go and the umask applies; a read-only file or
// folder stays read-only.
mode_t safeMode(uint32_t mode, bool isFolder);
struct timespec toTimespec(std::chrono::system_clock::time_point date);

} // namespace ExtractionSafety
