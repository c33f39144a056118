#!/usr/bin/python3
"""Ends the real program, build/mendrix, at its farewell again and again, and counts how each
run ended: its exit status and the lines on its standard error.

Each worker has an Xvfb server of its own (with Openbox on it, or no window manager) and runs
the program there one run after another. A run waits for the window, sends Escape (the title's
pause ends and the first board takes the Escape: the farewell), then ends the farewell one way:
  key        a key through XTest at a random moment of the first 2 s after the Escape, while
             the board's last tones and the farewell's three start (with the trace on, a tone
             wakes the main thread from the sound's thread)
  burst      five keys through XTest in a row at such a moment
  end        a key through XTest right as the farewell's 4 s run out and the window goes
  none       no key: the farewell runs out by itself
  fullscreen Alt+Enter at the title first, then as `key`
  sendevent  a key sent to the window itself (xdotool key --window, an XSendEvent of its own)
             around the farewell's end; xdotool's own status and errors are counted apart
  term       SIGTERM at such a moment (the quit signals' thread wakes the main thread)
  termend    SIGTERM right as the farewell runs out: that wake while the window goes
Each ending is run with the trace on (MENDRIX_TRACE) and off, and with and without the window
manager, as --trace and --wm choose. With --stress N, build/window_end_stress also ends its
window N times with a thread that keeps waking the wait, through the SDL host ("host") and
on SDL alone ("sdl"), and how its rounds ended is counted the same way. Printed: per ending and setting, the runs, their statuses,
each distinct line on standard error with its count; then the whole, and the runs whose
standard error holds an X error. The script's status is 0 when every run ended with status 0
and no X error.

Needs Xvfb, openbox, xdotool, x11-utils and python3-xlib (scripts/install-deps.sh test).

  tools/measure-endings.py [--program build/mendrix] [--runs 50] [--jobs 4]
                           [--endings key,burst,end,none,fullscreen,sendevent,term,termend]
                           [--wm both|none|openbox] [--trace both|on|off] [--sound dummy|disk]
                           [--stress N] [--stress-program build/window_end_stress] [--keep DIR]
"""

import argparse
import collections
import os
import queue
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from measuring.servers import start_openbox, start_xvfb
from measuring.trace import Trace
from measuring.xkeys import Keys

ENDINGS = ("key", "burst", "end", "none", "fullscreen", "sendevent", "term", "termend")
TITLE_SETTLES = 0.5  # from the window's showing to the title's pause
# From the Escape at the board to the farewell's end by itself: the board's two tones, then
# the farewell's pause of 4 s that begins with its tones (measured with the ending "none").
FAREWELL_SECONDS = 4.9
EARLY_SECONDS = 2.0  # the board's last tones, then the farewell's three, sound in these


def farewell_start(trace_path):
    """The steady time of the farewell's first tone in the trace (700 Hz for 132 steps, its
    4 clock ticks), or None."""
    for nanos, hertz, steps in Trace(trace_path).tones():
        if hertz == 700 and steps == 132:
            return nanos
    return None


