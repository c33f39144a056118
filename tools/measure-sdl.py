#!/usr/bin/python3
"""Measures the real program, build/mendrix, against the floor of its stack, side by side.

Everything runs on a private Xvfb server, and the sound goes to a private PulseAudio server
with a null sink whose monitor is recorded (started here in a runtime folder of its own; SDL's
disk driver with --sound disk). The floor is bench/sdl_floor (build/sdl_floor): a bare SDL2
window shown once, and the same with a software renderer, a 640x480 texture and an open
audio device (--full), and that device playing what the fade plays, a 57 ms tone every 110 ms
(--full --tones). Keys are sent through XTest from this one process. Printed:
  - start-up, exec to first present (median of --runs runs), resident memory and threads;
  - for each phase of the show (title, board, fade, reveal pause, farewell): CPU (% of one
    core) and wake-ups per second of the process and of its main thread, per thread, and
    the X server's CPU; for the floors, the same while they wait (the fade's against the
    floor that plays tones);
  - key to present: from sending the key, and from its arrival in the program;
  - each figure with its ratio to the floor with renderer and audio;
  - the recorded tones' lengths and pitches, their starts against the trace's after fitting
    the recording's clock to the wall clock, the starts of the tones from silence against
    the show's clock's half ticks (the trace's note of the clock's midnight), and how soon
    a tone sounds after the device rested.
With --repeat N the whole measurement is made N times and the median of each figure printed;
with --sound both, once with SDL's disk driver and once with PulseAudio.

Needs Xvfb, pulseaudio, pulseaudio-utils and python3-xlib (scripts/install-deps.sh test).

  tools/measure-sdl.py [--program build/mendrix] [--floor build/sdl_floor] [--boards 3]
                       [--runs 5] [--repeat 1] [--sound pulse|disk|both] [--keep DIR]
"""

import argparse
import array
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TIMER_HZ = 1193182
STEP_SECONDS = 2048 / TIMER_HZ
HALF_TICK_SECONDS = 32768 / TIMER_HZ
RATE = 48000


