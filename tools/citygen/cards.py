# The city's cards: the lamps' halo texture "Light_halo01.png" that the renderer's halos draw
# with; lamp posts along both banks of the river, each carrying a halo placeholder
# "Halo_<kind>_NN" at its top (the renderer keeps only its position and kind); and in the
# imposters' pack, flat tree cards "Tree_NN_Imposter" on the far side of the banks, which the
# renderer draws only into the water's reflection.
import math

from PIL import Image

from . import plan
from .meshes import MeshBuilder, colour_material

MAIN_PACK = "CopperGlen.SSS"
IMPOSTER_PACK = "Imposters.SSS"
HALO_TEXTURE = "Light_halo01.png"
TREE_TEXTURE = "Tree_imposter.png"
# Lamps every so many metres along each bank, set back from its edge; the two by the bridge
# carry red halos.
LAMP_SPACING = 30.0
LAMP_SETBACK = 1.5
LAMP_HEIGHT = 5.0
# Tree cards every so many metres, further back from the banks, and their size.
TREE_SPACING = 24.0
TREE_SETBACK = 12.0
TREE_WIDTH, TREE_HEIGHT = 7.0, 10.0


def halo_texture(size=64):
    """White, its alpha falling from the centre to nothing at the rim."""
    image = Image.new("RGBA", (size, size))
    half = (size - 1) / 2.0
    pixels = []
    for y in range(size):
        for x in range(size):
            r = min(1.0, math.hypot(x - half, y - half) / half)
            pixels.append((255, 255, 255, int(round(255 * (1 - r) ** 2))))
    image.putdata(pixels)
    return image


def tree_texture(width=64, height=128):
    """A dark fir's outline on a trunk, opaque inside and clear around it."""
    image = Image.new("RGBA", (width, height))
    pixels = []
    for y in range(height):
        up = 1 - y / (height - 1.0)  # 1 at the top, 0 at the foot
        for x in range(width):
            across = abs(x - (width - 1) / 2.0) / ((width - 1) / 2.0)
            crown = up > 0.15 and across < (1 - up) * 1.1 * (0.8 + 0.2 * math.cos(up * 40))
            trunk = up <= 0.15 and across < 0.12
            if crown:
                pixels.append((34, 70 + int(30 * up), 40, 255))
            elif trunk:
                pixels.append((70, 50, 35, 255))
            else:
                pixels.append((30, 60, 35, 0))
    image.putdata(pixels)
    return image


def bank_points(spacing, setback):
    """Points along both banks, back from the water by setback, west to east."""
    half = plan.TOWN_HALF_SIZE - spacing / 2
    count = int(2 * half // spacing) + 1
    xs = [-half + i * spacing for i in range(count)]
    return [(x, y) for y in (plan.RIVER_Y_MAX + setback, plan.RIVER_Y_MIN - setback) for x in xs]


def lamps(city):
    pack = city.pack(MAIN_PACK)
    colour_material(pack, "Lamp_post", [0.18, 0.18, 0.2, 1])
    colour_material(pack, "Halo_placeholder", [1, 0.9, 0.6, 1])
    post = MeshBuilder()
    post.box([-0.1, -0.1, 0.0], [0.1, 0.1, LAMP_HEIGHT])
    bulb = MeshBuilder()
    bulb.box([-0.15, -0.15, -0.15], [0.15, 0.15, 0.15])
    kinds = {"sidewalk": 0, "red": 0}
    for number, (x, y) in enumerate(bank_points(LAMP_SPACING, LAMP_SETBACK), start=1):
        kind = "red" if abs(x - plan.BRIDGE_X) < LAMP_SPACING / 2 else "sidewalk"
        kinds[kind] += 1
        pack.object({"name": "Lamp_post_%02d" % number, "position": [x, y, plan.GROUND_Z],
                     "meshes": [post.mesh("Lamp_post")]})
        pack.object({"name": "Halo_%s_%02d" % (kind, kinds[kind]),
                     "position": [x, y, plan.GROUND_Z + LAMP_HEIGHT + 0.2],
                     "meshes": [bulb.mesh("Halo_placeholder")]})


def trees(city):
    city.image(TREE_TEXTURE, tree_texture())
    pack = city.pack(IMPOSTER_PACK)
    pack.material({"name": "Tree_imposter", "diffuse": [1, 1, 1, 1], "alphaRef": 128,
                   "maps": [{"type": "DiffuseAlpha", "texture": TREE_TEXTURE, "address": "clamp"}]})
    # The card stands in the object's x-z plane; the renderer turns it to the eye.
    card = MeshBuilder()
    w, h = TREE_WIDTH / 2, TREE_HEIGHT
    card.quad([[-w, 0, 0], [w, 0, 0], [w, 0, h], [-w, 0, h]], [0, -1, 0],
              [[0, 1], [1, 1], [1, 0], [0, 0]])
    for number, (x, y) in enumerate(bank_points(TREE_SPACING, TREE_SETBACK), start=1):
        pack.object({"name": "Tree_%02d_Imposter" % number, "position": [x, y, plan.GROUND_Z],
                     "meshes": [card.mesh("Tree_imposter")]})


def build(city):
    city.image(HALO_TEXTURE, halo_texture())
    city.embed(HALO_TEXTURE)
    lamps(city)
    trees(city)
