#!/usr/bin/python3
"""Every way out of the window program, in every state, under a window manager (openbox on
Xvfb) as on a desktop: the process ends (or refuses while it converts) and never hangs; and the
messages after Convert are seen above both windows.

Usage: test_ways_out.py TARVEX_EXECUTABLE DIALOG_UNITS_PROGRAM [unittest arguments]
"""
import glob
import hashlib
import tempfile
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_program  # noqa: E402
from test_program import CONVERT_BUTTON, ENDS_WITHIN, OUTPUT_EDIT, ffmpeg  # noqa: E402
from x_windows import XServer  # noqa: E402

# Ten hours of silence: a conversion of it runs for seconds, its file is small.
LONG_SECONDS = 36000

STATES = ("no file", "audio only", "video", "full screen after toggles")


class WaysOutTest(test_program.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Long enough to be still converting when the test sends its signal.
        cls.long = os.path.join(cls.media, "long.flac")
        ffmpeg("-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", str(LONG_SECONDS), "-c:a",
               "flac", cls.long)
        # Sound alone: the file plays without a preview window.
        cls.tone = os.path.join(cls.media, "tone.flac")
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=4:r=44100", "-c:a", "flac", cls.tone)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvex-e2e-home-")
        self.x = XServer(window_manager=True)
        self.start()

    def settings(self):
        path = os.path.join(self.home, ".config", "Orvanel", "tarvex.ini")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def free_spot(self):
        """A spot of the main window's own: the gap between the timeline and the Play row."""
        _, top, _, height = test_program.UNITS["timeline"]
        play = test_program.UNITS["IDC_BUTTON_PLAY"]
        return self.at((play[0] + play[2], top + height, 0, play[1] - top - height))

    def settled(self, pattern):
        """The window once the program and the window manager are done placing it: the preview
        shows first where it may cover the main window's controls, and moves a moment later."""
        return self.x.settled(pattern)

    def enter_state(self, state):
        if state == "no file":
            return
        if state == "audio only":
            self.open_media(self.tone)
            # An absence: opened, playing, and no window asked for it. The opening has ended
            # (after a preview would have shown); a second more for the window manager to map one.
            time.sleep(1)
            self.assertEqual(self.x.find("^tone.flac"), [], "sound alone shows no preview")
            return
        self.open_media(self.clip)
        preview, _, x, y, w, h = self.settled("^clip.mp4")
        if state == "full screen after toggles":
            self.x.click(x + w // 2, y + h // 2)  # the preview takes the keyboard
            self.x.sync(preview)
            self.x.wait_for_focus(preview)
            self.x.keys("f")
            self.wait_for_size("^clip.mp4", (1280, 1024))
            # The first click in full screen hides the main window, the next one shows it above
            # the video.
            self.x.click(640, 900)
            self.x.wait_for("^Tarvex$", present=False)
            self.x.click(640, 900)
            self.x.wait_for("^Tarvex$")
            self.main = self.x.settled("^Tarvex$")
            self.x.still(lambda: self.x.snapshot(self.main[0]), what="the main window shown again")

    def ends(self, status=0):
        try:
            self.assertEqual(self.program.wait(ENDS_WITHIN), status)
        except Exception:
            self.program.kill()
            raise

    def lives_on(self):
        # An absence: the program has handled what came before, and a second later it has not
        # ended either.
        self.assertIsNone(self.program.poll(), "the program goes on")
        self.x.sync(self.main[0])
        time.sleep(1)
        self.assertIsNone(self.program.poll(), "the program goes on")

    def use_way(self, way):
        if way == "Escape":
            self.x.click(*self.free_spot())
            self.x.sync(self.main[0])
            self.x.wait_for_focus(self.main[0])
            self.x.keys("Escape")
        elif way == "close box":
            self.x.close(self.main[0])
        elif way == "SIGTERM":
            self.program.send_signal(signal.SIGTERM)

    def test_every_way_out_ends_the_program_in_every_state(self):
        first = True
        for state in STATES:
            for way in ("Escape", "close box", "SIGTERM"):
                if not first:
                    self.tearDown()
                    self.setUp()
                first = False
                with self.subTest(state=state, way=way):
                    self.enter_state(state)
                    if way == "Escape" and state != "no file":
                        # Enter in the output box takes the typed path and ends nothing.
                        self.set_output(os.path.join(self.home, "typed.wav"))
                        self.x.keys("Return")
                        self.lives_on()
                    self.use_way(way)
                    self.ends(128 + signal.SIGTERM if way == "SIGTERM" else 0)
                    if way == "Escape":
                        self.assertNotIn("typed", self.settings(), "Escape stores nothing")
                    else:
                        self.assertIn("CurrentLanguage=english", self.settings())

    def test_enter_in_the_output_box_keeps_the_typed_path(self):
        self.enter_state("video")
        typed = os.path.join(self.home, "typed.wav")
        self.set_output(typed)
        self.x.keys("Return")
        self.lives_on()
        # The path was taken: the close box stores it.
        self.x.close(self.main[0])
        self.ends()
        self.assertIn("output_cut_file=" + typed, self.settings())

    def test_converting_refuses_every_way_out_but_a_signal(self):
        # Written to a FIFO that the test reads slowly, the conversion goes on as long as the
        # test needs it.
        fifo = os.path.join(self.home, "stream.wav")
        os.mkfifo(fifo)
        reading = threading.Event()
        draining = threading.Event()

        def read_slowly():
            with open(fifo, "rb") as stream:
                while stream.read(4096):
                    reading.set()
                    if not draining.is_set():
                        time.sleep(0.02)

        reader = threading.Thread(target=read_slowly, daemon=True)
        reader.start()
        self.open_media(self.long)
        self.set_output(fifo)
        self.x.click(*self.at(CONVERT_BUTTON))
        self.assertTrue(reading.wait(60), "the conversion never began")
        for way in ("Escape", "close box"):
            with self.subTest(way=way):
                self.use_way(way)
                self.dismiss_with_enter("^Warning$")
                self.lives_on()
        self.set_output(os.path.join(self.home, "other.wav"))
        self.x.keys("Return")
        self.lives_on()
        # A stopped conversion still writes what it holds; the reader takes it at once now.
        draining.set()
        self.use_way("SIGTERM")
        self.ends(128 + signal.SIGTERM)
        reader.join(ENDS_WITHIN)

    def test_a_signal_or_the_x_server_going_while_converting_finishes_the_file(self):
        for way in ("SIGTERM", "X server gone"):
            with self.subTest(way=way):
                if way != "SIGTERM":
                    self.tearDown()
                    self.setUp()
                self.open_media(self.long)
                output = os.path.join(self.home, "long.wav")
                self.set_output(output)
                self.x.click(*self.at(CONVERT_BUTTON))
                end = time.time() + 60
                while not glob.glob(os.path.join(self.home, ".*.part")):
                    self.assertLess(time.time(), end, "the conversion never began")
                    time.sleep(0.05)
                if way == "SIGTERM":
                    self.program.send_signal(signal.SIGTERM)
                    self.ends(128 + signal.SIGTERM)
                else:
                    self.x.process.kill()
                    self.ends(1)  # Qt's own status when its display is gone
                self.assertEqual(glob.glob(os.path.join(self.home, ".*.part")), [],
                                 "no temporary file is left")
                with open(output, "rb") as f:
                    header = f.read(44)
                    size = len(f.read())
                self.assertEqual(header[:4], b"RIFF")
                self.assertEqual(int.from_bytes(header[40:44], "little"), size)
                self.assertLess(size, LONG_SECONDS * 8000 * 2, "stopped before the end")

    def test_other_ending_signals_and_a_signal_with_a_dialog_open(self):
        for number, dialog in ((signal.SIGINT, False), (signal.SIGHUP, False),
                               (signal.SIGTERM, True)):
            with self.subTest(signal=number, dialog=dialog):
                self.enter_state("video")
                if dialog:
                    self.x.click(*self.at(test_program.OPEN_BUTTON))
                    self.x.wait_for("^Open a media file$")
                self.program.send_signal(number)
                self.ends(128 + number)
                self.tearDown()
                self.setUp()


    def test_every_ending_signal_in_every_state_keeps_the_old_output_or_the_finished_one(self):
        """Signals x states, an earlier output (another program's WAV, private to the user) at
        the output path: the program ends by the signal's status, no temporary file is left,
        and the name holds the old file as it was or the finished one with the old one's mode
        (the old one then in the trash)."""
        signals = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                   signal.SIGALRM)
        states = ("no file", "replace question open", "converting")
        first = True
        for number in signals:
            for state in states:
                with self.subTest(signal=signal.Signals(number).name, state=state):
                    if not first:
                        self.tearDown()
                        self.setUp()
                    first = False
                    output = os.path.join(self.home, "old.wav")
                    trashed = os.path.join(self.home, ".local", "share", "Trash", "files",
                                           "old.wav")
                    ffmpeg("-f", "lavfi", "-i", "sine=d=1:r=8000", output)
                    os.chmod(output, 0o600)
                    with open(output, "rb") as f:
                        old = f.read()
                    if state != "no file":
                        self.open_media(self.long)
                        self.set_output(output)
                        self.x.click(*self.at(CONVERT_BUTTON))
                        warning = self.x.wait_for("^Warning$")
                        if state == "converting":
                            self.x.wait_for_focus(warning[0])
                            self.x.keys("alt+y")
                            end = time.time() + 60
                            while not glob.glob(os.path.join(self.home, ".*.part")):
                                self.assertLess(time.time(), end, "the conversion never began")
                                time.sleep(0.05)
                    self.program.send_signal(number)
                    self.ends(128 + number)
                    self.assertEqual(glob.glob(os.path.join(self.home, ".*.part")), [],
                                     "no temporary file is left")
                    self.assertEqual(os.stat(output).st_mode & 0o777, 0o600)
                    with open(output, "rb") as f:
                        now = f.read()
                    if state == "converting":
                        self.assertTrue(MessagesAboveTest.finished_wav(output),
                                        "the stopped conversion's file")
                        self.assertEqual(int.from_bytes(now[40:44], "little"), len(now) - 44)
                        with open(trashed, "rb") as f:
                            self.assertEqual(f.read(), old, "the old file in the trash")
                    else:
                        self.assertEqual(now, old, "the old file as it was")


    def segments_stored(self, media):
        """The open file's segments as the program keeps them: the lines of its label file."""
        name = hashlib.sha256(os.path.abspath(media).encode()).hexdigest() + ".txt"
        path = os.path.join(self.home, ".local", "share", "Orvanel", "tarvex", "segments", name)
        try:
            with open(path) as f:
                return [line.split("\t") for line in f.read().splitlines() if line]
        except FileNotFoundError:
            return []

    def mark_in_preview(self, *keys):
        preview = self.x.wait_for("^noisy.mp4")
        # As a user clicks its title: the window manager gives the preview the keyboard.
        if not self.x.has_focus(preview[0]):
            self.x.xdotool("windowactivate", str(preview[0].id))
        self.x.wait_for_focus(preview[0])
        self.x.keys(*keys)

    def in_main_window(self, *keys):
        # On the info line: a click there changes nothing (the spot between the timeline and the
        # Play row holds the segment list, where a click chooses a segment).
        self.x.click(*self.at("IDC_STATIC_MEDIA_INFO"))
        self.x.sync(self.main[0])
        self.x.wait_for_focus(self.main[0])
        self.x.keys(*keys)

    def test_segments_made_by_keys_undone_and_found_again_after_a_restart(self):
        """The user's way through the segments: marks set with the preview's keys, each range
        added with Insert, the last addition undone with Ctrl+Z and done again with
        Ctrl+Shift+Z, and the list there again when the program starts anew and opens the file."""
        def kept():
            return self.segments_stored(self.noisy)

        self.open_media(self.noisy)  # four seconds
        # 1 s to 2 s, then 3 s to five frames on: Shift+Right seeks a second, period a frame.
        self.mark_in_preview("shift+Right", "i", "shift+Right", "o")
        self.in_main_window("Insert")
        self.x.wait(lambda: len(kept()) == 1, lambda: f"one segment kept: {kept()}")
        self.mark_in_preview("shift+Right", "i", *["period"] * 5, "o")
        self.in_main_window("Insert")
        self.x.wait(lambda: len(kept()) == 2, lambda: f"two segments kept: {kept()}")
        first, second = kept()
        self.assertEqual([float(first[0]), float(first[1]), first[2]], [1.0, 2.0, "Segment 1"])
        self.assertEqual([float(second[0]), second[2]], [3.0, "Segment 2"])
        self.assertGreater(float(second[1]), 3.0)
        self.in_main_window("ctrl+z")
        self.x.wait(lambda: kept() == [first], lambda: f"the second undone: {kept()}")
        self.in_main_window("ctrl+shift+z")
        self.x.wait(lambda: kept() == [first, second], lambda: f"and done again: {kept()}")

        self.restart()
        self.open_media(self.noisy)
        # The list came back with the file: one more range makes three.
        self.mark_in_preview("i", "shift+Right", "o")
        self.in_main_window("Insert")
        self.x.wait(lambda: len(kept()) == 3, lambda: f"the kept two and a third: {kept()}")
        self.assertEqual(kept()[:2], [first, second])


