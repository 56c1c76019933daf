#pragma once
// A GET request that can resume a download. With a file path the body goes
// to that file as it arrives, starting at exactly startOffset(): the server
// is asked for "Range: bytes=N-", a 206 answer from N on continues the file
// there (cutting what lay beyond), a 200 answer rewrites it from the start.
// Anything else leaves the file as it was, a missing one missing: an error
// status, a range that starts elsewhere, a file shorter than the offset
// (refused before asking), a redirect refused, a connection that failed.
// A broken transfer keeps what arrived, so resuming from the file's size
// completes it. Without a file path the body is kept in receivedData(); with
// one, an error page is kept there only up to its first MiB.
//
// The delegate hears onFinishedList on "Success", onFinishedFailed with the
// status otherwise, from whichever thread called stop() or ran the request.

#include "platform/UniqueFd.h"
#include "web/WebBase.h"

#include <mutex>

class WebGetItem : public WebBase {
public:
    WebGetItem(std::string host, std::string path);
    ~WebGetItem() override;

    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string path) { filePath_ = std::move(path); }

    // Opens the file, then fetches host + "/" + path (escaped) to its end
    // on the calling thread.
    void start() override;
    void startWithURL(const std::string& url) override;
    // WebBase::stop, then closes the file and tells the delegate (nothing
    // for no message).
    void stop(const std::optional<std::string>& message) override;
    using WebBase::stop;

protected:
    bool didReceiveResponse(const WebResponse& response) override;
    bool didReceiveData(const char* data, size_t length) override;

private:
    std::optional<std::string> openFile();
    // Makes the file end at the offset and writes continue there; false
    // with errno set on failure.
    bool cutAt(uint64_t offset);

    std::string filePath_;
    std::mutex fileMutex_; // file_, createOnAnswer_, stopped_, writing_: stop() may come from another thread
    platform::UniqueFd file_;
    bool fileIsRegular_ = false;
    bool createOnAnswer_ = false; // the file is missing: made at a 2xx answer
    bool stopped_ = false;
    bool writing_ = false; // the current answer's body belongs in the file
};
