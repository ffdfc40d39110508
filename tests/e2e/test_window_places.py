#!/usr/bin/python3
"""Where the windows go, under a real window manager (openbox) on a 1366 x 768 screen with a task
bar: the installed program opens a 720p film, and its windows must lie inside the work area,
apart from each other, and come back where they were left; the main window grown for the largest
interface font stays inside the work area too.

Usage: test_window_places.py TARVEX_EXECUTABLE [unittest arguments]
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


def inside(outer, rect):
    return (rect[0] >= outer[0] and rect[1] >= outer[1] and rect[0] + rect[2] <= outer[0] + outer[2]
            and rect[1] + rect[3] <= outer[1] + outer[3])


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3]
            and b[1] < a[1] + a[3])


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

    def windows(self, moved_from=None):
        """The main window's and the preview's (frame, client), once both are placed: framed by
        the window manager, and where they stay (with the preview's frame elsewhere than
        `moved_from`)."""
        def both():
            f = self.frames()
            main = f.get(MAIN_TITLE)
            preview = next((v for k, v in f.items() if k.startswith(FILM)), None)
            return (main, preview) if main and preview and preview[1][2] > 100 else None
        self.wait(both, "the main window and the preview never both showed")
        # The program places the preview again once it knows the frame's size.
        self.x.settled(f"^{MAIN_TITLE}$")
        self.x.settled("^" + FILM)
        return self.x.settle(both, lambda places: places[1][0] != moved_from, quiet=1.0,
                             what="the two windows' places")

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
            # Moved by the user: the next run finds both there.
            self.x.xdotool("windowmove", self.client_id(FILM), 60, 40)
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

    def client_id(self, prefix):
        return self.x.wait_for("^" + prefix)[0].id


if __name__ == "__main__":
    TARVEX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
