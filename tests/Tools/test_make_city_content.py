"""tools/make-city, the city's packs and files besides the town: the camera groups and their
paths, the start groups' view of the main crossings, the shots that the shipped tuning times,
the camera-groups file, the list files against the main pack's names, the resource script, the
water's tiling bump map, and every pack accepted by scenepack-write."""
import math
import os
import re
import runpy
import subprocess
import tempfile
import unittest
from collections import defaultdict
from types import SimpleNamespace

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make-city")
CONTROL_FILE = os.path.join(REPO, "resources", "ControlFile.txt")
WRITE = os.environ["SCENEPACK_WRITE"]

TOWN_HALF_SIZE = 280.0
# The river's water between its banks, across the town from west to east.
RIVER_Y = (-165.0, -135.0)
STREET_HEIGHTS = (4.0, 15.0)
ROOF_HEIGHTS = (25.0, 60.0)
# A street camera flies over the middle of a road, never above the houses beside it.
ROAD_REACH = 6.0
CAMERA_NAME = re.compile(r"Camera_(\d+)_(\d+)")

# The names the city scene opens in the renderer's resources.
EMBEDDED = ["Cameras.SSS", "Vehicles.SSS", "Imposters.SSS", "ReflectionObjects.SSS",
            "Skybox.sss", "Bump.dds", "EnvironmentWater.dds", "EnvironmentWaterfal.dds",
            "EnvironmentGlass.dds", "Specular.dds", "CameraGroups.txt", "3DSoundCameras.txt",
            "ColorRamp.txt", "alphablend_enable.txt", "blendadd_enable.txt", "custom_fog.txt",
            "fog_disable.txt", "Light_halo01.png", "RainParticle.tga", "Raincolors01.dds",
            "Raincolors02.dds", "Raincolors03.dds", "WaterParticle.tga"]


def load_generator():
    # The program's functions, without running its main.
    return SimpleNamespace(**runpy.run_path(GENERATOR, run_name="make_city"))


def read_text(path):
    with open(path, newline="") as f:
        return f.read()


def tuning_values(text):
    """Parameter name -> its first value, of the lines of a tuning text (comments left out)."""
    values = defaultdict(list)
    for line in text.splitlines():
        match = re.match(r"#?([A-Za-z0-9_.]+)\s+(-?[0-9.]+)", line)
        if match:
            values[match.group(1)].append(float(match.group(2)))
    return values


def read_camera_groups(text):
    """The camera-groups file as the selector reads it: (section keyword or None for a block
    line, numbers) for every line that is neither empty nor a comment."""
    keywords = ("Start groups:", "Reversive groups:", "Static groups:", "Cycled groups:",
                "Groups with fade:", "Groups with music:")
    lines = []
    for line in re.split(r"[\r\n]+", text):
        if not line or line[0] == "#":
            continue
        keyword = next((k for k in keywords if line.startswith(k)), None)
        lines.append((keyword, [int(n) for n in re.findall(r"\d+", line)]))
    return lines


def camera_positions(camera):
    return [key["position"] for key in camera["keyFrames"]]


def path_length(camera):
    points = camera_positions(camera)
    return sum(math.dist(a, b) for a, b in zip(points, points[1:]))


