/*
 * Runs one HTTP request through a libcurl easy handle on the calling thread and turns libcurl's
 * header, body and progress callbacks into the class's virtual hooks. initConnection resets the
 * per-request state, sets the handle's options and blocks in curl_easy_perform. Meanwhile
 * Transfer::onHeader builds one WebResponse per server answer and hands it to didReceiveResponse
 * at the blank line ending its headers, onData passes body bytes to didReceiveData, and onProgress
 * aborts once isAbortRequested says so. status_, running_ and stopRequested_ are shared with
 * stop() on other threads under lock_. After the transfer the outcome goes to didFinishLoading or
 * didFailWithError, unless a stop was requested meanwhile.
 */
#include "web/WebBase.h"

#include "base/core/BasicBundle.h"
#include "base/text/StringEncoding.h"
#include "platform/CredentialStorage.h"
#include "platform/Thread.h"
#include "web/URLUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {

// Serves both as the connect timeout and as the low-speed window: a transfer moving under one byte
// per second for 160 seconds is dropped.
constexpr long TimeoutSeconds = 160;
// A chain longer than this makes libcurl fail the transfer instead of following further.
constexpr long MaxRedirects = 20;

struct StatusPhrase {
    long code;
    const char* phrase;
};

// Searched row by row by localizedStringForStatusCode; a code not listed falls back to a generic
// phrase chosen by its range.
constexpr StatusPhrase statusPhrases[] = {
    {400, "bad request"}, {401, "unauthorized"}, {402, "payment required"}, {403, "forbidden"},
    {404, "not found"}, {405, "method not allowed"}, {406, "not acceptable"},
    {407, "proxy authentication required"}, {408, "request timeout"}, {409, "conflict"},
    {410, "gone"}, {411, "length required"}, {412, "precondition failed"},
    {413, "content too large"}, {414, "uri too long"}, {415, "unsupported media type"},
    {416, "range not satisfiable"}, {417, "expectation failed"}, {421, "misdirected request"},
    {422, "unprocessable content"}, {423, "locked"}, {424, "failed dependency"},
    {425, "too early"}, {426, "upgrade required"}, {428, "precondition required"},
    {429, "too many requests"}, {431, "request header fields too large"},
    {451, "unavailable for legal reasons"}, {500, "internal server error"},
    {501, "not implemented"}, {502, "bad gateway"}, {503, "service unavailable"},
    {504, "gateway timeout"}, {505, "http version not supported"},
    {506, "variant also negotiates"}, {507, "insufficient storage"}, {508, "loop detected"},
    {510, "not extended"}, {511, "network authentication required"},
};

// Strips every character found in `what` from both ends; returns an empty view when all characters
// are in `what`. Example: trimmed("//a/b/", "/") gives "a/b". The result views `text`, which must
// outlive it.
std::string_view trimmed(std::string_view text, std::string_view what)
{
    const size_t first = text.find_first_not_of(what);
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot be npos here because `first` exists, so the length last - first + 1
    // is at least 1.
    return text.substr(first, text.find_last_not_of(what) - first + 1);
}

// curl_global_init must run before any other libcurl use; call_once runs it a single time even
// when several threads start requests together.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int portOfHost(const std::string& host)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    char* port = nullptr;
    if (url && curl_url_set(url.get(), CURLUPART_URL, host.c_str(), 0) == CURLUE_OK
        && curl_url_get(url.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
        // curl_url_get hands back a string libcurl allocated, so it must go back through
        // curl_free.
        const int value = std::atoi(port);
        curl_free(port);
        return value;
    }
    return host.starts_with("https://") ? 443 : 80;
}

} // namespace

// A linear scan in arrival order with an ASCII case-insensitive compare. An empty result cannot be
// told apart from a header whose value is empty.
std::string WebResponse::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

// libcurl's callbacks, turned into the delegate operations of the request.
struct WebBase::Transfer {
    WebBase& owner;
    // The answer being assembled; each status line replaces it, so only the current answer's
    // headers are kept.
    WebResponse response;

