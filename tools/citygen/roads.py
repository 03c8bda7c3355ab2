# The road network: four three-way junctions strung west to east, the lane centre lines the cars
# follow ("Instance<n>#Car_path_NN" nodes), and the surfaces under them (asphalt, pavements,
# crosswalk stripes, hatching, centre dashes, the car parks by the main crossings). The car
# system's segment table is copied here and the generator stops unless the drawn lanes join up
# the way the table says.
import math

from PIL import Image, ImageDraw

from . import drawing, lanes, light, plan
from .city import GeneratorError
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
ABOUT = "The town: ground, roads, buildings, river and bridge, hills, light."

# number: (successors, can start, can end, open). The car system holds the same table.
SEGMENTS = {
    1: ([10, 43], True, False, True), 2: ([3], False, False, False),
    3: ([4, 28], False, False, False), 4: ([23], False, False, False),
    5: ([39], False, False, False), 6: ([27, 29], True, False, True),
    7: ([8, 35], True, False, False), 8: ([3], False, False, False),
    9: ([5, 2], False, False, False), 10: ([37], False, False, False),
    11: ([12, 20], False, False, False), 12: ([17], False, False, False),
    13: ([19, 21], True, False, True), 14: ([], False, True, True),
    15: ([18, 16], False, False, True), 16: ([22], False, False, False),
    17: ([], False, True, True), 18: ([17], False, False, False),
    19: ([45], False, False, False), 20: ([45], False, False, False),
    21: ([22], False, False, False), 22: ([24, 25], False, False, False),
    23: ([], False, True, True), 24: ([23], False, False, False),
    25: ([26], False, False, False), 26: ([30, 31], False, False, False),
    27: ([11], False, False, False), 28: ([11], False, False, False),
    29: ([26], False, False, False), 30: ([33, 32], False, False, False),
    31: ([], False, True, False), 32: ([34], False, False, False),
    33: ([39], False, False, False), 34: ([36, 38], False, False, False),
    35: ([34], False, False, False), 36: ([41], False, False, False),
    37: ([], False, True, False), 38: ([37], False, False, False),
    39: ([], False, True, False), 40: ([42, 44], True, False, False),
    41: ([], False, True, True), 42: ([41], False, False, False),
    43: ([9], False, False, False), 44: ([9], False, False, False),
    45: ([14, 46], False, False, False), 46: ([], False, True, False),
    47: ([15, 48], True, False, True), 48: ([], False, True, False),
}
# Segments whose closed ends share one place: a car parked at one end blocks the other's start.
LINKED = [(7, 39), (37, 40)]
# Each segment and those it crosses or merges with at a junction.
CROSSINGS = [(10, [36]), (42, [36]), (44, [36, 43]), (8, [2]), (33, [2]), (35, [2, 32]),
             (28, [29, 27]), (29, [24, 25]), (24, [28, 4]), (20, [19, 21]), (21, [16, 18]),
             (18, [12, 20])]

LANE_OFFSET = 1.75  # lane centre from the road centre: right-hand traffic
ROAD_HALF_WIDTH = 4.0
WALK_WIDTH = 3.5
JUNCTION_RADIUS = 14.0  # where the turning lanes begin, from the junction's centre
JOIN_GAP = 2.0  # from one segment's last point to the next one's first
MIN_JOIN, MAX_JOIN = 1.0, 4.0  # what the car system accepts between a segment and the next
POINT_SPACING = 3.0
MIN_SPACING, MAX_SPACING = 1.5, 4.0
MIN_BEND_RADIUS = 6.0
EDGE = plan.TOWN_HALF_SIZE - 5.0  # where open lanes begin and end
EDGE_TOLERANCE = 10.0
PLACE_REACH = 3.0  # how near a closed end and its linked start lie to their place
ROAD_Z, MARK_Z, WALK_Z = 0.05, 0.09, 0.18
MAX_CELL = 16.0

