/*
 * Tests WebGetItem downloads against a local HTTP test server started once per suite, serving a
 * temporary folder with random data and a small text file. fetch() configures an item, runs
 * start() on the calling thread and gathers status, success, delegate messages and body; results
 * are read right after start() returns. requests() fetches the server's log path, which returns
 * the requests seen since the previous call, so SetUp calls it to give each test an empty log.
 * Cases cover files versus memory, resuming with Range, error statuses, redirects, schemes,
 * credentials, cancellation, unwritable files and a link planted between sending and answer.
 */
#include "web/WebGetItem.h"

#include "platform/CredentialStorage.h"
#include "platform/Thread.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/TempDir.h"
#include "web/HttpTestServer.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testsupport::readFile;
using testsupport::TempDir;

// Records what the request told it, in order.
class RecordingDelegate : public IWebDelegate {
public:
    // Success is recorded as "list", failure as "failed: " plus its message; the bool is ignored.
    void onFinishedList(bool) override { add("list"); }
    void onFinishedFailed(const std::string& message, bool) override { add("failed: " + message); }

    std::vector<std::string> messages() const
    {
        // Locked because in the cancel test the item reports from the runner thread while the test
        // thread reads.
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void add(std::string message)
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

long long fileSize(const std::string& path)
{
    struct stat info {};
    // -1 while the file does not exist yet, which keeps the cancel test's polling loop waiting.
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(WebGetItemStopTest, StopTellsTheDelegateWhatItsMessageSays)
{
    RecordingDelegate delegate;
    WebGetItem item("http://127.0.0.1:1", "p");
    item.setDelegate(&delegate);
    // stop() with no message tells nothing; "Success" is reported as list and any other message as
    // a failure.
    item.stop();
    EXPECT_TRUE(delegate.messages().empty()) << "no message, nothing told";
    item.stop("Success");
    item.stop("broken");
    EXPECT_EQ(delegate.messages(), (std::vector<std::string>{"list", "failed: broken"}));
}

class WebGetItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Raw pointers made here and deleted in TearDownTestSuite share one server and data set
        // across the suite.
        root_ = new TempDir;
        // Bytes no shift or repetition turns into themselves.
        data_ = new std::string(testsupport::randomBytes(200 * 1024, 7));
        root_->write("data.bin", *data_);
        root_->write("hello.txt", "h\xC3\xA9llo\n");
        server_ = new webtest::HttpTestServer;
        server_->start(root_->path());
    }

    static void TearDownTestSuite()
    {
        delete server_; // SIGTERM and waitpid
        delete root_;
        delete data_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        // Requires python3 before touching the server; a port of zero then means the server never
        // started, and its error is shown.
        COFFER_REQUIRE_TOOL("python3");
        ASSERT_GT(server_->port(), 0) << server_->error();
        requests(); // forget what earlier tests asked
        WebBase::reset();
    }

    const std::string& data() const { return *data_; }

    // The requests the server saw since the last call.
    static nlohmann::json requests()
    {
        WebGetItem item(server_->host(), "__log");
        item.start();
        const auto& body = item.receivedData();
        // Parsed without exceptions, so a body that is not JSON gives a discarded value instead of
        // throwing.
        return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    }

    // Tests fill only the fields they need with designated initialisers; host defaults to the test
    // server.
    struct Fetch {
        std::string host = server_->host();
        std::string path = {};
        std::string file = {}; // empty: into memory
        uint64_t offset = 0;
        std::string user = {};
        std::string password = {};
    };

    struct Outcome {
        std::string status;
        bool isSuccess = false;
        std::vector<std::string> messages;
        std::vector<uint8_t> body;
    };

    static Outcome fetch(const Fetch& fetch)
    {
        RecordingDelegate delegate;
        WebGetItem item(fetch.host, fetch.path);
        item.setFilePath(fetch.file);
        item.setStartOffset(fetch.offset);
        item.setUsername(fetch.user);
        item.setPassword(fetch.password);
        item.setDelegate(&delegate);
        item.start();
        // The body comes from receivedData, which stays empty when downloading into a file.
        return {item.status(), item.isSuccess(), delegate.messages(), item.receivedData()};
    }

    static TempDir* root_;
    static std::string* data_;
    static webtest::HttpTestServer* server_;
    TempDir dir_;
};

TempDir* WebGetItemTest::root_ = nullptr;
std::string* WebGetItemTest::data_ = nullptr;
webtest::HttpTestServer* WebGetItemTest::server_ = nullptr;

TEST_F(WebGetItemTest, DownloadsIntoAFileOrIntoMemory)
{
    // The path "/files/data.bin/" with extra slashes and "files/hello.txt" without any both reach
    // their files.
    const std::string file = dir_ / "out.bin";
    Outcome toFile = fetch({.path = "/files/data.bin/", .file = file});
    EXPECT_EQ(toFile.status, "Success");
    EXPECT_TRUE(toFile.isSuccess);
    EXPECT_EQ(toFile.messages, std::vector<std::string>{"list"});
    EXPECT_EQ(readFile(file), data());
    EXPECT_TRUE(toFile.body.empty()) << "a download into a file is not kept in memory";

    RecordingDelegate delegate;
    WebGetItem item(server_->host(), "files/hello.txt");
    item.setDelegate(&delegate);
    item.start();
    EXPECT_EQ(item.status(), "Success");
    EXPECT_EQ(item.documentBody(), "h\xC3\xA9llo\n");
    EXPECT_EQ(delegate.messages(), std::vector<std::string>{"list"});
}

TEST_F(WebGetItemTest, ResumeAsksForTheRestFromTheOffset)
{
    // The file already holds the first 1000 bytes; the item must ask only for the rest, with a
    // Range starting at the offset, and append it.
    const std::string file = dir_.write("out.bin", data().substr(0, 1000));
    Outcome outcome = fetch({.path = "files/data.bin", .file = file, .offset = 1000});
    EXPECT_EQ(outcome.status, "Success");
    EXPECT_EQ(readFile(file), data());

    const nlohmann::json seen = requests();
    ASSERT_EQ(seen.size(), 1u) << seen.dump();
    EXPECT_EQ(seen[0]["headers"].value("Range", ""), "bytes=1000-");
}

TEST_F(WebGetItemTest, ResumeLeavesTheFileRightWhateverTheServerAnswers)
{
    const std::string prefix = data().substr(0, 1000);
    struct Case {
        const char* name;
        std::string path;
        std::string before;
        uint64_t offset;
        std::string status;
        std::string after;
    } cases[] = {
        {"a longer file is cut at the offset", "files/data.bin", prefix + "stale tail", 1000, "Success", data()},
        {"200 to a Range starts again", "norange/data.bin", std::string(1000, 'x'), 1000, "Success", data()},
        {"404 writes nothing", "files/missing.bin", prefix, 1000, "not found", prefix},
        {"416 at the end writes nothing", "files/data.bin", data(), data().size(), "range not satisfiable", data()},
        {"a range starting elsewhere writes nothing", "badrange/data.bin", prefix, 1000,
         "The server's answer does not continue the file where it ends", prefix},
    };
    // Whatever the server does, the file ends complete or exactly as before: a longer file is cut
    // to the offset first, a 200 that ignores Range rewrites from the start, and a 404, a 416 at
    // the end, or a range starting elsewhere leave it untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.write("out.bin", c.before);
        Outcome outcome = fetch({.path = c.path, .file = file, .offset = c.offset});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.isSuccess, c.status == "Success");
        EXPECT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages.at(0), c.status == "Success" ? "list" : "failed: " + c.status);
        // EXPECT_TRUE instead of EXPECT_EQ so a mismatch does not print two 200 KB strings.
        EXPECT_TRUE(readFile(file) == c.after);
    }
}

