"""Where the main window's controls lie, as the program itself lays them out in dialog units:
read from the `tarvex_dialog_units` program of this folder, so that no script keeps a copy of the
window's template. A control's place on the screen is its place in dialog units scaled to the
window's real size (the layout at the template font, where nothing has had to give way).
"""
import os
import subprocess


class DialogUnits:
    def __init__(self, program):
        printed = subprocess.run([program], check=True, capture_output=True, text=True,
                                 env={**os.environ, "QT_QPA_PLATFORM": "offscreen"}).stdout
        self.rects = {}
        for line in printed.splitlines():
            name, *numbers = line.split()
            self.rects[name] = tuple(int(n) for n in numbers)
        self.size = self.rects.pop("dialog")[2:]

    def __getitem__(self, name):
        """(x, y, width, height) of the control named as in the template ("timeline" for the
        timeline under the slider)."""
        return self.rects[name]

    def point(self, window, rect):
        """The screen point in the middle of `rect` (dialog units) of the main window, which lies
        at `window` (x, y, width, height) on the screen."""
        x, y, w, h = window
        cx, cy, cw, ch = rect
        return (x + (cx + cw / 2) * w // self.size[0], y + (cy + ch / 2) * h // self.size[1])
