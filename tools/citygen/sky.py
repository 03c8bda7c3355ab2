# The night sky (Skybox.sss, the sky scene): a large box seen from inside, dark blue with stars,
# lighter towards the horizon, and the moon, a disc on a see-through square low in the south,
# facing the town, where the first cameras' views reach the sky. "Reflection_Skybox01" is the same
# box with materials of its own, which the city draws behind everything in the river's
# reflection, unlit and without fog; the reflection scene's "Reflection_Skybox_01" is the box of
# the reflection passes. The moon's glow "Moon_glow_01" lies in the main scene, in the moon's
# direction: the city draws it last, over everything, and scales it by its tuning, which keeps
# only the scale of its own matrix -- its place and turn come from the dummy it hangs from.
import random

from PIL import Image, ImageDraw

PACK = "Skybox.sss"
# Far beyond the town: the sky is drawn behind everything, and from anywhere in the town its
# walls look as far away.
HALF_SIZE = 2000.0
SIDE_TEXTURE = "NightSkySide.png"
TOP_TEXTURE = "NightSkyTop.png"
MOON_TEXTURE = "Moon.png"
GLOW_TEXTURE = "MoonGlow.png"
# 1800 m away, 4 degrees above the horizon, 15 degrees west of south.
MOON_POSITION = (-465.0, -1735.0, 126.0)
MOON_SIZE = 160.0
# The glow's square before the tuning's scale (18 in the shipped tuning): about eleven degrees
# round the moon at that scale.
GLOW_SIZE = 40.0
# The moon and the sky's other objects take white as their ambient colour: the moon's effect is
# lit, and the sky draws before the town's lights are on.
SKY_AMBIENT = [1.0, 1.0, 1.0, 1]
REFLECTION_PACK = "ReflectionObjects.SSS"
# A place in the town whose view takes in the moon, the glow and the stars above them.
VIEW_EYE = (-20.0, 120.0, 30.0)

ZENITH = (6, 9, 22)
HORIZON = (38, 46, 70)


def stars(image, count, seed, fade=None):
    """Scatters stars; fade(y) in 0..1 thins them towards the horizon."""
    rng = random.Random(seed)
    w, h = image.size
    draw = ImageDraw.Draw(image)
    for _ in range(count):
        x, y = rng.randrange(w), rng.randrange(h)
        if fade and rng.random() > fade(y):
            continue
        level = rng.randint(120, 255)
        tint = rng.choice([(1.0, 1.0, 1.0), (0.85, 0.9, 1.0), (1.0, 0.95, 0.8)])
        colour = tuple(int(level * t) for t in tint)
        if rng.random() < 0.08:
            draw.ellipse([x - 1, y - 1, x + 1, y + 1], fill=colour)
        else:
            image.putpixel((x, y), colour)


def side_image(size=512):
    """A wall of the box: the zenith colour at the top edge, the horizon's at the middle, and
    below the horizon (hidden by the ground) the horizon colour."""
    image = Image.new("RGB", (size, size))
    for y in range(size):
        t = min(1.0, y / (size / 2))
        colour = tuple(int(z + (h - z) * t ** 1.6) for z, h in zip(ZENITH, HORIZON))
        ImageDraw.Draw(image).line([(0, y), (size - 1, y)], fill=colour)
    stars(image, 700, 7, fade=lambda y: max(0.0, 1.0 - y / (size / 2)))
    return image


def top_image(size=512):
    image = Image.new("RGB", (size, size), ZENITH)
    stars(image, 900, 11)
    return image


