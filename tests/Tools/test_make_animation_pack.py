"""tools/make-animation-pack: the committed description of the animation test pack is what the
generator writes, and its benchmark copies of the character are renamed through and through, so
that scenepack-write takes a description with several characters."""
import json
import os
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make-animation-pack")
COMMITTED = os.path.join(REPO, "tests", "Scene", "fixtures", "AnimationTestPack.json")
WRITE = os.environ["SCENEPACK_WRITE"]


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


class MakeAnimationPackTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.out = os.path.join(self.dir.name, "Pack.json")

    def generate(self, *options):
        result = run(GENERATOR, "--out", self.out, *options)
        self.assertEqual(0, result.returncode, result.stderr)
        with open(self.out) as f:
            return json.load(f)

    def test_the_committed_description_is_the_generators_output(self):
        fresh = self.generate()
        with open(COMMITTED) as f:
            committed = json.load(f)
        # The texture paths are relative to where each description lies.
        self.assertEqual([os.path.basename(t) for t in committed["textures"]],
                         [os.path.basename(t) for t in fresh["textures"]])
        del fresh["textures"], committed["textures"]
        self.assertTrue(fresh == committed,
                        "tests/Scene/fixtures/AnimationTestPack.json is stale: "
                        "run tools/make-animation-pack")

    def test_copies_skin_to_their_own_skeletons_and_the_writer_takes_them(self):
        description = self.generate("--copies", "2")
        objects = {o["name"]: o for o in description["objects"]}
        for name in ("Man", "Man_001", "Man_002"):
            with self.subTest(name):
                self.assertNotIn("parent", objects[name + "_Pelvis"])
                self.assertEqual(name + "_Head", objects[name + "_viewdirection_dummy"]["parent"])
                for mesh in objects[name]["meshes"]:
                    bones = [bone["name"] for bone in mesh["bones"]]
                    self.assertIn(name + "_R_Hand", bones)
                    self.assertTrue(all(b.startswith(name + "_") and b[len(name) + 1:][0].isupper()
                                        for b in bones), bones)
        result = run(WRITE, self.out, os.path.join(self.dir.name, "Pack.SSS"))
        self.assertEqual(0, result.returncode, result.stderr)


if __name__ == "__main__":
    unittest.main()
