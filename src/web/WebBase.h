#pragma once
// One HTTP request to a server named by a URL prefix (scheme, host and
// optional port) and a path, run with libcurl on the calling thread.
// The outcome is a status text: empty while running, "Success", or an
// error text (the HTTP reason for a status of 400 and above, else
// libcurl's description of the failure). Nothing throws.
//
// stop() and cancel() may be called from any thread; they end a running
// transfer through its progress callback, as does cancelling the
// platform::Thread that runs it.

#include "web/IWebDelegate.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct WebRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headers; // "Name: value"
};

struct WebResponse {
    long statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name, compared without case; empty when absent.
    std::string header(const std::string& name) const;
};

class WebBase {
public:
    // The realm every credential of these requests is filed under.
    static constexpr const char* CredentialRealm = "vhjgybXpp";

    WebBase(std::string host, std::string path);
    virtual ~WebBase();
    WebBase(const WebBase&) = delete;
    WebBase& operator=(const WebBase&) = delete;

    const std::string& username() const { return username_; }
    void setUsername(std::string username) { username_ = std::move(username); }
    // Credentials are offered only when the password is not empty.
    const std::string& password() const { return password_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& host() const { return host_; }
    void setHost(std::string host) { host_ = std::move(host); }
    std::string status() const;
    void setStatus(std::string status);
    // Not owned; may be null.
    IWebDelegate* delegate() const { return delegate_; }
    void setDelegate(IWebDelegate* delegate) { delegate_ = delegate; }
    uint64_t startOffset() const { return startOffset_; }
    void setStartOffset(uint64_t offset) { startOffset_ = offset; }
    // A string-encoding number: used to escape URLs and decode the body.
    uint64_t encoding() const { return encoding_; }
    void setEncoding(uint64_t encoding) { encoding_ = encoding; }

    // host + "/" + path without its leading and trailing "/" + "/"; host +
    // "/" for an empty path.
    std::string fullpath() const { return fullpath(path_); }
    std::string fullpath(const std::string& path) const;
    // host and path joined as path components: every run of "/" becomes
    // one, the scheme's "//" included, and no "/" ends it.
    std::string fullpathNoScheme() const;
    // Percent escaping in encoding() (see URLUtil::stringPercentEscape).
    std::string encodeString(const std::string& text) const;
    // The escaped text when it is a URL libcurl takes; nothing otherwise.
    std::optional<std::string> encodeURL(const std::string& text) const;
    std::optional<std::string> fullURL() const { return encodeURL(fullpath()); }
    std::optional<std::string> fullURLWithPath(const std::string& path) const { return encodeURL(fullpath(path)); }

    virtual std::string httpMethod() const { return ""; }

    // Hooks for the requests built on this class; nothing here.
    virtual void start() {}
    virtual void startWithURL(const std::string& url) { (void)url; }
    void startWithURLString(const std::string& text) { startWithURL(text); }
    virtual void waitThread() {}
    virtual void signalThread() {}
    virtual void logRequest(const WebRequest& request) { (void)request; }
    virtual void logResponse(const WebResponse& response) { (void)response; }

    // Files username/password in the shared credential storage for this
    // server: host as given, port from host or 443/80 by scheme, protocol
    // the scheme, realm CredentialRealm. Nothing when the password is empty.
    void basicAuthorization(const WebRequest& request);
    // Empties the shared credential storage, every server and user.
    static void reset();

    void stop() { stop(std::nullopt); }
    // Records the message as the status (empty for none) and ends a
    // running transfer.
    virtual void stop(const std::optional<std::string>& message);
    // Ends a running transfer; it then fails with "The operation is canceled".
    void cancel();

    // A transfer runs and the calling thread is not cancelled.
    bool isExecuting() const;
    bool isFinished() const { return true; }
    // The status is empty or "Success".
    bool isSuccess() const;

    const std::vector<uint8_t>& documentBodyData() const { return receivedData_; }
    const std::vector<uint8_t>& receivedData() const { return receivedData_; }
    // The body decoded in encoding(); nothing when it does not decode.
    std::optional<std::string> documentBody() const;

    // The lower-case reason phrase of an HTTP status of 400 and above,
    // translated through Basic.bundle.
    static std::string localizedStringForStatusCode(long code);

protected:
    // Runs the request to its end on the calling thread, then records the
    // outcome through didFinishLoading or didFailWithError, unless stop()
    // came first.
    void initConnection(const WebRequest& request);

    // Called on the request's thread. A response arrives for every answer
    // of the server, redirects and authentication rounds included; only
    // the bodies of the final one reach didReceiveData. Returning false
    // aborts the transfer with the text given to failWith().
    virtual bool didReceiveResponse(const WebResponse& response);
    virtual bool didReceiveData(const char* data, size_t length);
    virtual void didFinishLoading();
    virtual void didFailWithError(const std::string& description);
    // The failure text of a callback that is about to return false.
    void failWith(std::string description) { failure_ = std::move(description); }

    std::vector<uint8_t> receivedData_;

private:
    struct Transfer;
    friend struct Transfer;

    bool isAbortRequested() const;

    std::string username_;
    std::string password_;
    std::string path_;
    std::string host_;
    IWebDelegate* delegate_ = nullptr;
    uint64_t startOffset_ = 0;
    uint64_t encoding_;

    mutable std::mutex lock_; // status_, running_, stopRequested_
    std::string status_;
    bool running_ = false;
    bool stopRequested_ = false;
    std::atomic<bool> cancelRequested_{false};
    std::optional<std::string> failure_; // request thread only
};