TEST_F(WebGetItemTest, AFileShorterThanTheOffsetFailsBeforeAsking)
{
    const std::string file = dir_.write("out.bin", data().substr(0, 500));
    Outcome outcome = fetch({.path = "files/data.bin", .file = file, .offset = 1000});
    EXPECT_FALSE(outcome.isSuccess);
    EXPECT_NE(outcome.status.find("shorter"), std::string::npos) << outcome.status;
    EXPECT_EQ(readFile(file), data().substr(0, 500));
    // An empty log proves the length check happens before any request is sent.
    EXPECT_TRUE(requests().empty());
}

TEST_F(WebGetItemTest, AFailedRequestMakesNoFile)
{
    const struct {
        std::string host;
        std::string path;
        uint64_t offset;
    } cases[] = {
        {server_->host(), "files/missing.bin", 0},
        {server_->host(), "files/data.bin", 1000}, // resuming past the end of no file
        {server_->host(), "redirect-file", 0},     // a redirect that is refused
        {"http://127.0.0.1:1", "files/data.bin", 0},
    };
    // No failure may leave a file behind, including the refused connection on port 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + "/" + c.path);
        const std::string file = dir_ / "out.bin";
        Outcome outcome = fetch({.host = c.host, .path = c.path, .file = file, .offset = c.offset});
        EXPECT_FALSE(outcome.isSuccess);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // An empty body that succeeds still makes its (empty) file.
    const std::string file = dir_ / "empty.bin";
    // status/204 succeeds with no body, and the file is still created, empty.
    EXPECT_TRUE(fetch({.path = "status/204", .file = file}).isSuccess);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(WebGetItemTest, ADroppedConnectionKeepsWhatArrivedAndResumeCompletesIt)
{
    const std::string file = dir_ / "out.bin";
    // The server drops the connection after 70000 bytes; those bytes stay in the file and the
    // second fetch resumes from there.
    Outcome broken = fetch({.path = "drop/70000/data.bin", .file = file});
    EXPECT_FALSE(broken.isSuccess);
    EXPECT_NE(broken.status, "");
    EXPECT_EQ(broken.messages, std::vector<std::string>{"failed: " + broken.status});
    ASSERT_EQ(readFile(file), data().substr(0, 70000));

    Outcome resumed = fetch({.path = "files/data.bin", .file = file, .offset = 70000});
    EXPECT_EQ(resumed.status, "Success");
    EXPECT_TRUE(readFile(file) == data());
}

TEST_F(WebGetItemTest, ErrorStatusesBecomeTheirReasonText)
{
    const std::pair<int, const char*> cases[] = {
        {400, "bad request"},           {403, "forbidden"},           {404, "not found"},
        {418, "client error"},          {500, "internal server error"}, {503, "service unavailable"},
        {599, "server error"},
    };
    // Codes without their own text fall back to their class: 418 gives "client error", 599 "server
    // error".
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        Outcome outcome = fetch({.path = "status/" + std::to_string(code)});
        EXPECT_EQ(outcome.status, text);
        EXPECT_FALSE(outcome.isSuccess);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{std::string("failed: ") + text});
    }
    Outcome fine = fetch({.path = "status/204"});
    EXPECT_EQ(fine.status, "Success");
}

