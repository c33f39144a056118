#!/usr/bin/env python3
"""Measures the show's clock on mendrix-sim over 100 start times a hundredth apart, from
the tone log: the pause after a fade (from the last fade tone to the next board's first
tone, in clock ticks) and the shortest fade step across midnight (between successive
fade tones, leaving out the first step, which begins at the key press). Prints the figures; exits 1 if mendrix-sim cannot be run.

usage: tools/measure-sim-timing.py [build/mendrix-sim]
"""
import os
import subprocess
import sys
import tempfile

TICK = 65536 / 1193182  # seconds
FADE = [600 + 2 * d for d in range(64)]


def tones(sim, start, keys):
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "tones.txt")
        run = subprocess.run([sim, "--start", start, "--keys", keys, "--tones", log],
                             cwd=os.path.dirname(os.path.abspath(sim)), capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{sim} --start {start} ended with status {run.returncode}: {run.stderr}")
        with open(log) as f:
            return [(float(t), int(hz)) for t, hz, _ in (line.split() for line in f)]


def fade_tones(log):
    """The start times of the first complete run of the 64 fade tones."""
    for i in range(len(log) - 63):
        if [hz for _, hz in log[i:i + 64]] == FADE:
            return [t for t, _ in log[i:i + 64]], i + 64
    sys.exit("no complete fade in the tone log")


def main():
    sim = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/mendrix-sim")
    gaps = []
    for hh in range(100):
        log = tones(sim, f"12:00:00.{hh:02d}", "6.0:space,30:Escape")
        fade, after = fade_tones(log)
        board = next(t for t, hz in log[after:] if hz == 700)
        gaps.append((board - fade[-1]) / TICK)
    fractions = [g - round(g) for g in gaps]
    print("pause after the fade, started at 12:00:00.00 to 12:00:00.99:")
    print(f"  last fade tone to next board tone: {min(gaps):.3f} to {max(gaps):.3f} ticks")
    print(f"  off whole ticks by {min(fractions):+.3f} to {max(fractions):+.3f} ticks "
          f"(spread {max(fractions) - min(fractions):.3f})")

    short = 0
    shortest = []
    for hh in range(100):
        fade, _ = fade_tones(tones(sim, f"23:59:50.{hh:02d}", "6.0:space,40:Escape"))
        # The first step begins at the key press, anywhere within a tick; the others
        # begin as a tick begins.
        steps = [(b - a) * 1000 for a, b in zip(fade[1:], fade[2:])]
        shortest.append(min(steps))
        short += min(steps) < 100
    print("fade across midnight, started at 23:59:50.00 to 23:59:50.99:")
    print(f"  shortest step {min(shortest):.1f} ms; runs with a step under 100 ms: {short} of 100")


if __name__ == "__main__":
    main()
