"""The city as shipped: the generated main pack beside the program and the embedded packs, run
in the testing mode for half a minute of scene time, with a "Leaves.txt" that names the town's
tree crowns (the town ships none). The set-up writes its steps' lines in their fixed order and
nothing fails; the first shot shows the lit town and the river from a start camera, with water
where the river lies in its view, foliage where its path puts the crowns, and parked cars in the
car park of its crossing; a later shot shows another camera, and the cut between them goes
through black."""
import json
import math
import os
import re
import statistics
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
from renderer_run import REPO, RendererRun, without_bass_line  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "tools"))
from citygen import sight  # noqa: E402

from PIL import Image, ImageStat  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
MAIN_PACK = os.path.join(REPO, "build", "dist", "CopperGlen.SSS")
# The generator's descriptions of the packs, where the river and the cameras' paths are read.
CITY = os.path.join(REPO, "build", "city")
# The leaves' groups an installation may add: here the town's crowns "Tree_NN_leaves".
LEAVES_LIST = os.path.join(REPO, "tests", "Renderer", "fixtures", "Leaves.txt")
START_CAMERA = re.compile(r"Camera_0[12]_[0-9]+")
# The first screenshot after 2 s of scene time, then one a second. A shot lasts 17 to 20 s, so
# the first cut falls inside the span whichever start camera came first.
SHOTS, FIRST, LATER = 32, 2, 1
# The lit windows a camera's picture shows beyond chance where its path puts them, at least.
WINDOWS_MATCHED = 5

# The set-up's lines from the start of the pack loads to its end, in their order. Steps of
# features still to come write their line too.
INIT_SCENE_LINES = [
    "Loading scene...", "Init cameras", "Init skybox", "Init rain",
    "Init vartex color materials", "Init multimaterials", "Init multimaterials", "Init sounds",
    "Init cars", "Init units", "Init shadow volumes", "Init doors", "Init waterfall",
    "Init water", "Init water particles", "Glass", "Init light parameters", "Init Halos",
    "Init clock objects", "Init impostors", "Init rotation objects", "Init yachts",
    "Init leaves", "Init wet objects", "Init effects", "Init bump information",
    "InitScene() finished.",
]


def message(line):
    """A log line without its time stamp ("12:34:56:0789 - ")."""
    return line.split(" - ", 1)[1] if " - " in line else line


def warm_and_bright(r, g, b):
    """A lit window's colour."""
    return r > 150 and g > 90 and r > b + 50


def brightness(image):
    """The mean of the picture's brightest channel, from 0 to 255."""
    return max(ImageStat.Stat(image).mean)


def changed(first, second):
    """The share of the pixels whose grey level differs by more than 40 between two pictures."""
    a, b = first.convert("L").getdata(), second.convert("L").getdata()
    return sum(1 for x, y in zip(a, b) if abs(x - y) > 40) / max(1, len(a))


def bounds(entry):
    points = [[p[i] + entry.get("position", [0, 0, 0])[i] for i in range(3)]
              for mesh in entry["meshes"] for p in mesh["positions"]]
    return [min(p[i] for p in points) for i in range(3)], [max(p[i] for p in points)
                                                           for i in range(3)]


def look_at(camera, ms):
    """The camera's position and target at that time of its path (keys straight-joined)."""
    keys = camera["keyFrames"]
    for a, b in zip(keys, keys[1:]):
        if a["time"] <= ms <= b["time"]:
            t = (ms - a["time"]) / (b["time"] - a["time"])
            return [[a[k][i] + (b[k][i] - a[k][i]) * t for i in range(3)]
                    for k in ("position", "target")]
    return keys[-1]["position"], keys[-1]["target"]


def project(position, target, fov, size, point):
    """The pixel of a world point (z up) in a picture of that size, or None behind the eye."""
    ahead = [t - p for t, p in zip(target, position)]
    length = math.hypot(*ahead)
    ahead = [c / length for c in ahead]
    flat = math.hypot(ahead[0], ahead[1])
    right = [ahead[1] / flat, -ahead[0] / flat, 0.0]
    up = [right[1] * ahead[2] - right[2] * ahead[1], right[2] * ahead[0] - right[0] * ahead[2],
          right[0] * ahead[1] - right[1] * ahead[0]]
    offset = [c - p for c, p in zip(point, position)]
    depth = sum(a * b for a, b in zip(offset, ahead))
    if depth < 1.0:
        return None
    scale = math.tan(math.radians(fov) / 2) * depth
    width, height = size
    x = sum(a * b for a, b in zip(offset, right)) / (scale * width / height)
    y = sum(a * b for a, b in zip(offset, up)) / scale
    return (x + 1) / 2 * width, (1 - y) / 2 * height


