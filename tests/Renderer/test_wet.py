"""The wet street as shipped, through the wet feature's camera low over Road_01: the lit
Road_lamps_03 stand down its middle and their bright heads are mirrored, blurred, in the wet
road below them. With an empty "WetObjects.txt" beside the renderer, which the renderer reads
before its own, the road is dry and the mirror images are gone. No effect lacks a variable the
city writes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import failures  # noqa: E402
from feature_run import SHOTS, FeatureRun, box, luminance  # noqa: E402

# The road between the camera and the lamps, below the horizon, in narrow columns: the nearest
# lamp's head mirrors as a bright streak in one of them, over a road otherwise even across.
ROAD_ROWS = (0.63, 0.74)
ROAD_COLUMNS = [x / 100 for x in range(38, 72, 2)]


def lit(pictures):
    """The shots that are not black: the cuts back to the feature's camera pass through black."""
    return [p for p in pictures if max(luminance(x) for x in p.resize((64, 48)).getdata()) > 40]


def streak(picture):
    """How much the brightest column of the road outshines the median one."""
    columns = []
    for left in ROAD_COLUMNS:
        pixels = box(picture, left, ROAD_ROWS[0], left + 0.02, ROAD_ROWS[1])
        columns.append(sum(luminance(p) for p in pixels) / len(pixels))
    return max(columns) - sorted(columns)[len(columns) // 2]


class WetReflectionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.list_dir = tempfile.mkdtemp(prefix="copperglen-dry-")
        empty = os.path.join(cls.list_dir, "WetObjects.txt")
        with open(empty, "w", newline="\r\n") as f:
            f.write("\n")
        cls.wet = FeatureRun.of("wet")
        cls.dry = FeatureRun("wet", None, extra=[empty])

    @classmethod
    def tearDownClass(cls):
        cls.dry.cleanup()
        FeatureRun.cleanup_all()
        os.remove(os.path.join(cls.list_dir, "WetObjects.txt"))
        os.rmdir(cls.list_dir)

    def check_run(self, run):
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        self.assertEqual(SHOTS, len(run.pictures), run.log)
        self.assertNotIn("Can't find variable", run.log)

    def test_the_wet_road_mirrors_the_lit_lamps_and_the_dry_one_does_not(self):
        self.check_run(self.wet)
        self.check_run(self.dry)
        self.assertEqual([], failures(self.wet.log))
        self.assertEqual([], failures(self.dry.log))
        # The lamps stand still, so their mirror images show in every lit shot; a car passing
        # with its lamps on streaks the road for a shot or two, so the least streak counts.
        wet = [streak(p) for p in lit(self.wet.pictures)]
        dry = [streak(p) for p in lit(self.dry.pictures)]
        self.assertGreater(min(wet), 12, (wet, dry))
        self.assertLess(min(dry), min(wet) / 2, (wet, dry))

if __name__ == "__main__":
    unittest.main()