def sounded_pitch(frequency):
    return TIMER_HZ / (1193180 // frequency)


# --- Servers -------------------------------------------------------------------------------

# An Xvfb server on a free display, and its name. The window opens at 90 % of the desktop's
# height: 1280x960 on the one measured, twice the screen.
def start_xvfb(log, size="1600x1067"):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    os.close(write_end)
    text = b""
    deadline = time.monotonic() + 30
    while b"\n" not in text and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            text += chunk
    os.close(read_end)
    if b"\n" not in text:
        xvfb.kill()
        sys.exit("measure-sdl: Xvfb did not start")
    return xvfb, ":" + text.decode().strip()


class Pulse:
    """A PulseAudio server of our own with one null sink, and a recording of its monitor."""

    def __init__(self, work, log):
        self.runtime = os.path.join(work, "pulse")
        os.makedirs(self.runtime, exist_ok=True)
        self.env = dict(os.environ, HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime,
                        PULSE_RUNTIME_PATH=self.runtime, PULSE_SERVER="unix:" + os.path.join(self.runtime, "native"))
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-native-protocol-unix", "-L",
             f"module-null-sink sink_name=measure rate={RATE} channels=1 norewinds=1", "--log-target=stderr"],
            env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            if self.server.poll() is not None:
                break
            time.sleep(0.1)
        self.stop()
        sys.exit("measure-sdl: pulseaudio did not start")

    def record(self, path):
        # A short latency asked of the monitor holds the null sink to short blocks, as a sound
        # card's timing would; left to itself it works in blocks of up to two seconds, and a
        # stream that starts or drains then waits for the block to end. The sink does not
        # rewind (norewinds=1): a stream that joins would otherwise have the monitor record
        # the rewound stretch twice.
        return subprocess.Popen(["parec", "-d", "measure.monitor", "--format=s16le", f"--rate={RATE}",
                                 "--channels=1", "--raw", "--latency-msec=5", path], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()


# --- Keys through XTest ----------------------------------------------------------------------

class Keys:
    def __init__(self, display):
        from Xlib import X, XK, display as xdisplay
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.d = xdisplay.Display(display)

    def window(self, name):
        def walk(window):
            try:
                if window.get_wm_name() == name:
                    return window
                for child in window.query_tree().children:
                    found = walk(child)
                    if found:
                        return found
            except Exception:
                pass
            return None
        return walk(self.d.screen().root)

    def focus(self, name):
        window = self.window(name)
        if window is None:
            return False
        window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        self.d.sync()
        return True

    def press(self, key):
        """Sends one press and release; returns the monotonic time of the press."""
        code = self.d.keysym_to_keycode(self.XK.string_to_keysym(key))
        sent = time.monotonic_ns()
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.d.sync()
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        self.d.sync()
        return sent


# --- Processes -------------------------------------------------------------------------------

def thread_times(pid):
    """{thread id: (name, CPU nanoseconds, times it ran)} from each thread's schedstat."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                fields = f.read().split()
            out[task] = (name, int(fields[0]), int(fields[2]))
        except (OSError, ValueError, IndexError):
            pass  # a thread that just ended
    return out


def status_of(pid):
    """(resident MiB, threads) from /proc/PID/status."""
    rss = threads = None
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1]) / 1024
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
    except OSError:
        pass
    return rss, threads


class Usage:
    """CPU and wake-ups over a stretch of time: of a process, its main thread, each thread,
    and of the X server."""

    def __init__(self, pid, xserver_pid, seconds):
        before, xbefore, start = thread_times(pid), thread_times(xserver_pid), time.monotonic_ns()
        time.sleep(seconds)
        after, xafter, end = thread_times(pid), thread_times(xserver_pid), time.monotonic_ns()
        span = end - start
        self.seconds = seconds
        self.cpu = self.wakes = self.main_wakes = 0.0
        self.threads = []
        for task, (name, nanos, runs) in (after or {}).items():
            old_nanos, old_runs = (before or {}).get(task, (name, 0, 0))[1:]
            share = 100.0 * (nanos - old_nanos) / span
            rate = (runs - old_runs) * 1e9 / span
            self.cpu += share
            self.wakes += rate
            if int(task) == pid:
                self.main_wakes = rate
            if share >= 0.01 or rate >= 0.5:
                self.threads.append((name, share, rate))
        self.threads.sort(key=lambda t: -t[1])
        self.xserver = sum(100.0 * (n - (xbefore or {}).get(t, ("", 0, 0))[1]) / span
                           for t, (_, n, _) in (xafter or {}).items())

    @classmethod
    def median(cls, usages):
        """The median of each figure over several stretches (each thread's by its name)."""
        out = cls.__new__(cls)
        out.seconds = sum(u.seconds for u in usages)
        for field in ("cpu", "wakes", "main_wakes", "xserver"):
            setattr(out, field, statistics.median(getattr(u, field) for u in usages))
        names = sorted({name for u in usages for name, _, _ in u.threads})
        out.threads = []
        for name in names:
            shares = [next(((s, r) for n, s, r in u.threads if n == name), (0.0, 0.0)) for u in usages]
            out.threads.append((name, statistics.median(s for s, _ in shares),
                                statistics.median(r for _, r in shares)))
        out.threads.sort(key=lambda t: -t[1])
        return out

    def text(self):
        parts = ", ".join(f"{name} {share:.2f} % {rate:.1f}/s" for name, share, rate in self.threads)
        return (f"{self.cpu:.2f} % CPU, {self.wakes:.1f} wake-ups/s (main thread {self.main_wakes:.1f}/s), "
                f"X server {self.xserver:.2f} % over {self.seconds:.0f} s [{parts}]")


class Trace:
    def __init__(self, path):
        self.path = path

    def lines(self):
        """(nanos, kind, rest) for every line, in time order."""
        out = []
        try:
            with open(self.path) as f:
                for line in f:
                    parts = line.rstrip("\n").split(" ", 2)
                    if len(parts) >= 2 and parts[0].isdigit():
                        out.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))
        except OSError:
            pass
        out.sort(key=lambda item: item[0])
        return out

    def tones(self):
        result = []
        for nanos, kind, rest in self.lines():
            if kind == "tone":
                fields = dict(item.split("=") for item in rest.split())
                result.append((nanos, int(fields["frequency"]), int(fields["steps"])))
        return result

    def clock_steps(self):
        """Each tone's start on the show's clock, in tone steps since its midnight (None
        where the trace does not tell)."""
        result = []
        for _, kind, rest in self.lines():
            if kind == "tone":
                fields = dict(item.split("=") for item in rest.split())
                result.append(32 * int(fields["tick"]) + int(fields["step"]) if "tick" in fields else None)
        return result

    def clock_midnight(self):
        """The steady time of the clock's tick 0, in nanoseconds, or None."""
        for _, kind, rest in self.lines():
            if kind == "note" and rest.startswith("clock midnight="):
                return int(rest.split("=")[1])
        return None

    def presents(self):
        return [nanos for nanos, kind, _ in self.lines() if kind == "present"]

    def key_downs(self):
        return [nanos for nanos, kind, rest in self.lines() if kind == "key" and rest.startswith("down")]

    def notes(self, start):
        return [nanos for nanos, kind, rest in self.lines() if kind == "note" and rest.startswith(start)]


