"""The renderer's traffic: on the traffic's test scene, one straight route of the road table under
a still camera, the shipped car models drive through their effects without a failure, and two
screenshots a second apart show the cars at other places along the road."""
import os
import statistics
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def differs(a, b, by):
    return max(abs(x - y) for x, y in zip(a, b)) > by


class TrafficPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "TrafficScene.json")
    WITH_VEHICLES = True

    def test_the_cars_are_set_up_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Init cars", self.log)
        self.assertEqual([], failures(self.log))

    def test_the_cars_move_along_the_road(self):
        first, second = self.first_picture, self.picture
        w, h = second.size
        # The road runs across the middle of the picture, over plain ground.
        band = [(x, y) for y in range(h // 4, 3 * h // 4, 2) for x in range(0, w, 2)]
        ground = tuple(statistics.median(first.getpixel(p)[i] for p in band) for i in range(3))
        # A car with its blob shadow and the light of its beams.
        cars = [{p for p in band if differs(picture.getpixel(p), ground, 30)}
                for picture in (first, second)]
        moved = {p for p in band if differs(first.getpixel(p), second.getpixel(p), 30)}
        # A few cars stand in each picture, and a second later at other places: what changed is
        # car in one picture or the other.
        self.assertGreater(min(len(c) for c in cars), 300, [len(c) for c in cars])
        self.assertGreater(len(moved), 300)
        self.assertGreater(len(moved & (cars[0] | cars[1])), 0.9 * len(moved))
        self.assertLess(len(cars[0] & cars[1]), 0.8 * min(len(c) for c in cars))


if __name__ == "__main__":
    unittest.main(verbosity=2)