DIRECTIONS = {"east": 0.0, "north": 90.0, "west": 180.0, "south": 270.0}
# The two main crossings are C (where the south road leaves for the bridge) and D.
JUNCTIONS = {"A": (-130.0, 120.0), "B": (-130.0, 0.0), "C": plan.MAIN_CROSSINGS[0],
             "D": plan.MAIN_CROSSINGS[1]}
ARMS = {"A": ["north", "south", "east"], "B": ["north", "west", "east"],
        "C": ["west", "south", "east"], "D": ["west", "east", "north"]}
# Turning segment: (junction, arm it comes in by, arm it leaves by).
TURNS = {10: ("A", "north", "east"), 43: ("A", "north", "south"), 42: ("A", "east", "north"),
         44: ("A", "east", "south"), 36: ("A", "south", "north"), 38: ("A", "south", "east"),
         5: ("B", "north", "west"), 2: ("B", "north", "east"), 8: ("B", "west", "east"),
         35: ("B", "west", "north"), 33: ("B", "east", "west"), 32: ("B", "east", "north"),
         4: ("C", "west", "south"), 28: ("C", "west", "east"), 27: ("C", "south", "east"),
         29: ("C", "south", "west"), 24: ("C", "east", "south"), 25: ("C", "east", "west"),
         12: ("D", "west", "east"), 20: ("D", "west", "north"), 19: ("D", "east", "north"),
         21: ("D", "east", "west"), 18: ("D", "north", "east"), 16: ("D", "north", "west")}
# Dead-end arms: (junction, arm) -> how far their road runs before the garage at its end.
STUBS = {("A", "east"): 42.0, ("B", "west"): 42.0}
# Forks on the lanes, as distances along the arm from its junction.
FORK_GARAGE = 60.0  # lane 26 -> garage on the road between B and C
FORK_BUS = 60.0  # lane 45 -> bus stop north of D
# How far the bus stop's bay runs on past the end of the buses' lane: three parked buses fit in it.
BUS_BAY_BEYOND = 26.0
FORK_FIRE = 180.0  # lane 47 -> fire station north of D
# The roads between junctions: (junction, arm) at each end.
LINKS = [(("A", "south"), ("B", "north")), (("B", "east"), ("C", "west")),
         (("C", "east"), ("D", "west"))]
# Arms that run out to the town's edge.
EDGE_ARMS = [("A", "north"), ("C", "south"), ("D", "east"), ("D", "north")]
# Car parks behind the pavement on the side of a main crossing that has no arm: (junction, +1
# for the north side or -1 for the south). A row of bays faces away from the road across an
# aisle.
CAR_PARKS = [("C", 1.0), ("D", -1.0)]
CAR_PARK_BAYS = 15
BAY_WIDTH, BAY_DEPTH = 2.6, 5.0
AISLE = 6.0


def name(number):
    return "Car_path_%02d" % number


def arm_direction(arm):
    return lanes.heading_of(DIRECTIONS[arm])


def lane_point(junction, arm, distance, inbound):
    """The centre of the inbound or outbound lane of an arm, distance from the junction."""
    a = arm_direction(arm)
    side = lanes.ccw(a) if inbound else lanes.cw(a)
    return lanes.add(lanes.add(JUNCTIONS[junction], a, distance), side, LANE_OFFSET)


def edge_distance(junction, arm):
    a = arm_direction(arm)
    axis = 0 if abs(a[0]) > 0.5 else 1
    return (EDGE - JUNCTIONS[junction][axis] * a[axis]) / abs(a[axis])


