#!/usr/bin/env python3
"""Serves the built web page on http://127.0.0.1:PORT/ until Ctrl+C (./run.sh --web).

  scripts/serve-site.py SITE_DIR PORT [--check]

With --check, only tells whether the port can be taken. A port already in use ends the
program with one line that says so, status 1.
"""

import errno
import functools
import http.server
import socket
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                      ".js": "text/javascript", ".svg": "image/svg+xml"}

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
