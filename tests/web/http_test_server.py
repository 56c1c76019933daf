#!/usr/bin/env python3
"""HTTP server for the web tests, standard library only.

    python3 http_test_server.py --root DIR [--user U --password P]

Binds 127.0.0.1 on a free port and prints "PORT n". Exits on SIGTERM or when
its standard input closes, so a test program that dies takes it along.

Paths (NAME is a file under DIR; bodies go out with socket.sendfile):
  /files/NAME            the file, honouring "Range: bytes=N-" and "bytes=N-M"
                         (206 with Content-Range, 416 past the end)
  /auth/NAME             the same behind Basic authentication
  /status/CODE           that status with a short text body
  /redirect/PATH         302 to /PATH on this server
  /redirect-localhost/PATH  302 to http://localhost:PORT/PATH
  /redirect-loop         302 to itself, for ever
  /redirect-file         302 to file:///etc/hostname
  /drop/N/NAME           like /files/NAME, but the connection closes after N
                         bytes of the body
  /norange/NAME          the whole file with 200 whatever Range asks
  /badrange/NAME         to a Range: 206 with a Content-Range one byte off
  /slow/NAME             the file one byte every 20 ms
  /__log                 JSON list of the requests since the last /__log,
                         each {"path": ..., "headers": {...}}; the last one is
                         the last request
"""
import argparse
import base64
import http.server
import json
import os
import re
import socket
import sys
import threading
import time

ARGS = None
LOG = []
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out in separate writes; without this each small
        # answer waits out the client's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/__log":
            with LOG_LOCK:
                body = json.dumps(LOG).encode()
                LOG.clear()
            return self.send_bytes(200, body, "application/json")
        with LOG_LOCK:
            LOG.append({"path": self.path, "headers": dict(self.headers.items())})
        parts = self.path.lstrip("/").split("/", 2)
        route = parts[0]
        if route == "files" and len(parts) >= 2:
            return self.send_file("/".join(parts[1:]))
        if route == "auth" and len(parts) >= 2:
            return self.send_auth("/".join(parts[1:]))
        if route == "status" and len(parts) == 2 and parts[1].isdigit():
            return self.send_bytes(int(parts[1]), b"status " + parts[1].encode() + b"\n")
        if route == "bigerror" and len(parts) == 2 and parts[1].isdigit():
            return self.send_bytes(404, b"x" * int(parts[1]))
        if route == "redirect":
            return self.send_redirect("/" + "/".join(parts[1:]))
        if route == "redirect-localhost":
            port = self.server.server_address[1]
            return self.send_redirect(f"http://localhost:{port}/" + "/".join(parts[1:]))
        if route == "redirect-loop":
            return self.send_redirect("/redirect-loop")
        if route == "redirect-file":
            return self.send_redirect("file:///etc/hostname")
        if route == "drop" and len(parts) == 3 and parts[1].isdigit():
            return self.send_file(parts[2], drop_after=int(parts[1]))
        if route == "norange" and len(parts) >= 2:
            return self.send_file("/".join(parts[1:]), honour_range=False)
        if route == "badrange" and len(parts) >= 2:
            return self.send_file("/".join(parts[1:]), range_shift=1)
        if route == "slow" and len(parts) >= 2:
            return self.send_file("/".join(parts[1:]), slow=True)
        self.send_bytes(404, b"no such path\n")

    def send_bytes(self, code, body, content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def send_redirect(self, location):
        self.send_bytes(302, b"moved\n", extra=[("Location", location)])

    def send_auth(self, name):
        expected = "Basic " + base64.b64encode(f"{ARGS.user}:{ARGS.password}".encode()).decode()
        if self.headers.get("Authorization") != expected:
            return self.send_bytes(401, b"who are you\n",
                                   extra=[("WWW-Authenticate", 'Basic realm="coffer tests"')])
        self.send_file(name)

    def send_file(self, name, honour_range=True, range_shift=0, drop_after=None, slow=False):
        path = os.path.realpath(os.path.join(ARGS.root, name))
        if not path.startswith(os.path.realpath(ARGS.root) + os.sep) or not os.path.isfile(path):
            return self.send_bytes(404, b"no such file\n")
        size = os.path.getsize(path)
        first, last = 0, size - 1
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        ranged = honour_range and match is not None
        if ranged:
            first = int(match.group(1))
            if match.group(2):
                last = min(int(match.group(2)), size - 1)
            if first >= size:
                return self.send_bytes(416, b"", extra=[("Content-Range", f"bytes */{size}")])
        count = last - first + 1
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        if ranged:
            shown = first + range_shift
            self.send_header("Content-Range", f"bytes {shown}-{shown + count - 1}/{size}")
        self.end_headers()
        self.wfile.flush()
        if drop_after is not None:
            count = min(count, drop_after)
        with open(path, "rb") as f:
            if slow:
                for offset in range(first, first + count):
                    self.connection.sendfile(f, offset, 1)
                    time.sleep(0.02)
            elif count > 0:
                self.connection.sendfile(f, first, count)
        if drop_after is not None:
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up mid-body (cancel tests) is no error here.
        if not isinstance(sys.exc_info()[1], (ConnectionError, socket._GiveupOnSendfile)):
            super().handle_error(request, client_address)


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="coffer")
    parser.add_argument("--password", default="open sesame")
    ARGS = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=watch_stdin, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
