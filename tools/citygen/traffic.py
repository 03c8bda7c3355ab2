# The traffic's content. Vehicles.SSS holds the car models, each a tree under its front axle
# "M_FA" (x forward, z up, at the road under the axle): the body "M" (y forward, x across) with
# its glass, lamps, blob shadow, headlight beam and halo billboards, the rear axle "M_RA" one
# wheelbase behind, and the wheels "M_wheel_FL" .. "_RR" (x forward, y up, z the axle). The
# models stand out of sight under the town: the city hides them and drives clones. In the town
# pack: the parked cars' places (mesh-less markers whose x axis is the car's forward), the
# walker lanes of the four crosswalks, and the traffic and pedestrian lights at crossing C.
import math

from PIL import Image, ImageDraw

from . import cards, drawing, lanes, roads
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "Vehicles.SSS"
TOWN = "CopperGlen.SSS"
ABOUT = ("The city's vehicles: car models under their front axles, out of the town's sight; "
         "the city clones them.")
MODEL_Z = -50.0

# Side outlines of the bodies run from the rear (y < 0) to the front (y > 0) in the body's own
# frame, whose origin is on the ground halfway between the axles. Lengths in metres.
SHAPES = {
    "sedan": {"front": 0.85, "wheelbase": 2.7, "rear": 0.95, "width": 1.8, "wheel": 0.32,
              "tyre": 0.22, "head": 0.56, "tail": 0.6},
    "pickup": {"front": 0.9, "wheelbase": 3.1, "rear": 1.0, "width": 1.9, "wheel": 0.36,
               "tyre": 0.24, "head": 0.72, "tail": 0.78},
    "bus": {"front": 2.2, "wheelbase": 5.6, "rear": 2.7, "width": 2.5, "wheel": 0.5,
            "tyre": 0.3, "head": 0.68, "tail": 0.82},
    "fire truck": {"front": 1.2, "wheelbase": 3.8, "rear": 1.6, "width": 2.2, "wheel": 0.46,
                   "tyre": 0.3, "head": 0.92, "tail": 1.0},
}
# Model name: (shape, paint).
MODELS = {
    "Sedan_01": ("sedan", "red"), "Sedan_02": ("sedan", "blue"), "Sedan_03": ("sedan", "silver"),
    "Pickup_01": ("pickup", "green"), "Pickup_02": ("pickup", "charcoal"),
    "Police_01": ("police", "police"), "Bus_01_static": ("bus", "yellow"),
    "Pickup_03_02": ("fire truck", "red"),
}
PAINTS = {"red": (176, 28, 26), "blue": (30, 64, 150), "silver": (172, 176, 182),
          "green": (34, 96, 52), "charcoal": (58, 60, 66), "yellow": (226, 172, 30),
          "police": (232, 234, 238)}
# Texture v runs down the body's height, 0 at this height and 1 at the ground.
PAINT_HEIGHT = 3.2

# The general kind's widest front overhang, and the gap left before a bay's end.
PARKED_FRONT = 0.9
BAY_STOP = 0.4
# Where the police park: the first bay of each car park. The other bays make the general
# groups, one a car park.
POLICE_BAY = 0
# The parked buses stand in a row in the bus stop's bay, their front axles this far along the
# lane from the stop; the fire engines stand before the station's two doors, nose out.
BUS_PLACES = (15.5, 3.5, -8.5)
BUS_LANE_X = roads.JUNCTIONS["D"][0] + roads.ROAD_HALF_WIDTH + 1.5  # the middle of the bay
FIRE_PLACES = (-4.5, 4.5)  # across the station's front, from its middle
FIRE_OUT = 4.4  # from the door spot to the engine's front axle

# The crosswalks the car system looks for, in its order: (junction, arm). The first two are the
# traffic light's, at crossing C.
CROSSWALKS = [("C", "west"), ("C", "east"), ("D", "west"), ("D", "east")]
# The walker lanes cross the zebra's outer part, where the straight lanes of the road run (the
# lanes in the junction begin a join's gap nearer), so that each lane crosses the cars' lanes.
LANE_STARTS = roads.JUNCTION_RADIUS + roads.JOIN_GAP + 0.15
LANE_STEP, LANES = 0.7, 4
KERB_STEP = 0.5  # lane ends stand that far onto the pavement
POLE_SET = 0.6  # poles stand that far onto the pavement
LAMP_RADIUS = 0.14
LIGHT_CROSSWALKS = 2


