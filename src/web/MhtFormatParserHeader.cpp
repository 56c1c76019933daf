// What one entity's header makes of it: a leaf part record with its MIME
// attributes and file name, or a multipart entity's boundary.

#include "web/MhtFormatParser.h"

#include "base/text/ByteString.h"
#include "base/text/StringExtension.h"
#include "base/text/StringUtil.h"
#include "web/MhtLocation.h"

#include <algorithm>
#include <cctype>
#include <unicode/uchar.h>

namespace {

// An absent key gives an empty string, so a missing header and an empty one are treated alike.
std::string valueOf(const MhtHeader::HeaderMap& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

// The trailing letters and digits of a name: what follows its last other
// character, when that character is not the first or the last.
std::string trailingAlphanumerics(std::string_view name)
{
    size_t index = 0;
    size_t after = std::string_view::npos;
    bool lastIsSeparator = false;
    // Index counts code points while pos advances by bytes, so a separator in first place is
    // ignored and a final one leaves nothing: ".bashrc" and "file." give "", "photo.jpg" gives
    // "jpg", "a.b/c" gives "c".
    for (size_t pos = 0; pos < name.size(); ++index) {
        const auto point = StringUtil::codePointAt(name, pos);
        pos += point.length;
        // A negative code point, one that could not be read, also counts as a separator.
        lastIsSeparator = point.cp < 0 || !u_isalnum(point.cp);
        if (lastIsSeparator && index >= 1)
            after = pos;
    }
    if (after == std::string_view::npos || lastIsSeparator)
        return {};
    return std::string(name.substr(after));
}

int64_t transferEncoding(const std::string& value)
{
    static const std::pair<const char*, int64_t> kCodes[] = {
        {"quoted-printable", MhtFile::EncodingQuotedPrintable},
        {"base64", MhtFile::EncodingBase64},
        {"7bit", MhtFile::Encoding7Bit},
    };
    // Matching ignores case and surrounding blanks, so " Base64 " is base64; an empty or unknown
    // value gives EncodingOther.
    const std::string name = MhtHeader::lowerCased(StringExtension::trim(value));
    for (const auto& [text, code] : kCodes)
        if (name == text)
            return code;
    return MhtFile::EncodingOther;
}

// The name a part is written under: the last component of its location's
// path, "Untitle" when there is none, with the extension its type needs.
std::string partFileName(const MhtFile& file)
{
    std::string name = ByteString::lastPathComponentCopy(MhtLocation::parse(file.location()).path);
    name = StringExtension::trim(name, "/");
    const bool html = file.isHtmlFormat();
    if (name.empty())
        name = html ? "Untitle.html" : "Untitle";
    // Because the extension is compared lower-cased, "PAGE.HTM" keeps its name; HTML is tested
    // first, so a part that is both HTML and CSS gets ".html".
    const std::string extension = MhtHeader::lowerCased(ByteString::pathExtensionCopy(name));
    if (html && extension != "html" && extension != "htm")
        name = ByteString::fileNameWithoutExtension(name) + ".html";
    else if (file.isCssFormat() && extension != "css")
        name = ByteString::fileNameWithoutExtension(name) + ".css";
    return name;
}

std::string withoutAngles(std::string text)
{
    if (!text.empty() && text.front() == '<')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '>')
        text.pop_back();
    return text;
}

} // namespace

std::shared_ptr<MhtFile> MhtFormatParser::parseHeader(const MhtHeader::HeaderMap& header)
{
    auto file = MhtFile::instance();
    // UTF-8 is set first and kept unless the type names a charset; parameter names are compared as
    // written, so "Charset=" is not seen.
    file->setCharset("UTF-8");

    const auto type = header.find("content-type");
    // A missing type counts as "text/html"; with isMimeType true, only a bare token holding "/"
    // lands under "_".
    const auto parameters = MhtHeader::parseValue(type == header.end() ? "text/html" : type->second, true);
    std::string newBoundary;
    for (const auto& [name, value] : parameters) {
        if (name == "_")
            file->setFiletype(value);
        else if (name == "charset")
            file->setCharset(value);
        else if (name == "boundary")
            newBoundary = value;
        else if (name == "start")
            start_ = value.size() >= 2 ? withoutAngles(value) : value;
    }
    if (const auto subject = header.find("subject"); subject != header.end())
        subject_ = subject->second;

    if (file->isMultipart()) {
        if (newBoundary.empty())
            return nullptr;
        // The enclosing boundary is saved on the stack so that the nested one becomes current; the
        // multipart record itself is not added to files_.
        if (!boundary_.empty())
            boundaryStack_.push_back(boundary_);
        boundary_ = newBoundary;
        return file;
    }

    // Only a value that is exactly "inline", in any case, is skipped; "inline; filename=a" is
    // still parsed.
    if (const auto disposition = header.find("content-disposition");
        disposition != header.end() && MhtHeader::lowerCased(disposition->second) != "inline") {
        auto values = MhtHeader::parseValue(disposition->second, false);
        // operator[] gives an empty string for a missing key, so the disposition type or file name
        // then becomes empty.
        file->setDispositionType(values["_"]);
        file->setDisposition(values["filename"]);
    }
    file->setLocation(valueOf(header, "content-location"));
    if (file->location().empty() && file->filetype() == "text/html")
        file->setLocation("link.html");
    if (const auto id = header.find("content-id"); id != header.end())
        file->setCid("cid:" + withoutAngles(id->second));
    file->setExtension(trailingAlphanumerics(file->disposition().empty() ? file->leafName() : file->disposition()));
    file->setEncoding(transferEncoding(valueOf(header, "content-transfer-encoding")));

    // An HTML part becomes the main page when none is set yet, after alternative_ was set, or when
    // its cid matches the start parameter, so a later match replaces an earlier root.
    if (file->filetype() == "text/html" && (!rootFile_ || alternative_ || "cid:" + start_ == file->cid())) {
        rootFile_ = file;
        alternative_ = false;
    }
    // The name is computed last because partFileName reads the location and type set above.
    file->setFileName(partFileName(*file));
    files_.push_back(file);
    return file;
}
