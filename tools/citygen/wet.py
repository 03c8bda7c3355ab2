# The wet ground: puddle masks (EnvAlpha maps) on the materials of the objects of WetObjects.txt
# that the town has, and the objects of ReflectedObjects.txt that mirror in them -- a row of lit
# lamps down the middle of the main street west of the centre, with a mailbox and recycling bins
# on the walk beside it -- and the viewpoint low over the street looking along the lamps.
import random

from PIL import Image, ImageDraw, ImageFilter

from . import roads
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
# The materials of Road_01, Walk_path_01 and Hatch_01.
WET_MATERIALS = ("Road_asphalt", "Walk_paving", "Road_hatch")
PUDDLES = "Wet_puddles.png"
LAMP_GLOW = "Wet_lamp_glow.png"

# The street from (-116, 0) to (-14, 0): the lamps stand on its centre line, between the
# street lamps on its sides, with their heads well above the mirror plane.
LAMP_XS = (-101.0, -83.0, -65.0, -47.0)
LAMP_HEAD_Z = 6.5
MAILBOX = (-60.0, -5.6)
RECYCLE_BINS = (-69.0, -5.6)


def puddles_texture(size=64, seed=51):
    """Damp everywhere, puddles where the alpha is full: the same values in colour and alpha."""
    rng = random.Random(seed)
    mask = Image.new("L", (size, size), 150)
    draw = ImageDraw.Draw(mask)
    for _ in range(14):
        x, y = rng.randrange(size), rng.randrange(size)
        rx, ry = rng.randint(5, 12), rng.randint(3, 8)
        draw.ellipse([x - rx, y - ry, x + rx, y + ry], fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(2))
    return Image.merge("RGBA", (mask, mask, mask, mask))


def add_puddles(pack):
    for material in pack.description["materials"]:
        if material["name"] in WET_MATERIALS:
            material["maps"].append({"type": "EnvAlpha", "texture": pack.texture(PUDDLES)})


def lamps_object():
    posts, heads = MeshBuilder(), MeshBuilder()
    z = roads.ROAD_Z
    for x in LAMP_XS:
        posts.box([x - 0.1, -0.1, z], [x + 0.1, 0.1, LAMP_HEAD_Z - 0.2])
        heads.box([x - 0.4, -0.4, LAMP_HEAD_Z - 0.2], [x + 0.4, 0.4, LAMP_HEAD_Z + 0.2],
                  bottom=True)
    return {"name": "Road_lamps_03",
            "meshes": [posts.mesh("Road_lamp_post_03"), heads.mesh("Road_lamp_head_03")]}


def box_object(name, material, centre, size):
    builder = MeshBuilder()
    (x, y), (w, d, h) = centre, size
    z = roads.WALK_Z
    builder.box([x - w / 2, y - d / 2, z], [x + w / 2, y + d / 2, z + h])
    return {"name": name, "meshes": [builder.mesh(material)]}


def build(city):
    pack = city.pack(PACK)
    city.image(PUDDLES, puddles_texture())
    city.image(LAMP_GLOW, Image.new("RGB", (8, 8), (255, 240, 200)))
    add_puddles(pack)
    colour_material(pack, "Road_lamp_post_03", [0.2, 0.2, 0.22, 1])
    # The glow as light map: the heads shine on their own, in the main view and the mirror.
    textured_material(pack, "Road_lamp_head_03", LAMP_GLOW, glow_texture=LAMP_GLOW)
    colour_material(pack, "Mailbox_blue", [0.1, 0.25, 0.7, 1])
    colour_material(pack, "Recycle_bin_green", [0.15, 0.5, 0.2, 1])
    pack.object(lamps_object())
    pack.object(box_object("Mailbox_01", "Mailbox_blue", MAILBOX, (0.5, 0.4, 1.2)))
    pack.object(box_object("Recycle_bins_01", "Recycle_bin_green", RECYCLE_BINS,
                           (1.6, 0.7, 1.1)))
    city.landmarks["wet_lamps"] = [[x, 0.0, LAMP_HEAD_Z] for x in LAMP_XS]
    city.landmarks["view_wet"] = {"eye": [-26.0, -1.5, 2.4], "target": [-80.0, 0.0, 1.2]}
