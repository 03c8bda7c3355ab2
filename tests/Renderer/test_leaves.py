"""The renderer's leaves as shipped: the foliage object that an installation's "Leaves.txt" names
is drawn without a missing variable or a leaves error and, the sway being switched off, stays as
it was between two screenshots of a still camera, like the rest of the picture."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def changed_pixels(first, second, box):
    """How many pixels of the box differ between the two pictures by more than 30 in a channel."""
    a, b = first.crop(box).getdata(), second.crop(box).getdata()
    return sum(1 for p, q in zip(a, b) if max(abs(x - y) for x, y in zip(p, q)) > 30)


def greenish(r, g, b):
    return g > 60 and g > 1.3 * max(r, b)


class LeavesPicturesTest(PackPictureTest):
    """The tree stands in the left half of the picture, the still blue box in the right one."""

    DESCRIPTION = os.path.join(FIXTURES, "LeavesScene.json")
    EXTRA_FILES = (os.path.join(FIXTURES, "Leaves.txt"),)

    def test_the_leaves_are_drawn_through_their_effect_without_errors(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Init leaves", self.log)
        for text in ("Can't find variable", "Error while", "FAILED to find suitable effect"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_the_listed_foliage_stands_still_as_shipped(self):
        # Nothing in the product switches the sway on: the listed crown is drawn, unblended,
        # and stays as it was between the screenshots, like everything else.
        w, h = self.picture.size
        left, right = (0, 0, w // 2, h), (w // 2, 0, w, h)
        self.assertGreater(sum(1 for p in self.picture.crop(left).getdata() if greenish(*p)),
                           5000)
        self.assertEqual(0, changed_pixels(self.first_picture, self.picture, left))
        self.assertEqual(0, changed_pixels(self.first_picture, self.picture, right))


if __name__ == "__main__":
    unittest.main(verbosity=2)
