"""The renderer draws materials through their effects: five panels, one map kind each, lit per
light by a red light on the left and a blue one on the right."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

from PIL import ImageStat  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "MaterialScene.json")

# The inner half of each panel on a 1280 x 1024 display, left to right.
PANELS = {name: (x0 + 40, 470, x0 + 110, 550) for name, x0 in (
    ("diffuse", 171), ("light", 368), ("lattice", 564), ("bump", 760), ("environment", 957))}


class MaterialPicturesTest(PackPictureTest):
    DESCRIPTION = FIXTURE

    def stat(self, panel):
        return ImageStat.Stat(self.picture.crop(PANELS[panel]))

    def test_every_material_finds_its_effect(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertNotIn("FAILED to find suitable effect", self.log)
        self.assertEqual([], failures(self.log))

    def test_textured_panels_show_their_pattern(self):
        # A flat colour has no spread; bricks, checker, light pools and a reflection do.
        for panel in ("diffuse", "light", "bump", "environment"):
            spread = max(self.stat(panel).stddev)
            self.assertGreater(spread, 6, panel)
            self.assertGreater(max(self.stat(panel).mean), 30, panel)

    def test_the_lattice_is_cut_out_by_the_alpha_test(self):
        # Through the holes shows the clear colour, as in the picture's corner.
        background = self.picture.getpixel((5, 5))
        pixels = list(self.picture.crop(PANELS["lattice"]).getdata())
        holes = sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, background)) < 12)
        bars = sum(1 for p in pixels if max(p) > 40)
        self.assertGreater(holes, len(pixels) // 4)
        self.assertGreater(bars, len(pixels) // 20)

    def test_each_side_is_lit_by_its_own_light(self):
        r, g, b = self.stat("diffuse").mean
        self.assertGreater(r, b * 1.3, "the red light on the left")
        r, g, b = self.stat("environment").mean
        self.assertGreater(b, r * 1.1, "the blue light and the sky on the right")


if __name__ == "__main__":
    unittest.main(verbosity=2)
