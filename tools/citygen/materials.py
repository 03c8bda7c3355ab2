# The multi-materials: a second diffuse map blended into the first through a mask and the
# colour ramp that ColorRamp.txt gives it, and a bump-mapped mesh that gets its tangents at load.
#
# On the north bank west of the bridge: a birch whose leaves (Diffuse, Diffuse2 and an Alpha
# mask) turn yellow in patches; the bridge's railings "Bridge_green_01", green paint with moss on
# their tops (the mask is the normal's z); a flower bed whose vertex colours say where flowers
# grow ("mixShaderMode" VERTEXCOLOR_FACTOR); and a stone wall with a bump map whose mesh carries
# no tangents. The ramps go to City.landmarks["color_ramps"], which the lists module writes.
import math
import random

from PIL import Image, ImageDraw, ImageFilter

from . import drawing, plan
from .meshes import MeshBuilder, colour_material
from .normalmap import normal_map

PACK = "CopperGlen.SSS"
# (material, ramp minimum, ramp maximum), in the order of ColorRamp.txt.
COLOR_RAMPS = [("Birch_leaves_01", 0.0, 0.6000000238418579), ("Bridge_green_01", 0.33, 0.46),
               ("Flower_bed_01", 0.2, 0.8)]

BIRCH = (-18.0, -121.0)
BIRCH_HEIGHT = 7.0
FLOWER_BED = (-27.0, -126.0, -21.0, -123.0)
WALL = (-32.0, -12.0, -128.6)
WALL_HEIGHT = 1.2


