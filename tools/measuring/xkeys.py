"""Keys sent through XTest from the measuring process itself, and the windows found by name."""

import time


class Keys:
    def __init__(self, display):
        from Xlib import X, XK, display as xdisplay
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.d = xdisplay.Display(display)

    def close(self):
        self.d.close()

    def window(self, name):
        def walk(window):
            try:
                if window.get_wm_name() == name:
                    return window
                for child in window.query_tree().children:
                    found = walk(child)
                    if found:
                        return found
            except Exception:
                pass
            return None
        return walk(self.d.screen().root)

    def focus(self, name):
        """Gives the keyboard to the window named `name` once it is on the screen; False when
        there is none, it is not shown yet, or it went meanwhile."""
        window = self.window(name)
        if window is None:
            return False
        try:
            if window.get_attributes().map_state != self.X.IsViewable:
                return False
            errors = []
            window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime,
                                   onerror=lambda error, request: errors.append(error))
            self.d.sync()
        except Exception:
            return False
        return not errors

    def _code(self, key):
        return self.d.keysym_to_keycode(self.XK.string_to_keysym(key))

    def press(self, key, held=()):
        """Sends one press and release of `key`, with the keys `held` down around it;
        returns the monotonic time of the press."""
        for modifier in held:
            self.xtest.fake_input(self.d, self.X.KeyPress, self._code(modifier))
        code = self._code(key)
        sent = time.monotonic_ns()
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.d.sync()
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        for modifier in reversed(held):
            self.xtest.fake_input(self.d, self.X.KeyRelease, self._code(modifier))
        self.d.sync()
        return sent