def lane_layout():
    """Each segment's dense centre line, and the one-car places of the closed ends."""
    near = JUNCTION_RADIUS + JOIN_GAP
    paths = {}

    def straight(number, p0, p1):
        paths[number] = lanes.line(p0, p1)

    for number, (junction, arm_in, arm_out) in TURNS.items():
        a_in, a_out = arm_direction(arm_in), arm_direction(arm_out)
        paths[number] = lanes.turn(lane_point(junction, arm_in, JUNCTION_RADIUS, True),
                                   (-a_in[0], -a_in[1]),
                                   lane_point(junction, arm_out, JUNCTION_RADIUS, False), a_out)
    # Out to the edge and back.
    straight(1, lane_point("A", "north", edge_distance("A", "north"), True),
             lane_point("A", "north", near, True))
    straight(41, lane_point("A", "north", near, False),
             lane_point("A", "north", edge_distance("A", "north"), False))
    straight(6, lane_point("C", "south", edge_distance("C", "south"), True),
             lane_point("C", "south", near, True))
    straight(23, lane_point("C", "south", near, False),
             lane_point("C", "south", edge_distance("C", "south"), False))
    straight(13, lane_point("D", "east", edge_distance("D", "east"), True),
             lane_point("D", "east", near, True))
    straight(17, lane_point("D", "east", near, False),
             lane_point("D", "east", edge_distance("D", "east"), False))
    # Between junctions.
    straight(9, lane_point("A", "south", near, False), lane_point("B", "north", near, True))
    straight(34, lane_point("B", "north", near, False), lane_point("A", "south", near, True))
    straight(3, lane_point("B", "east", near, False), lane_point("C", "west", near, True))
    straight(11, lane_point("C", "east", near, False), lane_point("D", "west", near, True))
    straight(22, lane_point("D", "west", near, False), lane_point("C", "east", near, True))
    # Dead ends with a garage: the car parks where the way back begins.
    places = {}
    for (junction, arm), length in STUBS.items():
        outbound, inbound = (37, 40) if junction == "A" else (39, 7)
        straight(outbound, lane_point(junction, arm, near, False),
                 lane_point(junction, arm, length, False))
        straight(inbound, lane_point(junction, arm, length, True),
                 lane_point(junction, arm, near, True))
        spot = lanes.add(JUNCTIONS[junction], arm_direction(arm), length + 1.0)
        places[outbound] = {"kind": "garage", "position": spot,
                            "facing": (DIRECTIONS[arm] + 180.0) % 360.0}
    # Westbound from C: a garage off the north side, then on to B.
    west = arm_direction("west")
    straight(26, lane_point("C", "west", near, False),
             lane_point("C", "west", FORK_GARAGE, False))
    fork = lane_point("C", "west", FORK_GARAGE + JOIN_GAP, False)
    straight(30, fork, lane_point("B", "east", near, True))
    bend = lanes.arc(fork, west, 8.0, 90.0, right=True)
    paths[31] = lanes.join(bend, lanes.line(bend[-1], lanes.add(bend[-1], (0.0, 1.0), 4.0)))
    places[31] = {"kind": "garage", "position": paths[31][-1], "facing": 270.0}
    # North from D: a bus stop bay on the way out.
    north = arm_direction("north")
    straight(45, lane_point("D", "north", near, False), lane_point("D", "north", FORK_BUS, False))
    fork = lane_point("D", "north", FORK_BUS + JOIN_GAP, False)
    straight(14, fork, lane_point("D", "north", edge_distance("D", "north"), False))
    step = lanes.shift(fork, north, 3.5, 16.0)
    paths[46] = lanes.join(step, lanes.line(step[-1], lanes.add(step[-1], north, 8.0)))
    places[46] = {"kind": "bus stop", "position": paths[46][-1], "facing": 180.0}
    # Southbound into D: the fire station's apron on the way in.
    south = arm_direction("south")
    straight(47, lane_point("D", "north", edge_distance("D", "north"), True),
             lane_point("D", "north", FORK_FIRE, True))
    fork = lane_point("D", "north", FORK_FIRE - JOIN_GAP, True)
    straight(15, fork, lane_point("D", "north", near, True))
    bend = lanes.arc(fork, south, 8.0, 90.0, right=True)
    paths[48] = lanes.join(bend, lanes.line(bend[-1], lanes.add(bend[-1], west, 5.0)))
    places[48] = {"kind": "fire station", "position": paths[48][-1], "facing": 0.0}
    # The places of the linked starts are their partners' places.
    for a, b in LINKED:
        places.setdefault(a, places.get(b))
        places.setdefault(b, places.get(a))
    missing = sorted(set(SEGMENTS) - set(paths))
    if missing:
        raise GeneratorError("road network: no lane for %s" % ", ".join(map(name, missing)))
    return paths, places


