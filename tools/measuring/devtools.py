"""A small DevTools client: headless Chromium over --remote-debugging-pipe (no sockets, no
packages beyond Python's own), a static server for the site on a free loopback port, and
the screen read back off the page's canvas, cell by cell, against the console's font."""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
SCREEN_W, SCREEN_H = 640, 480
# The page's start screen, its script running: a key, click or tap starts the show.
READY = "typeof mendrixPage !== 'undefined'"
# The show on the page: its first words in the page's text layer. (The page keeps counters,
# such as mendrixPage.stats, only with ?trace.)
SHOWN = ("typeof mendrixPage !== 'undefined' && "
         "document.querySelectorAll('#screen-text > p:not(#screen-text-note), #screen-text > table').length > 0")


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no chromium on the PATH (scripts/install-deps.sh test installs it)")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder with the server's extra headers, noting each request's path and status."""

    def __init__(self, *args, site=None, **kwargs):
        self.site = site
        super().__init__(*args, **kwargs)

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser gave up on a file (a preload the page no longer needs)

    def end_headers(self):
        for name, value in self.site.headers.items():
            self.send_header(name, value)
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.site.requests.append((self.path, int(code) if str(code).isdigit() else code))

    def log_message(self, *args):
        pass


class SiteServer:
    """Serves a folder on 127.0.0.1, on a port the system picks; `headers` go with every
    answer."""

    def __init__(self, folder, headers=None):
        self.headers = dict(headers or {})
        self.requests = []  # (path, status), in order
        handler = functools.partial(QuietHandler, directory=str(folder), site=self)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """Headless Chromium with a profile of its own, ended by its process id."""

    def __init__(self, width=1280, height=960, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="mendrix-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def pipes_on_3_and_4():
            high_r, high_w = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        args = [chromium_path(), "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "--mute-audio", *extra_args, "about:blank"]
        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=pipes_on_3_and_4,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._lock = threading.Condition()
        self._replies = {}
        self.events = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._replies[None] = True
                    self._lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                with self._lock:
                    if "id" in data:
                        self._replies[data["id"]] = data
                    else:
                        self.events.append(data)
                    self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or None in self._replies:
                    raise RuntimeError(f"no answer to {method}")
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def open(self, url, width=None, height=None, phone=False):
        """A new tab at `url`; `phone`: a phone's screen (three device pixels to a CSS
        pixel) with touch in place of a mouse."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session, target)
        page.call("Runtime.enable")
        page.call("Page.enable")
        if width and height:
            page.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 3 if phone else 1,
                       "mobile": phone})
        if phone:
            page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            page.call("Emulation.setEmitTouchEventsForMouse", {"enabled": True, "configuration": "mobile"})
        page.call("Page.navigate", {"url": url})
        return page

    def renderer_pids(self):
        """The browser's renderer processes, descendants of its process."""
        pids = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                stat = (entry / "stat").read_text()
                cmdline = (entry / "cmdline").read_bytes()  # Chromium rewrites it as one string
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            if b"--type=renderer" in cmdline and self._descends(ppid):
                pids.append(int(entry.name))
        return pids

    def _descends(self, pid):
        while pid > 1:
            if pid == self.process.pid:
                return True
            try:
                stat = Path(f"/proc/{pid}/stat").read_text()
            except OSError:
                return False
            pid = int(stat[stat.rindex(")") + 2:].split()[1])
        return False

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target

    def call(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, expression, timeout=20, interval=0.05):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:  # the page is not there yet
                value = None
            if value:
                return value
            time.sleep(interval)
        raise AssertionError(f"timed out waiting for {expression}")

    def console_lines(self):
        """What the page wrote to its console, in order: (level, text)."""
        lines = []
        with self.browser._lock:
            events = list(self.browser.events)
        for event in events:
            if event.get("sessionId") != self.session or event.get("method") != "Runtime.consoleAPICalled":
                continue
            params = event["params"]
            text = " ".join(str(arg.get("value", "")) for arg in params["args"])
            lines.append((params["type"], text))
        return lines

    # A key as the keyboard gives it: down, then up.
    KEYS = {
        "Space": (" ", 32, " "),
        "Escape": ("Escape", 27, ""),
        "KeyA": ("a", 65, "a"),
        "Enter": ("Enter", 13, "\r"),
        "ArrowDown": ("ArrowDown", 40, ""),
        "KeyL": ("l", 76, "l"),
        "ShiftLeft": ("Shift", 16, ""),
        "ControlLeft": ("Control", 17, ""),
        "AltLeft": ("Alt", 18, ""),
        "F6": ("F6", 117, ""),
        "Tab": ("Tab", 9, ""),
        "F1": ("F1", 112, ""),
        "F12": ("F12", 123, ""),
        "KeyI": ("I", 73, ""),
    }
    ALT, CTRL, SHIFT = 1, 2, 8  # Input.dispatchKeyEvent's modifier bits

    def press(self, code, modifiers=0):
        key, vk, text = self.KEYS[code]
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                             "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk,
                                             "modifiers": modifiers})

    def start(self):
        """The start screen's first key (Enter, which is no key for the show): the show
        begins; returns once its first words are on the page."""
        self.wait_until(READY)
        self.press("Enter")
        self.wait_until(SHOWN)

    def box(self, selector):
        """An element's box on the page: left, top, right, bottom in CSS pixels."""
        return self.evaluate(f"""(() => {{ const r = document.querySelector({json.dumps(selector)})
            .getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }})()""")

    def tap(self, x, y):
        """A finger put down at (x, y) and lifted."""
        point = [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tap_on(self, selector):
        left, top, right, bottom = self.box(selector)
        self.tap((left + right) / 2, (top + bottom) / 2)

    def screen(self):
        """The canvas as the 640x480 screen (one sample at the middle of each scaled pixel)."""
        data = self.evaluate("""(() => {
            const c = document.getElementById("screen");
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            const sx = c.width / 640, sy = c.height / 480;
            const out = new Uint8Array(640 * 480 * 3);
            for (let y = 0; y < 480; y++) {
              const row = Math.floor((y + 0.5) * sy) * c.width;
              for (let x = 0; x < 640; x++) {
                const i = (row + Math.floor((x + 0.5) * sx)) * 4, o = (y * 640 + x) * 3;
                out[o] = d[i]; out[o + 1] = d[i + 1]; out[o + 2] = d[i + 2];
              }
            }
            let s = "";
            for (let i = 0; i < out.length; i += 8192) s += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
            return btoa(s);
        })()""")
        return Frame(base64.b64decode(data))


def expand(component):
    """A 6-bit palette component as the 8-bit intensity the screen shows."""
    return (component * 255 + 31) // 63


@functools.lru_cache(maxsize=1)
def glyph_codes():
    """Glyph shape (16 row bytes) to code, printable codes first, as the console's tests read."""
    shapes = {}
    text = (SOURCE_DIR / "console" / "font_cp437.inc").read_text()
    for line in text.splitlines():
        match = re.match(r"\s*\{([^}]*)\},\s*//\s*(\d+)", line)
        if match:
            shapes[int(match.group(2))] = tuple(int(v, 16) for v in match.group(1).split(","))
    index = {}
    for code in [*range(32, 127), *range(128, 256), *range(0, 32), 127]:
        index.setdefault(shapes[code], code)
    return index


class Frame:
    def __init__(self, rgb):
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.rgb[i:i + 3])

    def cell(self, row, column, background):
        """(code, colour) of a cell with one colour on `background`, or None."""
        colour = None
        shape = []
        for dy in range(16):
            bits = 0
            for dx in range(8):
                p = self.pixel((column - 1) * 8 + dx, (row - 1) * 16 + dy)
                if p == background:
                    continue
                if colour is not None and p != colour:
                    return None
                colour = p
                bits |= 0x80 >> dx
            shape.append(bits)
        code = glyph_codes().get(tuple(shape))
        return None if code is None else (code, colour)

    def background(self, row):
        """The commonest colour of a text row: what its blank cells show."""
        counts = {}
        for y in range((row - 1) * 16, row * 16):
            for x in range(0, SCREEN_W, 4):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
        return max(counts, key=counts.get)

    def text(self, row, column=1, count=80, background=None):
        """The row's glyph codes as a latin-1 string ('?' where no glyph), and their colours."""
        if background is None:
            background = self.background(row)
        codes, colours = [], set()
        for c in range(column, min(column + count, 81)):
            cell = self.cell(row, c, background)
            if cell is None:
                codes.append(ord("?"))
                continue
            codes.append(cell[0])
            if cell[0] != 32:
                colours.add(cell[1])
        return bytes(codes).decode("latin-1"), colours


def site_dir():
    return Path(os.environ.get("MENDRIX_SITE", SOURCE_DIR / "build-web" / "site"))