def _draw(city):
    for number, (paint, colour) in enumerate(PAINTS.items()):
        image = drawing.noisy(64, colour, 5, 301 + number)
        if paint == "police":
            # A dark band along the sides at door-handle height.
            draw = ImageDraw.Draw(image)
            top = int((1 - 0.66 / PAINT_HEIGHT) * 64)
            draw.rectangle([0, top, 63, top + 2], fill=(24, 40, 96))
        city.image("Car_paint_%s.png" % paint, image)
    wheel = Image.new("RGB", (64, 64), (22, 22, 24))
    draw = ImageDraw.Draw(wheel)
    draw.ellipse([13, 13, 50, 50], fill=(150, 152, 158))
    draw.ellipse([20, 20, 43, 43], fill=(90, 92, 98))
    for angle in range(0, 360, 72):
        a = math.radians(angle)
        draw.line([(31.5, 31.5), (31.5 + 18 * math.cos(a), 31.5 + 18 * math.sin(a))],
                  fill=(186, 188, 194), width=4)
    draw.ellipse([28, 28, 35, 35], fill=(60, 60, 64))
    city.image("Car_wheel.png", wheel)
    city.image("Car_shadow.png", _radial(64, lambda r: max(0.0, 1 - r) ** 1.5))
    beam = Image.new("RGBA", (64, 64))
    pixels = []
    for y in range(64):
        for x in range(64):
            along = y / 63.0  # 0 at the far end, 1 at the lamps
            across = abs(x - 31.5) / 31.5
            level = along ** 1.5 * max(0.0, 1 - across ** 2)
            pixels.append((255, 244, 214, int(round(255 * level))))
    beam.putdata(pixels)
    city.image("Car_beam.png", beam)
    city.image("Car_halo.png", cards.halo_texture())


def _radial(size, falloff):
    """A white-to-black radial blob whose alpha is its brightness."""
    image = Image.new("RGBA", (size, size))
    half = (size - 1) / 2.0
    pixels = []
    for y in range(size):
        for x in range(size):
            level = int(round(255 * falloff(math.hypot(x - half, y - half) / half)))
            pixels.append((level, level, level, level))
    image.putdata(pixels)
    return image


def _materials(pack):
    for paint in PAINTS:
        textured_material(pack, "Car_paint_" + paint, "Car_paint_%s.png" % paint)
    colour_material(pack, "Car_glass", [0.06, 0.08, 0.1, 1], specular=[0.6, 0.6, 0.6, 1],
                    power=40)
    colour_material(pack, "Car_trim", [0.1, 0.1, 0.11, 1])
    colour_material(pack, "Car_metal", [0.62, 0.64, 0.68, 1])
    textured_material(pack, "Car_wheel", "Car_wheel.png")
    colour_material(pack, "Car_lamp_head", [1, 0.96, 0.86, 1], emissive=[0.9, 0.86, 0.74, 1])
    colour_material(pack, "Car_lamp_tail", [0.9, 0.08, 0.06, 1], emissive=[0.7, 0.05, 0.03, 1])
    colour_material(pack, "Car_lamp_blue", [0.15, 0.3, 1, 1], emissive=[0.1, 0.2, 0.8, 1])
    textured_material(pack, "Car_shadow", "Car_shadow.png", colour=[0, 0, 0, 1])
    textured_material(pack, "Car_beam", "Car_beam.png", colour=[1, 0.95, 0.82, 1])
    textured_material(pack, "Car_halo_front", "Car_halo.png", colour=[1, 0.95, 0.85, 1])
    textured_material(pack, "Car_halo_back", "Car_halo.png", colour=[1, 0.16, 0.1, 1])


