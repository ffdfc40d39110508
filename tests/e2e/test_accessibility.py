#!/usr/bin/python3
"""The window program as a screen reader meets it: through AT-SPI, the interface Orca reads.

The test runs on a D-Bus session bus of its own (dbus-run-session; the accessibility bus is
started on it when first asked for), starts `tarvex` with a generated clip on an X server of its
own with Qt's accessibility bridge on, and then only reads and acts through AT-SPI and the X
server: it walks the tree of both windows (and the About box) and finds no control without a
name, reads the marks from the timeline strip, moves one with the strip's own keys sent through
the X server and reads it again, reads the keys of the preview's menu as its items take the
focus, and follows the state line through a conversion that finishes and one that fails.
Every wait is for a condition or an event, with a deadline far beyond a busy machine's delay.

Usage: test_accessibility.py TARVEX_EXECUTABLE [unittest arguments]
"""
import ctypes
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

OWN_BUS = "TARVEX_TEST_OWN_SESSION_BUS"
if os.environ.get(OWN_BUS) != "1":
    # The bus the test runner names does not exist, on purpose. The accessibility bus puts its
    # socket in the runtime folder (else in ~/.cache, shared by every run) and its address on the
    # X server it is told of: a folder of this run's own, and no X server, so that runs side by
    # side and other programs on the runner's X server never meet this bus.
    runtime = tempfile.mkdtemp(prefix="tarvex-a11y-runtime-")
    env = {**os.environ, OWN_BUS: "1", "XDG_RUNTIME_DIR": runtime}
    env.pop("DISPLAY", None)
    try:
        code = subprocess.run(["dbus-run-session", "--", sys.executable,
                               os.path.abspath(__file__), *sys.argv[1:]], env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(code)

# pyatspi's own calls into libatspi are deprecated ones; that is no concern of this test.
warnings.filterwarnings("ignore", category=DeprecationWarning)
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_windows import XServer  # noqa: E402

TARVEX = None
CLIP = "clip.mp4"
CLIP_SECONDS = 6
EVENTS = ("object:property-change:accessible-value", "object:text-changed:insert")
SUMMARY = re.compile(r"^Start (\S+), end (\S+), selection (\S+), position (\S+)$")


def end_with_this_test():
    """Run in the program's process before it starts: it is killed should this test die
    without its cleanups (PR_SET_PDEATHSIG)."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)


def seconds(clock):
    """hh:mm:ss.mmm in seconds."""
    hours, minutes, rest = clock.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(rest)


def pump():
    """Hands the AT-SPI events that have come to the listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait(condition, message, limit=60):
    """Waits, handling events, until `condition()` gives something true, and returns that."""
    end = time.time() + limit
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.time() > end:
            raise AssertionError(f"{message() if callable(message) else message} "
                                 f"(waited {limit} s)")
        time.sleep(0.02)


def descendants(node):
    """`node` and everything below it, depth first, with the path of names leading there; an
    object that goes away meanwhile (a closing box) is passed over with what is below it."""
    stack = [(node, node.getRoleName())]
    while stack:
        current, path = stack.pop()
        yield current, path
        try:
            children = [(child, f"{path} / {child.getRoleName()} {child.name!r}")
                        for child in current if child is not None]
        except GLib.Error:
            continue
        stack.extend(reversed(children))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def targets(node, relation):
    return [r.getTarget(i) for r in node.getRelationSet() if r.getRelationType() == relation
            for i in range(r.getNTargets())]


class ScreenReaderView(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Class cleanups run also when the set-up fails half way.
        cls.home = tempfile.mkdtemp(prefix="tarvex-a11y-")
        cls.addClassCleanup(shutil.rmtree, cls.home, ignore_errors=True)
        cls.clip = os.path.join(cls.home, CLIP)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size=320x240:rate=25:duration={CLIP_SECONDS}", "-f", "lavfi",
                        "-i", f"sine=frequency=440:duration={CLIP_SECONDS}", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        cls.clip], check=True)
        # What the program tells, collected from before it starts: the kind of change, the
        # source's role and name, and what the event brought (the text inserted).
        cls.events = []
        cls.listener = lambda event: cls.events.append(
            (event.type, event.source.getRole(), event.source.name, event.any_data))
        pyatspi.Registry.registerEventListener(cls.listener, *EVENTS)
        cls.addClassCleanup(pyatspi.Registry.deregisterEventListener, cls.listener, *EVENTS)
        cls.x = XServer()
        cls.addClassCleanup(cls.x.stop)
        env = {**os.environ, "DISPLAY": cls.x.name, "HOME": cls.home,
               "XDG_CONFIG_HOME": os.path.join(cls.home, ".config"),
               "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        cls.program = subprocess.Popen([TARVEX, cls.clip], env=env, cwd=cls.home,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=end_with_this_test)
        cls.addClassCleanup(cls.end_program)
        desktop = pyatspi.Registry.getDesktop(0)
        cls.app = wait(lambda: next((a for a in desktop if a is not None
                                     and a.get_process_id() == cls.program.pid), None),
                       "the program never showed on the accessibility bus")
        # Open: the preview is named after its file and the strip knows the file's length.
        cls.preview = wait(lambda: cls.find(pyatspi.ROLE_FRAME, CLIP),
                           "no preview window named after the file")
        cls.strip = wait(lambda: cls.find(pyatspi.ROLE_SLIDER, "Waveform and marks"),
                         "no timeline strip")
        wait(lambda: cls.strip.queryValue().maximumValue > CLIP_SECONDS - 1,
             "the strip never took the file's length")
        cls.main = cls.x.settled("^Tarvex$")

    @classmethod
    def end_program(cls):
        if cls.program.poll() is None:
            cls.program.kill()
        cls.program.wait()

    @classmethod
    def find(cls, role, name):
        return next((node for node, _ in descendants(cls.app)
                     if node.getRole() == role and node.name == name), None)

    def strip_reading(self):
        """The marks, the selection and the playhead as the strip says them, in seconds, and its
        value."""
        text = self.strip.queryText()
        found = SUMMARY.match(text.getText(0, -1))
        self.assertIsNotNone(found, text.getText(0, -1))
        start, end, selection, position = (seconds(part) for part in found.groups())
        return start, end, selection, position, self.strip.queryValue().currentValue

    def test_1_every_control_has_a_name_and_the_labels_are_tied(self):
        unnamed = [path for node, path in descendants(self.app)
                   if showing(node) and not node.name.strip()]
        self.assertEqual(unnamed, [], "controls a screen reader cannot name")

        self.assertIsNotNone(self.find(pyatspi.ROLE_SLIDER, "Position in the file"))
        self.assertIsNotNone(self.find(pyatspi.ROLE_PROGRESS_BAR, "Conversion progress"))
        for field, label in (("Output File", "Output File:"), ("Start", "Start:"),
                             ("End", "End:")):
            box = self.find(pyatspi.ROLE_TEXT, field)
            self.assertIsNotNone(box, field)
            self.assertEqual([t.name for t in targets(box, pyatspi.RELATION_LABELLED_BY)],
                             [label])
        for button in ("Start Time", "End Time"):
            time_label = next(node for node, _ in descendants(self.app)
                              if node.getRole() == pyatspi.ROLE_LABEL
                              and node.description == button)
            self.assertRegex(time_label.name, r"^\d\d:\d\d:\d\d$")
            self.assertEqual([t.name for t in targets(time_label, pyatspi.RELATION_LABEL_FOR)],
                             [button])
        # The keys, in the tooltips a screen reader gives as descriptions.
        for button, key in (("Play", "Space"), ("Pause", "Space"), ("Start Time", ": I"),
                            ("End Time", ": O"), ("Help", "F1"), ("Play selection", ": P")):
            self.assertIn(key, self.find(pyatspi.ROLE_PUSH_BUTTON, button).description, button)
        self.assertIn("F switches full screen", self.preview.description)
        self.assertTrue(self.strip.description)

        # The About box too, opened and closed as a screen reader's user does.
        self.find(pyatspi.ROLE_PUSH_BUTTON, "About").queryAction().doAction(0)
        def about_box():
            try:
                return next((w for w in self.app if w is not None and showing(w) and any(
                    node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "OK"
                    for node, _ in descendants(w))), None)
            except GLib.Error:  # going away while it was read
                return None
        about = wait(about_box, "no About box")
        self.assertEqual([path for node, path in descendants(about)
                          if showing(node) and not node.name.strip()], [])
        ok = next(node for node, _ in descendants(about)
                  if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "OK")
        ok.queryAction().doAction(0)
        # Gone from the accessibility tree and from the screen (it is titled as the window).
        wait(lambda: about_box() is None and len(self.x.find("^Tarvex$")) == 1,
             "the About box stayed")

    def test_2_the_strip_reads_the_marks_and_moves_one_by_key(self):
        start, end, selection, position, value = self.strip_reading()
        self.assertEqual(start, 0)
        self.assertAlmostEqual(end, CLIP_SECONDS, delta=0.1)
        self.assertAlmostEqual(selection, end - start, delta=0.0015)
        self.assertEqual(value, start, "the start mark has the focus at first")

        # A click gives the strip the keyboard (and seeks there, which leaves the marks).
        extents = self.strip.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.x.click(extents.x + extents.width // 2, extents.y + extents.height // 2)
        wait(lambda: self.strip.getState().contains(pyatspi.STATE_FOCUSED)
             and self.x.has_focus(self.main[0]), "the strip never took the keyboard")
        seen = len(self.events)

        self.x.keys("bracketright")
        wait(lambda: abs(self.strip.queryValue().currentValue - end) < 1e-6,
             "] did not give the end mark the focus")
        self.x.keys("shift+Left")
        wait(lambda: abs(self.strip.queryValue().currentValue - (end - 1)) < 0.001,
             lambda: f"Shift+Left did not move the end mark back a second: "
                     f"{self.strip.queryValue().currentValue}")
        moved = self.strip_reading()
        self.assertEqual(moved[0], start)
        self.assertAlmostEqual(moved[1], end - 1, delta=0.001)
        self.assertAlmostEqual(moved[2], moved[1] - moved[0], delta=0.0015)
        # The field and the label beside the End Time button say the same.
        end_text = SUMMARY.match(self.strip.queryText().getText(0, -1)).group(2)
        field = self.find(pyatspi.ROLE_TEXT, "End").queryText()
        wait(lambda: field.getText(0, -1) == end_text,
             lambda: f"the End: field shows {field.getText(0, -1)!r}, not {end_text!r}")
        self.assertIsNotNone(wait(lambda: next(
            (n for n, _ in descendants(self.app) if n.description == "End Time"
             and n.name == end_text[:8]), None), "the End Time label did not follow"))

        self.x.keys("bracketleft")
        self.x.keys("ctrl+Right")
        wait(lambda: abs(self.strip.queryValue().currentValue - 0.010) < 0.001,
             lambda: f"Ctrl+Right did not move the start mark by 10 ms: "
                     f"{self.strip.queryValue().currentValue}")
        self.assertAlmostEqual(self.strip_reading()[0], 0.010, delta=0.001)
        # Each change was told: value changes from the strip.
        wait(lambda: len([e for e in self.events[seen:] if e[0].endswith("accessible-value")
                          and e[1:3] == (pyatspi.ROLE_SLIDER, self.strip.name)]) >= 3,
             lambda: f"the strip told of too few changes: {self.events[seen:]}")

    def test_4_states_are_announced(self):
        status = self.find(pyatspi.ROLE_STATUS_BAR, "Status")
        self.assertIsNotNone(status)
        self.assertEqual(status.description, f"Opened: {CLIP}")
        self.assertEqual(status.queryText().getText(0, -1), f"Opened: {CLIP}")

        output = os.path.join(self.home, "cut.wav")
        box = self.find(pyatspi.ROLE_TEXT, "Output File")
        box.queryEditableText().setTextContents(output)
        wait(lambda: box.queryText().getText(0, -1) == output, "the output box took no path")
        seen = len(self.events)
        convert = self.find(pyatspi.ROLE_PUSH_BUTTON, "Convert")

        def announced():
            return [e[3] for e in self.events[seen:] if e[0].startswith("object:text-changed:insert")
                    and e[1:3] == (pyatspi.ROLE_STATUS_BAR, status.name)]

        convert.queryAction().doAction(0)
        wait(lambda: any(text.startswith("Finished:") for text in announced()),
             lambda: f"no end of the conversion announced: {announced()}")
        told = announced()
        self.assertEqual(told[0], f"Converting to {output} ...")
        self.assertRegex(told[-1], rf"^Finished: \d\d:\d\d:\d\d written to .*cut\.wav")
        self.assertTrue(os.path.isfile(output))

        # The source gone: the next conversion fails, and says so.
        os.remove(self.clip)
        box.queryEditableText().setTextContents(os.path.join(self.home, "never.wav"))
        seen = len(self.events)
        wait(lambda: convert.getState().contains(pyatspi.STATE_ENABLED), "Convert stayed off")
        convert.queryAction().doAction(0)
        wait(lambda: "The conversion failed." in announced(),
             lambda: f"no failure announced: {announced()}")

    def test_3_the_preview_menu_shows_its_keys(self):
        # Qt leaves its popup menus out of the tree; a screen reader meets their items as they
        # take the focus, each with the key it shows.
        focused = []

        def on_focus(event):
            if event.detail1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                focused.append((event.source.name, event.source.queryAction().getKeyBinding(0)))
        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, on_focus,
                        "object:state-changed:focused")
        window, _, x, y, width, height = self.x.find("^" + re.escape(CLIP))[0]
        self.x.click(x + width // 2, y + height // 2, button=3)
        self.x.wait_for("^tarvex$")  # the menu's own window
        seen = {}
        for _ in range(12):
            if {"Full screen", "Play"} <= seen.keys():
                break
            count = len(focused)
            self.x.keys("Down")
            wait(lambda: len(focused) > count, "Down gave no menu item the focus")
            seen.update(focused[count:])
        self.assertIn("F", seen["Full screen"])
        self.assertIn("Space", seen["Play"])
        self.x.keys("Escape")
        self.x.wait_for("^tarvex$", present=False)

if __name__ == "__main__":
    TARVEX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
