# The props that move without a script: the clock tower's hands, the lift barrier by a car
# route, the store doors on a walk, the rotors, and the yachts' dummies on the river.
#
# - A clock tower north of the first main crossing, its face towards the crossing. Each hand turns
#   about its own X axis from its rest pose, so a hand's X axis points into the face (clockwise
#   seen from before it) and its mesh points up (twelve o'clock) along its Z axis.
# - "Lift_Barrier_01" at the entry of the car park north of the first crossing, its pivot so near
#   the westbound lane that a car's front axle passes within the barrier's check radius; it
#   rises over key frames 0-19 and falls over 19-39.
# - Two stores on the pedestrians' northern building line (the units' pack lays its sidewalks
#   south of the crossing), each with a pair of sliding leaves "Store_slide_door_0N_01/_02"
#   (frames 0-19 apart, 19-39 back) where the walkers pass between the doors of that line, and a
#   barber's pole "Barbershop_rotor_01" by the first.
# - A helicopter on the helipad with its rotors "Heliport_rotor_01" (main) and "_02" (tail); a
#   fair by the river with "Carousel_rotation_01_export", "Ferris_wheel_rotation" and its cabs
#   "Ferris_wheel_cab_rotation_NN", which turn back against the wheel and so hang. Everything
#   that spins turns about its own Z axis.
# - "Dummy_Yacht01" and "_02" on the river with their hulls and cabins as children.
import math

from PIL import Image, ImageDraw

from . import plan, roads
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
KEY_RATE = 30
# Frames 19 and 39 at the pack's 30 frames a second, in whole milliseconds.
OPEN_MS, CLOSED_MS = 19 * 1000 // 30, 39 * 1000 // 30

# The clock tower: its footprint's centre, size and height; the face on its south side.
TOWER = (0.0, 30.0)
TOWER_HALF, TOWER_HEIGHT = 3.0, 24.0
CLOCK_Z, FACE_RADIUS = 19.0, 2.4
HOUR_LENGTH, MINUTE_LENGTH = 1.35, 2.05

# The barrier's pivot at the car park's entry on the pavement, its arm across the entry.
BARRIER_PIVOT = (-9.0, 6.0, 0.9)
BARRIER_ARM = 4.0
BARRIER_UP_DEGREES = 80.0

# The stores on the units' northern building line; the walkers pass 1.2 m before it.
BUILDING_LINE_Y = -14.0
STORE_X = [-6.25, 6.25]
LEAF_WIDTH, LEAF_HEIGHT, FLOOR_Z = 0.9, 2.25, 0.15
STORE_HALF, STORE_DEPTH, STORE_HEIGHT = 2.2, 4.3, 3.6

# The fair on the park between the south road and the waterfall, north of the river.
WHEEL = (70.0, -100.0)
WHEEL_RADIUS, WHEEL_AXLE_Z, CABS = 9.0, 11.0, 8
CAROUSEL = (92.0, -78.0)

YACHTS = [("Dummy_Yacht01", (40.0, -149.0), 15.0), ("Dummy_Yacht02", (-95.0, -146.0), 200.0)]


def _r(values):
    return [round(v, 4) + 0.0 for v in values]


def _draw(city):
    face = Image.new("RGB", (128, 128), (238, 230, 205))
    draw = ImageDraw.Draw(face)
    draw.ellipse([1, 1, 126, 126], outline=(60, 50, 40), width=5)
    for hour in range(12):
        a = math.radians(hour * 30)
        x, y = 64 + 54 * math.sin(a), 64 - 54 * math.cos(a)
        draw.ellipse([x - 3, y - 3, x + 3, y + 3], fill=(60, 50, 40))
    city.image("Clock_face.png", face)
    blade = Image.new("RGB", (64, 8), (225, 225, 215))
    ImageDraw.Draw(blade).rectangle([0, 0, 7, 7], fill=(250, 200, 40))
    ImageDraw.Draw(blade).rectangle([56, 0, 63, 7], fill=(250, 200, 40))
    city.image("Rotor_blade.png", blade)
    pole = Image.new("RGB", (32, 64), (245, 245, 245))
    draw = ImageDraw.Draw(pole)
    for k in range(-4, 8):
        draw.polygon([(0, k * 16), (32, k * 16 + 16), (32, k * 16 + 22), (0, k * 16 + 6)],
                     fill=(200, 30, 40))
        draw.polygon([(0, k * 16 + 8), (32, k * 16 + 24), (32, k * 16 + 28), (0, k * 16 + 12)],
                     fill=(40, 60, 190))
    city.image("Barber_pole.png", pole)
    city.image("Fair_lights.png", Image.new("RGB", (8, 8), (255, 214, 120)))
    city.image("Store_inside.png", Image.new("RGB", (8, 8), (250, 226, 170)))