    // libcurl calls this once per header line of every answer, interim 1xx, redirects and
    // authentication rounds included. Returning anything other than the length makes libcurl abort
    // the transfer with a write error.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        const size_t length = size * count;
        // Dropping the CR/LF turns the blank separator line into an empty view.
        const std::string_view line = trimmed(std::string_view(buffer, length), "\r\n");
        // Example: "HTTP/1.1 404 Not Found" has its first space at 8, so substr(9, 3) is "404".
        // "HTTP/2 200" gives "200" the same way.
        if (line.starts_with("HTTP/")) {
            transfer.response = WebResponse{};
            const size_t space = line.find(' ');
            if (space != std::string_view::npos)
                transfer.response.statusCode = std::atol(std::string(line.substr(space + 1, 3)).c_str());
        } else if (line.empty()) {
            // Interim answers (100 Continue) are not responses of their own.
            if (transfer.response.statusCode >= 200) {
                transfer.owner.logResponse(transfer.response);
                // A false answer ends the transfer. initConnection then reports the text the hook
                // stored with failWith.
                if (!transfer.owner.didReceiveResponse(transfer.response))
                    return 0;
            }
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            // Name and value are trimmed of spaces and tabs. Duplicate names are kept in order,
            // and lines without a colon are ignored.
            transfer.response.headers.emplace_back(std::string(trimmed(line.substr(0, colon), " \t")),
                                                   std::string(trimmed(line.substr(colon + 1), " \t")));
        }
        return length;
    }

    // Any return other than `length` makes libcurl stop with a write error, which initConnection
    // reports through failure_.
    static size_t onData(char* data, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        const size_t length = size * count;
        return transfer.owner.didReceiveData(data, length) ? length : 0;
    }

    // libcurl calls this periodically, also while no data flows, so a stop or cancel is noticed on
    // a stalled connection. A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK.
    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(context)->owner.isAbortRequested() ? 1 : 0;
    }
};

WebBase::WebBase(std::string host, std::string path)
    : path_(std::move(path)), host_(std::move(host)), encoding_(StringEncoding::kUTF8StringEncoding)
{
}

// The delegate is cleared first so nothing reached from here calls back into it. Inside a
// destructor the call reaches WebBase::stop whatever the override.
WebBase::~WebBase()
{
    delegate_ = nullptr;
    WebBase::stop(std::nullopt);
}

// Locked because stop() may write status_ from another thread.
std::string WebBase::status() const
{
    std::lock_guard lock(lock_);
    return status_;
}

void WebBase::setStatus(std::string status)
{
    std::lock_guard lock(lock_);
    status_ = std::move(status);
}

std::string WebBase::fullpath(const std::string& path) const
{
    const std::string_view inner = trimmed(path, "/");
    if (inner.empty())
        return host_ + "/";
    return host_ + "/" + std::string(inner) + "/";
}

std::string WebBase::fullpathNoScheme() const
{
    std::string joined;
    for (char c : host_ + "/" + path_)
        if (c != '/' || !joined.ends_with('/'))
            joined += c;
    if (joined.size() > 1 && joined.ends_with('/'))
        joined.pop_back();
    return joined;
}

std::string WebBase::encodeString(const std::string& text) const
{
    return URLUtil::stringPercentEscape(text, encoding_);
}

// The whole text is escaped, scheme included. "%" is escaped too, so "a%20b" becomes "a%2520b".
std::optional<std::string> WebBase::encodeURL(const std::string& text) const
{
    std::string escaped = encodeString(text);
    if (!URLUtil::isValidURL(escaped))
        return std::nullopt;
    return escaped;
}

void WebBase::basicAuthorization(const WebRequest&)
{
    if (password_.empty())
        return;
    platform::ProtectionSpace space;
    space.host = host_;
    space.port = portOfHost(host_);
    space.protocol = host_.substr(0, host_.find(':'));
    space.realm = CredentialRealm;
    platform::CredentialStorage::sharedCredentialStorage().setCredential({username_, password_}, space);
}

// Removes every credential of every protection space, whatever its realm.
void WebBase::reset()
{
    auto& storage = platform::CredentialStorage::sharedCredentialStorage();
    for (const auto& [space, users] : storage.allCredentials())
        for (const auto& [user, credential] : users)
            storage.removeCredential(credential, space);
}

// A stop while nothing runs only records the status. During a transfer the flag is seen at the
// next progress call, and initConnection then skips its own outcome.
void WebBase::stop(const std::optional<std::string>& message)
{
    std::lock_guard lock(lock_);
    status_ = message.value_or("");
    if (running_)
        stopRequested_ = true;
}

// Atomic and lock-free. It stays set until the next initConnection, and it leaves status_ alone so
// the failure text comes from the aborted transfer.
void WebBase::cancel()
{
    cancelRequested_ = true;
}

// Checks cancellation of the thread calling this, not of the thread running the request.
bool WebBase::isExecuting() const
{
    std::lock_guard lock(lock_);
    return running_ && !platform::Thread::current().isCancelled();
}

