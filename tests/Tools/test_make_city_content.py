"""tools/make-city, the city's packs and files besides the town: the camera groups and their
paths, the start groups' view of the main crossings, the shots that the shipped tuning times,
the camera-groups file, the list files against the main pack's names, the resource script, the
water's tiling bump map, the car models and the traffic's places, crosswalks and lights, and
every pack accepted by scenepack-write."""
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
# The flying groups; after them, one group of one drifting camera for each night feature.
FLYING_GROUPS = 16
NIGHT_FEATURES = ["street_lamps", "pedestrians", "sky", "river_mirror", "waterfall", "spray",
                  "halos", "materials", "clock", "barrier", "store_doors", "rotors", "glass",
                  "imposters", "rails", "wet", "height_fog"]
# The car models the city drives, and the search by which it finds them.
CAR_MODELS = ["Sedan_01", "Sedan_02", "Sedan_03", "Pickup_01", "Pickup_02", "Police_01",
              "Bus_01_static", "Pickup_03_02"]
CAR_MODEL_NAME = re.compile(r"(Pickup|Sedan|Police|Bus)_[0-9]+(_[0-9]+)?(_static)?")
# A parked car about its marker (the front axle): from its rear to its front, and half its
# width; it keeps clear of every lane's centre line by the margin.
PARKED_CAR = (-3.6, 0.9, 0.9)
LANE_MARGIN = 1.2
ROAD_Z, WALK_Z = 0.05, 0.18
# The halo kinds of the shipped tuning and the keys of each.
HALO_KINDS = ["lighthouse", "red", "sidewalk", "back", "center", "helipad", "redbig", "station"]
HALO_KEYS = ["color.r", "color.g", "color.b", "color.a", "shift", "size", "unityDistance",
             "hideStartAngle", "hideEndAngle"]

# The names the city scene opens in the renderer's resources.
EMBEDDED = ["Cameras.SSS", "Vehicles.SSS", "Imposters.SSS", "ReflectionObjects.SSS",
            "Skybox.sss", "Bump.dds", "EnvironmentWater.dds", "EnvironmentWaterfal.dds",
            "EnvironmentGlass.dds", "Specular.dds", "CameraGroups.txt", "3DSoundCameras.txt",
            "ColorRamp.txt", "alphablend_enable.txt", "blendadd_enable.txt", "custom_fog.txt",
            "fog_disable.txt", "Light_halo01.png", "RainParticle.tga", "Raincolors01.dds",
            "Raincolors02.dds", "Raincolors03.dds", "WaterParticle.tga", "UnderwaterObjects.txt",
            "AbovewaterObjects.txt", "Underwater_high.txt"]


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


def angle_to(key, point):
    """Degrees between a key's view axis and the way to the point."""
    position, target = key["position"], key["target"]
    axis = [t - p for t, p in zip(target, position)]
    to_point = [c - p for c, p in zip(point, position)]
    cosine = sum(a * b for a, b in zip(axis, to_point)) / (math.hypot(*axis) *
                                                           math.hypot(*to_point))
    return math.degrees(math.acos(max(-1.0, min(1.0, cosine))))


def model_tree_names(model):
    """Every object of a car model's tree."""
    body = [model + suffix for suffix in ("_glass", "_lights", "_shadow", "_beam_front")]
    halos = ["bb2_%s_Halo_%s_%s" % (model, end, side) for end in ("front", "back")
             for side in ("L", "R")]
    wheels = [model + "_wheel_" + wheel for wheel in ("FL", "FR", "RL", "RR")]
    return {model + "_FA", model, model + "_RA"} | set(body + halos + wheels)


def row(matrix, index):
    return matrix[4 * index:4 * index + 3]


def turned(heading_degrees, x, y):
    a = math.radians(heading_degrees)
    return (x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a))