TEST_F(WebGetItemTest, AnErrorPageMeantForAFileIsKeptOnlyInPart)
{
    const std::string file = dir_ / "out.bin";
    // An error body of 8 << 20 bytes, 8 MiB, asked for into a file: the file stays empty and at
    // most 1 MiB of it is kept in memory.
    Outcome outcome = fetch({.path = "bigerror/" + std::to_string(8 << 20), .file = file});
    EXPECT_EQ(outcome.status, "not found");
    EXPECT_FALSE(outcome.body.empty());
    EXPECT_LE(outcome.body.size(), size_t{1} << 20);
    EXPECT_EQ(readFile(file), "");
}

TEST_F(WebGetItemTest, RedirectsAreFollowedButNotForever)
{
    const std::string file = dir_ / "out.bin";
    Outcome moved = fetch({.path = "redirect/files/data.bin", .file = file});
    EXPECT_EQ(moved.status, "Success");
    EXPECT_TRUE(readFile(file) == data());

    Outcome loop = fetch({.path = "redirect-loop"});
    EXPECT_FALSE(loop.isSuccess);
    // Following redirects stops at a limit and the request fails; the status is only checked to
    // contain "20".
    EXPECT_NE(loop.status.find("20"), std::string::npos) << loop.status;
}

TEST_F(WebGetItemTest, OnlyHttpAndHttpsAreFetchedEvenAfterARedirect)
{
    const std::pair<std::string, std::string> cases[] = {
        {server_->host(), "redirect-file"},
        {"file://", "etc/hostname"},
    };
    // A redirect to a file URL and a file URL given directly both fail with a status mentioning
    // file, and the existing file keeps its contents.
    for (const auto& [host, path] : cases) {
        SCOPED_TRACE(host + "/" + path);
        const std::string file = dir_.write("out.bin", "kept");
        Outcome outcome = fetch({.host = host, .path = path, .file = file});
        EXPECT_FALSE(outcome.isSuccess);
        EXPECT_NE(outcome.status.find("file"), std::string::npos) << outcome.status;
        EXPECT_EQ(readFile(file), "kept");
    }
}

