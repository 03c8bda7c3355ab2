"""The tunnels' darkening: of two identical car clones under one light, the one 5 units from the
centre of the shadow volume "Tunnel_shadow_car_01" (its marker shifted by the shipped
displacement) is drawn at less than a tenth of the brightness of the one 30 units from it, and
nothing in the run fails."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def car_brightness(image, box):
    """The mean brightest channel of the box's pixels that differ from the background (the
    picture's corner, the fogged clear colour), and how many there are."""
    background = image.getpixel((0, 0))
    car = [max(p) for p in image.crop(box).getdata()
           if max(abs(c - b) for c, b in zip(p, background)) > 8]
    return (sum(car) / len(car) if car else 0), len(car)


class TunnelPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "TunnelScene.json")
    # No rain over the cars.
    SETTINGS = {"GraphicsQuality": "2: 1"}

    def test_the_run_finds_its_variables_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Init shadow volumes", self.log)
        for text in ("Can't find variable", "Error while"):
            self.assertNotIn(text, self.log)
        self.assertEqual([], failures(self.log))

    def test_the_clone_in_the_tunnel_is_darkened_and_the_other_is_not(self):
        w, h = self.picture.size
        # The darkened clone stands in the left half of the picture, the other in the right.
        darkened, darkened_pixels = car_brightness(self.picture, (0, 0, w // 2, h))
        lit, lit_pixels = car_brightness(self.picture, (w // 2, 0, w, h))
        # Both are seen, the same size.
        self.assertGreater(lit_pixels, 10000)
        self.assertGreater(darkened_pixels, 0.8 * lit_pixels)
        self.assertGreater(lit, 120)
        self.assertLess(darkened, 0.1 * lit)


if __name__ == "__main__":
    unittest.main(verbosity=2)
