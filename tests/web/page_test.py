"""The show in a web page, in headless Chromium: the site as built, served on loopback,
checked on the canvas's pixels and on the trace the page writes to its console."""

import re
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from devtools import Browser, SiteServer, expand, site_dir  # noqa: E402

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
        self.page = self.browser.open(self.server.url + query, 1280, 960)
        self.page.wait_until("typeof mendrixPage !== 'undefined' && mendrixPage.stats.frames > 0")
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
        self.open()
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
        key = self.page.evaluate("mendrixPage.stats.keys[0]")
        self.assertTrue(key["nextFrame"], f"the key's change on the next animation frame: {key}")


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
        page.wait_until("typeof mendrixPage !== 'undefined' && mendrixPage.stats.frames > 0")
        box = page.evaluate("""(() => { const c = document.getElementById("screen");
            const r = c.getBoundingClientRect(); return [c.width, c.height, r.left, r.top]; })()""")
        self.assertEqual(box, [1280, 960, 110, 0], "4:3, centred")
        corner = page.evaluate("""(() => { const c = document.createElement("canvas");
            return getComputedStyle(document.body).backgroundColor; })()""")
        self.assertEqual(corner, "rgb(0, 0, 0)")


class Keys(ShowPage):
    def test_keys_the_show_takes_do_nothing_on_the_page_and_browser_shortcuts_pass(self):
        page = self.open()
        page.evaluate("""window.seen = [];
            window.addEventListener("keydown", (e) => seen.push([e.code, e.defaultPrevented]));""")
        cases = [("Space", 0, True), ("ArrowDown", 0, True), ("Tab", 0, True), ("F1", 0, True),
                 ("F12", 0, False), ("KeyI", page.CTRL | page.SHIFT, False)]
        for code, modifiers, _ in cases:
            page.press(code, modifiers)
        seen = page.wait_until(f"seen.length >= {len(cases)} && seen")
        self.assertEqual(seen, [[code, taken] for code, _, taken in cases])
        self.assertEqual(page.evaluate("[window.scrollX, window.scrollY]"), [0, 0])


    def test_alt_enter_and_the_button_toggle_full_screen(self):
        page = self.open()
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
            down = [m.group(1) for m in (re.search(r"key down key=(\d+) sdl=ShiftLeft ", t) for t in lines) if m]
            if down and any(re.search(rf"key up key={down[0]} sdl=none ", t) for t in lines):
                return
            time.sleep(0.1)
        self.fail(f"Shift not released: {lines}")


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
        time.sleep(0.5)  # keys pressed in the report's short pause before its prompt are discarded
        self.page.press("Space")
        frame, _ = self.wait_for_text(12, "The show stopped after an error:", timeout=5)
        self.assertIn(report, frame.text(14)[0])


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
        page = self.open()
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
        self.assertTrue(any(re.fullmatch(r"key down key=\d+ sdl=Space mods=none text=U\+0020", e)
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
        steps = [t for t, *_ in tones[2:66]]
        for t0, t1 in zip(steps, steps[1:]):
            self.assertGreaterEqual(t1 - t0, 0.1e9 - CLOCK_TICK_NS)
            self.assertLess(t1 - t0, 0.1e9 + 2 * CLOCK_TICK_NS)


if __name__ == "__main__":
    unittest.main()
