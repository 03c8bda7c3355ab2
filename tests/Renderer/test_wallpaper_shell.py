"""The wallpaper behind the desktop icons, against the fake shell's windows and the stand-in
dwmapi.dll that reports composition on: as Windows 10 the renderer's window is a visible child
of the empty worker window behind the icon view's and draws its frames there; as Windows 7 that
worker is hidden and the window is a child of "Progman"; with no worker window it becomes a
layered child of "Progman" right behind the icon view, about five seconds later. (Wine does not
show what a program draws into another program's child window: the display shows the worker's
own background there, so the tests look at the window's place and styles and the frames' count
in the log.)"""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
import wallpaper_run as wr  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_EX_LAYERED = 0x00080000


class WallpaperShellTest(unittest.TestCase):
    def start(self, version=None, no_worker=False):
        self.run_ = wr.WallpaperRun(os.environ["COPPERGLEN_RENDERER"], version=version,
                                    with_pack=False)
        subprocess.run([rr.PACK_WRITER, os.path.join(FIXTURES, "PictureScene.json"),
                        self.run_.path("copperglen.sss")], check=True)
        self.shell = wr.FakeShell(self.run_.dir, no_worker=no_worker)
        started = time.time()
        self.run_.start("/w")
        self.assertTrue(self.run_.wait_for_log("Deleting splash screen", 120), self.run_.log())
        return time.time() - started

    def tearDown(self):
        run = getattr(self, "run_", None)
        if run:
            if run.process and run.process.poll() is None:
                wr.post(wr.WM_CLOSE)
                run.wait(60)
            self.shell.stop()
            run.cleanup()

    def close(self):
        self.assertTrue(wr.post(wr.WM_CLOSE))
        self.assertEqual(0, self.run_.wait(60), self.run_.log())

    def test_windows_10_draws_into_the_worker_behind_the_icons(self):
        self.start(version="win10")
        window = wr.inspect(self.run_.dir)
        self.assertEqual("WorkerW", window.get("parent"), window)
        self.assertEqual("2", window.get("parent_worker"), window)
        style = int(window["style"], 16)
        self.assertEqual(WS_CHILD | WS_VISIBLE, style & (WS_CHILD | WS_VISIBLE))
        self.assertFalse(int(window["exstyle"], 16) & WS_EX_LAYERED)
        self.assertEqual("0x052C 13,0\n0x052C 13,1\n",
                         self.shell.log().replace("ready\n", ""))
        self.assertIn("DwmIsCompositionEnabled on", self.run_.dwm_log())

        self.close()
        self.assertIn("Average FPS: ", self.run_.log())
        # Hidden at the end, the window leaves the desktop to the shell again.
        self.assertTrue(self.shell.log().endswith("0x052C 13,1\n"), self.shell.log())

    def test_windows_7_hides_the_worker_and_takes_progman(self):
        self.start()
        window = wr.inspect(self.run_.dir)
        self.assertEqual("Progman", window.get("parent"), window)
        empty = "1" if window.get("worker2_icons") == "1" else "2"
        self.assertEqual("0", window.get("worker%s_visible" % empty), window)
        self.assertFalse(int(window["exstyle"], 16) & WS_EX_LAYERED)
        self.close()

    def test_without_a_worker_the_window_is_layered_behind_the_icon_view(self):
        seconds = self.start(version="win10", no_worker=True)
        self.assertGreater(seconds, 5)
        window = wr.inspect(self.run_.dir)
        self.assertEqual("Progman", window.get("parent"), window)
        self.assertTrue(int(window["exstyle"], 16) & WS_EX_LAYERED, window)
        self.assertEqual("SHELLDLL_DefView", window.get("above"), window)
        # The layered retry asks the shell once more.
        self.assertEqual(4, self.shell.log().count("0x052C 13,"), self.shell.log())
        self.close()


if __name__ == "__main__":
    unittest.main()
