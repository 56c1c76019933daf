/*
 * Keeps known file types as lists of lower-case extensions and answers from them two ways: the
 * is-functions lower-case a path's extension and search one list linearly, while the getters copy
 * a list into an ExtensionSet for callers doing many lookups. Lists overlap, so answers are not
 * exclusive: html is both text and web, rtf both text and document, 3gp both media and ffmpeg.
 */
#include "filetypes/USupportFile.h"

#include "base/files/FileUtil.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace USupportFile {

namespace {

using Table = std::span<const char* const>;

// Entries hold no dot and no upper case, since lookups compare them with the lower-cased extension
// byte for byte.
const char* const textTable[] = {
    "txt", "html", "htm", "xhtml", "css", "asp", "aspx", "cs", "vb", "xml",
    "js", "php", "c", "h", "m", "mm", "cpp", "strings", "rtf", "sql",
    "config", "py", "java", "project", "classpath", "build", "csproj", "sln", "resx", "xslt",
    "xsl", "lrc", "pch", "tiff", "sh", "in", "m4", "am", "log", "ini",
    "asm", "rb", "xib", "pl", "asax", "asmx", "ashx", "pm", "hpp", "s",
    "v", "md", "master",
};
const char* const imageTable[] = {"bmp", "png", "gif", "jpeg", "jpg", "tiff", "tif", "ico"};
// MIME types rather than extensions, six for the eight image extensions: jpeg and jpg share one
// type, as do tiff and tif.
const char* const imageMimeTable[] = {"image/bmp",  "image/png",  "image/gif",
                                      "image/jpeg", "image/tiff", "image/vnd.microsoft.icon"};
const char* const webTable[] = {"html", "htm", "xhtml"};
const char* const documentTable[] = {"docx", "xlsx", "pptx", "ppt", "xls", "doc", "csv", "rtf"};
const char* const mediaTable[] = {"mp4", "mp3", "m4a", "aac", "wav", "m4v", "mov", "3gp", "m4r", "caf", "aif"};
const char* const ffmpegTable[] = {"mp4", "flv", "avi", "mpg", "rmvb", "asf", "wmv", "3gp", "mkv", "wma", "hlv", "rm"};
const char* const musicTable[] = {"wav", "mp3", "aac", "m4a"};
const char* const execTable[] = {"exe", "dmg", "pkg", "app"};

const char* const zipTable[] = {"zip", "cbz", "ipa"};
const char* const rarTable[] = {"rar", "cbr"};
const char* const gzipTable[] = {"gz", "tgz", "gzip"};
const char* const tarTable[] = {"tar"};
const char* const bz2Table[] = {"bz", "bz2", "tbz", "tbz2"};
const char* const sevenZipTable[] = {"7z"};
// The six archive families in one array, so archiveExtension and isArchive walk the same lists; a
// family counts as an archive only once it is listed here.
const std::array<Table, 6> archiveTables = {zipTable, rarTable, gzipTable, tarTable, bz2Table, sevenZipTable};

// Each extension maps to the icon file shown for it; with a repeated key, directlyDisplayType's
// map would keep only the first pair.
const std::pair<const char*, const char*> displayIcons[] = {
    {"3gp", "video.png"}, {"dat", "video.png"}, {"rm", "video.png"},  {"hlv", "video.png"},
    {"wav", "audio.png"}, {"caf", "audio.png"}, {"wma", "audio.png"}, {"aif", "audio.png"},
};

ExtensionSet setOf(Table table) { return ExtensionSet(table.begin(), table.end()); }

bool contains(Table table, std::string_view key)
{
    // The projection turns each entry into a string_view, so entries are compared by content, not
    // by pointer.
    return std::ranges::find(table, key, [](const char* entry) { return std::string_view(entry); }) != table.end();
}

// Lower-cased byte by byte so the answer does not depend on the locale.
std::string lowerExtension(std::string_view path)
{
    std::string ext = FileUtil::getFileExtension(path);
    std::ranges::transform(ext, ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return ext;
}

bool hasExtensionIn(std::string_view path, Table table) { return contains(table, lowerExtension(path)); }

} // namespace

ExtensionSet textExtension() { return setOf(textTable); }

// Built once on the first call, which C++ makes thread-safe, and shared by reference, unlike the
// other getters, which build a new set on each call.
const ExtensionSet& imageExtension()
{
    static const ExtensionSet images = setOf(imageTable);
    return images;
}

ExtensionSet imageMimeType() { return setOf(imageMimeTable); }
ExtensionSet webExtension() { return setOf(webTable); }
ExtensionSet documentExtension() { return setOf(documentTable); }
ExtensionSet mediasExtension() { return setOf(mediaTable); }
ExtensionSet ffmpegExtension() { return setOf(ffmpegTable); }
ExtensionSet musicTypesExtension() { return setOf(musicTable); }
ExtensionSet execType() { return setOf(execTable); }

ExtensionSet zipExtensions() { return setOf(zipTable); }
ExtensionSet rarExtensions() { return setOf(rarTable); }
ExtensionSet gzipExtensions() { return setOf(gzipTable); }
ExtensionSet tarExtensions() { return setOf(tarTable); }
ExtensionSet bz2Extensions() { return setOf(bz2Table); }
ExtensionSet archive7ZExtensions() { return setOf(sevenZipTable); }

// Merges the six archive lists, 14 extensions in all, into one set.
ExtensionSet archiveExtension()
{
    ExtensionSet all;
    for (Table table : archiveTables)
        all.insert(table.begin(), table.end());
    return all;
}

std::unordered_map<std::string, std::string> directlyDisplayType()
{
    return {std::begin(displayIcons), std::end(displayIcons)};
}

bool isZip(std::string_view path) { return hasExtensionIn(path, zipTable); }
bool isRar(std::string_view path) { return hasExtensionIn(path, rarTable); }
bool isGZ(std::string_view path) { return hasExtensionIn(path, gzipTable); }
bool isTar(std::string_view path) { return hasExtensionIn(path, tarTable); }
bool isBZ2(std::string_view path) { return hasExtensionIn(path, bz2Table); }
bool is7Z(std::string_view path) { return hasExtensionIn(path, sevenZipTable); }

bool isArchive(std::string_view path)
{
    // Lower-cased once, then checked against each archive list in turn; isZip and the others check
    // just one.
    const std::string ext = lowerExtension(path);
    return std::ranges::any_of(archiveTables, [&ext](Table table) { return contains(table, ext); });
}

bool isSystemPreview(std::string_view path) { return hasExtensionIn(path, imageTable); }
bool isSystemEdit(std::string_view path) { return hasExtensionIn(path, textTable); }
bool isDocumentView(std::string_view path) { return hasExtensionIn(path, documentTable); }
bool isMoveMedia(std::string_view path) { return hasExtensionIn(path, mediaTable); }
bool isFFMPEGMedia(std::string_view path) { return hasExtensionIn(path, ffmpegTable); }
bool isMusicMedia(std::string_view path) { return hasExtensionIn(path, musicTable); }

bool isSystemPreviewByExtension(std::string_view extension)
{
    // The extension is matched as given, without lower-casing, so "PNG" is not found while "png"
    // is; a leading dot likewise keeps it from matching.
    return imageExtension().contains(std::string(extension));
}

} // namespace USupportFile
