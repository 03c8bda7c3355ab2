# The city's cameras (Cameras.SSS): groups 1 to 16 of three or four cameras "Camera_GG_NN", each
# flying a key-framed path through the town, low along a road or high above the roofs, and the
# tuning block of each camera's speed and field of view (CameraSettings.txt, which
# resources/ControlFile.txt carries).
import math
import random
import struct

from citygen import plan, sight
from citygen.city import GeneratorError

PACK = "Cameras.SSS"
SETTINGS_FILE = "CameraSettings.txt"
GROUPS = 16
# The groups the first shot comes from: they look at the main crossings, with the river in view.
START_GROUPS = (1, 2)
# The share of a start camera's path from which it sees the river, at least.
RIVER_SHARE = 0.7
RIVER_TRIES = 200
KEY_RATE = 30
# Keys are written every 200 ms, six resampled keys apart, so the resampled path runs through
# them and its length is the length of the written one.
KEY_STEP_MS = 200
# The selector's shipped speed factor: a path is keyed to play at its own pace at that factor.
SPEED_FACTOR = 0.6
# A shot at speed factor 1 (path length / Speed) in seconds; on screen it lasts that / 0.6.
SHOT_SECONDS = (10.2, 11.8)
# Cameras keep out of the houses: along a road low enough to see the street, or above the roofs.
STREET_HEIGHTS = (4.0, 15.0)
ROOF_HEIGHTS = (25.0, 60.0)
# High cameras stay off the town's edge, where the hills rise.
ROOF_REACH = plan.TOWN_HALF_SIZE - 50.0
NEAR, FAR = 0.5, 850.0
ASPECT = 16.0 / 9.0

# The roads when no module before this one laid any: the main road over the bridge and the
# streets through the main crossings.
FALLBACK_ROADS = [
    [(plan.BRIDGE_X, -260.0), (plan.BRIDGE_X, 260.0)],
    [(-260.0, 0.0), (260.0, 0.0)],
    [(120.0, -100.0), (120.0, 260.0)],
    [(-260.0, 40.0), (260.0, 40.0)],
]


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def tuning_line(name, value, step, low, high=None):
    """A line of the tuning text: value, edit step and range, printed as the file prints them."""
    text = lambda v: "%.10f" % float32(v)
    return "%s %s %s <%s, %s>" % (name, text(value), text(step), text(low),
                                  "" if high is None else text(high))


class Road:
    """A road's centre line, addressed by the distance along it."""

    def __init__(self, points):
        self.points = [tuple(p[:2]) for p in points]
        self.lengths = [0.0]
        for a, b in zip(self.points, self.points[1:]):
            self.lengths.append(self.lengths[-1] + math.dist(a, b))
        self.length = self.lengths[-1]

    def at(self, s):
        """The point at distance s; beyond the ends the line goes on straight."""
        i = 1
        while i + 1 < len(self.points) and self.lengths[i] < s:
            i += 1
        a, b = self.points[i - 1], self.points[i]
        span = self.lengths[i] - self.lengths[i - 1]
        t = (s - self.lengths[i - 1]) / span if span > 0 else 0.0
        return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)

    def nearest(self, point):
        """(distance along the road, distance off it) of the road's point nearest to point."""
        best = (0.0, float("inf"))
        for i, (a, b) in enumerate(zip(self.points, self.points[1:])):
            dx, dy = b[0] - a[0], b[1] - a[1]
            span2 = dx * dx + dy * dy
            t = 0.0 if span2 == 0 else max(0.0, min(1.0, ((point[0] - a[0]) * dx +
                                                          (point[1] - a[1]) * dy) / span2))
            off = math.dist(point, (a[0] + dx * t, a[1] + dy * t))
            if off < best[1]:
                best = (self.lengths[i] + t * math.sqrt(span2), off)
        return best


# What each kind of shot flies like: its Speed range (scene units a second at speed factor 1),
# its field of view in degrees and the share of it the shot ends at.
ROLES = {
    "approach": ((7.5, 9.0), 58.0, 0.94),
    "street": ((7.0, 10.0), 58.0, 0.94),
    "crane": ((10.0, 13.0), 46.0, 0.92),
    "orbit": ((12.0, 16.0), 50.0, 1.0),
    "flyover": ((13.0, 17.0), 46.0, 0.92),
}


