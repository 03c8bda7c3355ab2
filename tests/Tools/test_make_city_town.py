"""tools/make-city's town: the lanes written into the main pack's description obey the road rules
the car system relies on, the named objects the renderer and its list files look for are there,
everything lies inside the town square, and scenepack-write takes the description."""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make-city")
WRITE = os.environ["SCENEPACK_WRITE"]
sys.path.insert(0, os.path.join(REPO, "tools"))

from citygen import city as citymodel  # noqa: E402
from citygen import plan  # noqa: E402
from citygen.roads import CROSSINGS, LINKED, SEGMENTS  # noqa: E402

PATH_NAME = re.compile(r"Instance[0-9]+#Car_path_([0-9]{2})")
# The one-car place at each closed end.
PLACES = {31: "Garage_01", 37: "Garage_02", 39: "Garage_03", 46: "Bus_stop_01",
          48: "Fire_station_01"}


def routes_from(number):
    successors, _, can_end, _ = SEGMENTS[number]
    routes = [[number]] if can_end else []
    for successor in successors:
        routes += [[number] + route for route in routes_from(successor)]
    return routes


def circumradius(a, b, c):
    area2 = abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]))
    return math.inf if area2 < 1e-9 else (
        math.dist(a, b) * math.dist(b, c) * math.dist(a, c) / (2 * area2))


