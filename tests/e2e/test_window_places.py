#!/usr/bin/python3
"""Where the windows go, under a real window manager (openbox) on a 1366 x 768 screen with a task
bar: the installed program opens a 720p film, and its windows must lie inside the work area,
apart from each other, and come back where they were left.

Usage: test_window_places.py TARVEX_EXECUTABLE [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, Xatom, display, protocol

TARVEX = None
SCREEN = (1366, 768)
TASK_BAR = 30
WORK = (0, 0, SCREEN[0], SCREEN[1] - TASK_BAR)
MAIN_TITLE = "Tarvex"
FILM = "film720.mp4"


def start_x():
    read, write = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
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
    return process, ":" + number.decode().strip()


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
        cls.xvfb, cls.name = start_x()
        env = {**os.environ, "DISPLAY": cls.name, "HOME": cls.home}
        cls.wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        cls.d = display.Display(cls.name)
        cls.root = cls.d.screen().root
        cls.atom = {n: cls.d.intern_atom(n) for n in (
            "_NET_CLIENT_LIST", "_NET_WM_NAME", "UTF8_STRING", "_NET_FRAME_EXTENTS",
            "_NET_WORKAREA", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT", "_NET_WM_WINDOW_TYPE",
            "_NET_WM_WINDOW_TYPE_DOCK", "_NET_SUPPORTING_WM_CHECK")}
        cls.wait(lambda: cls.root.get_full_property(cls.atom["_NET_SUPPORTING_WM_CHECK"],
                                                    Xatom.WINDOW), "openbox never started")
        time.sleep(1)  # openbox has announced itself; it manages windows a moment later
        # A task bar along the bottom edge, as a panel reserves it.
        bar = cls.root.create_window(0, SCREEN[1] - TASK_BAR, SCREEN[0], TASK_BAR, 0,
                                     X.CopyFromParent, background_pixel=0x404040)
        bar.change_property(cls.atom["_NET_WM_WINDOW_TYPE"], Xatom.ATOM, 32,
                            [cls.atom["_NET_WM_WINDOW_TYPE_DOCK"]])
        strut = [0, 0, 0, TASK_BAR, 0, 0, 0, 0, 0, 0, 0, SCREEN[0] - 1]
        bar.change_property(cls.atom["_NET_WM_STRUT_PARTIAL"], Xatom.CARDINAL, 32, strut)
        bar.change_property(cls.atom["_NET_WM_STRUT"], Xatom.CARDINAL, 32, strut[:4])
        bar.map()
        cls.d.flush()
        time.sleep(0.5)
        bar.configure(x=0, y=SCREEN[1] - TASK_BAR)
        cls.d.flush()
        def work_area():
            value = cls.root.get_full_property(cls.atom["_NET_WORKAREA"], Xatom.CARDINAL)
            return list(value.value[:4]) if value else None
        cls.wait(lambda: work_area() == list(WORK),
                 f"the task bar never reserved its strip: {work_area()}")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()
        cls.wm.terminate()
        cls.wm.wait()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.home, ignore_errors=True)

    @staticmethod
    def wait(condition, message, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(message)

    def title(self, window):
        value = window.get_full_property(self.atom["_NET_WM_NAME"], self.atom["UTF8_STRING"])
        return value.value.decode() if value and isinstance(value.value, bytes) else ""

    def frames(self):
        """Title -> (frame rectangle, client rectangle) of the windows openbox manages."""
        found = {}
        clients = self.root.get_full_property(self.atom["_NET_CLIENT_LIST"], Xatom.WINDOW)
        for wid in (clients.value if clients else []):
            window = self.d.create_resource_object("window", wid)
            try:
                g = window.get_geometry()
                at = window.translate_coords(self.root, 0, 0)
                extents = window.get_full_property(self.atom["_NET_FRAME_EXTENTS"],
                                                   Xatom.CARDINAL)
            except Exception:  # gone meanwhile
                continue
            left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
            x, y = -at.x, -at.y
            client = (x, y, g.width, g.height)
            frame = (x - left, y - top, g.width + left + right, g.height + top + bottom)
            found[self.title(window)] = (frame, client)
        return found

    def windows(self):
        """The main window's and the preview's (frame, client), once both are placed."""
        def both():
            f = self.frames()
            main = f.get(MAIN_TITLE)
            preview = next((v for k, v in f.items() if k.startswith(FILM)), None)
            return (main, preview) if main and preview and preview[1][2] > 100 else None
        self.wait(both, "the main window and the preview never both showed")
        time.sleep(1.5)  # the window manager settles the frames
        return both()

    def run_program(self):
        env = {**os.environ, "DISPLAY": self.name, "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        return subprocess.Popen([TARVEX, self.film], env=env, cwd=self.home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end_program(self, program):
        main = next(self.d.create_resource_object("window", w) for w in self.root.get_full_property(
            self.atom["_NET_CLIENT_LIST"], Xatom.WINDOW).value
            if self.title(self.d.create_resource_object("window", w)) == MAIN_TITLE)
        wm_protocols = self.d.intern_atom("WM_PROTOCOLS")
        wm_delete = self.d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=main, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        main.send_event(event, event_mask=X.NoEventMask)
        self.d.flush()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            self.fail("the program did not end on its close box")

    def test_first_run_apart_inside_the_work_area_then_remembered(self):
        shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
        program = self.run_program()
        try:
            (main_frame, main_client), (preview_frame, preview_client) = self.windows()
            # TARVEX_PLACES_SCREENSHOT=x.png keeps a picture of the first placement.
            shot = os.environ.get("TARVEX_PLACES_SCREENSHOT")
            if shot:
                subprocess.run(["import", "-window", "root", shot],
                               env={**os.environ, "DISPLAY": self.name}, check=False)
            self.assertTrue(inside(WORK, main_frame), main_frame)
            self.assertTrue(inside(WORK, preview_frame), preview_frame)
            self.assertFalse(overlap(main_frame, preview_frame), (main_frame, preview_frame))
            # The film's 16:9, to a pixel.
            self.assertLessEqual(abs(preview_client[2] * 9 - preview_client[3] * 16), 16)
            # Moved by the user: the next run finds both there.
            subprocess.run(["xdotool", "windowmove", str(self.client_id(FILM)), "60", "40"],
                           env={**os.environ, "DISPLAY": self.name}, check=True)
            time.sleep(1)
            _, (moved_preview_frame, moved_preview_client) = self.windows()
        finally:
            self.end_program(program)

        program = self.run_program()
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
        program = self.run_program()
        try:
            (main_frame, _), (preview_frame, _) = self.windows()
            self.assertTrue(inside(WORK, preview_frame), preview_frame)
            self.assertFalse(overlap(main_frame, preview_frame), (main_frame, preview_frame))
        finally:
            self.end_program(program)

    def client_id(self, prefix):
        for wid in self.root.get_full_property(self.atom["_NET_CLIENT_LIST"], Xatom.WINDOW).value:
            if self.title(self.d.create_resource_object("window", wid)).startswith(prefix):
                return wid
        raise AssertionError(f"no window {prefix}")


if __name__ == "__main__":
    TARVEX = sys.argv.pop(1)
    unittest.main()
