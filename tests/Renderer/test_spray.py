"""The renderer's waterfall spray: drops thrown from the lip of a black cliff fall towards the
camera, so spray pixels show below the lip and none above it; the spray's effect and its variables
are all found."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# On a 1280 x 1024 display the lip lies level with the camera, across the middle row (y 512),
# from about x 460 to 820; the drops, up to a metre across, reach a little above it as they
# leave, and fall to the ground at about y 780.
BELOW_LIP_BOX = (300, 540, 980, 900)
ABOVE_LIP_BOX = (0, 0, 1280, 440)


def count_pixels(image, predicate, box):
    return sum(1 for p in image.crop(box).getdata() if predicate(*p))


# Everything but the spray is black, fog aside, which adds a few levels at this distance.
def spray(r, g, b):
    return r + g + b > 40


class SprayPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "SprayScene.json")
    # No rain: it would fall in front of everything.
    SETTINGS = {"GraphicsQuality": "2: 1"}

    def test_the_spray_effect_and_its_variables_are_found(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        for text in ("Can't find variable", "Error while", "Messages on load effect"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_spray_falls_below_the_lip(self):
        self.assertGreater(count_pixels(self.picture, spray, BELOW_LIP_BOX), 500)

    def test_no_spray_above_the_lip(self):
        self.assertLess(count_pixels(self.picture, spray, ABOVE_LIP_BOX), 20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
