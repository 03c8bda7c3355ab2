# The river across the south of the town: its banks and bed, the water surface "Water_01" (whose
# mesh the reflection pack reuses) and the stone bridge that carries the south road over it.
import math

from PIL import ImageDraw

from . import drawing, plan
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
BANK_RUN = 5.0  # metres from the top of a bank to the bed
BED_Z = -3.0
CELL = 16.0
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


def _banks(builder):
    half = plan.TOWN_HALF_SIZE
    drop = plan.GROUND_Z - BED_Z
    for top_y, sign in ((plan.RIVER_Y_MAX, -1), (plan.RIVER_Y_MIN, 1)):
        foot_y = top_y + sign * BANK_RUN
        # The slope faces the water and up.
        length = math.hypot(BANK_RUN, drop)
        normal = [0, sign * drop / length, BANK_RUN / length]
        corners = [[-half, top_y, plan.GROUND_Z], [half, top_y, plan.GROUND_Z],
                   [half, foot_y, BED_Z], [-half, foot_y, BED_Z]]
        builder.quad(corners, normal, [[c[0] / 6, c[2] / 2] for c in corners], max_edge=CELL)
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


def _bridge(builder):
    x, half = plan.BRIDGE_X, plan.BRIDGE_HALF_WIDTH
    y0, y1 = plan.RIVER_Y_MIN - 4.0, plan.RIVER_Y_MAX + 4.0
    builder.box([x - half, y0, -0.9], [x + half, y1, 0.0], (3.0, 3.0), bottom=True)
    for side in (-1, 1):
        inner = x + side * (half - 0.5)
        builder.box([min(inner, x + side * half), y0, 0.0], [max(inner, x + side * half), y1, 1.1],
                    (3.0, 3.0))
    middle = (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2
    for pier_y in (middle - 7.0, middle + 7.0):
        builder.box([x - half + 1.0, pier_y - 1.0, BED_Z], [x + half - 1.0, pier_y + 1.0, -0.9],
                    (3.0, 3.0), top=False)


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    textured_material(pack, WATER_MATERIAL, "Water_ripples.png", power=20.0,
                      specular=[0.3, 0.35, 0.4, 1])
    textured_material(pack, "River_bank", "River_bank.png")
    textured_material(pack, "Bridge_stone", "Bridge_stone.png")
    banks, bridge = MeshBuilder(), MeshBuilder()
    _banks(banks)
    _bridge(bridge)
    pack.object({"name": "River_bank_01", "meshes": [banks.mesh("River_bank")]})
    pack.object({"name": "Bridge_01", "meshes": [bridge.mesh("Bridge_stone")]})
    position = [0.0, (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2, plan.WATER_Z]
    mesh = water_mesh()
    pack.object({"name": "Water_01", "position": position, "meshes": [mesh]})
    material = next(m for m in pack.description["materials"] if m["name"] == WATER_MATERIAL)
    city.landmarks["water"] = {"mesh": mesh, "position": position, "material": material}
    city.landmarks["bridge"] = {"x": plan.BRIDGE_X, "half_width": plan.BRIDGE_HALF_WIDTH,
                                "y": [plan.RIVER_Y_MIN, plan.RIVER_Y_MAX]}