def _prism(profile, x0, x1, sides, edges):
    """A solid between the planes x = x0 and x = x1 whose outline in (y, z) is the convex
    polygon profile: its two flat sides go to the builder sides, the face over each edge of the
    outline (from point i to point i + 1) to edges[i], or nowhere when that is None."""
    cy = sum(p[0] for p in profile) / len(profile)
    cz = sum(p[1] for p in profile) / len(profile)
    for x, normal in ((x0, -1.0), (x1, 1.0)):
        middle = sides.vertex([x, cy, cz], [normal, 0, 0], _paint_uv(cy, cz))
        ring = [sides.vertex([x, y, z], [normal, 0, 0], _paint_uv(y, z)) for y, z in profile]
        for i in range(len(ring)):
            sides.triangle(middle, ring[i], ring[(i + 1) % len(ring)])
    for i, builder in enumerate(edges):
        if builder is None:
            continue
        (ya, za), (yb, zb) = profile[i], profile[(i + 1) % len(profile)]
        ny, nz = zb - za, ya - yb
        if ny * ((ya + yb) / 2 - cy) + nz * ((za + zb) / 2 - cz) < 0:
            ny, nz = -ny, -nz
        length = math.hypot(ny, nz)
        corners = [[x0, ya, za], [x1, ya, za], [x1, yb, zb], [x0, yb, zb]]
        builder.quad(corners, [0, ny / length, nz / length],
                     [_paint_uv(x0, za), _paint_uv(x1, za), _paint_uv(x1, zb),
                      _paint_uv(x0, zb)])


def _paint_uv(across, z):
    return [across / 5.0, 1 - z / PAINT_HEIGHT]


def _box(builder, low, high):
    builder.box(low, high, (PAINT_HEIGHT, PAINT_HEIGHT), bottom=True)


def _side_window(builder, x, y0, y1, z0, z1):
    """A window pane on the side x (its sign the side it faces)."""
    normal = [math.copysign(1.0, x), 0, 0]
    builder.quad([[x, y0, z0], [x, y1, z0], [x, y1, z1], [x, y0, z1]], normal)


def _end_window(builder, y, x0, x1, z0, z1, facing):
    builder.quad([[x0, y, z0], [x1, y, z0], [x1, y, z1], [x0, y, z1]], [0, facing, 0])


class Body:
    """The parts of one body, in the body's frame, each a mesh builder of its material."""

    def __init__(self, shape):
        self.shape = shape
        self.half = shape["width"] / 2
        self.front = shape["wheelbase"] / 2 + shape["front"]
        self.rear = -(shape["wheelbase"] / 2 + shape["rear"])
        self.paint, self.trim, self.metal = MeshBuilder(), MeshBuilder(), MeshBuilder()
        self.glass, self.heads, self.tails, self.blue = (MeshBuilder(), MeshBuilder(),
                                                         MeshBuilder(), MeshBuilder())

    def lamps(self, inset, size):
        """Head lamps on the front face and tail lamps on the rear face, at the shape's
        heights."""
        h, t = self.shape["head"], self.shape["tail"]
        for side in (-1, 1):
            x0, x1 = sorted((side * (self.half - inset), side * (self.half - inset - size)))
            _box(self.heads, [x0, self.front - 0.02, h - 0.06], [x1, self.front + 0.03, h + 0.06])
            _box(self.tails, [x0, self.rear - 0.03, t - 0.06], [x1, self.rear + 0.02, t + 0.06])

    def bumpers(self, low, high):
        _box(self.trim, [-self.half - 0.02, self.front - 0.05, low],
             [self.half + 0.02, self.front + 0.08, high])
        _box(self.trim, [-self.half - 0.02, self.rear - 0.08, low],
             [self.half + 0.02, self.rear + 0.05, high])

    def light_bar(self, y, z, length):
        _box(self.blue, [-0.55, y, z], [-0.03, y + length, z + 0.13])
        _box(self.tails, [0.03, y, z], [0.55, y + length, z + 0.13])


def _sedan(body, police=False):
    f, r, w = body.front, body.rear, body.half
    _prism([(r, 0.3), (f, 0.3), (f, 0.62), (f - 0.35, 0.8), (r + 0.15, 0.86), (r, 0.72)],
           -w, w, body.paint, [None] + [body.paint] * 5)
    cabin = [(r + 0.75, 0.78), (f - 1.25, 0.78), (f - 1.95, 1.4), (r + 1.15, 1.4)]
    _prism(cabin, -w + 0.1, w - 0.1, body.glass, [None, body.glass, None, body.glass])
    _box(body.paint, [-w + 0.06, r + 1.1, 1.4], [w - 0.06, f - 1.9, 1.45])
    body.bumpers(0.26, 0.42)
    body.lamps(0.12, 0.3)
    if police:
        body.light_bar(-0.6, 1.45, 0.3)


