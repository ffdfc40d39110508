#!/usr/bin/python3
"""The windows of an X server seen and driven from outside, as a user and a window manager would:
the mapped top-level windows and their titles, waiting for one, its close box, and clicks and keys
sent through the X server with xdotool.

As a command, on the display in $DISPLAY (the README's screenshots are taken with it):

  x_windows.py list [PATTERN]          one line per window: id x y width height title
  x_windows.py wait PATTERN [SECONDS]  waits for a window whose title matches; prints its line
  x_windows.py close PATTERN           closes the windows whose title matches, as a close box does

PATTERN is a Python regular expression searched in the title.
"""
import os
import re
import subprocess
import sys
import time

from Xlib import X, Xatom, display, protocol
from Xlib import xobject


class XDisplay:
    """A connection to the X server named `name` (":1")."""

    def __init__(self, name):
        self.name = name
        self.display = display.Display(name)
        self.root = self.display.screen().root
        self.net_wm_name = self.display.intern_atom("_NET_WM_NAME")
        self.utf8 = self.display.intern_atom("UTF8_STRING")
        self.wm_protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.wm_delete = self.display.intern_atom("WM_DELETE_WINDOW")
        self.client_list_stacking = self.display.intern_atom("_NET_CLIENT_LIST_STACKING")
        self.frame_extents = self.display.intern_atom("_NET_FRAME_EXTENTS")
        self.work_area = self.display.intern_atom("_NET_WORKAREA")

    def disconnect(self):
        self.display.close()

    def title(self, window):
        value = window.get_full_property(self.net_wm_name, self.utf8)
        if value and value.value:
            v = value.value
            return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        return ""

    def windows(self):
        """The mapped top-level windows, from the bottom of the stack to its top: (window, title,
        x, y, width, height), the place on the screen. Under a window manager these are the
        programs' own windows inside its frames, and the menus above them."""
        managed = self.root.get_full_property(self.client_list_stacking, X.AnyPropertyType)
        if managed is None:
            candidates = self.root.query_tree().children
        else:
            menus = [w for w in self.root.query_tree().children
                     if self.is_override_redirect(w)]
            candidates = [self.display.create_resource_object("window", i)
                          for i in managed.value] + menus
        found = []
        for window in candidates:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                g = window.get_geometry()
                place = window.translate_coords(self.root, 0, 0)
                found.append((window, self.title(window), -place.x, -place.y, g.width,
                              g.height))
            except Exception:  # a window that went away meanwhile
                continue
        return found

    def frame(self, window):
        """The place of a window with the window manager's frame around it: (x, y, width,
        height) on the screen."""
        extents = window.get_full_property(self.frame_extents, X.AnyPropertyType)
        left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
        g = window.get_geometry()
        place = window.translate_coords(self.root, 0, 0)
        return (-place.x - left, -place.y - top, g.width + left + right,
                g.height + top + bottom)

    def add_task_bar(self, height):
        """A task bar along the bottom of the screen that reserves its strip as a panel does;
        returns once the window manager has taken the strip out of the work area, (x, y, width,
        height)."""
        width = self.display.screen().width_in_pixels
        bottom = self.display.screen().height_in_pixels
        atom = self.display.intern_atom
        bar = self.root.create_window(0, bottom - height, width, height, 0, X.CopyFromParent,
                                      background_pixel=0x404040)
        bar.change_property(atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                            [atom("_NET_WM_WINDOW_TYPE_DOCK")])
        strut = [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1]
        bar.change_property(atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32, strut)
        bar.change_property(atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, strut[:4])
        bar.map()
        self.display.flush()
        time.sleep(0.5)
        bar.configure(x=0, y=bottom - height)
        self.display.flush()
        expected = [0, 0, width, bottom - height]
        end = time.time() + 20
        while time.time() < end:
            area = self.root.get_full_property(self.work_area, Xatom.CARDINAL)
            if area is not None and list(area.value[:4]) == expected:
                return tuple(expected)
            time.sleep(0.1)
        raise AssertionError("the task bar never reserved its strip")

    @staticmethod
    def is_override_redirect(window):
        try:
            return bool(window.get_attributes().override_redirect)
        except Exception:
            return False

    def topmost(self):
        """The title of the window on top of every other one the window manager stacks."""
        stacked = [w for w in self.windows() if not self.is_override_redirect(w[0])]
        return stacked[-1][1] if stacked else None

    def find(self, pattern):
        return [w for w in self.windows() if re.search(pattern, w[1])]

    def wait_for(self, pattern, seconds=20, present=True):
        end = time.time() + seconds
        while time.time() < end:
            found = self.find(pattern)
            if bool(found) == present:
                return found[0] if found else None
            time.sleep(0.1)
        seen = [w[1] for w in self.windows()]
        raise AssertionError(f"{pattern!r} {'never came' if present else 'stayed'}; seen {seen}")

    def wait_for_focus(self, window, seconds=10):
        """Waits until the keyboard goes to `window` (or a window inside it)."""
        end = time.time() + seconds
        while time.time() < end:
            focus = self.display.get_input_focus().focus
            while isinstance(focus, xobject.drawable.Window) and focus.id != self.root.id:
                if focus.id == window.id:
                    return
                focus = focus.query_tree().parent
            time.sleep(0.1)
        raise AssertionError("the keyboard never went to the window")

    def close(self, window):
        """What a window manager's close box does."""
        event = protocol.event.ClientMessage(
            window=window, client_type=self.wm_protocols,
            data=(32, [self.wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True,
                       env={**os.environ, "DISPLAY": self.name})

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def keys(self, *keys):
        self.xdotool("key", "--delay", "50", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "10", text)

    def snapshot(self, window):
        """The window's pixels, to compare two moments of it."""
        return subprocess.run(["import", "-window", hex(window.id), "rgb:-"], check=True,
                              capture_output=True,
                              env={**os.environ, "DISPLAY": self.name}).stdout


class XServer(XDisplay):
    """An Xvfb of its own (a `screen` of width x height), so that no other test's windows take the
    pointer or the keys; with `window_manager`, openbox manages its windows (frames, stacking,
    focus) as on a desktop."""

    def __init__(self, window_manager=False, screen=(1280, 1024)):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        super().__init__(":" + number.decode().strip())
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(
                ["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.time() + 20
            while self.root.get_full_property(self.client_list_stacking,
                                              X.AnyPropertyType) is None:
                if time.time() > end:
                    raise RuntimeError("openbox did not start")
                time.sleep(0.1)

    def stop(self):
        try:
            self.disconnect()
        except Exception:  # the server has gone already
            pass
        if self.window_manager is not None:
            self.window_manager.terminate()
            self.window_manager.wait()
        self.process.terminate()
        self.process.wait()


def line(found):
    window, title, x, y, width, height = found
    return f"{window.id} {x} {y} {width} {height} {title}"


def main(arguments):
    usage = "usage: x_windows.py list [PATTERN] | wait PATTERN [SECONDS] | close PATTERN"
    if not arguments or arguments[0] not in ("list", "wait", "close"):
        print(usage, file=sys.stderr)
        return 2
    command, rest = arguments[0], arguments[1:]
    if command != "list" and not rest:
        print(usage, file=sys.stderr)
        return 2
    x = XDisplay(os.environ.get("DISPLAY", ""))
    try:
        if command == "list":
            for found in x.find(rest[0] if rest else ""):
                print(line(found))
        elif command == "wait":
            try:
                print(line(x.wait_for(rest[0], float(rest[1]) if len(rest) > 1 else 20)))
            except AssertionError as error:
                print(error, file=sys.stderr)
                return 1
        else:
            for found in x.find(rest[0]):
                x.close(found[0])
    finally:
        x.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
