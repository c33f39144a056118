#!/usr/bin/env python3
"""Measures the real program, build/mendrix, in a window on its own Xvfb server.

Runs the show with SDL's disk audio driver and a trace (MENDRIX_TRACE), drives it with keys
through xdotool, and prints:
  - start-up time: from starting the process to its first frame on the display;
  - CPU use (% of one core) at the board waiting for a key, and during the fade;
  - key-to-present latency (median, worst) from the trace;
  - peak memory (VmHWM);
  - each tone of the recorded sound (raw S16 mono) against the figures the show should play.

Needs Xvfb and xdotool (scripts/install-deps.sh test). Python's standard library only.

  tools/measure-sdl.py [--program build/mendrix] [--boards 4] [--keep DIR]
"""

import argparse
import array
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIMER_HZ = 1193182
STEP_SECONDS = 2048 / TIMER_HZ


def sounded_pitch(frequency):
    return TIMER_HZ / (1193180 // frequency)


# --- The X server and the program ----------------------------------------------------------

def start_xvfb(log):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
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


def peak_memory_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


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

    def presents(self):
        return [nanos for nanos, kind, _ in self.lines() if kind == "present"]

    def key_downs(self):
        return [nanos for nanos, kind, rest in self.lines() if kind == "key" and rest.startswith("down")]


def wait_until(condition, limit, what, process):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        if process.poll() is not None:
            sys.exit(f"measure-sdl: the program ended (status {process.returncode}) "
                     f"while waiting for {what}")
        time.sleep(0.02)
    sys.exit(f"measure-sdl: no {what} within {limit} s")


def cpu_percent_over(pid, seconds):
    """(% of one core in all, [(thread name, %, runs per second)] of the busier threads)."""
    before, start = thread_times(pid), time.monotonic_ns()
    time.sleep(seconds)
    after, end = thread_times(pid), time.monotonic_ns()
    if before is None or after is None:
        return None, []
    span = end - start
    total = 0.0
    threads = []
    for task, (name, nanos, runs) in after.items():
        old_nanos, old_runs = before.get(task, (name, 0, 0))[1:]
        share = 100.0 * (nanos - old_nanos) / span
        total += share
        if share >= 0.05:
            threads.append((name, share, (runs - old_runs) * 1e9 / span))
    threads.sort(key=lambda t: -t[1])
    return total, threads


def cpu_text(figures, seconds):
    total, threads = figures
    parts = ", ".join(f"{name} {share:.2f} % waking {rate:.0f}/s" for name, share, rate in threads)
    return f"{total:.2f} % of one core over {seconds:.0f} s ({parts})"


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


def report_sound(path, rate, reveals, wall_seconds):
    with open(path, "rb") as f:
        samples = array.array("h")
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    found = find_tones(samples, rate)
    wanted = expected_tones(reveals)
    print(f"sound: {len(samples) / rate:.2f} s recorded at {rate} Hz in {wall_seconds:.2f} s of wall "
          f"time, {len(found)} tones found, {len(wanted)} expected")
    print("  (the disk driver paces itself with whole-millisecond sleeps, so its recording runs "
          "a little faster or slower than the wall clock; the lengths and pitches below are "
          "in the recording's own time)")
    if len(found) != len(wanted):
        print("  the tones found do not match the tones expected one for one:")
        for start, end, frequency in found[:20]:
            print(f"    at {start:8.3f} s  {frequency:8.2f} Hz  {1000 * (end - start):7.1f} ms")
        return False
    groups = {}
    for (part, frequency, steps), (start, end, measured) in zip(wanted, found):
        groups.setdefault((part, frequency if part != "reveal" else 0, steps), []).append(
            (frequency, measured, end - start, start))
    print(f"  {'tone':<22} {'n':>3}  {'length ms: expected':>20} {'measured':>17}  "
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
        print(f"  {name:<22} {len(items):>3}  {steps:>4} steps {1000 * length:7.1f}   "
              f"{1000 * min(lengths):7.1f}..{1000 * max(lengths):7.1f}  {pitch_text:>19} "
              f"{worst_pitch:+10.2f}")
        # Edges fall on the wave's own half periods, so a length is good to about one.
        slack = 1.0 / (2 * sounded_pitch(min(item[0] for item in items))) + 2 / rate
        if max(abs(x - length) for x in lengths) > slack or abs(worst_pitch) > 0.5:
            ok = False
    gaps = [found[i + 1][0] - found[i][0] for i, w in enumerate(wanted[:-1])
            if w[0] == "reveal" and wanted[i + 1][0] == "reveal"]
    if gaps:
        print(f"  reveal tones start every {1000 * statistics.median(gaps):.1f} ms of the recording "
              f"(median; {1000 * min(gaps):.1f}..{1000 * max(gaps):.1f})")
    print(f"  all tones within one half period of their length and 0.5 Hz of their pitch: "
          f"{'yes' if ok else 'NO'}")
    return ok


# --- The run ---------------------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "mendrix"))
    parser.add_argument("--boards", type=int, default=4,
                        help="boards to play (the last one is left with Escape)")
    parser.add_argument("--keep", help="keep the trace, sound and logs in this directory")
    args = parser.parse_args()
    boards = max(args.boards, 1)
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"measure-sdl: {tool} is needed (scripts/install-deps.sh test)")
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"measure-sdl: no program at {program}: build it first")

    work = args.keep or tempfile.mkdtemp(prefix="mendrix-measure-")
    os.makedirs(work, exist_ok=True)
    trace_path = os.path.join(work, "trace.txt")
    sound_path = os.path.join(work, "sound.raw")
    xvfb_log = open(os.path.join(work, "xvfb.log"), "w")
    xvfb, display = start_xvfb(xvfb_log)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound_path,
               MENDRIX_TRACE=trace_path)
    trace = Trace(trace_path)
    output = open(os.path.join(work, "output.txt"), "w")
    process = None
    try:
        spawned = time.monotonic_ns()
        process = subprocess.Popen([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=output)
        first_present = wait_until(lambda: (trace.presents() or [None])[0], 60, "first frame",
                                   process)
        startup_ms = (first_present - spawned) / 1e6

        def press(key):
            for command in (["search", "--name", "^Mendrix$", "windowfocus"], ["key", key]):
                subprocess.run(["xdotool"] + command, env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def tones_of(steps):
            return [t for t in trace.tones() if t[2] == steps]

        def board_ready(n):
            # The n-th board's second tone has started: a little after its end, the board
            # waits for a key.
            second = tones_of(165)
            return second[n - 1][0] if len(second) >= n else None

        board_cpu = fade_cpu = None
        latencies = []
        for board in range(1, boards + 1):
            second_tone = wait_until(lambda: board_ready(board), 60, f"board {board}", process)
            wait_until(lambda: time.monotonic_ns() > second_tone + 400_000_000, 5, "the tone's end",
                       process)
            if board == 1:
                board_cpu = cpu_percent_over(process.pid, 8.0)
            press_key = "Escape" if board == boards else "space"
            sent = time.monotonic_ns()
            press(press_key)
            key = wait_until(lambda: next((k for k in trace.key_downs() if k > sent), None), 10,
                             "the key in the trace", process)
            shown = wait_until(lambda: next((p for p in trace.presents() if p >= key), None), 10,
                               "a frame after the key", process)
            latencies.append((shown - key, shown - sent))
            if board == boards:
                break
            # The fade: 64 tones of 33 steps, one every tenth of a second.
            reveal_tones = 64 * board
            wait_until(lambda: len(tones_of(33)) >= reveal_tones - 63 + 3, 30, "the fade", process)
            if board == 1:
                fade_cpu = cpu_percent_over(process.pid, 5.0)
            wait_until(lambda: len(tones_of(33)) >= reveal_tones, 30, "the fade's end", process)

        peak_kib = None
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            peak_kib = peak_memory_kib(process.pid) or peak_kib
            time.sleep(0.05)
        status = process.wait(timeout=10)
        ended = time.monotonic_ns()
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        xvfb.terminate()
        xvfb.wait()

    rate = 48000
    sound_started = spawned
    for nanos, kind, rest in trace.lines():
        if kind == "note" and rest.startswith("sound "):
            fields = dict(item.split("=") for item in rest.split()[1:] if "=" in item)
            rate = int(fields.get("rate", rate))
            sound_started = nanos

    def ms(nanos):
        return nanos / 1e6

    print(f"program: {program}")
    print(f"exit status: {status}")
    print(f"start-up to first frame: {startup_ms:.0f} ms")
    print(f"CPU at the board, waiting for a key: {cpu_text(board_cpu, 8)}")
    if fade_cpu is not None:
        print(f"CPU during the fade: {cpu_text(fade_cpu, 5)}")
    print("  (a plain busy loop: 100 %)")
    inside = [a for a, _ in latencies]
    outside = [b for _, b in latencies]
    print(f"key to frame on the display, {len(latencies)} keys: median {ms(statistics.median(inside)):.1f} ms, "
          f"worst {ms(max(inside)):.1f} ms (from the key's arrival in the program)")
    print(f"  from sending the key with xdotool: median {ms(statistics.median(outside)):.1f} ms, "
          f"worst {ms(max(outside)):.1f} ms")
    if peak_kib is not None:
        print(f"peak memory (VmHWM): {peak_kib / 1024:.1f} MiB")
    sound_ok = report_sound(sound_path, rate, boards - 1, (ended - sound_started) / 1e9)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"kept in {work}")
    return 0 if status == 0 and sound_ok else 1


if __name__ == "__main__":
    sys.exit(main())