def _pickup(body):
    f, r, w = body.front, body.rear, body.half
    _prism([(r, 0.42), (f, 0.42), (f, 0.85), (f - 0.45, 1.0), (r, 1.0)], -w, w, body.paint,
           [None] + [body.paint] * 4)
    cabin = [(f - 2.6, 0.98), (f - 0.6, 0.98), (f - 1.3, 1.75), (f - 2.55, 1.75)]
    _prism(cabin, -w + 0.08, w - 0.08, body.glass, [None, body.glass, body.paint, body.glass])
    # The open bed: its dark floor inside the sides.
    body.trim.quad([[-w + 0.08, r + 0.08, 1.004], [w - 0.08, r + 0.08, 1.004],
                    [w - 0.08, f - 2.62, 1.004], [-w + 0.08, f - 2.62, 1.004]], [0, 0, 1])
    body.bumpers(0.36, 0.55)
    body.lamps(0.1, 0.32)


def _bus(body):
    f, r, w = body.front, body.rear, body.half
    _prism([(r, 0.35), (f, 0.35), (f, 2.6), (f - 0.25, 3.05), (r + 0.1, 3.05), (r, 2.9)],
           -w, w, body.paint, [None] + [body.paint] * 5)
    pane = w + 0.006
    _side_window(body.glass, -pane, r + 0.6, f - 1.0, 1.35, 2.55)
    _side_window(body.glass, pane, r + 0.6, f - 2.0, 1.35, 2.55)
    # The door, on the kerb side by the front.
    _side_window(body.glass, pane, f - 1.9, f - 0.9, 0.45, 2.55)
    _end_window(body.glass, f + 0.006, -w + 0.12, w - 0.12, 1.1, 2.5, 1)
    _end_window(body.glass, r - 0.006, -w + 0.3, w - 0.3, 1.7, 2.6, -1)
    body.bumpers(0.3, 0.5)
    body.lamps(0.15, 0.35)


def _fire_truck(body):
    f, r, w = body.front, body.rear, body.half
    _prism([(r, 0.5), (f, 0.5), (f, 1.2), (r, 1.2)], -w, w, body.paint,
           [None] + [body.paint] * 3)
    _prism([(f - 2.1, 1.18), (f, 1.18), (f - 0.15, 2.55), (f - 2.1, 2.55)], -w, w, body.paint,
           [None] + [body.paint] * 3)
    # The windscreen follows the cab's sloping front.
    lean = 0.15 / 1.37
    tilt = math.hypot(1, lean)
    body.glass.quad([[-w + 0.12, f - lean * 0.55 + 0.006, 1.73],
                     [w - 0.12, f - lean * 0.55 + 0.006, 1.73],
                     [w - 0.12, f - lean * 1.25 + 0.006, 2.43],
                     [-w + 0.12, f - lean * 1.25 + 0.006, 2.43]], [0, 1 / tilt, lean / tilt])
    for side in (-1, 1):
        _side_window(body.glass, side * (w + 0.006), f - 1.3, f - 0.35, 1.75, 2.42)
        for k in range(3):
            y0 = r + 0.3 + k * 1.35
            _side_window(body.trim, side * (w + 0.006), y0, y0 + 1.15, 1.35, 2.5)
    _box(body.paint, [-w, r, 1.18], [w, f - 2.2, 2.7])
    # The ladder on the roof.
    for x in (-0.45, 0.4):
        _box(body.metal, [x, r + 0.2, 2.78], [x + 0.05, f - 0.5, 2.86])
    y = r + 0.4
    while y < f - 0.6:
        _box(body.metal, [-0.45, y, 2.79], [0.45, y + 0.05, 2.84])
        y += 0.5
    for y in (r + 0.5, f - 2.6):
        _box(body.metal, [-0.3, y, 2.7], [0.3, y + 0.1, 2.78])
    body.light_bar(f - 1.4, 2.55, 0.3)
    body.bumpers(0.45, 0.65)
    body.lamps(0.12, 0.35)


BUILDERS = {"sedan": _sedan, "police": lambda body: _sedan(body, police=True),
            "pickup": _pickup, "bus": _bus, "fire truck": _fire_truck}


