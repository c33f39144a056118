#!/usr/bin/env python3
"""Measures the show in a web page: the site in build-web/site (cmake --build --preset web),
served on 127.0.0.1 and opened in headless Chromium (Debian's), and prints:
  - the site's size: each file and the whole, uncompressed, with gzip -9 and with Brotli 11
    (the compressed copies beside the files left out);
  - the size that the waits through Asyncify cost: mendrix.wasm linked again without it;
  - load to the start screen (navigation start to its first contentful paint), and the
    start key to the title's first frame drawn on the canvas, over several loads, each in a
    fresh browser profile; and over several loads offline, from the service worker's cache
    after one visit, with the server gone;
  - the longest key or tap handler (Event Timing: processingEnd - processingStart of every
    event entry of an interaction) and the longest interaction to next paint, over a show
    played by keys and taps, as it runs and at 4x CPU throttling;
  - Lighthouse (pinned below, through npx) accessibility, best practices and SEO, with its
    mobile and desktop presets;
  - CPU of the page's renderer process (% of one core) at the board waiting for a key, and
    during the fade; how often the show gives the browser control there;
  - key to changed canvas: the time from the key event to the frame that shows its change,
    and whether that is the next animation frame;
  - tone start: for each tone of the fade, from the show handing it to the page (right
    after playTone) and from its start on the show's clock (the trace: the half-tick
    boundary after the call) to its first sound, found by a listener on the page's output and put on performance.now() with the
    context's output timestamp: when it is rendered and when it is heard;
  - for scale, the renderer CPU of a bare page that redraws a line of text's area of its
    canvas ten times a second, as the fade does, with nothing else on it; and the same
    with an audio context running as the page's while a tone plays, and the fade with
    sound as a ratio of that.

  - the bytes on the wire, served as ./run.sh --web serves the site (its compressed
    copies): of a first visit until the service worker has cached the site, against the
    site compressed as the browser took it; of a second visit; and of a visit after a
    rebuild that changed one file;
  - Lighthouse's mobile performance figures (LIGHTHOUSE below, from npm), the median of
    several runs, with what it says there is to save.

  tools/measure-web.py [--site build-web/site] [--loads 5] [--lighthouse 3] [--site-only]

--site-only prints the site's size, the bytes on the wire and Lighthouse's figures, and
none of the show's.
"""

import argparse
import gzip
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from measuring.devtools import READY, SHOWN, Browser, SiteServer, chromium_path
from measuring.processes import cpu_seconds
from measuring.site_wire import (WireServer, all_cached, lighthouse, lighthouse_summary, rebuild_changing,
                                 rebuilt_cached)

SOURCE = Path(__file__).resolve().parents[1]
# The page keeps its measuring counters (mendrixPage.stats, the sound's hand-overs) only
# when asked for its trace; its CPU is measured on the page as users open it, since the
# trace's lines cost CPU of their own.
TRACED = "?trace"
# How often the show gives the browser control, counted from here on the page as users open it.
COUNT_WAITS = """(() => {
  window.measuredWaits = 0;
  const sleep = mendrixPage.sleep;
  mendrixPage.sleep = (ms, wakeUp) => { window.measuredWaits += 1; sleep(ms, wakeUp); };
})()"""


# The Lighthouse the figures are of.
LIGHTHOUSE = "lighthouse@12.2.3"
COPIES = (".br", ".gz")  # the compressed copies beside the site's files


def site_files(site):
    return sorted(p for p in site.iterdir() if p.is_file() and p.suffix not in COPIES)


def brotli_size(data):
    return len(subprocess.run(["brotli", "--best", "-c"], input=data, capture_output=True, check=True).stdout)


def site_size(site):
    """Prints each file uncompressed, with gzip -9 and with Brotli at its best; returns the
    totals by coding (the smaller of the file and its compressed form, as it is sent)."""
    print("Site (uncompressed / gzip -9 / Brotli 11):")
    totals = {"identity": 0, "gzip": 0, "br": 0}
    for path in site_files(site):
        data = path.read_bytes()
        sizes = {"identity": len(data), "gzip": min(len(data), len(gzip.compress(data, 9))),
                 "br": min(len(data), brotli_size(data))}
        for coding, size in sizes.items():
            totals[coding] += size
        print(f"  {path.name:22} {sizes['identity'] / 1024:7.1f} KB {sizes['gzip'] / 1024:7.1f} KB "
              f"{sizes['br'] / 1024:7.1f} KB")
    print(f"  {'all':22} {totals['identity'] / 1024:7.1f} KB {totals['gzip'] / 1024:7.1f} KB "
          f"{totals['br'] / 1024:7.1f} KB   (gzip at most 120 KB, Brotli at most 100 KB)")
    return totals