class MessagesAboveTest(test_program.ProgramTest):
    """What Convert has to say is seen, above both windows."""

    setUp = WaysOutTest.setUp

    def keep_main_window_on_top(self):
        """The preview's clicks: the first raises the preview, the second keeps the main window
        above every window."""
        preview, _, x, y, w, h = self.x.settled("^clip.mp4")
        self.x.click(x + w // 2, y + h // 2)
        self.x.sync(preview)
        self.x.wait(lambda: self.x.topmost() == self.x.title(preview),
                    lambda: f"the preview never came on top: {self.x.topmost()!r}")
        self.x.click(x + w // 2, y + h // 2)
        self.x.wait(lambda: "_NET_WM_STATE_ABOVE" in self.x.net_wm_state(self.main[0]) and
                    self.x.topmost() == "Tarvex",
                    lambda: f"the main window never stayed on top: {self.x.topmost()!r}")
        self.main = self.x.settled("^Tarvex$")  # the window manager may have moved it
        if os.environ.get("SHOT"):
            subprocess.run(["import", "-window", "root", os.environ["SHOT"]],
                           env={**os.environ, "DISPLAY": self.x.name})

    def test_a_failure_after_convert_comes_on_top(self):
        self.open_media(self.clip)
        self.keep_main_window_on_top()
        self.set_output(os.path.join(self.home, "no such folder", "x.wav"))
        self.x.click(*self.at(CONVERT_BUTTON))
        self.stacked_once_managed("^Error$")
        self.assertEqual(self.x.topmost(), "Error")

    def test_replacing_a_file_that_is_not_wav_defaults_to_no_and_keeps_it_in_the_trash(self):
        victim = os.path.join(self.home, "victim.mp3")
        ffmpeg("-f", "lavfi", "-i", "sine=d=1", victim)
        with open(victim, "rb") as f:
            original = f.read()
        self.open_media(self.clip)
        self.keep_main_window_on_top()
        self.set_output(victim)
        self.x.click(*self.at(CONVERT_BUTTON))
        warning = self.stacked_once_managed("^Warning$")
        self.assertEqual(self.x.topmost(), "Warning")
        self.x.wait_for_focus(warning[0])
        self.x.keys("Return")  # No
        self.x.wait_for("^Warning$", present=False)
        # An absence: the program has handled the No, and half a second later nothing has moved
        # the file either.
        self.x.sync(self.main[0])
        time.sleep(0.5)
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), original)
        self.x.click(*self.at(CONVERT_BUTTON))
        warning = self.x.wait_for("^Warning$")
        self.x.wait_for_focus(warning[0])
        self.x.keys("alt+y")
        self.x.wait_for("^Warning$", present=False)
        trashed = os.path.join(self.home, ".local", "share", "Trash", "files", "victim.mp3")
        end = time.time() + 60
        while time.time() < end and not self.finished_wav(victim):
            time.sleep(0.2)
        self.assertTrue(self.finished_wav(victim))
        with open(trashed, "rb") as f:
            self.assertEqual(f.read(), original)

    def stacked_once_managed(self, pattern):
        """The window whose title matches, once the window manager has framed it, placed it and
        stacked it: the stacking order has stayed the same for a second."""
        found = self.x.settled(pattern)
        self.x.settle(lambda: [w[1] for w in self.x.windows()], quiet=1.0,
                      what="the stacking order")
        return found

    @staticmethod
    def finished_wav(path):
        try:
            with open(path, "rb") as f:
                header = f.read(44)
        except OSError:
            return False
        return header[8:12] == b"WAVE" and int.from_bytes(header[40:44], "little") > 0


def load_tests(loader, tests, pattern):
    """Only the tests of this file; those of the program test run there."""
    suite = unittest.TestSuite()
    for case in (WaysOutTest, MessagesAboveTest):
        names = [n for n in case.__dict__ if n.startswith("test_")]
        suite.addTests(case(name) for name in sorted(names))
    return suite


if __name__ == "__main__":
    test_program.start(sys.argv)
    unittest.main()
