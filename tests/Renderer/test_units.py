"""The renderer's pedestrians: on the units' test scene the walk surface is generated, the shipped
scripts run without a Lua error, and two screenshots of a still camera seconds apart show the
coloured figures, drawn through their skinning effect, at other places on the sidewalks."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PackPictureTest, failures  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
UNITS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                     "Units.json")


def chromaticity(colour):
    total = max(1e-6, sum(colour))
    return tuple(c / total for c in colour)


def figure_colours():
    """The chromaticities of the pedestrians' own material colours."""
    with open(UNITS) as description:
        materials = json.load(description)["materials"]
    return [chromaticity(m["diffuse"]) for m in materials
            if m["name"].startswith("Unit_") and m["name"] != "Unit_walk"]


def near(p, q, tolerance):
    return max(abs(a - b) for a, b in zip(p, q)) <= tolerance


class UnitsPicturesTest(PackPictureTest):
    DESCRIPTION = os.path.join(FIXTURES, "UnitsScene.json")
    WITH_UNITS = True

    def test_the_surface_is_generated_and_the_scripts_run_cleanly(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertIn("Generating surface Unit_walk_01.bin at UnitController::InitRegularNet.",
                      self.log)
        self.assertNotIn("LUA:", self.log)
        self.assertEqual([], failures(self.log))

    def figure(self, picture, moved, sidewalk):
        """The pixels of the walking figure in one picture: those that changed between the two
        pictures and are not the sidewalk there."""
        return [(x, y) for x, y in moved if not near(picture.getpixel((x, y)), sidewalk, 25)]

    def test_a_figure_walks_the_sidewalk_in_its_colour(self):
        first, second = self.first_picture, self.picture
        w, h = second.size
        # The southern sidewalk fills the lower middle of the picture.
        sidewalk = second.getpixel((w // 2, 3 * h // 4))
        moved = [(x, y) for y in range(h) for x in range(w)
                 if not near(first.getpixel((x, y)), second.getpixel((x, y)), 30)]
        self.assertGreater(len(moved), 50)
        places = []
        for picture in (first, second):
            pixels = self.figure(picture, moved, sidewalk)
            self.assertGreater(len(pixels), 20)
            # It stands on a sidewalk: just below its feet lies the sidewalk.
            feet = max(y for _, y in pixels)
            x_feet = sorted(x for x, y in pixels if y >= feet - 2)[0]
            self.assertTrue(near(picture.getpixel((x_feet, feet + 3)), sidewalk, 25),
                            picture.getpixel((x_feet, feet + 3)))
            # Its brighter half is lit in the hue of one of the figures' colours.
            lit = sorted((picture.getpixel(p) for p in pixels), key=sum)[len(pixels) // 2:]
            mean = [sum(c[i] for c in lit) / len(lit) for i in range(3)]
            self.assertTrue(any(near(chromaticity(mean), colour, 0.06)
                                for colour in figure_colours()), mean)
            places.append((sum(x for x, _ in pixels) / len(pixels),
                           sum(y for _, y in pixels) / len(pixels)))
        self.assertGreater(max(abs(a - b) for a, b in zip(*places)), 3, places)


if __name__ == "__main__":
    unittest.main(verbosity=2)
