"""The city's scene sounds as shipped: with sound on (the test environment's null device) the log
loads the clock tower's chimes and gears, both waterfalls, the river, the rain, one seashore sound
for each seashore dummy of the town and the cars' horns and engines, and no sound fails to load;
with "DisableSound" set no sound is loaded at all, and both runs end well."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ.get("COPPERGLEN_RENDERER")
MAIN_PACK = os.path.join(rr.REPO, "build", "dist", "CopperGlen.SSS")
CITY_DESCRIPTION = os.path.join(rr.REPO, "build", "city", "CopperGlen.json")
SCENE_SOUNDS = ["first_quarter.ogg", "second_quarter_f.ogg", "third_quarter_f.ogg", "hour_f.ogg",
                "timebell_v2_f.ogg", "clocktowergears_mono.ogg", "Waterfall_short_01.ogg",
                "Waterfall01.ogg", "river_flow_mono.ogg", "Rain_Copper_Glen.ogg"]
CAR_BEEPS = ["carbeep0%d_mono.ogg" % i for i in range(1, 5)]


def city_run(settings):
    """The shipped city for a few seconds of testing mode with the settings texts; its log."""
    rr.clear_settings()
    run = rr.RendererRun(RENDERER, with_pack=False, with_city=True, extra_files=[MAIN_PACK])
    try:
        for name, text in settings.items():
            rr.set_setting(name, text)
        run.run("/TESTINGMODE=1,4,1")
        return run.exit_code, run.output, run.log()
    finally:
        run.cleanup()
        rr.clear_settings()


def seashore_dummies():
    with open(CITY_DESCRIPTION) as f:
        description = json.load(f)
    return sum(1 for o in description["objects"] if o["name"].startswith("Dummy_sound_seashore_"))


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class SceneSoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.on = city_run({})
        cls.off = city_run({"DisableSound": "2: 1"})

    def test_with_sound_on_every_scene_sound_loads(self):
        code, output, log = self.on
        self.assertEqual(0, code, output + log[-3000:])
        # Without their time stamps.
        lines = [line.split(" - ", 1)[-1] for line in log.splitlines()]
        for name in SCENE_SOUNDS + CAR_BEEPS:
            self.assertEqual(1, lines.count("Loading sound " + name), name)
        self.assertEqual(seashore_dummies(), lines.count("Loading sound seashore_mono.ogg"))
        self.assertGreaterEqual(seashore_dummies(), 2)
        self.assertTrue(any(line.startswith("Loading sound carengine0") for line in lines))
        self.assertNotIn("Error in", log)

    def test_with_sound_disabled_none_loads(self):
        code, output, log = self.off
        self.assertEqual(0, code, output + log[-3000:])
        self.assertIn("Init sounds", log)
        self.assertNotIn("Loading sound ", log)
        self.assertNotIn("Error in", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
