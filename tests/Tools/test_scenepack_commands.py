"""scenepack-write and scenepack-print as a content author uses them: a description becomes a
pack whose listing is known; bad descriptions are refused with the place and the reason, and
the pack already there stays as it was."""
import json
import os
import subprocess
import tempfile
import unittest

WRITE = os.environ["SCENEPACK_WRITE"]
PRINT = os.environ["SCENEPACK_PRINT"]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=60)


def box_object(**fields):
    item = {"name": "A", "meshes": [{"box": {}}]}
    item.update(fields)
    return {"objects": [{key: value for key, value in item.items() if value is not None}]}


def mesh_object(**mesh):
    fields = {"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [[0, 2, 1]]}
    fields.update(mesh)
    return {"objects": [{"name": "A", "meshes": [fields]}]}


# (what is wrong, the description as JSON text or as a value, what stderr must say)
BAD_DESCRIPTIONS = [
    ("not JSON", '{"objects": [}', "(top level): invalid JSON: parse error at line 1, column 14"),
    ("a field given twice", '{"objects": [{"name": "A", "name": "B"}]}',
     "/objects/0/name: the field is given twice"),
    ("an unknown top-level field", {"object": []}, '(top level): unknown field "object"'),
    ("an unknown mesh field", box_object(meshes=[{"box": {}, "colour": [1, 1, 1]}]),
     '/objects/0/meshes/0: unknown field "colour"'),
    ("a value of the wrong type", box_object(position="up"),
     "/objects/0/position: expected an array, found string"),
    ("an undefined material", box_object(meshes=[{"box": {}, "material": "Nope"}]),
     '/objects/0/meshes/0/material: no material named "Nope"'),
    ("an undefined named mesh", box_object(meshes=["Nope"]),
     '/objects/0/meshes/0: no mesh named "Nope"'),
    ("an undefined parent", box_object(parent="Nowhere"),
     '/objects/0/parent: no object named "Nowhere"'),
    ("a parent loop", {"objects": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]},
     "/objects/0: the parent chain loops: A -> B -> A"),
    ("a name used twice", {"objects": [{"name": "A", "children": [{"name": "A"}]}]},
     '/objects/0/children/0/name: the name "A" is already used by /objects/0'),
    ("a light excluding a light",
     {"objects": [{"name": "Sun", "light": {"type": "directional", "excluded": ["Sun"]}}]},
     '/objects/0/light/excluded/0: no geometry object named "Sun"'),
    ("an unknown light type", {"objects": [{"name": "L", "light": {"type": "sport"}}]},
     '/objects/0/light/type: unknown light type "sport"'),
    ("a point light without range", {"objects": [{"name": "L", "light": {"type": "point"}}]},
     '/objects/0/light: missing field "range"'),
    ("an unknown map type",
     {"materials": [{"name": "M", "maps": [{"type": "diffuse", "texture": "t.dds"}]}]},
     '/materials/0/maps/0/type: unknown map type "diffuse"'),
    ("a missing texture file", {"textures": ["NoSuchImage.png"]},
     '/textures/0: cannot read "'),
    ("key frames out of order",
     box_object(keyFrames=[{"time": 100, "position": [0, 0, 0]}, {"time": 50, "position": [1, 0, 0]}]),
     "/objects/0/keyFrames/1/time: key frame times must ascend"),
    ("a vertex index out of range", mesh_object(triangles=[[0, 1, 3]]),
     "/objects/0/meshes/0/triangles/0/2: expected a whole number from 0 to 2, found 3"),
    ("too few normals", mesh_object(normals=[[0, 0, 1], [0, 0, 1]]),
     "/objects/0/meshes/0/normals: expected one entry a vertex (3), found 2"),
    ("an occluder not named so", box_object(meshes=None, occluder={"size": [2, 2]}),
     '/objects/0/name: an occluder\'s name must contain "Occluder"'),
    ("an undeclared bone index",
     mesh_object(blendWeights=[[1], [1], [1]], boneIndices=[[0], [0], [2]], bones=["A"]),
     '/objects/0/meshes/0/boneIndices/2: bone index 2 is not among "bones"'),
]


class ScenePackCommandsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write_text(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def test_round_trip_lists_every_feature(self):
        pack = self.path("AllFeatures.sss")
        written = run(WRITE, os.path.join(FIXTURES, "AllFeatures.json"), pack)
        self.assertEqual(0, written.returncode, written.stderr)
        self.assertEqual("", written.stderr)
        printed = run(PRINT, pack)
        self.assertEqual(0, printed.returncode, printed.stderr)
        with open(os.path.join(FIXTURES, "AllFeatures.txt")) as f:
            self.assertEqual(f.read(), printed.stdout)

    def test_bad_descriptions_name_the_place_and_keep_the_old_pack(self):
        pack = self.path("out.sss")
        for what, description, message in BAD_DESCRIPTIONS:
            with self.subTest(what):
                with open(pack, "wb") as f:
                    f.write(b"the previous pack")
                text = description if isinstance(description, str) else json.dumps(description)
                source = self.write_text("bad.json", text)
                result = run(WRITE, source, pack)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertIn(source + ": " + message, result.stderr)
                with open(pack, "rb") as f:
                    self.assertEqual(b"the previous pack", f.read())
                self.assertEqual(["bad.json", "out.sss"], sorted(os.listdir(self.dir.name)))

    def test_texture_outside_the_pack_is_a_warning(self):
        source = self.write_text("scene.json", json.dumps(
            {"materials": [{"name": "M", "maps": [{"type": "Diffuse", "texture": "Far.dds"}]}]}))
        result = run(WRITE, source, self.path("out.sss"))
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertIn('warning: /materials/0/maps/0/texture: texture "Far.dds" is not embedded',
                      result.stderr)
        self.assertIn('map Diffuse: "Far.dds"', run(PRINT, self.path("out.sss")).stdout)

    def test_help_is_the_format_reference(self):
        result = run(WRITE, "--help")
        self.assertEqual(0, result.returncode)
        self.assertTrue(result.stdout.startswith("scenepack-write DESCRIPTION.json OUT.SSS: "))
        for section in ("\nMaterial: ", "\nMap: ", "\nObject: ", "\nLight: ", "\nCamera: ",
                        "\nMesh: "):
            self.assertIn(section, result.stdout)
        self.assertEqual(2, run(WRITE, "only-one-argument").returncode)

    def test_print_refuses_what_is_not_a_complete_pack(self):
        cases = [
            (b"\xff\xff\xff garbage", "not a scene pack"),
            # A material that has only its name.
            (b"\x12\x03\x0a\x01x", "required fields missing: material[0].diffuse"),
        ]
        for data, message in cases:
            with self.subTest(message):
                with open(self.path("pack.sss"), "wb") as f:
                    f.write(data)
                result = run(PRINT, self.path("pack.sss"))
                self.assertEqual(1, result.returncode)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