def cached_site(page, files):
    """Waits until the service worker controls the page and has cached the whole site."""
    page.wait_until("navigator.serviceWorker && navigator.serviceWorker.controller !== null", timeout=30)
    page.wait_until(all_cached(files), timeout=30)
    time.sleep(0.5)  # nothing more on its way


def wire_bytes(site, totals):
    """Bytes on the wire of a first visit, a second one, and one after a rebuild that changed
    style.css, on a copy of the site."""
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        shutil.copytree(site, folder, dirs_exist_ok=True)
        files = len(site_files(folder)) - 1  # all but the worker, and the page as ./
        server = WireServer(folder)
        browser = Browser()
        try:
            page = browser.open(server.url, *VIEWPORT)
            cached_site(page, files)
            sent, requests, codings = server.take()
            coding = "br" if "br" in codings else "gzip" if "gzip" in codings else "identity"
            print(f"First visit on the wire, until the worker has cached the site: {sent / 1024:.1f} KB in "
                  f"{len(requests)} answers ({', '.join(sorted(codings))}), {sent / totals[coding]:.2f}x the site "
                  f"with {coding} (at most 1.1x)")
            page.call("Page.reload")
            page.wait_until(SHOWN)
            time.sleep(0.5)
            sent, requests, _ = server.take()
            print(f"Second visit on the wire: {sent / 1024:.1f} KB in {len(requests)} answers "
                  f"({', '.join(path for path, _ in requests)})")
            rebuild_changing(folder, "style.css")
            server.take()
            page.call("Page.reload")
            page.wait_until(rebuilt_cached("style.css"), timeout=30)
            time.sleep(0.5)
            sent, requests, _ = server.take()
            full = [path for path, status in requests if status == 200]
            print(f"A visit after a rebuild that changed style.css: {sent / 1024:.1f} KB in {len(requests)} answers, "
                  f"{len(full)} of them whole ({', '.join(full)}), the rest not modified")
        finally:
            browser.close()
            server.close()


def lighthouse_figures(site, runs):
    server = WireServer(site)
    try:
        for line in lighthouse_summary(lighthouse(LIGHTHOUSE, server.url, runs, chromium_path())):
            print(line)
    finally:
        server.close()


def asyncify_cost(build):
    """mendrix.wasm linked from the same objects with and without Asyncify."""
    link_dir = build / "programs" / "mendrix-web"
    command = (link_dir / "CMakeFiles" / "mendrix-web.dir" / "link.txt").read_text().strip()
    with tempfile.TemporaryDirectory() as out:
        without = re.sub(r"-s ASYNCIFY\S*", "", command)
        without = re.sub(r"-o \S+", f"-o {out}/mendrix.js", without)
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        subprocess.run(shlex.split(without), cwd=link_dir, env=env, check=True, capture_output=True)
        plain = Path(out, "mendrix.wasm").stat().st_size
    instrumented = (build / "site" / "mendrix.wasm").stat().st_size
    print(f"Waits through Asyncify: mendrix.wasm {instrumented / 1024:.1f} KB, "
          f"{plain / 1024:.1f} KB linked without it (+{(instrumented - plain) / 1024:.1f} KB)")


def renderer_cpu(browser):
    return sum(cpu_seconds(pid) for pid in browser.renderer_pids())


def cpu_over(browser, page, seconds):
    cpu0, sleeps0, t0 = renderer_cpu(browser), page.evaluate("measuredWaits"), time.monotonic()
    time.sleep(seconds)
    cpu1, sleeps1, t1 = renderer_cpu(browser), page.evaluate("measuredWaits"), time.monotonic()
    wall = t1 - t0
    return 100 * (cpu1 - cpu0) / wall, (sleeps1 - sleeps0) / wall


