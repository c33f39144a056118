"""The show in a web page, in headless Chromium: the site as built, served on loopback,
checked on the canvas's pixels and on the trace the page writes to its console."""

import gzip
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from measuring.devtools import READY, SHOWN, SOURCE_DIR, Browser, SiteServer, expand, site_dir  # noqa: E402
from measuring.site_wire import WireServer, all_cached, rebuild_changing, rebuilt_cached  # noqa: E402

BOARD_BLUE = (0, 0, expand(25))
LIT_ANSWER = (expand(63), 0, expand(25))
TONE_STEP_NS = 2048 * 1e9 / 1193182
CLOCK_TICK_NS = 65536 * 1e9 / 1193182


class ShowPage(unittest.TestCase):
    """One browser and one server per test, so that tests may run side by side."""

    site = None  # a folder other than the built site, for a test that changes it

    def setUp(self):
        self.server = SiteServer(self.site or site_dir())
        self.addCleanup(self.server.close)
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def open(self, query=""):
        # Room for the controls below a screen at twice its size.
        self.page = self.browser.open(self.server.url + query, 1280, 1024)
        self.page.start()
        return self.page

    def wait_for_text(self, row, words, timeout=20, column=1):
        deadline = time.monotonic() + timeout
        seen = ""
        while time.monotonic() < deadline:
            frame = self.page.screen()
            seen, colours = frame.text(row, column)
            if words in seen:
                return frame, colours
            time.sleep(0.1)
        self.fail(f"row {row} never read {words!r}; last {seen!r}")

    def wait_for_board(self):
        return self.wait_for_text(28, "Hit Escape key to quit!")[0]

    def skip_title(self):
        # Shift alone ends the title's pause and yields no key for the board.
        self.wait_for_text(5, "THE RAVED MENDRIX!")
        self.page.press("ShiftLeft")
        return self.wait_for_board()


def board_symbols(frame):
    """Number to the glyph code printed after it, for every number on the board."""
    symbols = {}
    for row in range(2, 23, 2):
        text, _ = frame.text(row, background=BOARD_BLUE)
        for match in re.finditer(r"(\d{2,3}) (.)", text):
            symbols[int(match.group(1))] = ord(match.group(2))
    return symbols


class TitleBoardReveal(ShowPage):
    def test_title_then_board_where_every_multiple_of_nine_carries_the_answer(self):
        self.open()
        frame, colours = self.wait_for_text(5, "        THE RAVED MENDRIX!", column=20)
        self.assertEqual(len(colours), 1, "the title line in one colour")
        frame = self.skip_title()
        symbols = board_symbols(frame)
        self.assertEqual(sorted(symbols), list(range(99, 201)))
        nines = {symbols[n] for n in range(99, 201, 9)}
        self.assertEqual(len(nines), 1, f"multiples of 9 carry {nines}")
        others = {symbols[n] for n in range(99, 201) if n % 9}
        self.assertNotIn(nines.pop(), others)

    def test_a_key_fades_the_answer_in_to_red_63_green_0_blue_25(self):
        self.open("?trace")  # for the key's time to its frame
        frame = self.skip_title()
        answer = board_symbols(frame)[99]
        envelope = frame.cell(22, 41, BOARD_BLUE)
        self.assertEqual(envelope, (32, None), "the answer hidden in the background's colour")
        self.page.press("Space")
        reds = []
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            cell = self.page.screen().cell(22, 41, BOARD_BLUE)
            if cell and cell[1] is not None:
                self.assertEqual(cell[0], answer)
                reds.append(cell[1][0])
                if cell[1] == LIT_ANSWER:
                    break
            time.sleep(0.15)
        self.assertEqual(reds[-1:], [LIT_ANSWER[0]], f"the fade ends lit; saw reds {reds}")
        self.assertEqual(reds, sorted(reds), "the red rises")
        self.assertGreaterEqual(len(set(reds)), 4, f"a fade, not a jump: {reds}")
        text, colours = self.page.screen().text(22, 50, 20, BOARD_BLUE)
        self.assertEqual((text, colours), ("The AMAZING Mendrix!", {LIT_ANSWER}))
        keys = self.page.evaluate("mendrixPage.stats.keys")
        self.assertEqual(len(keys), 2, "Shift at the title, Space at the board")
        # The show runs after the key's handler, so an animation frame or two may come
        # first, as the machine is busy: how many, tools/measure-web.py prints.
        self.assertTrue(all(k["toFrameMs"] >= 0 and k["framesLate"] >= 0 for k in keys), keys)


    def test_a_key_during_the_title_counts_for_the_first_board(self):
        # The start key is no key for the show; one during the title is the first board's.
        self.open()
        self.wait_for_text(5, "THE RAVED MENDRIX!")
        self.page.press("KeyA")
        self.wait_for_text(2, "Mendrix opens the envelope", timeout=10)

    def test_a_fade_drawn_in_parts_shows_what_the_frame_drawn_whole_does(self):
        # At sizes the canvas smooths (from the frame, from it enlarged twice), each fade
        # step draws only its words again.
        for width, height in ((1100, 800), (1800, 1200)):
            with self.subTest(size=f"{width}x{height}"):
                # With ?trace, for the page's count of the frames it drew.
                self.page = self.browser.open(self.server.url + "?trace", width, height)
                self.page.start()
                canvas = self.page.evaluate("document.getElementById('screen').width")
                self.assertNotEqual(canvas % 640, 0, "a size between whole scales")
                # The smoothed canvas is read off the text layer.
                layer = "document.getElementById('screen-text').textContent"
                self.page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')")
                self.page.press("ShiftLeft")
                self.page.wait_until(f"{layer}.includes('Hit Escape key to quit!')")
                self.page.press("Space")
                self.page.wait_until(f"{layer}.includes('The AMAZING Mendrix!')")  # the fade's first steps
                time.sleep(1)
                compared = self.page.evaluate("""(async () => {
                    const c = document.getElementById("screen");
                    const read = () => c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
                    for (let attempt = 0; attempt < 50; attempt += 1) {
                      const frames = mendrixPage.stats.frames;
                      const inParts = read();
                      Module._mendrix_web_canvas_resized(c.width, c.height);
                      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
                      const whole = read();
                      if (mendrixPage.stats.frames !== frames + 1) {
                        continue;  // a fade step came between: again
                      }
                      let differ = 0;
                      for (let i = 0; i < whole.length; i += 1) {
                        differ += whole[i] !== inParts[i] ? 1 : 0;
                      }
                      return differ;
                    }
                    return null;
                })()""", timeout=60)
                self.assertEqual(compared, 0, "bytes of the canvas that differ from the whole frame drawn again")


class FarewellAndEnd(ShowPage):
    def test_escape_gives_the_farewell_then_the_ended_state_then_a_new_show(self):
        self.open()
        self.skip_title()
        self.page.press("Escape")
        frame, colours = self.wait_for_text(5, "       Written by the Mendrix team", column=20)
        self.assertEqual(len(colours), 1)
        for row, words in ((17, '"Quack!"'), (22, "hello@mendrix.example"), (24, "Built with ")):
            self.assertIn(words, frame.text(row)[0], f"credit line on row {row}")
        frame, colours = self.wait_for_text(13, "The show has ended.", timeout=10)
        self.assertIn("Press a key or click to see it again.", frame.text(16)[0])
        self.assertEqual(colours, {(255, 255, 255)})
        self.page.press("Space")
        self.wait_for_text(5, "THE RAVED MENDRIX!")

    def test_the_screen_is_crisp_and_letterboxed_in_black(self):
        page = self.browser.open(self.server.url, 1500, 960)
        page.start()
        size = page.evaluate("(() => { const c = document.getElementById('screen'); return [c.width, c.height]; })()")
        self.assertEqual(size, [1280, 960], "4:3 at twice the size, the whole height")
        screen = page.box("#screen")
        self.assertEqual(screen[1::2], [0, 960])
        controls = page.box("#controls")
        self.assertGreaterEqual(controls[0], screen[2], "the controls beside the screen")
        self.assertLessEqual(controls[2], 1500)
        self.assertAlmostEqual(screen[0], 1500 - controls[2], delta=1, msg="centred with them")
        colour = page.evaluate("getComputedStyle(document.body).backgroundColor")
        self.assertEqual(colour, "rgb(0, 0, 0)")


