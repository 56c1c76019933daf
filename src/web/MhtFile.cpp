/*
 * Holds one part of an MHT archive. The raw body is a view into bytes kept alive by the owner
 * passed to setContent. decodeContent turns that body, by the part's transfer encoding, into
 * binContent_: a view either into decoded_ or straight into the raw body. setContent must come
 * before decodeContent, and releaseBinContent frees the decoded copy until the next decode. The
 * type tests compare filetype_ ignoring case, and the paths join the base, folder and file names.
 */
#include "web/MhtFile.h"

#include "base/text/ByteString.h"
#include "base/text/StringUtil.h"
#include "syntax/CodeFormatParser.h"
#include "web/MhtCoding.h"

#include <cstdio>

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view other)
{
    return StringUtil::isEqual(text, other, StringCompareOptions::CaseInsensitive);
}

bool startsIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

MhtFile::MhtFile() = default;

MhtFile::~MhtFile() = default;

void MhtFile::setContent(std::string_view body, std::shared_ptr<const void> owner)
{
    // Only the view is kept; its bytes stay valid as long as the owner holds them.
    content_ = body;
    owner_ = std::move(owner);
}

void MhtFile::decodeContent()
{
    if (encoding_ == EncodingQuotedPrintable) {
        decoded_ = MhtCoding::decodeQuotedPrintable(content_);
        binContent_ = decoded_;
    } else if (encoding_ == EncodingBase64) {
        decoded_ = MhtCoding::atob(content_);
        binContent_ = decoded_;
    } else {
        // Other encodings make no copy: the view covers the raw body as it stands.
        binContent_ = content_;
    }
    isDecoded_ = true;
}

void MhtFile::releaseBinContent()
{
    // Swapped, not assigned: assigning an empty string keeps the buffer.
    std::string().swap(decoded_);
    binContent_ = std::string_view();
    isDecoded_ = false;
}

bool MhtFile::isMultipart() const
{
    // A part with no type counts as multipart.
    return filetype_.empty() || startsIgnoringCase(filetype_, "multipart/");
}

bool MhtFile::isHtmlFormat() const
{
    return equalsIgnoringCase(filetype_, "text/html");
}

bool MhtFile::isCssFormat() const
{
    return equalsIgnoringCase(filetype_, "text/css") || equalsIgnoringCase(filetype_, "application/x-css");
}

bool MhtFile::isImageFormat() const
{
    return startsIgnoringCase(filetype_, "image/");
}

std::string MhtFile::fullRelativePath() const
{
    return ByteString::joinPathComponent(folderPath_, fileName_);
}

std::string MhtFile::fullPath() const
{
    return ByteString::joinPathComponent(basePath_, fullRelativePath());
}

std::string MhtFile::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<MhtFile:" + std::string(address) + ">Location:" + location_ + ",fileType:" + filetype_
        + ",relativePath:" + fullRelativePath();
}