def _wheel_mesh(radius, width, sides=12):
    """A short cylinder about the wheel's z axis, a rim vertex on its x axis so that the mesh's
    x extent is the wheel's diameter; the hub drawn on both faces, the tread dark."""
    builder = MeshBuilder()
    ring = [(radius * math.cos(2 * math.pi * k / sides), radius * math.sin(2 * math.pi * k / sides))
            for k in range(sides)]
    for z, normal in ((-width / 2, -1.0), (width / 2, 1.0)):
        middle = builder.vertex([0, 0, z], [0, 0, normal], [0.5, 0.5])
        rim = [builder.vertex([x, y, z], [0, 0, normal],
                              [0.5 + x / (2 * radius), 0.5 - y / (2 * radius)]) for x, y in ring]
        for i in range(sides):
            builder.triangle(middle, rim[i], rim[(i + 1) % sides])
    for i in range(sides):
        (xa, ya), (xb, yb) = ring[i], ring[(i + 1) % sides]
        angle = 2 * math.pi * (i + 0.5) / sides
        builder.quad([[xa, ya, -width / 2], [xb, yb, -width / 2], [xb, yb, width / 2],
                      [xa, ya, width / 2]], [math.cos(angle), math.sin(angle), 0],
                     [[0.02, 0.02]] * 4)
    return builder.mesh("Car_wheel")


def _flat(material, corners, normal=(0, 0, 1), uvs=((0, 1), (1, 1), (1, 0), (0, 0))):
    builder = MeshBuilder()
    builder.quad([list(c) for c in corners], list(normal), [list(uv) for uv in uvs])
    return builder.mesh(material)


def _halo(name, position, material, size, backwards):
    """A billboard halo: a square in its x-z plane, facing its y axis, which points the way the
    lamp shines."""
    s = size / 2
    entry = {"name": name, "position": [round(c, 4) for c in position],
             "meshes": [_flat(material, [(-s, 0, -s), (s, 0, -s), (s, 0, s), (-s, 0, s)],
                              (0, 1, 0))]}
    if backwards:
        entry["rotation"] = [0, 0, 180]
    return entry


def _body_children(model, body):
    shape, f, r, w = body.shape, body.front, body.rear, body.half
    lights = [body.heads.mesh("Car_lamp_head"), body.tails.mesh("Car_lamp_tail")]
    if not body.blue.empty():
        lights.append(body.blue.mesh("Car_lamp_blue"))
    shadow = _flat("Car_shadow", [(-w - 0.3, r - 0.35, 0.03), (w + 0.3, r - 0.35, 0.03),
                                  (w + 0.3, f + 0.35, 0.03), (-w - 0.3, f + 0.35, 0.03)])
    beam = _flat("Car_beam", [(-0.9, f + 0.2, 0.04), (0.9, f + 0.2, 0.04), (3.0, f + 10.0, 0.04),
                              (-3.0, f + 10.0, 0.04)], uvs=((0, 1), (1, 1), (1, 0), (0, 0)))
    children = [{"name": model + "_glass", "meshes": [body.glass.mesh("Car_glass")]},
                {"name": model + "_lights", "meshes": lights},
                {"name": model + "_shadow", "meshes": [shadow]},
                {"name": model + "_beam_front", "meshes": [beam]}]
    lamp_x = w - 0.12 - 0.15
    for side, x in (("L", -lamp_x), ("R", lamp_x)):
        children.append(_halo("bb2_%s_Halo_front_%s" % (model, side),
                              (x, f + 0.08, shape["head"]), "Car_halo_front", 0.6, False))
    for side, x in (("L", -lamp_x), ("R", lamp_x)):
        children.append(_halo("bb2_%s_Halo_back_%s" % (model, side),
                              (x, r - 0.08, shape["tail"]), "Car_halo_back", 0.4, True))
    return children


