# The houses along the roads: boxes with window-grid facades and snowy roofs, their lit windows
# ("Window_glow_NN", drawn additively), shop windows on the busy roads ("Shop_glass_NN", see-
# through) and a few neon signs ("Neon_sign_NN"). Plots keep clear of the roads, the river, the
# hills, the one-car places and the car parks.
import math
import random

from PIL import Image, ImageDraw

from . import drawing, plan
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
BAY, FLOOR = 3.0, 3.2  # one window column and one storey, as the facade textures draw them
SETBACK = 9.0  # from the road's centre to the front wall
CLEAR_ROAD = 8.5  # half the width of road and pavements with a margin
LIT_SHARE = 0.35
WALL_COLOURS = [(150, 126, 104), (112, 118, 128), (166, 150, 120), (120, 92, 84)]
SIGNS = ["CAFE", "HOTEL", "BAR", "BAKERY", "CINEMA", "BOOKS"]
# The window of a facade bay, as fractions of the bay (across, and down from the top).
WINDOW_U, WINDOW_V = (0.25, 0.75), (0.2, 0.8)


def _draw(city):
    for number, colour in enumerate(WALL_COLOURS, start=1):
        bay = drawing.noisy(128, colour, 10, 80 + number)
        draw = ImageDraw.Draw(bay)
        box = [int(WINDOW_U[0] * 128), int(WINDOW_V[0] * 128), int(WINDOW_U[1] * 128) - 1,
               int(WINDOW_V[1] * 128) - 1]
        draw.rectangle([box[0] - 3, box[1] - 3, box[2] + 3, box[3] + 3], fill=(210, 206, 196))
        draw.rectangle(box, fill=(28, 34, 46))
        draw.line([(box[0], box[1] + 20), (box[2], box[1] + 20)], fill=(60, 66, 80), width=2)
        draw.rectangle([box[0] - 5, box[3] + 3, box[2] + 5, box[3] + 7], fill=(238, 242, 250))
        city.image("Facade_%02d.png" % number, bay)
    glow = Image.new("RGB", (64, 64))
    pixels = []
    for y in range(64):
        for x in range(64):
            edge = min(x, 63 - x, y, 63 - y)
            warm = min(1.0, 0.55 + edge / 40.0)
            pixels.append((int(255 * warm), int(190 * warm), int(105 * warm)))
    glow.putdata(pixels)
    draw = ImageDraw.Draw(glow)
    draw.line([(0, 20), (63, 20)], fill=(120, 80, 40), width=2)
    draw.line([(31, 20), (31, 63)], fill=(120, 80, 40), width=2)
    city.image("Window_glow.png", glow)
    city.image("Glow_light.png", drawing.plain((255, 255, 255)))
    glass = Image.new("RGBA", (128, 128))
    rng = random.Random(91)
    pixels = []
    for y in range(128):
        for x in range(128):
            shelf = (y % 32) < 3 and 8 < x < 120
            tint = 0.85 + rng.random() * 0.15
            base = (120, 90, 60) if shelf else (240, 214, 160)
            pixels.append(tuple(int(c * tint) for c in base) + (200 if shelf else 140,))
    glass.putdata(pixels)
    city.image("Shop_glass.png", glass)
    city.image("Shop_light.png", drawing.plain((190, 170, 130)))
    colours = [(255, 60, 150), (60, 220, 255), (255, 210, 60), (120, 255, 120), (255, 90, 60),
               (190, 120, 255)]
    for number, (text, colour) in enumerate(zip(SIGNS, colours), start=1):
        small = Image.new("RGB", (64, 16), (18, 10, 26))
        draw = ImageDraw.Draw(small)
        draw.rectangle([0, 0, 63, 15], outline=colour)
        draw.text((32 - 3 * len(text), 2), text, fill=colour)
        city.image("Neon_sign_%02d.png" % number, small.resize((256, 64), Image.NEAREST))
    city.image("Roof_snow.png", drawing.speckle(drawing.noisy(128, (200, 206, 220), 8, 95), 120,
                                                (240, 244, 252), 96))