# A page that does what the fade does to its canvas and nothing else.
BARE_PAGE = """<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" width="1280" height="960"></canvas><script>
const c = document.getElementById("c"), x = c.getContext("2d", { alpha: false });
const f = document.createElement("canvas"); f.width = 640; f.height = 480;
const fx = f.getContext("2d", { alpha: false });
const img = new ImageData(640, 480); let n = 0;
function frame() {
  n++;
  for (let i = 0; i < img.data.length; i += 4) { img.data[i] = n & 255; img.data[i + 3] = 255; }
  fx.putImageData(img, 0, 0, 320, 336, 240, 16);
  x.imageSmoothingEnabled = false;
  x.drawImage(f, 320, 336, 240, 16, 640, 672, 480, 32);
}
setInterval(() => requestAnimationFrame(frame), 100);
// With ?audio, a click opens an audio context as the page's, playing nothing.
if (location.search === "?audio") {
  addEventListener("pointerdown", () => {
    window.audio = new AudioContext({ sampleRate: 48000, latencyHint: 0 });
    audio.resume();
  });
}
</script></body></html>"""


# The page at twice the screen's size, with room for its controls below.
VIEWPORT = (1280, 1024)


def click(page, x=640, y=480):
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


def open_page(browser, url, before=None):
    """The page at `url`, with the script `before` run ahead of the page's own."""
    page = browser.open("about:blank", *VIEWPORT)
    if before:
        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": before})
    page.call("Page.navigate", {"url": url})
    return page


def bare_page_cpu(seconds, audio=False):
    with tempfile.TemporaryDirectory() as folder:
        Path(folder, "index.html").write_text(BARE_PAGE)
        server = SiteServer(folder)
        browser = Browser()
        try:
            page = browser.open(server.url + ("?audio" if audio else ""), *VIEWPORT)
            time.sleep(1)
            if audio:
                click(page)
                page.wait_until("window.audio && audio.state === 'running'")
            time.sleep(1)
            cpu0 = renderer_cpu(browser)
            time.sleep(seconds)
            return 100 * (renderer_cpu(browser) - cpu0) / seconds
        finally:
            browser.close()
            server.close()


def wait_for_board(page):
    page.start()  # the start key, which also starts the sound
    page.press("ShiftLeft")  # ends the title's pause, yields no key
    deadline = time.monotonic() + 20
    while "Hit Escape key to quit!" not in page.screen().text(28)[0]:
        if time.monotonic() > deadline:
            raise RuntimeError("no board")
        time.sleep(0.1)


def show_figures(server, sound):
    """CPU at the board and during the fade; `sound`: as heard from the start key on, or
    silent (a browser without Web Audio)."""
    how = "with sound" if sound else "silent"
    browser = Browser()
    try:
        page = open_page(browser, server.url, None if sound else "window.AudioContext = undefined;")
        page.wait_until(READY)
        page.evaluate(COUNT_WAITS)
        wait_for_board(page)
        time.sleep(1.5)  # the board's tones are over
        cpu, waits = cpu_over(browser, page, 10)
        print(f"Renderer CPU at the board ({how}): {cpu:.2f} % of one core (at most 1 %); "
              f"the show gives the browser control {waits:.0f} times a second")
        page.press("Space")
        time.sleep(0.3)
        cpu, waits = cpu_over(browser, page, 5.5)  # the fade lasts 6.4 s
        fade = cpu
        print(f"Renderer CPU during the fade ({how}): {cpu:.2f} % of one core (at most 3 %); "
              f"{waits:.0f} waits a second")
    finally:
        browser.close()
    return fade


def offline_loads(site, loads):
    """Load to first frame after one visit, with the site's server gone: all from the
    service worker's cache."""
    server = SiteServer(site)
    browser = Browser()
    try:
        page = browser.open(server.url + TRACED, *VIEWPORT)
        page.wait_until("navigator.serviceWorker && navigator.serviceWorker.controller !== null", timeout=30)
        page.wait_until("caches.keys().then((k) => k.length === 1)")
        server.close()
        times = []
        for _ in range(loads):
            page.call("Page.navigate", {"url": server.url + TRACED})
            time.sleep(0.3)
            times.append(start_screen_and_title(page))
        return times
    finally:
        browser.close()


