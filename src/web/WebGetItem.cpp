#include "web/WebGetItem.h"

#include "base/core/BasicBundle.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An error page only explains a failure: a server sending an endless one
// must not fill memory while the body was meant for the file.
constexpr size_t MaxErrorPageLength = 1024 * 1024;

// The first byte of "bytes FIRST-LAST/TOTAL"; nothing when it is not that form.
std::optional<uint64_t> rangeStart(const std::string& contentRange)
{
    constexpr std::string_view unit = "bytes ";
    if (!contentRange.starts_with(unit))
        return std::nullopt;
    const char* begin = contentRange.data() + unit.size();
    const char* end = contentRange.data() + contentRange.size();
    uint64_t first = 0;
    auto [next, error] = std::from_chars(begin, end, first);
    if (error != std::errc() || next == begin || next == end || *next != '-')
        return std::nullopt;
    return first;
}

} // namespace

WebGetItem::WebGetItem(std::string host, std::string path)
    : WebBase(std::move(host), std::move(path))
{
}

WebGetItem::~WebGetItem()
{
    setDelegate(nullptr);
    WebGetItem::stop(std::nullopt);
}

void WebGetItem::start()
{
    std::string url = fullpath();
    while (url.ends_with('/'))
        url.pop_back();
    if (!filePath_.empty())
        if (auto failure = openFile()) {
            stop(*failure);
            return;
        }
    // An address libcurl refuses still goes through the request, which then
    // fails with libcurl's text for it.
    startWithURL(encodeURL(url).value_or(""));
}

void WebGetItem::startWithURL(const std::string& url)
{
    WebRequest request;
    request.url = url;
    request.method = "GET";
    if (startOffset() != 0)
        request.headers.push_back("Range: bytes=" + std::to_string(startOffset()) + "-");
    basicAuthorization(request);
    initConnection(request);
}

void WebGetItem::stop(const std::optional<std::string>& message)
{
    WebBase::stop(message);
    {
        std::lock_guard lock(fileMutex_);
        file_.reset();
        createOnAnswer_ = false;
        stopped_ = true;
        writing_ = false;
    }
    IWebDelegate* receiver = delegate();
    if (!message || !receiver)
        return;
    if (*message == "Success")
        receiver->onFinishedList(isFinished());
    else
        receiver->onFinishedFailed(*message, true);
}

std::optional<std::string> WebGetItem::openFile()
{
    std::lock_guard lock(fileMutex_);
    // Neither made nor truncated here: the file changes only once the
    // server's answer shows where its body belongs, so a failed request
    // leaves it as it was, absent included.
    platform::UniqueFd fd(::open(filePath_.c_str(), O_WRONLY | O_CLOEXEC));
    stopped_ = false;
    createOnAnswer_ = !fd && errno == ENOENT;
    if (createOnAnswer_) {
        if (startOffset() > 0)
            return filePath_ + ": " + basicLocalizedString("The file is shorter than the point to resume from");
        fileIsRegular_ = true;
        writing_ = false;
        return std::nullopt;
    }
    if (!fd)
        return platform::posixError(errno, filePath_).localizedDescription();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return platform::posixError(errno, filePath_).localizedDescription();
    fileIsRegular_ = S_ISREG(info.st_mode);
    if (fileIsRegular_ && static_cast<uint64_t>(info.st_size) < startOffset())
        return filePath_ + ": " + basicLocalizedString("The file is shorter than the point to resume from");
    file_ = std::move(fd);
    writing_ = false;
    return std::nullopt;
}

bool WebGetItem::didReceiveResponse(const WebResponse& response)
{
    if (!WebBase::didReceiveResponse(response))
        return false;
    const long code = response.statusCode;
    uint64_t from = 0;
    if (code == 206) {
        const auto first = rangeStart(response.header("Content-Range"));
        if (!first || *first != startOffset()) {
            failWith(basicLocalizedString("The server's answer does not continue the file where it ends"));
            return false;
        }
        from = *first;
    }
    std::lock_guard lock(fileMutex_);
    writing_ = false;
    if (code < 200 || code > 299)
        return true;
    if (createOnAnswer_) {
        createOnAnswer_ = false;
        // Still absent, as it was when the request began: whatever took the
        // name meanwhile (a link another user put there) is not written through.
        file_ = platform::UniqueFd(
            ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file_) {
            failWith(platform::posixError(errno, filePath_).localizedDescription());
            return false;
        }
    }
    if (!file_)
        return true;
    if (fileIsRegular_ && !cutAt(from)) {
        failWith(platform::posixError(errno, filePath_).localizedDescription());
        return false;
    }
    writing_ = true;
    return true;
}

bool WebGetItem::cutAt(uint64_t offset)
{
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0)
        return false;
    // Only a file longer than the offset is truncated: ext4 flushes a file
    // truncated to 0 when it is closed, which would slow every fresh download.
    if (static_cast<uint64_t>(info.st_size) > offset && ::ftruncate(file_.get(), static_cast<off_t>(offset)) != 0)
        return false;
    return ::lseek(file_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool WebGetItem::didReceiveData(const char* data, size_t length)
{
    if (filePath_.empty())
        return WebBase::didReceiveData(data, length);
    std::lock_guard lock(fileMutex_);
    if (stopped_)
        return false; // stopped from another thread
    if (!writing_) {
        // An error page: its start is kept for documentBody().
        const size_t room = MaxErrorPageLength - std::min(MaxErrorPageLength, receivedData().size());
        return WebBase::didReceiveData(data, std::min(length, room));
    }
    if (!platform::writeAll(file_.get(), data, length)) {
        failWith(platform::posixError(errno, filePath_).localizedDescription());
        return false;
    }
    return true;
}
