"""The city as shipped: the generated main pack beside the program and the embedded packs, run
in the testing mode for half a minute of scene time. The set-up writes its steps' lines in
their fixed order and nothing fails; the first shot shows the lit town and the river from a
start camera, a later shot shows another camera, and the cut between them goes through black."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import REPO, RendererRun  # noqa: E402

from PIL import Image, ImageStat  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
MAIN_PACK = os.path.join(REPO, "build", "dist", "CopperGlen.SSS")
# The first screenshot after 2 s of scene time, then one a second. A shot lasts 17 to 20 s, so
# the first cut falls inside the span whichever start camera came first.
SHOTS, FIRST, LATER = 32, 2, 1

# The set-up's lines from the start of the pack loads to its end, in their order. Steps of
# features still to come write their line too.
INIT_SCENE_LINES = [
    "Loading scene...", "Init cameras", "Init skybox", "Init rain",
    "Init vartex color materials", "Init multimaterials", "Init multimaterials", "Init sounds",
    "Init cars", "Init units", "Init shadow volumes", "Init doors", "Init waterfall",
    "Init water", "Init water particles", "Glass", "Init light parameters", "Init Halos",
    "Init clock objects", "Init impostors", "Init rotation objects", "Init yachts",
    "Init leaves", "Init wet objects", "Init effects", "Init bump information",
    "InitScene() finished.",
]


def message(line):
    """A log line without its time stamp ("12:34:56:0789 - ")."""
    return line.split(" - ", 1)[1] if " - " in line else line


def warm_and_bright(r, g, b):
    """A lit window's colour."""
    return r > 150 and g > 90 and r > b + 50


def brightness(image):
    """The mean of the picture's brightest channel, from 0 to 255."""
    return max(ImageStat.Stat(image).mean)


def changed(first, second):
    """The share of the pixels whose grey level differs by more than 40 between two pictures."""
    a, b = first.convert("L").getdata(), second.convert("L").getdata()
    return sum(1 for x, y in zip(a, b) if abs(x - y) > 40) / max(1, len(a))


class CityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = RendererRun(RENDERER, with_pack=False, with_city=True,
                               extra_files=[MAIN_PACK])
        cls.run_.run_capturing("/TESTINGMODE=%d,%d,%d" % (SHOTS, FIRST, LATER), hold=True)
        cls.log = cls.run_.log()
        cls.pictures = []
        for shot in range(1, SHOTS + 1):
            path = cls.run_.path("display %02d.png" % shot)
            if os.path.exists(path):
                # Quartered: the tests look at regions and colours, not at pixels.
                image = Image.open(path).convert("RGB")
                cls.pictures.append(image.resize((image.width // 4, image.height // 4)))

    @classmethod
    def tearDownClass(cls):
        cls.run_.cleanup()

    def test_the_run_sets_up_in_order_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertNotIn("FAILED", self.log)
        lines = [message(line) for line in self.log.splitlines()]
        start = lines.index(INIT_SCENE_LINES[0])
        end = lines.index(INIT_SCENE_LINES[-1], start)
        steps = [line for line in lines[start:end + 1] if line in INIT_SCENE_LINES]
        self.assertEqual(INIT_SCENE_LINES, steps)

    def test_the_first_shot_shows_the_lit_town(self):
        self.assertEqual(SHOTS, len(self.pictures))
        first = self.pictures[0]
        # Snow, roofs and walls under the night light, and the warm glow of many windows.
        self.assertGreater(brightness(first), 60)
        self.assertGreater(sum(1 for p in first.getdata() if warm_and_bright(*p)), 200)

    def cut(self):
        """The index of the darkest picture, where the first cut falls."""
        levels = [brightness(picture) for picture in self.pictures]
        return levels.index(min(levels)), levels

    def test_the_cut_goes_through_black(self):
        dark, levels = self.cut()
        # Pictures a second apart: one lies within half a second of the cut, where the fade
        # leaves less than a sixth of the light, and those two seconds off have most of it.
        self.assertTrue(2 <= dark < len(levels) - 2, levels)
        self.assertLess(levels[dark], 20, levels)
        for neighbour in (dark - 2, dark + 2):
            self.assertGreater(levels[neighbour], 60, levels)

    def test_the_shot_after_the_cut_shows_another_camera(self):
        dark, levels = self.cut()
        self.assertTrue(6 <= dark < len(levels) - 2, levels)
        before, after = self.pictures[dark - 2], self.pictures[dark + 2]
        # Across the cut the picture jumps: it changes far more than in the same time before it,
        # while the first camera flew on.
        moved = changed(self.pictures[dark - 6], before)
        jumped = changed(before, after)
        self.assertGreater(jumped, 0.25)
        self.assertGreater(jumped, 1.5 * moved)


if __name__ == "__main__":
    unittest.main(verbosity=2)