def fields_of_view():
    """Each camera's field of view in degrees at the start and the end of its shot, by (name,
    "Start" or "End")."""
    with open(os.path.join(REPO, "resources", "ControlFile.txt")) as f:
        return {(m.group(1), m.group(2)): math.degrees(float(m.group(3))) for m in
                re.finditer(r"^CameraSettings\.(\S+)\.FOV\.(Start|End) (\S+)", f.read(), re.M)}


def fov_at(fov, name, camera, ms):
    """The field of view, which runs from its start to its end value over the shot."""
    progress = min(1.0, ms / camera["keyFrames"][-1]["time"])
    return fov[name, "Start"] + (fov[name, "End"] - fov[name, "Start"]) * progress


class RiverView:
    """Where the river and the snow on its banks lie in a start camera's picture: points of the
    middle of the water and of the ground by its banks that the camera sees past the banks and
    the houses."""

    def __init__(self):
        with open(os.path.join(CITY, "CopperGlen.json")) as f:
            objects = {o["name"]: o for o in json.load(f)["objects"]}
        with open(os.path.join(CITY, "Cameras.json")) as f:
            self.cameras = {o["name"]: o for o in json.load(f)["objects"]
                            if START_CAMERA.fullmatch(o["name"])}
        self.fov = fields_of_view()
        (x0, y0, self.water_z), (x1, y1, _) = bounds(objects["Water_01"])
        self.bank_tops = [bounds(objects["River_bank_01"])[i][1] for i in (0, 1)]
        bridge = bounds(objects["Bridge_01"])
        self.houses = [bounds(o) for n, o in objects.items() if re.fullmatch("Building_[0-9]+", n)]
        # Clear of the bridge and the road that leaves it.
        xs = [x for x in range(int(x0) + 6, int(x1) - 5, 4)
              if not bridge[0][0] - 8 < x < bridge[1][0] + 8]
        self.water = [(x, y, self.water_z) for x in xs for y in range(int(y0) + 4, int(y1) - 3, 2)]
        self.ground = [(x, y, 0.0) for x in xs
                       for y in (self.bank_tops[0] - 3, self.bank_tops[0] - 5,
                                 self.bank_tops[1] + 3, self.bank_tops[1] + 5)]

    def hidden(self, eye, point):
        # A little over the bank's top: the picture is not exact to the last pixel.
        return (any(sight.under_edge(eye, point, y, 0.1) for y in self.bank_tops) or
                any(sight.through_box(eye, point, low, high) for low, high in self.houses))

    def colours(self, picture, name, ms, points):
        camera = self.cameras[name]
        position, target = look_at(camera, ms)
        fov = fov_at(self.fov, name, camera, ms)
        found = []
        for point in points:
            pixel = project(position, target, fov, picture.size, point)
            if (pixel and 4 <= pixel[0] < picture.width - 4 and 4 <= pixel[1] < picture.height - 4
                    and not self.hidden(position, point)):
                found.append(picture.getpixel((int(pixel[0]), int(pixel[1]))))
        return found


def foliage_like(r, g, b):
    """The crowns' green under the night light, which far crowns keep though they darken."""
    return g >= 18 and g > 1.35 * max(r, b)


def water_like(colour, snow):
    """Dark against the snow, and blue rather than red or grey, or near black: the water, lit or
    mirroring, or the night sky it mirrors while the city's sky is its clear colour."""
    r, g, b = colour
    return max(colour) < 0.55 * snow and (b >= r + 6 or max(colour) < 0.15 * snow)


