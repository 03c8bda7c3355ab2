"""The wallpaper's control from outside, as Windows 10 against the fake shell and the composing
dwmapi.dll: the tray menu's commands posted to the wallpaper's window (stop, start, the autostart
value, the sounds and music switches, restart, exit), the menu opened by a right click on the
icon, the icon added again when the shell restarts, the stop when the user picks another desktop
wallpaper, and the pause while a screensaver runs. Whether frames are drawn is read from the
renderer's processor time: drawing takes a good part of a core, a stopped loop sleeps (the log's
average frame rate cannot tell, as the scene's clock stands still while nothing is drawn)."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
import wallpaper_run as wr  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
WS_VISIBLE = 0x10000000
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "VantorelleAnimatedWallpaper"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
PAUSE_EVENT = "Vantorelle Animated Wallpaper pause event"
SCREENSAVER_MUTEX = "Vantorelle Screensaver mutex"
START, STOP, RUN_AT_STARTUP, RESTART, SOUNDS, MUSIC, EXIT = (
    1002, 1003, 1006, 1007, 1008, 1009, 1001)


def read_value(key, name):
    """A REG_SZ value as `reg query` shows it; None when it is missing."""
    done = rr.wine("reg", "query", key, "/v", name, check=False)
    match = re.search(r"%s\s+REG_SZ\s*(.*)" % re.escape(name), done.stdout or "")
    return match.group(1).rstrip("\r") if match else None


def write_value(key, name, text):
    rr.wine("reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", text, "/f")


def delete_value(key, name):
    rr.wine("reg", "delete", key, "/v", name, "/f", check=False)


def restore_value(key, name, text):
    if text is None:
        delete_value(key, name)
    else:
        write_value(key, name, text)


def probe(*args):
    return subprocess.run([rr.WITH_WINE, rr.helper("TrayProbe"), *args], timeout=60).returncode


class WallpaperControlTest(unittest.TestCase):
    def setUp(self):
        rr.clear_settings()
        self.saved = [(key, name, read_value(key, name))
                      for key, name in ((RUN_KEY, RUN_VALUE), (DESKTOP_KEY, "WallPaper"),
                                        (DESKTOP_KEY, "WallpaperStyle"))]
        self.addCleanup(self.restore_values)
        self.run_ = wr.WallpaperRun(os.environ["COPPERGLEN_RENDERER"], version="win10",
                                    with_pack=False)
        subprocess.run([rr.PACK_WRITER, os.path.join(FIXTURES, "PictureScene.json"),
                        self.run_.path("copperglen.sss")], check=True)
        self.shell = wr.FakeShell(self.run_.dir)
        self.addCleanup(self.stop_run)

    def restore_values(self):
        for key, name, text in self.saved:
            restore_value(key, name, text)
        rr.clear_settings()

    def stop_run(self):
        run = self.run_
        if run.process and run.process.poll() is None:
            wr.post(wr.WM_CLOSE)
            run.wait(60)
        self.shell.stop()
        run.cleanup()

    def start(self):
        self.run_.start("/w")
        self.assertTrue(self.run_.wait_for_log("Deleting splash screen", 120), self.run_.log())
        self.started = time.time()

    def shown(self):
        window = wr.inspect(self.run_.dir)
        self.assertIn("style", window, window)
        return bool(int(window["style"], 16) & WS_VISIBLE)

    def redraw_requests(self):
        """How often the shell was asked to draw its own desktop again."""
        return self.shell.log().count("0x052C 13,1\n")

    def command(self, command):
        self.assertTrue(wr.post(wr.WM_COMMAND, command))

    def exit_run(self):
        self.command(EXIT)
        self.assertEqual(0, self.run_.wait(60), self.run_.log())
        self.assertIn("Average FPS", self.run_.log())

    def cpu_seconds(self):
        """The processor time of the renderer's processes so far."""
        ticks = os.sysconf("SC_CLK_TCK")
        mark = os.path.basename(self.run_.dir)
        total = 0
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read().decode("utf-8", "replace")
                if mark not in cmdline or "Screensaver.exe" not in cmdline:
                    continue
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except OSError:
                continue
        return total / ticks

    def cpu_rate(self, seconds=3.0):
        before = self.cpu_seconds()
        time.sleep(seconds)
        return (self.cpu_seconds() - before) / seconds

    def assert_drawing(self, rate, running):
        self.assertGreater(rate, 0.5 * running, (rate, running))

    def assert_still(self, rate, running):
        self.assertLess(rate, 0.25 * running, (rate, running))

    def test_stop_and_start_hide_and_show_the_window_and_the_frames_stop_between(self):
        self.start()
        running = self.cpu_rate()
        self.assertGreater(running, 0.05)
        requests = self.redraw_requests()
        self.command(STOP)
        self.assertTrue(rr.wait_for(lambda: self.redraw_requests() == requests + 1, 10),
                        self.shell.log())
        self.assertFalse(self.shown())
        self.assert_still(self.cpu_rate(), running)
        self.command(START)
        self.assertTrue(rr.wait_for(lambda: self.redraw_requests() == requests + 2, 10),
                        self.shell.log())
        self.assertTrue(self.shown())
        self.assertIn("Start wallpaper: composition Enabled\n", self.run_.log())
        self.assert_drawing(self.cpu_rate(), running)
        self.exit_run()
        # The end of the run hides the window and leaves the desktop to the shell once more.
        self.assertTrue(self.shell.log().endswith("0x052C 13,1\n"), self.shell.log())

    def command_line_pattern(self):
        """The wallpaper's command: the renderer's own path in quotes, then "/w"."""
        return r'^"[A-Za-z]:\\[^"]*\\%s" /w$' % re.escape(self.run_.program_name)

    def test_the_switches_write_their_values(self):
        self.start()
        self.command(RUN_AT_STARTUP)
        self.assertTrue(rr.wait_for(lambda: read_value(RUN_KEY, RUN_VALUE), 10))
        self.assertRegex(read_value(RUN_KEY, RUN_VALUE), self.command_line_pattern())
        self.command(RUN_AT_STARTUP)
        # Switched off, the value stays with an empty text.
        self.assertTrue(rr.wait_for(lambda: read_value(RUN_KEY, RUN_VALUE) == "", 10),
                        read_value(RUN_KEY, RUN_VALUE))
        for command, name in ((SOUNDS, "SoundsInWallpaper"), (MUSIC, "MusicInWallpaper")):
            for text in ("2: 1", "2: 0"):
                self.command(command)
                self.assertTrue(rr.wait_for(lambda: rr.read_setting(name) == text, 10),
                                (name, text, rr.read_setting(name)))
        # The dismissed menu's command changes nothing.
        running = self.cpu_rate()
        self.command(0)
        time.sleep(1)
        self.assertTrue(self.shown())
        self.assert_drawing(self.cpu_rate(), running)
        self.exit_run()

    def test_restart_starts_a_new_wallpaper_and_this_one_closes(self):
        record = self.run_.path("record.txt")
        self.run_.env["COPPERGLEN_RECORD_FILE"] = rr.windows_path(record)
        self.start()
        # The restart starts the renderer's own file: the recorder takes its place.
        recorder = self.run_.path("recorder.exe")
        shutil.copy(rr.helper("RecordCommandLine"), recorder)
        os.replace(recorder, self.run_.renderer)
        self.command(RESTART)
        self.assertEqual(0, self.run_.wait(60), self.run_.log())
        self.assertTrue(rr.wait_for(lambda: os.path.exists(record), 30))
        with open(record) as f:
            recorded = f.read().strip()
        self.assertRegex(recorded, self.command_line_pattern())
        self.assertIn("Restarting %s ... succeeded\n" % recorded, self.run_.log())

    def test_a_right_click_on_the_icon_opens_the_menu(self):
        self.start()
        running = self.cpu_rate()
        out = self.run_.path("menu.txt")
        menu = subprocess.Popen([rr.WITH_WINE, rr.helper("TrayProbe"), "--menu",
                                 rr.windows_path(out)])
        self.assertTrue(wr.post(wr.TRAY_CALLBACK, 0, wr.WM_RBUTTONUP))
        if menu.wait(60) != 0:
            self.skipTest("no popup menu window appeared under this Wine")
        with open(out) as f:
            seen = f.read()
        self.assertIn("closed=1", seen)
        # Wine does not let another process read the menu's items: the menu's table is tested
        # in the renderer's own tests; here only where the system allows it.
        items = re.findall(r"item=(\d+)\|([0-9A-F]+)\|\w+\|(.*)", seen)
        if items:
            ids = [int(i) for i, _, _ in items]
            self.assertEqual([1002, 1003, 0, 1007, 0, 1008, 1009, 0, 1004, 0, 1006, 0, 1001],
                             ids)
            self.assertTrue(int(items[0][1], 16) & 0x3, items)  # Start greyed while running
            self.assertFalse(int(items[1][1], 16) & 0x3, items)
            self.assertEqual("Start", items[0][2])
        # Esc chose nothing: the command 0 changes nothing.
        time.sleep(1)
        self.assertTrue(self.shown())
        self.assert_drawing(self.cpu_rate(), running)
        self.exit_run()

    def test_the_icon_comes_back_when_the_shell_restarts(self):
        self.start()
        running = self.cpu_rate()
        self.assertEqual(0, probe("--send", "TaskbarCreated"))
        time.sleep(1)
        self.assertTrue(self.shown())
        self.assert_drawing(self.cpu_rate(), running)
        self.exit_run()

    def test_another_desktop_wallpaper_stops_the_wallpaper_and_its_style_does_not(self):
        self.start()
        requests = self.redraw_requests()
        write_value(DESKTOP_KEY, "WallpaperStyle", "10")
        time.sleep(2)
        self.assertEqual(requests, self.redraw_requests())
        self.assertTrue(self.shown())
        running = self.cpu_rate()
        write_value(DESKTOP_KEY, "WallPaper", r"C:\windows\picked by the user.bmp")
        self.assertTrue(rr.wait_for(lambda: self.redraw_requests() == requests + 1, 10),
                        self.shell.log())
        self.assertFalse(self.shown())
        self.assert_still(self.cpu_rate(), running)
        self.exit_run()

    def hold_screensaver_mutex(self):
        release = self.run_.path("release")
        holder = subprocess.Popen([rr.WITH_WINE, rr.helper("MutexHolder"), SCREENSAVER_MUTEX,
                                   rr.windows_path(release)])

        def let_go():
            open(release, "w").close()
            holder.wait(60)
        self.addCleanup(let_go)
        time.sleep(3)
        return let_go

    def pause(self):
        self.assertEqual(0, subprocess.run([rr.WITH_WINE, os.environ["COPPERGLEN_PROBE"],
                                            "signal", PAUSE_EVENT], timeout=60).returncode)
        time.sleep(1.5)

    def test_a_screensaver_pauses_the_wallpaper_until_its_mutex_is_gone(self):
        self.start()
        running = self.cpu_rate()
        let_go = self.hold_screensaver_mutex()
        self.pause()
        self.assert_still(self.cpu_rate(), running)
        let_go()
        time.sleep(1.5)
        self.assert_drawing(self.cpu_rate(), running)
        # The pause leaves the window as it is.
        self.assertTrue(self.shown())
        self.exit_run()

    def test_a_start_while_paused_then_a_stop_stays_stopped_after_the_screensaver(self):
        self.start()
        running = self.cpu_rate()
        let_go = self.hold_screensaver_mutex()
        self.pause()
        self.command(START)
        self.command(STOP)
        time.sleep(1)
        let_go()
        time.sleep(1.5)
        self.assert_still(self.cpu_rate(), running)
        self.assertFalse(self.shown())
        self.exit_run()


if __name__ == "__main__":
    unittest.main(verbosity=2)