def model_tree(model, index):
    """The model's objects: the front axle with the body, the rear axle and the wheels."""
    kind, paint = MODELS[model]
    shape = SHAPES["sedan" if kind == "police" else kind]
    body = Body(shape)
    BUILDERS[kind](body)
    wheelbase = shape["wheelbase"]
    meshes = [body.paint.mesh("Car_paint_" + paint), body.trim.mesh("Car_trim")]
    if not body.metal.empty():
        meshes.append(body.metal.mesh("Car_metal"))
    # The body turned a quarter right: its y along the axle frame's x, its x to the right.
    entry = {"name": model, "matrix": [0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0,
                                       -wheelbase / 2, 0, 0, 1],
             "meshes": meshes, "children": _body_children(model, body)}
    children = [entry, {"name": model + "_RA", "position": [-wheelbase, 0.0, 0.0]}]
    track = shape["width"] / 2 - shape["tyre"] / 2 + 0.02
    wheel = _wheel_mesh(shape["wheel"], shape["tyre"])
    for name, x, y in (("FL", 0.0, track), ("FR", 0.0, -track), ("RL", -wheelbase, track),
                       ("RR", -wheelbase, -track)):
        # Wheel x forward, y up (the steering axis), z along the axle.
        children.append({"name": "%s_wheel_%s" % (model, name),
                         "matrix": [1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0,
                                    x, round(y, 4), shape["wheel"], 1],
                         "meshes": [wheel]})
    return {"name": model + "_FA", "position": [-60.0 + 16.0 * index, 0.0, MODEL_Z],
            "children": children}


def vehicles(city):
    pack = city.pack(PACK, about=ABOUT)
    city.embed(PACK)
    _draw(city)
    _materials(pack)
    for index, model in enumerate(MODELS):
        pack.object(model_tree(model, index))


def _marker(name, position, heading):
    return {"name": name, "position": [round(position[0], 4), round(position[1], 4), roads.ROAD_Z],
            "rotation": [0.0, 0.0, heading]}


def parking(city):
    """The parked cars' places: a general group in each car park and a police place at its
    first bay, the bus in the bus stop's bay, the fire engines before the station."""
    pack = city.pack(TOWN)
    police = 0
    for group, park in enumerate(city.landmarks["car_parks"], start=1):
        count = 0
        for bay, ((x, y), heading) in enumerate(park["bays"]):
            d = (math.cos(math.radians(heading)), math.sin(math.radians(heading)))
            spot = (x - d[0] * (BAY_STOP + PARKED_FRONT), y - d[1] * (BAY_STOP + PARKED_FRONT))
            if bay == POLICE_BAY:
                police += 1
                name = "Police_static_position_%d" % police
            else:
                count += 1
                name = "Car_static_position_%02d_%02d" % (group, count)
            pack.object(_marker(name, spot, heading))
    places = city.landmarks["car_places"]
    stop = places[roads.name(46)]["position"]
    for number, along in enumerate(BUS_PLACES, start=1):
        pack.object(_marker("Bus_static_position_%d" % number, (BUS_LANE_X, stop[1] + along),
                            90.0))
    station = places[roads.name(48)]
    facing = math.radians(station["facing"])
    out = (math.cos(facing), math.sin(facing))
    for number, across in enumerate(FIRE_PLACES, start=1):
        spot = (station["position"][0] + out[0] * FIRE_OUT - out[1] * across,
                station["position"][1] + out[1] * FIRE_OUT + out[0] * across)
        pack.object(_marker("Firetruck_static_position_%d" % number, spot, station["facing"]))


def _zebra(city, junction, arm):
    """The walker line of the zebra over the arm, nearest the zebra's middle."""
    a = roads.arm_direction(arm)
    middle = lanes.add(roads.JUNCTIONS[junction], a, roads.JUNCTION_RADIUS + 2.5)
    return min(city.landmarks["crosswalks"],
               key=lambda line: math.dist(middle, ((line[0][0] + line[1][0]) / 2,
                                                   (line[0][1] + line[1][1]) / 2)))


def crosswalks(city):
    """Each crosswalk's lanes across its zebra, from kerb to kerb, each the other way from the
    one before."""
    pack = city.pack(TOWN)
    for number, (junction, arm) in enumerate(CROSSWALKS, start=1):
        start, end = _zebra(city, junction, arm)
        length = math.dist(start, end)
        across = ((end[0] - start[0]) / length, (end[1] - start[1]) / length)
        a = roads.arm_direction(arm)
        middle = ((start[0] + end[0]) / 2, (start[1] + end[1]) / 2)
        # The walker line lies this far out along the arm.
        out = ((middle[0] - roads.JUNCTIONS[junction][0]) * a[0] +
               (middle[1] - roads.JUNCTIONS[junction][1]) * a[1])
        reach = roads.ROAD_HALF_WIDTH + KERB_STEP
        for lane in range(1, LANES + 1):
            centre = lanes.add(middle, a, LANE_STARTS + (lane - 1) * LANE_STEP - out)
            sign = 1 if lane % 2 else -1
            ends = (lanes.add(centre, across, -sign * reach),
                    lanes.add(centre, across, sign * reach))
            for suffix, point in zip(("in", "out"), ends):
                pack.object({"name": "Crosswalk_%02d_%02d_%s" % (number, lane, suffix),
                             "position": [round(point[0], 4), round(point[1], 4), roads.WALK_Z]})