class Camera:
    """One camera's shot: its role's speed and field of view, a duration, and the path, position
    and target as functions of u from 0 to 1. The speed and duration follow from the camera's
    name and role alone, so the tuning block stands whatever roads the town lays."""

    def __init__(self, number, index, role):
        self.name = "Camera_%02d_%02d" % (number, index)
        self.random = random.Random(1000 * number + index)
        speeds, self.fov, self.zoom = ROLES[role]
        low, high = (s / SPEED_FACTOR * 1000 / KEY_STEP_MS for s in SHOT_SECONDS)
        steps = self.random.randint(math.ceil(low), math.floor(high))
        # The keys span that many steps; the shot lasts that long at the shipped speed factor.
        self.duration = steps * KEY_STEP_MS / 1000.0 * SPEED_FACTOR
        self.speed = round(self.random.uniform(*speeds), 2)
        self.length = self.speed * self.duration
        self.position = self.target = None

    def along(self, road, s0, s1, height, target=None):
        """Along road from s0 to s1 (either way) at height, looking ahead down the street, or
        at a fixed target."""
        ahead = 30.0 if s1 >= s0 else -30.0

        def position(u):
            x, y = road.at(s0 + (s1 - s0) * u)
            return (x, y, height)

        def look(u):
            if target:
                return target
            x, y = road.at(s0 + (s1 - s0) * u + ahead)
            return (x, y, height * 0.4)

        self.position, self.target = position, look

    def circle(self, centre, radius, height, start, sweep):
        """On a circle about centre, turning by sweep radians and looking at the centre."""

        def position(u):
            a = start + sweep * u
            return (centre[0] + radius * math.cos(a), centre[1] + radius * math.sin(a), height)

        self.position, self.target = position, lambda u: (centre[0], centre[1], 0.0)

    def line(self, start, end, heights, target=None):
        """In a straight line, looking ahead and down, or at a fixed target."""

        def position(u):
            return (start[0] + (end[0] - start[0]) * u, start[1] + (end[1] - start[1]) * u,
                    heights[0] + (heights[1] - heights[0]) * u)

        heading = math.atan2(end[1] - start[1], end[0] - start[0])

        def look(u):
            if target:
                return target
            x, y, _ = position(u)
            return (x + 130.0 * math.cos(heading), y + 130.0 * math.sin(heading), 0.0)

        self.position, self.target = position, look


class RiverView:
    """Whether a camera sees the river: some point of the water surface inside its view (a cone
    of half its narrowest vertical field of view, inside the picture on any landscape screen)
    with neither a bank nor a house in the line of sight."""

    def __init__(self, city):
        water = city.landmarks.get("water")
        if water:
            self.points = [tuple(p[i] + water["position"][i] for i in range(3))
                           for p in water["mesh"]["positions"]]
        else:
            self.points = [(x, y, plan.WATER_Z) for x in range(-270, 271, 15)
                           for y in (plan.RIVER_Y_MIN + 3.0, plan.RIVER_Y_MAX - 3.0)]
        # Each house from the ground to the top of its roof.
        self.houses = [((b[0], b[1], 0.0), (b[2], b[3], b[4] + 0.4))
                       for b in city.landmarks.get("buildings", [])]

    def hidden(self, eye, point):
        return (any(sight.under_edge(eye, point, y, plan.GROUND_Z)
                    for y in (plan.RIVER_Y_MIN, plan.RIVER_Y_MAX)) or
                any(sight.through_box(eye, point, low, high) for low, high in self.houses))

    def sees(self, key, half_fov):
        position, target = key["position"], key["target"]
        axis = [t - p for t, p in zip(target, position)]
        axis_length = math.hypot(*axis)
        for point in self.points:
            to_point = [c - p for c, p in zip(point, position)]
            distance = math.hypot(*to_point)
            cosine = sum(a * b for a, b in zip(axis, to_point)) / (axis_length * distance)
            if (distance < FAR and cosine > math.cos(math.radians(half_fov))
                    and not self.hidden(position, point)):
                return True
        return False

    def share(self, camera, every=3):
        """The share of the camera's keys (every so many) from which it sees the river."""
        keys = keys_of(camera)[::every]
        half_fov = camera.fov * min(1.0, camera.zoom) / 2
        return sum(1 for key in keys if self.sees(key, half_fov)) / len(keys)


