"""The site as a browser gets it: served by scripts/serve-site.py's handler (the compressed
copies, the digests) on a free loopback port, counting the bytes it sends; and Lighthouse's
figures of the page."""

import functools
import http.server
import json
import os
import re
import runpy
import statistics
import subprocess
import tempfile
import threading
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]


# scripts/serve-site.py's names (its handler), loaded from the script itself.
serve_site = runpy.run_path(str(SOURCE_DIR / "scripts" / "serve-site.py"))


class _CountingWriter:
    """The handler's output, counting what goes to the socket: headers and bodies."""

    def __init__(self, inner, server):
        self.inner = inner
        self.server = server

    def write(self, data):
        with self.server.lock:
            self.server.sent += len(data)
        return self.inner.write(data)

    def __getattr__(self, name):
        return getattr(self.inner, name)


class _CountingHandler(serve_site["SiteHandler"]):
    def setup(self):
        super().setup()
        self.wfile = _CountingWriter(self.wfile, self.server)

    def best_copy(self, path):
        sent, coding = super().best_copy(path)
        with self.server.lock:
            self.server.codings.add(coding or "identity")
        return sent, coding

    def log_request(self, code="-", size="-"):
        with self.server.lock:
            self.server.requests.append((self.path, int(code) if str(code).isdigit() else code))

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass


class WireServer:
    """The site served as `./run.sh --web` serves it, on 127.0.0.1 and a port the system
    picks; `sent` counts the bytes sent since the last take()."""

    def __init__(self, folder):
        handler = functools.partial(_CountingHandler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.lock = threading.Lock()
        self.httpd.sent = 0
        self.httpd.requests = []
        self.httpd.codings = set()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def take(self):
        """The bytes sent, the requests answered (path, status) and the codings sent since
        the last take."""
        with self.httpd.lock:
            taken = (self.httpd.sent, self.httpd.requests, self.httpd.codings)
            self.httpd.sent, self.httpd.requests, self.httpd.codings = 0, [], set()
        return taken

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def all_cached(files):
    """A page expression, true once the worker's one cache holds `files` answers."""
    return (f"caches.keys().then((k) => k.length === 1 && caches.open(k[0]))"
            f".then((c) => c && c.keys()).then((r) => r && r.length >= {files})")


def rebuilt_cached(name):
    """A page expression, true once the worker's cache holds file `name` as rebuild_changing
    left it."""
    return (f"caches.keys().then((k) => k.length === 1 && caches.open(k[0]))"
            f".then((c) => c.match('{name}')).then((r) => r && r.text())"
            f".then((t) => t && t.includes('rebuilt'))")


def rebuild_changing(folder, name):
    """What a rebuild that changes file `name` of the site in `folder` does: the file, its
    compressed copies, and the worker's version."""
    changed = folder / name
    changed.write_bytes(changed.read_bytes() + b"\n/* rebuilt */\n")
    worker = (folder / "sw.js").read_text()
    names = re.findall(r'"([^"]+)"', re.search(r"const kFiles = \[(.*)\];", worker).group(1))
    subprocess.run(["cmake", f"-DSITE_DIR={folder}", f"-DTEMPLATE={SOURCE_DIR / 'web' / 'sw.js'}",
                    f"-DFILES={';'.join(names)}", "-P", str(SOURCE_DIR / "web" / "site-version.cmake")],
                   check=True)
    for path in (changed, folder / "sw.js"):
        subprocess.run(["brotli", "--best", "--force", "-o", f"{path}.br", str(path)], check=True)
        subprocess.run(["gzip", "-9", "--no-name", "--force", "--keep", str(path)], check=True)


def lighthouse(package, url, runs, chromium):
    """Lighthouse's mobile performance audits of `url`, `runs` times, by the npm `package`
    (name@version, which npx fetches once into its cache): the reports' JSON."""
    reports = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as profile:
            result = subprocess.run(
                ["npx", "--yes", package, url, "--only-categories=performance", "--output=json",
                 "--output-path=stdout", "--quiet",
                 f"--chrome-flags=--headless=new --no-sandbox --user-data-dir={profile}"],
                env=dict(os.environ, CHROME_PATH=chromium), capture_output=True, text=True, check=True)
        reports.append(json.loads(result.stdout))
    return reports


def lighthouse_summary(reports):
    """Lines of the median run (by performance score) and of every run's savings."""
    scored = sorted(reports, key=lambda r: r["categories"]["performance"]["score"])
    median = scored[len(scored) // 2]
    audits = median["audits"]
    scores = [round(100 * r["categories"]["performance"]["score"]) for r in reports]
    tbt = [r["audits"]["total-blocking-time"]["numericValue"] for r in reports]
    lines = [f"Lighthouse {median['lighthouseVersion']} (mobile): performance {statistics.median(scores):.0f} "
             f"(median of {', '.join(map(str, scores))}; at least 95), total blocking time median "
             f"{statistics.median(tbt):.0f} ms (at most 100 ms)"]
    lines.append("  median run: " + ", ".join(
        f"{audits[name]['title'].lower()} {audits[name]['displayValue']}"
        for name in ("first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                     "cumulative-layout-shift", "speed-index")))
    for audit in audits.values():
        details = audit.get("details") or {}
        saving_bytes = details.get("overallSavingsBytes", 0)
        saving_ms = details.get("overallSavingsMs", 0)
        if audit.get("score") is not None and audit["score"] < 1 and (saving_bytes or saving_ms):
            lines.append(f"  to save: {audit['title']}: {saving_bytes / 1024:.1f} KiB, {saving_ms:.0f} ms")
    return lines
