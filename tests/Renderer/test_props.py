"""The props of the city as shipped, through their feature cameras in testing mode (no rain): the
clock tower's hands show the testing clock's time of about 01:35 -- the hour hand between one and
two, the minute hand at seven, nothing at twelve -- and the helicopter's rotor turns between two
lit shots a second apart while the rest of the picture stays. A description of the city without
the clock's hands, the first store door, the railway, the tunnels' shadow markers and the clock's
sound dummy runs on all the same."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import PACK_WRITER, REPO, failures  # noqa: E402
from feature_run import (SHOTS, FeatureRun, lit_shots, luminance, message)  # noqa: E402

CITY = os.path.join(REPO, "build", "city")
NO_RAIN = "2: 1"
# The testing clock starts at 01:35:25; the shots come some seconds later.
HOUR_ANGLE = math.degrees((1 + 35 / 60) * 0.5233334)
MINUTE_ANGLE = math.degrees((35 + 30 / 60) * 0.10466667)
# Left out of the city for the run without them (the names that exist).
WITHOUT = (r"Clock_Arrow_.*", r"Store_slide_door_01_01", r"Railway_01",
           r"Tunnel_shadow_car_.*", r"Dummy_sound_clock_01")


def tearDownModule():
    FeatureRun.cleanup_all()


def along(centre, degrees, distance):
    """The pixel at distance from the centre in the direction of a clock hand at that angle
    (clockwise from twelve)."""
    a = math.radians(degrees)
    return (int(round(centre[0] + distance * math.sin(a))),
            int(round(centre[1] - distance * math.cos(a))))


def darkest(picture, point, reach=2):
    x0, y0 = point
    return min(luminance(picture.getpixel((x, y)))
               for x in range(x0 - reach, x0 + reach + 1) for y in range(y0 - reach, y0 + reach + 1))


class PropsTest(unittest.TestCase):

    def shots(self, feature):
        run = FeatureRun.of(feature, NO_RAIN)
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        self.assertEqual(SHOTS, len(run.pictures), run.log)
        self.assertEqual([], failures(run.log))
        return run

    def test_the_clock_hands_show_the_testing_clocks_time(self):
        picture = lit_shots(self.shots("clock").full)[0]
        w, h = picture.size
        centre = (w // 2, h // 2)
        # The face is a bright disc round the picture's middle, the camera's target: its radius
        # on screen, along a direction no hand and no hour mark takes.
        # The scan starts clear of the axle, where the hands meet.
        radius = h // 20
        while radius < h // 2 and luminance(picture.getpixel(along(centre, 130, radius + 1))) > 120:
            radius += 1
        self.assertGreater(radius, h // 8, "no clock face in the middle of the picture")
        # Each hand darkens the face along its direction; twelve o'clock and the other free
        # directions stay bright.
        for share in (0.3, 0.45, 0.6):
            self.assertLess(darkest(picture, along(centre, MINUTE_ANGLE, share * radius)), 70,
                            ("minute", share))
        for share in (0.25, 0.35, 0.45):
            self.assertLess(darkest(picture, along(centre, HOUR_ANGLE, share * radius)), 70,
                            ("hour", share))
        for free in (0.0, 110.0, 300.0):
            self.assertGreater(luminance(picture.getpixel(along(centre, free, 0.45 * radius))),
                               120, ("free", free))

    def test_the_rotor_turns_between_two_shots_while_the_rest_stays(self):
        first, second = (p.convert("L") for p in lit_shots(self.shots("rotors").pictures))
        w, h = first.size

        def changed(left, top, right, bottom):
            region = (int(left * w), int(top * h), int(right * w), int(bottom * h))
            pairs = list(zip(first.crop(region).getdata(), second.crop(region).getdata()))
            return sum(1 for a, b in pairs if abs(a - b) > 40) / len(pairs)

        # The rotor's disc lies round the middle of the picture; the roof before the helicopter,
        # at the bottom, is as near as the rotor and stays (the far town beyond drifts with the
        # camera).
        rotor = changed(0.1, 0.3, 0.9, 0.7)
        roof = changed(0, 0.85, 1, 1)
        self.assertGreater(rotor, 0.05, (rotor, roof))
        self.assertLess(roof, rotor / 10, (rotor, roof))


class WithoutPropsTest(unittest.TestCase):
    """The city without the objects of WITHOUT."""

    @classmethod
    def setUpClass(cls):
        import re
        cls.dir = tempfile.TemporaryDirectory()
        source = os.path.join(CITY, "CopperGlen.json")
        with open(source) as f:
            description = json.load(f)
        gone = [re.compile(p) for p in WITHOUT]
        cls.removed = [o["name"] for o in description["objects"]
                       if any(p.fullmatch(o["name"]) for p in gone)]
        description["objects"] = [o for o in description["objects"]
                                  if o["name"] not in cls.removed]
        description["textures"] = [os.path.join(CITY, t) for t in description.get("textures", [])]
        path = os.path.join(cls.dir.name, "CopperGlen.json")
        with open(path, "w") as f:
            json.dump(description, f)
        packed = os.path.join(cls.dir.name, "CopperGlen.SSS")
        subprocess.run([PACK_WRITER, path, packed], check=True)
        cls.run_without = FeatureRun("clock", NO_RAIN, main_pack=packed)

    @classmethod
    def tearDownClass(cls):
        cls.run_without.cleanup()
        cls.dir.cleanup()

    def test_the_frames_go_on_without_them(self):
        run = self.run_without
        self.assertIn("Clock_Arrow_hour_01", self.removed)
        self.assertIn("Store_slide_door_01_01", self.removed)
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        lines = [message(line) for line in run.log.splitlines()]
        self.assertIn("InitScene() finished.", lines)
        self.assertEqual(SHOTS, len(run.pictures), run.log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