# A listener on the page's sound output: the context frame of each first sound after at
# least 1 ms of silence, and when that frame is rendered and heard on performance.now().
# The fade's first wait ends at the second clock tick after the key, which may come only a
# few milliseconds after the first tone's end; within a tone no two frames in a row are 0.
TAP = """(async () => {
  const { audio, output } = mendrixPage.sound();
  const code = `registerProcessor("tap", class extends AudioWorkletProcessor {
    constructor() { super(); this.zeros = 1e9; }
    process(inputs) {
      const x = inputs[0][0];
      if (!x) { this.zeros += 128; return true; }
      for (let i = 0; i < x.length; i++) {
        if (x[i] === 0) { this.zeros++; continue; }
        if (this.zeros >= sampleRate / 1000) this.port.postMessage(currentFrame + i);
        this.zeros = 0;
      }
      return true;
    }
  });`;
  await audio.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
  const tap = new AudioWorkletNode(audio, "tap", { numberOfInputs: 1, numberOfOutputs: 0 });
  window.onsets = [];
  tap.port.onmessage = (e) => {
    const ts = audio.getOutputTimestamp(), t = e.data / audio.sampleRate;
    onsets.push({ heardMs: ts.performanceTime + (t - ts.contextTime) * 1000,
                  renderedMs: performance.now() - (audio.currentTime - t) * 1000 });
  };
  output.connect(tap);
  return { base: audio.baseLatency, output: audio.outputLatency };
})()"""


def spread(values):
    values = sorted(values)
    return (f"median {statistics.median(values):.1f} ms, 90 % within {values[int(0.9 * (len(values) - 1))]:.1f} ms, "
            f"worst {values[-1]:.1f} ms")


def pair_onsets(tones, onsets):
    """For each tone (its start on the show's clock, in order), the first sound heard from
    its start on, one sound to a tone, or None: a sound heard only from the next tone's start
    on (after the last tone, one step of the fade on) is taken as that one's, so that a tone
    whose start is not heard apart from the one before (or is lost) shows as such, and the
    tones after it keep their own."""
    paired, i = [], 0
    for k, tone in enumerate(tones):
        while i < len(onsets) and onsets[i]["heardMs"] <= tone - 1:
            i += 1
        onset = onsets[i] if i < len(onsets) else None
        if k + 1 < len(tones):
            until = tones[k + 1]
        else:
            until = tone + (tone - tones[k - 1] if k > 0 else 110)
        if onset is not None and onset["heardMs"] > until - 1:
            onset = None
        if onset is not None:
            i += 1
        paired.append(onset)
    return paired


