#!/usr/bin/python3
"""Measures the real program, build/mendrix, against the floor of its stack, side by side.

Everything runs on a private Xvfb server, and the sound goes to a private PulseAudio server
with a null sink whose monitor is recorded (started here in a runtime folder of its own; SDL's
disk driver with --sound disk). The floor is bench/sdl_floor (build/sdl_floor): a bare SDL2
window shown once, and the same with a software renderer, a 640x480 texture and an open
audio device (--full), and that device playing what the fade plays, a 57 ms tone every 110 ms
(--full --tones). Keys are sent through XTest from this one process. Printed:
  - start-up, exec to first present (median of --runs runs, the programs started in turn),
    resident memory and threads;
  - for each phase of the show (title, board, fade, reveal pause, farewell): CPU (% of one
    core) and wake-ups per second of the process and of its main thread, per thread, and
    the X server's CPU; for the floors, the same while they wait (the fade's against the
    floor that plays tones);
  - key to present: from sending the key, and from its arrival in the program;
  - each figure with its ratio to the floor with renderer and audio;
  - the recorded tones' lengths and pitches, their starts against the trace's after fitting
    the recording's clock to the wall clock, the starts of the tones from silence against
    the show's clock's half ticks (the trace's note of the clock's midnight), and how soon
    a tone sounds after the device rested; the tones expected are those mendrix-sim plays
    for the same keys (its --tones log).
With --repeat N the whole measurement is made N times and the median of each figure printed;
with --sound both, once with SDL's disk driver and once with PulseAudio.

Needs Xvfb, pulseaudio, pulseaudio-utils and python3-xlib (scripts/install-deps.sh test).

  tools/measure-sdl.py [--program build/mendrix] [--floor build/sdl_floor] [--sim build/mendrix-sim]
                       [--boards 3] [--runs 5] [--repeat 1] [--sound pulse|disk|both] [--keep DIR]
"""

import argparse
import array
import bisect
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from measuring.pc_timer import HALF_TICK_SECONDS, STEP_SECONDS, STEPS_PER_HALF_TICK, sounded_pitch
from measuring.processes import Usage, status_of, wait_for
from measuring.report import ratio
from measuring.servers import Pulse, start_xvfb
from measuring.show_tones import show_tones
from measuring.trace import Trace
from measuring.xkeys import Keys

RATE = 48000


def sleep_until(nanos):
    left = (nanos - time.monotonic_ns()) / 1e9
    if left > 0:
        time.sleep(left)


# --- The sound -------------------------------------------------------------------------------

# A silence in the middle of a tone, shorter than this, is a hole in the recording (holes of
# up to 24 ms were seen on a loaded machine); the fade's silences between its tones last
# 25.7 ms or more (15 tone steps, from a tone's end a step after a half tick to the next
# half tick), unless the playback is making up for a hole.
HOLE_MOST_SECONDS = 0.025
# A silence ends a stretch of tones when the stretch has sounded this close to the length of
# the tones it may be.
STRETCH_SLACK_SECONDS = 0.001
# Shorter than this, a level of 0 between +A and -A is an edge passing through the middle.
EDGE_SAMPLES = 6


def cut_holes(samples, levels, rate, stretches):
    """The recording without its holes: the moments where the sound server had nothing to
    play (an underrun of the client's stream) and played silence, then went on with the
    wave where it stood. A silence is a hole where the tones sounding before it, since the
    silence before them, have not yet sounded as long as any stretch of the show's tones
    may (`stretches`, in seconds). Returns (samples, levels, holes), the holes as (where in
    the recording, samples cut out), in order.

    After a hole the show's playback is behind the clock by the hole's length, and makes up
    for it in the next silence, which the recording then has that much shorter."""
    most = int(HOLE_MOST_SECONDS * rate)
    slack = STRETCH_SLACK_SECONDS * rate
    lengths = sorted(seconds * rate for seconds in stretches)
    holes = []
    sounded = 0  # samples sounded since the last silence between tones
    i = 0
    while i < len(levels):
        end = i
        while end < len(levels) and levels[end] == levels[i]:
            end += 1
        if levels[i] != 0 or end - i < EDGE_SAMPLES:
            sounded += end - i
        elif (sounded > 0 and end < len(levels) and end - i < most
              and not any(abs(sounded - length) <= slack for length in lengths)):
            holes.append((i, end - i))
        else:
            sounded = 0
        i = end
    if not holes:
        return samples, levels, holes
    kept_samples, kept_levels = array.array("h"), []
    start = 0
    for where, length in holes:
        kept_samples.extend(samples[start:where])
        kept_levels.extend(levels[start:where])
        start = where + length
    kept_samples.extend(samples[start:])
    kept_levels.extend(levels[start:])
    return kept_samples, kept_levels, holes


