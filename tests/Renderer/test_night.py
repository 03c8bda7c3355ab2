"""The city at night as shipped, one feature camera at a time: a "CameraGroups.txt" beside the
renderer makes the feature's group the only start group, so the first shots come from the camera
that drifts past the feature's viewpoint, which looks at its target in the middle of the picture.
The shots show a street lit in pools under its lamps, lit pedestrians, the sky with the moon and
its glow, a house mirrored in the river, the rocks behind the waterfall, spray that changes from
shot to shot, rain streaks (none at GraphicsQuality 1), and the halos of the lamps and the traffic
lights; nothing fails to set up. A description of the city without the water, the waterfall, the
moon's glow, the walk surface, the first spray emitter and the sun runs on all the same, with the
set-up's lines on what it missed."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PACK_WRITER, REPO, failures  # noqa: E402
from feature_run import (SHOTS, FeatureRun, box, lit_shots, luminance, message,  # noqa: E402
                         share)

CITY = os.path.join(REPO, "build", "city")
UNITS = os.path.join(REPO, "resources", "Units.json")
# The night's features; the living city's have their own test.
NIGHT_FEATURES = ["street_lamps", "pedestrians", "sky", "river_mirror", "waterfall", "spray",
                  "halos", "materials"]
# Left out of the city for the run without them: (pack description, object).
WITHOUT = [("CopperGlen", "Water_01"), ("CopperGlen", "Waterfall_01"),
           ("CopperGlen", "Moon_glow_01"), ("CopperGlen", "Emitter01_main01"),
           ("CopperGlen", "Starlight Sun"), ("Units", "Unit_walk_01")]
WITHOUT_LINES = ["FAILED to find water object: Water_01", "FAILED to find Waterfall_01 object."]


def sky_changes(run):
    """The pixels of the upper part of the first two lit full-size shots whose grey level differs
    by more than 10: over the sky only falling drops change, the drifting eye hardly moves the sky
    and the far town."""
    first, second = (p.convert("L") for p in lit_shots(run.full))
    w, h = first.size
    region = (0, 0, w, int(h * 0.4))
    return sum(1 for a, b in zip(first.crop(region).getdata(), second.crop(region).getdata())
               if abs(a - b) > 10)


def tearDownModule():
    FeatureRun.cleanup_all()


class NightFeatureTest(unittest.TestCase):
    """The runs of every feature camera: clean logs and full sets of shots."""

    def shots(self, feature, quality=None):
        run = FeatureRun.of(feature, quality)
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        self.assertEqual(SHOTS, len(run.pictures), run.log)
        return run

    def test_every_feature_camera_runs_without_failures(self):
        for feature in NIGHT_FEATURES:
            with self.subTest(feature):
                run = self.shots(feature)
                self.assertEqual([], failures(run.log))
                self.assertNotIn("Failed to match light source name", run.log)
                # The feature's camera is the one on screen: the town is lit around it.
                self.assertGreater(max(luminance(p) for p in run.pictures[0].getdata()), 100)

    def test_the_street_is_lit_in_pools_under_its_lamps(self):
        picture = self.shots("street_lamps").pictures[0]
        # The street before the camera, below the horizon: bright pools and darker gaps.
        street = [luminance(p) for p in box(picture, 0.1, 0.55, 0.9, 0.95)]
        street.sort()
        dark, bright = street[len(street) // 10], street[len(street) * 9 // 10]
        self.assertGreater(bright, 60, (dark, bright))
        self.assertGreater(bright - dark, 35, (dark, bright))

    def test_the_pedestrians_are_lit(self):
        run = self.shots("pedestrians")
        first, second = run.pictures[0], run.pictures[-1]
        # The walking figures are what moves on the sidewalks in the middle of the picture; lit,
        # they stand out from the night in their colours.
        moved = [b for a, b in zip(box(first, 0.2, 0.3, 0.8, 0.9), box(second, 0.2, 0.3, 0.8, 0.9))
                 if sum(abs(x - y) for x, y in zip(a, b)) > 60]
        self.assertGreater(len(moved), 20)
        self.assertGreater(share(moved, lambda r, g, b: max(r, g, b) > 70), 0.3)

    def test_the_sky_shows_stars_the_moon_and_its_glow(self):
        picture = self.shots("sky").pictures[0]
        sky = box(picture, 0.0, 0.0, 1.0, 0.6)
        # The moon: a bright disc; its glow: a brighter halo round it than the night sky.
        self.assertGreater(share(sky, lambda r, g, b: min(r, g, b) > 200), 0.0005)
        self.assertGreater(share(sky, lambda r, g, b: 60 < max(r, g, b) <= 200), 0.005)
        # The night sky itself stays dark and bluish.
        self.assertGreater(share(sky, lambda r, g, b: max(r, g, b) < 60 and b >= r), 0.3)

    def test_a_house_is_mirrored_in_the_river(self):
        picture = self.shots("river_mirror").pictures[0]
        # The river lies across the middle of the view, under the bridge and the houses beyond
        # it; the warm and red lights above it show in its dark blue water.
        water = box(picture, 0.0, 0.5, 0.5, 0.72)
        self.assertGreater(share(water, lambda r, g, b: r > 40 and r > b + 15), 0.002)

    def test_the_rocks_show_through_the_waterfall(self):
        picture = self.shots("waterfall").pictures[0]
        fall = box(picture, 0.35, 0.25, 0.65, 0.75)
        # Neither black nor foam white everywhere: the rocks' darker shapes under the foam.
        levels = sorted(luminance(p) for p in fall)
        self.assertGreater(levels[len(levels) * 9 // 10] - levels[len(levels) // 10], 30)

    def test_the_spray_changes_between_shots(self):
        run = self.shots("spray")
        middle = [box(p, 0.25, 0.2, 0.75, 0.8) for p in lit_shots(run.pictures)]
        changed = sum(1 for a, b in zip(middle[0], middle[1])
                      if abs(luminance(a) - luminance(b)) > 25)
        self.assertGreater(changed, 30)

    def test_rain_streaks_in_the_first_shot_and_none_at_quality_one(self):
        rainy = sky_changes(self.shots("sky"))
        dry = sky_changes(self.shots("sky", "2: 1"))
        self.assertGreater(rainy, 2.5 * dry, (rainy, dry))
        self.assertGreater(rainy, 2000, (rainy, dry))

    def test_lamps_and_traffic_lights_glow_with_halos(self):
        pictures = self.shots("halos").pictures
        whole = list(pictures[0].getdata())
        self.assertGreater(share(whole, lambda r, g, b: min(r, g, b) > 180), 0.001)
        # The traffic lights' red halos, a few pixels each, in the best of the shots.
        red = max(share(list(p.getdata()), lambda r, g, b: r > 150 and r > g + 60 and r > b + 60)
                  for p in pictures)
        self.assertGreater(red, 0.00005)


class WithoutTest(unittest.TestCase):
    """The city without the objects of WITHOUT."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        packs = []
        for pack, source in (("CopperGlen", os.path.join(CITY, "CopperGlen.json")),
                             ("Units", UNITS)):
            with open(source) as f:
                description = json.load(f)
            gone = {name for p, name in WITHOUT if p == pack}
            description["objects"] = [o for o in description["objects"]
                                      if o["name"] not in gone]
            # The textures are named relative to the generated city.
            description["textures"] = [os.path.join(os.path.dirname(source), t)
                                       for t in description.get("textures", [])]
            path = os.path.join(cls.dir.name, pack + ".json")
            with open(path, "w") as f:
                json.dump(description, f)
            packed = os.path.join(cls.dir.name, pack + ".SSS")
            subprocess.run([PACK_WRITER, path, packed], check=True)
            packs.append(packed)
        cls.night = FeatureRun("street_lamps", None, main_pack=packs[0], extra=packs[1:])

    @classmethod
    def tearDownClass(cls):
        cls.night.cleanup()
        cls.dir.cleanup()

    def test_the_set_up_says_what_it_missed_and_the_frames_go_on(self):
        run = self.night
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        lines = [message(line) for line in run.log.splitlines()]
        for expected in WITHOUT_LINES:
            self.assertIn(expected, lines)
        self.assertIn("InitScene() finished.", lines)
        self.assertEqual(SHOTS, len(run.pictures), run.log)
        # Without the walk surface no pedestrian starts.
        self.assertNotIn("Unit_walk_01.bin", run.log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
