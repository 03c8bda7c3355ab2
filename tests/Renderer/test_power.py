"""The power management as it starts under Wine, where the power policies cannot be read: a
screensaver logs the failure and the monitor time-out and draws and ends as usual, the setting
that keeps the monitor on is logged, and a wallpaper composed behind the fake shell's icons asks
to be told the monitor's state instead of reading any time-out."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
import wallpaper_run as wr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
VK_ESCAPE = 0x1B


class PowerTest(unittest.TestCase):
    def setUp(self):
        rr.clear_settings()
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.cleanup()
        rr.clear_settings()

    def new_run(self):
        run = rr.RendererRun(RENDERER)
        self.runs.append(run)
        return run

    def test_a_screensaver_logs_the_policy_failure_and_draws_on(self):
        run = self.new_run().start()
        self.assertTrue(run.wait_for_log("Deleting splash screen", 60), run.log())
        log = run.log()
        self.assertRegex(log, r"PM: current idle timeout: \d+\.\d{6}\n")
        self.assertRegex(log, r"PM: MonitorPowerOffTimeOut: \d+\n")
        self.assertRegex(log, r"PM: GetCurrentPowerPolicies call failed! Error code: \d+\n")
        # No manager program runs here, and nothing switched the monitor off or slept.
        self.assertNotIn("PM: Found", log)
        self.assertNotIn("PM: sending SC_MONITORPOWER", log)
        self.assertNotIn("SetSuspendState", log)
        self.assertEqual(0, rr.wine(rr.helper("PostKey"), hex(VK_ESCAPE), "30",
                                    check=False).returncode)
        self.assertEqual(0, run.wait(30), run.log())

    def test_disabled_monitor_sleep_is_logged(self):
        rr.set_setting("DisableMonitorSleep", "2: 1")
        run = self.new_run().run("/TESTINGMODE=1,1,1")
        self.assertEqual(0, run.exit_code, run.log())
        log = run.log()
        self.assertIn("PM: Disabling monitor sleep mode\n", log)
        # Set after the time-out was read and logged.
        self.assertLess(log.index("PM: MonitorPowerOffTimeOut: "),
                        log.index("PM: Disabling monitor sleep mode\n"))


class WallpaperPowerTest(unittest.TestCase):
    def setUp(self):
        rr.clear_settings()
        self.run_ = wr.WallpaperRun(RENDERER, with_pack=False)
        subprocess.run([rr.PACK_WRITER, os.path.join(FIXTURES, "PictureScene.json"),
                        self.run_.path("copperglen.sss")], check=True)
        self.shell = wr.FakeShell(self.run_.dir)

    def tearDown(self):
        if self.run_.process and self.run_.process.poll() is None:
            wr.post(wr.WM_CLOSE)
            self.run_.wait(60)
        self.shell.stop()
        self.run_.cleanup()
        rr.clear_settings()

    def test_a_wallpaper_registers_for_the_monitors_state(self):
        # A screensaver marks itself as running while it runs; its testing mode must unmark it
        # too, or the wallpaper would wait for that screensaver and draw nothing.
        saver = rr.RendererRun(RENDERER)
        try:
            self.assertEqual(0, saver.run("/TESTINGMODE=1,1,1").exit_code, saver.log())
        finally:
            saver.cleanup()
        self.run_.start("/w")
        self.assertTrue(self.run_.wait_for_log("Deleting splash screen", 120), self.run_.log())
        log = self.run_.log()
        self.assertIn("Register power setting notifications SUCCESSFUL\n", log)
        # The system keeps its own power management: no time-out is read or counted.
        self.assertNotIn("Get monitor device handle", log)
        self.assertNotIn("PM: ", log)
        self.assertTrue(wr.post(wr.WM_CLOSE))
        self.assertEqual(0, self.run_.wait(60), self.run_.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
