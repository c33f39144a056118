#!/usr/bin/python3
"""The desktop program's window on desktops of three sizes, each on an Xvfb server of its own
with a window manager (openbox) that frames it: from the moment the window is mapped, the
window with its frame lies within the usable area (_NET_WORKAREA), its first inner height is
at most 90 % of the usable height, the whole picture is seen on the screen (the board's frame
lines on all four sides), and Alt+Enter still gives full screen.

  tests/sdl_window_fit_test.py MENDRIX_PROGRAM
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

PROGRAM = Path(sys.argv.pop(1) if len(sys.argv) > 1 else "build/mendrix").resolve()
SOURCE = Path(__file__).resolve().parents[1]
# The measuring scripts' Xvfb start.
sys.path.insert(0, str(SOURCE / "tools"))
from measuring.servers import start_xvfb  # noqa: E402
LIGHT_BLUE = (0x55, 0x55, 0xFF)  # colour 9: the board's frame


def until(what, limit, every=0.05):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(every)
    return None


def near(color, wanted):
    """Whether a pixel shows `wanted`, give or take what the sharp scaling's smoothing mixes
    in from a neighbour; None (off the screen) never does."""
    return color is not None and all(abs(a - b) <= 0x50 for a, b in zip(color, wanted))


def window_name(window):
    try:
        return window.get_wm_name()
    except Exception:  # a window gone meanwhile
        return None


def find_client(window, title="Mendrix"):
    """The window titled `title` below `window`, or None."""
    try:
        children = window.query_tree().children
    except Exception:
        return None
    for child in children:
        if window_name(child) == title:
            return child
        found = find_client(child, title)
        if found is not None:
            return found
    return None


class WindowFitTest(unittest.TestCase):
    def desktop(self, width, height):
        """An Xvfb server of this size with openbox managing it; gives the X connection."""
        self.scratch = Path(tempfile.mkdtemp(prefix="mendrix-fit-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.log = open(self.scratch / "servers.log", "w")
        self.addCleanup(self.log.close)
        self.xvfb, self.display_name = start_xvfb(self.log, f"{width}x{height}")
        self.addCleanup(self.stop, self.xvfb)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.display_name},
                                   stdout=self.log, stderr=self.log)
        self.addCleanup(self.stop, self.wm)
        x = xdisplay.Display(self.display_name)
        self.addCleanup(x.close)
        root = x.screen().root
        check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        self.assertTrue(until(lambda: root.get_full_property(check, X.AnyPropertyType), 30),
                        "openbox did not start")
        workarea = until(lambda: root.get_full_property(x.intern_atom("_NET_WORKAREA"), X.AnyPropertyType), 10)
        self.assertIsNotNone(workarea, "openbox tells no work area")
        self.usable = tuple(workarea.value[:4])
        return x, root

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def start_mendrix(self):
        self.trace = self.scratch / "trace.txt"
        self.output = open(self.scratch / "output.txt", "w")
        self.addCleanup(self.output.close)
        env = {**os.environ, "DISPLAY": self.display_name, "SDL_AUDIODRIVER": "dummy",
               "MENDRIX_TRACE": str(self.trace)}
        env.pop("MENDRIX_SCALING", None)
        # The pictures are found beside the program.
        self.mendrix = subprocess.Popen([str(PROGRAM)], cwd=self.scratch, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=self.output)
        self.addCleanup(self.stop, self.mendrix)

    def traced(self, pattern):
        text = self.trace.read_text() if self.trace.exists() else ""
        return re.search(pattern, text)

    def inside(self, rect):
        x, y, w, h = rect
        ux, uy, uw, uh = self.usable
        return ux <= x and uy <= y and x + w <= ux + uw and y + h <= uy + uh

    def press(self, x, keys):
        codes = [x.keysym_to_keycode(XK.string_to_keysym(k)) for k in keys]
        for code in codes:
            xtest.fake_input(x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(x, X.KeyRelease, code)
        x.sync()

    def screen_shot(self, root, client):
        """The picture as the screen shows it, sampled at the centre of each of its 640x480
        pixels within the window's picture rectangle (sharp scaling, centred at 4:3)."""
        geometry = client.get_geometry()
        origin = client.translate_coords(root, 0, 0)
        cx, cy = -origin.x, -origin.y
        w, h = geometry.width, geometry.height
        pw, ph = (w, w * 3 // 4) if w * 3 <= h * 4 else (h * 4 // 3, h)
        px, py = cx + (w - pw) // 2, cy + (h - ph) // 2
        screen_w = root.get_geometry().width
        screen_h = root.get_geometry().height
        # Only what lies on the screen can be seen: clip the grab to it.
        gx, gy = max(px, 0), max(py, 0)
        gw, gh = min(px + pw, screen_w) - gx, min(py + ph, screen_h) - gy
        image = root.get_image(gx, gy, gw, gh, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        stride = len(data) // gh

        def at(sx, sy):
            x = px + (2 * sx + 1) * pw // 1280 - gx
            y = py + (2 * sy + 1) * ph // 960 - gy
            if not (0 <= x < gw and 0 <= y < gh):
                return None  # off the screen
            i = y * stride + x * 4
            return (data[i + 2], data[i + 1], data[i])
        return at

    def check_desktop(self, width, height):
        x, root = self.desktop(width, height)
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()
        self.start_mendrix()
        # Every place the frames take from their mapping on, until the first frame is drawn
        # and half a second after.
        places = {}   # top-level window id -> list of (x, y, w, h) once mapped
        mapped = set()
        geometry = {}
        end = time.monotonic() + 30
        first_present = None
        while time.monotonic() < end:
            while x.pending_events():
                event = x.next_event()
                if event.type == X.CreateNotify:
                    geometry[event.window.id] = (event.x, event.y, event.width, event.height)
                elif event.type == X.ConfigureNotify:
                    geometry[event.window.id] = (event.x, event.y, event.width, event.height)
                    if event.window.id in mapped:
                        places[event.window.id].append(geometry[event.window.id])
                elif event.type == X.MapNotify:
                    mapped.add(event.window.id)
                    places.setdefault(event.window.id, []).append(geometry.get(event.window.id))
            if first_present is None and self.traced(r"\d+ present"):
                first_present = time.monotonic()
            if first_present is not None and time.monotonic() > first_present + 0.5:
                break
            if self.mendrix.poll() is not None:
                break
            time.sleep(0.01)
        self.assertIsNotNone(first_present, "no frame drawn: " + (self.scratch / "output.txt").read_text())
        client = find_client(root)
        self.assertIsNotNone(client, "no window titled Mendrix")
        frame = client
        while frame.query_tree().parent.id != root.id:
            frame = frame.query_tree().parent
        self.assertIn(frame.id, places, "the frame was never mapped")
        for place in places[frame.id]:
            self.assertIsNotNone(place)
            self.assertTrue(self.inside(place), f"the framed window at {place} leaves the usable area "
                                                f"{self.usable} on {width}x{height}")
        inner = client.get_geometry()
        self.assertLessEqual(inner.height, self.usable[3] * 90 // 100, "the first height")
        picture = self.traced(r"picture=(\d+)x(\d+)")
        self.assertIsNotNone(picture)
        self.assertLessEqual(int(picture.group(2)), inner.height)

        # A key ends the title's pause; the board is whole on the screen: its frame lines on
        # all four sides (the lines of text rows 1 and 30, text columns 1 and 80).
        client.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.press(x, ["space"])

        def board_whole():
            at = self.screen_shot(root, client)
            rows = [sum(near(at(sx, sy), LIGHT_BLUE) for sx in range(0, 640, 4)) for sy in (7, 471)]
            columns = [sum(near(at(sx, sy), LIGHT_BLUE) for sy in range(0, 480, 4)) for sx in (4, 636)]
            return min(rows) > 100 and min(columns) > 80
        self.assertTrue(until(board_whole, 20, 0.2), "the board is not whole on the screen")

        # Alt+Enter: full screen, the whole screen.
        self.press(x, ["Alt_L", "Return"])

        def full_screen():
            g = client.get_geometry()
            return g.width == width and g.height == height
        self.assertTrue(until(full_screen, 10), "Alt+Enter gave no full screen")

        self.mendrix.send_signal(signal.SIGTERM)
        self.assertEqual(self.mendrix.wait(10), 0)
        self.assertEqual((self.scratch / "output.txt").read_text(), "")

    def test_1366x768(self):
        self.check_desktop(1366, 768)

    def test_1920x1080(self):
        self.check_desktop(1920, 1080)

    def test_800x600(self):
        self.check_desktop(800, 600)


if __name__ == "__main__":
    unittest.main()
