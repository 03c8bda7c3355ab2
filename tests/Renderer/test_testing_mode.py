"""The renderer's testing mode on a virtual display: fixed-step frames, two screenshots named
after the product, a clean exit, and a log that tells what it ran on."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import NO_BASS_LINE, RendererRun, failures, mean_colour  # noqa: E402

from PIL import Image  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]


class TestingModeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = RendererRun(RENDERER).run("/TESTINGMODE=2,3,1")
        cls.log = cls.run_.log()

    @classmethod
    def tearDownClass(cls):
        cls.run_.cleanup()

    def test_exits_cleanly_after_two_screenshots(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        for name in ("Copper Glen01.jpg", "Copper Glen02.jpg"):
            self.assertTrue(os.path.exists(self.run_.path(name)), name)
        self.assertFalse(os.path.exists(self.run_.path("Copper Glen03.jpg")))

    def test_screenshots_show_the_clear_colour(self):
        for name in ("Copper Glen01.jpg", "Copper Glen02.jpg"):
            image = Image.open(self.run_.path(name))
            w, h = image.size
            self.assertGreaterEqual(w, 320)
            self.assertGreaterEqual(h, 200)
            for box in ((0, 0, w // 2, h // 2), (w // 2, h // 2, w, h)):
                r, g, b = mean_colour(image, box)
                self.assertLess(max(r, g, b), 16, "%s %s: %s" % (name, box, (r, g, b)))

    def test_log_reports_the_machine_the_monitors_and_the_device(self):
        for line in ("Architecture: x64", "Local date/time: ", "Monitor 0 found.",
                     "Adapter description: ", "Using device: HAL", "Caps = ",
                     "Release m_pd3dDevice", "FinalCleanup"):
            self.assertIn(line, self.log)
        self.assertEqual([], failures(self.log))
        # The testing mode's calendar starts at a fixed date.
        self.assertIn("Local date/time: 01.08.2022", self.log)

    def test_the_music_plays_on_without_the_outside_audio_library(self):
        # No "bass.dll" ships beside the renderer: the player says so once, in its own words.
        lines = [line for line in self.log.splitlines() if "bass" in line.lower()]
        self.assertEqual(1, len(lines), lines)
        self.assertTrue(lines[0].endswith(" - " + NO_BASS_LINE), lines[0])

    def test_splash_is_deleted_once_the_picture_has_faded_in(self):
        self.assertEqual(1, self.log.count("Deleting splash screen"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
