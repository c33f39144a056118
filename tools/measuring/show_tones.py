"""The show's tones as mendrix-sim plays them (its --tones log), each with the part of the
show it belongs to: "board", "reveal" (the fade after a key at a board) or "farewell"
(after Escape)."""

import os
import subprocess
import sys
import tempfile

# Seconds of virtual time from the start to the first board's key, and between one board's
# key and the next's: time enough for the title's pause, and for a fade with its pause.
FIRST_KEY_SECONDS = 7.0
TURN_SECONDS = 15.0
# The fade's tones come a tenth of a second or so apart; its pause is five seconds.
LONGEST_FADE_GAP_SECONDS = 1.0


def read_tone_log(path):
    """(seconds, hertz, steps) of each line of a --tones log."""
    with open(path) as f:
        return [(float(t), int(hz), int(steps)) for t, hz, steps in (line.split() for line in f)]


def run_for_tones(sim, keys, start=None):
    """mendrix-sim run beside its pictures with `keys` ((seconds, key) pressed) from `start`
    (a time of day, or its default): its tone log."""
    script = ",".join(f"{at:g}:{key}" for at, key in keys)
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "tones.txt")
        argv = [sim, "--keys", script, "--tones", log] + (["--start", start] if start else [])
        run = subprocess.run(argv, cwd=os.path.dirname(os.path.abspath(sim)), capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{' '.join(argv)} ended with status {run.returncode}: {run.stderr}")
        return read_tone_log(log)


def parts_of(log, keys):
    """Each tone of `log` as (part, seconds, hertz, steps). `keys`: (seconds, key) of the
    keys pressed at boards, in order: the tones after a key other than Escape are the fade's
    until its pause, those after Escape the farewell's, all others a board's."""
    out = []
    for seconds, hertz, steps in log:
        pressed = [(at, key) for at, key in keys if at <= seconds]
        previous = out[-1] if out else None
        if not pressed:
            part = "board"
        elif pressed[-1][1] == "Escape":
            part = "farewell"
        elif previous and previous[0] == "board" and previous[1] >= pressed[-1][0]:
            part = "board"  # the next board's, after the fade and its pause
        elif previous and previous[0] == "reveal" and seconds - previous[1] > LONGEST_FADE_GAP_SECONDS:
            part = "board"
        else:
            part = "reveal"
        out.append((part, seconds, hertz, steps))
    return out


def show_tones(sim, boards):
    """The tones of a show of `boards` boards, each but the last left with a key for the
    reveal and the last with Escape: [(part, hertz, steps)] in the order they sound."""
    keys = [(FIRST_KEY_SECONDS + TURN_SECONDS * board, "space" if board < boards - 1 else "Escape")
            for board in range(boards)]
    log = run_for_tones(sim, keys)
    return [(part, hertz, steps) for part, _, hertz, steps in parts_of(log, keys)]