class CameraPlanner:
    """Lays out every group's cameras over the roads and about the main crossings."""

    def __init__(self, city):
        self.roads = [Road(r) for r in city.landmarks.get("roads") or FALLBACK_ROADS]
        self.roads = sorted((r for r in self.roads if r.length > 0), key=lambda r: -r.length)
        self.crossings = [tuple(c[:2]) for c in
                          city.landmarks.get("main_crossings") or plan.MAIN_CROSSINGS]
        self.street_turn = 0
        self.river = RiverView(city)

    def approach(self, camera, crossing, index):
        """Down a road towards the crossing, which stays in the middle of the picture; an orbit
        about it when no road leading there is long enough."""
        stop = 22.0
        candidates = []
        for road in self.roads:
            at, off = road.nearest(crossing)
            if off <= 6.0:
                candidates += [(at, road, at, -1), (road.length - at, road, at, 1)]
        candidates = sorted((c for c in candidates if c[0] >= stop + camera.length),
                            key=lambda c: -c[0])
        if len(candidates) <= index:
            return self.orbit(camera, crossing)
        _, road, at, side = candidates[index]
        s1 = at + side * stop
        camera.along(road, s1 + side * camera.length, s1, 7.0, (crossing[0], crossing[1], 1.0))

    def street(self, camera):
        """Along the roads in turn, low over the middle of the street; high over the roofs when
        no road is long enough."""
        fitting = [r for r in self.roads if r.length >= camera.length + 4.0]
        if not fitting:
            return self.flyover(camera)
        road = fitting[self.street_turn % len(fitting)]
        self.street_turn += 1
        s0 = camera.random.uniform(2.0, road.length - 2.0 - camera.length)
        height = camera.random.uniform(5.0, 9.0)
        if self.street_turn % 2:
            camera.along(road, s0, s0 + camera.length, height)
        else:
            camera.along(road, s0 + camera.length, s0, height)

    def orbit(self, camera, centre):
        room = ROOF_REACH - max(abs(centre[0]), abs(centre[1]))
        radius = max(40.0, min(room, camera.random.uniform(65.0, 105.0)))
        sweep = camera.length / radius
        if camera.random.random() < 0.5:
            sweep = -sweep
        camera.circle(centre, radius, camera.random.uniform(32.0, 48.0),
                      camera.random.uniform(0, 2 * math.pi), sweep)

    def crane(self, camera, crossing):
        """A straight line high past the crossing, looking at it all the way; an orbit when no
        such line fits inside the town."""
        reach = camera.length / (2 * math.sin(0.5))
        for _ in range(100):
            a = camera.random.uniform(0, 2 * math.pi)
            ends = [(crossing[0] + reach * math.cos(b), crossing[1] + reach * math.sin(b))
                    for b in (a, a + 1.0)]
            if all(abs(c) <= ROOF_REACH for end in ends for c in end):
                heights = (camera.random.uniform(40.0, 55.0), camera.random.uniform(28.0, 40.0))
                return camera.line(ends[0], ends[1], heights, (crossing[0], crossing[1], 0.0))
        self.orbit(camera, crossing)

    def flyover(self, camera):
        for _ in range(100):
            start = [camera.random.uniform(-ROOF_REACH, ROOF_REACH) for _ in range(2)]
            heading = camera.random.uniform(0, 2 * math.pi)
            end = [start[0] + camera.length * math.cos(heading),
                   start[1] + camera.length * math.sin(heading)]
            if all(abs(c) <= ROOF_REACH for c in end):
                heights = (camera.random.uniform(30.0, 55.0), camera.random.uniform(30.0, 55.0))
                return camera.line(start, end, heights)
        raise GeneratorError("%s: no flyover for %s fits inside the town" % (PACK, camera.name))

    def showing_river(self, camera, first, again):
        """Lays the camera's path with first, then with again (each try drawing afresh from the
        camera's random numbers) until it sees the river for most of the shot."""
        for attempt in range(RIVER_TRIES):
            (again if attempt else first)()
            if self.river.share(camera) >= RIVER_SHARE:
                return
        raise GeneratorError("%s: no path of %s keeps the river in view" % (PACK, camera.name))

    def sights(self):
        """Places an orbiting camera circles: the crossings, the bridge, the town's middle."""
        river = (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2
        return self.crossings + [(plan.BRIDGE_X, river), (-90.0, 90.0), (60.0, -60.0)]

    def group(self, number):
        """The cameras of a group: start groups close in on their crossing; the others take
        turns of orbits, street runs and flyovers."""
        count = 4 if number in START_GROUPS or number % 3 == 0 else 3
        cameras = []
        for index in range(1, count + 1):
            if number in START_GROUPS:
                crossing = self.crossings[START_GROUPS.index(number) % len(self.crossings)]
                role = ("approach", "approach", "orbit", "crane")[index - 1]
                camera = Camera(number, index, role)
                if role == "approach":
                    # A road's approach is laid one way only: the retries circle the crossing.
                    first = lambda: self.approach(camera, crossing, index - 1)
                    again = lambda: self.orbit(camera, crossing)
                elif role == "orbit":
                    first = again = lambda: self.orbit(camera, crossing)
                else:
                    first = again = lambda: self.crane(camera, crossing)
                self.showing_river(camera, first, again)
            else:
                role = ("orbit", "street", "flyover")[(number + index) % 3]
                camera = Camera(number, index, role)
                if role == "orbit":
                    sights = self.sights()
                    self.orbit(camera, sights[(number + index) % len(sights)])
                elif role == "street":
                    self.street(camera)
                else:
                    self.flyover(camera)
            cameras.append(camera)
        return cameras


def keys_of(camera):
    """Key frames every KEY_STEP_MS over the span that plays in duration / SPEED_FACTOR."""
    steps = int(round(camera.duration / SPEED_FACTOR * 1000 / KEY_STEP_MS))
    keys = []
    for i in range(steps + 1):
        u = i / steps
        keys.append({"time": i * KEY_STEP_MS,
                     "position": [round(c, 3) for c in camera.position(u)],
                     "target": [round(c, 3) for c in camera.target(u)]})
    return keys


def path_length(keys):
    return sum(math.dist(a["position"], b["position"]) for a, b in zip(keys, keys[1:]))


def check(name, keys):
    """The generator's rules for a camera: inside the town, in one of the height bands."""
    for key in keys:
        x, y, z = key["position"]
        inside = max(abs(x), abs(y)) <= plan.TOWN_HALF_SIZE
        banded = any(low <= z <= high for low, high in (STREET_HEIGHTS, ROOF_HEIGHTS))
        if not inside or not banded:
            raise GeneratorError("%s: %s leaves the town or its height bands at %s"
                                 % (PACK, name, key["position"]))


def build(city):
    pack = city.pack(PACK, about="The city's cameras, groups 1 to 16, on key-framed paths.")
    city.embed(PACK)
    planner = CameraPlanner(city)
    settings = ["// Each camera's path speed (a shot lasts path length / Speed at speed factor 1)",
                "// and its field of view over the shot, in radians."]
    for number in range(1, GROUPS + 1):
        for camera in planner.group(number):
            keys = keys_of(camera)
            check(camera.name, keys)
            pack.object({"name": camera.name,
                         "camera": {"fov": camera.fov, "aspect": ASPECT, "near": NEAR, "far": FAR},
                         "keyFrames": keys, "keyFrameRate": KEY_RATE})
            prefix = "CameraSettings.%s." % camera.name
            fov = math.radians(camera.fov)
            settings += [tuning_line(prefix + "Speed", camera.speed, 0.1, 0.0),
                         tuning_line(prefix + "FOV.Start", fov, 0.01, 0.0, math.pi),
                         tuning_line(prefix + "FOV.End", fov * camera.zoom, 0.01, 0.0, math.pi)]
    # Later modules' cameras add their lines to the block.
    city.landmarks["camera_settings"] = settings
    city.write_text_lines(SETTINGS_FILE, settings)