def leaves_texture(size=64, seed=31):
    """Green leaves, each an opaque dot, clear between them."""
    rng = random.Random(seed)
    image = Image.new("RGBA", (size, size), (60, 110, 40, 0))
    draw = ImageDraw.Draw(image)
    for _ in range(260):
        x, y = rng.randrange(size), rng.randrange(size)
        shade = rng.randint(-25, 25)
        draw.ellipse([x - 2, y - 1, x + 2, y + 1],
                     fill=(70 + shade, 130 + shade, 45 + shade // 2, 255))
    return image


def patches(size, seed, count, radius):
    """Soft light patches on black: a mask."""
    rng = random.Random(seed)
    image = Image.new("L", (size, size), 0)
    draw = ImageDraw.Draw(image)
    for _ in range(count):
        x, y = rng.randrange(size), rng.randrange(size)
        draw.ellipse([x - radius, y - radius, x + radius, y + radius], fill=255)
    return image.filter(ImageFilter.GaussianBlur(radius / 2)).convert("RGB")


def bricks_height(size=64):
    image = Image.new("L", (size, size), 200)
    draw = ImageDraw.Draw(image)
    for row in range(0, size, 16):
        draw.line([0, row, size, row], fill=40, width=2)
        offset = 0 if (row // 16) % 2 else 16
        for x in range(offset, size, 32):
            draw.line([x, row, x, row + 16], fill=40, width=2)
    return image


def draw(city):
    city.image("Birch_leaves.png", leaves_texture())
    autumn = leaves_texture(seed=32)
    autumn.putdata([(230, 190, 50, a) for (_, _, _, a) in autumn.getdata()])
    city.image("Birch_leaves_autumn.png", autumn)
    city.image("Birch_leaves_mask.png", patches(64, 33, 6, 10))
    city.image("Bridge_paint.png", drawing.noisy(32, (40, 120, 70), 10, 34))
    city.image("Bridge_moss.png", drawing.speckle(drawing.noisy(32, (60, 80, 30), 14, 35), 40,
                                                  (90, 110, 40), 36))
    city.image("Flower_soil.png", drawing.noisy(32, (80, 55, 35), 12, 37))
    city.image("Flower_blossoms.png", drawing.speckle(drawing.noisy(32, (40, 100, 40), 10, 38),
                                                      120, (230, 60, 120), 39))
    city.image("Stone_wall.png", drawing.noisy(64, (130, 125, 115), 18, 40))
    city.image("Stone_wall_bump.png", normal_map(bricks_height()))


def maps(*entries):
    return [{"type": kind, "texture": texture} for kind, texture in entries]


def materials(pack):
    pack.material({"name": "Birch_leaves_01", "alphaRef": 96,
                   "maps": maps(("Diffuse", "Birch_leaves.png"),
                                ("Diffuse2", "Birch_leaves_autumn.png"),
                                ("Alpha", "Birch_leaves_mask.png"))})
    pack.material({"name": "Bridge_green_01",
                   "maps": maps(("Diffuse", "Bridge_paint.png"), ("Diffuse2", "Bridge_moss.png"))})
    pack.material({"name": "Flower_bed_01", "metadata": {"mixShaderMode": "VERTEXCOLOR_FACTOR"},
                   "maps": maps(("Diffuse", "Flower_soil.png"),
                                ("Diffuse2", "Flower_blossoms.png"))})
    pack.material({"name": "Stone_wall_bump",
                   "maps": maps(("Diffuse", "Stone_wall.png"), ("Bump", "Stone_wall_bump.png"))})
    colour_material(pack, "Birch_bark", [0.85, 0.85, 0.8, 1])


def birch(pack):
    x, y = BIRCH
    trunk = MeshBuilder()
    trunk.box([-0.15, -0.15, 0], [0.15, 0.15, BIRCH_HEIGHT * 0.7])
    crown = MeshBuilder()
    # Three upright cards crossing at the trunk, and a flat one on top.
    for k in range(3):
        a = math.pi * k / 3
        c, s = 2.2 * math.cos(a), 2.2 * math.sin(a)
        crown.quad([[-c, -s, 2.5], [c, s, 2.5], [c, s, BIRCH_HEIGHT], [-c, -s, BIRCH_HEIGHT]],
                   [-s, c, 0], [[0, 1], [1, 1], [1, 0], [0, 0]])
    pack.object({"name": "Birch_01", "position": [x, y, plan.GROUND_Z],
                 "meshes": [trunk.mesh("Birch_bark")],
                 "children": [{"name": "Birch_01_leaves",
                               "meshes": [crown.mesh("Birch_leaves_01")]}]})


def railings(pack):
    """Along the tops of the bridge's parapets."""
    x, half = plan.BRIDGE_X, plan.BRIDGE_HALF_WIDTH
    y0, y1 = plan.RIVER_Y_MIN - 4.0, plan.RIVER_Y_MAX + 4.0
    for number, side in enumerate((-1, 1), start=1):
        rail = MeshBuilder()
        outer, inner = x + side * half, x + side * (half - 0.5)
        rail.box([min(inner, outer), y0, 1.1], [max(inner, outer), y1, 1.35], (2.0, 2.0))
        pack.object({"name": "Bridge_railing_%02d" % number,
                     "meshes": [rail.mesh("Bridge_green_01")]})


def flower_bed(pack):
    """A low bed in cells; the vertex colours' red, high in the middle, grows the flowers."""
    x0, y0, x1, y1 = FLOWER_BED
    bed = MeshBuilder()
    bed.quad([[x0, y0, 0.25], [x1, y0, 0.25], [x1, y1, 0.25], [x0, y1, 0.25]], [0, 0, 1],
             max_edge=1.0)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    colours = []
    for px, py, _ in bed.positions:
        r = 1 - min(1.0, max(abs(px - cx) / ((x1 - x0) / 2), abs(py - cy) / ((y1 - y0) / 2)))
        colours.append([round(r, 4), round(r, 4), round(r, 4), 1])
    mesh = bed.mesh("Flower_bed_01")
    mesh["colors"] = colours
    pack.object({"name": "Flower_bed_01", "meshes": [mesh]})


def stone_wall(pack):
    x0, x1, y = WALL
    wall = MeshBuilder()
    wall.box([x0, y - 0.3, 0], [x1, y + 0.3, WALL_HEIGHT], (1.5, 1.5))
    pack.object({"name": "Stone_wall_01", "meshes": [wall.mesh("Stone_wall_bump")]})


def build(city):
    draw(city)
    pack = city.pack(PACK)
    materials(pack)
    birch(pack)
    railings(pack)
    flower_bed(pack)
    stone_wall(pack)
    city.landmarks["color_ramps"] = list(COLOR_RAMPS)
    # From the bank's west, over the flower bed and the wall to the birch and the bridge.
    city.landmarks["view_materials"] = {"eye": [-36.0, -114.0, 4.5],
                                        "target": [-8.0, -131.0, 1.5]}