def _materials(pack):
    textured_material(pack, "Clock_face", "Clock_face.png", "Glow_light.png")
    colour_material(pack, "Clock_hand", [0.04, 0.04, 0.05, 1])
    textured_material(pack, "Clock_tower_stone", "Bridge_stone.png")
    colour_material(pack, "Barrier_post", [0.35, 0.35, 0.38, 1])
    textured_material(pack, "Barrier_arm", "Rotor_blade.png", "Glow_light.png")
    textured_material(pack, "Store_wall", "Facade_02.png")
    textured_material(pack, "Store_inside", "Store_inside.png", "Glow_light.png")
    colour_material(pack, "Store_door", [0.55, 0.62, 0.68, 1], specular=[0.4, 0.4, 0.4, 1],
                    power=30.0)
    textured_material(pack, "Barber_pole", "Barber_pole.png", "Glow_light.png")
    colour_material(pack, "Helicopter_paint", [0.7, 0.12, 0.1, 1])
    textured_material(pack, "Rotor_blade", "Rotor_blade.png", "Glow_light.png")
    textured_material(pack, "Fair_lights", "Fair_lights.png", "Glow_light.png", twoSided=True)
    colour_material(pack, "Fair_steel", [0.5, 0.5, 0.55, 1], twoSided=True)
    colour_material(pack, "Carousel_paint", [0.75, 0.2, 0.35, 1])
    colour_material(pack, "Yacht_hull", [0.9, 0.9, 0.92, 1])
    colour_material(pack, "Yacht_deck", [0.55, 0.4, 0.25, 1])


def _box(material, low, high, **options):
    builder = MeshBuilder()
    builder.box(low, high, **options)
    return builder.mesh(material)


# --- The clock tower ---------------------------------------------------------------------------

def _face(cx, y, cz):
    """The face: a disc facing -y (towards the crossing), textured across its square."""
    builder = MeshBuilder()
    normal = [0, -1, 0]

    def vertex(x, z):
        u = (x - cx) / (2 * FACE_RADIUS) + 0.5
        v = 0.5 - (z - cz) / (2 * FACE_RADIUS)
        return builder.vertex([x, y, z], normal, [u, v])

    middle = vertex(cx, cz)
    ring = [vertex(cx + FACE_RADIUS * math.sin(2 * math.pi * k / 32),
                   cz + FACE_RADIUS * math.cos(2 * math.pi * k / 32)) for k in range(32)]
    for k in range(32):
        builder.triangle(middle, ring[k], ring[(k + 1) % 32])
    return builder.mesh("Clock_face")


def _hand(name, position, length, width, depth):
    """A hand pointing up its Z axis from the axle at its origin; its X axis points into the
    face, so that turning about X goes clockwise seen from before the face."""
    mesh = _box("Clock_hand", [-depth, -width / 2, -0.25], [0.0, width / 2, length], bottom=True)
    return {"name": name, "position": _r(position), "rotation": [0.0, 0.0, 90.0],
            "meshes": [mesh]}


def clock_tower(city, pack):
    x, y = TOWER
    body = _box("Clock_tower_stone", [-TOWER_HALF, -TOWER_HALF, 0],
                [TOWER_HALF, TOWER_HALF, TOWER_HEIGHT], uv_scale=(3.0, 3.0))
    face_y = y - TOWER_HALF - 0.05
    pack.object({"name": "Clock_tower_01", "position": [x, y, plan.GROUND_Z], "meshes": [body]})
    pack.object({"name": "Clock_face_01", "meshes": [_face(x, face_y, CLOCK_Z)]})
    pack.object(_hand("Clock_Arrow_hour_01", [x, face_y - 0.06, CLOCK_Z], HOUR_LENGTH, 0.22, 0.05))
    pack.object(_hand("Clock_Arrow_min_01", [x, face_y - 0.13, CLOCK_Z], MINUTE_LENGTH, 0.13,
                      0.05))
    city.landmarks["clock_tower"] = {"clock": [x, round(face_y, 4), CLOCK_Z],
                                     "face_normal": [0.0, -1.0, 0.0]}
    city.landmarks["view_clock"] = {"eye": [x, face_y - 9.0, CLOCK_Z],
                                    "target": [x, round(face_y, 4), CLOCK_Z]}


