"""What a process costs, read off /proc: CPU time, threads and their wake-ups, memory; and
waiting for a condition while a process runs."""

import os
import statistics
import sys
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system CPU of a process (all its threads), in seconds; 0 when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except OSError:
        return 0.0


def context_switches(pid):
    """Context switches of all the process's threads so far."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
    except OSError:
        pass
    return total


def pids_named(name):
    """The processes whose command line holds `name`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if name.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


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


def wait_for(condition, limit, what, process=None, interval=0.01):
    """The first true value of `condition()` within `limit` seconds; the script ends when
    none comes, or when `process` ends first."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            sys.exit(f"the program ended (status {process.returncode}) while waiting for {what}")
        time.sleep(interval)
    sys.exit(f"no {what} within {limit} s")
