"""The renderer's swaying leaves: the foliage object that an installation's "Leaves.txt" names
moves between two screenshots of a still camera while the rest of the picture stays as it was,
drawn through the leaves effect without a missing variable or a leaves error."""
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

    def test_only_the_foliage_moves(self):
        w, h = self.picture.size
        left, right = (0, 0, w // 2, h), (w // 2, 0, w, h)
        self.assertGreater(sum(1 for p in self.picture.crop(left).getdata() if greenish(*p)),
                           5000)
        self.assertGreater(changed_pixels(self.first_picture, self.picture, left), 100)
        self.assertEqual(0, changed_pixels(self.first_picture, self.picture, right))
        # What moved is foliage in one picture or the other.
        moved = [(x, y) for y in range(0, h, 2) for x in range(0, w // 2, 2)
                 if max(abs(c - d) for c, d in zip(self.first_picture.getpixel((x, y)),
                                                   self.picture.getpixel((x, y)))) > 30]
        self.assertTrue(moved)
        foliage = sum(1 for x, y in moved if greenish(*self.first_picture.getpixel((x, y))) or
                      greenish(*self.picture.getpixel((x, y))))
        self.assertGreater(foliage, 0.9 * len(moved))


if __name__ == "__main__":
    unittest.main(verbosity=2)
