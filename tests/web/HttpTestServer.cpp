/*
 * Runs the Python test server as a child process and tears it down again. start makes two
 * close-on-exec pipes, forks, and the child puts one pipe on its standard input and the other on
 * its standard output before exec'ing python3 with the script and the root. The parent keeps the
 * write end of the input pipe and reads the child's output a byte at a time up to the first
 * newline to learn the port. stop signals and reaps the child, closes the pipe and resets every
 * field, so it can follow a failed start or run again from the destructor.
 */
#include "web/HttpTestServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace webtest {

bool HttpTestServer::start(const std::string& root)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        const char* argv[] = {"python3", COFFER_WEB_TEST_SERVER, "--root", root.c_str(), nullptr};
        ::execvp("python3", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    // The pipe ends are closed above even when fork failed; input_ already holds the write end, so
    // a later stop closes it.
    if (pid_ < 0) {
        error_ = std::strerror(errno);
        ::close(fromChild[0]);
        return false;
    }

    std::string line;
    pollfd readable{fromChild[0], POLLIN, 0};
    char c = 0;
    // Each poll waits up to 10 s for the next byte; the loop also ends on end of file or a failed
    // read.
    while (!line.ends_with('\n') && ::poll(&readable, 1, 10000) == 1 && ::read(fromChild[0], &c, 1) == 1)
        line += c;
    ::close(fromChild[0]);
    if (!line.starts_with("PORT ") || !line.ends_with('\n')) {
        error_ = "the test server did not report its port: \"" + line + "\"";
        stop();
        return false;
    }
    // Skips the five characters of "PORT ", so "PORT 8123\n" gives 8123; a line with no number
    // there gives 0 and start answers false.
    port_ = std::atoi(line.c_str() + 5);
    return port_ > 0;
}

void HttpTestServer::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // A wait interrupted by a signal is retried until the child is reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (input_ >= 0)
        ::close(input_);
    pid_ = -1;
    input_ = -1;
    port_ = 0;
}

std::string HttpTestServer::host() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string HttpTestServer::localhost() const
{
    return "http://localhost:" + std::to_string(port_);
}

} // namespace webtest
