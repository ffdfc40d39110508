#!/usr/bin/python3
"""Where the windows go, under a real window manager (openbox) on a screen with a task bar
(1366 x 768 unless --screen says otherwise): the installed program opens a 720p film, and its
windows must lie inside the work area, apart from each other, and come back where they were left;
they stay apart when a language and its font change the main window's size, and a remembered
place over the main window is corrected; the main window grown for the largest interface font
stays inside the work area too. Clicks in the preview leave the main window where the window
manager put it, and in full screen its own X window.

Usage: test_window_places.py TARVEX_EXECUTABLE [--screen WIDTHxHEIGHT] [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_windows import XServer  # noqa: E402

TARVEX = None
SCREEN = (1366, 768)
TASK_BAR = 30
MAIN_TITLE = "Tarvex"
FILM = "film720.mp4"
SMALL_FILM = "small.mp4"
# The languages in the language menu, in its order.
LANGUAGES = ("Chinese_Simplified_unicode", "English", "French_utf-8", "German")


def inside(outer, rect):
    return (rect[0] >= outer[0] and rect[1] >= outer[1] and rect[0] + rect[2] <= outer[0] + outer[2]
            and rect[1] + rect[3] <= outer[1] + outer[3])


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3]
            and b[1] < a[1] + a[3])


def moved(rect, dx, dy):
    return (rect[0] + dx, rect[1] + dy, rect[2], rect[3])


class WindowPlacesUnderAWindowManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="tarvex-places-")
        cls.film = os.path.join(cls.home, FILM)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1280x720:rate=25:duration=4", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=4", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        cls.film], check=True)
        cls.small_film = os.path.join(cls.home, SMALL_FILM)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=4", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        cls.small_film], check=True)
        cls.x = XServer(window_manager=True, screen=SCREEN)
        cls.work = cls.x.add_task_bar(TASK_BAR)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        shutil.rmtree(cls.home, ignore_errors=True)

    def wait(self, condition, message):
        return self.x.wait(condition, message)

    def frames(self):
        """Title -> (frame rectangle, client rectangle) of the windows openbox manages."""
        found = {}
        for window, title, x, y, width, height in self.x.windows():
            try:
                found[title] = (self.x.frame(window), (x, y, width, height))
            except Exception:  # gone meanwhile
                continue
        return found

    def windows(self, moved_from=None, film=FILM, accept=lambda places: True):
        """The main window's and the preview's (frame, client), once both are placed: framed by
        the window manager, and where they stay (with the preview's frame elsewhere than
        `moved_from`, and as `accept` takes them)."""
        def both():
            f = self.frames()
            main = f.get(MAIN_TITLE)
            preview = next((v for k, v in f.items() if k.startswith(film)), None)
            return (main, preview) if main and preview and preview[1][2] > 100 else None
        self.wait(both, "the main window and the preview never both showed")
        # The program places the preview again once it knows the frame's size.
        self.x.settled(f"^{MAIN_TITLE}$")
        self.x.settled("^" + film)
        return self.x.settle(both, lambda places: places[1][0] != moved_from and accept(places),
                             quiet=1.0, what="the two windows' places")

    def assert_apart_inside_the_work_area(self, main_frame, preview_frame):
        self.assertTrue(inside(self.work, main_frame), (main_frame, self.work))
        self.assertTrue(inside(self.work, preview_frame), (preview_frame, self.work))
        self.assertFalse(overlap(main_frame, preview_frame), (main_frame, preview_frame))

    def screenshot(self, variable):
        """Keeps a picture of the screen where the environment variable names a file."""
        shot = os.environ.get(variable)
        if shot:
            subprocess.run(["import", "-window", "root", shot],
                           env={**os.environ, "DISPLAY": self.x.name}, check=False)

    def choose_language(self, language):
        """The language menu, from a right click on the main window's bottom-left corner, driven
        by its keys as a user may; the message that asks for a restart goes with Enter."""
        main = self.x.settled(f"^{MAIN_TITLE}$")
        frame = self.x.frame(main[0])
        self.x.click(main[2] + 4, main[3] + main[5] - 4, 3)
        self.x.wait(lambda: any(self.x.is_override_redirect(w) for w, *_ in self.x.windows()),
                    "the language menu never opened")
        # Down takes the Language submenu, Right opens it on its first language.
        self.x.keys("Down", "Right", *["Down"] * LANGUAGES.index(language), "Return")
        known = {MAIN_TITLE}
        message = self.wait(lambda: next((w for w, t, *_ in self.x.windows()
                                          if t not in known and not t.startswith(FILM) and t
                                          and not self.x.is_override_redirect(w)
                                          and t != "Openbox"), None),
                            "no message asked for a restart")
        self.x.wait_for_focus(message)
        self.x.keys("Return")
        self.wait(lambda: not self.x.viewable(message), "the restart message stayed")
        return frame

    def run_program(self, *arguments):
        env = {**os.environ, "DISPLAY": self.x.name, "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        return subprocess.Popen([TARVEX, *arguments], env=env, cwd=self.home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end_program(self, program):
        self.x.close(self.x.wait_for(f"^{MAIN_TITLE}$")[0])
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            self.fail("the program did not end on its close box")

    def test_first_run_apart_inside_the_work_area_then_remembered(self):
        shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
        program = self.run_program(self.film)
        try:
            (main_frame, main_client), (preview_frame, preview_client) = self.windows()
            # TARVEX_PLACES_SCREENSHOT=x.png keeps a picture of the first placement.
            shot = os.environ.get("TARVEX_PLACES_SCREENSHOT")
            if shot:
                subprocess.run(["import", "-window", "root", shot],
                               env={**os.environ, "DISPLAY": self.x.name}, check=False)
            self.assertTrue(inside(self.work, main_frame), main_frame)
            self.assertTrue(inside(self.work, preview_frame), preview_frame)
            self.assertFalse(overlap(main_frame, preview_frame), (main_frame, preview_frame))
            # The film's 16:9, to a pixel.
            self.assertLessEqual(abs(preview_client[2] * 9 - preview_client[3] * 16), 16)
            # Moved by the user, still apart from the main window: the next run finds both there.
            step = next((dx, dy) for dx, dy in ((-30, -30), (30, 30), (-30, 30), (30, -30),
                                                (0, -30), (0, 30), (-30, 0), (30, 0))
                        if inside(self.work, moved(preview_frame, dx, dy))
                        and not overlap(main_frame, moved(preview_frame, dx, dy)))
            self.x.xdotool("windowmove", self.client_id(FILM), preview_client[0] + step[0],
                           preview_client[1] + step[1])
            _, (moved_preview_frame, moved_preview_client) = self.windows(
                moved_from=preview_frame)
        finally:
            self.end_program(program)

        program = self.run_program(self.film)
        try:
            (main_again, _), (preview_again, preview_client_again) = self.windows()
            self.assertEqual(main_again[:2], main_frame[:2])
            self.assertEqual(preview_again[:2], moved_preview_frame[:2])
            self.assertEqual(preview_client_again[2:], moved_preview_client[2:])
        finally:
            self.end_program(program)

        # A place on a screen no longer there is not used.
        ini = os.path.join(self.home, ".config", "Orvanel", "tarvex.ini")
        with open(ini) as f:
            text = f.read()
        with open(ini, "w") as f:
            f.write(text.replace("preview_x=", "preview_x=-9000\nold_preview_x="))
        program = self.run_program(self.film)
        try:
            (main_frame, _), (preview_frame, _) = self.windows()
            self.assertTrue(inside(self.work, preview_frame), preview_frame)
            self.assertFalse(overlap(main_frame, preview_frame), (main_frame, preview_frame))
        finally:
            self.end_program(program)

    def test_the_largest_offered_font_keeps_the_main_window_inside_the_work_area(self):
        # The interface font chosen in the font dialog: 20 points (27 pixels at 96 dots per inch).
        settings = os.path.join(self.home, ".config", "Orvanel")
        shutil.rmtree(settings, ignore_errors=True)
        os.makedirs(settings)
        with open(os.path.join(settings, "tarvex.ini"), "w") as f:
            f.write("[Option]\nCurrentLanguage=German\n"
                    "[German]\nlfHeight=-27\nlfFaceName=DejaVu Sans\n")
        program = self.run_program()
        try:
            main = self.wait(lambda: self.frames().get(MAIN_TITLE), "the main window never showed")
            self.x.settled(f"^{MAIN_TITLE}$")
            main_frame, main_client = self.x.settle(lambda: self.frames().get(MAIN_TITLE),
                                                    quiet=1.0, what="the main window's place")
            # TARVEX_FONT_SCREENSHOT=x.png keeps a picture of it.
            shot = os.environ.get("TARVEX_FONT_SCREENSHOT")
            if shot:
                subprocess.run(["import", "-window", "root", shot],
                               env={**os.environ, "DISPLAY": self.x.name}, check=False)
            # Grown with the font: its controls stay inside it, so inside the work area too.
            self.assertGreater(main_client[2], 1000, main)
            self.assertTrue(inside(self.work, main_frame), (main_frame, self.work))
        finally:
            self.end_program(program)

    def test_the_windows_stay_apart_when_a_language_and_its_font_resize_the_main_window(self):
        # German with a 16-point font (21 pixels at 96 dots per inch): the main window grows.
        settings = os.path.join(self.home, ".config", "Orvanel")
        shutil.rmtree(settings, ignore_errors=True)
        os.makedirs(settings)
        with open(os.path.join(settings, "tarvex.ini"), "w") as f:
            f.write("[Option]\nCurrentLanguage=English\n"
                    "[German]\nlfHeight=-21\nlfFaceName=DejaVu Sans\n")
        program = self.run_program(self.film)
        try:
            (main_frame, _), (preview_frame, _) = self.windows()
            self.assert_apart_inside_the_work_area(main_frame, preview_frame)
            english = main_frame
            self.choose_language("German")
            (main_frame, _), (preview_frame, _) = self.windows(
                accept=lambda places: places[0][0][2:] != english[2:])
            self.screenshot("TARVEX_GERMAN_SCREENSHOT")
            self.assertGreater(main_frame[2], english[2])
            self.assert_apart_inside_the_work_area(main_frame, preview_frame)
            german = main_frame
            self.choose_language("English")
            (main_frame, _), (preview_frame, _) = self.windows(
                accept=lambda places: places[0][0][2:] != german[2:])
            self.assertEqual(main_frame[2:], english[2:])
            self.assert_apart_inside_the_work_area(main_frame, preview_frame)
        finally:
            self.end_program(program)
        # The places stored at the end hold on the next start.
        program = self.run_program(self.film)
        try:
            (main_frame, _), (preview_frame, _) = self.windows()
            self.assert_apart_inside_the_work_area(main_frame, preview_frame)
        finally:
            self.end_program(program)

    def test_a_remembered_preview_place_over_the_main_window_is_corrected(self):
        settings = os.path.join(self.home, ".config", "Orvanel")
        shutil.rmtree(settings, ignore_errors=True)
        os.makedirs(settings)
        # The preview remembered over the middle of the main window.
        with open(os.path.join(settings, "tarvex.ini"), "w") as f:
            f.write("[Option]\nCurrentLanguage=English\nmain_window_x=300\nmain_window_y=100\n"
                    "preview_x=400\npreview_y=200\npreview_width=480\npreview_height=270\n")
        program = self.run_program(self.film)
        try:
            (main_frame, _), (preview_frame, preview_client) = self.windows()
            self.screenshot("TARVEX_CORRECTED_SCREENSHOT")
            self.assertEqual(main_frame[:2], (300, 100))
            self.assert_apart_inside_the_work_area(main_frame, preview_frame)
            self.assertEqual(preview_client[2:], (480, 270))
        finally:
            self.end_program(program)

    def test_clicks_in_the_preview_leave_the_main_window_its_place_and_its_x_window(self):
        shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
        # A small film fits beside the main window where the window manager put it.
        program = self.run_program(self.small_film)
        try:
            (main_frame, _), (_, preview_client) = self.windows(film=SMALL_FILM)
            main = self.x.wait_for(f"^{MAIN_TITLE}$")[0]
            preview = self.x.wait_for("^" + SMALL_FILM)[0]
            inside_preview = (preview_client[0] + preview_client[2] // 2,
                              preview_client[1] + preview_client[3] // 2)
            # Windowed, each click alternates which window is in front; none moves the main one.
            for _ in range(3):
                self.x.click(*inside_preview)
                self.x.sync(preview)
                self.x.sync(main)
                self.x.settled(f"^{MAIN_TITLE}$")
                self.assertEqual(self.x.frame(main)[:2], main_frame[:2])
            # Full screen: the first click takes the main window out of sight, the next brings
            # the same X window back at the same place.
            # The last click brought the preview to the front, with the keyboard.
            self.x.wait_for_focus(preview)
            self.x.keys("f")
            self.x.wait(lambda: self.client_place(SMALL_FILM) == (0, 0, *SCREEN),
                        "the preview never went full screen")
            self.x.settled("^" + SMALL_FILM)
            corner = (self.work[0] + 5, self.work[1] + self.work[3] - 5)
            for _ in range(2):
                self.x.click(*corner)
                self.x.wait_for(f"^{MAIN_TITLE}$", present=False)
                self.x.click(*corner)
                again = self.x.settled(f"^{MAIN_TITLE}$")[0]
                self.assertEqual(again.id, main.id)
                self.assertEqual(self.x.frame(again)[:2], main_frame[:2])
            # Escape in the preview leaves full screen and brings the main window back too.
            self.x.click(*corner)
            self.x.wait_for(f"^{MAIN_TITLE}$", present=False)
            self.x.wait_for_focus(preview)
            self.x.keys("Escape")
            self.x.wait(lambda: self.client_place(SMALL_FILM) == preview_client,
                        "the preview never left full screen")
            self.assertEqual(self.x.settled(f"^{MAIN_TITLE}$")[0].id, main.id)
            self.assertEqual(self.x.frame(main)[:2], main_frame[:2])
        finally:
            self.end_program(program)

    def client_place(self, prefix):
        found = self.x.find("^" + prefix)
        return tuple(found[0][2:]) if found else None

    def client_id(self, prefix):
        return self.x.wait_for("^" + prefix)[0].id


if __name__ == "__main__":
    TARVEX = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 2 and sys.argv[1] == "--screen":
        SCREEN = tuple(int(n) for n in sys.argv[2].split("x"))
        del sys.argv[1:3]
    unittest.main()