def tone_starts(server):
    """The fade's 64 tones, from the show to the page's output; and key to frame, of the
    key that starts the fade and of Escape at the next board."""
    browser = Browser()
    try:
        page = browser.open(server.url + TRACED, *VIEWPORT)
        wait_for_board(page)
        page.wait_until("mendrixPage.soundHeard()")
        latency = page.evaluate(TAP)
        time.sleep(3)  # the page suspends its audio context: the fade's first tone resumes it
        suspended = page.evaluate("mendrixPage.sound().audio.state")
        page.press("Space")
        time.sleep(7.5)
        onsets = page.evaluate("window.onsets")
        hand_overs = page.evaluate("mendrixPage.sound().handOvers")
        time.sleep(6)  # the pause after the fade, then the next board
        page.press("Escape")
        time.sleep(0.5)
        # The keys are Shift at the title, Space at the board and Escape at the next.
        for key, name in zip(page.evaluate("mendrixPage.stats.keys")[-2:], ("Space at the board", "Escape")):
            late = key["framesLate"]
            where = "the next animation frame" if late == 0 else f"the animation frame {late} after the next"
            print(f"Key to changed canvas ({name}): {key['toFrameMs']:.1f} ms, on {where}")
        tones = []
        for _, text in page.console_lines():
            m = re.fullmatch(r"(\d+) tone frequency=(\d+) steps=(\d+) tick=\d+ step=\d+", text)
            if m and 600 <= int(m[2]) <= 726 and int(m[2]) % 2 == 0 and int(m[3]) == 33:
                tones.append(int(m[1]) / 1e6)
    finally:
        browser.close()
    made, traced, rendered, unheard = [], [], [], []
    paired = pair_onsets(tones, onsets)
    # Sounds that start after silence within the fade but belong to no tone: a tone doubled or cut in two.
    extra = [o for o in onsets if tones and tones[0] - 1 < o["heardMs"] < tones[-1] + 100 and o not in paired]
    for k, (tone, onset) in enumerate(zip(tones, paired)):
        # The hand-over that holds the tone: the last one from a frame before its start.
        hand_over = max((h for h in hand_overs if h["dueMs"] <= tone + 0.01), key=lambda h: h["dueMs"], default=None)
        if onset is None or hand_over is None:
            unheard.append(k)
            continue
        made.append(onset["heardMs"] - hand_over["madeMs"])
        traced.append(onset["heardMs"] - tone)
        rendered.append(onset["renderedMs"] - hand_over["madeMs"])
    print(f"Tone start, {len(made)} of the fade's {len(tones)} tones (heard at most 30 ms after its half tick); "
          f"the context's latency {1000 * latency['base']:.0f} ms base + {1000 * latency['output']:.0f} ms output:")
    if extra:
        print(f"  {len(extra)} sounds heard in the fade that start no tone of its own, at "
              + ", ".join(f"{o['heardMs']:.1f}" for o in extra) + " ms")
    for k in unheard:
        after = f", {tones[k] - tones[k - 1]:.1f} ms after the one before" if k > 0 else ""
        print(f"  tone {k} (at {tones[k]:.1f} ms on the show's clock{after}): no start of its own heard "
              f"before the next tone's start")
    if made and 0 not in unheard:
        print(f"  the first, heard, with the context {suspended} before it: {made[0]:.1f} ms from the hand-over")
    if made:
        print(f"  heard, from the hand-over right after playTone: {spread(made)}")
        print(f"  heard, from its half-tick start on the clock:    {spread(traced)}")
        print(f"  rendered, from the hand-over:                    {spread(rendered)}")


# The start screen's first paint, from navigation start.
FIRST_PAINT = """(performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime"""


def start_screen_and_title(page):
    """(load to the start screen's first paint, start key to the title's first frame), in ms."""
    page.wait_until(READY)
    paint = page.wait_until(FIRST_PAINT)
    page.press("Enter")
    page.wait_until("mendrixPage.stats.firstFrameMs")
    title = page.evaluate("mendrixPage.stats.firstFrameMs - mendrixPage.stats.startMs")
    return paint, title


def print_loads(what, loads, paint_aim):
    paints, titles = [p for p, _ in loads], [t for _, t in loads]
    print(f"{what} to the start screen's first paint: median {statistics.median(paints):.0f} ms, worst "
          f"{max(paints):.0f} ms over {len(paints)} loads (at most {paint_aim} ms); start key to the title's "
          f"first frame: median {statistics.median(titles):.1f} ms, worst {max(titles):.1f} ms (at most 50 ms)")


# Every event entry of an interaction (a key, a click or tap) and how long its handlers ran.
EVENT_TIMING = """(() => {
  window.handlers = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.interactionId) handlers.push({ name: e.name, handler: e.processingEnd - e.processingStart,
                                           duration: e.duration });
    }
  }).observe({ type: "event", durationThreshold: 16, buffered: true });
})()"""


def interactions(server, throttling):
    """The longest handler and interaction to next paint over a show played by keys and taps:
    the start key, Shift at the title, a tap at the board, Escape at the next board, a tap
    at the ended screen. Event Timing reports only the events whose interaction lasted 16 ms
    or more (to the next paint): none reported is none that long."""
    browser = Browser()
    try:
        page = browser.open(server.url, *VIEWPORT)
        page.wait_until(READY)
        # The audio context is made once the start screen shows, before any visitor's key.
        page.wait_until("mendrixPage.sound().audio !== null")
        page.call("Emulation.setCPUThrottlingRate", {"rate": throttling})
        page.evaluate(EVENT_TIMING)
        layer = "document.getElementById('screen-text').textContent"
        page.press("Enter")
        page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')")
        page.press("ShiftLeft")
        page.wait_until(f"{layer}.includes('Hit Escape key to quit!')", timeout=30)
        left, top, right, bottom = page.box("#screen")
        click(page, (left + right) / 2, (top + bottom) / 2)
        page.wait_until(f"{layer}.includes('AMAZING')", timeout=30)
        page.wait_until(f"!{layer}.includes('AMAZING')", timeout=30)
        page.press("Escape")
        page.wait_until(f"{layer}.includes('The show has ended.')", timeout=30)
        click(page, (left + right) / 2, (top + bottom) / 2)
        page.wait_until(f"{layer}.includes('THE RAVED MENDRIX!')", timeout=30)
        time.sleep(0.5)
        return page.evaluate("handlers")
    finally:
        browser.close()