class Worker:
    """One X server (with its window manager) and the runs made on it."""

    def __init__(self, number, args, work):
        self.number = number
        self.args = args
        self.work = os.path.join(work, f"worker{number}")
        os.makedirs(self.work, exist_ok=True)
        self.log = open(os.path.join(self.work, "servers.log"), "w")
        self.xvfb, self.display = start_xvfb(self.log)
        self.keys = Keys(self.display)
        self.wm = None

    def use_wm(self, wanted):
        if wanted and self.wm is None:
            self.wm = start_openbox(self.display, self.log)
        elif not wanted and self.wm is not None:
            self.wm.terminate()
            self.wm.wait()
            self.wm = None

    def stop(self):
        self.keys.close()
        self.use_wm(False)
        self.xvfb.terminate()
        self.xvfb.wait()
        self.log.close()

    def run(self, index, ending, wm, traced):
        self.use_wm(wm)
        folder = os.path.join(self.work, f"run{index}")
        os.makedirs(folder, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER=self.args.sound,
                   SDL_DISKAUDIOFILE=os.path.join(folder, "sound.raw"))
        env.pop("WAYLAND_DISPLAY", None)
        trace_path = os.path.join(folder, "trace.txt")
        if traced:
            env["MENDRIX_TRACE"] = trace_path
        else:
            env.pop("MENDRIX_TRACE", None)
        stderr_path = os.path.join(folder, "stderr.txt")
        typist = []  # (status, stderr) of each xdotool run
        with open(stderr_path, "w") as stderr:
            program = subprocess.Popen([self.args.program], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr, cwd=folder)
        try:
            status = self.drive(program, ending, typist)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        with open(stderr_path) as f:
            said = [line.rstrip("\n") for line in f if line.strip()]
        offset = None
        if traced and program.returncode is not None:
            start = farewell_start(trace_path)
            if start is not None and self.sent is not None:
                offset = (self.sent - start) / 1e9
        if not self.args.keep:
            shutil.rmtree(folder, ignore_errors=True)
        return {"status": status, "said": said, "typist": typist, "offset": offset, "ended": self.ended}

    def stress(self, mode):
        """One round of build/window_end_stress in `mode`: its status (or "hung") and what it said."""
        env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        env.pop("WAYLAND_DISPLAY", None)
        self.use_wm(False)
        try:
            done = subprocess.run([self.args.stress_program, mode], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            return {"status": "hung", "said": [], "typist": [], "offset": None, "ended": None}
        return {"status": done.returncode, "said": [l for l in done.stderr.splitlines() if l.strip()],
                "typist": [], "offset": None, "ended": None}

    def drive(self, program, ending, typist):
        """Drives one run to its end; its status, or "hung" or "no window"."""
        self.sent = self.ended = None
        deadline = time.monotonic() + 30
        while not self.keys.focus("Mendrix"):
            if program.poll() is not None:
                return program.poll()
            if time.monotonic() > deadline:
                # The typist's failure, not the program's: told apart from its statuses.
                return "not focused" if self.keys.window("Mendrix") is not None else "no window"
            time.sleep(0.02)
        # A key typed before the title's pause begins waits for the board; one typed in the
        # pause ends it, and the board then takes it.
        time.sleep(TITLE_SETTLES)
        if ending == "fullscreen":
            self.keys.press("Return", held=("Alt_L",))
            time.sleep(random.uniform(0.05, 0.4))
            self.keys.focus("Mendrix")
        escape = self.keys.press("Escape")
        if ending in ("key", "fullscreen", "burst", "term"):
            self.sleep_until(escape + random.uniform(0, EARLY_SECONDS) * 1e9)
            if ending == "term":
                self.sent = time.monotonic_ns()
                program.send_signal(signal.SIGTERM)
            else:
                for _ in range(5 if ending == "burst" else 1):
                    self.sent = self.sent or time.monotonic_ns()
                    self.keys.press(random.choice(("space", "a", "Return", "Escape")))
        elif ending in ("end", "termend"):
            self.sleep_until(escape + random.uniform(FAREWELL_SECONDS - 0.2, FAREWELL_SECONDS + 0.2) * 1e9)
            if ending == "end":
                self.sent = self.keys.press("space")
            else:
                self.sent = time.monotonic_ns()
                if program.poll() is None:
                    program.send_signal(signal.SIGTERM)
        elif ending == "sendevent":
            window = self.keys.window("Mendrix")
            self.sleep_until(escape + random.uniform(FAREWELL_SECONDS - 0.2, FAREWELL_SECONDS + 0.2) * 1e9)
            self.sent = time.monotonic_ns()
            if window is not None:
                done = subprocess.run(["xdotool", "key", "--window", str(window.id), "space"],
                                      env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True)
                typist.append((done.returncode, [line for line in done.stderr.splitlines() if line.strip()]))
        try:
            status = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return "hung"
        self.ended = (time.monotonic_ns() - escape) / 1e9
        return status

    @staticmethod
    def sleep_until(nanos):
        left = (nanos - time.monotonic_ns()) / 1e9
        if left > 0:
            time.sleep(left)


def general(line):
    """A line of standard error with its run's own numbers (serials, ids) taken out."""
    return re.sub(r"0x[0-9a-f]+|\b\d+\b", "N", line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build/mendrix")
    parser.add_argument("--runs", type=int, default=50, help="runs of each ending in each setting")
    parser.add_argument("--jobs", type=int, default=4, help="X servers running at once")
    parser.add_argument("--endings", default=",".join(ENDINGS))
    parser.add_argument("--wm", choices=("both", "none", "openbox"), default="both")
    parser.add_argument("--trace", choices=("both", "on", "off"), default="both")
    parser.add_argument("--sound", choices=("dummy", "disk"), default="dummy")
    parser.add_argument("--stress", type=int, default=0, help="rounds of build/window_end_stress in each mode")
    parser.add_argument("--stress-program", default="build/window_end_stress")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", help="keep every run's folder here")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.stress_program = os.path.abspath(args.stress_program)
    for path, wanted in ((args.program, True), (args.stress_program, args.stress > 0)):
        if wanted and not os.access(path, os.X_OK):
            sys.exit(f"measure-endings: no program at {path}: build it first")
    endings = [e for e in args.endings.split(",") if e]
    for ending in endings:
        if ending not in ENDINGS:
            sys.exit(f"measure-endings: no ending '{ending}' (one of {', '.join(ENDINGS)})")
    random.seed(args.seed)
    wms = {"both": (False, True), "none": (False,), "openbox": (True,)}[args.wm]
    traces = {"both": (True, False), "on": (True,), "off": (False,)}[args.trace]

    # Runs ordered so that each worker changes its window manager seldom.
    settings = [(ending, wm, traced) for wm in wms for ending in endings for traced in traces]
    todo = queue.Queue()
    index = 0
    for setting in settings:
        for _ in range(args.runs):
            todo.put((index, setting))
            index += 1
    stress_modes = ("host", "sdl") if args.stress > 0 else ()
    for mode in stress_modes:
        for _ in range(args.stress):
            todo.put((index, ("stress", mode)))
            index += 1
    total = index

    work = args.keep or tempfile.mkdtemp(prefix="mendrix-endings-")
    os.makedirs(work, exist_ok=True)
    results = collections.defaultdict(list)
    lock = threading.Lock()
    done = [0]
    began = time.monotonic()

    def serve(number):
        worker = Worker(number, args, work)
        try:
            while True:
                try:
                    index, setting = todo.get_nowait()
                except queue.Empty:
                    return
                outcome = worker.stress(setting[1]) if setting[0] == "stress" else worker.run(index, *setting)
                with lock:
                    results[setting].append(outcome)
                    done[0] += 1
                    if outcome["status"] != 0 or outcome["said"]:
                        print(f"  run {index} {setting}: status {outcome['status']}, said {outcome['said']}",
                              flush=True)
                    if done[0] % 50 == 0:
                        print(f"  {done[0]} of {total} runs, {time.monotonic() - began:.0f} s", flush=True)
        finally:
            worker.stop()

    threads = [threading.Thread(target=serve, args=(n,)) for n in range(max(1, args.jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    print(f"\nprogram: {args.program}; sound driver: {args.sound}; {total} runs in "
          f"{time.monotonic() - began:.0f} s on {len(threads)} X servers")
    clean = 0
    statuses = collections.Counter()
    for setting in settings:
        ending, wm, traced = setting
        outcomes = results[setting]
        count = collections.Counter(str(o["status"]) for o in outcomes)
        statuses.update(count)
        clean += sum(1 for o in outcomes if o["status"] == 0 and not o["said"])
        said = collections.Counter(general(line) for o in outcomes for line in o["said"])
        offsets = [o["offset"] for o in outcomes if o["offset"] is not None]
        when = (f"; key/signal {min(offsets):+.3f} to {max(offsets):+.3f} s from the farewell's first tone"
                if offsets else "")
        ends = [o["ended"] for o in outcomes if o["ended"] is not None]
        if ends:
            when += f"; ended {min(ends):.2f} to {max(ends):.2f} s after the Escape"
        print(f"  {ending:<10} wm={'openbox' if wm else 'none':<7} trace={'on' if traced else 'off':<3}: "
              f"{len(outcomes)} runs, status {dict(sorted(count.items()))}{when}")
        for line, n in said.most_common():
            print(f"      {n}x stderr: {line}")
        typists = [t for o in outcomes for t in o["typist"]]
        if typists:
            typed = collections.Counter(status for status, _ in typists)
            print(f"      xdotool: status {dict(sorted(typed.items()))}")
            for line, n in collections.Counter(general(l) for _, lines in typists for l in lines).most_common():
                print(f"      {n}x xdotool stderr: {line}")
    for mode in stress_modes:
        outcomes = results[("stress", mode)]
        count = collections.Counter(str(o["status"]) for o in outcomes)
        print(f"  window_end_stress {mode}: {len(outcomes)} rounds, status {dict(sorted(count.items()))}")
        for line, n in collections.Counter(general(l) for o in outcomes for l in o["said"][:1]).most_common():
            print(f"      {n}x first line: {line}")
    endings = len(settings) * args.runs
    x_errors = sum(1 for setting in settings for o in results[setting] if any("X Error" in l for l in o["said"]))
    print(f"  all endings: {endings} runs, status {dict(sorted(statuses.items()))}; {clean} of {endings} with "
          f"status 0 and nothing on standard error; {x_errors} with an X error on standard error")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    host_rounds_clean = all(o["status"] == 0 for o in results[("stress", "host")]) if stress_modes else True
    return 0 if statuses.get("0", 0) == endings and x_errors == 0 and host_rounds_clean else 1


if __name__ == "__main__":
    sys.exit(main())
