# The rain's textures, embedded for every scene: "RainParticle.tga", a 2 x 2 atlas of streaks
# (white, their shape in the alpha), and the three colour ramps "Raincolors01.dds" to
# "Raincolors03.dds" the renderer hands to the rain as its light textures.
import math

from PIL import Image

from citygen.dds import rgba_bytes

ATLAS = "RainParticle.tga"
CELL = 32
# Per cell (column, row): the streak's length as a share of the cell and its slight slant.
STREAKS = {(0, 0): (0.9, 0.0), (1, 0): (0.7, 0.04), (0, 1): (0.8, -0.04), (1, 1): (0.6, 0.02)}
# Night tints, bottom to top: cold blue-grey, the lamps' warm grey, and pale moonlight.
RAMPS = {
    "Raincolors01.dds": ((90, 100, 120), (200, 210, 230)),
    "Raincolors02.dds": ((110, 100, 90), (230, 215, 190)),
    "Raincolors03.dds": ((120, 130, 150), (240, 245, 255)),
}


def streak(length, slant):
    """One cell: a thin line down the middle whose alpha falls off across it and towards its
    ends."""
    cell = Image.new("RGBA", (CELL, CELL), (255, 255, 255, 0))
    half = length * CELL / 2
    for y in range(CELL):
        along = (y + 0.5 - CELL / 2) / half
        if abs(along) >= 1:
            continue
        centre = CELL / 2 + slant * (y - CELL / 2)
        for x in range(CELL):
            across = abs(x + 0.5 - centre)
            level = min(1.0, max(0.0, 1.25 - across / 1.6)) * math.cos(along * math.pi / 2)
            if level > 0:
                cell.putpixel((x, y), (255, 255, 255, int(round(255 * level))))
    return cell


def atlas():
    image = Image.new("RGBA", (2 * CELL, 2 * CELL), (255, 255, 255, 0))
    for (column, row), (length, slant) in sorted(STREAKS.items()):
        image.paste(streak(length, slant), (column * CELL, row * CELL))
    return image


def ramp(bottom, top, width=32, height=4):
    image = Image.new("RGBA", (width, height))
    for x in range(width):
        t = x / (width - 1)
        colour = tuple(int(round(b + (u - b) * t)) for b, u in zip(bottom, top)) + (255,)
        for y in range(height):
            image.putpixel((x, y), colour)
    return image


def build(city):
    city.image(ATLAS, atlas())
    city.embed(ATLAS)
    for name, (bottom, top) in RAMPS.items():
        city.write_binary(name, rgba_bytes(ramp(bottom, top)))
        city.embed(name)
