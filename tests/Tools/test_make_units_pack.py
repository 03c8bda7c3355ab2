"""tools/make-units-pack: the committed pedestrians' pack description and the renderer's test
scene over it are what the generator writes, scenepack-write takes both, the crossing lanes lie
in the test scene and not in the pack, and the places the pedestrians walk to lie on the walk
mesh while the doors' inner dummies lie off it."""
import json
import os
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make-units-pack")
COMMITTED = os.path.join(REPO, "resources", "Units.json")
COMMITTED_SCENE = os.path.join(REPO, "tests", "Renderer", "fixtures", "UnitsScene.json")
WRITE = os.environ["SCENEPACK_WRITE"]


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


def load(path):
    with open(path) as f:
        return json.load(f)


def on_mesh(mesh, point):
    """Whether (x, y) lies inside a triangle of the mesh seen from above."""
    p = mesh["positions"]
    for a, b, c in mesh["triangles"]:
        signs = []
        for u, v in ((p[a], p[b]), (p[b], p[c]), (p[c], p[a])):
            signs.append((v[0] - u[0]) * (point[1] - u[1]) - (v[1] - u[1]) * (point[0] - u[0]))
        if all(s >= 0 for s in signs) or all(s <= 0 for s in signs):
            return True
    return False


class MakeUnitsPackTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.dir.name, "Units.json")
        cls.scene = os.path.join(cls.dir.name, "UnitsScene.json")
        result = run(GENERATOR, "--out", cls.out, "--scene", cls.scene)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        cls.objects = {o["name"]: o for o in load(cls.out)["objects"]}
        cls.scene_objects = {o["name"]: o for o in load(cls.scene)["objects"]}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_committed_files_are_the_generators_output(self):
        with open(self.out, "rb") as fresh, open(COMMITTED, "rb") as committed:
            self.assertTrue(fresh.read() == committed.read(),
                            "resources/Units.json is stale: run tools/make-units-pack")
        fresh, committed = load(self.scene), load(COMMITTED_SCENE)
        # The texture paths are relative to where each description lies.
        self.assertEqual([os.path.basename(t) for t in committed.pop("textures")],
                         [os.path.basename(t) for t in fresh.pop("textures")])
        self.assertTrue(fresh == committed,
                        "tests/Renderer/fixtures/UnitsScene.json is stale: run tools/make-units-pack")

    def test_the_writer_takes_both_descriptions(self):
        for description in (self.out, self.scene):
            with self.subTest(os.path.basename(description)):
                result = run(WRITE, description, os.path.join(self.dir.name, "Pack.SSS"))
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertNotIn("warning", result.stderr)

    def test_the_walk_mesh_holds_the_walked_places_and_not_the_doors_insides(self):
        mesh = self.objects["Unit_walk_01"]["meshes"][0]
        self.assertLess(len(mesh["triangles"]), 1000)
        places = dict(self.objects, **self.scene_objects)
        walked = [n for n in places if n.startswith(("Out_Dummy", "Poi_", "Crosswalk_"))]
        inside = [n for n in places if n.startswith("In_Dummy")]
        self.assertTrue(walked and inside)
        for name in walked:
            self.assertTrue(on_mesh(mesh, places[name]["position"]), name)
        for name in inside:
            self.assertFalse(on_mesh(mesh, places[name]["position"]), name)

    def test_the_crossing_lanes_are_the_test_scenes_and_not_the_packs(self):
        # The town's main pack has lanes of these names: the pedestrians' pack must not.
        self.assertEqual([], [n for n in self.objects if n.startswith("Crosswalk_")])
        self.assertEqual(32, len([n for n in self.scene_objects if n.startswith("Crosswalk_")]))
        self.assertEqual(set(), set(self.objects) & set(self.scene_objects))

    def test_each_crossing_lane_joins_two_sidewalks_across_a_road(self):
        lanes = sorted({n[:-len("_in")] for n in self.scene_objects if n.endswith("_in")})
        self.assertEqual(16, len(lanes))
        for lane in lanes:
            start = self.scene_objects[lane + "_in"]["position"]
            end = self.scene_objects[lane + "_out"]["position"]
            with self.subTest(lane):
                self.assertEqual(start[0], end[0])
                self.assertGreater(abs(start[1] - end[1]), 5)

    def test_the_bones_are_keyed_over_frames_0_to_400(self):
        bones = [o for n, o in self.objects.items() if "_armature#Unit_" in n]
        self.assertEqual(18 * 11, len(bones))
        for bone in bones:
            self.assertEqual(30, bone["keyFrameRate"])
            self.assertEqual(0, bone["keyFrames"][0]["time"])
            self.assertEqual(400 * 1000 // 30, bone["keyFrames"][-1]["time"])


if __name__ == "__main__":
    unittest.main()
