#pragma once
// Whole-buffer gzip and bzip2 compression, for the compressed cases.

#include <string>

namespace Compression {

// The name goes into the gzip header's original-name field when given.
std::string gzip(const std::string& bytes, const std::string& storedName = "");
std::string bzip2(const std::string& bytes);

} // namespace Compression