def enumerate_routes(number):
    """Every chain from the segment to an end, depth first, as the car system builds them."""
    successors, _, can_end, _ = SEGMENTS[number]
    routes = [[number]] if can_end else []
    for successor in successors:
        routes.extend([number] + route for route in enumerate_routes(successor))
    return routes


def all_routes():
    return [route for number in sorted(SEGMENTS) if SEGMENTS[number][1]
            for route in enumerate_routes(number)]


def _ahead(end, direction, start):
    gap = math.dist(end, start)
    forward = ((start[0] - end[0]) * direction[0] + (start[1] - end[1]) * direction[1])
    return MIN_JOIN <= gap <= MAX_JOIN and forward > 0.9 * gap



def check_network(points, places):
    """Raises GeneratorError naming every broken rule of the lanes."""
    broken = []

    def fail(message):
        broken.append(message)

    def end_direction(number):
        (x0, y0), (x1, y1) = points[number][-2], points[number][-1]
        length = math.hypot(x1 - x0, y1 - y0) or 1.0
        return ((x1 - x0) / length, (y1 - y0) / length)

    for number, path in points.items():
        for a, b in zip(path, path[1:]):
            if not MIN_SPACING <= math.dist(a, b) <= MAX_SPACING:
                fail("%s has points %.2f m apart" % (name(number), math.dist(a, b)))
    for number, (successors, can_start, can_end, is_open) in SEGMENTS.items():
        for successor in successors:
            if not _ahead(points[number][-1], end_direction(number), points[successor][0]):
                fail("%s does not start just ahead of the end of %s" % (name(successor),
                                                                     name(number)))
        at_edge = [p for p, flag in ((points[number][0], can_start), (points[number][-1], can_end))
                   if flag and is_open]
        for p in at_edge:
            if max(abs(p[0]), abs(p[1])) < plan.TOWN_HALF_SIZE - EDGE_TOLERANCE:
                fail("%s is open but stops inside the town" % name(number))
        if can_end and not is_open:
            place = places.get(number)
            if not place or math.dist(place["position"], points[number][-1]) > PLACE_REACH:
                fail("%s does not end at its one-car place" % name(number))
    for a, b in LINKED:
        start, end = (a, b) if SEGMENTS[a][1] else (b, a)
        if math.dist(points[start][0], places[end]["position"]) > PLACE_REACH:
            fail("%s does not start where %s ends" % (name(start), name(end)))
    for number, others in CROSSINGS:
        for other in others:
            common = set(SEGMENTS[number][0]) & set(SEGMENTS[other][0])
            if common:
                if math.dist(points[number][-1], points[other][-1]) > 0.5:
                    fail("%s and %s do not join" % (name(number), name(other)))
            elif not lanes.polylines_cross(points[number], points[other]):
                fail("%s and %s do not cross" % (name(number), name(other)))
    for route in all_routes():
        line = [p for number in route for p in points[number]]
        for a, b, c in zip(line, line[1:], line[2:]):
            if lanes.circumradius(a, b, c) < MIN_BEND_RADIUS:
                fail("the route %s bends tighter than %g m at (%.1f, %.1f)"
                     % ("-".join("%02d" % n for n in route), MIN_BEND_RADIUS, b[0], b[1]))
                break
    if broken:
        raise GeneratorError("road network: " + "; ".join(broken))


def _strip(builder, p0, p1, left, right, z, normal=(0, 0, 1)):
    """A flat band beside the line p0-p1, from left to right of it (metres, right positive)."""
    d = ((p1[0] - p0[0]) / math.dist(p0, p1), (p1[1] - p0[1]) / math.dist(p0, p1))
    side = lanes.cw(d)
    corners = [lanes.add(p0, side, left), lanes.add(p1, side, left), lanes.add(p1, side, right),
               lanes.add(p0, side, right)]
    builder.quad([[c[0], c[1], z] for c in corners], list(normal),
                 [[c[0] / 4, c[1] / 4] for c in corners], max_edge=MAX_CELL)