// Also true before any request, since the status starts empty.
bool WebBase::isSuccess() const
{
    std::lock_guard lock(lock_);
    return status_.empty() || status_ == "Success";
}

std::optional<std::string> WebBase::documentBody() const
{
    return StringEncoding::decode(receivedData_, encoding_);
}

// Examples: 404 gives "not found", 418 is not listed and gives "client error", and 599 gives
// "server error".
std::string WebBase::localizedStringForStatusCode(long code)
{
    for (const StatusPhrase& row : statusPhrases)
        if (row.code == code)
            return basicLocalizedString(row.phrase);
    return basicLocalizedString(code < 500 ? "client error" : "server error");
}

// Runs on the request thread from onProgress. The atomic and the thread flag are read without the
// lock.
bool WebBase::isAbortRequested() const
{
    if (cancelRequested_ || platform::Thread::current().isCancelled())
        return true;
    std::lock_guard lock(lock_);
    return stopRequested_;
}

void WebBase::initConnection(const WebRequest& request)
{
    initCurlOnce();
    // Per-request state is reset before running_ is set, so a stop() from now on marks this
    // transfer.
    receivedData_.clear();
    failure_.reset();
    cancelRequested_ = false;
    {
        std::lock_guard lock(lock_);
        running_ = true;
        stopRequested_ = false;
    }
    logRequest(request);

    // Lives on this stack frame for the whole perform; every callback receives its address.
    Transfer transfer{*this, {}};
    // libcurl writes a failure text here. Zeroing it lets an empty first byte mean "none".
    char errorText[CURL_ERROR_SIZE] = {};
    // Stays the result when curl_easy_init returns null, so that case also reports a failure.
    CURLcode result = CURLE_OUT_OF_MEMORY;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    if (easy) {
        CURL* handle = easy.get();
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        // Keeps libcurl from using signals, which a multithreaded program cannot share.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // Restricting redirects too means a Location pointing at another scheme fails the
        // transfer.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
        // A slow download may take as long as it needs; only a server that
        // does not answer, or stops sending, times out.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, TimeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, TimeoutSeconds);
        // Fewer, larger socket reads: a local download then runs at the disk's pace.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
        if (!password_.empty()) {
            // Sent only in answer to the server's challenge, and never to
            // another host after a redirect (libcurl's default).
            curl_easy_setopt(handle, CURLOPT_USERNAME, username_.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password_.c_str());
            // libcurl picks Basic or Digest according to the server's challenge.
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        // Without this, libcurl never calls onProgress and stop() or cancel() could not reach a
        // running transfer.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        result = curl_easy_perform(handle);
    }
    // The list must outlive curl_easy_perform; it is freed only after it returns.
    curl_slist_free_all(headers);

    // Clearing running_ and reading stopRequested_ in one critical section means a stop() either
    // lands before (seen here) or after (running_ false, so no flag).
    bool stoppedMeanwhile;
    {
        std::lock_guard lock(lock_);
        running_ = false;
        stoppedMeanwhile = stopRequested_;
    }
    if (stoppedMeanwhile)
        return; // stop() has recorded its status and told the delegate
    // A complete answer of any status reaches didFinishLoading. CURLE_ABORTED_BY_CALLBACK is
    // checked before failure_, so a cancel always reports the cancel text.
    if (result == CURLE_OK)
        didFinishLoading();
    else if (result == CURLE_ABORTED_BY_CALLBACK)
        didFailWithError(basicLocalizedString("The operation is canceled"));
    else if (failure_)
        didFailWithError(*failure_);
    else
        didFailWithError(errorText[0] ? errorText : curl_easy_strerror(result));
}

// Clearing drops bodies of earlier answers. The status is not touched once a stop is requested, so
// that stop's message stays.
bool WebBase::didReceiveResponse(const WebResponse& response)
{
    receivedData_.clear();
    std::lock_guard lock(lock_);
    // Each answer replaces the last: a 401 that libcurl answers with
    // credentials leaves no trace once the retry succeeds.
    if (!stopRequested_)
        status_ = response.statusCode > 399 ? localizedStringForStatusCode(response.statusCode) : "";
    return true;
}

bool WebBase::didReceiveData(const char* data, size_t length)
{
    receivedData_.insert(receivedData_.end(), data, data + length);
    return true;
}

// Example: a complete 404 answer leaves status "not found", which is passed on unchanged. Only an
// empty status becomes "Success".
void WebBase::didFinishLoading()
{
    const std::string current = status();
    stop(current.empty() ? std::string("Success") : current);
    signalThread();
}

void WebBase::didFailWithError(const std::string& description)
{
    stop(description);
    signalThread();
}