def segments_cross(p, q, r, s):
    def side(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return side(p, q, r) * side(p, q, s) <= 0 and side(r, s, p) * side(r, s, q) <= 0


def triangles_2d(entry):
    """An unturned object's triangles in world x, y."""
    x0, y0 = entry.get("position", [0, 0, 0])[:2]
    for mesh in entry["meshes"]:
        points = [(p[0] + x0, p[1] + y0) for p in mesh["positions"]]
        for triangle in mesh["triangles"]:
            yield [points[i] for i in triangle]


def covered(point, triangles):
    def side(a, b):
        return (b[0] - a[0]) * (point[1] - a[1]) - (b[1] - a[1]) * (point[0] - a[0])
    for a, b, c in triangles:
        if abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) < 1e-9:
            continue
        d = (side(a, b), side(b, c), side(c, a))
        if min(d) >= 0 or max(d) <= 0:
            return True
    return False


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
        cls.main = {o["name"]: o for o in objects_of(cls.city.packs["CopperGlen.SSS"].description)}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def roads(self):
        from citygen import cameras
        return self.city.landmarks.get("roads") or cameras.FALLBACK_ROADS

    def flying(self):
        """The cameras of the flying groups, by name."""
        return {name: camera for name, camera in self.cameras.items()
                if int(CAMERA_NAME.fullmatch(name).group(1)) <= FLYING_GROUPS}

    def test_groups_one_to_sixteen_hold_two_to_four_cameras_numbered_from_one(self):
        groups = defaultdict(list)
        for name, camera in self.flying().items():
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

    def test_each_night_feature_has_a_group_of_one_camera_drifting_past_its_viewpoint(self):
        night = {int(CAMERA_NAME.fullmatch(n).group(1)): (n, c) for n, c in self.cameras.items()
                 if int(CAMERA_NAME.fullmatch(n).group(1)) > FLYING_GROUPS}
        self.assertEqual(list(range(FLYING_GROUPS + 1, FLYING_GROUPS + 1 + len(NIGHT_FEATURES))),
                         sorted(night))
        self.assertIn("view_pedestrians", self.city.landmarks)
        for group, feature in enumerate(NIGHT_FEATURES, start=FLYING_GROUPS + 1):
            name, camera = night[group]
            with self.subTest(feature):
                self.assertEqual("Camera_%02d_01" % group, name)
                self.assertEqual(name, self.city.landmarks["night_cameras"][feature])
                keys = camera["keyFrames"]
                view = self.city.landmarks.get("view_" + feature)
                if view:
                    middle = keys[len(keys) // 2]["position"]
                    self.assertLess(math.dist(middle, view["eye"]), 0.5)
                    self.assertTrue(all(k["target"] == [round(c, 3) for c in view["target"]]
                                        for k in keys))
                # Slow enough to hold the feature in view for the whole shot.
                self.assertLess(path_length(camera), 5.0)

    def test_cameras_stay_in_the_town_low_over_a_road_or_high_over_the_roofs(self):
        roads = self.roads()
        for name, camera in self.flying().items():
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

    def test_the_spray_sets_run_from_01_to_07_each_with_whole_marker_triples(self):
        objects = {o["name"]: o for o in self.city.packs["CopperGlen.SSS"].description["objects"]}
        sets = sorted({n[7:9] for n in objects if re.fullmatch(r"Emitter\d\d_main\d\d", n)})
        self.assertEqual(["%02d" % n for n in range(1, 8)], sets)
        for number in sets:
            mains = sorted(n for n in objects if re.fullmatch(r"Emitter%s_main\d\d" % number, n))
            # The renderer reads a set's points up to the first one it lacks: no gaps, and at
            # least one segment.
            self.assertEqual(["Emitter%s_main%02d" % (number, k)
                              for k in range(1, len(mains) + 1)], mains)
            self.assertGreaterEqual(len(mains), 2, number)
            for k in range(1, len(mains) + 1):
                for curve in ("01", "02"):
                    marker = "Emitter%s_vector%s_%02d" % (number, curve, k)
                    self.assertIn(marker, objects)
                    self.assertNotIn("meshes", objects[marker])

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

    def test_the_moon_and_its_glow_show_in_the_start_views_and_the_sky_view(self):
        description = self.city.packs["Skybox.sss"].description
        sky = {o["name"]: o for o in description["objects"]}
        self.assertIn("Skybox_01", sky)
        reflection = [o["name"] for o in
                      self.city.packs["ReflectionObjects.SSS"].description["objects"]]
        self.assertIn("Reflection_Skybox_01", reflection)
        # The boxes' vertices carry normals, turned inwards: the layout the sky effect reads.
        boxes = [sky["Skybox_01"], sky["Reflection_Skybox01"]] + [
            o for o in self.city.packs["ReflectionObjects.SSS"].description["objects"]
            if o["name"] == "Reflection_Skybox_01"]
        for mesh in (m for box in boxes for m in box["meshes"]):
            self.assertEqual(len(mesh["positions"]), len(mesh["normals"]))
            for p, n in zip(mesh["positions"], mesh["normals"]):
                self.assertLess(sum(a * b for a, b in zip(p, n)), 0)
        moon = sky["Moon_01"]["position"]
        materials = {m["name"]: m for m in description["materials"]}
        disc = Image.open(os.path.join(
            self.out, materials[sky["Moon_01"]["meshes"][0]["material"]]["maps"][0]["texture"]))
        size = disc.size[0]
        self.assertEqual(0, disc.getpixel((0, 0))[3])
        self.assertEqual(255, disc.getpixel((size // 2, size // 2))[3])

        # The glow hangs from a dummy at the moon: the tuning's scale replaces its own matrix.
        dummy = next(o for o in self.city.packs["CopperGlen.SSS"].description["objects"]
                     if any(c["name"] == "Moon_glow_01" for c in o.get("children", [])))
        self.assertEqual(moon, dummy["position"])
        glow = self.main["Moon_glow_01"]
        self.assertNotIn("position", glow)
        main_materials = {m["name"]: m for m in
                          self.city.packs["CopperGlen.SSS"].description["materials"]}
        maps = main_materials[glow["meshes"][0]["material"]]["maps"]
        self.assertEqual(["DiffuseAlpha"], [m["type"] for m in maps])
        fade = Image.open(os.path.join(self.out, maps[0]["texture"]))
        self.assertGreater(fade.getpixel((fade.size[0] // 2, fade.size[1] // 2))[3], 200)
        self.assertEqual(0, fade.getpixel((0, fade.size[1] // 2))[3])

        # Each start camera's view reaches the glow's rim on part of its path, a third of the
        # way on the average.
        half = glow["meshes"][0]["plane"]["size"][0] / 2 * self.tuning["Moon.Glow.scale"][0]
        shares = []
        for name, camera in self.cameras.items():
            if CAMERA_NAME.fullmatch(name).group(1) not in ("01", "02"):
                continue
            keys = camera["keyFrames"]
            reach = camera["camera"]["fov"] / 2 + math.degrees(
                math.atan(half / math.dist(keys[0]["position"], moon)))
            shares.append(sum(1 for k in keys if angle_to(k, moon) < reach) / len(keys))
            self.assertGreater(shares[-1], 0.1, name)
        self.assertGreater(sum(shares) / len(shares), 1 / 3)
        view = self.city.landmarks["view_sky"]
        self.assertTrue(sees({"camera": {"fov": 40, "far": 1e9}},
                             {"position": view["eye"], "target": view["target"]}, moon))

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
            # The feature groups may not follow a start group, nor each other.
            (None, [1, 2, 3, 4, 8, 9, 12] + list(range(FLYING_GROUPS + 1,
                                                        FLYING_GROUPS + 1 + len(NIGHT_FEATURES)))),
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
                          "fog_disable.txt", "UnderwaterObjects.txt", "AbovewaterObjects.txt",
                          "Underwater_high.txt"):
            patterns = read_text(os.path.join(self.out, list_file)).split("\r\n")
            for pattern in filter(None, patterns):
                with self.subTest(list_file=list_file, pattern=pattern):
                    self.assertTrue(any(re.fullmatch(pattern, n) for n in names))

    def test_the_empty_lists_hold_one_blank_line(self):
        for name in ("3DSoundCameras.txt",):
            with self.subTest(name):
                self.assertEqual("\r\n", read_text(os.path.join(self.out, name)))

    def test_the_colour_ramps_give_each_multi_material_its_two_keys(self):
        ramps = tuning_values(read_text(os.path.join(self.out, "ColorRamp.txt")))
        materials = self.city.packs["CopperGlen.SSS"].description["materials"]
        multi = {m["name"] for m in materials
                 if "Diffuse2" in {entry["type"] for entry in m.get("maps", [])}}
        self.assertEqual({"Birch_leaves_01", "Bridge_green_01"}, multi & {"Birch_leaves_01",
                                                                         "Bridge_green_01"})
        expected = {"MultiMaterials.%s.ColorRamp.%s" % (m, k)
                    for m in multi for k in ("Min", "Max")}
        self.assertEqual(expected, set(ramps))
        self.assertEqual([0.33], ramps["MultiMaterials.Bridge_green_01.ColorRamp.Min"])
        self.assertEqual([0.46], ramps["MultiMaterials.Bridge_green_01.ColorRamp.Max"])

    def test_the_multi_materials_bump_mesh_and_mask_mesh_carry_what_their_effects_read(self):
        materials = {m["name"]: m
                     for m in self.city.packs["CopperGlen.SSS"].description["materials"]}
        maps = {name: {entry["type"] for entry in m.get("maps", [])}
                for name, m in materials.items()}
        self.assertEqual({"Diffuse", "Diffuse2", "Alpha"}, maps["Birch_leaves_01"])
        meshes = [mesh for o in self.main.values() for mesh in o.get("meshes", [])]
        vertex_mask = [name for name, m in materials.items()
                       if m.get("metadata", {}).get("mixShaderMode") == "VERTEXCOLOR_FACTOR"]
        self.assertTrue(vertex_mask)
        for name in vertex_mask:
            self.assertEqual({"Diffuse", "Diffuse2"}, maps[name])
            used = [mesh for mesh in meshes if mesh["material"] == name]
            self.assertTrue(used, name)
            for mesh in used:
                self.assertEqual(len(mesh["positions"]), len(mesh.get("colors", [])), name)
        bumped = [mesh for mesh in meshes if "Bump" in maps.get(mesh["material"], set())]
        self.assertTrue(bumped)
        for mesh in bumped:
            self.assertNotIn("tangents", mesh)

    def test_the_lamps_glow_with_diffuse_maps_under_the_traffic_lights_and_the_locomotive(self):
        materials = {m["name"]: m
                     for m in self.city.packs["CopperGlen.SSS"].description["materials"]}
        lamps = [o for o in self.main.values() if re.fullmatch(r"bb2?_.*[Hh]alo.*", o["name"])]
        self.assertTrue(any(o["name"].startswith("bb_") for o in lamps))
        for lamp in lamps:
            with self.subTest(lamp["name"]):
                first = materials[lamp["meshes"][0]["material"]]
                # The lamps' effect is made for exactly this map.
                self.assertEqual(["Diffuse"], [entry["type"] for entry in first["maps"]])
        for entry in self.city.packs["CopperGlen.SSS"].description["objects"]:
            match = re.fullmatch(r"Traffic_light_([0-9]+)", entry["name"])
            if match:
                children = {c["name"] for c in entry.get("children", [])}
                self.assertIn("bb2_traffic_light_%02d_red_halo" % int(match.group(1)), children)
        loco = self.main["Train_Loco_01"]
        self.assertIn("bb2_Loco_halo_01", {c["name"] for c in loco.get("children", [])})

    def test_every_active_halo_kind_stands_in_the_town_with_its_nine_keys(self):
        for kind in HALO_KINDS:
            with self.subTest(kind):
                self.assertTrue(any(re.fullmatch("Halo_%s_[0-9]+" % kind, n) for n in self.main))
                for key in HALO_KEYS:
                    self.assertEqual(1, len(self.tuning["Halo.%s.%s" % (kind, key)]), key)
        for name in ("Halo.FadeoutDistance", "Halo.TrafficLights.StartDisappearAngle",
                     "Halo.Train.EndDisappearAngle", "Halo.CarLights.StartDisappearAngle"):
            self.assertEqual(1, len(self.tuning[name]), name)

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

    def test_each_car_model_is_a_tree_under_its_front_axle_in_the_frames_the_cars_assume(self):
        vehicles = self.city.packs["Vehicles.SSS"].description
        tops = {o["name"]: o for o in vehicles["objects"]}
        found = sorted(o["name"] for o in objects_of(vehicles)
                       if CAR_MODEL_NAME.fullmatch(o["name"]))
        self.assertEqual(sorted(CAR_MODELS), found)
        materials = {m["name"]: m for m in vehicles["materials"]}
        paints = set()
        for model in CAR_MODELS:
            with self.subTest(model):
                axle = tops[model + "_FA"]
                self.assertEqual(model_tree_names(model), {o["name"] for o in objects_of(
                    {"objects": [axle]})})
                # Out of the town's sight, upright.
                self.assertLess(axle["position"][2], -20)
                self.assertNotIn("rotation", axle)
                parts = {c["name"]: c for c in axle["children"]}
                body = parts[model]
                # The body's y runs along the axle's x, its x across, its z up.
                self.assertEqual([1, 0, 0], row(body["matrix"], 1))
                self.assertEqual([0, -1, 0], row(body["matrix"], 0))
                self.assertEqual([0, 0, 1], row(body["matrix"], 2))
                rear = parts[model + "_RA"]["position"]
                self.assertLess(rear[0], -2.0)
                self.assertEqual([0, 0], rear[1:])
                wheelbase = -rear[0]
                for wheel in ("FL", "FR", "RL", "RR"):
                    entry = parts["%s_wheel_%s" % (model, wheel)]
                    matrix = entry["matrix"]
                    self.assertEqual(([1, 0, 0], [0, 0, 1]), (row(matrix, 0), row(matrix, 1)))
                    x, y, z = matrix[12:15]
                    self.assertAlmostEqual(0.0 if wheel[0] == "F" else -wheelbase, x)
                    self.assertEqual(wheel[1] == "L", y > 0)
                    # Its mesh's x extent is its diameter, and it stands on the road.
                    xs = [p[0] for p in entry["meshes"][0]["positions"]]
                    self.assertAlmostEqual(2 * z, max(xs) - min(xs), places=3)
                self.assertTrue(all(c["meshes"] for c in body["children"]))
                for halo in ("bb2_%s_Halo_back_L" % model, "bb2_%s_Halo_back_R" % model):
                    self.assertIn(halo, {c["name"] for c in body["children"]})
                glass = materials[next(c for c in body["children"]
                                       if c["name"] == model + "_glass")["meshes"][0]["material"]]
                self.assertLess(max(glass["diffuse"][:3]), 0.2)
                shadow = materials[next(c for c in body["children"]
                                        if c["name"] == model + "_shadow")["meshes"][0]["material"]]
                self.assertEqual([0, 0, 0], shadow["diffuse"][:3])
                self.assertEqual("Diffuse", shadow["maps"][0]["type"])
                paints.add(body["meshes"][0]["material"])
        self.assertGreaterEqual(len(paints), 4, "four body colours at least")

    def markers(self, pattern):
        return {n: o for n, o in self.main.items() if re.fullmatch(pattern, n)}

    def test_parked_places_are_on_the_asphalt_clear_of_every_lane_and_of_the_pavement(self):
        from citygen import roads, traffic
        road = list(triangles_2d(self.main["Road_01"]))
        walk = list(triangles_2d(self.main["Walk_path_01"]))
        lanes = self.city.landmarks["lane_points"]
        places = {}
        for kind in ("Car_static_position_0[12]", "Bus", "Police", "Firetruck"):
            pattern = kind + ("_[0-9]+" if kind.startswith("Car") else "_static_position_[0-9]+")
            places[kind] = self.markers(pattern)
            self.assertTrue(places[kind], kind)
        for name, marker in sorted(m for group in places.values() for m in group.items()):
            with self.subTest(name):
                self.assertNotIn("meshes", marker)
                self.assertEqual(ROAD_Z, marker["position"][2])
                self.assertEqual([0, 0], marker["rotation"][:2])
                heading = marker["rotation"][2]
                x0, y0 = marker["position"][:2]
                back, front, half = PARKED_CAR
                corners = [(x0 + dx, y0 + dy) for dx, dy in
                           (turned(heading, u, v) for u in (back, front) for v in (-half, half))]
                for corner in corners:
                    self.assertTrue(covered(corner, road), corner)
                    self.assertFalse(covered(corner, walk), corner)
                # The bus stop's lane takes buses only, and the city drives none.
                exempt = {roads.name(46)} if name.startswith("Bus") else set()
                for lane, points in lanes.items():
                    if lane in exempt:
                        continue
                    for a, b in zip(points, points[1:]):
                        steps = max(1, int(math.dist(a, b) / 0.2))
                        for k in range(steps + 1):
                            px = a[0] + (b[0] - a[0]) * k / steps - x0
                            py = a[1] + (b[1] - a[1]) * k / steps - y0
                            u, v = turned(-heading, px, py)
                            self.assertFalse(back - LANE_MARGIN < u < front + LANE_MARGIN and
                                             abs(v) < half + LANE_MARGIN, (lane, a))
        for group in ("01", "02"):
            names = [n for n in places["Car_static_position_0[12]"]
                     if n.startswith("Car_static_position_%s_" % group)]
            numbers = sorted(int(n.rsplit("_", 1)[1]) for n in names)
            self.assertEqual(list(range(1, len(numbers) + 1)), numbers, group)
            self.assertGreaterEqual(len(numbers), 12, group)
        stop = self.city.landmarks["car_places"][roads.name(46)]["position"]
        station = self.city.landmarks["car_places"][roads.name(48)]["position"]
        self.assertGreaterEqual(len(places["Bus"]), 3)
        for kind, place in (("Bus", stop), ("Firetruck", station)):
            for name, marker in places[kind].items():
                self.assertLess(math.dist(marker["position"][:2], place), 20.0, name)
        # The shipped tuning shows all three buses at once: they stand in a row, not on each
        # other.
        bus = traffic.SHAPES["bus"]
        length = bus["front"] + bus["wheelbase"] + bus["rear"]
        stops = sorted(m["position"][:2] for m in places["Bus"].values())
        for a, b in zip(stops, stops[1:]):
            self.assertGreater(math.dist(a, b), length, (a, b))

    def test_the_start_groups_see_parked_cars_of_their_crossing(self):
        for group in ("01", "02"):
            with self.subTest(group):
                points = [m["position"] for m in
                          self.markers("Car_static_position_%s_[0-9]+" % group).values()]
                seen = [p for name, camera in self.cameras.items()
                        if CAMERA_NAME.fullmatch(name).group(1) == group
                        for p in points if sees(camera, camera["keyFrames"][0], p)]
                self.assertGreaterEqual(len(seen), 3)

    def test_each_crosswalks_lanes_run_kerb_to_kerb_across_lanes_of_the_road_table(self):
        from citygen import roads
        walk = list(triangles_2d(self.main["Walk_path_01"]))
        lanes = list(self.city.landmarks["lane_points"].values())
        crossings = [roads.JUNCTIONS[j] for j in ("C", "C", "D", "D")]
        for number, crossing in enumerate(crossings, start=1):
            with self.subTest(number):
                prefix = "Crosswalk_%02d_" % number
                numbers = sorted({int(n[len(prefix):len(prefix) + 2]) for n in self.main
                                  if n.startswith(prefix)})
                self.assertTrue(2 <= len(numbers) <= 4, numbers)
                self.assertEqual(list(range(1, len(numbers) + 1)), numbers)
                ways = []
                for lane in numbers:
                    ends = [self.main["%s%02d_%s" % (prefix, lane, end)] for end in ("in", "out")]
                    self.assertEqual({"name", "position"}, set(ends[0]) | set(ends[1]))
                    start, end = (e["position"] for e in ends)
                    self.assertEqual([WALK_Z, WALK_Z], [start[2], end[2]])
                    # On the pavements of the two kerbs, the road's lanes between them.
                    self.assertTrue(covered(start, walk) and covered(end, walk), lane)
                    self.assertTrue(any(segments_cross(start, end, a, b) for points in lanes
                                        for a, b in zip(points, points[1:])), lane)
                    self.assertLess(math.dist(start[:2], crossing), 25.0)
                    ways.append((end[0] - start[0], end[1] - start[1]))
                for first, second in zip(ways, ways[1:]):
                    self.assertLess(first[0] * second[0] + first[1] * second[1], 0)

    def test_the_traffic_lights_face_the_cars_coming_and_the_walker_lights_the_walkers(self):
        lanes = self.city.landmarks["lane_points"]
        lane_ins = [o["position"] for n, o in self.main.items()
                    if re.fullmatch(r"Crosswalk_0[12]_[0-9]+_in", n)]
        materials = {m["name"]: m for m in
                     self.city.packs["CopperGlen.SSS"].description["materials"]}
        for pole, lamps in (("Traffic_light", ("red", "yellow", "green")),
                            ("Pedestrian_light", ("green", "red"))):
            numbers = sorted(int(n.rsplit("_", 1)[1]) for n in self.main
                             if re.fullmatch(pole + r"_[0-9]+", n))
            self.assertGreaterEqual(len(numbers), 1, pole)
            self.assertEqual(list(range(1, len(numbers) + 1)), numbers, pole)
            for number in numbers:
                name = "%s_%d" % (pole, number)
                with self.subTest(name):
                    entry = self.main[name]
                    self.assertTrue(entry["meshes"])
                    facing = turned(entry["rotation"][2], 1, 0)
                    x, y = entry["position"][:2]
                    for lamp in lamps:
                        mesh = self.main["%s_%s" % (name, lamp)]["meshes"][0]
                        self.assertEqual([1, 0, 0], mesh["normals"][0])
                        emissive = materials[mesh["material"]]["emissive"]
                        channel = {"red": 0, "green": 1, "yellow": 0}[lamp]
                        self.assertEqual(max(emissive[:3]), emissive[channel], lamp)
                    if pole == "Traffic_light":
                        # Cars come towards the lamps within 40 m in front of them.
                        coming = [lane for lane, points in lanes.items()
                                  for a, b in zip(points, points[1:])
                                  if 0 < (a[0] - x) * facing[0] + (a[1] - y) * facing[1] < 40
                                  and abs((a[0] - x) * facing[1] - (a[1] - y) * facing[0]) < 6
                                  and (b[0] - a[0]) * facing[0] + (b[1] - a[1]) * facing[1] < 0]
                        self.assertTrue(coming)
                    else:
                        # Someone waits across the road, in front of it.
                        self.assertTrue(any(
                            6 < (p[0] - x) * facing[0] + (p[1] - y) * facing[1] < 12 and
                            abs((p[0] - x) * facing[1] - (p[1] - y) * facing[0]) < 4
                            for p in lane_ins))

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
            "ReflectionObjects.SSS": {"Water_01", "Reflection_Skybox_01"},
            "Skybox.sss": {"Skybox_01", "Moon_01", "Reflection_Skybox01"},
            "Vehicles.SSS": set().union(*(model_tree_names(m) for m in CAR_MODELS)),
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
        # The bank lamps' kinds; the other kinds' halos stand elsewhere in the town.
        bank = [n for n in halos if re.match(r"Halo_(sidewalk|red)_", n)]
        self.assertTrue(posts)
        self.assertEqual(len(posts), len(bank))
        tops = {tuple(main[n]["position"][:2]) for n in bank}
        for name in posts:
            self.assertIn(tuple(main[name]["position"][:2]), tops, name)
        for name in halos:
            self.assertRegex(name, r"^Halo_(%s)_[0-9]+$" % "|".join(HALO_KINDS))
        self.assertTrue(any("_red_" in n for n in halos))
        trees = objects_of(self.city.packs["Imposters.SSS"].description)
        for tree in trees:
            y = tree["position"][1]
            self.assertFalse(RIVER_Y[0] <= y <= RIVER_Y[1], tree["name"])
        halo = Image.open(os.path.join(self.out, "Light_halo01.png"))
        self.assertEqual("RGBA", halo.mode)
        self.assertGreater(halo.getpixel((32, 32))[3], 230)
        self.assertEqual(0, halo.getpixel((0, 0))[3])

    def test_the_lamps_light_the_streets_with_more_than_eight_in_reach_of_a_lane(self):
        main = self.main
        lights = {n: o for n, o in main.items() if "light" in o}
        self.assertEqual("directional", lights.pop("Starlight Sun")["light"]["type"])
        expected = ["Light_road_01", "Light_road_red_01", "Light_tunnel_01", "Light_sidewalk_01",
                    "Light_center_01", "Light_Unit_walk_station_01_02",
                    "Light_Unit_walk_station_01_03", "Light_Unit_walk_station_01_10",
                    "Light_Unit_walk_helipad_01_01", "Light_Unit_walk_park_01_03"]
        expected += ["Light_train_tunnel_%02d" % n for n in range(1, 12)]
        for name in expected:
            self.assertIn(name, lights)
        self.assertNotIn("Light_train_tunnel_12", lights)
        # Each lamp's group is tuned on: its reach, as its own range, and its brightness.
        reach = {}
        for name, entry in lights.items():
            match = re.fullmatch(r"Light_(\w+)_\d+", name)
            self.assertTrue(match, name)
            group = match.group(1)
            with self.subTest(name):
                self.assertEqual("point", entry["light"]["type"])
                self.assertGreater(self.tuning["Light.%s.Enable" % group][0], 0.1)
                self.assertGreater(self.tuning["Light.%s.Power" % group][0], 0)
                self.assertEqual(self.tuning["Light.%s.Range" % group][0],
                                 entry["light"]["range"])
            if group in ("road", "tunnel", "road_red", "sidewalk", "center",
                         "Unit_walk_helipad_01"):
                reach[name] = (entry["position"], entry["light"]["range"])
        lanes = self.city.landmarks["lane_points"]
        best = max(sum(1 for position, r in reach.values()
                       if math.dist(position, (p[0], p[1], ROAD_Z)) <= r)
                   for points in lanes.values() for p in points)
        self.assertGreater(best, 8)

    def test_the_pools_under_the_lamps_lie_in_the_light_map_of_the_ground(self):
        from citygen import material_groups, meshes
        description = self.city.packs["CopperGlen.SSS"].description
        # The names the light-mapped materials have once their groups renamed them.
        light_mapped = {material_groups.RENAMED.get(n, n) for n in meshes.LIGHT_MAPPED}
        for material in description["materials"]:
            if material["name"] in light_mapped:
                self.assertIn({"type": "Light", "texture": meshes.TOWN_LIGHT_MAP, "channel": 1,
                               "address": "clamp"}, material["maps"])
        mapped = 0
        for entry in objects_of(description):
            for mesh in entry.get("meshes", []):
                if isinstance(mesh, dict) and mesh.get("material") in light_mapped:
                    mapped += 1
                    self.assertNotIn("position", entry, entry["name"])
                    self.assertEqual(2, len(mesh["texCoords"]), entry["name"])
                    self.assertEqual(len(mesh["positions"]), len(mesh["texCoords"][1]))
        self.assertTrue(mapped)
        light_map = Image.open(os.path.join(self.out, meshes.TOWN_LIGHT_MAP)).convert("RGB")
        size = light_map.size[0]

        def brightness(x, y):
            u, v = meshes.town_light_uv((x, y))
            return sum(light_map.getpixel((min(size - 1, int(u * size)),
                                           min(size - 1, int(v * size)))))

        lamp = self.main["Light_road_01"]["position"]
        self.assertGreater(brightness(lamp[0], lamp[1]), 200)
        # The north-west corner of the town is far from every lamp.
        self.assertEqual(0, brightness(-270.0, 270.0))
        view = self.city.landmarks["view_street_lamps"]
        self.assertEqual({"eye", "target"}, set(view))

    # The scene sounds: the dummies they sound from and the tuning of their distances.
    def test_the_sounds_dummies_stand_at_the_clock_the_fall_the_river_and_its_edges(self):
        from citygen import plan
        sounds = {n: o for n, o in self.main.items() if n.startswith("Dummy_sound_")}
        for entry in sounds.values():
            self.assertNotIn("meshes", entry, entry["name"])
            self.assertNotIn("light", entry, entry["name"])
            self.assertNotIn("camera", entry, entry["name"])
        tower = self.city.landmarks.get("clock_tower", {}).get("clock")
        if tower:
            self.assertEqual(tower, sounds["Dummy_sound_clock_01"]["position"])
        fall = self.city.landmarks["waterfall"]
        for name in ("Dummy_sound_waterfall_01", "Dummy_sound_waterfall_02"):
            x, y, z = sounds[name]["position"]
            self.assertTrue(fall["x"][0] <= x <= fall["x"][1], name)
            self.assertLess(abs(y - fall["y"]), 6.0, name)
            self.assertTrue(plan.WATER_Z <= z <= fall["lip_z"], name)
        water = self.city.landmarks["water"]
        ys = [p[1] + water["position"][1] for p in water["mesh"]["positions"]]
        river = sounds["Dummy_sound_river_01"]["position"]
        self.assertTrue(min(ys) < river[1] < max(ys))
        shores = sorted(n for n in sounds if n.startswith("Dummy_sound_seashore_"))
        self.assertEqual(["Dummy_sound_seashore_%02d" % i for i in range(1, len(shores) + 1)],
                         shores)
        self.assertIn(len(shores), (2, 3))
        # Each on an edge of the water, and both banks heard.
        edges = set()
        for name in shores:
            y = sounds[name]["position"][1]
            edge = min((min(ys), max(ys)), key=lambda e: abs(e - y))
            self.assertLess(abs(edge - y), 1.0, name)
            edges.add(edge)
        self.assertEqual(2, len(edges))

    def test_every_sound_group_is_tuned_on_with_a_range_beyond_its_full_volume_distance(self):
        groups = [("Sounds.%s.MinDist" % g, "Sounds.%s.MaxDist" % g, "Sounds.%s.Enable" % g)
                  for g in ("CarEngine", "CarBeep", "ClockTower", "WatefallBig", "WatefallSmall",
                            "WatefallRiver", "Seashore")]
        groups.append(("Sounds.ClockTower.GearsMinDist", "Sounds.ClockTower.GearsMaxDist",
                       "Sounds.ClockTower.GearsEnable"))
        for minimum, maximum, enable in groups:
            with self.subTest(minimum):
                self.assertEqual([1.0], self.tuning[enable])
                self.assertLess(self.tuning[minimum][0], self.tuning[maximum][0])
        for key in ("Sounds.CarEngine.FreqMin", "Sounds.CarEngine.FreqRandFactor",
                    "Sounds.CarEngine.FreqRange", "Sounds.Ambient.MaxVolume",
                    "Sounds.RolloffFactor", "Sounds.CameraCenterShift"):
            self.assertEqual(1, len(self.tuning[key]), key)
        # The engines' pitches stay within what a sound device plays.
        top = (self.tuning["Sounds.CarEngine.FreqMin"][0] *
               self.tuning["Sounds.CarEngine.FreqRandFactor"][0] +
               self.tuning["Sounds.CarEngine.FreqRange"][0])
        self.assertLessEqual(top, 100000)


    # --- Material groups, rails and tunnels.
    def test_the_rails_carry_an_env_alpha_map_and_lie_by_the_lamps_that_light_them(self):
        description = self.city.packs["CopperGlen.SSS"].description
        materials = {m["name"]: m for m in description["materials"]}
        railway = self.main["Railway_01"]
        used = [mesh["material"] for mesh in railway["meshes"]]
        env_alpha = [name for name in used
                     if "EnvAlpha" in [m["type"] for m in materials[name].get("maps", [])]]
        self.assertEqual(1, len(env_alpha), used)
        # No blank: the rails take their values from "Rails.", not from a material group.
        self.assertNotIn(" ", env_alpha[0])
        rails = next(mesh for mesh in railway["meshes"] if mesh["material"] == env_alpha[0])
        offset = railway.get("position", [0, 0, 0])
        points = [[p[i] + offset[i] for i in range(3)] for p in rails["positions"]]
        for lamp in ("Light_train_tunnel_01", "Light_train_tunnel_03", "Light_train_tunnel_09",
                     "Light_train_tunnel_11"):
            light = self.main[lamp]
            nearest = min(math.dist(light["position"], p) for p in points)
            self.assertLess(nearest, 0.5 * light["light"]["range"], lamp)
        view = self.city.landmarks["view_rails"]
        self.assertLess(min(math.dist(view["target"], p) for p in points), 2.0)

    def test_each_tunnel_sphere_lies_in_a_road_tunnel_over_a_lane(self):
        lanes = [p for points in self.city.landmarks["lane_points"].values() for p in points]
        tunnels = []
        for name, entry in self.main.items():
            if re.fullmatch(r"Road_tunnel_[0-9]+", name):
                offset = entry["position"]
                corners = [[p[i] + offset[i] for i in range(3)]
                           for mesh in entry["meshes"] for p in mesh["positions"]]
                tunnels.append(([min(c[i] for c in corners) for i in range(3)],
                                [max(c[i] for c in corners) for i in range(3)]))
        self.assertTrue(tunnels)
        for number in range(1, 5):
            marker = "Tunnel_shadow_car_%02d" % number
            key = "ShadowVolumes.Cars.%s.Displacement." % marker
            centre = [self.main[marker]["position"][i] + self.tuning[key + axis][0]
                      for i, axis in enumerate("xyz")]
            inside = [(low, high) for low, high in tunnels
                      if all(low[i] < centre[i] < high[i] for i in range(3))]
            self.assertEqual(1, len(inside), (marker, centre))
            low, high = inside[0]
            self.assertTrue(any(all(low[i] < p[i] < high[i] for i in range(2)) for p in lanes),
                            marker)

    def test_the_groups_have_materials_keys_and_vertex_coloured_meshes(self):
        from citygen import material_groups
        description = self.city.packs["CopperGlen.SSS"].description
        materials = {m["name"]: m for m in description["materials"]}
        for group in material_groups.GROUPS:
            keys = [k for k in self.tuning if k.startswith("Materials.%s." % group)]
            self.assertTrue(keys, group)
            if group != "Skybox":  # the sky scene's own materials form that group
                self.assertTrue(any(n.split(" ", 1)[0] == group for n in materials if " " in n),
                                group)
        for name in ("EnvironmentFactor", "FresnelPow", "MinReflect", "ReflectFactor",
                     "SpecularFactor", "SpecularPower"):
            self.assertIn("Rails." + name, self.tuning)
        for key, value in (("FresnelPow", 2.0), ("MinReflect", 0.1), ("SpecularPower", 100.0)):
            self.assertAlmostEqual(value, self.tuning["Materials.Road." + key][0], places=6)
        # No mesh still names a material the groups renamed.
        for entry in objects_of(description):
            for mesh in entry.get("meshes", []):
                if isinstance(mesh, dict):
                    self.assertNotIn(mesh.get("material"), material_groups.RENAMED, entry["name"])
        coloured = [mesh["material"] for entry in objects_of(description)
                    for mesh in entry.get("meshes", [])
                    if isinstance(mesh, dict) and mesh.get("colors")
                    and "mixShaderMode" not in materials[mesh["material"]].get("metadata", {})]
        self.assertTrue(coloured)

    # The glass and the impostors.
    GLASS_MATERIALS = ["Gallery_glass_01", "Glass_pickup_01", "Glass_yacht_01",
                       "Heliport_glass_01", "Lamps_glass_01", "Lighthouse_bulb_glass_01",
                       "Lighthouse_glass_01", "Railway_station_glass_01",
                       "StationEntrance_glass_01", "Telephone_booth_glass_05"]
    GLASS_KEYS = ["Color.r", "Color.g", "Color.b", "Color.a", "EnvironmentFactor", "FresnelPow",
                  "MinReflect", "ReflectFactor"]

    def glass_objects(self):
        """The objects the renderer's glass list takes, with the maps of their first material."""
        found = {}
        for pack in ("CopperGlen.SSS", "Vehicles.SSS"):
            description = self.city.packs[pack].description
            maps = {m["name"]: [entry["type"] for entry in m.get("maps", [])]
                    for m in description["materials"]}
            for entry in objects_of(description):
                if re.fullmatch(r".*_glass.*", entry["name"]) and entry.get("meshes"):
                    material = entry["meshes"][0]["material"]
                    found[entry["name"]] = (material, maps[material])
        return found

    def test_the_ten_glass_materials_are_on_glass_objects_with_their_tuning_keys(self):
        glass = self.glass_objects()
        used = {material for material, _ in glass.values()}
        for material in self.GLASS_MATERIALS:
            with self.subTest(material):
                self.assertIn(material, used)
                for key in self.GLASS_KEYS:
                    self.assertEqual(1, len(self.tuning["Glass.%s.%s" % (material, key)]), key)
        self.assertEqual("Lighthouse_bulb_glass_01", glass["Lighthouse_lamp_glass_01"][0])
        self.assertAlmostEqual(0.2627451, self.tuning["Glass.Lighthouse_glass_01.Color.a"][0], 6)
        self.assertAlmostEqual(0.3, self.tuning["Glass.Lighthouse_glass_01.MinReflect"][0], 6)
        # The section stands right before the traffic's.
        text = read_text(CONTROL_FILE)
        self.assertLess(text.index("Glass.Gallery_glass_01."), text.index("// The traffic: "))

    def test_every_glass_object_finds_a_glass_effect_for_its_maps_and_the_environment(self):
        folder = os.path.join(REPO, "resources", "effects")
        conditions = []
        for name in sorted(os.listdir(folder)):
            text = read_text(os.path.join(folder, name))
            if re.search(r"<Name>CG\.[A-Za-z]*Glass</Name>", text):
                condition = re.search(r"<Condition>(.*?)</Condition>", text).group(1)
                conditions.append(sorted(re.findall(r"<Texture>(\w+)</Texture>", condition)))
        for name, (material, maps) in self.glass_objects().items():
            with self.subTest(name):
                self.assertIn(sorted(set(maps) | {"Environment"}), conditions, material)

    def test_the_glass_camera_faces_the_gallery_front_and_the_impostors_show_in_the_river(self):
        from citygen import night_cameras, plan
        glass = self.cameras[night_cameras.camera_name("glass")]
        keys = glass["keyFrames"]
        front = self.main["Gallery_glass_01"]["meshes"][0]["positions"]
        centre = [sum(p[i] for p in front) / len(front) for i in range(3)]
        for key in (keys[0], keys[-1]):
            self.assertTrue(sees(glass, key, centre))
            self.assertLess(math.dist(key["position"], centre), 12.0)
        # A tree card of the south bank mirrored in the water, seen from the impostors' camera
        # through the river's surface.
        camera = self.cameras[night_cameras.camera_name("imposters")]
        key = camera["keyFrames"][len(camera["keyFrames"]) // 2]
        eye = key["position"]
        seen = 0
        for entry in self.city.packs["Imposters.SSS"].description["objects"]:
            x, y, z = entry["position"]
            if not entry["name"].endswith("_Imposter") or y > plan.RIVER_Y_MIN:
                continue
            mirrored = (x, y, 2 * plan.WATER_Z - (z + 4.0))
            t = (eye[2] - plan.WATER_Z) / (eye[2] - mirrored[2])
            crossing = eye[1] + (mirrored[1] - eye[1]) * t
            if sees(camera, key, mirrored) and RIVER_Y[0] < crossing < RIVER_Y[1]:
                seen += 1
        self.assertGreater(seen, 0)

    # The wet reflections: the two name lists as shipped, puddle masks on the listed objects the
    # town has, the mirrored objects by the road with the lamps' heads lit, and the viewpoint.
    def test_the_wet_lists_name_the_wet_ground_and_its_mirrored_objects_with_their_maps(self):
        resources = os.path.join(REPO, "resources")
        wet = read_text(os.path.join(resources, "WetObjects.txt")).split("\r\n")
        reflected = read_text(os.path.join(resources, "ReflectedObjects.txt")).split("\r\n")
        self.assertEqual(["Snow_square_tile_01", "Center_square_01", "Walk_path_01", "Road_01",
                          "Circus_base_01", "Carousel_circle_01", "Hatch_01",
                          "Snow_square_tile_02", "Road_05"], wet)
        self.assertEqual(["Road_lamps_03", "Mailbox_01", "Recycle_bins_01"], reflected)
        self.assertNotIn("WetObjects.txt", self.city.files)
        self.assertNotIn("ReflectedObjects.txt", self.city.files)
        materials = {m["name"]: m for m in
                     self.city.packs["CopperGlen.SSS"].description["materials"]}

        def maps(entry):
            return [[m["type"] for m in materials[mesh["material"]].get("maps", [])]
                    for mesh in entry["meshes"]]

        for name in ("Road_01", "Walk_path_01", "Hatch_01"):
            for types in maps(self.main[name]):
                self.assertIn("EnvAlpha", types, name)
        # EnvAlpha only where the list makes the material wet, and on the rails, whose own
        # effect reflects by it.
        listed = {mesh["material"] for name in wet if name in self.main
                  for mesh in self.main[name]["meshes"]}
        for name, entry in self.main.items():
            if name == "Railway_01":
                continue
            for mesh in entry.get("meshes", []):
                if isinstance(mesh, dict) and "EnvAlpha" in [
                        m["type"] for m in materials[mesh["material"]].get("maps", [])]:
                    self.assertIn(mesh["material"], listed, name)
        # Beside the street of the lamps, from (-116, 0) to (-14, 0).
        for name in reflected:
            entry = self.main[name]
            self.assertTrue(entry["meshes"], name)
            xs = [p[0] for mesh in entry["meshes"] for p in mesh["positions"]]
            ys = [p[1] for mesh in entry["meshes"] for p in mesh["positions"]]
            self.assertTrue(-116.0 <= min(xs) and max(xs) <= -14.0, name)
            self.assertLess(max(abs(y) for y in ys), 6.5, name)
        self.assertIn("Light", maps(self.main["Road_lamps_03"])[1])
        heads = max(p[2] for p in self.main["Road_lamps_03"]["meshes"][1]["positions"])
        self.assertGreater(heads, 2 * self.tuning["WetReflections.SurfaceHeight"][0])
        view = self.city.landmarks["view_wet"]
        self.assertEqual({"eye", "target"}, set(view))
        self.assertLess(view["eye"][2], 4.0)
        self.assertEqual([1024.0], self.tuning["WetReflections.TextureSize"])

    # The props: the clock's hands, the lift barrier, the store doors, the rotors, the yachts.

    def test_the_clock_hands_turn_clockwise_on_the_tower_face(self):
        clock = self.city.landmarks["clock_tower"]
        normal = clock["face_normal"]
        for name in ("Clock_Arrow_hour_01", "Clock_Arrow_min_01"):
            hand = self.main[name]
            # Turned about Z only: the hand's X axis points into the face, its Z axis up.
            rx, ry, rz = hand["rotation"]
            self.assertEqual((0.0, 0.0), (rx, ry), name)
            x_axis = (math.cos(math.radians(rz)), math.sin(math.radians(rz)), 0.0)
            self.assertAlmostEqual(-1.0, sum(a * b for a, b in zip(x_axis, normal)), 6, name)
            # In front of the face, at its centre.
            offset = [h - c for h, c in zip(hand["position"], clock["clock"])]
            self.assertGreater(sum(o * n for o, n in zip(offset, normal)), 0, name)
            self.assertLess(math.hypot(*offset), 0.2, name)
        view = self.city.landmarks["view_clock"]
        self.assertLess(math.dist(view["eye"], view["target"]), 12.0)

    def test_the_doors_keys_open_over_frames_0_to_19_and_close_over_19_to_39(self):
        doors = ["Lift_Barrier_01"] + ["Store_slide_door_%02d_%02d" % (n, leaf)
                                       for n in (1, 2) for leaf in (1, 2)]
        for name in doors:
            times = [key["time"] for key in self.main[name]["keyFrames"]]
            with self.subTest(name):
                self.assertEqual([0, 633, 1300], times)
                self.assertEqual(30, self.main[name]["keyFrameRate"])
                first, middle = self.main[name]["keyFrames"][:2]
                self.assertNotEqual(first, dict(middle, time=0))

    def test_a_cars_front_axle_passes_the_barrier_within_its_check_radius(self):
        pivot = self.main["Lift_Barrier_01"]["keyFrames"][0]["position"]
        radius = self.tuning["AutomaticDoors.Lift_Barrier_01.CheckRadius"][0]
        nearest = min(math.dist(pivot, (p[0], p[1], ROAD_Z))
                      for points in self.city.landmarks["lane_points"].values() for p in points)
        self.assertLess(nearest, radius - 0.5)

    def test_the_store_doors_stand_where_the_pedestrians_walk_past(self):
        units = runpy.run_path(os.path.join(REPO, "tools", "make-units-pack"), run_name="units")
        _, north, _ = units["sidewalk"]("North")
        # The walkers between two doors of the building line pass the outer dummies' line.
        walk_y = north - 1.2
        radius = self.tuning["AutomaticDoors.Store_slide_door_01.CheckRadius"][0]
        for number in (1, 2):
            leaves = [self.main["Store_slide_door_%02d_%02d" % (number, leaf)]["keyFrames"][0]
                      ["position"] for leaf in (1, 2)]
            centre = [sum(c) / 2 for c in zip(*leaves)]
            self.assertLess(abs(centre[1] - walk_y), radius - 0.5, number)
            self.assertTrue(units["BLOCK_X"][0] < centre[0] < units["BLOCK_X"][1], number)
        self.assertNotIn("Store_slide_door_03_01", self.main)

    def test_every_rotating_object_has_a_tuned_group_that_turns(self):
        pattern = re.compile(r".*rotor.*|.*(R|r)otation.*")
        spinning = [n for n in self.main if pattern.fullmatch(n)]
        expected = ["Heliport_rotor_01", "Heliport_rotor_02", "Barbershop_rotor_01",
                    "Carousel_rotation_01_export", "Ferris_wheel_rotation",
                    "Ferris_wheel_cab_rotation_01"]
        for name in expected:
            self.assertIn(name, spinning)
        for name in spinning:
            match = re.fullmatch(r"(.*?)_[0-9]+", name)
            group = match.group(1) if match else name
            with self.subTest(name):
                for key in ("speed", "speedChangeFreq", "speedMaxDelta"):
                    self.assertIn("RotationObjects.%s.%s" % (group, key), self.tuning)
                self.assertNotEqual(0, self.tuning["RotationObjects.%s.speed" % group][0])
        # The cabs hang: they turn back against their wheel.
        self.assertEqual(-self.tuning["RotationObjects.Ferris_wheel_rotation.speed"][0],
                         self.tuning["RotationObjects.Ferris_wheel_cab_rotation.speed"][0])
        cabs = [c["name"] for c in self.main["Ferris_wheel_rotation"]["children"]]
        self.assertTrue(all(c.startswith("Ferris_wheel_cab_rotation_") for c in cabs))

    def test_the_yachts_float_on_the_river_with_their_hulls(self):
        for name in ("Dummy_Yacht01", "Dummy_Yacht02"):
            yacht = self.main[name]
            x, y, z = yacht["position"]
            self.assertTrue(RIVER_Y[0] + 3 < y < RIVER_Y[1] - 3, name)
            self.assertNotIn("meshes", yacht)
            self.assertTrue(any("meshes" in child for child in yacht["children"]), name)
            bridge = self.city.landmarks["bridge"]
            self.assertGreater(abs(x - bridge["x"]), bridge["half_width"] + 6, name)


if __name__ == "__main__":
    unittest.main()
