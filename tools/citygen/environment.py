# The textures the city's materials share: the bump map Bump.dds (a tileable normal map of soft
# ripples and grain) and the night-toned cube maps of the water, the waterfall, the glass and
# the specular highlights. Cube directions are the world's: z is up.
import math
import random

from PIL import Image

from citygen.dds import cube_bytes, cube_faces, rgba_bytes
from citygen.normalmap import normal_map

CUBE_SIZE = 64
NIGHT_ZENITH = (8, 12, 28)
NIGHT_HORIZON = (48, 58, 84)
GROUND = (14, 14, 18)


def bump_heights(size=256):
    """Waves of whole periods across the tile, so its edges meet, with a little grain."""
    rng = random.Random(5)
    waves = [(rng.randint(1, 6), rng.randint(1, 6), rng.uniform(0, 2 * math.pi),
              rng.uniform(0.4, 1.0)) for _ in range(6)]
    total = sum(w[3] for w in waves)
    image = Image.new("L", (size, size))
    for y in range(size):
        for x in range(size):
            v = sum(a * math.sin(2 * math.pi * (fx * x + fy * y) / size + phase)
                    for fx, fy, phase, a in waves) / total
            image.putpixel((x, y), max(0, min(255, int(128 + 110 * v + rng.uniform(-8, 8)))))
    return image


def sky(direction, horizon=NIGHT_HORIZON, ground=GROUND):
    """The night: dark overhead, lighter at the horizon, dark ground below."""
    up = direction[2]
    if up < 0:
        return ground + (255,)
    t = (1 - up) ** 3
    return tuple(int(z + (h - z) * t) for z, h in zip(NIGHT_ZENITH, horizon)) + (255,)


def town_lights(direction):
    """The glass sees the night and, round the horizon, the lit windows across the street."""
    x, y, up = direction
    if -0.05 < up < 0.25:
        heading = math.atan2(y, x)
        lit = (math.sin(heading * 23) > 0.55) and (math.sin(up * 60) > 0.2)
        if lit:
            return (190, 150, 90, 255)
    return sky(direction)


def highlight(direction, towards=(0.45, -0.6, 0.66), power=40):
    """Black but for a soft glow towards the moon."""
    length = math.sqrt(sum(c * c for c in towards))
    cosine = max(0.0, sum(a * b / length for a, b in zip(direction, towards)))
    level = int(min(255, 255 * cosine ** power + 12 * cosine))
    return (level, level, int(min(255, level * 1.08)), 255)


def world_faces(colour_of):
    """Cube faces looked up with world directions, z up."""
    return cube_faces(CUBE_SIZE, colour_of)


def build(city):
    textures = {
        "Bump.dds": rgba_bytes(normal_map(bump_heights(), strength=3.0)),
        "EnvironmentWater.dds": cube_bytes(world_faces(sky)),
        "EnvironmentWaterfal.dds": cube_bytes(world_faces(
            lambda d: sky(d, horizon=(60, 70, 92), ground=(24, 26, 32)))),
        "EnvironmentGlass.dds": cube_bytes(world_faces(town_lights)),
        "Specular.dds": cube_bytes(world_faces(highlight)),
    }
    for name, data in textures.items():
        city.write_binary(name, data)
        city.embed(name)