class Keys(ShowPage):
    def test_keys_the_show_takes_do_nothing_on_the_page_and_browser_shortcuts_pass(self):
        page = self.open()
        page.evaluate("""window.seen = [];
            window.addEventListener("keydown", (e) => seen.push([e.code, e.defaultPrevented]));""")
        # Every function key and every combination with Ctrl or Alt is the browser's.
        cases = [("Space", 0, True), ("ArrowDown", 0, True), ("F1", 0, False), ("F6", 0, False),
                 ("F12", 0, False), ("KeyI", page.CTRL | page.SHIFT, False), ("KeyL", page.CTRL, False),
                 ("KeyA", page.ALT, False), ("KeyA", page.SHIFT, True)]
        for code, modifiers, _ in cases:
            page.press(code, modifiers)
        seen = page.wait_until(f"seen.length >= {len(cases)} && seen")
        self.assertEqual(seen, [[code, taken] for code, _, taken in cases])
        self.assertEqual(page.evaluate("[window.scrollX, window.scrollY]"), [0, 0])

    def test_focus_moves_zoom_back_and_reload_are_the_browsers(self):
        page = self.open()
        # The browser acts on none of these when the page makes them: only whether the
        # page takes them is seen.
        cases = [("Tab", "Tab", {}, False), ("Tab", "Tab", {"shiftKey": True}, False),
                 ("Equal", "=", {"ctrlKey": True}, False), ("Equal", "+", {"ctrlKey": True, "shiftKey": True}, False),
                 ("Minus", "-", {"ctrlKey": True}, False), ("Digit0", "0", {"ctrlKey": True}, False),
                 ("NumpadAdd", "+", {"ctrlKey": True}, False), ("ArrowLeft", "ArrowLeft", {"altKey": True}, False),
                 ("ArrowRight", "ArrowRight", {"altKey": True}, False), ("F5", "F5", {}, False),
                 ("KeyR", "r", {"ctrlKey": True}, False), ("KeyR", "R", {"ctrlKey": True, "shiftKey": True}, False),
                 ("ArrowLeft", "ArrowLeft", {}, True), ("Digit0", "0", {}, True), ("Equal", "=", {"altKey": True}, False),
                 ("KeyL", "l", {"ctrlKey": True}, False), ("F6", "F6", {}, False), ("KeyD", "d", {"altKey": True}, False),
                 ("KeyC", "c", {"ctrlKey": True}, False), ("KeyF", "f", {"metaKey": True}, False)]
        for code, key, modifiers, taken in cases:
            with self.subTest(code=code, modifiers=modifiers):
                options = json.dumps({"code": code, "key": key, "bubbles": True, "cancelable": True, **modifiers})
                prevented = page.evaluate(f"""(() => {{ const e = new KeyboardEvent("keydown", {options});
                    document.getElementById("screen").dispatchEvent(e); return e.defaultPrevented; }})()""")
                self.assertEqual(prevented, taken)

    def test_tab_moves_from_the_picture_to_the_controls_and_back(self):
        page = self.open()
        focused = "document.activeElement.id"
        page.wait_until(f"{focused} === 'screen'")
        self.assertEqual(page.evaluate(focused), "screen")
        order = []
        for _ in range(2):
            page.press("Tab")
            order.append(page.evaluate(focused))
        page.press("Tab", page.SHIFT)
        page.press("Tab", page.SHIFT)
        order.append(page.evaluate(focused))
        self.assertEqual(order, ["end-show", "full-screen", "screen"])

    def test_a_modifier_alone_at_the_ended_screen_starts_nothing(self):
        page = self.open("?trace")
        self.skip_title()
        page.press("Escape")
        self.wait_for_text(13, "The show has ended.", timeout=15)
        for code in ("ShiftLeft", "ControlLeft", "AltLeft"):
            page.press(code, {"ShiftLeft": page.SHIFT, "ControlLeft": page.CTRL, "AltLeft": page.ALT}[code])
        page.press("Tab", page.SHIFT)  # leaving the page backwards
        page.press("KeyL", page.CTRL)
        time.sleep(1)
        starts = [line for _, line in page.console_lines() if re.fullmatch(r"\d+ note start", line)]
        self.assertEqual(len(starts), 1, "only the first show started")
        self.assertIn("The show has ended.", self.page.screen().text(13)[0])
        page.evaluate("document.getElementById('screen').focus()")
        page.press("KeyA")
        self.wait_for_text(5, "THE RAVED MENDRIX!")

    def test_a_focus_ring_from_the_keyboard_and_none_after_a_click(self):
        page = self.open()
        ring = "getComputedStyle(document.getElementById({!r})).outlineStyle"
        page.press("Tab")
        page.press("Tab", page.SHIFT)  # back on the picture from the keyboard
        self.assertEqual(page.evaluate("document.activeElement.id"), "screen")
        self.assertEqual(page.evaluate(ring.format("screen")), "solid", "the picture's ring")
        left, top, right, bottom = page.box("#end-show")
        for kind in ("mousePressed", "mouseReleased"):
            page.call("Input.dispatchMouseEvent", {"type": kind, "x": (left + right) / 2, "y": (top + bottom) / 2,
                                                   "button": "left", "clickCount": 1})
        self.assertEqual(page.evaluate("document.activeElement.id"), "screen", "the focus back on the picture")
        self.assertEqual([page.evaluate(ring.format(e)) for e in ("screen", "end-show")], ["none", "none"],
                         "no ring after a click")

    def test_enter_on_the_end_control_ends_the_show(self):
        page = self.open()
        self.skip_title()
        page.press("Tab")
        self.assertEqual(page.evaluate("document.activeElement.id"), "end-show")
        page.press("Enter")
        self.wait_for_text(13, "The show has ended.", timeout=15)


    def test_alt_enter_and_the_button_toggle_full_screen(self):
        page = self.open()
        # The button is seen without a pointer over it.
        self.assertEqual(page.evaluate("getComputedStyle(document.getElementById('full-screen')).opacity"), "1")
        full = "Boolean(document.fullscreenElement)"
        page.press("Enter", page.ALT)
        self.assertTrue(page.wait_until(full, timeout=5))
        page.press("Enter", page.ALT)
        page.wait_until(f"!{full}", timeout=5)
        box = page.evaluate("(() => { const r = document.getElementById('full-screen')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            page.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})
        self.assertTrue(page.wait_until(full, timeout=5))


    def test_a_modifier_held_when_the_page_loses_the_keyboard_is_released(self):
        page = self.open("?trace")
        page.call("Input.dispatchKeyEvent", {"type": "rawKeyDown", "code": "ShiftLeft", "key": "Shift",
                                             "windowsVirtualKeyCode": 16, "modifiers": page.SHIFT})
        page.evaluate("window.dispatchEvent(new Event('blur'))")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            lines = [text for _, text in page.console_lines()]
            down = [m.group(1) for m in (re.search(r"key down key=(\d+) code=ShiftLeft ", t) for t in lines) if m]
            if down and any(re.search(rf"key up key={down[0]} code=none ", t) for t in lines):
                return
            time.sleep(0.1)
        self.fail(f"Shift not released: {lines}")


def spoken(page):
    """The text of the page's accessibility tree: each text node's words, in tree order."""
    page.call("Accessibility.enable")
    nodes = page.call("Accessibility.getFullAXTree")["nodes"]
    return [n["name"]["value"] for n in nodes if not n.get("ignored") and n.get("role", {}).get("value") == "StaticText"]


class ScreenText(ShowPage):
    def wait_for_spoken(self, words, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            names = spoken(self.page)
            if any(words in name for name in names):
                return names
            time.sleep(0.2)
        self.fail(f"never heard {words!r}: {names}")

    def test_the_board_as_read_then_the_answer_once_it_can_be_seen(self):
        self.open()
        frame = self.skip_title()
        names = self.wait_for_spoken("Pick any 3 digit number from 100 to 200")
        answer = chr(ord(bytes([board_symbols(frame)[99]]).decode("cp437")))
        numbers = [name for name in names if re.fullmatch(r"\d{2,3} \S", name)]
        self.assertEqual([int(n.split()[0]) for n in numbers], list(range(99, 201)), "a cell for each number")
        self.assertEqual({n[-1] for n in numbers if int(n.split()[0]) % 9 == 0}, {answer},
                         "the symbols as their own characters")
        for words in ("Your Symbol", "Hit Escape key to quit!"):
            self.assertTrue(any(words in n for n in names), words)
        self.assertFalse(any("AMAZING" in n for n in names), "the hidden answer is not there")
        self.assertNotIn(answer, names, "nor its symbol in the envelope")
        self.assertFalse(any(ch in "".join(names) for ch in "\u2500\u2502\u250c"), "the frame is no text")

        # The board is a table that a screen reader moves through: rows of cells.
        roles = ax_roles(self.page)
        self.assertEqual(roles.count("table"), 1, "one table, not a layout table")
        self.assertNotIn("LayoutTable", roles)
        self.assertGreaterEqual(roles.count("row"), 11)
        self.assertGreaterEqual(roles.count("cell"), 102)

        # Through the fade, the answer is in the tree only once its colour stands out from the
        # background by 3:1, read on the canvas before and after the tree, in the same colour.
        self.page.press("Space")
        samples = []
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            before = self.page.evaluate(ANSWER_COLOUR)
            heard = any("AMAZING" in name for name in spoken(self.page))
            after = self.page.evaluate(ANSWER_COLOUR)
            if before == after:
                samples.append((contrast(before, BOARD_BLUE), heard))
                if before == list(LIT_ANSWER):
                    break
        wrong = [(round(ratio, 2), heard) for ratio, heard in samples if heard != (ratio >= 3)]
        self.assertEqual(wrong, [], f"samples whose tree disagrees with the contrast, of {len(samples)}")
        self.assertGreater(len([1 for ratio, _ in samples if 1 < ratio < 3]), 3, "samples before 3:1")
        self.assertGreater(len([1 for ratio, _ in samples if ratio >= 3]), 1, "samples after")
        names = spoken(self.page)
        self.assertIn(answer, names, "the answer in the envelope")
        announced = self.page.evaluate("[...document.getElementById('announce').children].map((e) => e.textContent)")
        self.assertEqual(announced[-2:], ["Mendrix opens the envelope to find" + "." * 15,
                                          f"{answer} The AMAZING Mendrix!"], "each once, in turn")
        self.assertEqual(len(announced), 2, f"nothing from before the board: {announced}")
        # At the next board, nothing is left of what was announced.
        self.page.wait_until("!document.getElementById('screen-text').textContent.includes('AMAZING')", timeout=15)
        self.assertEqual(self.page.evaluate("document.getElementById('announce').textContent"), "")

    def test_pictures_are_named_images_and_the_title_and_credits_are_announced(self):
        self.open()
        names = self.wait_for_spoken("THE RAVED MENDRIX!")
        self.assertEqual(ax_names(self.page, "image"), ["The title picture"])
        self.assertEqual(blocks_in(names), [], "the picture is no text")
        self.page.wait_until("document.getElementById('announce').textContent === 'THE RAVED MENDRIX!'")
        self.page.press("ShiftLeft")
        self.wait_for_board()
        self.assertEqual(ax_names(self.page, "image"), [], "the envelope is no picture")
        self.page.press("Escape")
        names = self.wait_for_spoken("Built with", timeout=10)
        self.assertEqual(ax_names(self.page, "image"), ["The farewell picture"])
        self.assertEqual(blocks_in(names), [])
        for words in ("Written by the Mendrix team", '"Quack!"', "hello@mendrix.example"):
            self.assertIn(words, names)
        announced = self.page.wait_until("document.getElementById('announce').textContent.includes('Built with') && "
                                         "document.getElementById('announce').textContent")
        self.assertTrue(announced.startswith('Written by the Mendrix team "Quack!" hello@mendrix.example Built with'),
                        announced)

    def test_each_rows_box_lies_where_the_row_is_drawn(self):
        page = self.open()
        self.skip_title()
        left, top, right, bottom = page.box("#screen")
        cell_w, cell_h = (right - left) / 80, (bottom - top) / 30
        # (row, column of a number's cell or None for a paragraph, its words)
        for row, column, words in ((28, None, "Hit Escape key to quit!"), (2, 4, "99 ")):
            kind = "p" if column is None else "[role=cell]"
            box = page.evaluate(f"""(() => {{
                const e = [...document.querySelectorAll("#screen-text {kind}")]
                  .find((e) => e.textContent.startsWith({json.dumps(words)}));
                const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }})()""")
            with self.subTest(words=words):
                self.assertAlmostEqual(box[1], top + (row - 1) * cell_h, delta=1)
                self.assertAlmostEqual(box[3] - box[1], cell_h, delta=1)
                if column:
                    self.assertAlmostEqual(box[0], left + (column - 1) * cell_w, delta=1)
                    self.assertAlmostEqual(box[2] - box[0], len("99 x") * cell_w, delta=1)

    def test_the_end_is_announced(self):
        self.open()
        self.skip_title()
        self.page.press("Escape")
        self.wait_for_spoken("Written by the Mendrix team", timeout=10)
        self.page.wait_until("document.getElementById('announce').textContent.startsWith('The show has ended.')",
                             timeout=15)
        self.wait_for_spoken("Press a key or click to see it again.")


# The answer's colour on the canvas: the reddest pixel of its cell (row 22, column 41).
ANSWER_COLOUR = """(() => {
  const c = document.getElementById("screen"), sx = c.width / 640, sy = c.height / 480;
  const d = c.getContext("2d").getImageData(Math.round(320 * sx), Math.round(336 * sy), Math.round(8 * sx),
                                            Math.round(16 * sy)).data;
  let best = [0, 0, 0];
  for (let i = 0; i < d.length; i += 4) if (d[i] > best[0]) best = [d[i], d[i + 1], d[i + 2]];
  return best;
})()"""


def contrast(a, b):
    """WCAG's contrast ratio of two 8-bit colours."""
    def luminance(rgb):
        linear = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in rgb]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def ax_nodes(page):
    page.call("Accessibility.enable")
    return [n for n in page.call("Accessibility.getFullAXTree")["nodes"] if not n.get("ignored")]


def ax_roles(page):
    return [n.get("role", {}).get("value") for n in ax_nodes(page)]


def ax_names(page, role):
    return [n.get("name", {}).get("value") for n in ax_nodes(page) if n.get("role", {}).get("value") == role]


def blocks_in(names):
    """The shades and blocks (what a picture's areas read as) in the tree's text."""
    return [name for name in names if re.search("[\u2580-\u259f]", name)]


class Phone(ShowPage):
    """A phone's screen with touch, upright or sideways: a tap is a key, the end control Escape."""

    def run_on_phone(self, width, height):
        page = self.page = self.browser.open(self.server.url + "?trace", width, height, phone=True)
        page.wait_until(READY)
        self.assertEqual(page.evaluate("document.getElementById('start-line').textContent"),
                         "Tap to start, with sound.", "the start screen's words for a finger")
        self.assertEqual(page.evaluate("[innerWidth, innerHeight]"), [width, height], "nothing widens the page")
        screen = page.box("#screen")
        self.assertAlmostEqual((screen[2] - screen[0]) * 3, (screen[3] - screen[1]) * 4, delta=4, msg="4:3")
        self.assertGreaterEqual(screen[2] - screen[0], min(width, height * 4 / 3) * 0.8, "near the largest")
        self.assertFalse(page.evaluate("mendrixPage.soundHeard()"), "no sound before any gesture")

        # The tap that starts the show starts its sound, and is no key for the show: the
        # first board asks for a number, its envelope shut.
        layer = "document.getElementById('screen-text').textContent"
        page.tap_on("#screen")
        page.wait_until("mendrixPage.soundHeard()", timeout=5)  # the tap's own activation
        page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')")
        for selector in ("#screen", "#end-show", "#full-screen", "#sound", "#volume"):
            left, top, right, bottom = page.box(selector)
            self.assertTrue(left >= 0 and top >= 0 and right <= width and bottom <= height, f"{selector} on screen")
        for selector in ("#end-show", "#full-screen", "#sound", "#volume"):
            left, top, right, bottom = page.box(selector)
            self.assertTrue(left >= screen[2] or top >= screen[3], f"{selector} beside or below the screen")
        # The scaled canvas is smoothed at this size: the screen is read off the text layer.
        page.wait_until(f"{layer}.includes('Hit Escape key to quit!')")
        time.sleep(1)  # the board's tones are over, and a fade would have begun
        board = page.evaluate(layer)
        self.assertIn("Pick any 3 digit number from 100 to 200", board)
        self.assertNotIn("opens the envelope", board, "the start tap opened the first envelope")
        page.tap_on("#screen")
        deadline = time.monotonic() + 20
        while True:
            fade = [line for _, line in page.console_lines()
                    if re.fullmatch(r"\d+ tone frequency=(6\d\d|7[0-2]\d) steps=33 tick=\d+ step=\d+", line)]
            if len(fade) == 64 or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual(len(fade), 64, "a tap at the board starts the fade")
        page.wait_until(f"{layer}.includes('The AMAZING Mendrix!')")
        page.wait_until(f"!{layer}.includes('The AMAZING Mendrix!')", timeout=15)  # the next board
        page.tap_on("#end-show")
        page.wait_until(f"{layer}.includes('Written by the Mendrix team')", timeout=10)
        page.wait_until(f"{layer}.includes('The show has ended.')", timeout=10)
        self.assertIn("Tap to see it again.", page.evaluate(layer), "the words for a finger")
        self.assertTrue(page.evaluate("document.getElementById('end-show').hidden"), "no end control once ended")
        page.tap_on("#screen")
        page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')")
        self.assertFalse(page.evaluate("document.getElementById('end-show').hidden"))

    def test_upright(self):
        self.run_on_phone(390, 844)
        # Turned sideways: the screen follows, sharp at the device's pixels.
        self.page.call("Emulation.setDeviceMetricsOverride",
                       {"width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True})
        self.page.wait_until("document.getElementById('screen').width === 1560", timeout=5)
        left, top, right, bottom = self.page.box("#screen")
        self.assertEqual((right - left, bottom - top), (520, 390))
        self.assertLessEqual(self.page.box("#controls")[2], 844)

    def test_sideways(self):
        self.run_on_phone(844, 390)

    def test_the_smallest_phone(self):
        page = self.browser.open(self.server.url, 320, 568, phone=True)
        page.wait_until(READY)
        screen = page.box("#screen")
        page.tap_on("#screen")  # the end control shows once the show has started
        page.wait_until("!document.getElementById('end-show').hidden")
        self.assertEqual(page.box("#screen"), screen, "the picture stays where it was when the show starts")
        self.assertEqual(page.box("#screen")[::2], [0, 320])
        self.assertLessEqual(page.box("#controls")[3], 568)
        # Each control's words on one line: none is squeezed below its own width.
        for selector in ("#end-show", "#full-screen", "#sound"):
            lines = page.evaluate(f"(() => {{ const range = document.createRange();"
                                  f" range.selectNodeContents(document.querySelector('{selector}'));"
                                  " return new Set([...range.getClientRects()].map((r) => r.top)).size; })()")
            self.assertEqual(lines, 1, selector)


STRICT_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class Site(ShowPage):
    """The site as installed, offline, under a strict policy, and where it cannot run."""

    def wait_for_worker(self):
        self.page.wait_until("navigator.serviceWorker.controller !== null", timeout=40)

    def open_copy(self, server_class):
        """The page from a copy of the site, which the test may change, served by a
        `server_class` of its own: the folder, the server and the page."""
        folder = Path(tempfile.mkdtemp(prefix="mendrix-site-"))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(site_dir(), folder, dirs_exist_ok=True)
        server = server_class(folder)
        self.addCleanup(server.close)
        self.page = self.browser.open(server.url, 1280, 1024)
        return folder, server, self.page

    def test_installable_with_its_icons_and_nothing_missing(self):
        page = self.open()
        self.wait_for_worker()
        self.assertEqual(page.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
        manifest = page.call("Page.getAppManifest")
        self.assertEqual(manifest.get("errors", []), [])
        icons = page.evaluate("""fetch("manifest.webmanifest").then((r) => r.json()).then((m) =>
            Promise.all(m.icons.map((i) => new Promise((resolve) => { const img = new Image();
              img.onload = () => resolve([i.src, i.purpose, img.naturalWidth, img.naturalHeight]);
              img.onerror = () => resolve([i.src, "broken"]); img.src = i.src; }))))""")
        self.assertEqual([icon for icon in icons if icon[0].endswith(".png")],
                         [["icon-192.png", "any", 192, 192], ["icon-512.png", "any", 512, 512],
                          ["icon-maskable-512.png", "maskable", 512, 512]])
        self.assertEqual(page.evaluate("document.querySelector('link[rel=icon]').href"), self.server.url + "icon.svg")
        missing = [(path, status) for path, status in self.server.requests if status not in (200, 304)]
        self.assertEqual(missing, [], "every file the page asks for is there, a favicon.ico none")

    def test_offline_after_one_visit(self):
        page = self.open()
        self.wait_for_worker()
        page.wait_until("caches.keys().then((k) => k.length === 1 && caches.open(k[0]))"
                        ".then((c) => c && c.keys()).then((r) => r && r.length >= 13)")
        self.server.close()
        self.server.close = lambda: None  # closed already
        page.call("Page.reload")
        page.start()
        self.skip_title()
        self.page.press("Space")
        self.wait_for_text(22, "The AMAZING Mendrix!", column=50, timeout=15)

    def test_each_file_is_sent_once_and_a_rebuild_sends_only_what_changed(self):
        # Served as ./run.sh --web serves it (compressed copies, ETags): the worker's
        # install asks again for what the page fetched and gets "not modified".
        folder, server, page = self.open_copy(WireServer)
        self.wait_for_worker()
        page.wait_until(all_cached(13))
        time.sleep(0.5)
        _, requests, codings = server.take()
        whole = [path for path, status in requests if status == 200]
        self.assertEqual(sorted(set(whole)), sorted(whole), "no file sent whole twice")
        self.assertIn("/mendrix.wasm", whole)
        self.assertIn("br", codings)
        rebuild_changing(folder, "style.css")
        page.call("Page.reload")
        page.wait_until(rebuilt_cached("style.css"), timeout=30)
        time.sleep(0.5)
        _, requests, _ = server.take()
        self.assertEqual(sorted(path for path, status in requests if status == 200), ["/style.css", "/sw.js"])
        self.assertIn(("/mendrix.wasm", 304), requests)

    def test_a_new_build_replaces_the_cache(self):
        folder, _, page = self.open_copy(SiteServer)
        page.wait_until("navigator.serviceWorker.controller !== null", timeout=20)
        first = page.wait_until("caches.keys().then((k) => k.length === 1 && k)")
        # What the build does with a changed file: the site's version moves with it.
        rebuild_changing(folder, "page.js")
        page.call("Page.reload")
        second = page.wait_until(f"caches.keys().then((k) => k.length === 1 && k[0] !== {json.dumps(first[0])} && k)")
        self.assertNotEqual(first, second)
        cached = page.evaluate(f"caches.open({json.dumps(second[0])}).then((c) => c.match('page.js')).then((r) => r.text())")
        self.assertTrue(cached.endswith("/* rebuilt */\n"), "the new build's files")

    def test_only_the_traced_page_counts_what_the_measurements_read(self):
        # (query, counters kept): the page as users open it counts no frames, keys or
        # hand-overs; with ?trace it does, for tools/measure-web.py and these tests.
        for query, counted in (("", False), ("?trace", True)):
            with self.subTest(query=query):
                page = self.open(query)
                self.skip_title()
                page.press("Space")
                self.wait_for_text(22, "The AMAZING Mendrix!", column=50, timeout=15)
                stats = page.evaluate("mendrixPage.stats")
                hand_overs = page.evaluate("mendrixPage.sound().handOvers")
                if counted:
                    self.assertGreater(stats["frames"], 1)
                    self.assertIsNotNone(stats["firstFrameMs"])
                    self.assertTrue(stats["keys"], "the board's Space, with its time to its frame")
                    self.assertTrue(hand_overs, "the fade's tones, heard from the key on")
                else:
                    self.assertIsNone(stats)
                    self.assertIsNone(hand_overs)

    def test_under_a_strict_policy_the_page_plays(self):
        self.server.headers["Content-Security-Policy"] = STRICT_POLICY
        page = self.open()
        page.evaluate("window.violations = []; document.addEventListener('securitypolicyviolation', "
                      "(e) => violations.push(e.violatedDirective + ' ' + e.blockedURI))")
        self.skip_title()
        self.page.press("Space")
        self.wait_for_text(22, "The AMAZING Mendrix!", column=50, timeout=15)
        self.assertEqual(page.evaluate("violations"), [])
        self.assertTrue(page.evaluate("document.getElementById('notice').hidden"))

    def plain_words(self, page):
        page.wait_until("document.getElementById('notice') && !document.getElementById('notice').hidden")
        visible = page.evaluate("""(() => { const r = document.getElementById("notice").getBoundingClientRect();
            return r.width > 100 && r.height > 20 && r.top >= 0 && r.bottom <= innerHeight; })()""")
        self.assertTrue(visible, "on the page where it can be seen")
        self.assertFalse(page.evaluate("document.getElementById('controls').checkVisibility()"), "no controls for no show")
        return page.evaluate("document.getElementById('notice').textContent")

    def test_a_policy_without_webassembly_is_named(self):
        self.server.headers["Content-Security-Policy"] = "default-src 'self'"
        page = self.browser.open(self.server.url, 1280, 1024)
        words = self.plain_words(page)
        self.assertIn("Content-Security-Policy", words)
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", words)

    def test_from_a_file_the_page_says_how_to_serve_it(self):
        page = self.browser.open((site_dir() / "index.html").resolve().as_uri(), 390, 844, phone=True)
        words = self.plain_words(page)
        self.assertIn("served over http", words)
        self.assertIn("./run.sh --web", words)


class CannotRun(ShowPage):
    """Plain words on the page wherever the show cannot run, and none where it can."""

    def site_without(self, name):
        folder = Path(tempfile.mkdtemp(prefix="mendrix-site-"))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(site_dir(), folder, dirs_exist_ok=True)
        (folder / name).unlink()
        server = SiteServer(folder)
        self.addCleanup(server.close)
        return server

    def test_a_show_file_that_does_not_load_is_named(self):
        for name in ("mendrix.wasm", "mendrix.js"):
            with self.subTest(name=name):
                page = self.browser.open(self.site_without(name).url, 1280, 1024)
                words = Site.plain_words(self, page)
                self.assertIn(f"Mendrix could not load its file {name}", words)
                self.assertIn("reload the page", words)

    def test_a_policy_that_blocks_the_scripts_leaves_words_that_say_so(self):
        self.server.headers["Content-Security-Policy"] = "script-src 'none'"
        page = self.browser.open(self.server.url, 1280, 1024)
        page.wait_until("document.readyState === 'complete' && "
                        "getComputedStyle(document.getElementById('stalled')).animationName === 'stalled'")
        page.wait_until("document.getElementById('stalled').checkVisibility({visibilityProperty: true})",
                        timeout=15)
        self.assertIn("the page's script did not run", page.evaluate("document.getElementById('stalled').textContent"))
        self.assertInside(page, "#stalled")

    def test_without_javascript_the_words_are_inside_the_window(self):
        page = self.browser.open("about:blank", 390, 844, phone=True)
        page.call("Emulation.setScriptExecutionDisabled", {"value": True})
        page.call("Page.navigate", {"url": self.server.url})
        # No script runs on the page, not even these: its layout read through the DOM domain.
        deadline = time.monotonic() + 10
        words = None
        while words is None and time.monotonic() < deadline:
            time.sleep(0.2)
            root = page.call("DOM.getDocument", {"depth": -1})["root"]["nodeId"]
            words = page.call("DOM.querySelector", {"nodeId": root, "selector": "noscript p"})["nodeId"] or None
        self.assertIsNotNone(words, "the words are laid out")
        text = page.call("DOM.getOuterHTML", {"nodeId": words})["outerHTML"]
        self.assertIn("turn JavaScript on", text)

        def box(node):
            quad = page.call("DOM.getBoxModel", {"nodeId": node})["model"]["border"]
            return [quad[0], quad[1], quad[4], quad[5]]
        picture = page.call("DOM.querySelector", {"nodeId": root, "selector": "#picture"})["nodeId"]
        left, top, right, bottom = box(words)
        self.assertTrue(0 <= left < right <= 390 and 0 <= top < bottom <= 844, f"inside the window: {left, top}")
        self.assertEqual([left, top, right, bottom], box(picture), "over the picture")

    def assertInside(self, page, selector):
        left, top, right, bottom = page.box(selector)
        width, height = page.evaluate("[innerWidth, innerHeight]")
        self.assertTrue(0 <= left < right <= width and 0 <= top < bottom <= height, f"{selector} at {left, top}")
        screen = page.box("#picture")
        self.assertEqual([left, top, right, bottom], screen, "over the picture")

    def test_under_trusted_types_the_show_plays_and_says_it_has_no_offline_copy(self):
        self.server.headers["Content-Security-Policy"] = "require-trusted-types-for 'script'"
        page = self.open()
        told = page.wait_until("!document.getElementById('told').hidden && document.getElementById('told').textContent")
        self.assertIn("cannot work offline", told)
        self.skip_title()
        self.assertIn("cannot work offline", page.evaluate("document.getElementById('told').textContent"),
                      "still said once the show plays")

    def test_no_full_screen_button_where_the_browser_has_no_full_screen(self):
        page = self.browser.open("about:blank", 390, 844, phone=True)
        page.call("Page.addScriptToEvaluateOnNewDocument", {
            "source": "Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });"})
        page.call("Page.navigate", {"url": self.server.url})
        page.start()
        self.assertFalse(page.evaluate("document.getElementById('full-screen').checkVisibility()"))
        self.assertTrue(page.evaluate("document.getElementById('end-show').checkVisibility()"))

    def test_the_start_screen_names_the_show_in_the_pages_heading(self):
        page = self.browser.open(self.server.url, 1280, 1024)
        page.wait_until(READY)
        self.assertEqual(page.evaluate("[...document.querySelectorAll('h1')].map((h) => h.textContent)"),
                         ["The Raved Mendrix"])
        self.assertEqual(page.evaluate("document.getElementById('start-line').textContent"),
                         "Press a key or click to start, with sound.")
        self.assertTrue(page.evaluate("document.getElementById('end-show').hidden"), "no show to end yet")
        self.assertTrue(page.evaluate("document.getElementById('notice').hidden"))
        self.assertIsNone(page.evaluate("document.getElementById('stalled')"), "the script ran")
        time.sleep(1)
        self.assertEqual(page.evaluate("document.getElementById('screen-text').textContent.trim()"),
                         "A tap or click on the picture is a key press.", "the show waits for the visitor")
        page.start()
        self.assertLessEqual(page.box("#start")[2] - page.box("#start")[0], 1, "the start screen gone")
        self.assertEqual(page.evaluate("document.querySelector('h1').textContent"), "The Raved Mendrix",
                         "the page keeps its heading")


# axe-core, pinned in tests/web/package.json.
AXE = SOURCE_DIR / "tests" / "web" / "node_modules" / "axe-core" / "axe.min.js"
AXE_RUN = """axe.run(document, { resultTypes: ["violations"] }).then((r) =>
  r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`))"""


class Axe(ShowPage):
    def violations(self):
        if not self.page.evaluate("typeof axe !== 'undefined'"):
            self.page.evaluate(AXE.read_text())
        return self.page.evaluate(AXE_RUN, timeout=60)

    def test_no_violation_at_any_stage_of_the_show(self):
        layer = "document.getElementById('screen-text').textContent"
        self.page = page = self.browser.open(self.server.url, 1280, 1024)
        page.wait_until(READY)
        stages = [("the start screen", self.violations())]
        page.press("Enter")
        page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')")
        stages.append(("the title", self.violations()))
        page.press("ShiftLeft")
        page.wait_until(f"{layer}.includes('Hit Escape key to quit!')")
        stages.append(("the board", self.violations()))
        page.press("Space")
        page.wait_until(f"{layer}.includes('opens the envelope')")
        stages.append(("the fade", self.violations()))
        page.wait_until(f"{layer}.includes('AMAZING')", timeout=15)
        stages.append(("the reveal", self.violations()))
        page.wait_until(f"!{layer}.includes('AMAZING')", timeout=15)
        page.press("Escape")
        page.wait_until(f"{layer}.includes('Written by')", timeout=10)
        stages.append(("the farewell", self.violations()))
        page.wait_until(f"{layer}.includes('The show has ended.')", timeout=10)
        stages.append(("the ended state", self.violations()))
        self.assertEqual([(stage, found) for stage, found in stages if found], [])


class MissingPicture(ShowPage):
    def setUp(self):
        folder = Path(tempfile.mkdtemp(prefix="mendrix-site-"))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(site_dir(), folder, dirs_exist_ok=True)
        (folder / "Mendrix.bsv").unlink()
        self.site = folder
        super().setUp()

    def test_the_fatal_report_on_the_canvas_and_in_the_console(self):
        self.open()
        pattern = r"File not found in module MENDRIX  at address [0-9A-F]{4}:[0-9A-F]{4}"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            frame = self.page.screen()
            rows = [frame.text(r)[0] for r in range(1, 31)]
            found = [i for i, row in enumerate(rows) if re.search(pattern, row)]
            if found and "Hit any key to return to system" in rows[found[0] + 2]:
                break
            time.sleep(0.1)
        else:
            self.fail(f"no fatal report on the canvas: {rows}")
        deadline = time.monotonic() + 5
        while True:
            errors = [text for level, text in self.page.console_lines() if level == "error"]
            if any(re.fullmatch(pattern, e) for e in errors) or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertTrue(any(re.fullmatch(pattern, e) for e in errors), f"in the console: {errors}")
        report = re.search(pattern, rows[found[0]]).group(0)
        cause = "the file Mendrix.bsv is not on the site (HTTP 404)"
        self.assertIn(f"mendrix: {cause}", errors, "told as the desktop tells it")
        self.assertEqual(self.page.evaluate("document.getElementById('told').textContent"), cause)
        self.assertTrue(self.page.evaluate("document.getElementById('told').checkVisibility()"))
        time.sleep(0.5)  # keys pressed in the report's short pause before its prompt are discarded
        self.page.press("Space")
        frame, _ = self.wait_for_text(12, "The show stopped after an error:", timeout=5)
        self.assertIn(report, frame.text(14)[0])
        self.assertIn(f"mendrix: {cause}", frame.text(15)[0])

    def test_a_tap_is_the_reports_key(self):
        page = self.open()
        layer = "document.getElementById('screen-text').textContent"
        page.wait_until(f"{layer}.includes('Hit any key to return to system')")
        time.sleep(0.5)  # keys pressed in the report's short pause before its prompt are discarded
        left, top, right, bottom = page.box("#screen")
        for kind in ("mousePressed", "mouseReleased"):
            page.call("Input.dispatchMouseEvent", {"type": kind, "x": (left + right) / 2, "y": (top + bottom) / 2,
                                                   "button": "left", "clickCount": 1})
        page.wait_until(f"{layer}.includes('The show stopped after an error:')", timeout=5)


class SoundSchedule(ShowPage):
    # Two hand-overs after silence as the show makes them, on one timeline: the first due
    # some time ago (as the first tone after the context resumes starts late), the second
    # this many frames after the first one's end.
    SCHEDULE = """(async ([first, length, gap, lateMs]) => {
      const rate = 48000;
      const samples = new Int16Array(length).fill(1000);
      const dueMs = performance.now() - lateMs;
      mendrixPage.soundStop();
      mendrixPage.soundWrite(samples, first, dueMs);
      mendrixPage.soundWrite(samples, first + length + gap, dueMs + ((length + gap) * 1000) / rate);
      const { handOvers } = mendrixPage.sound();
      while (!handOvers.some((h) => h.first === first + length + gap)) {
        await new Promise((r) => setTimeout(r, 10));
      }
      const [a, b] = handOvers.filter((h) => h.first >= first);
      mendrixPage.soundStop();
      return { first: a.at * rate, second: b.at * rate };
    })"""

    def test_a_run_after_a_late_one_never_sounds_over_it(self):
        page = self.open("?trace")  # for the hand-overs
        for kind in ("mousePressed", "mouseReleased"):  # a gesture: sound from here on
            page.call("Input.dispatchMouseEvent", {"type": kind, "x": 640, "y": 480, "button": "left",
                                                   "clickCount": 1})
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        length = 2735  # one tone of the fade
        # (first frame, silence after the first run in frames, how late the first is due in
        # ms): the first starts 40 ms (1920 frames) after it was due; a second that would then
        # start before the first's end keeps the show's spacing, one that would not starts
        # when it is due.
        cases = [(10_000_000, 0, 40), (20_000_000, 48, 40), (30_000_000, 500, 40), (40_000_000, 9600, 40)]
        for first, gap, late_ms in cases:
            with self.subTest(gap=gap, late_ms=late_ms):
                at = page.evaluate(f"{self.SCHEDULE}([{first}, {length}, {gap}, {late_ms}])")
                spacing = at["second"] - at["first"]
                self.assertGreaterEqual(spacing, length - 1, "the second sounds over the first")
                if gap < late_ms * 48:
                    self.assertAlmostEqual(spacing, length + gap, delta=1)
                else:
                    self.assertLess(spacing, length + gap - late_ms * 24, "held back by the late one")


def click_on(page, selector):
    left, top, right, bottom = page.box(selector)
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", {"type": kind, "x": (left + right) / 2, "y": (top + bottom) / 2,
                                               "button": "left", "clickCount": 1})


def key_on(page, code, key, vk):
    for kind in ("rawKeyDown", "keyUp"):
        page.call("Input.dispatchKeyEvent", {"type": kind, "code": code, "key": key, "windowsVirtualKeyCode": vk,
                                             "nativeVirtualKeyCode": vk})


class SoundControl(ShowPage):
    PRESSED = "document.getElementById('sound').getAttribute('aria-pressed')"
    OPENED = "mendrixPage.sound().audio !== null"

    def test_off_never_opens_the_device_and_stays_off_on_the_next_visit(self):
        page = self.open()
        self.assertEqual(page.evaluate(self.PRESSED), "true")
        click_on(page, "#sound")  # a gesture, but the one that turns the sound off
        page.wait_until(f"{self.PRESSED} === 'false'")
        self.assertFalse(page.evaluate(self.OPENED))
        page = self.open()  # the next visit
        self.assertEqual(page.evaluate(self.PRESSED), "false")
        click_on(page, "#screen")  # gestures that would open it: a click, then a key at the board
        self.wait_for_board()
        page.press("KeyA")
        page.wait_until("document.getElementById('screen-text').textContent.includes('The AMAZING Mendrix!')",
                        timeout=15)
        self.assertFalse(page.evaluate(self.OPENED), "the fade's tones went unheard")
        self.assertFalse(page.evaluate("mendrixPage.soundHeard()"))
        click_on(page, "#sound")  # on again: heard from here on, and on the visit after
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        self.assertEqual(page.evaluate(self.PRESSED), "true")
        click_on(page, "#sound")
        page.wait_until(f"!({self.OPENED})", timeout=5)  # off once heard: the device is given back
        click_on(page, "#sound")
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        page = self.open()
        self.assertEqual(page.evaluate(self.PRESSED), "true")

    def test_the_volume_sets_the_level_and_stays_for_the_next_visit(self):
        page = self.open()
        self.skip_title()
        page.evaluate("""window.taken = [];
            window.addEventListener("keydown", (e) => taken.push(e.defaultPrevented));
            document.getElementById("volume").focus();""")
        for _ in range(5):
            key_on(page, "ArrowLeft", "ArrowLeft", 37)
        self.assertEqual(page.evaluate("document.getElementById('volume').value"), "50")
        self.assertEqual(page.evaluate("document.getElementById('volume').getAttribute('aria-valuetext')"), "50 %")
        self.assertEqual(page.evaluate("taken"), [], "the slider's keys never reach the show")
        self.assertIn("Hit Escape key to quit!", page.evaluate("document.getElementById('screen-text').textContent"))
        click_on(page, "#screen")  # a gesture: the sound opens at that level
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        self.assertAlmostEqual(page.evaluate("mendrixPage.sound().output.gain.value"), 0.5, places=6)
        page.evaluate("document.getElementById('volume').focus()")  # the click took the focus
        key_on(page, "ArrowLeft", "ArrowLeft", 37)
        self.assertAlmostEqual(page.evaluate("mendrixPage.sound().output.gain.value"), 0.4, places=6)
        page = self.open()
        self.assertEqual(page.evaluate("document.getElementById('volume').value"), "40")
        click_on(page, "#screen")
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        self.assertAlmostEqual(page.evaluate("mendrixPage.sound().output.gain.value"), 0.4, places=6)


class SoundSamples(ShowPage):
    # The board's tones as the show hands them to the page: the console's samples.
    CAPTURE = """(() => {
      window.handed = [];
      const write = mendrixPage.soundWrite;
      mendrixPage.soundWrite = (samples, first, atMs) => {
        handed.push(Int16Array.from(samples));
        write(samples, first, atMs);
      };
    })()"""
    # Plays those samples through the page's player on an offline context at `rate`, due a
    # fraction of a frame from now as the show's times are, and gives the level in dB of each
    # odd harmonic of the first tone up to 16 kHz, in what went in and in what came out.
    COMPARE = """(async ([rate, dueMs, pitch]) => {
      const samples = handed.find((h) => h.length > rate / 4);
      const frames = Float32Array.from(samples, (v) => v / 32768);
      const context = new OfflineAudioContext(1, frames.length + rate / 10, rate);
      const player = mendrixPage.makePlayer(context, context.destination, () => {});
      player.schedule({ frames, first: 0, atMs: performance.now() + dueMs });
      const out = (await context.startRendering()).getChannelData(0);
      const firstSound = (x) => x.findIndex((v) => v !== 0);
      const shift = firstSound(out) - firstSound(frames);
      const n = 8192, from = firstSound(frames) + 1024;
      const f0 = (pitch * rate) / 48000;  // the samples were made at 48 kHz
      const level = (x, at, f) => {
        let re = 0, im = 0;
        for (let i = 0; i < n; i += 1) {
          const t = (2 * Math.PI * i) / (n - 1);
          const w = 0.35875 - 0.48829 * Math.cos(t) + 0.14128 * Math.cos(2 * t) - 0.01168 * Math.cos(3 * t);
          re += x[at + i] * w * Math.cos((2 * Math.PI * f * i) / rate);
          im -= x[at + i] * w * Math.sin((2 * Math.PI * f * i) / rate);
        }
        return 20 * Math.log10(Math.hypot(re, im));
      };
      const harmonics = [];
      for (let k = 1; k * f0 <= 16000; k += 2) {
        harmonics.push([k * f0, level(frames, from, k * f0), level(out, from + shift, k * f0)]);
      }
      return { shift, harmonics };
    })"""

    def test_the_page_plays_the_samples_the_console_rendered(self):
        page = self.open("?trace")
        page.evaluate(self.CAPTURE)
        click_on(page, "#screen")  # a gesture, and the title's end: the board's tones come
        page.wait_until("mendrixPage.soundHeard()", timeout=5)
        page.wait_until("handed.some((h) => h.length > 44100 / 4)", timeout=20)
        pitch = 1193182 / (1193180 // 700)  # the board's first tone
        for rate in (44100, 48000):
            for due_ms in (0.0, 5.0104, 7.3333):
                with self.subTest(rate=rate, due_ms=due_ms):
                    result = page.evaluate(f"{self.COMPARE}([{rate}, {due_ms}, {pitch}])")
                    self.assertGreater(result["shift"], 0)
                    self.assertGreater(len(result["harmonics"]), 10)
                    for frequency, sent, played in result["harmonics"]:
                        self.assertAlmostEqual(played, sent, delta=0.1, msg=f"{frequency:.0f} Hz")


class ToneTrace(ShowPage):
    def test_the_trace_holds_the_shows_tones_in_time(self):
        self.open("?trace")
        self.skip_title()
        time.sleep(1)  # the board's tones are over
        self.page.press("Space")
        self.page.wait_until("mendrixPage.stats.frames > 60", timeout=15)  # the fade's frames
        deadline = time.monotonic() + 15
        while self.page.screen().cell(22, 41, BOARD_BLUE) != (32, None):  # the next board
            self.assertLess(time.monotonic(), deadline, "no board after the reveal")
            time.sleep(0.1)
        time.sleep(1)
        self.page.press("Escape")
        self.wait_for_text(13, "The show has ended.", timeout=15)

        events = []
        for level, text in self.page.console_lines():
            match = re.fullmatch(r"(\d+) (.*)", text)
            if level == "log" and match:
                events.append((int(match.group(1)), match.group(2)))
        events.sort()
        tones = [(t, *map(int, re.fullmatch(r"tone frequency=(\d+) steps=(\d+) tick=(\d+) step=(\d+)", e).groups()))
                 for t, e in events if e.startswith("tone ")]
        midnights = [int(e.split("=")[1]) for _, e in events if e.startswith("note clock midnight=")]
        self.assertEqual(len(midnights), 1, "the clock's midnight noted once")
        board = [(700, 231), (600, 165)]
        reveal = [(600 + 2 * d, 33) for d in range(64)]
        farewell = [(700, 132), (600, 198), (500, 264)]
        self.assertEqual([(f, s) for _, f, s, _, _ in tones], board + reveal + board + farewell)
        self.assertTrue(any(re.fullmatch(r"key down key=\d+ code=Space mods=none text=U\+0020", e)
                            for _, e in events), "the key's line")

        # Back to back: each tone of a run starts one length after the one before.
        for first, count in ((0, 2), (66, 2), (68, 3)):
            for (t0, _, steps, _, _), (t1, *_) in zip(tones[first:first + count - 1], tones[first + 1:first + count]):
                self.assertAlmostEqual(t1 - t0, steps * TONE_STEP_NS, delta=TONE_STEP_NS)
        # A tone from silence (not one called while the one before still sounded, which
        # follows it back to back) starts on a half tick of the show's clock (step 0 or 16 of
        # its 32), at that boundary's time: tick k begins 65536 k / 1193182 s after midnight.
        from_silence = [tones[0]] + [b for a, b in zip(tones, tones[1:])
                                     if b[0] > a[0] + (a[2] + 1) * TONE_STEP_NS]
        self.assertGreaterEqual(len(from_silence), 4, "the board's, the farewell's and some of the fade's")
        for t, frequency, _, tick, step in from_silence:
            self.assertIn(step, (0, 16), f"the {frequency} Hz tone's step")
            boundary = midnights[0] + (tick * 65536 + step * 2048) * 1e9 / 1193182
            self.assertAlmostEqual(t, boundary, delta=0.1e6, msg=f"the {frequency} Hz tone's time")
        # Each run starts within a clock tick of the frame that shows its screen, and each
        # step of the fade within a tick of its frame.
        presents = [t for t, e in events if e == "present"]
        for t, frequency, *_ in [tones[0], *tones[2:66], tones[66], tones[68]]:
            nearest = min(abs(t - p) for p in presents)
            self.assertLess(nearest, CLOCK_TICK_NS, f"the {frequency} Hz tone and its frame")
        # On the show's clock, where a tone's place is its tick and step: a fade tone never
        # sounds over the one before, even one that started late because the sound was; and
        # the fade as a whole waits its 0.1 s a step, the middle step two or three ticks (less
        # or more the half tick a start may come after its call). One step may take longer
        # wherever the browser held the page back: a step has no upper bound of its own.
        places = [tick * 32 + step for _, _, _, tick, step in tones[2:66]]
        gaps = sorted(b - a for a, b in zip(places, places[1:]))
        self.assertGreaterEqual(gaps[0], 33, "a fade tone over the one before")
        self.assertGreaterEqual(gaps[len(gaps) // 2], 2 * 32 - 16, "the fade's steps wait less than 0.1 s")
        self.assertLessEqual(gaps[len(gaps) // 2], 3 * 32 + 16, "the fade's steps wait past the third tick")
        steps = [t for t, *_ in tones[2:66]]
        for t0, t1 in zip(steps, steps[1:]):
            self.assertGreaterEqual(t1 - t0, 0.1e9 - CLOCK_TICK_NS)


class RunScript(unittest.TestCase):
    """./run.sh --web [--port N] as a user meets it: a port in use, a port that is no port,
    and the site served."""

    def run_sh(self, *args):
        return subprocess.run([str(SOURCE_DIR / "run.sh"), *args], capture_output=True, text=True, timeout=60)

    def test_a_port_in_use_is_one_line_and_status_1(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = self.run_sh("--web", "--port", str(port))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr, f"run.sh: port {port} is in use; choose another with ./run.sh --web --port N\n")

    def test_a_port_that_is_no_port_is_refused(self):
        for args in (["--port", "http"], ["--port", "70000"], ["--port"], ["--prot", "8080"]):
            with self.subTest(args=args):
                result = self.run_sh("--web", *args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_the_server_serves_the_site_as_browsers_want_it(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = subprocess.Popen([sys.executable, str(SOURCE_DIR / "scripts" / "serve-site.py"), str(site_dir()),
                                   str(port)], stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        self.assertEqual(server.stdout.readline(),
                         f"Mendrix in a web page: http://127.0.0.1:{port}/ (Ctrl+C stops the server)\n")
        for name, kind in (("mendrix.wasm", "application/wasm"), ("manifest.webmanifest", "application/manifest+json"),
                           ("sw.js", "text/javascript"), ("", "text/html")):
            with self.subTest(name=name), urllib.request.urlopen(f"http://127.0.0.1:{port}/{name}") as answer:
                self.assertEqual(answer.headers.get_content_type(), kind)
                self.assertEqual(answer.headers["Cache-Control"], "no-cache")


    def test_the_server_sends_the_best_copy_the_browser_takes(self):
        folder = Path(tempfile.mkdtemp(prefix="mendrix-site-"))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(site_dir(), folder, dirs_exist_ok=True)
        # A file changed after its copies were made is sent as it is now.
        changed = folder / "style.css"
        changed.write_bytes(changed.read_bytes() + b"\n")
        os.utime(changed, (time.time() + 5, time.time() + 5))
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = subprocess.Popen([sys.executable, str(SOURCE_DIR / "scripts" / "serve-site.py"), str(folder),
                                   str(port)], stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        server.stdout.readline()
        unpack = {"br": lambda data: subprocess.run(["brotli", "-dc"], input=data, capture_output=True,
                                                    check=True).stdout,
                  "gzip": gzip.decompress, None: lambda data: data}
        # (file, Accept-Encoding, coding sent, type)
        cases = (("mendrix.wasm", "gzip, deflate, br", "br", "application/wasm"),
                 ("mendrix.js", "gzip", "gzip", "text/javascript"),
                 ("Mendrix.bsv", "br;q=0, gzip;q=0.5", "gzip", "application/octet-stream"),
                 ("page.js", "", None, "text/javascript"),
                 ("page.js", "identity, *;q=0", None, "text/javascript"),
                 ("", "*", "br", "text/html"),
                 ("style.css", "br", None, "text/css"),
                 ("icon-192.png", "br, gzip", None, "image/png"))
        for name, accepted, coding, kind in cases:
            with self.subTest(name=name, accepted=accepted):
                request = urllib.request.Request(f"http://127.0.0.1:{port}/{name}",
                                                 headers={"Accept-Encoding": accepted})
                with urllib.request.urlopen(request) as answer:
                    body = answer.read()
                    self.assertEqual(answer.headers["Content-Encoding"], coding)
                    self.assertEqual(answer.headers.get_content_type(), kind)
                    self.assertEqual(answer.headers["Vary"], "Accept-Encoding")
                    tag = answer.headers["ETag"]
                self.assertEqual(unpack[coding](body), (folder / (name or "index.html")).read_bytes())
                again = urllib.request.Request(request.full_url, headers={"Accept-Encoding": accepted,
                                                                          "If-None-Match": tag})
                with self.assertRaises(urllib.error.HTTPError) as unchanged:
                    urllib.request.urlopen(again)
                self.assertEqual(unchanged.exception.code, 304)


if __name__ == "__main__":
    unittest.main()