def wait_until(condition, limit, what, process):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        if process.poll() is not None:
            sys.exit(f"measure-sdl: the program ended (status {process.returncode}) "
                     f"while waiting for {what}")
        time.sleep(0.01)
    sys.exit(f"measure-sdl: no {what} within {limit} s")


def sleep_until(nanos):
    left = (nanos - time.monotonic_ns()) / 1e9
    if left > 0:
        time.sleep(left)


# --- The sound -------------------------------------------------------------------------------

def find_tones(samples, rate):
    """The tones in a square-wave recording: (start, end, frequency) in seconds and hertz.

    Each sample is taken as the nearest of the levels -A, 0, +A; a tone is a run of
    alternating levels between silences, split where the half period changes."""
    loud = sorted(abs(s) for s in samples[::7] if abs(s) > 1000)
    if not loud:
        return []
    amplitude = loud[len(loud) // 2]
    half = amplitude / 2
    levels = [1 if s > half else -1 if s < -half else 0 for s in samples]

    runs = []  # [level, first, last]
    for i, level in enumerate(levels):
        if runs and runs[-1][0] == level:
            runs[-1][2] = i
        else:
            runs.append([level, i, i])
    # A brief 0 between +A and -A is the edge passing through the middle, not silence.
    merged = []
    for run in runs:
        if (run[0] == 0 and run[2] - run[1] < 6 and merged and merged[-1][0] != 0):
            continue
        if merged and merged[-1][0] == run[0]:
            merged[-1][2] = run[2]
        else:
            merged.append(run)

    def edge_time(before, after, around):
        # Where the signal crosses halfway between the two levels, near sample `around`.
        middle = (before + after) / 2 * amplitude
        for i in range(max(around - 12, 0), min(around + 12, len(samples) - 1)):
            a, b = samples[i] - middle, samples[i + 1] - middle
            if a == 0:
                return float(i)
            if (a < 0) != (b < 0):
                return i + a / (a - b)
        return float(around)

    tones = []
    block = []  # edges of the sounding block
    for previous, run in zip(merged, merged[1:]):
        t = edge_time(previous[0], run[0], run[1])
        if previous[0] == 0:
            block = [t]
        else:
            block.append(t)
            if run[0] == 0 and len(block) >= 3:
                tones.extend(split_block(block, rate))
                block = []
    return tones


def split_block(edges, rate):
    """Splits one sounding block's edges where the half period changes."""
    halves = [b - a for a, b in zip(edges, edges[1:])]
    tones = []
    first = 0  # index of the first edge of the current tone
    reference = None
    for i, h in enumerate(halves):
        last = i == len(halves) - 1
        if reference is None:
            reference = h
            continue
        if abs(h - reference) > 0.03 * reference and not (last and h < reference):
            tones.append(measure_tone(edges, first, i, rate))
            first = i
            reference = h
    tones.append(measure_tone(edges, first, len(edges) - 1, rate))
    return tones


def measure_tone(edges, first, last, rate):
    start, end = edges[first], edges[last]
    full = [b - a for a, b in zip(edges[first:last], edges[first + 1:last + 1])]
    if len(full) > 2:
        full = full[:-1]  # the last half period may be cut short where the tone ends
    frequency = rate / (2 * statistics.fmean(full)) if full else 0.0
    return (start / rate, end / rate, frequency)


def expected_tones(reveals):
    board = [(700, 231), (600, 165)]
    reveal = [(600 + 2 * d, 33) for d in range(64)]
    farewell = [(700, 132), (600, 198), (500, 264)]
    out = []
    for _ in range(reveals):
        out += [("board", f, s) for f, s in board] + [("reveal", f, s) for f, s in reveal]
    out += [("board", f, s) for f, s in board] + [("farewell", f, s) for f, s in farewell]
    return out


def read_samples(path, skip_bytes=0):
    with open(path, "rb") as f:
        f.seek(skip_bytes)
        data = f.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def report_sound(samples, rate, reveals, source, quiet=False):
    """Prints the recorded tones against the expected ones; returns (ok, tones found).
    `quiet`: one line only."""
    found = find_tones(samples, rate)
    wanted = expected_tones(reveals)
    if quiet:
        ok = len(found) == len(wanted) and report_sound_groups(found, wanted, rate, lambda *_: None)
        print(f"    sound: {len(found)} tones found, {len(wanted)} expected; as expected: {'yes' if ok else 'NO'}")
        return ok, found
    print(f"sound ({source}): {len(samples) / rate:.2f} s recorded at {rate} Hz, {len(found)} tones found, "
          f"{len(wanted)} expected; lengths and pitches in the recording's own time")
    if len(found) != len(wanted):
        print("  the tones found do not match the tones expected one for one:")
        for start, end, frequency in found[:20]:
            print(f"    at {start:8.3f} s  {frequency:8.2f} Hz  {1000 * (end - start):7.1f} ms")
        return False, found
    ok = report_sound_groups(found, wanted, rate, print)
    print(f"  all tones within one half period of their length and 0.5 Hz of their pitch: "
          f"{'yes' if ok else 'NO'}")
    return ok, found


def report_sound_groups(found, wanted, rate, say):
    """Prints each kind of tone's lengths and pitches; returns whether all are within bounds."""
    groups = {}
    for (part, frequency, steps), (start, end, measured) in zip(wanted, found):
        groups.setdefault((part, frequency if part != "reveal" else 0, steps), []).append(
            (frequency, measured, end - start, start))
    say(f"  {'tone':<22} {'n':>3}  {'length ms: expected':>20} {'measured':>17}  "
          f"{'pitch Hz: expected':>19} {'worst error':>11}")
    ok = True
    for (part, frequency, steps), items in groups.items():
        length = steps * STEP_SECONDS
        lengths = [item[2] for item in items]
        pitch_errors = [item[1] - sounded_pitch(item[0]) for item in items]
        worst_pitch = max(pitch_errors, key=abs)
        name = f"{part} {frequency} Hz" if part != "reveal" else "reveal 600+2d Hz"
        pitch_text = (f"{sounded_pitch(frequency):.2f}" if part != "reveal"
                      else f"{sounded_pitch(600):.2f}..{sounded_pitch(726):.2f}")
        say(f"  {name:<22} {len(items):>3}  {steps:>4} steps {1000 * length:7.1f}   "
              f"{1000 * min(lengths):7.1f}..{1000 * max(lengths):7.1f}  {pitch_text:>19} "
              f"{worst_pitch:+10.2f}")
        # Edges fall on the wave's own half periods, so a length is good to about one.
        slack = 1.0 / (2 * sounded_pitch(min(item[0] for item in items))) + 2 / rate
        if max(abs(x - length) for x in lengths) > slack or abs(worst_pitch) > 0.5:
            ok = False
    gaps = [found[i + 1][0] - found[i][0] for i, w in enumerate(wanted[:-1])
            if w[0] == "reveal" and wanted[i + 1][0] == "reveal"]
    if gaps:
        say(f"  reveal tones start every {1000 * statistics.median(gaps):.1f} ms of the recording "
              f"(median; {1000 * min(gaps):.1f}..{1000 * max(gaps):.1f})")
    return ok


def fit_line(xs, ys):
    """Least squares y = a + b x."""
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 1.0
    return my - b * mx, b


def half_tick_offsets(heard, traced, clock_steps, midnight):
    """For each tone that starts from silence (more than a millisecond after the tone before
    it ended, in the trace), how long after the clock's half tick it was heard (seconds):
    the half tick the trace puts it on, or where the trace does not tell, the last one
    before it was heard. `heard`: start times on the wall clock, in seconds."""
    offsets = []
    for i, (start, (nanos, _, _)) in enumerate(zip(heard, traced)):
        if i > 0:
            before = traced[i - 1]
            if nanos <= before[0] + before[2] * STEP_SECONDS * 1e9 + 1e6:
                continue  # back to back after the tone before
        since = start - midnight / 1e9
        if clock_steps[i] is not None:
            half = (clock_steps[i] // 16) * 16 * STEP_SECONDS
        else:
            half = (since // HALF_TICK_SECONDS) * HALF_TICK_SECONDS
        offsets.append(since - half)
    return offsets


def report_tone_times(found, traced, rested, quiet=False, clock_steps=None, midnight=None):
    """Matches each recorded tone start to the trace's, after fitting the recording's clock to
    the wall clock; then, for the tones from silence, the recorded start against the clock's
    half tick; then the time from a tone's call to its sound where the device had rested.
    `found`: (start s, end s, Hz) in recording time; `traced`: (nanos, Hz, steps), the same
    tones in order; `rested`: nanos at which a tone was wanted while the device rested;
    `clock_steps`, `midnight`: the trace's clock (Trace.clock_steps, Trace.clock_midnight).
    Returns (latencies from a rested device, half-tick offsets in ms)."""
    if len(found) != len(traced) or len(found) < 3:
        print("  tone starts: not matched (the tones found differ from the trace's)")
        return None, []
    recorded = [t[0] for t in found]
    wall = [t[0] / 1e9 for t in traced]
    a, b = fit_line(recorded, wall)
    errors = [(a + b * r) - w for r, w in zip(recorded, wall)]
    if not quiet:
        print(f"  the recording's clock runs {100 * (1 / b - 1):+.3f} % against the wall clock; after "
              f"fitting, tone starts differ from the trace's by median "
              f"{1000 * statistics.median(abs(e) for e in errors):.2f} ms, worst "
              f"{1000 * max(errors, key=abs):+.2f} ms")
    offsets = []
    if midnight is not None:
        steps = clock_steps if clock_steps and len(clock_steps) == len(traced) else [None] * len(traced)
        offsets = [1000 * o for o in half_tick_offsets([a + b * r for r in recorded], traced, steps, midnight)]
        traced_offsets = [1000 * o for o in half_tick_offsets(wall, traced, steps, midnight)]
        if offsets:
            print(f"  {'  ' if quiet else ''}tones from silence ({len(offsets)}), heard after the clock's half tick: "
                  f"median {statistics.median(offsets):.1f} ms, worst {max(offsets):.1f} ms (the trace's: median "
                  f"{statistics.median(traced_offsets):.1f} ms, worst {max(traced_offsets):.1f} ms)")
    latencies = []
    for wanted in rested:
        later = [i for i, t in enumerate(traced) if t[0] >= wanted]
        if later:
            i = later[0]
            latencies.append(((traced[i][0] - wanted) / 1e6, (a + b * recorded[i] - wanted / 1e9) * 1e3))
    if latencies and quiet:
        print(f"    tone starts against the trace's: median {1000 * statistics.median(abs(e) for e in errors):.2f} ms; "
              f"from a rested device heard (fitted) at worst {max(h for _, h in latencies):.1f} ms after the call")
    elif latencies:
        print(f"  sound from a rested device, {len(latencies)} tones: the trace's start "
              f"{max(t for t, _ in latencies):.1f} ms at worst after the call, heard (fitted) "
              f"{max(h for _, h in latencies):.1f} ms at worst (median {statistics.median(h for _, h in latencies):.1f})")
    return latencies, offsets


# --- The runs --------------------------------------------------------------------------------

class Program:
    """One run of a program on the display, with its trace."""

    def __init__(self, argv, env, work, name, trace_variable):
        self.trace_path = os.path.join(work, name + ".trace")
        if os.path.exists(self.trace_path):
            os.remove(self.trace_path)
        self.trace = Trace(self.trace_path)
        self.output = open(os.path.join(work, name + ".out"), "a")
        self.spawned = time.monotonic_ns()
        self.process = subprocess.Popen(argv, cwd=work, env=dict(env, **{trace_variable: self.trace_path}),
                                        stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.output)

    def first_present(self):
        return wait_until(lambda: (self.trace.presents() or [None])[0], 60, "a first frame", self.process)

    def end(self, limit=60):
        try:
            return self.process.wait(limit)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.output.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.end(10)


def key_latency(keys, program, window, key):
    """(key to present, send to present) in nanoseconds for one key."""
    keys.focus(window)
    sent = keys.press(key)
    arrived = wait_until(lambda: next((k for k in program.trace.key_downs() if k > sent), None), 10,
                         "the key in the trace", program.process)
    shown = wait_until(lambda: next((p for p in program.trace.presents() if p >= arrived), None), 10,
                       "a frame after the key", program.process)
    return shown - arrived, shown - sent


def startups(argv, env, work, name, variable, runs):
    times = []
    for _ in range(runs):
        program = Program(argv, env, work, name, variable)
        times.append((program.first_present() - program.spawned) / 1e6)
        program.stop()
    return statistics.median(times)


def measure_floor(argv, env, work, name, runs, keys, xserver):
    """A floor's start-up, memory, CPU while it waits, and key latency; `runs` 0: only the
    CPU (for the floor that plays tones)."""
    figures = {"startup": startups(argv, env, work, name, "FLOOR_TRACE", max(runs - 1, 1)) if runs else None}
    program = Program(argv, env, work, name, "FLOOR_TRACE")
    program.first_present()
    time.sleep(1.0)
    figures["memory"] = status_of(program.process.pid)
    figures["idle"] = Usage(program.process.pid, xserver, 4.0)
    figures["keys"] = [key_latency(keys, program, "Floor", "space") for _ in range(5 if runs else 1)]
    keys.focus("Floor")
    keys.press("Escape")
    program.end()
    return figures


def measure_mendrix(argv, env, work, runs, boards, keys, xserver, name="mendrix"):
    figures = {"startup": startups(argv, env, work, "mendrix", "MENDRIX_TRACE", max(runs - 1, 1))}
    program = Program(argv, env, work, name, "MENDRIX_TRACE")
    trace = program.trace
    pid = program.process.pid
    title = program.first_present()
    sleep_until(title + 500_000_000)
    figures["title"] = Usage(pid, xserver, 4.0)

    def tones_of(steps):
        return [t for t in trace.tones() if t[2] == steps]

    figures["keys"] = []
    for board in range(1, boards + 1):
        second = wait_until(lambda: len(tones_of(165)) >= board and tones_of(165)[board - 1], 60,
                            f"board {board}", program.process)
        sleep_until(second[0] + int(165 * STEP_SECONDS * 1e9) + 500_000_000)
        if board == 1:
            figures["memory"] = status_of(pid)
            figures["board"] = Usage(pid, xserver, 4.0)
        figures["keys"].append(key_latency(keys, program, "Mendrix", "Escape" if board == boards else "space"))
        if board == boards:
            break
        wait_until(lambda: len(tones_of(33)) >= 64 * (board - 1) + 3, 30, "the fade", program.process)
        if board == 1:
            figures["fade"] = Usage(pid, xserver, 3.0)
        last = wait_until(lambda: len(tones_of(33)) >= 64 * board and tones_of(33)[-1], 30, "the fade's end",
                          program.process)
        if board == 1:
            sleep_until(last[0] + int(33 * STEP_SECONDS * 1e9) + 500_000_000)
            figures["pause"] = Usage(pid, xserver, 3.5)
    last = wait_until(lambda: tones_of(264) and tones_of(264)[-1], 30, "the farewell's tones", program.process)
    sleep_until(last[0] + int(264 * STEP_SECONDS * 1e9) + 300_000_000)
    figures["farewell"] = Usage(pid, xserver, 2.0)
    figures["status"] = program.end()
    figures["trace"] = trace
    return figures


# --- The report ------------------------------------------------------------------------------

def ratio(value, floor):
    if floor is None or value is None:
        return ""
    if floor == 0:
        return "(floor 0)" if value else "1.0x"
    return f"{value / floor:.2f}x"


def print_table(m, bare, full, tones, markdown=False):
    print()
    if not markdown:
        print(f"{'figure':<44} {'mendrix':>10} {'floor':>10} {'floor+r+a':>10} {'ratio':>10}")

    def row(name, value, a, b, fmt="{:.2f}"):
        shown = lambda v: fmt.format(v) if v is not None else "-"
        if markdown:
            print(f"| {name} | {shown(value)} | {shown(a)} | {shown(b)} | {ratio(value, b)} |")
        else:
            print(f"{name:<44} {shown(value):>10} {shown(a):>10} {shown(b):>10} {ratio(value, b):>10}")

    row("start-up, exec to first present (ms)", m["startup"], bare["startup"], full["startup"], "{:.0f}")
    row("resident memory at the board (MiB)", m["memory"][0], bare["memory"][0], full["memory"][0], "{:.1f}")
    row("threads", m["memory"][1], bare["memory"][1], full["memory"][1], "{:.0f}")
    for phase, label in (("title", "title pause"), ("board", "board waiting for a key"), ("fade", "fade"),
                         ("pause", "reveal's pause"), ("farewell", "farewell's pause")):
        usage = m[phase]
        # In the fade the show's tones sound: its floor is the one whose device plays the same.
        floor = tones["idle"] if phase == "fade" else full["idle"]
        row(f"{label}: CPU (%)", usage.cpu, bare["idle"].cpu, floor.cpu)
        row(f"{label}: wake-ups per second", usage.wakes, bare["idle"].wakes, floor.wakes, "{:.1f}")
        row(f"{label}: main thread wake-ups per second", usage.main_wakes, bare["idle"].main_wakes,
            floor.main_wakes, "{:.1f}")
        row(f"{label}: X server CPU (%)", usage.xserver, bare["idle"].xserver, floor.xserver)
    for index, label in ((0, "key event to present (ms, median)"), (1, "key sent to present (ms, median)")):
        values = [statistics.median(k[index] for k in f["keys"]) / 1e6 for f in (m, bare, full)]
        row(label, *values)
    if not markdown:
        print("(floor: a bare window shown once; floor+r+a: with a software renderer, a 640x480 texture and "
              "an open audio device playing silence, and in the fade's rows one playing a 57 ms tone every "
              "110 ms; ratio: mendrix / floor+r+a; the floors' figures are while they wait)")


def median_figures(runs):
    """One set of figures from several runs: the median of each."""
    out = {}
    for key in runs[0]:
        values = [r[key] for r in runs]
        if key == "keys":
            out[key] = [k for v in values for k in v]
        elif key == "memory":
            out[key] = tuple(statistics.median(v[i] for v in values) for i in range(2))
        elif isinstance(values[0], Usage):
            out[key] = Usage.median(values)
        elif isinstance(values[0], (int, float)):
            out[key] = statistics.median(values)
        else:
            out[key] = values[-1]
    return out


def measure_sound_system(sound, args, program, floor, work, display, keys, xvfb, log):
    """Every run with one sound system: (figures of each run, their medians, sound all right)."""
    env = dict(os.environ, DISPLAY=display)
    env.pop("SDL_RENDER_DRIVER", None)
    pulse = None
    runs = []
    sound_ok = True
    rested = []
    half_ticks = []
    try:
        if sound == "pulse":
            pulse = Pulse(work, log)
            env.update(pulse.env, SDL_AUDIODRIVER="pulseaudio")
        else:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "floor-sound.raw"))
        boards = max(args.boards, 2)
        for run in range(args.repeat):
            bare = measure_floor([floor], env, work, "floor", args.runs, keys, xvfb.pid)
            full = measure_floor([floor, "--full"], env, work, "floor-full", args.runs, keys, xvfb.pid)
            tones = measure_floor([floor, "--full", "--tones"], env, work, "floor-tones", 0, keys, xvfb.pid)
            # Only the show is recorded, so that the recording holds its tones alone.
            sound_path = os.path.join(work, f"sound-{sound}-{run + 1}.raw")
            recorder = None
            run_env = dict(env)
            if pulse:
                recorder = pulse.record(sound_path)
                time.sleep(0.5)
            else:
                run_env["SDL_DISKAUDIOFILE"] = sound_path
            try:
                m = measure_mendrix([program], run_env, work, args.runs, boards, keys, xvfb.pid,
                                    f"mendrix-{sound}-{run + 1}")
            finally:
                if recorder:
                    time.sleep(0.5)
                    recorder.terminate()
                    recorder.wait()
            print(f"[{sound}, run {run + 1} of {args.repeat}, load {os.getloadavg()[0]:.1f}] start-up "
                  f"{m['startup']:.0f} ms (floor+r+a {full['startup']:.0f} ms); fade: mendrix {m['fade'].text()}")
            print(f"    floor+r+a playing tones: {tones['idle'].text()}")
            print(f"    floor+r+a silent: {full['idle'].text()}")
            ok, found = report_sound(read_samples(sound_path), RATE, boards - 1,
                                     "PulseAudio null sink's monitor" if pulse else "SDL's disk driver",
                                     quiet=True)
            trace = m["trace"]
            latencies, offsets = report_tone_times(found, trace.tones(), trace.notes("sound again"), quiet=True,
                                                   clock_steps=trace.clock_steps(), midnight=trace.clock_midnight())
            sound_ok = sound_ok and ok and m["status"] == 0
            rested += latencies or []
            half_ticks += offsets
            runs.append({"m": m, "bare": bare, "full": full, "tones": tones, "ok": ok, "found": found,
                         "sound_path": sound_path})
    finally:
        if pulse:
            pulse.stop()
    medians = {part: median_figures([r[part] for r in runs]) for part in ("m", "bare", "full", "tones")}
    return runs, medians, sound_ok, rested, half_ticks


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "mendrix"))
    parser.add_argument("--floor", default=os.path.join(here, "..", "build", "sdl_floor"))
    parser.add_argument("--boards", type=int, default=3, help="boards to play (the last one is left with Escape)")
    parser.add_argument("--runs", type=int, default=5, help="runs for the start-up's median")
    parser.add_argument("--repeat", type=int, default=1,
                        help="whole measurements to take the median of, with each sound system")
    parser.add_argument("--sound", choices=("pulse", "disk", "both"), default="pulse")
    parser.add_argument("--keep", help="keep the traces, sound and logs in this directory")
    parser.add_argument("--markdown", action="store_true", help="also print the table as Markdown rows")
    args = parser.parse_args()
    args.repeat = max(args.repeat, 1)
    sounds = ("disk", "pulse") if args.sound == "both" else (args.sound,)
    tools = ["Xvfb"] + (["pulseaudio", "parec", "pactl"] if "pulse" in sounds else [])
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit(f"measure-sdl: {tool} is needed (scripts/install-deps.sh test)")
    try:
        import Xlib  # noqa: F401
    except ImportError:
        sys.exit("measure-sdl: python3-xlib is needed (scripts/install-deps.sh test)")
    program = os.path.abspath(args.program)
    floor = os.path.abspath(args.floor)
    for path in (program, floor):
        if not os.access(path, os.X_OK):
            sys.exit(f"measure-sdl: no program at {path}: build it first")

    work = args.keep or tempfile.mkdtemp(prefix="mendrix-measure-")
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "servers.log"), "w")
    xvfb, display = start_xvfb(log)
    results = {}
    try:
        keys = Keys(display)
        for sound in sounds:
            results[sound] = measure_sound_system(sound, args, program, floor, work, display, keys, xvfb, log)
    finally:
        xvfb.terminate()
        xvfb.wait()

    all_ok = True
    for sound, (runs, med, sound_ok, rested, half_ticks) in results.items():
        m, bare, full, tones = med["m"], med["bare"], med["full"], med["tones"]
        print()
        print(f"program: {program}; floor: {floor}; sound: {sound}; "
              f"{'median of ' + str(len(runs)) + ' runs' if len(runs) > 1 else 'one run'}")
        for phase in ("title", "board", "fade", "pause", "farewell"):
            print(f"  {phase}: {m[phase].text()}")
        for name, f in (("floor", bare), ("floor+r+a", full), ("floor+r+a playing tones", tones)):
            print(f"  {name} waiting: {f['idle'].text()}")
        print_table(m, bare, full, tones)
        if args.markdown:
            print_table(m, bare, full, tones, markdown=True)
        print()
        last = runs[-1]
        report_sound(read_samples(last["sound_path"]), RATE, max(args.boards, 2) - 1,
                     "PulseAudio null sink's monitor" if sound == "pulse" else "SDL's disk driver")
        trace = last["m"]["trace"]
        report_tone_times(last["found"], trace.tones(), trace.notes("sound again"),
                          clock_steps=trace.clock_steps(), midnight=trace.clock_midnight())
        if len(runs) > 1:
            print(f"  over the {len(runs)} runs: tones as expected in {sum(r['ok'] for r in runs)}")
            if rested:
                print(f"  sound from a rested device over the runs, {len(rested)} tones: heard (fitted) median "
                      f"{statistics.median(h for _, h in rested):.1f} ms, worst {max(h for _, h in rested):.1f} ms; "
                      f"the trace's start worst {max(t for t, _ in rested):.1f} ms after the call")
            if half_ticks:
                print(f"  tones from silence over the runs, {len(half_ticks)}: heard (fitted) after the clock's "
                      f"half tick median {statistics.median(half_ticks):.1f} ms, worst {max(half_ticks):.1f} ms "
                      f"(at most 20 ms)")
        all_ok = all_ok and sound_ok
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"kept in {work}")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
