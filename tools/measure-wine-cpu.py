#!/usr/bin/env python3
"""Sets mendrix.exe at the board against a bare SDL2 window built the same way, under Wine.

  tools/measure-wine-cpu.py [--build build-windows] [--seconds 20] [--repeat 3]

Both programs come from the windows preset's build (`cmake --build --preset windows
--target sdl_floor` makes the floor, bench/sdl_floor.c). Everything runs on a private
Xvfb server and in a Wine prefix of the script's own; the sound goes to ALSA's null device
(an .asoundrc in a scratch HOME), through SDL's WASAPI output as on Windows. One program
runs at a time: mendrix.exe until its board waits for a key with the sound device rested,
sdl_floor.exe once its window is shown; the pointer is moved over the window and then
left there, or taken out of it (each program is measured both ways: with the pointer over
a window, Wine looks at the pointer every 400 ms for as long as SDL tracks it, which
Windows itself does without waking anyone); then for --seconds the script reads the CPU
time of the program's process, of the wineserver and of the X server. It prints each
figure for both and their ratio (the median of --repeat runs).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from measuring.processes import context_switches, cpu_seconds, pids_named, wait_for
from measuring.report import ratio
from measuring.servers import start_xvfb
from measuring.trace import Trace

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def window_shown(env, title):
    return subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env,
                          capture_output=True).returncode == 0


def measure(program, env, folder, seconds, xvfb_pid, pointer):
    """CPU of the program, the wineserver and the X server over `seconds`, in % of a core."""
    name = os.path.basename(program)
    trace = os.path.join(folder, "trace.txt")
    if os.path.exists(trace):
        os.remove(trace)
    run_env = dict(env, MENDRIX_TRACE=trace)
    process = subprocess.Popen([WINE, program], env=run_env, cwd=folder, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(folder, name + ".log"), "w"))
    try:
        if name.startswith("mendrix"):
            # The board's tones are the show's first, back to back: the sound device rests
            # only once they are over.
            def board_rested():
                tones, rests = Trace(trace).tones(), Trace(trace).notes("sound resting")
                return bool(tones) and any(rest > tones[-1][0] for rest in rests)
            wait_for(board_rested, 60, "the board waiting with the sound device rested", interval=0.1)
        else:
            wait_for(lambda: window_shown(env, "Floor"), 60, "the floor's window", interval=0.1)
        # The pointer moved over the window, then left there or taken out of it.
        subprocess.run(["xdotool", "mousemove", "600", "500", "mousemove", "640", "512"], env=env, check=True)
        if pointer == "outside":
            time.sleep(0.5)
            subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=True)
        time.sleep(2)  # the last of the start-up settles
        server = pids_named("wineserver")
        before = (cpu_seconds(process.pid), sum(cpu_seconds(p) for p in server), cpu_seconds(xvfb_pid))
        switches = context_switches(process.pid)
        time.sleep(seconds)
        after = (cpu_seconds(process.pid), sum(cpu_seconds(p) for p in server), cpu_seconds(xvfb_pid))
        switches = context_switches(process.pid) - switches
        if process.poll() is not None:
            sys.exit(f"{name} ended while measured")
        return [100 * (b - a) / seconds for a, b in zip(before, after)] + [switches / seconds]
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-windows")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    programs = [os.path.abspath(os.path.join(args.build, p)) for p in ("mendrix.exe", "sdl_floor.exe")]
    for program in programs:
        if not os.path.exists(program):
            sys.exit(f"{program} is missing: cmake --build --preset windows --target sdl_floor")

    folder = tempfile.mkdtemp(prefix="mendrix-wine-cpu-")
    xvfb = None
    try:
        home = os.path.join(folder, "home")
        os.makedirs(home)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type null }\n')
        for picture in ("Mendrix.bsv", "quackbye.bsv"):
            shutil.copy(os.path.join(args.build, picture), folder)
        xvfb, display = start_xvfb(open(os.path.join(folder, "xvfb.log"), "w"), "1288x1024")
        env = dict(os.environ, DISPLAY=display, HOME=home, WINEPREFIX=os.path.join(folder, "prefix"),
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        for variable in ("SDL_AUDIODRIVER", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "MENDRIX_TRACE"):
            env.pop(variable, None)
        subprocess.run([WINE, "wineboot", "--init"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        time.sleep(5)  # the prefix's services settle
        names = ["process CPU (%)", "wineserver CPU (%)", "X server CPU (%)", "process wake-ups per second"]
        print(f"Under Wine ({args.repeat} runs of {args.seconds:g} s each, medians):")
        print("| figure | mendrix.exe at the board | sdl_floor.exe | ratio |")
        print("|---|---|---|---|")
        for pointer in ("outside", "inside"):
            runs = {program: [] for program in programs}
            for repeat in range(args.repeat):
                # Each first in turn, so that the prefix's own settling weighs on neither.
                for program in programs if repeat % 2 == 0 else reversed(programs):
                    runs[program].append(measure(program, env, folder, args.seconds, xvfb.pid, pointer))
            rows = [(name, [run[i] for run in runs[programs[0]]], [run[i] for run in runs[programs[1]]])
                    for i, name in enumerate(names)]
            rows.append(("CPU of all three (%)", [sum(run[:3]) for run in runs[programs[0]]],
                         [sum(run[:3]) for run in runs[programs[1]]]))
            for name, show_runs, floor_runs in rows:
                show = statistics.median(show_runs)
                floor = statistics.median(floor_runs)
                print(f"| pointer {pointer} the window: {name} | {show:.2f} | {floor:.2f} | {ratio(show, floor)} |")
    finally:
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(folder, "prefix")),
                       stderr=subprocess.DEVNULL)
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
