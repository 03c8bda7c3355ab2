"""The soak sees growth where there is some: GrowingProcess.exe commits 640 KB and opens 10
handles a second, and the slopes of the probe's samples of it say so."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import renderer_run as rr  # noqa: E402
import soak  # noqa: E402

PROBE = os.environ["COPPERGLEN_PROBE"]
GROWING = os.environ["COPPERGLEN_GROWING"]


class SoakProbeTest(unittest.TestCase):
    def test_the_slopes_of_a_growing_process_show_its_growth(self):
        growing = subprocess.Popen([rr.WITH_WINE, "wine", GROWING, "30"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            samples = soak.sample(GROWING, PROBE, 16, interval=2)
        finally:
            self.assertEqual(0, growing.wait(60))
        self.assertGreaterEqual(len(samples), 8)

        def per_second(column, scale=1.0):
            points = [(s["seconds"], s[column]) for s in samples]
            return soak.slope_per_hour(points) / 3600.0 / scale

        self.assertAlmostEqual(10, per_second("handles"), delta=3)
        self.assertAlmostEqual(640, per_second("private_bytes", 1024), delta=200)
        self.assertGreater(per_second("working_set", 1024), 400)


if __name__ == "__main__":
    unittest.main(verbosity=2)