def _curb(builder, p0, p1, offset):
    """The kerb's face along a pavement edge, facing the road (the side offset points away
    from)."""
    d = ((p1[0] - p0[0]) / math.dist(p0, p1), (p1[1] - p0[1]) / math.dist(p0, p1))
    side = lanes.cw(d)
    a, b = lanes.add(p0, side, offset), lanes.add(p1, side, offset)
    facing = (-side[0] * math.copysign(1, offset), -side[1] * math.copysign(1, offset))
    length = math.dist(a, b)
    builder.quad([[a[0], a[1], 0.0], [b[0], b[1], 0.0], [b[0], b[1], WALK_Z], [a[0], a[1], WALK_Z]],
                 [facing[0], facing[1], 0.0], [[0, 0], [length / 4, 0], [length / 4, 0.05],
                                               [0, 0.05]], max_edge=MAX_CELL)


def _walk_side(builder, p0, p1, side, gaps=()):
    """Pavement along one side (+1 right, -1 left) of the road p0-p1, broken where drives and
    bays cross it; gaps are (from, to) distances along p0-p1."""
    length = math.dist(p0, p1)
    d = ((p1[0] - p0[0]) / length, (p1[1] - p0[1]) / length)
    pieces, at = [], 0.0
    for begin, end in sorted(gaps):
        if begin > at:
            pieces.append((at, begin))
        at = max(at, end)
    if at < length:
        pieces.append((at, length))
    for begin, end in pieces:
        a, b = lanes.add(p0, d, begin), lanes.add(p0, d, end)
        inner, outer = side * ROAD_HALF_WIDTH, side * (ROAD_HALF_WIDTH + WALK_WIDTH)
        _strip(builder, a, b, min(inner, outer), max(inner, outer), WALK_Z)
        _curb(builder, a, b, inner)


def _junction_outline(junction):
    """The asphalt of a junction: a star-shaped ring around its centre, the corners between two
    arms rounded so that the right turns stay on the road."""
    centre = JUNCTIONS[junction]
    arms = set(ARMS[junction])
    order = ["east", "north", "west", "south"]
    ring, hw, r = [], ROAD_HALF_WIDTH, JUNCTION_RADIUS
    for i, first in enumerate(order):
        second = order[(i + 1) % 4]
        a, b = arm_direction(first), arm_direction(second)
        point = lambda s, t: (centre[0] + a[0] * s + b[0] * t, centre[1] + a[1] * s + b[1] * t)
        if first in arms and second in arms:
            for k in range(9):
                angle = math.radians(90.0 * k / 8)
                # From the first arm's side round to the second's.
                ring.append(point(r - (r - hw) * math.sin(angle), r - (r - hw) * math.cos(angle)))
        elif first in arms:
            ring += [point(r, hw), point(hw, hw)]
        elif second in arms:
            ring += [point(hw, hw), point(hw, r)]
        else:
            ring.append(point(hw, hw))
    return centre, ring