def _disc(material, x, z, radius, sides=10):
    """A lamp's glass: a flat disc in the plane x, facing +x, centred at height z."""
    builder = MeshBuilder()
    builder.fan([x, 0, z], [[x, radius * math.cos(2 * math.pi * k / sides),
                             z + radius * math.sin(2 * math.pi * k / sides)]
                            for k in range(sides)], [1, 0, 0])
    return builder.mesh(material)


def _pole(height, head_low, head_size):
    builder = MeshBuilder()
    builder.box([-0.08, -0.08, 0.0], [0.08, 0.08, height], (1.0, 1.0))
    hx, hy = head_size
    builder.box([-hx, -hy, head_low], [hx, hy, height + 0.05], (1.0, 1.0), bottom=True)
    return builder.mesh("Traffic_light_pole")


def _light(name, position, facing, lamps, height, head_low, head_size):
    """A pole whose lamps (name suffix, material, height) look along its x axis."""
    children = [{"name": "%s_%s" % (name, suffix),
                 "meshes": [_disc(material, head_size[0] + 0.01, z, LAMP_RADIUS)]}
                for suffix, material, z in lamps]
    return {"name": name, "position": [round(position[0], 4), round(position[1], 4),
                                       roads.WALK_Z],
            "rotation": [0.0, 0.0, round(math.degrees(math.atan2(facing[1], facing[0])), 4)],
            "meshes": [_pole(height, head_low, head_size)], "children": children}


def lights(city):
    """At each of the light's crosswalks: a traffic light at the right-hand kerb of each way
    in, before the zebra, facing the cars that come; and a pedestrian light on each kerb,
    facing the walkers across the road."""
    pack = city.pack(TOWN)
    colour_material(pack, "Traffic_light_pole", [0.16, 0.17, 0.18, 1])
    for colour, rgb in (("red", [1, 0.12, 0.06]), ("yellow", [1, 0.72, 0.1]),
                        ("green", [0.1, 1, 0.45])):
        colour_material(pack, "Traffic_lamp_" + colour, rgb + [1], emissive=rgb + [1])
    car_lamps = [("red", "Traffic_lamp_red", 3.3), ("yellow", "Traffic_lamp_yellow", 2.96),
                 ("green", "Traffic_lamp_green", 2.62)]
    walker_lamps = [("red", "Traffic_lamp_red", 2.44), ("green", "Traffic_lamp_green", 2.1)]
    r, hw = roads.JUNCTION_RADIUS, roads.ROAD_HALF_WIDTH
    cars = walkers = 0
    for junction, arm in CROSSWALKS[:LIGHT_CROSSWALKS]:
        centre = roads.JUNCTIONS[junction]
        a = roads.arm_direction(arm)
        inward, outward = (-a[0], -a[1]), a
        # (distance out along the arm, the kerb side, facing) of each pole.
        cars_coming_in = (r + 6.0, lanes.cw(inward), outward)
        cars_going_out = (r - 1.0, lanes.cw(outward), inward)
        for along, side, facing in (cars_coming_in, cars_going_out):
            cars += 1
            spot = lanes.add(lanes.add(centre, a, along), side, hw + POLE_SET)
            pack.object(_light("Traffic_light_%d" % cars, spot, facing, car_lamps, 3.45, 2.42,
                               (0.14, 0.2)))
        # Each walker light stands at the end of the zebra away from its kerb's traffic light.
        for along, side in ((r + 0.2, lanes.cw(inward)), (r + 4.8, lanes.cw(outward))):
            walkers += 1
            spot = lanes.add(lanes.add(centre, a, along), side, hw + POLE_SET)
            pack.object(_light("Pedestrian_light_%d" % walkers, spot, (-side[0], -side[1]),
                               walker_lamps, 2.6, 1.92, (0.12, 0.18)))


def build(city):
    vehicles(city)
    parking(city)
    crosswalks(city)
    lights(city)