# --- The lift barrier --------------------------------------------------------------------------

def _swing_keys(position, rest, moved, axis):
    """Key frames 0 (rest), 19 (moved) and 39 (rest) of a turn about one axis, resampled to the
    pack's 30 frames a second."""
    keys = []
    for time, angle in ((0, rest), (OPEN_MS, moved), (CLOSED_MS, rest)):
        rotation = [0.0, 0.0, 0.0]
        rotation[axis] = angle
        keys.append({"time": time, "position": _r(position), "rotation": rotation})
    return keys


def lift_barrier(city, pack):
    x, y, z = BARRIER_PIVOT
    pack.object({"name": "Lift_Barrier_post_01", "position": [x, y, roads.WALK_Z],
                 "meshes": [_box("Barrier_post", [-0.2, -0.2, 0], [0.2, 0.2, z + 0.25])]})
    # The arm runs along its X axis from the pivot; turned about -Y it rises.
    arm = _box("Barrier_arm", [0.0, -0.06, -0.06], [BARRIER_ARM, 0.06, 0.06], bottom=True)
    pack.object({"name": "Lift_Barrier_01", "keyFrames": _swing_keys([x, y, z], 0.0,
                                                                      -BARRIER_UP_DEGREES, 1),
                 "keyFrameRate": KEY_RATE, "meshes": [arm]})
    city.landmarks["lift_barrier"] = {"pivot": list(BARRIER_PIVOT)}
    city.landmarks["view_barrier"] = {"eye": [x + 4.0, y - 15.0, 4.0], "target": [x + 2.0, y, 1.2]}


# --- The stores --------------------------------------------------------------------------------

def _slide_keys(x, y, shift):
    keys = []
    for time, offset in ((0, 0.0), (OPEN_MS, shift), (CLOSED_MS, 0.0)):
        keys.append({"time": time, "position": _r([x + offset, y, FLOOR_Z])})
    return keys


def stores(city, pack):
    front = BUILDING_LINE_Y + 0.1
    leaf_y = BUILDING_LINE_Y - 0.03
    for number, cx in enumerate(STORE_X, start=1):
        body = MeshBuilder()
        body.box([cx - STORE_HALF, front, 0], [cx + STORE_HALF, front + STORE_DEPTH, STORE_HEIGHT],
                 (3.0, 3.2))
        inside = MeshBuilder()
        inside.quad([[cx - LEAF_WIDTH, front - 0.02, FLOOR_Z], [cx + LEAF_WIDTH, front - 0.02, FLOOR_Z],
                     [cx + LEAF_WIDTH, front - 0.02, FLOOR_Z + LEAF_HEIGHT],
                     [cx - LEAF_WIDTH, front - 0.02, FLOOR_Z + LEAF_HEIGHT]], [0, -1, 0],
                    [[0, 1], [1, 1], [1, 0], [0, 0]])
        pack.object({"name": "Store_%02d" % number,
                     "meshes": [body.mesh("Store_wall"), inside.mesh("Store_inside")]})
        for leaf, side in ((1, -1), (2, 1)):
            mesh = _box("Store_door", [-LEAF_WIDTH / 2, -0.025, 0], [LEAF_WIDTH / 2, 0.025,
                                                                    LEAF_HEIGHT])
            pack.object({"name": "Store_slide_door_%02d_%02d" % (number, leaf),
                         "keyFrames": _slide_keys(cx + side * LEAF_WIDTH / 2, leaf_y,
                                                  side * LEAF_WIDTH),
                         "keyFrameRate": KEY_RATE, "meshes": [mesh]})
    # The barber's pole beside the first store's door.
    pole = MeshBuilder()
    sides = 8
    for k in range(sides):
        a0, a1 = 2 * math.pi * k / sides, 2 * math.pi * (k + 1) / sides
        corners = [[0.12 * math.cos(a0), 0.12 * math.sin(a0), 0.0],
                   [0.12 * math.cos(a1), 0.12 * math.sin(a1), 0.0],
                   [0.12 * math.cos(a1), 0.12 * math.sin(a1), 1.0],
                   [0.12 * math.cos(a0), 0.12 * math.sin(a0), 1.0]]
        middle = (a0 + a1) / 2
        pole.quad(corners, [math.cos(middle), math.sin(middle), 0],
                  [[k / sides, 1], [(k + 1) / sides, 1], [(k + 1) / sides, 0], [k / sides, 0]])
    pack.object({"name": "Barbershop_rotor_01",
                 "position": [STORE_X[0] + 1.6, BUILDING_LINE_Y - 0.2, 1.3],
                 "meshes": [pole.mesh("Barber_pole")]})
    city.landmarks["store_doors"] = [[cx, leaf_y, FLOOR_Z] for cx in STORE_X]
    city.landmarks["view_store_doors"] = {"eye": [0.0, BUILDING_LINE_Y - 11.0, 3.0],
                                          "target": [0.0, BUILDING_LINE_Y, 1.3]}


