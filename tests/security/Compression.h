#pragma once
// Whole-buffer gzip, raw deflate and bzip2 compression for the hostile cases.

#include <string>

namespace Compression {

// The name goes into the gzip header's original-name field when given.
std::string gzip(const std::string& bytes, const std::string& storedName = "");
// Deflate without a wrapper, as zip entries hold it.
std::string rawDeflate(const std::string& bytes);
std::string bzip2(const std::string& bytes);

} // namespace Compression