class Plots:
    """Where houses may stand: rectangles that no house may overlap."""

    def __init__(self, city):
        self.blocked = []
        for p0, p1 in city.landmarks["roads"]:
            self.blocked.append(self._around(p0, p1, CLEAR_ROAD))
        for x, y in city.landmarks["junctions"].values():
            self.blocked.append([x - 22.0, y - 22.0, x + 22.0, y + 22.0])
        for box in city.landmarks["places"] + [p["box"] for p in city.landmarks["car_parks"]]:
            self.blocked.append([box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2])
        self.blocked.append([-plan.TOWN_HALF_SIZE, plan.RIVER_Y_MIN - 8.0, plan.TOWN_HALF_SIZE,
                             plan.RIVER_Y_MAX + 8.0])
        self.hills = city.landmarks["hills"]

    @staticmethod
    def _around(p0, p1, margin):
        return [min(p0[0], p1[0]) - margin, min(p0[1], p1[1]) - margin,
                max(p0[0], p1[0]) + margin, max(p0[1], p1[1]) + margin]

    def free(self, box):
        limit = plan.TOWN_HALF_SIZE - 12.0
        if min(box[:2]) < -limit or max(box[2:]) > limit:
            return False
        for other in self.blocked:
            if box[0] < other[2] and other[0] < box[2] and box[1] < other[3] and other[1] < box[3]:
                return False
        for x, y, radius, _ in self.hills:
            nearest = (min(max(x, box[0]), box[2]), min(max(y, box[1]), box[3]))
            if math.dist(nearest, (x, y)) < radius + 3.0:
                return False
        return True

    def take(self, box):
        self.blocked.append([box[0] - 2.0, box[1] - 2.0, box[2] + 2.0, box[3] + 2.0])


def _lots(city, rng):
    """Plots along both sides of every road: (box, storeys, the side facing the road)."""
    plots, lots = Plots(city), []
    crossings = city.landmarks["main_crossings"]
    for p0, p1 in city.landmarks["roads"]:
        length = math.dist(p0, p1)
        d = ((p1[0] - p0[0]) / length, (p1[1] - p0[1]) / length)
        for side in ((d[1], -d[0]), (-d[1], d[0])):
            at = 6.0 + rng.uniform(0, 4)
            while True:
                width, depth = BAY * rng.randint(4, 7), BAY * rng.randint(4, 6)
                if at + width > length - 6.0:
                    break
                corners = [(p0[0] + d[0] * t + side[0] * s, p0[1] + d[1] * t + side[1] * s)
                           for t in (at, at + width) for s in (SETBACK, SETBACK + depth)]
                box = [min(c[0] for c in corners), min(c[1] for c in corners),
                       max(c[0] for c in corners), max(c[1] for c in corners)]
                if plots.free(box):
                    plots.take(box)
                    centre = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
                    near = min(math.dist(centre, c) for c in crossings)
                    storeys = rng.randint(3, 6) if near < 110 else rng.randint(2, 4)
                    lots.append((box, storeys, (-side[0], -side[1]), near < 110))
                at += width + rng.uniform(2.0, 6.0)
    return lots


def _wall_sides(box):
    """Each wall: (start corner, end corner, outward normal), as MeshBuilder.box lays them."""
    x0, y0, x1, y1 = box
    return [((x0, y0), (x1, y0), (0, -1)), ((x1, y0), (x1, y1), (1, 0)),
            ((x1, y1), (x0, y1), (0, 1)), ((x0, y1), (x0, y0), (-1, 0))]


def _on_wall(start, end, normal, along, z, out):
    length = math.dist(start, end)
    d = ((end[0] - start[0]) / length, (end[1] - start[1]) / length)
    return [start[0] + d[0] * along + normal[0] * out, start[1] + d[1] * along + normal[1] * out, z]


