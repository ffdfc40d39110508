#!/usr/bin/python3
"""The installed window program driven as a user drives it.

Each test starts `tarvex` the way a user does, on an X server of its own (Xvfb, no window
manager), and sends every click and key through the X server with xdotool; a window
manager's close box is a WM_DELETE_WINDOW message. Nothing here reaches into the program.

Usage: test_program.py TARVEX_EXECUTABLE DIALOG_UNITS_PROGRAM [unittest arguments]
(DIALOG_UNITS_PROGRAM: tarvex_dialog_units of tests/support, which tells where the controls lie)
"""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dialog_units import DialogUnits  # noqa: E402
from x_windows import XServer  # noqa: E402

TARVEX = None
# The main window's controls in dialog units, from the program's own layout.
UNITS = None

OPEN_BUTTON = "IDC_STATIC_INPUT_FILE"
OUTPUT_EDIT = "IDC_EDIT_OUTPUT_FILE"
CONVERT_BUTTON = "IDC_BUTTON_CONVERT"


def start(arguments):
    """Takes the programs from the command line (TARVEX_EXECUTABLE DIALOG_UNITS_PROGRAM) and
    leaves the rest to unittest."""
    global TARVEX, UNITS
    TARVEX = os.path.abspath(arguments.pop(1))
    UNITS = DialogUnits(arguments.pop(1))


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


# How long a way out may take before the program counts as hung: far more than a busy machine
# needs, far less than forever.
ENDS_WITHIN = 30


def rows_of(raw, w, h):
    """Raw r, g, b bytes of a w x h rectangle as rows of (r, g, b)."""
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)]
            for r in range(h)]


def wave_pixels(rows, c):
    """How many pixels of column c are the waveform's dark blue."""
    return sum(1 for row in rows if row[c][2] > 120 and row[c][0] < 100 and row[c][1] < 140)


