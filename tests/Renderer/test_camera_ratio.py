"""The display aspect the cameras are given: "MonitorAspectRatio" chooses it, and the picture of
a still camera looking straight at two pairs of markers, equally far apart across and upright,
shows it as the ratio of their distances on screen -- 1 when the camera's aspect is the display's
own, less when the camera is set for a wider screen than the 1280x1024 one it is drawn on."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import (PACK_WRITER, RendererRun, delete_setting, failures,  # noqa: E402
                          set_setting)

from PIL import Image  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures",
                       "MarkerScene.json")

# (setting text, the aspect the camera must get): 2 is 16:9; 4 is the desktop's own 1280/1024;
# a value of no meaning keeps the application's ratio from before, its initial 4:3.
CASES = (("2: 2", 16 / 9), ("2: 4", 1280 / 1024), ("2: 9", 4 / 3))


def centroid(points):
    n = len(points)
    return (sum(x for x, _ in points) / n, sum(y for _, y in points) / n) if n else None


def marker_centres(image):
    """The centres of the red markers left and right of the middle and of the green ones above
    and below it."""
    w, h = image.size
    left, right, top, bottom = [], [], [], []
    pixels = image.load()
    for y in range(h):
        for x in range(w):
            r, g, b = pixels[x, y]
            if r > 90 and r > 2 * max(g, b):
                (left if x < w / 2 else right).append((x, y))
            elif g > 90 and g > 2 * max(r, b):
                (top if y < h / 2 else bottom).append((x, y))
    return [centroid(points) for points in (left, right, top, bottom)]


class CameraAspectTest(unittest.TestCase):
    def shoot(self, setting):
        run = RendererRun(RENDERER, with_pack=False)
        self.addCleanup(run.cleanup)
        subprocess.run([PACK_WRITER, FIXTURE, run.path("copperglen.sss")], check=True)
        set_setting("MonitorAspectRatio", setting)
        try:
            # The splash has faded out by the third second.
            run.run_capturing("/TESTINGMODE=1,3,1")
        finally:
            delete_setting("MonitorAspectRatio")
        log = run.log()
        self.assertEqual(0, run.exit_code, run.output + log)
        self.assertEqual([], failures(log))
        return Image.open(run.path("display 01.png")).convert("RGB")

    def test_the_setting_gives_the_cameras_their_aspect(self):
        for setting, aspect in CASES:
            with self.subTest(setting=setting):
                picture = self.shoot(setting)
                w, h = picture.size
                self.assertEqual((1280, 1024), (w, h))
                centres = marker_centres(picture)
                self.assertNotIn(None, centres)
                left, right, top, bottom = centres
                across = right[0] - left[0]
                upright = bottom[1] - top[1]
                # The markers are far apart on screen, so a pixel or two are no matter.
                self.assertGreater(upright, 200)
                self.assertAlmostEqual((w / h) / aspect, across / upright, delta=0.02)


if __name__ == "__main__":
    unittest.main(verbosity=2)
