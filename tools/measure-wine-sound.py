#!/usr/bin/env python3
"""Gaps in the sound of mendrix.exe under Wine, played in real time, and whose they are.

  tools/measure-wine-sound.py [--build build-windows] [--runs 3] [--linux build/mendrix]
                              [--floor-seconds 20] [--keep DIR]

The sound goes through SDL's WASAPI output and Wine's PulseAudio driver to a PulseAudio
server of the script's own with a null sink, held to short blocks as a sound card would be,
whose monitor is recorded (48000 Hz); the window is on a private Xvfb server, in a Wine
prefix of the script's own. Each run is the README's show: the board, a key, the reveal,
the next board, Escape, the farewell; keys are sent once the trace says the board's tones
are over. A gap is a silence of 5 ms or more inside a stretch of tones that the trace says
play back to back (also counted from 2 ms). For each gap the script tells how long after the
sound device was opened (the trace's "sound" and "sound again") it fell.

Two runs tell whose gaps they are: sdl_floor.exe --full --tones (bench/sdl_floor.c), whose
device stays open and plays a 57 ms tone every 110 ms, made the same way and played the same
way (gaps there are Wine's: nothing of the program's opens or closes anything); and, with
--linux, the Linux build on the same sink (SDL's PulseAudio output).
"""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from measuring.pc_timer import STEP_SECONDS
from measuring.processes import wait_for
from measuring.servers import Pulse, start_xvfb
from measuring.trace import Trace

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
RATE = 48000
GAP_SECONDS = 0.005
SMALL_GAP_SECONDS = 0.002
NEAR_OPENING_SECONDS = 0.6


def read_samples(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def silences(samples, shortest):
    """(start, end) in seconds of every stretch of silence of at least `shortest` seconds.
    A square wave sits at +A or -A; silence is near 0, and an edge passes 0 in a sample or two."""
    loud = sorted(abs(s) for s in samples[::7] if abs(s) > 1000)
    if not loud:
        return [], False
    half = loud[len(loud) // 2] / 2
    out = []
    start = None
    for i, s in enumerate(samples):
        quiet = -half < s < half
        if quiet and start is None:
            start = i
        elif not quiet and start is not None:
            if i - start >= shortest * RATE:
                out.append((start / RATE, i / RATE))
            start = None
    if start is not None:
        out.append((start / RATE, len(samples) / RATE))
    return out, True


def sounding(silent, total):
    """The stretches between the silences: (start, end) in seconds."""
    out = []
    at = 0.0
    for start, end in silent:
        if start > at:
            out.append((at, start))
        at = end
    if at < total:
        out.append((at, total))
    return out


def traced_stretches(trace):
    """The tones the show played back to back, as (start, end) in seconds of the trace's clock."""
    out = []
    for nanos, _, steps in trace.tones():
        start = nanos / 1e9
        end = start + steps * STEP_SECONDS
        # The trace tells when the show asked for a tone, a few milliseconds either way of
        # where it lies in the sound; the show's own pauses are 50 ms and more.
        if out and start <= out[-1][1] + 0.02:
            out[-1][1] = max(out[-1][1], end)
        else:
            out.append([start, end])
    return out


def gaps_in_show(samples, trace, shortest):
    """The silences of at least `shortest` inside the stretches the trace played, each as
    (length, seconds since the sound device was last opened); and the openings' count."""
    silent, heard = silences(samples, shortest)
    if not heard:
        return None, 0
    total = len(samples) / RATE
    onsets = [start for start, _ in sounding(silent, total)]
    openings = [nanos / 1e9 for nanos, kind, rest in trace.lines()
                if kind == "note" and (rest.startswith("sound driver=") or rest.startswith("sound again "))]
    stretches = traced_stretches(trace)
    if not stretches or not onsets:
        return None, len(openings)
    # The recording's clock against the trace's: from the first tone's start, then from each
    # stretch heard (the latency may change at an opening).
    local = onsets[0] - stretches[0][0]
    gaps = []
    for start, end in stretches:
        near = [o for o in onsets if abs(o - (start + local)) <= 0.04]
        if not near:
            # The whole stretch went unheard.
            gaps.append((end - start, start - max([o for o in openings if o <= start] or [start])))
            continue
        local = near[0] - start
        for silence_start, silence_end in silent:
            if near[0] < silence_start and silence_end < end + local - 0.002:
                at = silence_start - local
                opened = max([o for o in openings if o <= at] or [at])
                gaps.append((silence_end - silence_start, at - opened))
    return gaps, len(openings)


def gaps_in_floor(samples, shortest):
    """The floor plays 57 ms on, 53 ms off: a silence from `shortest` to 45 ms inside a tone,
    or of more than 60 ms (a tone missing), is a gap, with its time after the first tone
    (the device opened just before it); the first and last silences are its start and end."""
    silent, heard = silences(samples, shortest)
    if not heard:
        return None
    inner = silent[1:-1]
    return [(end - start, start - silent[0][1]) for start, end in inner
            if end - start < 0.045 or end - start > 0.060]


def key_when(trace, tones_of_165, then_rested=True):
    """Whether the board's second tone (165 steps) has sounded `tones_of_165` times and the
    device rested after it."""
    tones = [nanos for nanos, _, steps in trace.tones() if steps == 165]
    if len(tones) < tones_of_165:
        return False
    rests = trace.notes("sound resting")
    return not then_rested or any(rest > tones[tones_of_165 - 1] for rest in rests)


def window_of(env, title):
    found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env, capture_output=True, text=True)
    return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None


def play_show(argv, env, folder, pulse, name):
    """The README's show in a window, recorded: the recording's path and the trace."""
    trace_path = os.path.join(folder, name + "-trace.txt")
    recording = os.path.join(folder, name + ".raw")
    for path in (trace_path, recording):
        if os.path.exists(path):
            os.remove(path)
    recorder = pulse.record(recording)
    time.sleep(0.5)
    process = subprocess.Popen(argv, env=dict(env, MENDRIX_TRACE=trace_path), cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, name + ".log"), "w"))
    trace = Trace(trace_path)
    try:
        for board, key in ((1, "space"), (2, "Escape")):
            wait_for(lambda: key_when(trace, board), 90, f"board {board} waiting", process=process, interval=0.05)
            window = None
            wait_for(lambda: window_of(env, "Mendrix") is not None, 30, "the window", interval=0.1)
            window = window_of(env, "Mendrix")
            subprocess.run(["xdotool", "key", "--window", window, key], env=env, check=True)
        process.wait(60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        time.sleep(1.0)
        recorder.terminate()
        recorder.wait()
    return read_samples(recording), trace


def play_floor(argv, env, folder, pulse, seconds):
    recording = os.path.join(folder, "floor.raw")
    recorder = pulse.record(recording)
    time.sleep(0.5)
    process = subprocess.Popen(argv, env=env, cwd=folder, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(folder, "floor.log"), "w"))
    try:
        time.sleep(seconds)
    finally:
        process.kill()
        process.wait()
        time.sleep(0.5)
        recorder.terminate()
        recorder.wait()
    return read_samples(recording)