class WindowView:
    """Which camera a picture comes from, told by the town's lit windows: the centres of the
    window glows facing a camera's eye, projected into its picture, fall on warm light far more
    often than chance would put them there when the picture is that camera's at that moment."""

    def __init__(self):
        with open(os.path.join(CITY, "CopperGlen.json")) as f:
            objects = json.load(f)["objects"]
        with open(os.path.join(CITY, "Cameras.json")) as f:
            self.cameras = {o["name"]: o for o in json.load(f)["objects"] if "keyFrames" in o}
        self.fov = fields_of_view()
        # Each window a quad of four vertices sharing one normal.
        self.windows = []
        for entry in objects:
            if re.fullmatch("Window_glow_[0-9]+", entry["name"]):
                for mesh in entry["meshes"]:
                    corners, normals = mesh["positions"], mesh["normals"]
                    for i in range(0, len(corners) - 3, 4):
                        centre = [sum(c[k] for c in corners[i:i + 4]) / 4 for k in range(3)]
                        self.windows.append((centre, normals[i]))

    def excess(self, picture, chance, name, ms):
        """How many more of the windows the camera would see at that time of its path land on
        warm light than chance (the picture's share of warm light) would put there."""
        camera = self.cameras[name]
        position, target = look_at(camera, ms)
        fov = fov_at(self.fov, name, camera, ms)
        seen = lit = 0
        for centre, normal in self.windows:
            if sum((p - c) * n for p, c, n in zip(position, centre, normal)) <= 0:
                continue
            pixel = project(position, target, fov, picture.size, centre)
            if pixel and 0 <= pixel[0] < picture.width and 0 <= pixel[1] < picture.height:
                seen += 1
                lit += warm_and_bright(*picture.getpixel((int(pixel[0]), int(pixel[1]))))
        return lit - chance * seen

    def best(self, picture, candidates):
        """The (excess, camera, time) of the candidates' (camera, time) the picture matches best."""
        chance = sum(1 for p in picture.getdata() if warm_and_bright(*p)) / (
            picture.width * picture.height)
        return max((self.excess(picture, chance, name, ms), name, ms) for name, ms in candidates)

    def start_shot(self, picture):
        """The best (excess, camera, time) among the start cameras' whole paths."""
        return self.best(picture, [c for name in self.cameras if START_CAMERA.fullmatch(name)
                                   for c in self.path(name)])

    def path(self, name, step=200):
        """Every step milliseconds of the camera's path."""
        return [(name, ms) for ms in range(0, self.cameras[name]["keyFrames"][-1]["time"] + 1,
                                           step)]

    def openings(self, within, step=200):
        """Each camera within so many milliseconds of its path's start or end: where a shot
        begins, played forwards or backwards."""
        found = []
        for name, camera in self.cameras.items():
            end = camera["keyFrames"][-1]["time"]
            found += [(name, ms) for ms in range(0, within + 1, step)]
            found += [(name, end - ms) for ms in range(0, within + 1, step)]
        return found


class CityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The city as shipped, at the default quality: rain included.
        cls.run_ = RendererRun(RENDERER, with_pack=False, with_city=True,
                               extra_files=[MAIN_PACK, LEAVES_LIST], quality=None)
        # Some 830 frames of the whole city, its wet ground's mirror image included, take a few
        # minutes on a software device.
        cls.run_.run_capturing("/TESTINGMODE=%d,%d,%d" % (SHOTS, FIRST, LATER), hold=True,
                               timeout=480)
        cls.log = cls.run_.log()
        cls.pictures = []
        # The first shot at full size, where the river is a narrow band.
        first = cls.run_.path("display 01.png")
        cls.first_picture = Image.open(first).convert("RGB") if os.path.exists(first) else None
        for shot in range(1, SHOTS + 1):
            path = cls.run_.path("display %02d.png" % shot)
            if os.path.exists(path):
                # Quartered: the tests look at regions and colours, not at pixels.
                image = Image.open(path).convert("RGB")
                cls.pictures.append(image.resize((image.width // 4, image.height // 4)))

    @classmethod
    def tearDownClass(cls):
        cls.run_.cleanup()

    def test_the_run_sets_up_in_order_without_failures(self):
        self.assertEqual(0, self.run_.exit_code, self.run_.output + self.log)
        self.assertNotIn("FAILED", without_bass_line(self.log))
        lines = [message(line) for line in self.log.splitlines()]
        start = lines.index(INIT_SCENE_LINES[0])
        end = lines.index(INIT_SCENE_LINES[-1], start)
        steps = [line for line in lines[start:end + 1] if line in INIT_SCENE_LINES]
        self.assertEqual(INIT_SCENE_LINES, steps)

    def test_the_first_shot_shows_the_lit_town(self):
        self.assertEqual(SHOTS, len(self.pictures))
        first = self.pictures[0]
        # Snow, roofs and walls under the night light, and the warm glow of many windows.
        self.assertGreater(brightness(first), 60)
        self.assertGreater(sum(1 for p in first.getdata() if warm_and_bright(*p)), 200)

    def test_the_first_shot_shows_water_where_the_river_lies(self):
        self.assertIsNotNone(self.first_picture)
        view = RiverView()
        # The shot came from one of the start cameras, FIRST seconds or a little more into its
        # path: the camera and moment whose river and banks the picture matches best. Water must
        # show in the middle of the river there, and not on the snow of its banks.
        results = []
        for name in sorted(view.cameras):
            for ms in range(FIRST * 1000, FIRST * 1000 + 2001, 250):
                water = view.colours(self.first_picture, name, ms, view.water)
                ground = view.colours(self.first_picture, name, ms, view.ground)
                if len(water) < 12 or len(ground) < 12:
                    continue
                snow = statistics.median(max(c) for c in ground)
                shares = [sum(1 for c in found if water_like(c, snow)) / len(found)
                          for found in (water, ground)]
                results.append((shares[0] - shares[1], name, ms, shares, len(water), snow))
        self.assertTrue(results, "no start camera sees the river at the first shot")
        best = max(results)
        _, _, _, (in_river, on_ground), _, snow = best
        self.assertGreater(in_river, 0.8, best)
        self.assertLess(on_ground, 0.1, best)
        self.assertGreater(snow, 50, best)

    def test_the_crowns_show_foliage_where_the_first_cameras_path_puts_them(self):
        self.assertEqual(0, self.run_.exit_code)
        for text in ("Error while adding leaves", "Can't find variable", "Error while"):
            self.assertNotIn(text, self.log)
        view = WindowView()
        first = view.start_shot(self.pictures[0])
        self.assertGreater(first[0], WINDOWS_MATCHED, first)
        with open(os.path.join(CITY, "CopperGlen.json")) as f:
            objects = json.load(f)["objects"]
        crowns = [bounds(o) for o in objects if re.fullmatch("Tree_[0-9]+_leaves", o["name"])]
        houses = [bounds(o) for o in objects if re.fullmatch("Building_[0-9]+", o["name"])]
        self.assertTrue(crowns)
        # Points inside each crown, every picture of the first shot (a second apart along the
        # path) that sees them past the houses, near enough to cover several pixels.
        name, camera = first[1], view.cameras[first[1]]
        # The selector plays a camera forwards or backwards: the second picture tells which.
        step = max((view.best(self.pictures[1], [(name, first[2] + sense)]), sense)
                   for sense in (1000, -1000))[1]
        found = []
        for index, picture in enumerate(self.pictures[:self.cut()[0] - 2]):
            ms = first[2] + step * index
            position, target = look_at(camera, ms)
            fov = fov_at(view.fov, name, camera, ms)
            for low, high in crowns:
                for fx, fy, fz in ((0.5, 0.5, 0.5), (0.3, 0.5, 0.4), (0.7, 0.5, 0.4),
                                   (0.5, 0.3, 0.6), (0.5, 0.7, 0.6)):
                    point = [lo + (hi - lo) * f for lo, hi, f in zip(low, high, (fx, fy, fz))]
                    pixel = project(position, target, fov, picture.size, point)
                    if (pixel and 4 <= pixel[0] < picture.width - 4 and
                            4 <= pixel[1] < picture.height - 4 and math.dist(position, point) < 120
                            and not any(sight.through_box(position, point, lo, hi)
                                        for lo, hi in houses)):
                        found.append(foliage_like(*picture.getpixel((int(pixel[0]),
                                                                     int(pixel[1])))))
        self.assertGreaterEqual(len(found), 10, first)
        self.assertGreater(sum(found) / len(found), 0.7, (first, found))

    def test_the_first_shots_show_parked_cars_in_the_car_park(self):
        view = WindowView()
        first = view.start_shot(self.pictures[0])
        self.assertGreater(first[0], WINDOWS_MATCHED, first)
        name, camera = first[1], view.cameras[first[1]]
        step = max((view.best(self.pictures[1], [(name, first[2] + sense)]), sense)
                   for sense in (1000, -1000))[1]
        with open(os.path.join(CITY, "CopperGlen.json")) as f:
            objects = json.load(f)["objects"]
        houses = [bounds(o) for o in objects if re.fullmatch("Building_[0-9]+", o["name"])]
        # Each parked place: the middle of a car standing there, and the aisle before its nose.
        places = []
        for o in objects:
            if re.fullmatch(r"(Car_static_position_0[12]_[0-9]+|Police_static_position_[0-9]+)",
                            o["name"]):
                heading = math.radians(o["rotation"][2])
                ahead = (math.cos(heading), math.sin(heading))
                x, y, _ = o["position"]
                places.append(([x - 1.35 * ahead[0], y - 1.35 * ahead[1], 0.7],
                               [x + 3.5 * ahead[0], y + 3.5 * ahead[1], 0.05]))
        self.assertGreater(len(places), 20)
        occupied = []
        for index in range(self.cut()[0] - 2):
            path = self.run_.path("display %02d.png" % (index + 1))
            picture = Image.open(path).convert("RGB")
            ms = first[2] + step * index
            position, target = look_at(camera, ms)
            fov = fov_at(view.fov, name, camera, ms)
            for car, aisle in places:
                pixels = [project(position, target, fov, picture.size, p) for p in (car, aisle)]
                if (not all(p and 4 <= p[0] < picture.width - 4 and 4 <= p[1] < picture.height - 4
                            for p in pixels) or math.dist(position, car) > 150 or
                        any(sight.through_box(position, p, lo, hi) for lo, hi in houses
                            for p in (car, aisle))):
                    continue
                colours = [picture.getpixel((int(p[0]), int(p[1]))) for p in pixels]
                occupied.append(sum(abs(a - b) for a, b in zip(*colours)) > 40)
        # Ten of the fourteen places of a car park hold a car, and the police its own.
        self.assertGreaterEqual(len(occupied), 10, first)
        self.assertGreater(sum(occupied) / len(occupied), 0.4, (first, occupied))

    def cut(self):
        """The index of the darkest picture, where the first cut falls."""
        levels = [brightness(picture) for picture in self.pictures]
        return levels.index(min(levels)), levels

    def test_the_cut_goes_through_black(self):
        dark, levels = self.cut()
        # Pictures a second apart: one lies within half a second of the cut, where the fade
        # leaves less than a sixth of the light, and those two seconds off have most of it.
        self.assertTrue(2 <= dark < len(levels) - 2, levels)
        self.assertLess(levels[dark], 20, levels)
        for neighbour in (dark - 2, dark + 2):
            self.assertGreater(levels[neighbour], 60, levels)

    def test_the_shot_after_the_cut_shows_another_camera(self):
        dark, levels = self.cut()
        self.assertTrue(2 <= dark < len(levels) - 2, levels)
        before, after = self.pictures[dark - 2], self.pictures[dark + 2]
        # Across the cut the picture jumps: many pixels change.
        self.assertGreater(changed(before, after), 0.25)
        # Before it, a start camera's picture: its lit windows stand where its path puts them.
        view = WindowView()
        first = view.start_shot(before)
        self.assertGreater(first[0], WINDOWS_MATCHED, first)
        # After it, another camera's, two seconds or so into its shot from either end of its
        # path: that camera matches the picture better than the first one anywhere on its path
        # (standing still where the cut left it, or starting over).
        # A camera that looks where no window is lit cannot be named by its windows: then no
        # point of the first camera's path explains the picture either, and the jump stands.
        after_cut = view.best(after, view.openings(4000) + view.path(first[1]))
        if after_cut[0] <= WINDOWS_MATCHED:
            stay = view.best(after, view.path(first[1]))
            self.assertLess(stay[0], first[0] / 2, (first, stay))
            return
        self.assertNotEqual(first[1], after_cut[1], (first, after_cut))


if __name__ == "__main__":
    unittest.main(verbosity=2)
