"""The renderer draws its main scene pack: a picture scene written by the scene-pack tool is
shown from the pack's camera, lit by the first eight lights, with the occluded box culled; the
yachts rock while the rest of their scene stands still; the test scene draws all its
materials without a failure, and draws as well with an antialiasing level the device lacks."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import (REPO, PackPictureTest, failures, without_bass_line,  # noqa: E402
                          without_power_policy_line, without_water_line,
                          without_waterfall_lines)

from PIL import ImageStat  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
FIXTURE = os.path.join(FIXTURES, "PictureScene.json")
TEST_SCENE = os.path.join(REPO, "resources", "scenes", "TestScene.json")


def count_pixels(image, predicate, box=None):
    region = image.crop(box) if box else image
    return sum(1 for p in region.getdata() if predicate(*p))


def reddish(r, g, b):
    return r > 120 and r > 2.5 * max(g, b)


def whitish(r, g, b):
    return min(r, g, b) > 140 and max(r, g, b) - min(r, g, b) < 40


def bluish(r, g, b):
    return b > 90 and b > 2 * max(r, g)


class ScenePicturesTest(PackPictureTest):
    DESCRIPTION = FIXTURE

    def test_the_pack_loads_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Loading scene...", self.log)
        self.assertEqual([], failures(self.log))
        self.assertNotIn("Loading index:", self.log)

    def test_the_lit_boxes_are_seen_from_the_pack_camera(self):
        w, h = self.picture.size
        # The red box stands left of the middle, the white one right of it.
        self.assertGreater(count_pixels(self.picture, reddish, (0, 0, w // 2, h)), 500)
        self.assertGreater(count_pixels(self.picture, whitish, (w // 2, 0, w, h)), 500)
        # The ground is lit grey across the bottom of the picture.
        r, g, b = self.picture.getpixel((w // 2, h - 5))
        self.assertGreater(min(r, g, b), 40)

    def test_lights_past_the_eighth_do_not_reach_the_device(self):
        w, h = self.picture.size
        self.assertLess(count_pixels(self.picture, reddish, (w // 2, 0, w, h)), 50)

    def test_the_box_behind_the_occluder_is_not_drawn(self):
        self.assertLess(count_pixels(self.picture, bluish), 20)


def changed_pixels(first, second, box):
    """How many pixels of the box differ between the two pictures by more than 40 in a channel."""
    a, b = first.crop(box).getdata(), second.crop(box).getdata()
    return sum(1 for p, q in zip(a, b) if max(abs(x - y) for x, y in zip(p, q)) > 40)


class YachtPicturesTest(PackPictureTest):
    """Two yachts on the left of a still camera's picture, a still box on the right."""

    DESCRIPTION = os.path.join(FIXTURES, "YachtScene.json")

    def test_the_yachts_get_their_motion_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Init yachts", self.log)
        self.assertEqual([], failures(self.log))

    def test_the_yachts_move_between_the_screenshots_and_the_box_does_not(self):
        w, h = self.picture.size
        # The red sails stand in the left half, the blue box in the right one.
        self.assertGreater(count_pixels(self.picture, reddish, (0, 0, w // 2, h)), 500)
        self.assertGreater(count_pixels(self.picture, bluish, (w // 2, 0, w, h)), 200)
        self.assertGreater(changed_pixels(self.first_picture, self.picture, (0, 0, w // 2, h)), 50)
        self.assertEqual(0, changed_pixels(self.first_picture, self.picture, (w // 2, 0, w, h)))


class TestSceneTest(PackPictureTest):
    """The test scene as the main pack, drawn through its materials' effects."""

    DESCRIPTION = TEST_SCENE

    def test_every_material_draws_without_a_failure(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Init yachts", self.log)
        log = without_waterfall_lines(without_bass_line(without_water_line(self.log)))
        log = without_power_policy_line(log)
        for text in ("FAILED", "ERROR", "Error"):
            self.assertNotIn(text, log)

    def test_the_lit_ground_fills_the_lower_half(self):
        w, h = self.picture.size
        stat = ImageStat.Stat(self.picture.crop((0, h * 3 // 4, w, h)))
        self.assertGreater(min(stat.mean), 40)
        # The checker and the light map make a pattern, not a flat colour.
        self.assertGreater(max(stat.stddev), 10)


class UnsupportedAntialiasingTest(PackPictureTest):
    """The "8x" antialiasing a new user may choose, on a device without 8 samples (the software
    device under Wine has 4 only): the renderer takes the level below it and draws."""

    DESCRIPTION = TEST_SCENE
    SETTINGS = {"AntialisingLevel": "2: 3"}

    def test_the_renderer_starts_on_the_level_below_and_says_so(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertRegex(self.log, "Warning: Antialiasing level 3 is not supported by the "
                                   "device, using level [012]\n")
        self.assertIn("Using device: HAL", self.log)
        self.assertNotIn("Failed to create device", self.log)

    def test_the_scene_is_drawn(self):
        w, h = self.picture.size
        stat = ImageStat.Stat(self.picture.crop((0, h * 3 // 4, w, h)))
        self.assertGreater(min(stat.mean), 40)


if __name__ == "__main__":
    unittest.main(verbosity=2)
