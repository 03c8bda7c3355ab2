"""The rails as shipped, through their feature camera, which looks across the track at a lamp of
the rails' light group: the track is lit by the lamps of that group. The same run with those
lamps left out of the city shows the track darker, and only the track: the lamps light nothing
else the camera sees. Neither run fails to set up or misses an effect variable."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import NO_RAIN_QUALITY, PACK_WRITER, REPO, failures  # noqa: E402
from feature_run import SHOTS, FeatureRun, luminance, lit_shots  # noqa: E402

CITY = os.path.join(REPO, "build", "city")
# The lamps the renderer lights the rails with, but the sun.
RAILS_LAMPS = ["Light_Unit_walk_station_01_02", "Light_Unit_walk_station_01_03",
               "Light_Unit_walk_station_01_10", "Light_train_tunnel_01", "Light_train_tunnel_03",
               "Light_train_tunnel_09", "Light_train_tunnel_11"]


def without_lamps(folder):
    """The main pack written without the rails' lamps."""
    with open(os.path.join(CITY, "CopperGlen.json")) as f:
        description = json.load(f)
    description["objects"] = [o for o in description["objects"] if o["name"] not in RAILS_LAMPS]
    description["textures"] = [os.path.join(CITY, t) for t in description.get("textures", [])]
    path = os.path.join(folder, "CopperGlen.json")
    with open(path, "w") as f:
        json.dump(description, f)
    packed = os.path.join(folder, "CopperGlen.SSS")
    subprocess.run([PACK_WRITER, path, packed], check=True)
    return packed


class RailsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.lit = FeatureRun("rails", NO_RAIN_QUALITY)
        cls.dark = FeatureRun("rails", NO_RAIN_QUALITY, main_pack=without_lamps(cls.dir.name))

    @classmethod
    def tearDownClass(cls):
        cls.lit.cleanup()
        cls.dark.cleanup()
        cls.dir.cleanup()

    def test_both_runs_set_up_without_failures_or_missing_variables(self):
        for run in (self.lit, self.dark):
            self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
            self.assertEqual(SHOTS, len(run.pictures), run.log)
            self.assertEqual([], failures(run.log))
            self.assertNotIn("Can't find variable", run.log)

    def test_the_track_is_lit_by_its_lamps(self):
        # The same shot of both runs: the testing mode's clock is the same in each.
        lit = lit_shots(self.lit.full)[0]
        dark = self.dark.full[self.lit.full.index(lit)]
        self.assertEqual(lit.size, dark.size)
        w, h = lit.size
        brighter = [(i % w, i // w) for i, (p, q) in enumerate(zip(lit.getdata(), dark.getdata()))
                    if luminance(p) - luminance(q) > 12]
        darker = sum(1 for p, q in zip(lit.getdata(), dark.getdata())
                     if luminance(q) - luminance(p) > 12)
        # The track lies across the lower half of the picture, below the camera's target.
        self.assertGreater(len(brighter), 0.005 * w * h, len(brighter))
        low = sum(1 for _, y in brighter if y > h * 0.45)
        self.assertGreater(low, 0.9 * len(brighter), (low, len(brighter)))
        self.assertLess(darker, 0.1 * len(brighter), (darker, len(brighter)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
