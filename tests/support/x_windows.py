#!/usr/bin/python3
"""The windows of an X server seen and driven from outside, as a user and a window manager would:
the mapped top-level windows and their titles, waiting for one, its close box, and clicks and keys
sent through the X server with xdotool.

A test waits for the program not by the clock but, with a deadline far beyond any busy machine's
delay, for what the program shows through the X server (a title, a window mapped or gone, a place
that has stopped changing, pixels, the keyboard's focus), or for the program's answer to a window
manager's ping, which comes only after it has handled every earlier event. Only a check that
something does not happen waits a while by the clock.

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
        self.net_wm_ping = self.display.intern_atom("_NET_WM_PING")
        self.supporting_wm = self.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        self.wm_state = self.display.intern_atom("_NET_WM_STATE")
        # What the events read so far have told: the answered pings, and how often each watched
        # window's title has changed.
        self.pongs = set()
        self.title_changes = {}
        # Far from the small numbers a window manager counts its own pings with, whose answers
        # come to the root window too.
        self.next_ping = 0x5e000000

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
        # The window manager maps it where it likes; moved back once it is managed.
        self.wait(lambda: self.viewable(bar), "the window manager never mapped the task bar")
        bar.configure(x=0, y=bottom - height)
        self.display.flush()
        expected = [0, 0, width, bottom - height]

        def reserved():
            area = self.root.get_full_property(self.work_area, Xatom.CARDINAL)
            return area is not None and list(area.value[:4]) == expected
        self.wait(reserved, "the task bar never reserved its strip")
        return tuple(expected)

    @staticmethod
    def viewable(window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Exception:  # gone
            return False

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

    @staticmethod
    def wait(condition, message, seconds=60):
        """Waits until `condition()` gives something true, and returns that; `message` (or what
        it gives, called at the end) says what never came."""
        end = time.time() + seconds
        while True:
            value = condition()
            if value:
                return value
            if time.time() > end:
                text = message() if callable(message) else message
                raise AssertionError(f"{text} (waited {seconds} s)")
            time.sleep(0.02)

    @staticmethod
    def settle(read, accept=lambda value: True, quiet=0.0, seconds=60, what="the value"):
        """Reads `read()` until it gives the same value, one that `accept` takes, over two
        successive reads at least `quiet` seconds apart; returns that value."""
        end = time.time() + seconds
        last, since = None, None
        while time.time() < end:
            value = read()
            now = time.time()
            if value is None or not accept(value) or value != last:
                last, since = value, now
            elif now - since >= quiet:
                return value
            time.sleep(0.02 if quiet == 0 else min(0.1, quiet / 4))
        raise AssertionError(f"{what} never settled in {seconds} s; last {describe(last)}")

    def wait_for(self, pattern, seconds=60, present=True):
        end = time.time() + seconds
        while time.time() < end:
            found = self.find(pattern)
            if bool(found) == present:
                return found[0] if found else None
            time.sleep(0.02)
        seen = [w[1] for w in self.windows()]
        raise AssertionError(f"{pattern!r} {'never came' if present else 'stayed'} in "
                             f"{seconds} s; seen {seen}")

    def has_focus(self, window):
        """Whether the keyboard goes to `window` (or a window inside it)."""
        try:
            focus = self.display.get_input_focus().focus
            while isinstance(focus, xobject.drawable.Window) and focus.id != self.root.id:
                if focus.id == window.id:
                    return True
                focus = focus.query_tree().parent
        except Exception:  # a window on the way went away
            pass
        return False

    def wait_for_focus(self, window, seconds=60):
        """Waits until the keyboard goes to `window` (or a window inside it)."""
        self.wait(lambda: self.has_focus(window),
                  f"the keyboard never went to the window {self.title(window)!r}", seconds)

    def settled(self, pattern, seconds=60):
        """The window whose title matches, once it has stopped moving: a window manager has put
        its frame around it (where there is one), its program has handled that, and its place and
        frame have stayed the same for a second."""
        found = self.wait_for(pattern, seconds)
        if self.managed():
            self.wait(lambda: self.frame_known(found[0]),
                      f"the window manager never framed {pattern!r}", seconds)
        self.sync(found[0], seconds)

        def place():
            now = self.find(pattern)
            if not now:
                return None
            try:
                return now[0][2:], self.frame(now[0][0])
            except Exception:  # gone meanwhile
                return None
        self.settle(place, quiet=1.0, seconds=seconds, what=f"the place of {pattern!r}")
        return self.wait_for(pattern, seconds)

    def managed(self):
        """Whether a window manager runs on this screen."""
        return self.root.get_full_property(self.supporting_wm, X.AnyPropertyType) is not None

    def frame_known(self, window):
        try:
            return window.get_full_property(self.frame_extents, X.AnyPropertyType) is not None
        except Exception:  # gone
            return False

    def net_wm_state(self, window):
        """The names in the window's _NET_WM_STATE (as its window manager keeps it)."""
        value = window.get_full_property(self.wm_state, Xatom.ATOM)
        return {self.display.get_atom_name(a) for a in value.value} if value else set()

    # ---- Events: pings answered, titles changed ----

    def pump(self):
        """Reads the events that have come and keeps what they tell."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.ClientMessage and event.client_type == self.wm_protocols:
                fmt, data = event.data
                if fmt == 32 and data[0] == self.net_wm_ping:
                    self.pongs.add(data[1])
            elif event.type == X.PropertyNotify and event.atom == self.net_wm_name:
                if event.window.id in self.title_changes:
                    self.title_changes[event.window.id] += 1

    def sync(self, window, seconds=60):
        """Returns once the program of `window` has handled every event that the X server sent it
        before this call, clicks and keys among them: it answers a window manager's ping
        (_NET_WM_PING) as it comes to it in the order of its events."""
        token = self.next_ping
        self.next_ping += 1
        # The answer goes to the root window, to whoever selects its structure events.
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        event = protocol.event.ClientMessage(
            window=window, client_type=self.wm_protocols,
            data=(32, [self.net_wm_ping, token, window.id, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()
        try:
            self.wait(lambda: self.pump() or token in self.pongs,
                      f"the program of window {window.id:#x} never answered a ping", seconds)
        finally:
            self.root.change_attributes(event_mask=X.NoEventMask)
            self.display.sync()
            self.pongs.discard(token)

    def watch_title(self, window):
        """From now on counts the changes of `window`'s title, as `titles_since(window)` tells."""
        window.change_attributes(event_mask=X.PropertyChangeMask)
        self.display.sync()
        self.pump()
        self.title_changes[window.id] = 0

    def titles_since(self, window):
        """How often `window`'s title has changed since `watch_title`."""
        self.pump()
        return self.title_changes[window.id]

    # ---- Pixels ----

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle, as bytes r, g, b row by row."""
        return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                               "-depth", "8", "rgb:-"], check=True, capture_output=True,
                              env={**os.environ, "DISPLAY": self.name}).stdout

    def still(self, read, accept=lambda picture: True, seconds=60, what="the picture"):
        """A picture (`read()`, e.g. `lambda: x.snapshot(window)`) once two successive ones are
        equal and drawn (more than a background's colours) and `accept` takes it."""
        return self.settle(read, lambda p: painted(p) and accept(p), seconds=seconds, what=what)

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
        return subprocess.run(["import", "-window", hex(window.id), "-depth", "8", "rgb:-"],
                              check=True, capture_output=True,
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
            # Announced once it has taken the screen's windows over: their requests come to it
            # from then on, whenever it gets to them.
            self.wait(lambda: self.managed() and self.root.get_full_property(
                self.client_list_stacking, X.AnyPropertyType) is not None,
                "openbox did not start")
            self.sync_window_manager()

    def sync_window_manager(self, seconds=60):
        """Returns once the window manager has handled every request made before: it answers a
        request for a window's frame extents by setting them. Asked again each second: a request
        that comes while it is still starting waits in its queue (with a map of a window before
        it) until the next event wakes it."""
        probe = self.root.create_window(-100, -100, 1, 1, 0, X.CopyFromParent)
        request = protocol.event.ClientMessage(
            window=probe, client_type=self.display.intern_atom("_NET_REQUEST_FRAME_EXTENTS"),
            data=(32, [0, 0, 0, 0, 0]))
        try:
            end = time.time() + seconds
            while not self.frame_known(probe):
                if time.time() > end:
                    raise RuntimeError("openbox never answered a request")
                self.root.send_event(request, event_mask=X.SubstructureRedirectMask |
                                     X.SubstructureNotifyMask)
                self.display.flush()
                answer_by = time.time() + 1
                while time.time() < answer_by and not self.frame_known(probe):
                    time.sleep(0.02)
        finally:
            probe.destroy()
            self.display.flush()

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


def painted(picture):
    """Whether raw r, g, b bytes hold more colours than a bare window's background."""
    colours = {picture[i:i + 3] for i in range(0, len(picture) - 2, 3 * 101)}
    return len(colours) > 2


def describe(value):
    if isinstance(value, bytes):
        return f"{len(value)} bytes"
    return repr(value)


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