# --- The rotors --------------------------------------------------------------------------------

def helicopter(city, pack):
    x0, y0, x1, y1, height = max(city.landmarks["buildings"], key=lambda b: b[4])
    cx, cy, z = (x0 + x1) / 2, (y0 + y1) / 2, height + 0.15
    body = MeshBuilder()
    body.box([-2.4, -1.0, 0.5], [1.6, 1.0, 2.3], bottom=True)
    body.box([1.6, -0.25, 1.5], [6.4, 0.25, 2.0], bottom=True)
    body.box([-2.0, -1.2, 0.0], [1.2, -1.0, 0.15])
    body.box([-2.0, 1.0, 0.0], [1.2, 1.2, 0.15])
    pack.object({"name": "Helicopter_01", "position": _r([cx, cy, z]),
                 "meshes": [body.mesh("Helicopter_paint")]})
    main = _box("Rotor_blade", [-5.0, -0.18, -0.04], [5.0, 0.18, 0.04], bottom=True)
    pack.object({"name": "Heliport_rotor_01", "position": _r([cx - 0.4, cy, z + 2.6]),
                 "meshes": [main]})
    # The tail rotor's Z axis points across the tail.
    tail = _box("Rotor_blade", [-0.9, -0.1, -0.03], [0.9, 0.1, 0.03], bottom=True)
    pack.object({"name": "Heliport_rotor_02", "position": _r([cx + 6.2, cy + 0.35, z + 1.9]),
                 "rotation": [90.0, 0.0, 0.0], "meshes": [tail]})
    city.landmarks["rotor"] = {"centre": _r([cx - 0.4, cy, z + 2.6]), "radius": 5.0}
    city.landmarks["view_rotors"] = {"eye": _r([cx - 8.0, cy - 8.0, z + 8.0]),
                                     "target": _r([cx - 0.4, cy, z + 2.6])}