def print_interactions(server):
    for throttling, aim in ((1, 16), (4, 50)):
        entries = interactions(server, throttling)
        slowest = max(entries, key=lambda e: e["handler"], default=None)
        longest = max((e["duration"] for e in entries), default=0)
        handler = f"{slowest['handler']:.1f} ms ({slowest['name']})" if slowest else "none of 16 ms or more"
        print(f"Key and tap handlers at {throttling}x CPU: the longest {handler} (at most {aim} ms); "
              f"the longest interaction to next paint {longest:.0f} ms; {len(entries)} event entries of 16 ms or more")


def lighthouse_scores(server):
    """Lighthouse's accessibility, best-practices and SEO scores and the audits it fails,
    with its mobile and desktop presets."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    for preset in ("mobile", "desktop"):
        with tempfile.TemporaryDirectory() as profile:
            command = ["npx", "--yes", LIGHTHOUSE, server.url, "--quiet", "--output=json", "--output-path=stdout",
                       "--only-categories=accessibility,best-practices,seo",
                       f"--chrome-flags=--headless=new --no-sandbox --user-data-dir={profile}"]
            if preset == "desktop":
                command.append("--preset=desktop")
            result = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, CHROME_PATH=chromium))
        if result.returncode != 0:
            print(f"Lighthouse ({preset}): did not run: {result.stderr.strip().splitlines()[-1:]}")
            continue
        report = json.loads(result.stdout)
        scores = ", ".join(f"{c['title']} {round(100 * c['score'])}" for c in report["categories"].values())
        failed = sorted(a["id"] for a in report["audits"].values()
                        if a.get("score") is not None and a["score"] < 1 and a.get("scoreDisplayMode") == "binary")
        print(f"Lighthouse {report['lighthouseVersion']} ({preset}): {scores} (each at most 100)"
              + (f"; failing: {', '.join(failed)}" if failed else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--site", type=Path, default=SOURCE / "build-web" / "site")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--lighthouse", type=int, default=3, metavar="RUNS", help="Lighthouse runs (0: none)")
    parser.add_argument("--site-only", action="store_true", help="none of the show's figures")
    args = parser.parse_args()
    site = args.site.resolve()

    totals = site_size(site)
    wire_bytes(site, totals)
    if args.lighthouse > 0:
        lighthouse_figures(site, args.lighthouse)
    if args.site_only:
        return
    if (site.parent / "programs" / "mendrix-web" / "CMakeFiles").is_dir():
        asyncify_cost(site.parent)

    server = SiteServer(site)
    try:
        loads = []
        for _ in range(args.loads):
            browser = Browser()
            try:
                loads.append(start_screen_and_title(browser.open(server.url + TRACED, *VIEWPORT)))
            finally:
                browser.close()
        print_loads("Load", loads, 300)
        print_loads("Offline load, from the service worker's cache,", offline_loads(site, args.loads), 200)
        print_interactions(server)
        if args.lighthouse > 0:
            lighthouse_scores(server)

        fade = show_figures(server, sound=True)
        show_figures(server, sound=False)
        tone_starts(server)
    finally:
        server.close()
    bare, bare_audio = bare_page_cpu(5.5), bare_page_cpu(5.5, audio=True)
    print(f"For scale: a bare page redrawing a line of its canvas ten times a second: "
          f"{bare:.2f} % of one core; with an audio context running as the page's, "
          f"playing nothing: {bare_audio:.2f} %")
    print(f"The fade with sound against that bare page with its audio context: {fade / bare_audio:.2f}x "
          f"(at most 1.2x)")


if __name__ == "__main__":
    main()