def find_tones(samples, rate, stretches=()):
    """The tones in a square-wave recording, and its holes (cut_holes, given the lengths of
    the stretches of tones the recording may hold): (start, end, frequency) in seconds and
    hertz, the start in the recording's time and the length as the tone sounded, without
    the holes in it.

    Each sample is taken as the nearest of the levels -A, 0, +A; a tone is a run of
    alternating levels between silences, split where the half period changes."""
    loud = sorted(abs(s) for s in samples[::7] if abs(s) > 1000)
    if not loud:
        return [], []
    amplitude = loud[len(loud) // 2]
    half = amplitude / 2
    levels = [1 if s > half else -1 if s < -half else 0 for s in samples]
    samples, levels, holes = cut_holes(samples, levels, rate, stretches)

    runs = []  # [level, first, last]
    for i, level in enumerate(levels):
        if runs and runs[-1][0] == level:
            runs[-1][2] = i
        else:
            runs.append([level, i, i])
    # A brief 0 between +A and -A is the edge passing through the middle, not silence.
    merged = []
    for run in runs:
        if (run[0] == 0 and run[2] - run[1] < EDGE_SAMPLES and merged and merged[-1][0] != 0):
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
    # Each start back in the recording's time: after the holes cut out before it.
    cut_before = [0]
    for _, length in holes:
        cut_before.append(cut_before[-1] + length)
    kept_at = [where - cut_before[n] for n, (where, _) in enumerate(holes)]

    def recorded(seconds):
        return seconds + cut_before[bisect.bisect_right(kept_at, seconds * rate)] / rate

    return [(recorded(start), recorded(start) + end - start, frequency) for start, end, frequency in tones], holes


def split_block(edges, rate):
    """Splits one sounding block's edges where the half period changes. One half period
    alone that differs, with the reference's before and after it, is where a hole was cut
    out of the wave (cut_holes), not a new tone."""
    halves = [b - a for a, b in zip(edges, edges[1:])]
    tones = []
    first = 0  # index of the first edge of the current tone
    reference = None

    def differs(h):
        return abs(h - reference) > 0.03 * reference

    for i, h in enumerate(halves):
        last = i == len(halves) - 1
        if reference is None:
            reference = h
            continue
        alone = not last and not differs(halves[i + 1])
        if differs(h) and not (last and h < reference) and not alone:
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
    mean = statistics.fmean(full) if full else 0.0
    frequency = rate / (2 * mean) if mean > 0 else 0.0  # a scrap of one edge has none
    return (start / rate, end / rate, frequency)


def stretches(wanted):
    """The show's tones in stretches of one part: [(part, index of the first, of the last)]."""
    out = []
    for i, (part, _, _) in enumerate(wanted):
        if out and out[-1][0] == part:
            out[-1][2] = i
        else:
            out.append([part, i, i])
    return [tuple(stretch) for stretch in out]


def tone_nanos(steps):
    return int(steps * STEP_SECONDS * 1e9)


def read_samples(path, skip_bytes=0):
    with open(path, "rb") as f:
        f.seek(skip_bytes)
        data = f.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def report_sound(samples, rate, wanted, source, quiet=False):
    """Prints the recorded tones against the expected ones (`wanted`: show_tones); returns
    (ok, tones found). `quiet`: one line only."""
    # A stretch of tones is one to three of them back to back, as the board's and the
    # farewell's are.
    steps = [tone_steps for _, _, tone_steps in wanted]
    stretch_lengths = {sum(steps[i:i + n]) * STEP_SECONDS for i in range(len(steps)) for n in (1, 2, 3)}
    found, holes = find_tones(samples, rate, stretch_lengths)
    hole_text = (f"; {len(holes)} holes in the recording (the server ran dry), {1000 * sum(n for _, n in holes) / rate:.1f} ms "
                 f"in all, left out" if holes else "")
    if quiet:
        ok = len(found) == len(wanted) and report_sound_groups(found, wanted, rate, lambda *_: None)
        print(f"    sound: {len(found)} tones found, {len(wanted)} expected; as expected: {'yes' if ok else 'NO'}"
              f"{hole_text}")
        return ok, found
    print(f"sound ({source}): {len(samples) / rate:.2f} s recorded at {rate} Hz, {len(found)} tones found, "
          f"{len(wanted)} expected; lengths and pitches in the recording's own time{hole_text}")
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
        lowest, highest = min(item[0] for item in items), max(item[0] for item in items)
        name = f"{part} {frequency} Hz" if part != "reveal" else f"reveal {lowest}..{highest} Hz"
        pitch_text = (f"{sounded_pitch(frequency):.2f}" if part != "reveal"
                      else f"{sounded_pitch(lowest):.2f}..{sounded_pitch(highest):.2f}")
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
            half = (clock_steps[i] // STEPS_PER_HALF_TICK) * STEPS_PER_HALF_TICK * STEP_SECONDS
        else:
            half = (since // HALF_TICK_SECONDS) * HALF_TICK_SECONDS
        offsets.append(since - half)
    return offsets


def report_tone_times(found, traced, rested, quiet=False, clock_steps=None, midnight=None):
    """Matches each recorded tone start to the trace's, after fitting the recording's clock to
    the wall clock; then, for the tones from silence, the recorded start against the clock's
    half tick; then the time from a tone's call to its sound where the device had rested.
    `found`: (start s, end s, Hz) in recording time; `traced`: (nanos, Hz, steps), the same
    tones in order; `rested`: nanos at which a tone was wanted while the device rested (the
    keys that start a fade there, Trace.keys_at_rest);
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
        return wait_for(lambda: (self.trace.presents() or [None])[0], 60, "a first frame", self.process)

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
    arrived = wait_for(lambda: next((k for k in program.trace.key_downs() if k > sent), None), 10,
                       "the key in the trace", program.process)
    shown = wait_for(lambda: next((p for p in program.trace.presents() if p >= arrived), None), 10,
                     "a frame after the key", program.process)
    return shown - arrived, shown - sent


def startups(programs, env, work, runs):
    """Each program's start-up in ms, exec to first present, the median of `runs` runs;
    `programs`: name -> (argv, trace variable). They start in turn, run after run, so that
    each meets the machine's load as the others do and their ratio holds under load."""
    times = {name: [] for name in programs}
    for _ in range(runs):
        for name, (argv, variable) in programs.items():
            program = Program(argv, env, work, name, variable)
            times[name].append((program.first_present() - program.spawned) / 1e6)
            program.stop()
    return {name: statistics.median(t) for name, t in times.items()}


def measure_floor(argv, env, work, name, runs, keys, xserver):
    """A floor's memory, CPU while it waits, and key latency; `runs` 0: only the CPU (for
    the floor that plays tones)."""
    figures = {}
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


def measure_mendrix(argv, env, work, runs, wanted, keys, xserver, name="mendrix"):
    """The show's figures over its boards; `wanted`: its tones (show_tones), by which the
    trace tells where the show is."""
    figures = {}
    program = Program(argv, env, work, name, "MENDRIX_TRACE")
    trace = program.trace
    pid = program.process.pid
    title = program.first_present()
    sleep_until(title + 500_000_000)
    figures["title"] = Usage(pid, xserver, 4.0)

    def tone(index, limit, what):
        """The trace's tone `index` (nanos, hertz, steps), once it is there."""
        return wait_for(lambda: len(trace.tones()) > index and trace.tones()[index], limit, what, program.process)

    parts = stretches(wanted)
    boards = [last for part, _, last in parts if part == "board"]
    fades = [(first, last) for part, first, last in parts if part == "reveal"]
    figures["keys"] = []
    for board, board_end in enumerate(boards, 1):
        second = tone(board_end, 60, f"board {board}")
        sleep_until(second[0] + tone_nanos(second[2]) + 500_000_000)
        if board == 1:
            figures["memory"] = status_of(pid)
            figures["board"] = Usage(pid, xserver, 4.0)
        figures["keys"].append(key_latency(keys, program, "Mendrix", "Escape" if board == len(boards) else "space"))
        if board == len(boards):
            break
        fade_start, fade_end = fades[board - 1]
        tone(fade_start + 2, 30, "the fade")
        if board == 1:
            figures["fade"] = Usage(pid, xserver, 3.0)
        last = tone(fade_end, 30, "the fade's end")
        if board == 1:
            sleep_until(last[0] + tone_nanos(last[2]) + 500_000_000)
            figures["pause"] = Usage(pid, xserver, 3.5)
    last = tone(len(wanted) - 1, 30, "the farewell's tones")
    sleep_until(last[0] + tone_nanos(last[2]) + 300_000_000)
    figures["farewell"] = Usage(pid, xserver, 2.0)
    figures["status"] = program.end()
    figures["trace"] = trace
    return figures


# --- The report ------------------------------------------------------------------------------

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


def measure_sound_system(sound, args, program, floor, wanted, work, display, keys, xvfb, log):
    """Every run with one sound system: (figures of each run, their medians, sound all right).
    `wanted`: the show's tones (show_tones)."""
    env = dict(os.environ, DISPLAY=display)
    env.pop("SDL_RENDER_DRIVER", None)
    pulse = None
    runs = []
    sound_ok = True
    rested = []
    half_ticks = []
    try:
        if sound == "pulse":
            pulse = Pulse(work, log, RATE)
            env.update(pulse.env, SDL_AUDIODRIVER="pulseaudio")
        else:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "floor-sound.raw"))
        for run in range(args.repeat):
            started = startups({"floor": ([floor], "FLOOR_TRACE"), "floor-full": ([floor, "--full"], "FLOOR_TRACE"),
                                "mendrix": ([program], "MENDRIX_TRACE")}, env, work, args.runs)
            bare = measure_floor([floor], env, work, "floor", args.runs, keys, xvfb.pid)
            full = measure_floor([floor, "--full"], env, work, "floor-full", args.runs, keys, xvfb.pid)
            tones = measure_floor([floor, "--full", "--tones"], env, work, "floor-tones", 0, keys, xvfb.pid)
            bare["startup"], full["startup"] = started["floor"], started["floor-full"]
            tones["startup"] = None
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
                m = measure_mendrix([program], run_env, work, args.runs, wanted, keys, xvfb.pid,
                                    f"mendrix-{sound}-{run + 1}")
                m["startup"] = started["mendrix"]
            finally:
                if recorder:
                    time.sleep(0.5)
                    recorder.terminate()
                    recorder.wait()
            print(f"[{sound}, run {run + 1} of {args.repeat}, load {os.getloadavg()[0]:.1f}] start-up "
                  f"{m['startup']:.0f} ms (floor+r+a {full['startup']:.0f} ms); fade: mendrix {m['fade'].text()}")
            print(f"    floor+r+a playing tones: {tones['idle'].text()}")
            print(f"    floor+r+a silent: {full['idle'].text()}")
            ok, found = report_sound(read_samples(sound_path), RATE, wanted,
                                     "PulseAudio null sink's monitor" if pulse else "SDL's disk driver",
                                     quiet=True)
            trace = m["trace"]
            latencies, offsets = report_tone_times(found, trace.tones(), trace.keys_at_rest(), quiet=True,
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
    parser.add_argument("--sim", default=os.path.join(here, "..", "build", "mendrix-sim"),
                        help="mendrix-sim, whose tone log gives the tones the show plays")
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
    sim = os.path.abspath(args.sim)
    for path in (program, floor, sim):
        if not os.access(path, os.X_OK):
            sys.exit(f"measure-sdl: no program at {path}: build it first")
    wanted = show_tones(sim, max(args.boards, 2))

    work = args.keep or tempfile.mkdtemp(prefix="mendrix-measure-")
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "servers.log"), "w")
    xvfb, display = start_xvfb(log)
    results = {}
    try:
        keys = Keys(display)
        for sound in sounds:
            results[sound] = measure_sound_system(sound, args, program, floor, wanted, work, display, keys, xvfb,
                                                  log)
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
        report_sound(read_samples(last["sound_path"]), RATE, wanted,
                     "PulseAudio null sink's monitor" if sound == "pulse" else "SDL's disk driver")
        trace = last["m"]["trace"]
        report_tone_times(last["found"], trace.tones(), trace.keys_at_rest(),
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
