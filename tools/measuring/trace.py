"""The trace a program writes where MENDRIX_TRACE names: one line per event, its steady time
in nanoseconds, its kind, and its fields."""


def fields_of(rest):
    return dict(item.split("=", 1) for item in rest.split())


class Trace:
    def __init__(self, path):
        self.path = path

    def lines(self):
        """(nanos, kind, rest) for every line, in time order."""
        out = []
        try:
            with open(self.path) as f:
                for line in f:
                    parts = line.rstrip("\r\n").split(" ", 2)
                    if len(parts) >= 2 and parts[0].isdigit():
                        out.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))
        except OSError:
            pass
        out.sort(key=lambda item: item[0])
        return out

    def tones(self):
        """(nanos, hertz, steps) of each tone."""
        result = []
        for nanos, kind, rest in self.lines():
            if kind == "tone":
                fields = fields_of(rest)
                result.append((nanos, int(fields["frequency"]), int(fields["steps"])))
        return result

    def clock_steps(self):
        """Each tone's start on the show's clock, in tone steps since its midnight (None
        where the trace does not tell)."""
        result = []
        for _, kind, rest in self.lines():
            if kind == "tone":
                fields = fields_of(rest)
                result.append(32 * int(fields["tick"]) + int(fields["step"]) if "tick" in fields else None)
        return result

    def clock_midnight(self):
        """The steady time of the clock's tick 0, in nanoseconds, or None."""
        for _, kind, rest in self.lines():
            if kind == "note" and rest.startswith("clock midnight="):
                return int(rest.split("=")[1])
        return None

    def presents(self):
        return [nanos for nanos, kind, _ in self.lines() if kind == "present"]

    def key_downs(self):
        return [nanos for nanos, kind, rest in self.lines() if kind == "key" and rest.startswith("down")]

    def notes(self, start):
        return [nanos for nanos, kind, rest in self.lines() if kind == "note" and rest.startswith(start)]

    def keys_at_rest(self):
        """The first key down after each time the sound device went to rest, while it still
        rested: the fade's first tone is called at such a key, and has to wait for the device
        to open again. (A device opened again ahead of a pause's end waits for no tone.)"""
        resting = self.notes("sound resting")
        opened = self.notes("sound again")
        keys = []
        for rest in resting:
            reopened = min((nanos for nanos in opened if nanos > rest), default=None)
            key = min((nanos for nanos in self.key_downs() if nanos > rest), default=None)
            if key is not None and (reopened is None or key <= reopened):
                keys.append(key)
        return keys