def _junction_walks(builder, junction):
    """Pavement round a junction's corners: a quarter ring where two arms meet, a straight run
    across the side without an arm."""
    centre = JUNCTIONS[junction]
    arms = set(ARMS[junction])
    order = ["east", "north", "west", "south"]
    hw, r, w = ROAD_HALF_WIDTH, JUNCTION_RADIUS, WALK_WIDTH
    for i, first in enumerate(order):
        second = order[(i + 1) % 4]
        a, b = arm_direction(first), arm_direction(second)
        point = lambda s, t: (centre[0] + a[0] * s + b[0] * t, centre[1] + a[1] * s + b[1] * t)
        if first in arms and second in arms:
            inner, outer = r - hw, r - hw - w
            steps = 8
            for k in range(steps):
                angles = [math.radians(90.0 * j / steps) for j in (k, k + 1)]
                rim = [point(r - rad * math.sin(t), r - rad * math.cos(t))
                       for rad in (inner, outer) for t in angles]
                quad = [rim[0], rim[1], rim[3], rim[2]]
                builder.quad([[p[0], p[1], WALK_Z] for p in quad], [0, 0, 1],
                             [[p[0] / 4, p[1] / 4] for p in quad])
                p0, p1 = rim[0], rim[1]
                builder.quad([[p0[0], p0[1], 0.0], [p1[0], p1[1], 0.0], [p1[0], p1[1], WALK_Z],
                              [p0[0], p0[1], WALK_Z]],
                             [centre[0] - (p0[0] + p1[0]) / 2, centre[1] - (p0[1] + p1[1]) / 2, 0],
                             [[0, 0], [0.5, 0], [0.5, 0.05], [0, 0.05]])
        elif first in arms:
            _walk_side(builder, point(r, 0), point(-hw - w, 0), 1)
        elif second in arms:
            _walk_side(builder, point(0, -hw - w), point(0, r), 1)


def car_parks():
    """Each car park: its asphalt box [x0, y0, x1, y1], the painted lines between its bays, and
    its bays as (the middle of the bay's far end, the heading in degrees of a car parked nose
    in)."""
    parks = []
    half = CAR_PARK_BAYS * BAY_WIDTH / 2
    for junction, side in CAR_PARKS:
        x, y = JUNCTIONS[junction]
        near = y + side * (ROAD_HALF_WIDTH + WALK_WIDTH)
        start, end = near + side * AISLE, near + side * (AISLE + BAY_DEPTH)
        far = end + side * 0.5
        lines = [((x - half + k * BAY_WIDTH, start), (x - half + k * BAY_WIDTH, end))
                 for k in range(CAR_PARK_BAYS + 1)]
        bays = [((x - half + (k + 0.5) * BAY_WIDTH, end), 90.0 if side > 0 else 270.0)
                for k in range(CAR_PARK_BAYS)]
        parks.append({"junction": junction,
                      "box": [x - half - 0.5, min(near, far), x + half + 0.5, max(near, far)],
                      "lines": lines, "bays": bays})
    return parks


def _draw_textures(city):
    asphalt = drawing.noisy(256, (58, 60, 66), 10, 11)
    drawing.speckle(asphalt, 260, (120, 124, 132), 12)
    city.image("Road_asphalt.png", asphalt)
    walk = drawing.noisy(256, (150, 152, 160), 8, 21)
    draw = ImageDraw.Draw(walk)
    for k in range(0, 256, 64):
        draw.line([(k, 0), (k, 255)], fill=(96, 98, 106), width=3)
        draw.line([(0, k), (255, k)], fill=(96, 98, 106), width=3)
    drawing.speckle(walk, 400, (235, 240, 250), 22, radius=2)
    city.image("Walk_paving.png", walk)
    city.image("Road_paint.png", drawing.speckle(drawing.noisy(64, (222, 224, 226), 12, 31), 40,
                                                 (170, 170, 172), 32))
    hatch = Image.new("RGB", (128, 128), (58, 60, 66))
    draw = ImageDraw.Draw(hatch)
    for k in range(-128, 256, 32):
        draw.line([(k, 128), (k + 128, 0)], fill=(214, 180, 60), width=9)
    city.image("Road_hatch.png", hatch)


