#!/usr/bin/env python3
"""Measures the show's clock on mendrix-sim over 100 start times a hundredth apart, from
the tone log: the pause after a fade (from the last fade tone to the next board's first
tone, in clock ticks) and the shortest fade step across midnight (between successive
fade tones, leaving out the first step, which begins at the key press). Prints the figures; exits 1 if mendrix-sim cannot be run.

usage: tools/measure-sim-timing.py [build/mendrix-sim]
"""
import os
import sys

from measuring.pc_timer import TICK_SECONDS
from measuring.show_tones import parts_of, run_for_tones


def fade_tones(log, keys):
    """The start times of the fade's tones, and the start of the next board's first tone."""
    parts = parts_of(log, keys)
    fade = [seconds for part, seconds, _, _ in parts if part == "reveal"]
    if not fade:
        sys.exit("no fade in the tone log")
    board = next((seconds for part, seconds, _, _ in parts if part == "board" and seconds > fade[-1]), None)
    return fade, board


def main():
    sim = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/mendrix-sim")
    gaps = []
    keys = [(6.0, "space"), (30.0, "Escape")]
    for hh in range(100):
        fade, board = fade_tones(run_for_tones(sim, keys, f"12:00:00.{hh:02d}"), keys)
        gaps.append((board - fade[-1]) / TICK_SECONDS)
    fractions = [g - round(g) for g in gaps]
    print("pause after the fade, started at 12:00:00.00 to 12:00:00.99:")
    print(f"  last fade tone to next board tone: {min(gaps):.3f} to {max(gaps):.3f} ticks")
    print(f"  off whole ticks by {min(fractions):+.3f} to {max(fractions):+.3f} ticks "
          f"(spread {max(fractions) - min(fractions):.3f})")

    short = 0
    shortest = []
    keys = [(6.0, "space"), (40.0, "Escape")]
    for hh in range(100):
        fade, _ = fade_tones(run_for_tones(sim, keys, f"23:59:50.{hh:02d}"), keys)
        # The first step begins at the key press, anywhere within a tick; the others
        # begin as a tick begins.
        steps = [(b - a) * 1000 for a, b in zip(fade[1:], fade[2:])]
        shortest.append(min(steps))
        short += min(steps) < 100
    print("fade across midnight, started at 23:59:50.00 to 23:59:50.99:")
    print(f"  shortest step {min(shortest):.1f} ms; runs with a step under 100 ms: {short} of 100")


if __name__ == "__main__":
    main()
