"""A mouse move in a screensaver run: with the look-around on (the default) the mouse turns the
view and the run goes on; with it off and "Exit on mouse move" chosen, a move ends the run."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
PROBE = os.environ["COPPERGLEN_PROBE"]
QUIT_EVENT = "Vantorelle Screensaver event"

# (settings for the run, whether the moves end it). The settings dialog stores
# DisableOnMouseActivate 1 whenever the look-around is switched on, and 0 only when the user
# then asks for "Exit on mouse move" with the look-around off.
CASES = (({}, False),
         ({"LookAround": "2: 0", "DisableOnMouseActivate": "2: 0"}, True))


class MouseMoveTest(unittest.TestCase):
    def setUp(self):
        rr.clear_settings()
        self.addCleanup(rr.clear_settings)

    def run_with_moves(self, settings):
        """Starts a screensaver run with the settings, moves the mouse once the picture has faded
        in, and returns the run."""
        for name, text in settings.items():
            rr.set_setting(name, text)
        run = rr.RendererRun(RENDERER)
        self.addCleanup(run.cleanup)
        run.start()
        # Moves before the first frame are not counted; a loaded machine starts Wine slowly.
        if not run.wait_for_log("Deleting splash screen", 120):
            self.fail("the picture never faded in, exit code %s, log:\n%s" % (
                run.process.poll(), run.log()))
        moved = rr.wine(rr.helper("MoveCursor"), "6", "30", check=False)
        self.assertEqual(0, moved.returncode, moved.stdout)
        return run

    def test_a_mouse_move_ends_the_run_only_with_the_look_around_off(self):
        for settings, ends in CASES:
            with self.subTest(settings=settings):
                run = self.run_with_moves(settings)
                if ends:
                    self.assertEqual(0, run.wait(30), run.log())
                else:
                    time.sleep(3)
                    self.assertIsNone(run.process.poll(), run.log())
                    self.assertEqual(0, rr.wine(PROBE, "signal", QUIT_EVENT,
                                                check=False).returncode)
                    self.assertEqual(0, run.wait(30), run.log())
                rr.assert_log_header(self, run.log())
                rr.clear_settings()


if __name__ == "__main__":
    unittest.main(verbosity=2)
