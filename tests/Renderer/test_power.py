"""The screensaver's power management as it starts under Wine, where the power policies cannot be
read: the failure and the monitor time-out logged, the run drawing and ending as usual, and the
setting that keeps the monitor on."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
