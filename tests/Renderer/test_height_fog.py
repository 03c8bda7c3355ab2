"""The shipped city through the height fog's camera, low over the main street: the set-up finds
every fog variable in every effect it writes (no "Can't find variable" line), the frames go on,
and the far street fades towards the fog's blue-grey while the near asphalt stays dark."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import failures  # noqa: E402
from feature_run import SHOTS, FeatureRun, box, lit_shots, luminance  # noqa: E402


def tearDownModule():
    FeatureRun.cleanup_all()


def mean(pixels):
    return [sum(p[i] for p in pixels) / max(1, len(pixels)) for i in range(3)]


class HeightFogTest(unittest.TestCase):
    def run_(self):
        run = FeatureRun.of("height_fog")
        self.assertEqual(0, run.run.exit_code, run.run.output + run.log)
        self.assertEqual(SHOTS, len(run.pictures), run.log)
        return run

    def test_every_fogged_effect_has_the_fog_variables_and_the_frames_go_on(self):
        run = self.run_()
        self.assertNotIn("Can't find variable", run.log)
        self.assertEqual([], failures(run.log))
        self.assertIn("InitScene() finished.", run.log)

    def test_the_far_street_fades_towards_the_fog_colour(self):
        picture = lit_shots(self.run_().pictures)[0]
        # The street's far end at the vanishing point, and the asphalt at the camera's feet.
        far = mean(box(picture, 0.47, 0.49, 0.53, 0.53))
        near = mean(box(picture, 0.05, 0.86, 0.3, 0.98))
        self.assertGreater(luminance(far), luminance(near) + 8, (far, near))
        self.assertGreater(far[2], far[0], far)


if __name__ == "__main__":
    unittest.main(verbosity=2)