def distance_to_road(point, road):
    best = float("inf")
    for a, b in zip(road, road[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        span2 = dx * dx + dy * dy
        t = 0.0 if span2 == 0 else max(0.0, min(1.0, ((point[0] - a[0]) * dx +
                                                      (point[1] - a[1]) * dy) / span2))
        best = min(best, math.dist(point[:2], (a[0] + dx * t, a[1] + dy * t)))
    return best


def sees(camera, key, point):
    """Whether point lies inside the camera's view at that key: within half the vertical field
    of view of the view axis (the narrower one on any screen of landscape shape) and nearer than
    the far plane."""
    position, target = key["position"], key["target"]
    axis = [t - p for t, p in zip(target, position)]
    to_point = [c - p for c, p in zip(point, position)]
    distance = math.hypot(*to_point)
    cosine = sum(a * b for a, b in zip(axis, to_point)) / (math.hypot(*axis) * distance)
    angle = math.degrees(math.acos(max(-1.0, min(1.0, cosine))))
    return angle < camera["camera"]["fov"] / 2 and distance < camera["camera"]["far"]


def objects_of(description):
    """Every object of a description with its children, depth first."""
    found = []

    def visit(entry):
        found.append(entry)
        for child in entry.get("children", []):
            visit(child)

    for entry in description["objects"]:
        visit(entry)
    return found


class MakeCityContentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.generator = load_generator()
        cls.city = cls.generator.generate()
        cls.dir = tempfile.TemporaryDirectory()
        cls.out = cls.dir.name
        cls.city.write(cls.out)
        cls.cameras = {o["name"]: o for o in cls.city.packs["Cameras.SSS"].description["objects"]}
        cls.tuning = tuning_values(read_text(CONTROL_FILE))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def roads(self):
        from citygen import cameras
        return self.city.landmarks.get("roads") or cameras.FALLBACK_ROADS

    def test_groups_one_to_sixteen_hold_two_to_four_cameras_numbered_from_one(self):
        groups = defaultdict(list)
        for name, camera in self.cameras.items():
            match = CAMERA_NAME.fullmatch(name)
            self.assertTrue(match, name)
            self.assertIn("camera", camera, name)
            self.assertEqual(30, camera["keyFrameRate"], name)
            groups[int(match.group(1))].append(int(match.group(2)))
        self.assertEqual(list(range(1, 17)), sorted(groups))
        for group, indices in groups.items():
            with self.subTest(group=group):
                self.assertTrue(2 <= len(indices) <= 4, indices)
                self.assertEqual(list(range(1, len(indices) + 1)), sorted(indices))

    def test_cameras_stay_in_the_town_low_over_a_road_or_high_over_the_roofs(self):
        roads = self.roads()
        for name, camera in self.cameras.items():
            with self.subTest(name):
                for x, y, z in camera_positions(camera):
                    self.assertLessEqual(max(abs(x), abs(y)), TOWN_HALF_SIZE)
                    if STREET_HEIGHTS[0] <= z <= STREET_HEIGHTS[1]:
                        self.assertLessEqual(min(distance_to_road((x, y), r) for r in roads),
                                             ROAD_REACH, (x, y, z))
                    else:
                        self.assertTrue(ROOF_HEIGHTS[0] <= z <= ROOF_HEIGHTS[1], (x, y, z))

    def test_start_group_cameras_see_a_main_crossing_at_their_first_key(self):
        from citygen import plan
        crossings = self.city.landmarks.get("main_crossings") or plan.MAIN_CROSSINGS
        seen = set()
        for name, camera in self.cameras.items():
            if CAMERA_NAME.fullmatch(name).group(1) not in ("01", "02"):
                continue
            first = camera["keyFrames"][0]
            visible = [tuple(c) for c in crossings if sees(camera, first, (c[0], c[1], 0.0))]
            self.assertTrue(visible, name)
            seen.update(visible)
        self.assertEqual(len(crossings), len(seen), "both main crossings are shown")

    def test_start_group_cameras_see_the_river_for_most_of_their_path(self):
        water = next(o for o in self.city.packs["CopperGlen.SSS"].description["objects"]
                     if o["name"] == "Water_01")
        points = [[p[i] + water["position"][i] for i in range(3)]
                  for mesh in water["meshes"] for p in mesh["positions"]]
        for name, camera in self.cameras.items():
            if CAMERA_NAME.fullmatch(name).group(1) not in ("01", "02"):
                continue
            keys = camera["keyFrames"]
            seeing = sum(1 for key in keys if any(sees(camera, key, p) for p in points))
            self.assertGreater(seeing / len(keys), 0.5, name)

    def test_tree_crowns_stand_in_a_start_cameras_view_textured_top_down(self):
        objects = self.city.packs["CopperGlen.SSS"].description["objects"]
        crowns = [o for o in objects if re.fullmatch(r"Tree_\d\d_leaves", o["name"])]
        self.assertTrue(crowns)
        for crown in crowns:
            with self.subTest(crown["name"]):
                points = [[p[i] + crown["position"][i] for i in range(3)]
                          for mesh in crown["meshes"] for p in mesh["positions"]]
                centre = [sum(p[i] for p in points) / len(points) for i in range(3)]
                shares = []
                for name, camera in self.cameras.items():
                    if CAMERA_NAME.fullmatch(name).group(1) in ("01", "02"):
                        keys = camera["keyFrames"]
                        shares.append(sum(1 for k in keys if sees(camera, k, centre)) / len(keys))
                self.assertGreaterEqual(max(shares), 0.5)
                # The sway grows with 1 - v: v is 0 along the top and 1 at the foot.
                for mesh in crown["meshes"]:
                    top = max(p[2] for p in mesh["positions"])
                    for p, uv in zip(mesh["positions"], mesh["texCoords"][0]):
                        self.assertTrue(0 <= uv[1] <= 1, uv)
                        if p[2] == top:
                            self.assertEqual(0, uv[1])

    def test_the_spray_lip_faces_the_start_cameras_and_throws_over_the_river(self):
        from citygen import plan
        objects = {o["name"]: o for o in self.city.packs["CopperGlen.SSS"].description["objects"]}
        mains = sorted(n for n in objects if re.fullmatch(r"Emitter01_main\d\d", n))
        self.assertGreaterEqual(len(mains), 2)
        for main in mains:
            number = main[-2:]
            lip = objects[main]["position"]
            for curve in ("01", "02"):
                target = objects["Emitter01_vector%s_%s" % (curve, number)]["position"]
                self.assertLess(target[2], lip[2], main)
                self.assertTrue(plan.RIVER_Y_MIN < target[1] < plan.RIVER_Y_MAX, main)
            self.assertTrue(any(sees(camera, key, lip) for name, camera in self.cameras.items()
                                if CAMERA_NAME.fullmatch(name).group(1) in ("01", "02")
                                for key in camera["keyFrames"]), main)
        self.assertNotIn("Emitter02_main01", objects)

    def test_the_reflection_sky_encloses_the_town_facing_in_with_the_night_sky(self):
        sky = self.city.packs["Skybox.sss"].description
        box = next(o for o in sky["objects"] if o["name"] == "Reflection_Skybox01")
        self.assertNotIn("position", box)
        materials = {m["name"]: m for m in sky["materials"]}
        for mesh in box["meshes"]:
            points = mesh["positions"]
            for axis in range(3):
                # Round the town and the cameras above it, and their mirror images under it.
                self.assertLess(min(p[axis] for p in points), -TOWN_HALF_SIZE)
                self.assertGreater(max(p[axis] for p in points), TOWN_HALF_SIZE)
            for triangle in mesh["triangles"]:
                a, b, c = (points[i] for i in triangle)
                u, v = [b[i] - a[i] for i in range(3)], [c[i] - a[i] for i in range(3)]
                normal = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                          u[0] * v[1] - u[1] * v[0]]
                # Clockwise seen from the town's middle: the face is turned to it.
                self.assertGreater(sum(n * p for n, p in zip(normal, a)), 0, triangle)
            material = materials[mesh["material"]]
            self.assertEqual([1, 1, 1], material["emissive"][:3], "unlit")
            texture = os.path.join(self.out, material["maps"][0]["texture"])
            r, g, b = Image.open(texture).convert("RGB").resize((1, 1), Image.BOX).getpixel((0, 0))
            self.assertTrue(b > r + 10 and max(r, g, b) < 90, (r, g, b))

    def test_the_shipped_tuning_gives_every_camera_a_speed_and_fov_and_a_shot_of_10_to_20_s(self):
        speed_factor = self.tuning["Camera.SpeedFactor"][0]
        for name, camera in self.cameras.items():
            with self.subTest(name):
                prefix = "CameraSettings.%s." % name
                for suffix in ("Speed", "FOV.Start", "FOV.End"):
                    self.assertEqual(1, len(self.tuning[prefix + suffix]), suffix)
                start = self.tuning[prefix + "FOV.Start"][0]
                end = self.tuning[prefix + "FOV.End"][0]
                self.assertAlmostEqual(math.radians(camera["camera"]["fov"]), start, places=5)
                self.assertTrue(0.2 < end < 2.0, end)
                shot = path_length(camera) / self.tuning[prefix + "Speed"][0]
                self.assertTrue(10 <= shot <= 20, shot)
                self.assertTrue(10 <= shot / speed_factor <= 20, shot / speed_factor)

    def test_the_tuning_text_holds_the_camera_block_the_generator_writes(self):
        shipped = set(read_text(CONTROL_FILE).splitlines())
        block = read_text(os.path.join(self.out, "CameraSettings.txt")).splitlines()
        stale = [line for line in block if line not in shipped]
        self.assertEqual([], stale, "paste build/city/CameraSettings.txt into "
                                    "resources/ControlFile.txt")

    def test_the_tuning_text_holds_the_city_values_once_each(self):
        shipped = {
            "ControlledCamera.NearPlane": 0.5, "ControlledCamera.FarPlane": 850,
            "Camera.SpeedFactor": 0.6, "Camera.SpeedFactorForVideo": 1.0,
            "CameraSelector.InitialCameraGroup": 0, "CameraSelector.MinConsecutiveForwards": 0,
            "CameraSelector.MaxConsecutiveForwards": 3,
            "CameraSelector.MinConsecutiveBackwards": 0,
            "CameraSelector.MaxConsecutiveBackwards": 2, "CameraSelector.BlackTime": 2.0,
            "Fog.Mode": 1, "Fog.Controller.StartAngle": 0,
            "Fog.Controller.Points.0.R": 0.3156, "Fog.Controller.Points.45.G": 0.4135,
            "Fog.Controller.Points.315.B": 0.3935, "Fog.Controller.Points.180.Density": 0,
            "Fog.Controller.HorizHiAngle.MinAngle": 130,
            "Fog.Controller.HorizHiAngle.MaxAngle": 132,
            "Fog.Controller.HorizLowAngle.MinAngle": 200,
            "Fog.Controller.HorizLowAngle.MaxAngle": 200,
            "Fog.Controller.HorizLowAngle.Color.G": 1,
        }
        interactive = {
            "Screensaver.HorizontalLimit": 25, "Screensaver.HorizontalOvershoot": 40,
            "Screensaver.HorizontalReturnSpeed": 1.1, "Wallpaper.HorizontalLimit": 0,
            "Wallpaper.HorizontalOvershoot": 12, "Wallpaper.HorizontalReturnSpeed": 0.7,
            "Screensaver.VerticalLimit": 12, "Screensaver.VerticalOvershoot": 20,
            "Screensaver.VerticalReturnSpeed": 1.1, "Wallpaper.VerticalLimit": 0,
            "Wallpaper.VerticalOvershoot": 9, "Wallpaper.VerticalReturnSpeed": 0.5,
            "Screensaver.FilterKMove": 0.4, "Screensaver.FilterKReturn": 0.4,
            "Wallpaper.FilterKMove": 0.007, "Wallpaper.FilterKReturn": 0.01,
            "Screensaver.MouseMoveSpeed": 0.02, "Wallpaper.MouseMoveSpeed": 0.015,
            "MoveThreshold": 0.0001,
        }
        shipped.update({"InteractiveMode." + k: v for k, v in interactive.items()})
        for name, value in shipped.items():
            with self.subTest(name):
                self.assertEqual(1, len(self.tuning[name]))
                self.assertAlmostEqual(value, self.tuning[name][0], places=6)
        # The town's own choices: they must be there, and the fog thin enough to see across it.
        for name in ("Fog.Density", "Fog.DensityReflection", "Fog.Custom.Density", "Ambient.r",
                     "Ambient.g", "Ambient.b", "BackgroundColor.R", "BackgroundColor.G",
                     "BackgroundColor.B", "MipMapLODBias", "CarSystem.StaticsUpdateInterval"):
            with self.subTest(name):
                self.assertEqual(1, len(self.tuning[name]))
        self.assertGreater(math.exp(-self.tuning["Fog.Density"][0] * 2 * TOWN_HALF_SIZE), 0.2)
        self.assertGreaterEqual(self.tuning["CarSystem.StaticsUpdateInterval"][0], 1)
        duplicated = [name for name, values in self.tuning.items() if len(values) > 1]
        self.assertEqual([], duplicated)

    def test_the_camera_groups_file_reads_as_the_table_with_its_rules_in_comments(self):
        text = read_text(os.path.join(self.out, "CameraGroups.txt"))
        self.assertEqual([
            (None, [1, 2, 3, 4, 8, 9, 12]),
            (None, [5, 10, 13, 16]),
            (None, [6, 7, 11, 15]),
            (None, [12, 14]),
            ("Start groups:", [1, 2]),
            ("Groups with fade:", list(range(1, 17))),
            ("Reversive groups:", [1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16]),
        ], read_camera_groups(text))
        lines = text.split("\r\n")
        self.assertIn("Start groups: 1, 2", lines)
        for keyword in ("Static groups:", "Cycled groups:"):
            self.assertIn("#" + keyword, lines)
        self.assertGreater(sum(1 for line in lines if line.startswith("#")), 5)

    def test_every_list_pattern_names_an_object_of_the_main_pack(self):
        if "CopperGlen.SSS" not in self.city.packs:
            self.skipTest("the generator makes no main pack yet")
        names = [o["name"] for o in objects_of(self.city.packs["CopperGlen.SSS"].description)]
        for list_file in ("blendadd_enable.txt", "alphablend_enable.txt", "custom_fog.txt",
                          "fog_disable.txt"):
            patterns = read_text(os.path.join(self.out, list_file)).split("\r\n")
            for pattern in filter(None, patterns):
                with self.subTest(list_file=list_file, pattern=pattern):
                    self.assertTrue(any(re.fullmatch(pattern, n) for n in names))

    def test_the_empty_lists_hold_one_blank_line(self):
        for name in ("3DSoundCameras.txt", "ColorRamp.txt"):
            with self.subTest(name):
                self.assertEqual("\r\n", read_text(os.path.join(self.out, name)))

    def test_the_resource_script_embeds_every_name_the_city_opens_but_the_main_pack(self):
        script = read_text(os.path.join(self.out, "City.rc"))
        entries = re.findall(r'^L"([^"]+)" RCDATA "([^"]+)"', script, re.M)
        self.assertEqual(sorted(n.upper() for n in EMBEDDED), sorted(e[0] for e in entries))
        self.assertEqual(sorted(EMBEDDED), sorted(e[1] for e in entries))
        self.assertNotIn("COPPERGLEN.SSS", script.upper())

    def test_the_rain_atlas_holds_a_streak_in_each_of_its_four_cells(self):
        atlas = Image.open(os.path.join(self.out, "RainParticle.tga"))
        self.assertEqual("RGBA", atlas.mode)
        width, height = atlas.size
        alpha = atlas.getchannel("A")
        for column in range(2):
            for row in range(2):
                with self.subTest(column=column, row=row):
                    box = (column * width // 2, row * height // 2, (column + 1) * width // 2,
                           (row + 1) * height // 2)
                    cell = alpha.crop(box)
                    # Opaque down the middle, clear at the edges, so cells never bleed together.
                    self.assertGreater(max(cell.getdata()), 200)
                    self.assertEqual(0, max(cell.crop((0, 0, 4, cell.height)).getdata()))
                    self.assertEqual(0, max(cell.crop((0, 0, cell.width, 1)).getdata()))
        self.assertEqual((255, 255, 255), atlas.getpixel((width // 4, height // 4))[:3])
        for name in ("Raincolors01.dds", "Raincolors02.dds", "Raincolors03.dds"):
            with self.subTest(name):
                with open(os.path.join(self.out, name), "rb") as f:
                    header = f.read(128)
                self.assertEqual(b"DDS ", header[:4])
                self.assertEqual(0, int.from_bytes(header[112:116], "little"))

    def test_the_cube_maps_are_cubes_and_the_bump_map_is_flat(self):
        for name, cube in (("Bump.dds", False), ("EnvironmentWater.dds", True),
                           ("EnvironmentWaterfal.dds", True), ("EnvironmentGlass.dds", True),
                           ("Specular.dds", True)):
            with self.subTest(name):
                with open(os.path.join(self.out, name), "rb") as f:
                    header = f.read(128)
                self.assertEqual(b"DDS ", header[:4])
                caps2 = int.from_bytes(header[112:116], "little")
                self.assertEqual(0xFE00 if cube else 0, caps2)

    def test_the_water_bump_map_tiles_and_has_its_whole_mip_chain(self):
        with open(os.path.join(self.out, "Bump.dds"), "rb") as f:
            data = f.read()
        height, width, levels = (int.from_bytes(data[i:i + 4], "little") for i in (12, 16, 28))
        self.assertEqual(width.bit_length(), levels)
        self.assertEqual(128 + 4 * sum((width >> k) * (height >> k) for k in range(levels)),
                         len(data))
        # Across the wrapping edge the normals change no more than between neighbours inside;
        # on the 64 x 64 level, where the grain is averaged out and the waves remain.
        level = 2
        size = width >> level
        start = 128 + 4 * sum((width >> k) * (height >> k) for k in range(level))

        def texel(x, y):
            at = start + 4 * ((y % size) * size + x % size)
            return data[at:at + 3]

        def step(a, b):
            return sum(abs(p - q) for p, q in zip(a, b))

        for name, across in (("columns", lambda i, k: step(texel(k, i), texel(k + 1, i))),
                             ("rows", lambda i, k: step(texel(i, k), texel(i, k + 1)))):
            with self.subTest(name):
                inside = sum(across(i, size // 2) for i in range(size)) / size
                wrap = sum(across(i, size - 1) for i in range(size)) / size
                self.assertLess(wrap, 1.5 * inside + 2)

    def test_a_second_run_writes_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as again:
            self.generator.generate().write(again)
            for name in sorted(os.listdir(again)):
                with self.subTest(name):
                    with open(os.path.join(self.out, name), "rb") as a, \
                            open(os.path.join(again, name), "rb") as b:
                        self.assertTrue(a.read() == b.read())

    def test_scenepack_write_accepts_every_pack_and_each_holds_its_objects(self):
        expected = {
            "Cameras.SSS": set(self.cameras),
            "ReflectionObjects.SSS": {"Water_01"},
            "Skybox.sss": {"Skybox_01", "Moon_01", "Reflection_Skybox01"},
            "Vehicles.SSS": set(),
        }
        for file_name, pack in sorted(self.city.packs.items()):
            with self.subTest(file_name):
                description = os.path.join(self.out, os.path.splitext(file_name)[0] + ".json")
                result = subprocess.run([WRITE, description, os.path.join(self.out, file_name)],
                                        capture_output=True, text=True, timeout=300)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertNotIn("warning", result.stderr)
                self.assertTrue(pack.description["metadata"]["about"])
                names = {o["name"] for o in objects_of(pack.description)}
                if file_name in expected:
                    self.assertEqual(expected[file_name], names)
                if file_name == "Imposters.SSS":
                    # Every object is a card the renderer takes by its name.
                    self.assertTrue(names)
                    self.assertEqual(set(), {n for n in names if not n.endswith("Imposter")})

    def test_each_lamp_post_carries_a_halo_at_its_top_and_the_trees_stand_off_the_water(self):
        main = {o["name"]: o for o in objects_of(self.city.packs["CopperGlen.SSS"].description)}
        posts = sorted(n for n in main if n.startswith("Lamp_post_"))
        halos = [n for n in main if n.startswith("Halo_")]
        self.assertTrue(posts)
        self.assertEqual(len(posts), len(halos))
        tops = {tuple(main[n]["position"][:2]) for n in halos}
        for name in posts:
            self.assertIn(tuple(main[name]["position"][:2]), tops, name)
        for name in halos:
            self.assertRegex(name, r"^Halo_(sidewalk|red)_[0-9]+$")
        self.assertTrue(any("_red_" in n for n in halos))
        trees = objects_of(self.city.packs["Imposters.SSS"].description)
        for tree in trees:
            y = tree["position"][1]
            self.assertFalse(RIVER_Y[0] <= y <= RIVER_Y[1], tree["name"])
        halo = Image.open(os.path.join(self.out, "Light_halo01.png"))
        self.assertEqual("RGBA", halo.mode)
        self.assertGreater(halo.getpixel((32, 32))[3], 230)
        self.assertEqual(0, halo.getpixel((0, 0))[3])


if __name__ == "__main__":
    unittest.main()
