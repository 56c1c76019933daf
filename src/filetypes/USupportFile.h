#pragma once
// The catalogue of file types the application knows how to open, preview,
// edit or play, keyed by lower-case extension without its dot.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace USupportFile {

using ExtensionSet = std::unordered_set<std::string>;

// Each table is a fresh copy the caller may change.
ExtensionSet textExtension();
// Built once, on the first call from whichever thread, and shared.
const ExtensionSet& imageExtension();
ExtensionSet imageMimeType();
ExtensionSet webExtension();
ExtensionSet documentExtension();
ExtensionSet mediasExtension();
ExtensionSet ffmpegExtension();
ExtensionSet musicTypesExtension();
ExtensionSet execType();

ExtensionSet zipExtensions();
ExtensionSet rarExtensions();
ExtensionSet gzipExtensions();
ExtensionSet tarExtensions();
ExtensionSet bz2Extensions();
ExtensionSet archive7ZExtensions();
// Every extension of the six archive tables above.
ExtensionSet archiveExtension();

// Extension -> the icon shown in place of a preview.
std::unordered_map<std::string, std::string> directlyDisplayType();

// These take a path or a bare file name and look up its extension,
// lower-cased; a name without one is in no table.
bool isZip(std::string_view path);
bool isRar(std::string_view path);
bool isGZ(std::string_view path);
bool isTar(std::string_view path);
bool isBZ2(std::string_view path);
bool is7Z(std::string_view path);
bool isArchive(std::string_view path);
bool isSystemPreview(std::string_view path); // images
bool isSystemEdit(std::string_view path);    // text
bool isDocumentView(std::string_view path);
bool isMoveMedia(std::string_view path);
bool isFFMPEGMedia(std::string_view path);
bool isMusicMedia(std::string_view path);

// The argument is already an extension and is looked up as given:
// "PNG" is not found.
bool isSystemPreviewByExtension(std::string_view extension);

} // namespace USupportFile
