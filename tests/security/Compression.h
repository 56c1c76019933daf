#pragma once
// Whole-buffer gzip and bzip2 compression, for the compressed tar cases.

#include <string>

namespace Compression {

std::string gzip(const std::string& bytes);
std::string bzip2(const std::string& bytes);

} // namespace Compression
