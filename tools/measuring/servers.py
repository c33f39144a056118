"""Servers of a measuring run's own: an X server on a free display, a window manager on it,
and a PulseAudio server with one null sink whose monitor can be recorded."""

import os
import select
import subprocess
import sys
import time


def start_xvfb(log, size="1600x1067"):
    """An Xvfb server on a display it picks itself (-displayfd), and the display's name;
    its output goes to `log`."""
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
        xvfb.wait()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + text.decode().strip()


def start_openbox(display, log):
    """Openbox on `display`, once it has taken the screen (it owns the selection WM_S0)."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                          stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        owner = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        if "window id" in owner:
            return wm
        if wm.poll() is not None:
            break
        time.sleep(0.05)
    wm.kill()
    wm.wait()
    sys.exit("openbox did not start")


class Pulse:
    """A PulseAudio server of our own with one null sink, and a recording of its monitor."""

    def __init__(self, work, log, rate):
        self.rate = rate
        self.runtime = os.path.join(work, "pulse")
        os.makedirs(self.runtime, exist_ok=True)
        self.env = dict(os.environ, HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime,
                        PULSE_RUNTIME_PATH=self.runtime, PULSE_SERVER="unix:" + os.path.join(self.runtime, "native"))
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-native-protocol-unix", "-L",
             f"module-null-sink sink_name=measure rate={rate} channels=1 norewinds=1", "--log-target=stderr"],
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
        sys.exit("pulseaudio did not start")

    def record(self, path):
        # A short latency asked of the monitor holds the null sink to short blocks, as a sound
        # card's timing would; left to itself it works in blocks of up to two seconds, and a
        # stream that starts or drains then waits for the block to end. The sink does not
        # rewind (norewinds=1): a stream that joins would otherwise have the monitor record
        # the rewound stretch twice.
        return subprocess.Popen(["parec", "-d", "measure.monitor", "--format=s16le", f"--rate={self.rate}",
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