TEST_F(WebGetItemTest, CredentialsAnswerTheChallengeOnce)
{
    const std::string file = dir_ / "out.bin";
    // The first request goes without Authorization; after the server's challenge the item retries
    // once with credentials, so the log holds exactly two requests.
    Outcome right = fetch({.path = "auth/data.bin", .file = file, .user = "coffer", .password = "open sesame"});
    EXPECT_EQ(right.status, "Success");
    EXPECT_TRUE(readFile(file) == data());
    nlohmann::json seen = requests();
    ASSERT_EQ(seen.size(), 2u) << seen.dump();
    EXPECT_FALSE(seen[0]["headers"].contains("Authorization")) << "sent before the server asked";
    EXPECT_TRUE(seen[1]["headers"].contains("Authorization"));

    // With a wrong password the retry is refused too and no third attempt follows; the file from
    // the earlier download is not touched.
    Outcome wrong = fetch({.path = "auth/data.bin", .file = file, .user = "coffer", .password = "guess"});
    EXPECT_EQ(wrong.status, "unauthorized");
    EXPECT_EQ(wrong.messages, std::vector<std::string>{"failed: unauthorized"});
    EXPECT_EQ(requests().size(), 2u) << "one retry with the credentials, no more";
    EXPECT_TRUE(readFile(file) == data()) << "a refused download leaves the file alone";
}

TEST_F(WebGetItemTest, CredentialsNeverFollowARedirectToAnotherHost)
{
    // After a redirect to another host name the credentials are not sent, so the protected path
    // answers unauthorized.
    Outcome outcome = fetch({.path = "redirect-localhost/auth/data.bin", .user = "coffer", .password = "open sesame"});
    EXPECT_EQ(outcome.status, "unauthorized");
    for (const auto& request : requests())
        EXPECT_FALSE(request["headers"].contains("Authorization")) << request.dump();
}

TEST_F(WebGetItemTest, CredentialsAreFiledForTheServer)
{
    fetch({.path = "auth/data.bin", .user = "coffer", .password = "open sesame"});
    // Filed under the server host, its port, the http scheme and the fixed realm text; reset()
    // then empties the shared store.
    platform::ProtectionSpace space{server_->host(), server_->port(), "http", "vhjgybXpp", ""};
    auto& storage = platform::CredentialStorage::sharedCredentialStorage();
    const auto users = storage.credentials(space);
    ASSERT_EQ(users.count("coffer"), 1u);
    EXPECT_EQ(users.at("coffer").password, "open sesame");
    WebBase::reset();
    EXPECT_TRUE(storage.allCredentials().empty());
}

