"""The cards in the water scene: the impostor cards over the pond are drawn only into the
water's reflection, so their cyan shows in the water and nowhere above it; the lamps' halos glow
at the tops of the posts and, mirrored, in the water. The glows are told by a second run of the
same scene whose halo objects carry names no halo has: what the halos add is the difference."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PACK_WRITER, PackPictureTest, RendererRun, failures  # noqa: E402

from PIL import Image, ImageChops  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
DESCRIPTION = os.path.join(FIXTURES, "WaterScene.json")
RENDERER = os.environ["COPPERGLEN_RENDERER"]

# The pond and what lies above it on a 1280 x 1024 display (as the water test has them); the
# lamp posts' tops lie at about y 340, the far edge of the water at about y 470.
WATER_BOX = (200, 500, 1080, 780)
ABOVE_WATER_BOX = (0, 0, 1280, 440)
LAMP_TOPS_BOX = (0, 250, 1280, 440)


# The cards' cyan, also as the water tints it and its reflection's blur mixes the brown bed in;
# the waterfall's pale blue-white is not.
def cyan(r, g, b):
    return g > 1.3 * r and b > 1.1 * r and g > r + 15 and abs(g - b) < 30


def count_pixels(image, predicate, box):
    return sum(1 for p in image.crop(box).getdata() if predicate(*p))


def brighter(image, reference, box, by):
    """The pixels of the box brighter than in the reference by more than by, in any channel."""
    difference = ImageChops.subtract(image.crop(box), reference.crop(box))
    return sum(1 for p in difference.getdata() if max(p) > by)


def without_halos(out_path):
    """The scene with each halo object renamed so that no halo takes it."""
    with open(DESCRIPTION) as f:
        scene = json.load(f)
    for entry in scene["objects"]:
        if entry["name"].startswith("Halo_"):
            entry["name"] = "Bulb_" + entry["name"][len("Halo_"):]
    # The description's textures are relative to the fixtures.
    scene["textures"] = [os.path.join(FIXTURES, t) for t in scene["textures"]]
    with open(out_path, "w") as f:
        json.dump(scene, f)


class CardPicturesTest(PackPictureTest):
    DESCRIPTION = DESCRIPTION

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        run = RendererRun(RENDERER, with_pack=False)
        try:
            with tempfile.TemporaryDirectory() as folder:
                description = os.path.join(folder, "NoHalos.json")
                without_halos(description)
                subprocess.run([PACK_WRITER, description, run.path("copperglen.sss")],
                               check=True)
            run.run_capturing("/TESTINGMODE=2,3,1")
            cls.reference = Image.open(run.path("display 02.png")).convert("RGB")
        finally:
            run.cleanup()

    def test_the_scene_draws_without_failures_or_missing_variables(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        for text in ("Can't find variable", "Error while", "Error in"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_the_impostor_cards_show_only_in_the_water(self):
        self.assertGreater(count_pixels(self.picture, cyan, WATER_BOX), 1500)
        self.assertLess(count_pixels(self.picture, cyan, ABOVE_WATER_BOX), 5)

    def test_the_halos_glow_at_the_lamps_and_in_the_water(self):
        self.assertGreater(brighter(self.picture, self.reference, LAMP_TOPS_BOX, 60), 400)
        self.assertGreater(brighter(self.picture, self.reference, WATER_BOX, 10), 300)
        # Nothing else changes: the sky far from the lamps is as it was.
        self.assertEqual(0, brighter(self.picture, self.reference, (0, 0, 1280, 200), 10))


if __name__ == "__main__":
    unittest.main(verbosity=2)