def moon_image(size=128):
    """A pale disc with darker seas on a transparent square."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([8, 8, size - 9, size - 9], fill=(236, 234, 222, 255))
    for cx, cy, r in ((0.38, 0.35, 0.12), (0.6, 0.55, 0.15), (0.45, 0.68, 0.08)):
        box = [size * (cx - r), size * (cy - r), size * (cx + r), size * (cy + r)]
        draw.ellipse(box, fill=(200, 198, 190, 255))
    return image


def glow_image(size=128):
    """White, its alpha falling from the middle to nothing at the rim."""
    image = Image.new("RGBA", (size, size))
    half = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            r = min(1.0, ((x - half) ** 2 + (y - half) ** 2) ** 0.5 / half)
            image.putpixel((x, y), (255, 255, 255, int(255 * (1 - r) ** 2)))
    return image


def box_mesh(material_sides, material_top):
    """The box's faces wound to be seen from inside (clockwise from the box's middle), their
    normals turned inwards; each wall's texture runs from the top (v 0) down to the bottom (v 1).
    The vertices carry position, normal and texture coordinate, the layout the effects read."""
    h = HALF_SIZE
    # Walls as (bottom-left, bottom-right) corners seen from inside, then the top and bottom.
    walls = [((h, -h), (h, h)), ((h, h), (-h, h)), ((-h, h), (-h, -h)), ((-h, -h), (h, -h))]
    sides = {"positions": [], "normals": [], "triangles": [], "texCoords": [[]]}
    for (x0, y0), (x1, y1) in walls:
        base = len(sides["positions"])
        inwards = [-(x0 + x1) / (2 * h), -(y0 + y1) / (2 * h), 0.0]
        sides["positions"] += [[x0, y0, h], [x1, y1, h], [x1, y1, -h], [x0, y0, -h]]
        sides["normals"] += [inwards] * 4
        sides["texCoords"][0] += [[0, 0], [1, 0], [1, 1], [0, 1]]
        sides["triangles"] += [[base, base + 2, base + 1], [base, base + 3, base + 2]]
    caps = {"positions": [[-h, -h, h], [h, -h, h], [h, h, h], [-h, h, h],
                          [-h, -h, -h], [h, -h, -h], [h, h, -h], [-h, h, -h]],
            "normals": [[0.0, 0.0, -1.0]] * 4 + [[0.0, 0.0, 1.0]] * 4,
            "texCoords": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0], [1, 0], [1, 1], [0, 1]]],
            "triangles": [[0, 1, 2], [0, 2, 3], [4, 6, 5], [4, 7, 6]]}
    return [dict(sides, material=material_sides), dict(caps, material=material_top)]


def material(name, texture, diffuse=(1, 1, 1)):
    return {"name": name, "diffuse": list(diffuse), "emissive": [1, 1, 1],
            "maps": [{"type": "Diffuse", "texture": texture, "address": "clamp"}]}


def build(city):
    pack = city.pack(PACK, about="The night sky: a starry box seen from inside and the moon.",
                     scene="skybox")
    city.embed(PACK)
    city.image(SIDE_TEXTURE, side_image())
    city.image(TOP_TEXTURE, top_image())
    city.image(MOON_TEXTURE, moon_image())
    city.image(GLOW_TEXTURE, glow_image())
    pack.set("environment", {"ambient": SKY_AMBIENT})
    pack.material(material("Skybox_sides", SIDE_TEXTURE))
    pack.material(material("Skybox_top", TOP_TEXTURE))
    pack.material(material("Moon", MOON_TEXTURE, [0.95, 0.94, 0.88]))
    pack.object({"name": "Skybox_01", "meshes": box_mesh("Skybox_sides", "Skybox_top")})
    pack.material(material("Reflection_sky_sides", SIDE_TEXTURE))
    pack.material(material("Reflection_sky_top", TOP_TEXTURE))
    pack.object({"name": "Reflection_Skybox01",
                 "meshes": box_mesh("Reflection_sky_sides", "Reflection_sky_top")})
    # The disc faces the town: its -z axis points away from the middle of it.
    away = [c * 2 for c in MOON_POSITION]
    pack.object({"name": "Moon_01", "position": list(MOON_POSITION), "target": away,
                 "meshes": [{"plane": {"size": [MOON_SIZE, MOON_SIZE]}, "material": "Moon"}]})
    reflection_sky(city)
    moon_glow(city, away)
    target = [m - e for m, e in zip(MOON_POSITION, VIEW_EYE)]
    city.landmarks["view_sky"] = {"eye": list(VIEW_EYE),
                                  "target": [e + t * 0.1 for e, t in zip(VIEW_EYE, target)]}


def reflection_sky(city):
    """The reflection scene's sky box, which the city draws into the river's reflections."""
    pack = city.pack(REFLECTION_PACK, scene="reflection")
    pack.material(material("Reflection_sky_sides_01", SIDE_TEXTURE))
    pack.material(material("Reflection_sky_top_01", TOP_TEXTURE))
    pack.object({"name": "Reflection_Skybox_01",
                 "meshes": box_mesh("Reflection_sky_sides_01", "Reflection_sky_top_01")})


def moon_glow(city, away):
    """The glow hangs from a dummy at the moon, turned like the moon to face the town; the
    tuning gives it its colour, its opacity and its size."""
    pack = city.pack("CopperGlen.SSS")
    pack.material({"name": "Moon_glow", "diffuse": [1, 1, 1],
                   "maps": [{"type": "DiffuseAlpha", "texture": GLOW_TEXTURE,
                             "address": "clamp"}]})
    glow = {"name": "Moon_glow_01",
            "meshes": [{"plane": {"size": [GLOW_SIZE, GLOW_SIZE]}, "material": "Moon_glow"}]}
    pack.object({"name": "Moon_glow_dummy_01", "position": list(MOON_POSITION), "target": away,
                 "children": [glow]})
