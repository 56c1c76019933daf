#pragma once
// What the preview column shows of a file, decided without a toolkit so
// that the document can ask before it extracts anything.

#include <cstdint>
#include <functional>
#include <string>

namespace PreviewRules {

// Entries larger than these are never extracted for the preview.
inline constexpr uint64_t MaxTextEntrySize = 10 * 1024 * 1024;
inline constexpr uint64_t MaxImageSize = 20 * 1024 * 1024;
// Files larger than this are not shown as text.
inline constexpr uint64_t MaxTextFileSize = 800 * 1024;

// Whether an archive entry of that name and size is worth extracting for
// the preview: a text name up to 10 MiB, or an image name up to 20 MiB. The
// entry's own name and size decide, never a file of that name on disk.
bool isCanPreview(const std::string& name, uint64_t size);

// The file shows as text: up to 800 KiB, with a text extension, or else
// (when not empty) of the MIME type "text/plain" in any case. `mimeType`
// answers a path's MIME type; by default the extension table's.
bool isCanView(const std::string& path);
bool isCanView(const std::string& path, const std::function<std::string(const std::string&)>& mimeType);

// The file shows as an image: up to 20 MiB, with an image extension.
bool isImagePreview(const std::string& path);

} // namespace PreviewRules
