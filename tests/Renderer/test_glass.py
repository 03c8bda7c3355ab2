"""The glass and the impostors of the shipped city, one feature camera at a time: the gallery's
glass front fills the glass camera's picture and shows the environment's colours -- the warm
bands of lit windows in the night -- over the plain wall behind it; the impostors' camera looks
across the river at the south bank, whose tree cards only the river's mirror shows, and with an
empty impostor pack beside the renderer its water shows none of their green. No run fails to set
up or misses an effect variable."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import NO_RAIN_QUALITY, PACK_WRITER, failures  # noqa: E402
from feature_run import (MAIN_PACK, SHOTS, FeatureRun, box, lit_shots, luminance,  # noqa: E402
                         share)


def tearDownModule():
    FeatureRun.cleanup_all()


def checked(test, run):
    test.assertEqual(0, run.run.exit_code, run.run.output + run.log)
    test.assertEqual(SHOTS, len(run.pictures), run.log)
    test.assertEqual([], failures(run.log))
    test.assertNotIn("Can't find variable", run.log)
    return run


class GlassTest(unittest.TestCase):
    def test_the_gallery_glass_shows_the_environments_colours(self):
        picture = lit_shots(checked(self, FeatureRun.of("glass")).full)[0]
        front = box(picture, 0.2, 0.25, 0.8, 0.6)
        # The wall behind is one grey under the night's bluish light; the glass mirrors the
        # environment's warm bands of lit windows over it.
        warm = [p for p in front if p[0] > p[2] + 25 and luminance(p) > 40]
        self.assertGreater(len(warm) / len(front), 0.02, (len(warm), len(front)))


class ImpostorsTest(unittest.TestCase):
    """The impostors' camera with the shipped impostors and with an empty impostor pack, both
    without rain, so that only what the impostors change differs."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        description = os.path.join(cls.dir.name, "Imposters.json")
        with open(description, "w") as f:
            json.dump({"metadata": {"scene": "Imposters", "about": "none"}, "textures": [],
                       "materials": [], "meshes": [], "objects": []}, f)
        empty = os.path.join(cls.dir.name, "Imposters.SSS")
        subprocess.run([PACK_WRITER, description, empty], check=True)
        cls.without = FeatureRun("imposters", NO_RAIN_QUALITY, main_pack=MAIN_PACK,
                                 extra=[empty])

    @classmethod
    def tearDownClass(cls):
        cls.without.cleanup()
        cls.dir.cleanup()

    def test_the_impostors_show_only_in_the_rivers_mirror(self):
        shipped = checked(self, FeatureRun.of("imposters", NO_RAIN_QUALITY))
        without = checked(self, self.without)
        # The tree cards' dark green, mirrored in the river below the far bank; nowhere above
        # it, where the bank itself shows no card.
        for run, least, most in ((shipped, 0.01, 1.0), (without, 0.0, 0.001)):
            picture = lit_shots(run.pictures)[0]
            water, above = box(picture, 0.0, 0.5, 1.0, 0.8), box(picture, 0.0, 0.0, 1.0, 0.45)
            green = share(water, lambda r, g, b: g > r + 8 and g > b + 4)
            self.assertTrue(least <= green <= most, (least, green, most))
            self.assertEqual(0, share(above, lambda r, g, b: g > r + 8 and g > b + 4))


if __name__ == "__main__":
    unittest.main(verbosity=2)
