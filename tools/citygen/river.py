# The river across the south of the town: its banks, the water surface "Water_01" (whose mesh the
# reflection pack reuses) and the stone bridge that carries the south road over it. What lies under
# the surface -- the bed, the foot of the banks and of the bridge piers -- makes the objects
# "Underwater_...", which the city draws only through the water once the water is set up.
import math

from PIL import ImageDraw

from . import drawing, plan
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
BANK_RUN = 5.0  # metres from the top of a bank to the bed
BED_Z = -3.0
CELL = 16.0
DECK_BOTTOM_Z = -0.9
# The banks and piers seen from above reach this far under the surface, so that no gap shows at
# the shore; their parts under water begin at the surface itself.
SHORE_Z = plan.WATER_Z - 0.25
WATER_MATERIAL = "River_water"


def _draw(city):
    water = drawing.noisy(256, (22, 34, 52), 6, 51)
    draw = ImageDraw.Draw(water)
    for row in range(8, 256, 16):
        for column in range(0, 256, 32):
            shift = (row * 7 + column * 3) % 24
            draw.line([(column + shift, row), (column + shift + 14, row)], fill=(52, 70, 96),
                      width=2)
    city.image("Water_ripples.png", water)
    bank = drawing.speckle(drawing.noisy(128, (120, 124, 134), 14, 52), 160, (220, 226, 238), 53)
    city.image("River_bank.png", bank)
    stone = drawing.noisy(128, (112, 110, 106), 12, 54)
    draw = ImageDraw.Draw(stone)
    for row in range(0, 128, 32):
        draw.line([(0, row), (127, row)], fill=(78, 76, 74), width=2)
        for column in range((row // 32 % 2) * 32, 128, 64):
            draw.line([(column, row), (column, row + 32)], fill=(78, 76, 74), width=2)
    city.image("Bridge_stone.png", stone)


def slope_y(top_y, sign, z):
    """Where a bank's slope, running from the ground at top_y towards the middle of the river
    (sign), lies at height z."""
    return top_y + sign * BANK_RUN * (plan.GROUND_Z - z) / (plan.GROUND_Z - BED_Z)


def slopes(builder, z_top, z_bottom, max_edge=None, inset=0.0):
    """Both banks' slopes between two heights, set back by inset along their normal."""
    half = plan.TOWN_HALF_SIZE
    drop = plan.GROUND_Z - BED_Z
    for top_y, sign in ((plan.RIVER_Y_MAX, -1), (plan.RIVER_Y_MIN, 1)):
        # The slope faces the water and up.
        length = math.hypot(BANK_RUN, drop)
        normal = [0, sign * drop / length, BANK_RUN / length]
        corners = [[-half, slope_y(top_y, sign, z), z] for z in (z_top, z_bottom)]
        corners = [corners[0], [half] + corners[0][1:], [half] + corners[1][1:], corners[1]]
        corners = [[c[i] - normal[i] * inset for i in range(3)] for c in corners]
        builder.quad(corners, normal, [[c[0] / 6, c[2] / 2] for c in corners], max_edge=max_edge)


def _bed(builder):
    half = plan.TOWN_HALF_SIZE
    low, high = plan.RIVER_Y_MIN + BANK_RUN, plan.RIVER_Y_MAX - BANK_RUN
    corners = [[-half, low, BED_Z], [half, low, BED_Z], [half, high, BED_Z], [-half, high, BED_Z]]
    builder.quad(corners, [0, 0, 1], [[c[0] / 6, c[1] / 6] for c in corners], max_edge=CELL)


def water_mesh():
    """The water surface around its object's position (the middle of the river)."""
    half = plan.TOWN_HALF_SIZE
    # Reaches a little under both banks so that no gap shows at the shore.
    margin = BANK_RUN * (plan.GROUND_Z - plan.WATER_Z) / (plan.GROUND_Z - BED_Z) - 0.5
    half_width = (plan.RIVER_Y_MAX - plan.RIVER_Y_MIN) / 2 - margin
    builder = MeshBuilder()
    corners = [[-half, -half_width, 0.0], [half, -half_width, 0.0], [half, half_width, 0.0],
               [-half, half_width, 0.0]]
    builder.quad(corners, [0, 0, 1], [[c[0] / 12, c[1] / 12] for c in corners], max_edge=CELL)
    return builder.mesh(WATER_MATERIAL)


def bridge(builder, deck=True, piers=(SHORE_Z, DECK_BOTTOM_Z), inset=0.0):
    """The bridge's deck and parapets, and its piers between two heights; inset shrinks every
    part by that much on each side."""
    x, half = plan.BRIDGE_X, plan.BRIDGE_HALF_WIDTH - inset
    y0, y1 = plan.RIVER_Y_MIN - 4.0 + inset, plan.RIVER_Y_MAX + 4.0 - inset
    if deck:
        builder.box([x - half, y0, DECK_BOTTOM_Z + inset], [x + half, y1, -inset], (3.0, 3.0),
                    bottom=True)
        for side in (-1, 1):
            outer, inner = x + side * half, x + side * (half - 0.5 + 2 * inset)
            builder.box([min(inner, outer), y0, -inset], [max(inner, outer), y1, 1.1 - inset],
                        (3.0, 3.0))
    middle = (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2
    pier_x, pier_y = plan.BRIDGE_HALF_WIDTH - 1.0 - inset, 1.0 - inset
    for at in (middle - 7.0, middle + 7.0):
        builder.box([x - pier_x, at - pier_y, piers[0]], [x + pier_x, at + pier_y, piers[1]],
                    (3.0, 3.0), top=False)


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    textured_material(pack, WATER_MATERIAL, "Water_ripples.png", power=20.0,
                      specular=[0.3, 0.35, 0.4, 1])
    textured_material(pack, "River_bank", "River_bank.png")
    textured_material(pack, "Bridge_stone", "Bridge_stone.png")
    banks, stone, bed, piers = MeshBuilder(), MeshBuilder(), MeshBuilder(), MeshBuilder()
    slopes(banks, plan.GROUND_Z, SHORE_Z, CELL)
    bridge(stone)
    slopes(bed, plan.WATER_Z, BED_Z, CELL)
    _bed(bed)
    bridge(piers, deck=False, piers=(BED_Z, plan.WATER_Z))
    pack.object({"name": "River_bank_01", "meshes": [banks.mesh("River_bank")]})
    pack.object({"name": "Bridge_01", "meshes": [stone.mesh("Bridge_stone")]})
    pack.object({"name": "Underwater_River_bed_01", "meshes": [bed.mesh("River_bank")]})
    pack.object({"name": "Underwater_Bridge_piers_01", "meshes": [piers.mesh("Bridge_stone")]})
    position = [0.0, (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2, plan.WATER_Z]
    mesh = water_mesh()
    pack.object({"name": "Water_01", "position": position, "meshes": [mesh]})
    material = next(m for m in pack.description["materials"] if m["name"] == WATER_MATERIAL)
    city.landmarks["water"] = {"mesh": mesh, "position": position, "material": material}
    city.landmarks["bridge"] = {"x": plan.BRIDGE_X, "half_width": plan.BRIDGE_HALF_WIDTH,
                                "y": [plan.RIVER_Y_MIN, plan.RIVER_Y_MAX]}
