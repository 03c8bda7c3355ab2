"""Starts and stops the screensaver over and over, ending each run another way in turn (its quit
event, WM_CLOSE, a key, a second instance): every run exits 0 with its log header, leaves no
process, window, mutex or event behind, and writes the frame-counter switch back intact.
COPPERGLEN_CYCLES sets the number of runs (tools/cycles runs 50)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
PROBE = os.environ["COPPERGLEN_PROBE"]
CYCLES = int(os.environ.get("COPPERGLEN_CYCLES", "8"))
MUTEX = "Vantorelle Screensaver mutex"
QUIT_EVENT = "Vantorelle Screensaver event"
WINDOW_CLASS = "Direct3D Window"
VK_F, VK_ESCAPE = 0x46, 0x1B


def probe(*args):
    return rr.wine(PROBE, *args, check=False)


def post_key(key):
    return rr.wine(rr.helper("PostKey"), hex(key), "30", check=False).returncode


# The virtual display has no window manager, and Wine waits two seconds for one whenever it hides
# a managed full-screen window: the renderer's close would take that long, and a second instance
# ends a first that has not closed within a second. Only these runs go unmanaged: the pictures
# of the virtual display come out black from an unmanaged window.
X11_KEY = r"HKCU\Software\Wine\X11 Driver"


class CyclesTest(unittest.TestCase):
    def setUp(self):
        rr.wine("reg", "add", X11_KEY, "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f")
        rr.clear_settings()
        # The F key toggles the frame counter only where the maker allows it.
        rr.set_maker_value("EnableShowFPS", "1")
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.cleanup()
        rr.clear_settings()
        rr.delete_maker_value("EnableShowFPS")
        rr.wine("reg", "delete", X11_KEY, "/v", "Managed", "/f", check=False)

    def end_by_quit_event(self, run):
        self.assertEqual(0, probe("signal", QUIT_EVENT).returncode)

    def end_by_close_message(self, run):
        self.assertEqual(0, probe("close", WINDOW_CLASS).returncode)

    def end_by_key(self, run):
        self.assertEqual(0, post_key(VK_ESCAPE))

    def end_by_second_instance(self, run):
        second = rr.RendererRun(RENDERER)
        self.runs.append(second)
        second.run("/TESTINGMODE=1,1,1")
        self.assertEqual(0, second.exit_code, second.log())
        self.assertIn("Using device", second.log())

    def test_each_way_of_ending_a_run_leaves_nothing_behind(self):
        endings = (self.end_by_quit_event, self.end_by_close_message, self.end_by_key,
                   self.end_by_second_instance)
        shown = 0
        for cycle in range(CYCLES):
            end = endings[cycle % len(endings)]
            # Every other round of endings waits for the fade-in to finish.
            faded_in = cycle // len(endings) % 2 == 1
            shown = 1 - shown
            try:
                self.cycle(end, faded_in, shown)
            except AssertionError as e:
                raise AssertionError("cycle %d (%s, %s): %s" % (
                    cycle + 1, end.__name__, "faded in" if faded_in else "fading in", e)) from e

    def cycle(self, end, faded_in, shown):
        """One run that toggles the frame counter to SHOWN and is ended by END once the first
        frame is drawn, or once the picture has FADED_IN."""
        run = rr.RendererRun(RENDERER)
        self.runs.append(run)
        run.start()
        # Keys before the first frame are swallowed; its video-memory figures follow it.
        drawn = "Deleting splash screen" if faded_in else "Total video memory used"
        # A loaded machine can take long to start Wine's process; say whether it ever ran.
        if not run.wait_for_log(drawn, 120):
            self.fail("no %r in the log after 120 s, exit code %s, log:\n%s" % (
                drawn, run.process.poll(), run.log()))
        self.assertEqual(0, post_key(VK_F))
        end(run)
        self.assertEqual(0, run.wait(60), run.log())
        rr.assert_log_header(self, run.log())
        left = probe("leftovers", "process:" + os.path.basename(RENDERER),
                     "window:" + WINDOW_CLASS, "mutex:" + MUTEX, "event:" + QUIT_EVENT)
        self.assertEqual(0, left.returncode, left.stdout)
        self.assertEqual("2: %d" % shown, rr.read_setting("ShowFPS"))
        for finished in self.runs:
            finished.cleanup()
        self.runs = []

if __name__ == "__main__":
    unittest.main(verbosity=2)
