#pragma once
// tests/web/http_test_server.py in a child process, for one test suite:
// started with fork/exec, its port read from its "PORT n" line, stopped with
// SIGTERM. Its standard input is a pipe from us, so it also ends when the
// test program dies.

#include <string>
#include <sys/types.h>

namespace webtest {

class HttpTestServer {
public:
    HttpTestServer() = default;
    ~HttpTestServer() { stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Serves the folder; false, with the reason in error(), when the server
    // did not report its port within 10 s.
    bool start(const std::string& root);
    void stop();

    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // "http://127.0.0.1:PORT" and the same with "localhost".
    std::string host() const;
    std::string localhost() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    std::string error_;
};

} // namespace webtest
