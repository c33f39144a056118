#!/usr/bin/env python3
"""Writes the seed corpora of the key-script and command-line fuzz targets.

    fuzz/make-command-line-corpus.py

Each seed is a file in fuzz/corpus-<target>/: a key script as it is, a command line as its
arguments joined by NUL bytes. The seeds are the README's examples and the lines that
once made a tool fail, so that every run replays them.
"""
import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

KEY_SCRIPTS = [
    "6.0:space,20.5:Escape",
    "6.0:space,20.5:Escape,7:shift+Tab,8:ctrl+c,9-12.5:a",
    "1:F2147483648",
    "1:F99999999999999999999",
    "1:Keypad +",
    "1:plus",
    "1:shift+Keypad +",
    "1:comma,2:Keypad comma,3:Keypad 5,4:Return,5:F1,6:Up",
    "1:Left Shift,2:Right GUI,3:Application,4:F13,5:Mute",
    "1e400:space",
    "nan:space",
    "0-10000000:a",
    "5-4:a",
    "1:altgr+ctrl+alt+shift+Page Up",
    ",,,1:",
]

SIM_LINES = [
    ["--keys", "6.0:space,20.5:Escape", "--shot", "3:board.png", "--shot", "12:reveal.png",
     "--tones", "tones.txt", "--wav", "show.wav"],
    ["--keys", "1:F2147483648"],
    ["--until=30"],
    ["--until", "10000", "--wav", "w.wav"],
    ["--until", "44800", "--wav", "big.wav"],
    ["--keys", "6.0:space,20.5:Escape", "--video", "show.mp4"],
    ["--video", "show.MKV", "--video=show.webm"],
    ["--video", ".mkv"],
    ["--until", "5", "--wav", "/dev/full"],
    ["--wav", "/nonexistent/x.wav"],
    ["--redirected", "--shot", "1:x.png"],
    ["--until", "5", "--shot", "9:x.png"],
    ["--start", "23:59:59.99", "--keys", "1:Keypad +"],
    ["--start", "25:00:00"],
    ["--shot", "3:board.jpg"],
    ["--help"],
    ["--version=1"],
    ["--volume", "50", "--wav", "half.wav"],
    ["--volume=0", "--keys", "6.0:space", "--wav", "w.wav"],
    ["--volume", "100.0"],
    ["--volume", " 50"],
    ["--volume", ""],
]

# mendrix's seeds begin with the values of MENDRIX_SCALING and MENDRIX_VOLUME ("" when
# not set).
MENDRIX_LINES = [
    ["", "", "--scaling", "integer"],
    ["", "", "--scaling=sharp"],
    ["integer", ""],
    ["integer", "", "--scaling", "sharp"],
    ["Integer", ""],
    ["", "", "--scaling"],
    ["", "", "--scaling", ""],
    ["", "", "--scaling", "integer", "extra"],
    ["", "", "--help", "--scaling", "nonsense"],
    ["", "", "--version=1"],
    ["", "", "-"],
    ["", ""],
    ["", "", "--volume", "50"],
    ["", "", "--volume=0"],
    ["", "", "--volume", "100", "--scaling", "integer"],
    ["", "", "--volume", "101"],
    ["", "", "--volume", "-5"],
    ["", "", "--volume", "50%"],
    ["", "", "--volume", "0050"],
    ["", "", "--volume", "99999999999999999999"],
    ["", "", "--volume"],
    ["", "30"],
    ["", "loud", "--volume", "40"],
    ["", "200"],
]

PICTURE_LINES = [
    ["from-png", "my-title.png", "Mendrix.bsv", "--fit", "title", "--pin", "0=000000", "--pin", "13=FFFF55"],
    ["info", "Mendrix.bsv"],
    ["to-png", "quackbye.bsv", "look.png"],
    ["info", "."],
    ["to-png", ".", "x.png"],
    ["info", "/dev/zero"],
    ["to-png", "/dev/full", "out.png"],
    ["from-png", "huge.png", "out.bsv", "--fit=farewell", "--no-dither"],
    ["info", "quackbye.bsv", "--as", "farewell", "--title", "Mendrix.bsv"],
    ["from-png", "a.png", "b.bsv", "--pin", "16=000000"],
    ["from-png", "a.png", "b.bsv", "--pin", "99999999999999999999=#FFFFFF"],
    ["--help"],
    [],
]


def write(target, seeds):
    folder = os.path.join(HERE, "corpus-" + target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for seed in seeds:
        data = seed.encode() if isinstance(seed, str) else b"\0".join(a.encode() for a in seed)
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


write("key_script_fuzz", KEY_SCRIPTS)
write("mendrix_command_line_fuzz", MENDRIX_LINES)
write("sim_command_line_fuzz", SIM_LINES)
write("picture_command_line_fuzz", PICTURE_LINES)
