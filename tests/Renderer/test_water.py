"""The renderer's water: a pond "Water_01" shows the sky box and the magenta marker, which are
drawn only into its reflection, mirrored in it, and the yellow rock under it shows through; the
yellow rocks behind the waterfall show through the falling water and nowhere else; the water
effect and its depth effect are found. A pack without water says so in one line and in no
other."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import (NO_WATER_LINE, PACK_WRITER, PackPictureTest,  # noqa: E402
                          RendererRun, failures)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
RENDERER = os.environ["COPPERGLEN_RENDERER"]

# The pond on a 1280 x 1024 display, seen from the fixture's camera: its far edge lies at about
# y 470, its near edge at about 800; the marker's mirror image and the rock fall between 520 and
# 600. The boxes keep clear of both edges.
WATER_BOX = (200, 500, 1080, 780)
ABOVE_WATER_BOX = (0, 0, 1280, 440)
# The waterfall at the left of the pond, about x 300 to 380 and y 300 to 460 (the yellow rocks
# behind it, drawn only into the waterfall's targets, show through it a little to the right of
# the fall's middle, as they lie farther back); the rest of the sky above the pond beside it.
FALL_BOX = (280, 290, 400, 470)
BESIDE_FALL_BOX = (420, 0, 1280, 440)

# While a piece of the water is missing from this build, the pictures wait for it: the effect
# layer's stand-in says it reads no effects, the pond's own messages are absent from a stand-in
# pond, and the water's effect file is embedded once it is made.
STAND_IN_TEXT = "effects are not read yet"
MISSING_PIECES = (
    (lambda program: STAND_IN_TEXT.encode() in program, "the effect layer is a stand-in"),
    (lambda program: b"WaterfallPond need to set light system" not in program,
     "the pond is a stand-in"),
    (lambda program: "JAPANESEWATER.FX".encode("utf-16-le") not in program,
     "the water's effect file is not embedded"),
)


def missing_pieces():
    with open(RENDERER, "rb") as f:
        program = f.read()
    return [reason for missing, reason in MISSING_PIECES if missing(program)]


def count_pixels(image, predicate, box):
    return sum(1 for p in image.crop(box).getdata() if predicate(*p))


# The reflection's blur mixes some of the brown bed into the marker's mirror image.
def magenta(r, g, b):
    return r > 70 and b > 60 and g < 0.6 * min(r, b)


def yellow(r, g, b):
    return r > 90 and g > 90 and b < 0.6 * min(r, g)


# The sky box is orange, a colour nothing else of the scene or the water's cube map has.
def sky_orange(r, g, b):
    return r > 70 and 0.3 * r < g < 0.8 * r and b < 0.6 * g


class WaterPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "WaterScene.json")

    @classmethod
    def setUpClass(cls):
        missing = missing_pieces()
        if missing:
            raise unittest.SkipTest("the water is not whole in this build: " + "; ".join(missing))
        super().setUpClass()
        if STAND_IN_TEXT in cls.log:
            cls.tearDownClass()
            raise unittest.SkipTest("the water effect is not read by this build")

    def test_the_water_effects_are_found_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        for text in ("FAILED to compile effect", "Can't find WaterDepth", "Can't find variable",
                     "Error in"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_the_water_mirrors_the_sky_box_and_the_marker(self):
        self.assertGreater(count_pixels(self.picture, sky_orange, WATER_BOX), 20000)
        self.assertGreater(count_pixels(self.picture, magenta, WATER_BOX), 100)

    def test_the_marker_is_seen_only_in_the_water(self):
        self.assertLess(count_pixels(self.picture, magenta, ABOVE_WATER_BOX), 5)

    def test_the_rock_shows_through_the_water(self):
        self.assertGreater(count_pixels(self.picture, yellow, WATER_BOX), 100)

    def test_the_rocks_behind_the_waterfall_show_through_it_alone(self):
        self.assertGreater(count_pixels(self.picture, yellow, FALL_BOX), 3000)
        self.assertLess(count_pixels(self.picture, yellow, BESIDE_FALL_BOX), 5)


class NoWaterTest(unittest.TestCase):
    def test_a_pack_without_water_says_so_in_one_line(self):
        run = RendererRun(RENDERER, with_pack=False)
        self.addCleanup(run.cleanup)
        subprocess.run([PACK_WRITER, os.path.join(FIXTURES, "MarkerScene.json"),
                        run.path("copperglen.sss")], check=True)
        run.run("/TESTINGMODE=1,2,1")
        log = run.log()
        self.assertEqual(0, run.exit_code, run.output + log)
        # The waterfall's set-up names the fall's objects the pack lacks in lines of its own.
        water = [line for line in log.splitlines() if "water" in line.lower()
                 and "waterfall" not in line.lower() and "FAILED" in line]
        self.assertEqual(1, len(water), log)
        self.assertTrue(water[0].endswith(NO_WATER_LINE), water[0])
        self.assertEqual([], failures(log))


if __name__ == "__main__":
    unittest.main(verbosity=2)