def _road_pieces(places):
    """The straight road pieces: [centre line start, end, gaps in the pavement on its right,
    gaps on its left], the gaps as (from, to) distances along the piece."""
    r = JUNCTION_RADIUS
    pieces = []
    for (j0, arm0), (j1, arm1) in LINKS:
        pieces.append([lanes.add(JUNCTIONS[j0], arm_direction(arm0), r),
                       lanes.add(JUNCTIONS[j1], arm_direction(arm1), r), [], []])
    for junction, arm in EDGE_ARMS:
        a = arm_direction(arm)
        axis = 0 if abs(a[0]) > 0.5 else 1
        reach = (plan.TOWN_HALF_SIZE - JUNCTIONS[junction][axis] * a[axis]) / abs(a[axis])
        pieces.append([lanes.add(JUNCTIONS[junction], a, r), lanes.add(JUNCTIONS[junction], a,
                                                                        reach), [], []])
    for (junction, arm), length in STUBS.items():
        a = arm_direction(arm)
        pieces.append([lanes.add(JUNCTIONS[junction], a, r),
                       lanes.add(JUNCTIONS[junction], a, length + 3.0), [], []])
    # The garage drive north of the B-C road (on its left, the piece running east).
    along = places[31]["position"][0] - pieces[1][0][0]
    pieces[1][3].append((along - 6.0, along + 10.0))
    # The bus bay east of the road north of D (its right, the piece running north) and the fire
    # station's apron west of it (its left).
    along = places[46]["position"][1] - pieces[6][0][1]
    pieces[6][2].append((along - 28.0, along + BUS_BAY_BEYOND))
    along = places[48]["position"][1] - pieces[6][0][1]
    pieces[6][3].append((along - 9.0, along + 9.0))
    return pieces