def describe(gaps, near=NEAR_OPENING_SECONDS):
    if gaps is None:
        return "nothing heard"
    if not gaps:
        return "0 gaps"
    lengths = ", ".join(f"{1000 * length:.1f}" for length, _ in gaps)
    close = sum(1 for _, after in gaps if 0 <= after <= near)
    return f"{len(gaps)} gaps ({lengths} ms), {close} of them within {near:g} s of the device's opening"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-windows")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--linux", help="the Linux build's mendrix, run the same way for comparison")
    parser.add_argument("--floor-seconds", type=float, default=20)
    parser.add_argument("--keep", help="keep the recordings and traces in this folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for program in ("mendrix.exe", "sdl_floor.exe"):
        if not os.path.exists(os.path.join(build, program)):
            sys.exit(f"{program} is missing: cmake --build --preset windows --target all sdl_floor")

    folder = args.keep or tempfile.mkdtemp(prefix="mendrix-wine-sound-")
    os.makedirs(folder, exist_ok=True)
    log = open(os.path.join(folder, "servers.log"), "w")
    xvfb = pulse = None
    prefix = os.path.join(folder, "prefix")
    try:
        for picture in ("Mendrix.bsv", "quackbye.bsv"):
            shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", picture), folder)
        xvfb, display = start_xvfb(log, "1288x1024")
        pulse = Pulse(folder, log, RATE)
        env = dict(pulse.env, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        for variable in ("SDL_AUDIODRIVER", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "MENDRIX_TRACE"):
            env.pop(variable, None)
        subprocess.run([WINE, "wineboot", "--init"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        time.sleep(5)  # the prefix's services settle

        print(f"Real-time recordings of a PulseAudio null sink's monitor ({RATE} Hz, 5 ms blocks);"
              f" a gap is a silence of {1000 * GAP_SECONDS:g} ms or more inside sound the trace plays back to back.")
        shows = [("mendrix.exe under Wine", [WINE, os.path.join(build, "mendrix.exe")], env)]
        if args.linux:
            shows.append(("Linux mendrix", [os.path.abspath(args.linux)], dict(env, SDL_AUDIODRIVER="pulseaudio")))
        for title, argv, show_env in shows:
            for run in range(args.runs):
                samples, trace = play_show(argv, show_env, folder, pulse, f"show-{len(title)}-{run}")
                gaps, openings = gaps_in_show(samples, trace, GAP_SECONDS)
                small, _ = gaps_in_show(samples, trace, SMALL_GAP_SECONDS)
                print(f"{title}, run {run + 1}: device opened {openings} times; {describe(gaps)};"
                      f" from {1000 * SMALL_GAP_SECONDS:g} ms: {len(small) if small is not None else '-'}")
        floor = [WINE, os.path.join(build, "sdl_floor.exe"), "--full", "--tones"]
        for run in range(args.runs):
            samples = play_floor(floor, env, folder, pulse, args.floor_seconds)
            gaps = gaps_in_floor(samples, GAP_SECONDS)
            small = gaps_in_floor(samples, SMALL_GAP_SECONDS)
            print(f"sdl_floor.exe --full --tones under Wine (device open throughout, {args.floor_seconds:g} s),"
                  f" run {run + 1}: {describe(gaps)}; from {1000 * SMALL_GAP_SECONDS:g} ms:"
                  f" {len(small) if small is not None else '-'}; seconds after the first tone:"
                  f" {', '.join(f'{after:.2f}' for _, after in gaps or [])}")
    finally:
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=prefix), stderr=subprocess.DEVNULL)
        if pulse:
            pulse.stop()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
