#include "web/MhtFormatParser.h"

#include "base/core/BasicBundle.h"
#include "base/text/ByteString.h"
#include "base/text/DetectorCharacter.h"
#include "base/text/StringEncoding.h"
#include "base/text/StringUtil.h"
#include "platform/FileMapping.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// memmem: linear, unlike a naive search over bodies full of "-". It is
// given windows that double from `from`, so each search costs what lies
// before its match, not the whole rest: the address sanitizer's memmem
// checks its whole range first, which made an archive of a million empty
// parts take half a minute to read in the sanitized build.
size_t findBytes(std::string_view text, std::string_view pattern, size_t from)
{
    if (from > text.size() || pattern.empty())
        return std::string_view::npos;
    size_t window = std::max<size_t>(4096, 2 * pattern.size());
    for (size_t at = from; text.size() - at >= pattern.size(); window *= 2) {
        const size_t length = std::min(window, text.size() - at);
        if (const void* found = ::memmem(text.data() + at, length, pattern.data(), pattern.size()))
            return static_cast<size_t>(static_cast<const char*>(found) - text.data());
        // The next window starts early enough to find a match across this
        // one's end.
        at += length - pattern.size() + 1;
    }
    return std::string_view::npos;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerPattern)
{
    for (size_t at = text.find(lowerPattern.front()); at != std::string_view::npos;
         at = text.find(lowerPattern.front(), at + 1)) {
        if (text.size() - at < lowerPattern.size())
            return false;
        if (StringUtil::isEqual(text.substr(at, lowerPattern.size()), lowerPattern, StringCompareOptions::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

MhtFormatParser::MhtFormatParser(std::string fileURL) : fileURL_(std::move(fileURL)) { }

MhtFormatParser::MhtFormatParser(std::vector<uint8_t> data) : pendingData_(std::move(data)) { }

std::unique_ptr<MhtFormatParser> MhtFormatParser::instanceWithFileURL(std::string fileURL)
{
    return std::make_unique<MhtFormatParser>(std::move(fileURL));
}

std::unique_ptr<MhtFormatParser> MhtFormatParser::instanceWithData(std::vector<uint8_t> data)
{
    return std::make_unique<MhtFormatParser>(std::move(data));
}

bool MhtFormatParser::loadBytes()
{
    if (fileURL_.empty()) {
        auto data = std::make_shared<const std::vector<uint8_t>>(std::move(pendingData_));
        bytes_ = std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
        owner_ = std::move(data);
        return true;
    }
    // Only a regular file is mapped, judged on what was opened: a FIFO put
    // in its place is not waited on, and a device or folder has no bytes.
    platform::Error error;
    auto mapping = platform::FileMapping::open(fileURL_, &error);
    if (!mapping) {
        switch (error.code()) {
        case EISDIR:
            return failWith(basicLocalizedString("It is a folder, not a web archive."));
        case EINVAL:
            return failWith(basicLocalizedString("It is not a regular file."));
        default:
            return failWith(std::strerror(static_cast<int>(error.code())));
        }
    }
    auto shared = std::make_shared<const platform::FileMapping>(std::move(*mapping));
    bytes_ = shared->bytes();
    owner_ = std::move(shared);
    return true;
}

bool MhtFormatParser::readArchive()
{
    if (!splitArchive())
        return false;
    return decodeContent() || failWith(basicLocalizedString("Cancelled."));
}

bool MhtFormatParser::failWith(std::string reason)
{
    failure_ = std::move(reason);
    return false;
}

bool MhtFormatParser::splitArchive()
{
    files_.clear();
    rootFile_.reset();
    alternative_ = false;
    failure_.clear();
    tooDeep_ = false;
    if (!owner_ && !loadBytes())
        return false;
    if (platform::Thread::current().isCancelled())
        return failWith(basicLocalizedString("Cancelled."));
    if (bytes_.empty())
        return failWith(basicLocalizedString("The file is empty."));
    const auto sample = bytes_.substr(0, DetectorCharacter::kSampleLength);
    const auto candidates
        = DetectorCharacter::detectorBytesEncoding(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    encodingName_ = candidates && !candidates->empty() ? candidates->front() : "UTF-8";

    findReturnCode();
    if (returnCode_.empty())
        return failWith(basicLocalizedString("It has no line break, so it is no MIME message."));
    boundary_.clear();
    boundaryStack_.clear();
    parserText(bytes_);
    if (!files_.empty()) {
        if (!rootFile_)
            rootFile_ = files_.front();
        rootFile_->setFolderPath("/");
        deleteEmptyFile();
    }
    if (platform::Thread::current().isCancelled())
        return failWith(basicLocalizedString("Cancelled."));
    if (!files_.empty())
        return true;
    if (tooDeep_)
        return failWith(basicLocalizedString("Its parts are nested deeper than the reader follows (")
                        + std::to_string(MaxNesting) + ").");
    return failWith(basicLocalizedString("It holds no part with content."));
}

void MhtFormatParser::findReturnCode()
{
    const size_t at = bytes_.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return;
    if (bytes_[at] == '\r')
        returnCode_ = at + 1 < bytes_.size() && bytes_[at + 1] == '\n' ? "\r\n" : "\r";
    else
        returnCode_ = "\n";
    returnCode2_ = returnCode_ + returnCode_;
}

std::string MhtFormatParser::headerText(std::string_view header) const
{
    if (isAscii(header))
        return std::string(header);
    if (auto utf8 = MhtHeader::decodeText(header, "UTF-8"))
        return *utf8;
    if (auto text = MhtHeader::decodeText(header, encodingName_))
        return *text;
    return StringUtil::toValidUtf8(header);
}

void MhtFormatParser::parserText(std::string_view entity, size_t depth)
{
    // A part without header lines begins with its empty line.
    std::string_view header;
    std::string_view body;
    if (entity.substr(0, returnCode_.size()) == returnCode_) {
        body = entity.substr(returnCode_.size());
    } else {
        const size_t separator = findBytes(entity, returnCode2_, 0);
        if (separator == std::string_view::npos)
            return;
        header = entity.substr(0, separator + returnCode2_.size());
        body = entity.substr(separator + returnCode2_.size());
    }

    const auto record = parseHeader(MhtHeader::splitHeader(headerText(header)));
    if (!record)
        return;
    if (!record->isMultipart()) {
        record->setContent(body, owner_);
        sniffOctetStream(*record);
        return;
    }
    tooDeep_ = tooDeep_ || depth >= MaxNesting;
    if (depth < MaxNesting) {
        if (StringUtil::isEqual(record->filetype(), "multipart/alternative", StringCompareOptions::CaseInsensitive))
            alternative_ = true;
        walkMultipart(body, depth);
    }
    alternative_ = false;
    popBoundary();
}

// The body between one delimiter and the next is one entity; the preamble
// before the first delimiter and the epilogue after the closing one are not.
// The line break before a delimiter belongs to the delimiter, so a binary
// body keeps exactly its bytes. A body whose closing delimiter is missing
// runs to the end.
void MhtFormatParser::walkMultipart(std::string_view body, size_t depth)
{
    const std::string delimiter = "--" + boundary_ + returnCode_;
    const std::string closing = "--" + boundary_ + "--";
    const auto split = [&](std::string_view entity) {
        if (entity.size() >= returnCode_.size() && entity.substr(entity.size() - returnCode_.size()) == returnCode_)
            entity.remove_suffix(returnCode_.size());
        if (!entity.empty())
            parserText(entity, depth + 1);
    };
    size_t position = 0;
    bool seen = false;
    for (;;) {
        const size_t found = findBytes(body, delimiter, position);
        if (found == std::string_view::npos)
            break;
        if (seen)
            split(body.substr(position, found - position));
        seen = true;
        position = found + delimiter.size();
    }
    if (!seen)
        return;
    const size_t end = findBytes(body, closing, position);
    split(body.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
}

void MhtFormatParser::popBoundary()
{
    if (boundaryStack_.empty()) {
        boundary_.clear();
        return;
    }
    boundary_ = std::move(boundaryStack_.back());
    boundaryStack_.pop_back();
}

// Servers label pages "application/octet-stream" often enough that a body
// opening with "<" (after a UTF-8 signature, raw or quoted-printable) and
// holding "<html" is taken for the page it is.
void MhtFormatParser::sniffOctetStream(MhtFile& file) const
{
    const std::string_view content = file.content();
    if (file.filetype() != "application/octet-stream" || content.size() < 2)
        return;
    const bool opens = content[0] == '<' || content[1] == '<' || content.substr(0, 10) == "=EF=BB=BF<"
        || content.substr(0, 4) == "\xEF\xBB\xBF<";
    if (!opens || !containsIgnoringCase(content, "<html"))
        return;
    file.setFiletype("text/html");
    const std::string extension = ByteString::pathExtensionCopy(file.fileName());
    if (extension != "html" && extension != "htm")
        file.setFileName(ByteString::fileNameWithoutExtension(file.fileName()) + ".html");
}

bool MhtFormatParser::deleteEmptyFile()
{
    std::erase_if(files_, [](const std::shared_ptr<MhtFile>& file) { return file->content().empty(); });
    return true;
}

bool MhtFormatParser::decodeContent()
{
    for (const auto& file : files_) {
        if (platform::Thread::current().isCancelled())
            return false;
        file->decodeContent();
    }
    return true;
}
