# The waterfall spray: the drops' texture atlas "WaterParticle.tga" (two by two cells of soft white
# droplets whose alpha is their shape), and one emitter set on the far bank's lip east of the
# bridge, facing the start cameras at the main crossing across the river: the main markers along
# the lip where drops are born, the two vector curves over the water that they are thrown
# between.
import math

from PIL import Image

from . import plan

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


def build(city):
    city.image(TEXTURE, atlas())
    city.embed(TEXTURE)
    pack = city.pack(PACK)
    for m, x in enumerate(LIP_X, start=1):
        pack.object({"name": "Emitter01_main%02d" % m, "position": [x, LIP_Y, LIP_Z]})
        for curve, (out, z) in enumerate(VECTOR_CURVES, start=1):
            pack.object({"name": "Emitter01_vector%02d_%02d" % (curve, m),
                         "position": [x, LIP_Y + out, z]})