def _panel(builder, wall, along, z, out):
    start, end, normal = wall
    corners = [_on_wall(start, end, normal, along[0], z[0], out),
               _on_wall(start, end, normal, along[1], z[0], out),
               _on_wall(start, end, normal, along[1], z[1], out),
               _on_wall(start, end, normal, along[0], z[1], out)]
    builder.quad(corners, [normal[0], normal[1], 0], [[0, 1], [1, 1], [1, 0], [0, 0]])


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    for number in range(1, len(WALL_COLOURS) + 1):
        textured_material(pack, "Facade_%02d" % number, "Facade_%02d.png" % number)
    textured_material(pack, "Roof_snow", "Roof_snow.png")
    textured_material(pack, "Window_glow", "Window_glow.png", glow_texture="Glow_light.png")
    textured_material(pack, "Shop_glass", "Shop_glass.png", glow_texture="Shop_light.png")
    for number in range(1, len(SIGNS) + 1):
        textured_material(pack, "Neon_sign_%02d" % number, "Neon_sign_%02d.png" % number,
                          glow_texture="Glow_light.png")
    rng = random.Random(1013)
    counts = {"glow": 0, "shop": 0, "sign": 0}
    boxes, named = [], []
    for number, (box, storeys, front, busy) in enumerate(_lots(city, rng), start=1):
        height = storeys * FLOOR
        walls, roof = MeshBuilder(), MeshBuilder()
        walls.box([box[0], box[1], 0.0], [box[2], box[3], height], (BAY, FLOOR), top=False)
        roof.box([box[0] - 0.2, box[1] - 0.2, height], [box[2] + 0.2, box[3] + 0.2, height + 0.4],
                 (4.0, 0.4))
        facade = "Facade_%02d" % rng.randint(1, len(WALL_COLOURS))
        pack.object({"name": "Building_%02d" % number,
                     "meshes": [walls.mesh(facade), roof.mesh("Roof_snow")]})
        boxes.append(box + [height])
        glow, shop, sign = MeshBuilder(), MeshBuilder(), MeshBuilder()
        for wall in _wall_sides(box):
            facing_road = tuple(wall[2]) == tuple(round(c) for c in front)
            bays = round(math.dist(wall[0], wall[1]) / BAY)
            for storey in range(storeys):
                for column in range(bays):
                    if storey == 0 and busy and facing_road:
                        _panel(shop, wall, (column * BAY + 0.3, column * BAY + BAY - 0.3),
                               (0.3, 2.6), 0.06)
                    elif rng.random() < LIT_SHARE:
                        _panel(glow, wall, (column * BAY + BAY * WINDOW_U[0],
                                            column * BAY + BAY * WINDOW_U[1]),
                               (storey * FLOOR + FLOOR * (1 - WINDOW_V[1]),
                                storey * FLOOR + FLOOR * (1 - WINDOW_V[0])), 0.04)
            if busy and facing_road and counts["sign"] < len(SIGNS) and rng.random() < 0.4:
                middle = bays * BAY / 2
                counts["sign"] += 1
                _panel(sign, wall, (middle - 2.4, middle + 2.4), (2.7, 3.9), 0.08)
                pack.object({"name": "Neon_sign_%02d" % counts["sign"],
                             "meshes": [sign.mesh("Neon_sign_%02d" % counts["sign"])]})
                sign = MeshBuilder()
        glow_name = None
        if not glow.empty():
            counts["glow"] += 1
            glow_name = "Window_glow_%02d" % counts["glow"]
            pack.object({"name": glow_name, "meshes": [glow.mesh("Window_glow")]})
        named.append((box, "Building_%02d" % number, glow_name))
        if not shop.empty():
            counts["shop"] += 1
            pack.object({"name": "Shop_glass_%02d" % counts["shop"],
                         "meshes": [shop.mesh("Shop_glass")]})
    city.landmarks["buildings"] = boxes
    # Each house's plot with the names of its object and of its lit windows' (or None).
    city.landmarks["building_objects"] = named
