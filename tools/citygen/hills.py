# The snowy hills round the outskirts ("Hill_NN", drawn with their own fog): smooth domes that
# keep clear of the roads, the river and the building plots.
import math

from . import drawing
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
# (centre x, centre y, radius, height) in metres.
HILLS = [(-215.0, 215.0, 50.0, 18.0), (215.0, 215.0, 50.0, 22.0), (-210.0, -225.0, 55.0, 16.0),
         (205.0, -222.0, 50.0, 20.0), (0.0, 235.0, 40.0, 14.0), (-215.0, 75.0, 35.0, 10.0)]
RINGS, SECTORS = 10, 32


def dome(radius, height):
    """A dome round its centre: height * cos^2 of the distance, flat where it meets the ground."""
    builder = MeshBuilder()

    def point(ring, sector):
        r = radius * ring / RINGS
        angle = 2 * math.pi * sector / SECTORS
        z = height * math.cos(math.pi * r / (2 * radius)) ** 2
        # The slope dz/dr gives the normal.
        slope = -height * math.pi / (2 * radius) * math.sin(math.pi * r / radius)
        normal = [-slope * math.cos(angle), -slope * math.sin(angle), 1.0]
        length = math.sqrt(sum(n * n for n in normal))
        position = [r * math.cos(angle), r * math.sin(angle), z - 0.05]
        return builder.vertex(position, [n / length for n in normal],
                              [position[0] / 8, position[1] / 8])

    top = point(0, 0)
    rings = [[point(ring, sector) for sector in range(SECTORS)] for ring in range(1, RINGS + 1)]
    for sector in range(SECTORS):
        builder.triangle(top, rings[0][sector], rings[0][(sector + 1) % SECTORS])
    for inner, outer in zip(rings, rings[1:]):
        for sector in range(SECTORS):
            following = (sector + 1) % SECTORS
            builder.triangle(inner[sector], outer[sector], outer[following])
            builder.triangle(inner[sector], outer[following], inner[following])
    return builder


def build(city):
    pack = city.pack(PACK)
    snow = drawing.speckle(drawing.noisy(256, (206, 214, 230), 10, 61), 500, (240, 245, 255), 62)
    city.image("Hill_snow.png", snow)
    textured_material(pack, "Hill_snow", "Hill_snow.png")
    for number, (x, y, radius, height) in enumerate(HILLS, start=1):
        pack.object({"name": "Hill_%02d" % number, "position": [x, y, 0.0],
                     "meshes": [dome(radius, height).mesh("Hill_snow")]})
    city.landmarks["hills"] = [list(hill) for hill in HILLS]