class DragSource:
    """Another program dragging a file onto a window: the XDND protocol, spoken through the X
    server as a file manager speaks it."""

    def __init__(self, x):
        self.x = x
        self.d = x.display
        self.window = x.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.atom = {name: self.d.intern_atom(name) for name in (
            "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
            "XdndSelection", "XdndActionCopy", "text/uri-list", "TARGETS", "ATOM")}

    def send(self, target, message, *data):
        event = protocol.event.ClientMessage(
            window=target, client_type=self.atom[message],
            data=(32, [self.window.id, *data] + [0] * (4 - len(data))))
        target.send_event(event, event_mask=X.NoEventMask)
        self.d.flush()

    def events(self, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            while self.d.pending_events():
                yield self.d.next_event()
            time.sleep(0.02)

    def answer(self, request, uris):
        """Hands the dragged files to the window that asks for them."""
        prop = request.property or request.target
        if request.target == self.atom["text/uri-list"]:
            request.requestor.change_property(prop, request.target, 8, uris.encode())
        elif request.target == self.atom["TARGETS"]:
            request.requestor.change_property(prop, self.atom["ATOM"], 32,
                                              [self.atom["text/uri-list"]])
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(
            time=request.time, requestor=request.requestor, selection=request.selection,
            target=request.target, property=prop)
        request.requestor.send_event(notify, event_mask=X.NoEventMask)
        self.d.flush()

    def drop(self, path, target, x, y):
        """Drags `path` over the point (x, y) of the top-level window `target` and drops it
        there; True when the window accepted it."""
        self.assert_aware(target)
        uris = "file://" + path + "\r\n"
        self.window.set_selection_owner(self.atom["XdndSelection"], X.CurrentTime)
        self.send(target, "XdndEnter", 5 << 24, self.atom["text/uri-list"])
        self.send(target, "XdndPosition", 0, (int(x) << 16) | int(y), X.CurrentTime,
                  self.atom["XdndActionCopy"])
        accepted = None
        # The window may read the files already to decide whether it takes them.
        for event in self.events():
            if event.type == X.SelectionRequest:
                self.answer(event, uris)
            elif event.type == X.ClientMessage and \
                    event.client_type == self.atom["XdndStatus"]:
                accepted = bool(event.data[1][1] & 1)
                break
        if not accepted:
            return False
        self.send(target, "XdndDrop", 0, X.CurrentTime)
        for event in self.events():
            if event.type == X.SelectionRequest:
                self.answer(event, uris)
            elif event.type == X.ClientMessage and \
                    event.client_type == self.atom["XdndFinished"]:
                return True
        raise AssertionError("the drop never finished")

    def assert_aware(self, target):
        if target.get_full_property(self.atom["XdndAware"], X.AnyPropertyType) is None:
            raise AssertionError("the window takes no drops")


class ProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix="tarvex-e2e-media-")
        cls.clip = os.path.join(cls.media, "clip.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi", "-i",
               "sine=f=440:d=4:r=44100", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
               "aac", "-shortest", cls.clip)
        # Noise: a range off by any number of samples cannot match by accident. The AAC encoder's
        # noise substitution is off: the decoder would fill such bands with noise of its own.
        cls.noisy = os.path.join(cls.media, "noisy.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi", "-i",
               "anoisesrc=d=4:r=44100:a=0.3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
               "aac", "-aac_pns", "0", "-shortest", cls.noisy)
        # Silence, then from about 1.5 s noise to the end: where the sound starts shows on the
        # timeline's waveform.
        cls.late = os.path.join(cls.media, "late.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi", "-i",
               "anoisesrc=d=4:r=44100:a=0.5", "-af", "volume='if(lt(t,1.5),0,1)':eval=frame",
               "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-aac_pns", "0",
               "-shortest", cls.late)
        cls.notes = os.path.join(cls.media, "notes.txt")
        with open(cls.notes, "w") as f:
            f.write("not media\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvex-e2e-home-")
        self.x = XServer()
        self.start()

    def start(self, *arguments):
        """Starts the program as a user or the desktop does, with `arguments`."""
        env = {**os.environ, "DISPLAY": self.x.name, "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        env.pop("XDG_MUSIC_DIR", None)
        self.program = subprocess.Popen([TARVEX, *arguments], env=env, cwd=self.home,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Placed, laid out and painted before the first click.
        self.main = self.x.settled("^Tarvex$")
        self.x.still(lambda: self.x.snapshot(self.main[0]), what="the main window's first picture")

    def restart(self, *arguments):
        self.x.close(self.main[0])
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        self.x.wait_for("^Tarvex$", present=False)
        self.start(*arguments)

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
        self.program.wait()
        self.x.stop()
        shutil.rmtree(self.home)

    def at(self, control):
        """The screen point in the middle of a control of the main window: its name in the
        template, or a rectangle in dialog units."""
        rect = UNITS[control] if isinstance(control, str) else control
        return UNITS.point(self.main[2:], rect)

    def open_media(self, path, wait=True, before_return=lambda: None):
        self.x.click(*self.at(OPEN_BUTTON))
        dialog = self.x.wait_for("^Open a media file$")
        # Its name box has the keyboard once the dialog has.
        self.x.wait_for_focus(dialog[0])
        self.x.type(path)
        self.x.watch_title(self.main[0])
        before_return()
        self.x.keys("Return")
        self.x.wait_for("^Open a media file$", present=False)
        if wait:
            self.wait_until_opened()

    def wait_until_opened(self):
        """Opening goes on after the dialog: the window's title says so until it has ended. The
        title changed since `watch_title` tells that it has begun, however quickly it ended."""
        main = self.main[0]
        self.x.wait(lambda: self.x.titles_since(main) and
                    not self.x.title(main).endswith(" (opening)"),
                    lambda: f"the opening never began or never ended; title "
                            f"{self.x.title(main)!r}")

    def set_output(self, path):
        # On a busy machine keys sent before the click gave the main window the keyboard go to
        # the preview, whose own keys (i, o, f, Space) are letters of a path. Once the program
        # has answered a ping sent after the click, it has handled the click and everything
        # before it (a preview's map, on which the preview takes the keyboard, among them): the
        # keyboard stays where it is then, and the keys reach the box the click chose.
        self.x.click(*self.at(OUTPUT_EDIT))
        self.x.sync(self.main[0])
        self.x.wait_for_focus(self.main[0])
        self.x.keys("ctrl+a")
        self.x.type(path)

    def wait_for_size(self, title, size):
        def now():
            found = self.x.find(title)
            return found[0][4:] if found else None
        self.x.wait(lambda: now() == size, lambda: f"{title!r} never came to {size}: {now()}",
                    seconds=30)

    def dismiss_with_enter(self, title):
        """A message box appears and Enter takes it away."""
        box = self.x.wait_for(title)
        self.x.wait_for_focus(box[0])
        self.x.keys("Return")
        self.x.wait_for(title, present=False, seconds=30)

    def test_a_stored_language_without_its_file_stays_stored(self):
        # The language folder lacks it: the window comes up in English, and the stored choice is
        # not overwritten by that stand-in at the end.
        settings = os.path.join(self.home, ".config", "Orvanel", "tarvex.ini")
        self.x.close(self.main[0])
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        with open(settings) as f:
            text = f.read()
        with open(settings, "w") as f:
            f.write(text.replace("CurrentLanguage=english", "CurrentLanguage=Martian"))
        self.x.wait_for("^Tarvex$", present=False)
        self.start()
        self.x.close(self.main[0])
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        with open(settings) as f:
            self.assertIn("CurrentLanguage=Martian", f.read())

    def test_close_box_ends_the_program_storing_settings_and_escape_without(self):
        settings = os.path.join(self.home, ".config", "Orvanel", "tarvex.ini")
        self.x.close(self.main[0])
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        with open(settings) as f:
            self.assertIn("CurrentLanguage=english", f.read())
        os.remove(settings)
        self.tearDown()
        self.setUp()
        self.x.click(*self.at(OUTPUT_EDIT))
        self.x.keys("Escape")
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        self.assertFalse(os.path.exists(settings))

    def test_hostile_settings_files_neither_hang_nor_lose_hand_edits(self):
        folder = os.path.join(self.home, ".config", "Orvanel")
        settings = os.path.join(folder, "tarvex.ini")
        self.x.close(self.main[0])
        self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
        # The window's place as this screen gives it, so that a plain start and close changes
        # no value.
        with open(settings, "rb") as f:
            place = b"".join(line for line in f.read().splitlines(keepends=True)
                             if line.startswith(b"main_window_"))
        self.assertEqual(place.count(b"\n"), 2)
        stray_quote = (b"[Option]\nCurrentLanguage=english\n" + place +
                       b"output_cut_file=\"/music/a.wav\n\n[english]\nlfHeight=-15\n")
        oversize = b"[Option]\nCurrentLanguage=German\n" + b"#" * (2 << 20)

        def write(data):
            with open(settings, "wb") as f:
                f.write(data)
        rows = [
            ("stray quote", lambda: write(stray_quote), stray_quote),
            ("FIFO", lambda: os.mkfifo(settings), None),
            ("lock is a folder", lambda: os.makedirs(settings + ".lock"), b"written"),
            ("lock is a FIFO", lambda: os.mkfifo(settings + ".lock"), b"written"),
            ("oversize", lambda: write(oversize), oversize),
        ]
        for name, make, expected in rows:
            with self.subTest(name):
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                make()
                self.start()
                self.x.close(self.main[0])
                self.assertEqual(self.program.wait(ENDS_WITHIN), 0)
                if expected is None:
                    self.assertTrue(stat.S_ISFIFO(os.stat(settings).st_mode))
                elif expected == b"written":
                    with open(settings, "rb") as f:
                        self.assertIn(b"CurrentLanguage=english", f.read())
                else:
                    with open(settings, "rb") as f:
                        self.assertEqual(f.read(), expected)
        self.start()

    def test_preview_menu_full_screen_and_escape(self):
        self.open_media(self.clip)
        preview, _, x, y, w, h = self.x.wait_for("^clip.mp4")
        self.assertEqual((w, h), (320, 240))
        self.x.click(x + w // 2, y + h // 2, button=3)
        menu = self.x.wait_for("^tarvex$")  # the context menu
        # "Full screen" is the first item.
        self.x.click(menu[2] + 30, menu[3] + 12)
        self.wait_for_size("^clip.mp4", (1280, 1024))
        self.x.keys("Escape")
        self.wait_for_size("^clip.mp4", (320, 240))
        self.assertIsNone(self.program.poll(), "the program goes on")

    def test_preview_keys(self):
        self.open_media(self.clip)
        preview = self.x.wait_for("^clip.mp4")
        self.x.wait_for_focus(preview[0])
        # The main window's line of the file and its place, which the playing moves on.
        info = self.region("IDC_STATIC_MEDIA_INFO")
        stopped = self.x.still(lambda: self.x.grab(*info), what="the line of the file")
        self.x.keys("space")
        self.x.wait(lambda: self.x.grab(*info) != stopped,
                    "the playing never showed in the main window")
        self.x.keys("space")
        self.x.wait_for(r"^clip.mp4 +\(Paused\)$")
        # O takes the end mark here, where the whole clip's length stood: the end time shows it.
        end_time = self.region("IDC_STATIC_END_TIME")
        before = self.x.still(lambda: self.x.grab(*end_time), what="the end time")
        self.x.keys("o")
        self.x.wait(lambda: self.x.grab(*end_time) != before, "the end time never changed on O")
        self.x.keys("f")
        self.wait_for_size("^clip.mp4", (1280, 1024))
        self.x.keys("Escape")
        self.wait_for_size("^clip.mp4", (320, 240))

    def test_preview_close_box_closes_the_media(self):
        # The pointer rests on the Open button in both pictures, which it lights up.
        picture = lambda: self.x.snapshot(self.main[0])  # noqa: E731
        self.x.xdotool("mousemove", *self.off_the_main_window())
        self.x.sync(self.main[0])
        unlit = self.x.still(picture, what="the main window without the pointer")
        self.x.xdotool("mousemove", *self.at(OPEN_BUTTON))
        before = self.x.still(picture, lambda p: p != unlit, what="the lit Open button")
        self.open_media(self.clip)
        preview = self.x.wait_for("^clip.mp4")
        self.x.wait(lambda: picture() != before, "the open file never showed in the main window")
        self.x.close(preview[0])
        self.x.wait_for("^clip.mp4", present=False, seconds=30)
        # The main window is back as it started: no file, media controls disabled.
        self.x.wait(lambda: picture() == before, "the main window never came back as it was",
                    seconds=30)
        self.assertIsNone(self.program.poll())

    def test_conversion_error_box_goes_with_enter(self):
        self.open_media(self.clip)
        self.x.wait_for("^clip.mp4")
        self.set_output(os.path.join(self.home, "no such folder", "out.wav"))
        for _ in range(2):  # and again: no box stacks on one that cannot be dismissed
            self.x.click(*self.at(CONVERT_BUTTON))
            self.dismiss_with_enter("^Error$")

    def test_converting_onto_the_open_file_is_refused(self):
        source = os.path.join(self.home, "a.mp4")
        shutil.copy(self.clip, source)
        with open(source, "rb") as f:
            original = f.read()
        self.open_media(source)
        self.x.wait_for("^a.mp4")
        self.set_output(source)
        self.x.click(*self.at(CONVERT_BUTTON))
        self.dismiss_with_enter("^Error$")
        self.assertEqual(self.x.find("^Warning$"), [], "never asked to replace the source")
        with open(source, "rb") as f:
            self.assertEqual(f.read(), original)

    def test_failed_open_then_convert_converts_the_earlier_file(self):
        self.open_media(self.clip)
        self.x.wait_for("^clip.mp4")
        self.open_media(self.notes)
        self.dismiss_with_enter("^Error$")
        wav = self.convert_and_wait(os.path.join(self.home, "out.wav"))
        size = int.from_bytes(wav[40:44], "little")
        # Four seconds of 44.1 kHz mono, the clip's whole sound, not the text file's nothing.
        self.assertGreater(size, 4 * 44100 * 2 * 0.98)
        self.assertLess(size, 4 * 44100 * 2 * 1.02)
        self.assertEqual(self.x.find("Error"), [])

    def write_wav(self, name, format_tag, rate):
        """One second (at least ten frames) of 16-bit mono silence, its header made by hand."""
        frames = max(rate, 10)
        data = bytes(2 * frames)
        header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                  struct.pack("<IHHIIHH", 16, format_tag, 1, rate, 2 * rate, 2, 16) + b"data" +
                  struct.pack("<I", len(data)))
        path = os.path.join(self.home, name)
        with open(path, "wb") as f:
            f.write(header + data)
        return path

    def note_mapped(self, seen):
        """Reads the windows mapped since the last call into `seen` (id: title), each read while
        it is there; one already gone counts too, as a window that flashed."""
        while self.x.display.pending_events():
            event = self.x.display.next_event()
            if event.type == X.MapNotify and event.window.id not in seen:
                try:
                    seen[event.window.id] = self.x.title(event.window)
                except Exception:  # gone: it showed all the same
                    seen[event.window.id] = "(gone)"
        return [title for title in seen.values() if title != "Error"]

    def test_sound_the_player_cannot_play_is_told_and_shows_no_window(self):
        seen = {}

        def watch():
            """From the Return that opens the file on, every window mapped is seen, one that
            flashes too."""
            self.x.root.change_attributes(event_mask=X.SubstructureNotifyMask)
            self.x.display.sync()
            seen.clear()

        def dismiss_error():
            self.x.wait_for("^Error$")
            self.x.display.sync()
            self.assertEqual(self.note_mapped(seen), [])
            self.dismiss_with_enter("^Error$")

        # A format tag no decoder knows: the open fails with the message, and nothing else shows.
        self.open_media(self.write_wav("unknown.wav", 0x9999, 8000), wait=False,
                        before_return=watch)
        dismiss_error()
        # An audio output that cannot start (1 Hz): the file opens, the message says the sound
        # cannot be played, and Play says it again instead of doing nothing.
        self.open_media(self.write_wav("one hertz.wav", 1, 1), wait=False, before_return=watch)
        dismiss_error()
        self.x.wait(lambda: not self.x.title(self.main[0]).endswith(" (opening)"),
                    "the opening never ended")
        self.x.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.click(*self.at("IDC_BUTTON_PLAY"))
        dismiss_error()
        self.assertIsNone(self.program.poll())

    def test_file_named_on_the_command_line_opens_once_the_window_shows(self):
        shutil.copy(self.clip, os.path.join(self.home, "named.mp4"))
        self.restart("named.mp4")  # relative to the folder the program starts in
        self.x.wait_for("^named.mp4")
        # The Open dialog now starts in the file's folder, as after Open Media File.
        with open(os.path.join(self.home, ".config", "Orvanel", "tarvex.ini")) as f:
            self.assertIn("last_media_folder=" + self.home, f.read())
        # A file that is no media gets the same message as from the Open dialog.
        self.restart(self.notes)
        self.dismiss_with_enter("^Error$")
        self.assertEqual(self.x.find("^notes.txt"), [])
        self.assertIsNone(self.program.poll())

    def test_dropped_files_open_on_the_main_window_and_on_the_preview(self):
        source = DragSource(self.x)
        main, _, x, y, w, h = self.main
        # Dropped on the output box too: the window opens it instead of the box taking text.
        ox, oy = self.at(OUTPUT_EDIT)
        self.assertTrue(source.drop(self.clip, main, ox, oy))
        preview, _, px, py, pw, ph = self.x.wait_for("^clip.mp4")
        other = os.path.join(self.home, "second.mp4")
        shutil.copy(self.clip, other)
        self.assertTrue(source.drop(other, preview, px + pw // 2, py + ph // 2))
        self.x.wait_for("^second.mp4")
        self.x.wait_for("^clip.mp4", present=False)
        # A dropped file that is no media: the message of the Open command.
        self.assertTrue(source.drop(self.notes, main, x + 5, y + h - 5))
        self.dismiss_with_enter("^Error$")
        self.assertTrue(self.x.find("^second.mp4"), "the earlier file stays open")

    def test_names_that_are_not_utf8_are_told_whether_named_or_dropped(self):
        # A name with a byte that is no UTF-8, and a Latin-1 name: the window's Qt paths cannot
        # hold them, so it says what is wrong with the name instead of opening another file.
        home = os.fsencode(self.home)
        bad = os.path.join(home, b"bad\xffname.mka")
        latin = os.path.join(home, b"caf\xe9.mka")
        for name in (bad, latin):
            shutil.copy(self.clip, name)
        self.restart(bad)
        self.dismiss_with_enter("^Error$")
        self.assertEqual(self.x.find("^bad"), [])
        self.assertIsNone(self.program.poll())
        source = DragSource(self.x)
        main, _, x, y, w, h = self.main
        dropped = self.home + "/caf%E9.mka"
        self.assertTrue(source.drop(dropped, main, x + 5, y + h - 5))
        self.dismiss_with_enter("^Error$")
        self.assertEqual(self.x.find("^caf"), [])
        # The same name in UTF-8 opens.
        shutil.copy(self.clip, os.path.join(self.home, "café.mka"))
        self.assertTrue(source.drop(self.home + "/caf%C3%A9.mka", main, x + 5, y + h - 5))
        self.x.wait_for("^café.mka")

    def test_audio_track_chosen_in_the_preview_is_the_one_converted(self):
        # Neither track is marked default; FFmpeg passes over the first, marked for the hearing
        # impaired: the program starts on the second.
        two = os.path.join(self.home, "two.mkv")
        ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-f", "lavfi", "-i",
               "sine=f=440:d=3:r=44100", "-f", "lavfi", "-i", "sine=f=1000:d=3:r=48000",
               "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast",
               "-c:a", "flac", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1",
               "language=ger", "-disposition:a:0", "hearing_impaired", "-disposition:a:1", "0",
               two)
        self.open_media(two)
        _, _, x, y, w, h = self.x.wait_for("^two.mkv")
        output = os.path.join(self.home, "track.wav")
        self.assertEqual(self.convert_to(output), (48000, 1000))
        # The preview's menu: from its end, Up reaches Close, then Audio track; Right opens it
        # on the first track.
        self.x.click(x + w // 2, y + h // 2, button=3)
        self.x.wait_for("^tarvex$")
        self.x.keys("Up", "Up", "Right")
        # The tracks' menu beside the first one.
        self.x.wait(lambda: len(self.x.find("^tarvex$")) == 2, "the audio track menu never opened")
        self.x.keys("Return")
        self.x.wait_for("^tarvex$", present=False)
        # The choice is the program's before the Convert click, which comes after the Return.
        self.x.sync(self.main[0])
        os.remove(output)
        self.assertEqual(self.convert_to(output), (44100, 440))

    def convert_and_wait(self, output):
        """Converts the open file to `output` with the Convert button; the finished WAV file's
        bytes."""
        self.set_output(output)
        self.x.click(*self.at(CONVERT_BUTTON))
        end = time.time() + 120  # a bound for the slow sanitizer builds, not a speed test
        while time.time() < end:
            if os.path.exists(output) and os.path.getsize(output) >= 44:
                with open(output, "rb") as f:
                    data = f.read()
                if int.from_bytes(data[40:44], "little"):  # written last, when finished
                    return data
            time.sleep(0.2)
        self.fail("the conversion never finished")

    def convert_to(self, output):
        """Converts the open file to `output`; the WAV file's rate and the tone of its first
        channel."""
        data = self.convert_and_wait(output)
        rate = int.from_bytes(data[24:28], "little")
        block = int.from_bytes(data[32:34], "little")
        samples = [int.from_bytes(data[i:i + 2], "little", signed=True)
                   for i in range(44, len(data) - 1, block)]
        crossings = sum((a >= 0) != (b >= 0) for a, b in zip(samples, samples[1:]))
        return rate, round(crossings / 2 / (len(samples) / rate) / 10) * 10


    def test_marks_taken_right_after_seeks_cut_there_exactly(self):
        self.open_media(self.noisy)
        preview = self.x.wait_for("^noisy.mp4")
        self.x.wait_for_focus(preview[0])
        # Shift+Right seeks a second on; each mark is pressed at once after its seek, long before
        # the once-a-second report has seen the new place.
        self.x.keys("shift+Right", "shift+Right", "i", "shift+Right", "o")
        data = self.convert_and_wait(os.path.join(self.home, "marked.wav"))[44:]
        decoded = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", self.noisy, "-vn",
                                  "-f", "s16le", "-"], check=True, capture_output=True).stdout
        # From 2 s to 3 s of 44.1 kHz mono: exactly 44100 samples, those of the file there.
        self.assertEqual(len(data), 44100 * 2)
        self.assertEqual(data, decoded[2 * 44100 * 2:3 * 44100 * 2])

    def region(self, control):
        """A control's rectangle on the screen (x, y, width, height)."""
        wx, wy, ww, wh = self.main[2:]
        cx, cy, cw, ch = UNITS[control]
        left, top = wx + cx * ww // UNITS.size[0], wy + cy * wh // UNITS.size[1]
        return (left, top, wx + (cx + cw) * ww // UNITS.size[0] - left,
                wy + (cy + ch) * wh // UNITS.size[1] - top)

    def off_the_main_window(self):
        """A point of the screen outside the main window."""
        x, y, w, h = self.main[2:]
        screen = self.x.display.screen()
        return (x + w + 10, y + h // 2) if x + w + 10 < screen.width_in_pixels else (5, 5)

    def grab(self, x, y, w, h):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        return rows_of(self.x.grab(x, y, w, h), w, h)

    def test_start_mark_dragged_onto_where_the_sound_starts_cuts_there_exactly(self):
        """A user of the timeline: looks at the waveform for where the sound starts, drags the
        start mark there and converts; the file holds the samples from the mark on, exactly."""
        self.open_media(self.late)
        self.x.wait_for("^late.mp4")
        wx, wy, ww, wh = self.main[2:]
        tx, ty, tw, th = UNITS["timeline"]
        left = wx + tx * ww // UNITS.size[0]
        top = wy + ty * wh // UNITS.size[1]
        width = tw * ww // UNITS.size[0]
        height = th * wh // UNITS.size[1] // 2  # the strip's part of the timeline, ruler and all

        # The waveform grows from the left as it is computed; the sound lasts to the film's end,
        # so it is whole once the strip's last columns show it too, and drawn once two pictures
        # of the strip agree.
        def drawn_to_the_end(raw):
            rows = rows_of(raw, width, height)
            return any(wave_pixels(rows, c) > 10 for c in range(width * 9 // 10, width))
        raw = self.x.still(lambda: self.x.grab(left, top, width, height), drawn_to_the_end,
                           what="the waveform, drawn to its end")
        rows = rows_of(raw, width, height)
        # The strip's columns: its pale background; in them, the waveform's dark blue.
        columns = [c for c in range(width)
                   if any(b > 200 and r < b - 20 and g < b for r, g, b in (row[c] for row in rows))]
        self.assertGreater(len(columns), width // 2, "no strip on the screen")
        wave = [wave_pixels(rows, c) for c in columns]
        loud = next(i for i, count in enumerate(wave) if count > 10)
        self.assertGreater(loud, len(columns) // 4, "sound drawn in the silence")
        # The start mark lies at the strip's left edge; dragged onto the first loud column, in
        # steps paced as a hand moves (the events keep their order however late the program is).
        y = top + height * 2 // 3
        start_x, loud_x = left + columns[0], left + columns[loud]
        self.x.xdotool("mousemove", start_x, y, "mousedown", "1")
        for step in range(1, 11):
            self.x.xdotool("mousemove", start_x + (loud_x - start_x) * step // 10, y)
            time.sleep(0.05)
        self.x.xdotool("mouseup", "1")
        self.x.sync(self.main[0])
        data = self.convert_and_wait(os.path.join(self.home, "from-the-sound.wav"))[44:]
        decoded = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", self.late, "-vn",
                                  "-f", "s16le", "-"], check=True, capture_output=True).stdout
        samples = [int.from_bytes(decoded[i:i + 2], "little", signed=True)
                   for i in range(0, len(decoded), 2)]
        onset = next(i for i, v in enumerate(samples) if abs(v) > 2000)
        # Where the output's sound lies in the file: a stretch well inside the noise.
        probe = data[20000 * 2:20000 * 2 + 4000]
        first = decoded.find(probe) // 2 - 20000
        self.assertGreater(first, 0)
        self.assertEqual(data, decoded[first * 2:first * 2 + len(data)])
        # The end mark stays at the film's end: the file runs to the last sample of the decode
        # (past the stated 4 s by the encoder's padding of its last frame).
        self.assertEqual(first + len(data) // 2, len(samples))
        # The mark lies in the column where the sound was seen to start: at most a column before.
        per_column = len(samples) / len(columns)
        self.assertLessEqual(first, onset)
        self.assertGreater(first, onset - 2 * per_column)


if __name__ == "__main__":
    start(sys.argv)
    unittest.main()