def ferris_wheel(pack):
    x, y = WHEEL
    # The wheel's Z axis is its axle, along y; its spokes and rim lie in its X-Y plane.
    wheel = MeshBuilder()
    lights = MeshBuilder()
    for k in range(16):
        a = 2 * math.pi * k / 16
        c, s = math.cos(a), math.sin(a)
        wheel.quad([[-0.08 * s, 0.08 * c, 0.0], [0.08 * s, -0.08 * c, 0.0],
                    [WHEEL_RADIUS * c + 0.08 * s, WHEEL_RADIUS * s - 0.08 * c, 0.0],
                    [WHEEL_RADIUS * c - 0.08 * s, WHEEL_RADIUS * s + 0.08 * c, 0.0]], [0, 0, -1])
        b = 2 * math.pi * (k + 1) / 16
        p, q = [WHEEL_RADIUS * c, WHEEL_RADIUS * s], [WHEEL_RADIUS * math.cos(b),
                                                     WHEEL_RADIUS * math.sin(b)]
        out = [math.cos((a + b) / 2), math.sin((a + b) / 2)]
        lights.quad([[p[0], p[1], 0.0], [q[0], q[1], 0.0],
                     [q[0] + 0.25 * out[0], q[1] + 0.25 * out[1], 0.0],
                     [p[0] + 0.25 * out[0], p[1] + 0.25 * out[1], 0.0]], [0, 0, -1])
    cabs = []
    for n in range(CABS):
        a = 2 * math.pi * n / CABS
        cabs.append({"name": "Ferris_wheel_cab_rotation_%02d" % (n + 1),
                     "position": _r([WHEEL_RADIUS * math.cos(a), WHEEL_RADIUS * math.sin(a), 0.0]),
                     "meshes": [_box("Carousel_paint", [-0.7, -1.9, -0.6], [0.7, -0.4, 0.6],
                                     bottom=True)]})
    pack.object({"name": "Ferris_wheel_rotation", "position": [x, y, WHEEL_AXLE_Z],
                 "rotation": [90.0, 0.0, 0.0],
                 "meshes": [wheel.mesh("Fair_steel"), lights.mesh("Fair_lights")],
                 "children": cabs})
    stand = MeshBuilder()
    for side in (-1.2, 1.2):
        for dx in (-4.0, 4.0):
            stand.box([x + dx - 0.15 + (0 if dx < 0 else 0), y + side - 0.15, 0],
                      [x + dx + 0.15, y + side + 0.15, 0.4])
        stand.box([x - 0.2, y + side - 0.2, 0], [x + 0.2, y + side + 0.2, WHEEL_AXLE_Z])
    pack.object({"name": "Ferris_wheel_stand_01", "meshes": [stand.mesh("Fair_steel")]})


def carousel(pack):
    x, y = CAROUSEL
    floor = MeshBuilder()
    ring = [[5.0 * math.cos(2 * math.pi * k / 24), 5.0 * math.sin(2 * math.pi * k / 24), 0.5]
            for k in range(24)]
    floor.fan([0.0, 0.0, 0.5], ring, [0, 0, 1])
    roof = MeshBuilder()
    roof.fan([0.0, 0.0, 4.2], [[p[0], p[1], 3.4] for p in ring], [0, 0, 1])
    horses = MeshBuilder()
    for k in range(6):
        a = 2 * math.pi * k / 6
        hx, hy = 3.8 * math.cos(a), 3.8 * math.sin(a)
        horses.box([hx - 0.3, hy - 0.3, 1.1], [hx + 0.3, hy + 0.3, 1.7], bottom=True)
        horses.box([hx - 0.04, hy - 0.04, 0.5], [hx + 0.04, hy + 0.04, 3.4])
    pack.object({"name": "Carousel_rotation_01_export", "position": [x, y, plan.GROUND_Z],
                 "meshes": [floor.mesh("Carousel_paint"), roof.mesh("Fair_lights"),
                            horses.mesh("Fair_steel")]})


# --- The yachts --------------------------------------------------------------------------------

def yachts(city, pack):
    placed = []
    for number, (name, (x, y), heading) in enumerate(YACHTS, start=1):
        hull = MeshBuilder()
        hull.box([-4.0, -1.3, -0.6], [4.0, 1.3, 0.5], bottom=True)
        hull.box([4.0, -0.6, -0.3], [5.2, 0.6, 0.5])
        cabin = MeshBuilder()
        cabin.box([-2.6, -0.9, 0.5], [1.2, 0.9, 1.6])
        pack.object({"name": name, "position": [x, y, plan.WATER_Z],
                     "rotation": [0.0, 0.0, heading],
                     "children": [{"name": "Yacht_hull_%02d" % number,
                                   "meshes": [hull.mesh("Yacht_hull")]},
                                  {"name": "Yacht_cabin_%02d" % number,
                                   "meshes": [cabin.mesh("Yacht_deck")]}]})
        placed.append({"name": name, "position": [x, y, plan.WATER_Z], "heading": heading})
    city.landmarks["yachts"] = placed


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    _materials(pack)
    clock_tower(city, pack)
    lift_barrier(city, pack)
    stores(city, pack)
    helicopter(city, pack)
    ferris_wheel(pack)
    carousel(pack)
    yachts(city, pack)
