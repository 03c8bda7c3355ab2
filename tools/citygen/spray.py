# The waterfall spray: the drops' texture atlas "WaterParticle.tga" (two by two cells of soft white
# droplets whose alpha is their shape), and the emitter sets, each a series of mesh-less markers:
# the main markers where drops are born and the two vector curves they are thrown between. Set 1
# lies on the far bank's lip east of the bridge, facing the start cameras at the main crossing
# across the river; sets 2 and 3 at the waterfall's lip and foot; sets 4 to 7 are fountains
# rising from the river west of the bridge.
import math

from PIL import Image

from . import plan, waterfall

PACK = "CopperGlen.SSS"
TEXTURE = "WaterParticle.tga"
CELL = 64
# Along the south bank's top edge, clear of the bridge.
LIP_X = (14.0, 24.0, 34.0)
LIP_Y = plan.RIVER_Y_MIN
LIP_Z = plan.GROUND_Z + 0.3
# Towards the water: the first curve just out from the bank, the second farther out and higher.
VECTOR_CURVES = ((5.0, plan.WATER_Z), (8.0, plan.WATER_Z + 0.5))


def droplet(cell, stretch, softness, seed_angle):
    """One cell: a white drop with a soft rim, taller than wide by stretch, tilted a little."""
    image = Image.new("RGBA", (cell, cell), (255, 255, 255, 0))
    centre = (cell - 1) / 2.0
    cos_a, sin_a = math.cos(seed_angle), math.sin(seed_angle)
    for y in range(cell):
        for x in range(cell):
            dx, dy = (x - centre) / centre, (y - centre) / centre
            u, v = dx * cos_a + dy * sin_a, (dy * cos_a - dx * sin_a) / stretch
            r = math.hypot(u, v)
            if r >= 1.0:
                continue
            alpha = (1.0 - r) ** softness
            image.putpixel((x, y), (255, 255, 255, int(round(255 * alpha))))
    return image


def atlas():
    image = Image.new("RGBA", (2 * CELL, 2 * CELL), (255, 255, 255, 0))
    shapes = ((1.0, 1.2, 0.0), (1.4, 1.6, 0.3), (1.2, 0.8, -0.4), (1.7, 2.0, 0.1))
    for index, (stretch, softness, angle) in enumerate(shapes):
        image.paste(droplet(CELL, stretch, softness, angle),
                    ((index % 2) * CELL, (index // 2) * CELL))
    return image


# The fall's sets: along its lip, thrown out over the river and down; along its foot, thrown up
# out of the pool.
FALL_POINTS_X = (75.0, 80.0, 85.0)
FALL_SETS = (
    ((waterfall.SHEET_Y + 0.2, waterfall.LIP_Z), ((1.5, waterfall.LIP_Z - 3.0),
                                                  (3.0, plan.WATER_Z + 1.0))),
    ((waterfall.SHEET_Y + 0.5, plan.WATER_Z + 0.2), ((2.5, plan.WATER_Z + 1.5),
                                                     (5.0, plan.WATER_Z + 2.5))),
)
# The fountains: two points a jet, a metre apart across the river, thrown up and out.
FOUNTAIN_X = (-40.0, -52.0, -64.0, -76.0)
FOUNTAIN_Y = (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2
FOUNTAIN_CURVES = ((0.6, plan.WATER_Z + 3.0), (1.2, plan.WATER_Z + 5.0))


def emitter_set(pack, number, points):
    """One set: for each point its main marker and the two vector markers."""
    for m, (main, vectors) in enumerate(points, start=1):
        pack.object({"name": "Emitter%02d_main%02d" % (number, m), "position": main})
        for curve, vector in enumerate(vectors, start=1):
            pack.object({"name": "Emitter%02d_vector%02d_%02d" % (number, curve, m),
                         "position": vector})


def build(city):
    city.image(TEXTURE, atlas())
    city.embed(TEXTURE)
    pack = city.pack(PACK)
    emitter_set(pack, 1, [([x, LIP_Y, LIP_Z], [[x, LIP_Y + out, z] for out, z in VECTOR_CURVES])
                          for x in LIP_X])
    for number, ((y, z), curves) in enumerate(FALL_SETS, start=2):
        emitter_set(pack, number, [([x, y, z], [[x, y + out, cz] for out, cz in curves])
                                   for x in FALL_POINTS_X])
    for number, x in enumerate(FOUNTAIN_X, start=4):
        points = []
        for dy in (-0.5, 0.5):
            y = FOUNTAIN_Y + dy
            points.append(([x, y, plan.WATER_Z], [[x, y + dy * 2 * out, z]
                                                  for out, z in FOUNTAIN_CURVES]))
        emitter_set(pack, number, points)
    city.landmarks["view_spray"] = {"eye": [-58.0, plan.RIVER_Y_MAX + 8.0, 4.0],
                                    "target": [-58.0, FOUNTAIN_Y, plan.WATER_Z + 2.0]}
