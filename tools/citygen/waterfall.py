# The waterfall that feeds the river: the falling water "Waterfall_01", its foam, the low foam
# where it meets the river, and the rocks behind the fall that the water shows through.
#
# The fall drops from a rock ledge on the south bank, east of the bridge, into the river: a sheet
# of water facing north across the river, with cliffs on either side and the ledge over it. The
# rocks behind the sheet ("Underwater_high_rocks_01") are drawn only into the waterfall's two
# targets, so they are seen through the water alone.
import random

from PIL import Image

from . import drawing, plan, river
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
FALL_X = (74.0, 86.0)
CLIFF_WIDTH = 4.0
LIP_Z = 7.0
# The sheet stands just out from the bank, the rocks a little behind it, the cliffs around both.
SHEET_Y = river.slope_y(plan.RIVER_Y_MIN, 1, plan.WATER_Z) - 0.3
ROCKS_Y = SHEET_Y - 1.2
CLIFF_Y = (plan.RIVER_Y_MIN - 6.0, SHEET_Y - 0.1)
# The low foam spreads over the river from the foot of the fall.
LOW_FOAM_Y = (SHEET_Y, SHEET_Y + 6.0)
LOW_FOAM_Z = plan.WATER_Z + 0.05


def foam_texture(seed):
    """White streaks running down the texture, their alpha the foam's thickness."""
    rng = random.Random(seed)
    size = 128
    image = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    columns = [rng.randint(0, 150) for _ in range(size)]
    for x in range(size):
        for y in range(size):
            wave = rng.randint(-50, 50)
            alpha = max(0, min(255, columns[x] + wave))
            image.putpixel((x, y), (240, 246, 255, alpha))
    return image


def _draw(city):
    city.image("Waterfall_water.png", drawing.noisy(128, (70, 110, 150), 20, 71))
    city.image("Waterfall_foam.png", foam_texture(72))
    city.image("Water_low_foam.png", foam_texture(73))
    rock = drawing.speckle(drawing.noisy(128, (96, 84, 70), 26, 74), 300, (150, 140, 120), 75, 2)
    city.image("Waterfall_rock.png", rock)


def sheet(y, z_top, z_bottom):
    """The fall's face across its width, facing north over the river, v running down it."""
    builder = MeshBuilder()
    x0, x1 = FALL_X
    corners = [[x0, y, z_top], [x1, y, z_top], [x1, y, z_bottom], [x0, y, z_bottom]]
    height = z_top - z_bottom
    builder.quad(corners, [0, 1, 0], [[0, 0], [(x1 - x0) / 6, 0], [(x1 - x0) / 6, height / 6],
                                      [0, height / 6]], max_edge=2.0)
    return builder


def cliffs():
    builder = MeshBuilder()
    (x0, x1), (y0, y1) = FALL_X, CLIFF_Y
    for low, high in ((x0 - CLIFF_WIDTH, x0), (x1, x1 + CLIFF_WIDTH)):
        builder.box([low, y0, plan.WATER_Z - 0.5], [high, y1, LIP_Z + 1.0], (4.0, 4.0))
    builder.box([x0, y0, LIP_Z], [x1, y1, LIP_Z + 1.0], (4.0, 4.0), bottom=True)
    return builder


def low_foam():
    builder = MeshBuilder()
    x0, x1 = FALL_X[0] - 2.0, FALL_X[1] + 2.0
    (y0, y1), z = LOW_FOAM_Y, LOW_FOAM_Z
    builder.quad([[x0, y0, z], [x1, y0, z], [x1, y1, z], [x0, y1, z]], [0, 0, 1],
                 [[0, 0], [(x1 - x0) / 6, 0], [(x1 - x0) / 6, (y1 - y0) / 6], [0, (y1 - y0) / 6]],
                 max_edge=2.0)
    return builder


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    # The set-up trades the fall's Diffuse map for the refraction's maps.
    textured_material(pack, "Waterfall_water", "Waterfall_water.png")
    textured_material(pack, "Waterfall_foam", "Waterfall_foam.png")
    textured_material(pack, "Water_low_foam", "Water_low_foam.png")
    textured_material(pack, "Waterfall_rock", "Waterfall_rock.png")
    # The rocks behind the fall are drawn before the frame's lights are set: they glow a little
    # of their own so that they read through the water at night.
    textured_material(pack, "Waterfall_wet_rock", "Waterfall_rock.png",
                      emissive=[0.45, 0.42, 0.38, 1])
    pack.object({"name": "Waterfall_01",
                 "meshes": [sheet(SHEET_Y, LIP_Z, plan.WATER_Z).mesh("Waterfall_water")]})
    pack.object({"name": "Waterfall_foam_01",
                 "meshes": [sheet(SHEET_Y + 0.15, LIP_Z, plan.WATER_Z).mesh("Waterfall_foam")]})
    pack.object({"name": "Water_low_foam_01", "meshes": [low_foam().mesh("Water_low_foam")]})
    rocks = MeshBuilder()
    rocks.box([FALL_X[0], ROCKS_Y - 1.0, river.BED_Z], [FALL_X[1], ROCKS_Y, LIP_Z], (3.0, 3.0))
    pack.object({"name": "Underwater_high_rocks_01",
                 "meshes": [rocks.mesh("Waterfall_wet_rock")]})
    pack.object({"name": "Waterfall_cliff_01", "meshes": [cliffs().mesh("Waterfall_rock")]})
    middle = (FALL_X[0] + FALL_X[1]) / 2
    city.landmarks["waterfall"] = {"x": list(FALL_X), "y": SHEET_Y, "lip_z": LIP_Z}
    city.landmarks["view_waterfall"] = {"eye": [middle - 6.0, plan.RIVER_Y_MAX - 4.0, 4.0],
                                        "target": [middle, SHEET_Y, 2.5]}
    city.landmarks["view_river_mirror"] = {
        "eye": [plan.BRIDGE_X + 30.0, plan.RIVER_Y_MAX + 6.0, 3.0],
        "target": [plan.BRIDGE_X, (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2, plan.WATER_Z]}
