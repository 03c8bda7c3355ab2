"""The renderer's rain at GraphicsQuality 4: over dark ground under a still camera the drops
show as bright thin marks spread across the whole picture, and the rain's effect and textures
are found."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# The picture in a grid of cells: the rain is not in one place when most cells hold drops.
GRID = 4


def bright(r, g, b):
    """A drop's grey; the ground stays below 30 in every channel."""
    return min(r, g, b) > 40


def marks_by_cell(image):
    width, height = image.size
    counts = [[0] * GRID for _ in range(GRID)]
    total = 0
    for index, pixel in enumerate(image.getdata()):
        if bright(*pixel):
            y, x = divmod(index, width)
            counts[y * GRID // height][x * GRID // width] += 1
            total += 1
    return counts, total


class RainPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "RainScene.json")
    SETTINGS = {"GraphicsQuality": "2: 4"}

    def test_the_rain_draws_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        for text in ("Can't find variable", "Error while", "Error in"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_streaks_fall_across_the_picture(self):
        for picture in (self.first_picture, self.picture):
            counts, total = marks_by_cell(picture)
            width, height = picture.size
            cells = sum(1 for row in counts for n in row if n >= 20)
            self.assertGreaterEqual(cells, GRID * GRID * 3 // 4, counts)
            # Thin marks: most of the picture is still the dark ground.
            self.assertLess(total, width * height // 10, counts)

    def test_the_drops_move_between_the_shots(self):
        first = [p for p in self.first_picture.getdata()]
        second = [p for p in self.picture.getdata()]
        changed = sum(1 for a, b in zip(first, second) if bright(*a) != bright(*b))
        self.assertGreater(changed, 1000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