def _surfaces(city, pack, places):
    _draw_textures(city)
    pieces = _road_pieces(places)
    # The lamps stand along the pieces; their light map goes with the surfaces' materials.
    light.plan_lights(city, pieces, JUNCTIONS, pieces[2][:2])
    textured_material(pack, "Road_asphalt", "Road_asphalt.png")
    textured_material(pack, "Walk_paving", "Walk_paving.png")
    textured_material(pack, "Road_paint", "Road_paint.png")
    textured_material(pack, "Road_hatch", "Road_hatch.png")
    hw, r = ROAD_HALF_WIDTH, JUNCTION_RADIUS
    road, walk, paint, crosswalks, hatch = (MeshBuilder(), MeshBuilder(), MeshBuilder(),
                                            MeshBuilder(), MeshBuilder())
    for p0, p1, right_gaps, left_gaps in pieces:
        _strip(road, p0, p1, -hw, hw, ROAD_Z)
        _walk_side(walk, p0, p1, 1, right_gaps)
        _walk_side(walk, p0, p1, -1, left_gaps)
        # Centre dashes, clear of the crosswalks at both ends.
        length = math.dist(p0, p1)
        d = ((p1[0] - p0[0]) / length, (p1[1] - p0[1]) / length)
        at = 8.0
        while at + 3.0 < length - 8.0:
            _strip(paint, lanes.add(p0, d, at), lanes.add(p0, d, at + 3.0), -0.08, 0.08, MARK_Z)
            at += 9.0
    for junction in JUNCTIONS:
        centre, ring = _junction_outline(junction)
        road.fan([centre[0], centre[1], ROAD_Z], [[p[0], p[1], ROAD_Z] for p in ring], [0, 0, 1])
        _junction_walks(walk, junction)
    # Drives and bays off the lanes.
    garage = places[31]["position"]
    road.quad([[garage[0] - 5, 3.0, ROAD_Z], [garage[0] + 9, 3.0, ROAD_Z],
               [garage[0] + 4, garage[1] + 2, ROAD_Z], [garage[0] - 4, garage[1] + 2, ROAD_Z]],
              [0, 0, 1])
    x0 = JUNCTIONS["D"][0] + hw
    bay = (x0 - 0.5, JUNCTIONS["D"][1] + FORK_BUS - 2.0, x0 + 3.5, places[46]["position"][1]
           + BUS_BAY_BEYOND)
    road.quad([[bay[0], bay[1], ROAD_Z], [bay[2], bay[1] + 12, ROAD_Z], [bay[2], bay[3] - 8,
              ROAD_Z], [bay[0], bay[3], ROAD_Z]], [0, 0, 1])
    _walk_side(walk, (bay[2] - hw, bay[1] + 12), (bay[2] - hw, bay[3] - 8), 1)
    fire = places[48]["position"]
    apron = (fire[0] - 1.0, fire[1] - 8.0, JUNCTIONS["D"][0] - hw + 0.5, fire[1] + 8.0)
    road.quad([[apron[0], apron[1], ROAD_Z], [apron[2], apron[1], ROAD_Z],
               [apron[2], apron[3], ROAD_Z], [apron[0], apron[3], ROAD_Z]], [0, 0, 1])
    for park in car_parks():
        x0, y0, x1, y1 = park["box"]
        corners = [[x0, y0, ROAD_Z], [x1, y0, ROAD_Z], [x1, y1, ROAD_Z], [x0, y1, ROAD_Z]]
        road.quad(corners, [0, 0, 1], [[c[0] / 4, c[1] / 4] for c in corners],
                  max_edge=MAX_CELL)
        # The bays' lines go with the zebras, among the ground the car shadows fall on.
        for line in park["lines"]:
            _strip(crosswalks, line[0], line[1], -0.06, 0.06, MARK_Z)
    # Keep-clear hatching in front of the fire station and at the head of the bus bay.
    for x_low, y_low, x_high, y_high in [(apron[0] + 1, apron[1] + 1, apron[2] - 5, apron[3] - 1),
                                         (bay[0] + 0.5, bay[3] - 7, bay[2] - 0.2, bay[3] - 1)]:
        corners = [[x_low, y_low, MARK_Z], [x_high, y_low, MARK_Z], [x_high, y_high, MARK_Z],
                   [x_low, y_high, MARK_Z]]
        hatch.quad(corners, [0, 0, 1], [[c[0] / 3, c[1] / 3] for c in corners])
    # Zebra crossings over every arm just outside its junction, and the lines people walk.
    walker_lines = []
    for junction, arms in ARMS.items():
        for arm in arms:
            a = arm_direction(arm)
            start = lanes.add(JUNCTIONS[junction], a, r + 0.5)
            end = lanes.add(JUNCTIONS[junction], a, r + 4.5)
            offset = -hw + 0.5
            while offset + 0.5 <= hw - 0.4:
                _strip(crosswalks, start, end, offset, offset + 0.5, MARK_Z)
                offset += 1.0
            middle = lanes.add(JUNCTIONS[junction], a, r + 2.5)
            side = lanes.cw(a)
            walker_lines.append([lanes.add(middle, side, -hw - 1.5),
                                 lanes.add(middle, side, hw + 1.5)])
    pack.object({"name": "Road_01", "meshes": [road.mesh("Road_asphalt")]})
    pack.object({"name": "Walk_path_01", "meshes": [walk.mesh("Walk_paving")]})
    pack.object({"name": "Road_crosswalk_01", "meshes": [crosswalks.mesh("Road_paint")]})
    pack.object({"name": "Hatch_01", "meshes": [hatch.mesh("Road_hatch")]})
    pack.object({"name": "Road_line_01", "meshes": [paint.mesh("Road_paint")]})
    city.landmarks["crosswalks"] = walker_lines
    city.landmarks["car_parks"] = car_parks()
    city.landmarks["roads"] = [[p0, p1] for p0, p1, _, _ in pieces]


def build(city):
    pack = city.pack(PACK, ABOUT)
    dense, places = lane_layout()
    points = {number: lanes.resample(path, POINT_SPACING) for number, path in dense.items()}
    check_network(points, places)
    for number in sorted(points):
        digits = len(str(len(points[number])))
        for index, (x, y) in enumerate(points[number], start=1):
            pack.object({"name": "Instance%0*d#%s" % (max(3, digits), index, name(number)),
                         "position": [round(x, 4), round(y, 4), ROAD_Z]})
    _surfaces(city, pack, places)
    city.landmarks["main_crossings"] = [JUNCTIONS["C"], JUNCTIONS["D"]]
    city.landmarks["junctions"] = dict(JUNCTIONS)
    city.landmarks["car_places"] = {name(number): {"kind": place["kind"],
                                                   "position": list(place["position"]),
                                                   "facing": place["facing"]}
                                    for number, place in places.items()
                                    if not SEGMENTS[number][1]}
    city.landmarks["lane_points"] = {name(number): p for number, p in points.items()}