def cross(first, second):
    def side(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return any(side(p, q, r) * side(p, q, s) <= 0 and side(r, s, p) * side(r, s, q) <= 0
               for p, q in zip(first, first[1:]) for r, s in zip(second, second[1:]))


def world_triangles(entry):
    """The object's mesh triangles in world x, y (the town turns objects about z only)."""
    x0, y0 = entry.get("position", [0, 0, 0])[:2]
    turn = math.radians(entry.get("rotation", [0, 0, 0])[2])
    cos, sin = math.cos(turn), math.sin(turn)
    for mesh in entry.get("meshes", []):
        points = [(x0 + p[0] * cos - p[1] * sin, y0 + p[0] * sin + p[1] * cos, p[2])
                  for p in mesh["positions"]]
        for triangle in mesh["triangles"]:
            yield [points[i] for i in triangle]


def inside(point, triangle):
    (ax, ay, _), (bx, by, _), (cx, cy, _) = triangle
    d1 = (bx - ax) * (point[1] - ay) - (by - ay) * (point[0] - ax)
    d2 = (cx - bx) * (point[1] - by) - (cy - by) * (point[0] - bx)
    d3 = (ax - cx) * (point[1] - cy) - (ay - cy) * (point[0] - cx)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


class TownTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        result = subprocess.run([GENERATOR, "--out", cls.dir.name], capture_output=True,
                                text=True, timeout=300)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        cls.json = os.path.join(cls.dir.name, "CopperGlen.json")
        with open(cls.json) as f:
            cls.description = json.load(f)
        cls.objects = {o["name"]: o for o in cls.description["objects"]}
        names = {}
        for name in sorted(cls.objects):
            match = PATH_NAME.fullmatch(name)
            if match:
                names.setdefault(int(match.group(1)), []).append(name)
        cls.lanes = {number: [tuple(cls.objects[n]["position"][:2]) for n in found]
                     for number, found in names.items()}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_segment_has_lane_points_evenly_spaced(self):
        self.assertEqual(sorted(SEGMENTS), sorted(self.lanes))
        for number, points in self.lanes.items():
            self.assertGreaterEqual(len(points), 2, number)
            for a, b in zip(points, points[1:]):
                self.assertTrue(1.5 <= math.dist(a, b) <= 4.0,
                                "Car_path_%02d: points %s and %s" % (number, a, b))

    def test_the_routes_are_those_of_the_table_and_continuous_without_sharp_bends(self):
        starts = [n for n in sorted(SEGMENTS) if SEGMENTS[n][1]]
        routes = [route for n in starts for route in routes_from(n)]
        self.assertEqual(39, len(routes))
        self.assertEqual([6, 7, 6, 7, 6, 7], [len(routes_from(n)) for n in starts])
        self.assertEqual(([1, 10, 37], [47, 48]), (routes[0], routes[-1]))
        for route in routes:
            for before, after in zip(route, route[1:]):
                end, start = self.lanes[before][-1], self.lanes[after][0]
                heading = (end[0] - self.lanes[before][-2][0], end[1] - self.lanes[before][-2][1])
                ahead = ((start[0] - end[0]) * heading[0] + (start[1] - end[1]) * heading[1])
                self.assertTrue(1.0 <= math.dist(end, start) <= 4.0 and ahead > 0,
                                "%02d does not start just ahead of %02d" % (after, before))
            line = [p for number in route for p in self.lanes[number]]
            tightest = min(circumradius(a, b, c) for a, b, c in zip(line, line[1:], line[2:]))
            self.assertGreaterEqual(tightest, 6.0, route)

    def test_crossing_pairs_meet(self):
        for number, others in CROSSINGS:
            for other in others:
                with self.subTest(pair=(number, other)):
                    common = set(SEGMENTS[number][0]) & set(SEGMENTS[other][0])
                    if common:
                        # Merging lanes end together, where their common successor begins.
                        self.assertLess(math.dist(self.lanes[number][-1], self.lanes[other][-1]),
                                        0.5)
                    else:
                        self.assertTrue(cross(self.lanes[number], self.lanes[other]))

    def test_open_ends_lie_at_the_edge_and_closed_ends_at_their_place(self):
        for number, (_, can_start, can_end, is_open) in SEGMENTS.items():
            ends = [(self.lanes[number][0], can_start), (self.lanes[number][-1], can_end)]
            for point, flag in ends:
                if flag and is_open:
                    self.assertGreaterEqual(max(map(abs, point)), plan.TOWN_HALF_SIZE - 10.0,
                                            number)
            if can_end and not is_open:
                place = self.objects[PLACES[number]]
                self.assertTrue(place.get("meshes"), PLACES[number])
                self.assertLess(math.dist(self.lanes[number][-1], place["position"][:2]), 3.0,
                                number)
        for first, second in LINKED:
            start, end = (first, second) if SEGMENTS[first][1] else (second, first)
            self.assertLess(math.dist(self.lanes[start][0],
                                      self.objects[PLACES[end]]["position"][:2]), 3.0, start)

    def test_lanes_run_on_the_road_and_through_no_house(self):
        road = list(world_triangles(self.objects["Road_01"]))
        houses = [list(world_triangles(o)) for n, o in self.objects.items()
                  if n.startswith(("Building_", "Garage_", "Fire_station_"))]
        boxes = [(min(p[0] for t in h for p in t), min(p[1] for t in h for p in t),
                  max(p[0] for t in h for p in t), max(p[1] for t in h for p in t))
                 for h in houses]
        for number, points in self.lanes.items():
            for point in points:
                self.assertTrue(any(inside(point, t) for t in road),
                                "Car_path_%02d at %s is off the road" % (number, point))
                self.assertFalse(any(b[0] < point[0] < b[2] and b[1] < point[1] < b[3]
                                     for b in boxes), "Car_path_%02d at %s" % (number, point))

    def test_the_named_objects_are_there(self):
        for name in ("Snow_square_tile_02", "Road_01", "Walk_path_01", "Road_crosswalk_01",
                     "Hatch_01", "Water_01", "Bridge_01"):
            self.assertTrue(self.objects[name].get("meshes"), name)
        # The renderer finds numbered objects up to the first number missing.
        for prefix, least in (("Building_", 12), ("Window_glow_", 12), ("Shop_glass_", 1),
                              ("Neon_sign_", 2), ("Hill_", 2)):
            with self.subTest(prefix):
                all_of_them = [n for n in self.objects if re.fullmatch(prefix + "[0-9]+", n)]
                count = 0
                while "%s%02d" % (prefix, count + 1) in self.objects:
                    count += 1
                self.assertEqual(len(all_of_them), count)
                self.assertGreaterEqual(count, least)
        materials = {m["name"]: m for m in self.description["materials"]}
        glow = materials[self.objects["Window_glow_01"]["meshes"][0]["material"]]
        self.assertIn("Light", [m["type"] for m in glow["maps"]], "lit windows shine at night")
        self.assertEqual("directional", self.objects["Starlight Sun"]["light"]["type"])
        one = self.objects["Dummy_meter01"]["position"]
        two = self.objects["Dummy_meter02"]["position"]
        self.assertAlmostEqual(1.0, math.dist(one, two), places=6)

    def bounds(self, mesh, entry):
        x, y, z = entry.get("position", [0, 0, 0])
        points = [(p[0] + x, p[1] + y, p[2] + z) for p in mesh["positions"]]
        return [min(p[i] for p in points) for i in range(3)], [max(p[i] for p in points)
                                                               for i in range(3)]

    def test_the_waterfall_shows_its_rocks_through_the_falling_water(self):
        materials = {m["name"]: m for m in self.description["materials"]}
        fall = self.objects["Waterfall_01"]
        # The set-up trades the fall's one map, a Diffuse map, for the refraction's.
        self.assertEqual(["Diffuse"],
                         [m["type"] for m in materials[fall["meshes"][0]["material"]]["maps"]])
        fall_low, fall_high = self.bounds(fall["meshes"][0], fall)
        rocks = self.objects["Underwater_high_rocks_01"]
        rocks_low, rocks_high = self.bounds(rocks["meshes"][0], rocks)
        # The sheet faces the river to the north; the rocks stand behind it, as high and as wide.
        self.assertLess(rocks_high[1], fall_low[1])
        self.assertLessEqual(rocks_low[0], fall_low[0])
        self.assertGreaterEqual(rocks_high[0], fall_high[0])
        self.assertGreaterEqual(rocks_high[2], fall_high[2])
        self.assertLessEqual(fall_low[2], plan.WATER_Z + 1e-6)
        for foam in ("Waterfall_foam_01", "Water_low_foam_01"):
            entry = self.objects[foam]
            maps = materials[entry["meshes"][0]["material"]]["maps"]
            self.assertEqual(["Diffuse"], [m["type"] for m in maps], foam)

    def test_what_lies_under_the_water_and_what_it_mirrors_keep_to_their_side_of_it(self):
        # "Underwater_high..." objects are the waterfall's, seen through the fall above the river.
        under = {n: o for n, o in self.objects.items()
                 if n.startswith("Underwater") and not re.fullmatch("Underwater_high.*", n)}
        above = {n: o for n, o in self.objects.items() if n.startswith("Abovewater_")}
        self.assertLessEqual({"Underwater_River_bed_01", "Underwater_Bridge_piers_01"}, set(under))
        self.assertLessEqual({"Abovewater_River_bank_01", "Abovewater_Bridge_01"}, set(above))
        self.assertTrue(any(n.startswith("Abovewater_Building_") for n in above))
        for name, entry in under.items():
            for mesh in entry["meshes"]:
                self.assertLessEqual(self.bounds(mesh, entry)[1][2], plan.WATER_Z + 1e-6, name)
        # The banks seen from above reach under the surface, where what the water shows begins.
        bank_low = self.bounds(self.objects["River_bank_01"]["meshes"][0], {})[0][2]
        bed_high = self.bounds(under["Underwater_River_bed_01"]["meshes"][0], {})[1][2]
        self.assertLess(bank_low, bed_high)
        others = [(mesh["material"], self.bounds(mesh, entry)) for name, entry in
                  self.objects.items() if not name.startswith(("Abovewater_", "Underwater"))
                  for mesh in entry.get("meshes", [])]
        for name, entry in above.items():
            for mesh in entry["meshes"]:
                low, high = self.bounds(mesh, entry)
                with self.subTest(name, material=mesh["material"]):
                    self.assertGreaterEqual(low[2], plan.WATER_Z - 1e-6)
                    # By the river, within what it stands for and with its look, so that the
                    # main view, which draws both until the water takes the copy, shows one.
                    self.assertTrue(low[1] < plan.RIVER_Y_MAX + 60 and
                                    high[1] > plan.RIVER_Y_MIN - 60, (low, high))
                    self.assertTrue(any(
                        material == mesh["material"] and
                        all(o_low[i] - 0.06 <= low[i] and high[i] <= o_high[i] + 0.06
                            for i in range(3)) for material, (o_low, o_high) in others))

    def test_everything_lies_inside_the_town_square(self):
        for name, entry in self.objects.items():
            for triangle in world_triangles(entry):
                for x, y, _ in triangle:
                    self.assertLessEqual(max(abs(x), abs(y)), plan.TOWN_HALF_SIZE + 1e-3, name)

    def test_scenepack_write_takes_the_description(self):
        result = subprocess.run([WRITE, self.json, os.path.join(self.dir.name, "CopperGlen.SSS")],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(0, result.returncode, result.stderr)


class BrokenNetworkTest(unittest.TestCase):
    def test_the_generator_refuses_lanes_that_break_a_rule(self):
        from citygen import lanes, roads

        def moved(points, number, index, by):
            points[number][index] = (points[number][index][0] + by[0],
                                     points[number][index][1] + by[1])

        def pulled_back(points, number):
            # The whole lane pushed sideways out of its crossing with 29.
            points[number] = [(x, y - 12.0) for x, y in points[number]]

        cases = [("successor too far", lambda p: moved(p, 10, 0, (0.0, 3.0)),
                  "Car_path_10 does not start"),
                 ("crossing missed", lambda p: pulled_back(p, 24),
                  "Car_path_24 and Car_path_28 do not cross"),
                 ("closed end off its place", lambda p: moved(p, 48, -1, (2.5, 2.5)),
                  "Car_path_48 does not end"),
                 ("open end inside the town", lambda p: p.update({23: p[23][:-4]}),
                  "Car_path_23 is open but stops inside"),
                 ("sharp bend", lambda p: moved(p, 27, 4, (1.0, -1.0)), "27-11.* bends tighter")]
        dense, places = roads.lane_layout()
        for case, damage, message in cases:
            with self.subTest(case):
                points = {n: lanes.resample(path, roads.POINT_SPACING)
                          for n, path in dense.items()}
                roads.check_network(points, places)
                damage(points)
                with self.assertRaisesRegex(citymodel.GeneratorError, message):
                    roads.check_network(points, places)


class NamesTest(unittest.TestCase):
    def test_a_name_made_twice_stops_the_generator(self):
        cases = [("same pack", "CopperGlen.SSS", "main"), ("another pack", "Other.SSS", "main")]
        for case, second_pack, scene in cases:
            with self.subTest(case):
                town = citymodel.City()
                town.pack("CopperGlen.SSS").object({"name": "Hill_01"})
                with self.assertRaises(citymodel.GeneratorError):
                    town.pack(second_pack, scene=scene).object(
                        {"name": "Lamp", "children": [{"name": "Hill_01"}]})


if __name__ == "__main__":
    unittest.main()
