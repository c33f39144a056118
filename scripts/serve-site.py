#!/usr/bin/env python3
"""Serves the built web page on http://127.0.0.1:PORT/ until Ctrl+C (./run.sh --web).

  scripts/serve-site.py SITE_DIR PORT [--check]

With --check, only tells whether the port can be taken. A port already in use ends the
program with one line that says so, status 1.

A file with a compressed copy beside it (name.br, name.gz, as the build writes them) is
sent as that copy to a browser that takes its coding, Brotli before gzip; each answer
names its content by a digest (ETag), so that a browser asking again with it gets "not
modified" while the file is the same.
"""

import errno
import functools
import hashlib
import http
import http.server
import os
import socket
import sys
import threading

# The codings of the compressed copies, best first, with their files' suffixes.
CODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_codings(header):
    """The codings of CODINGS that an Accept-Encoding header takes (a q above 0, by name or
    by *)."""
    weights = {}
    for part in header.split(","):
        name, _, params = part.partition(";")
        weight = 1.0
        for param in params.split(";"):
            key, _, value = param.partition("=")
            if key.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        if name.strip():
            weights[name.strip().lower()] = weight
    return {coding for coding, _ in CODINGS if weights.get(coding, weights.get("*", 0.0)) > 0}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                      ".js": "text/javascript", ".svg": "image/svg+xml", ".bsv": "application/octet-stream"}
    # HTTP/1.1: browsers revalidate an HTTP/1.0 answer only by its time, never by its ETag.
    protocol_version = "HTTP/1.1"
    # Each file's digest, by its path, time and size, so that a file is read for it once.
    digests = {}
    digests_lock = threading.Lock()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].split("#", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()  # a folder's redirect or listing, or not found
        sent, coding = self.best_copy(path)
        try:
            body = open(sent, "rb")
        except OSError:
            return super().send_head()
        try:
            status = os.fstat(body.fileno())
            tag = self.digest(sent, status)
            wanted = self.headers.get("If-None-Match", "")
            unchanged = tag in (t.strip() for t in wanted.split(",")) or wanted.strip() == "*"
            self.send_response(http.HTTPStatus.NOT_MODIFIED if unchanged else http.HTTPStatus.OK)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("ETag", tag)
            self.send_header("Vary", "Accept-Encoding")
            if coding:
                self.send_header("Content-Encoding", coding)
            if unchanged:
                self.end_headers()
                body.close()
                return None
            self.send_header("Content-Length", str(status.st_size))
            self.end_headers()
            return body
        except BaseException:
            body.close()
            raise

    def best_copy(self, path):
        """The file to send for `path` and its coding: the best compressed copy the browser
        takes, if it is no older than the file (to the second: the compressors give a copy
        its file's time in whole seconds), else the file itself and None."""
        taken = accepted_codings(self.headers.get("Accept-Encoding", ""))
        modified = int(os.stat(path).st_mtime)
        for coding, suffix in CODINGS:
            copy = path + suffix
            if coding in taken and os.path.isfile(copy) and int(os.stat(copy).st_mtime) >= modified:
                return copy, coding
        return path, None

    @classmethod
    def digest(cls, path, status):
        key = (path, status.st_mtime_ns, status.st_size)
        with cls.digests_lock:
            tag = cls.digests.get(key)
        if tag is None:
            with open(path, "rb") as file:
                tag = '"' + hashlib.sha256(file.read()).hexdigest()[:32] + '"'
            with cls.digests_lock:
                cls.digests[key] = tag
        return tag

    def end_headers(self):
        # Each load asks whether a file changed, so that a new build shows at once.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    allow_reuse_address = True  # a port left in TIME_WAIT by the last run is free


def refuse(port, error):
    if error.errno == errno.EADDRINUSE:
        print(f"run.sh: port {port} is in use; choose another with ./run.sh --web --port N", file=sys.stderr)
    else:
        print(f"run.sh: cannot serve on port {port}: {error.strerror}", file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--check"):
        print("usage: scripts/serve-site.py SITE_DIR PORT [--check]", file=sys.stderr)
        sys.exit(2)
    site, port = sys.argv[1], int(sys.argv[2])
    if len(sys.argv) == 4:
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
                probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                probe.bind(("127.0.0.1", port))
        except OSError as error:
            refuse(port, error)
        return
    try:
        server = Server(("127.0.0.1", port), functools.partial(SiteHandler, directory=site))
    except OSError as error:
        refuse(port, error)
    print(f"Mendrix in a web page: http://127.0.0.1:{port}/ (Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