// A slow download ended from outside, three ways.
TEST_F(WebGetItemTest, ARunningDownloadEndsOnCancelOrStop)
{
    // Each way ends the same download while data arrives; cancelling the item or its thread gives
    // the same status, while stop gives its own message.
    enum class How { CancelItem, CancelThread, StopItem };
    const std::pair<How, std::string> cases[] = {
        {How::CancelItem, "The operation is canceled"},
        {How::CancelThread, "The operation is canceled"},
        {How::StopItem, "halted"},
    };
    for (const auto& [how, status] : cases) {
        SCOPED_TRACE(static_cast<int>(how));
        const std::string file = dir_ / ("slow" + status + ".bin");
        RecordingDelegate delegate;
        WebGetItem item(server_->host(), "slow/data.bin");
        item.setFilePath(file);
        item.setDelegate(&delegate);
        platform::Thread runner([&] { item.start(); });
        runner.start();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 seconds for at least 3 bytes on disk, so the ending hits a download in
        // progress rather than one not yet begun.
        while (fileSize(file) < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(fileSize(file), 3) << "the slow download never began";
        switch (how) {
        case How::CancelItem: item.cancel(); break;
        case How::CancelThread: runner.cancel(); break;
        case How::StopItem: item.stop("halted"); break;
        }
        runner.join();
        EXPECT_EQ(item.status(), status);
        EXPECT_FALSE(item.isSuccess());
        EXPECT_EQ(delegate.messages(), std::vector<std::string>{"failed: " + status});
        EXPECT_FALSE(item.isExecuting());
        // The partial file must be a prefix of the data: nothing that arrived is removed or
        // altered.
        EXPECT_TRUE(data().starts_with(readFile(file))) << "what arrived stays";
    }
}

TEST_F(WebGetItemTest, AFileThatCannotBeWrittenFailsTheRequest)
{
    // /dev/full fails writes with no space left, and a missing folder fails the open; the system's
    // error text must appear in the status.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/full", "No space left on device"},
        {dir_ / "missing/out.bin", "No such file or directory"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        Outcome outcome = fetch({.path = "files/data.bin", .file = file});
        EXPECT_FALSE(outcome.isSuccess);
        EXPECT_NE(outcome.status.find(reason), std::string::npos) << outcome.status;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"failed: " + outcome.status});
    }
}

// A request sends before its answer comes: the moment another user puts a
// link where the file is to be made.
class LinkPlantingItem : public WebGetItem {
public:
    LinkPlantingItem(const std::string& host, const std::string& path, std::string file, std::string target)
        : WebGetItem(host, path), file_(std::move(file)), target_(std::move(target))
    {
        setFilePath(file_);
    }

    // Runs after the request is sent and before its answer; a link planted at the file path here
    // must make creating the file fail with "File exists" rather than be followed.
    void logRequest(const WebRequest& request) override
    {
        WebGetItem::logRequest(request);
        // planted records whether the link was made, so the expectations only count when the link
        // really stood there.
        planted = ::symlink(target_.c_str(), file_.c_str()) == 0;
    }

    bool planted = false;

private:
    std::string file_;
    std::string target_;
};

TEST_F(WebGetItemTest, ALinkPutWhereTheFileIsToBeMadeIsNotWrittenThrough)
{
    const std::string victim = dir_.write("victim.txt", "keep me");
    LinkPlantingItem item(server_->host(), "files/hello.txt", dir_ / "out.txt", victim);
    item.start();
    ASSERT_TRUE(item.planted);
    EXPECT_FALSE(item.isSuccess());
    EXPECT_NE(item.status().find("File exists"), std::string::npos) << item.status();
    // The link's target keeps its contents.
    EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(WebGetItemTest, AServerThatIsNotThereFailsWithCurlsText)
{
    Outcome outcome = fetch({.host = "http://127.0.0.1:1", .path = "files/data.bin"});
    EXPECT_FALSE(outcome.isSuccess);
    // Only "onnect" is matched, so both "Connect" and "connect" in libcurl's text pass.
    EXPECT_NE(outcome.status.find("onnect"), std::string::npos) << outcome.status;
}

} // namespace
