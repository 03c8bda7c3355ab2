# The night sky (Skybox.sss, the sky scene): a large box seen from inside, dark blue with stars,
# lighter towards the horizon, and the moon, a disc on a see-through square high in the south
# east, facing the town. "Reflection_Skybox01" is the same box with materials of its own, which
# the city draws behind everything in the river's reflection, unlit and without fog.
import random

from PIL import Image, ImageDraw

PACK = "Skybox.sss"
# Far beyond the town: the sky is drawn behind everything, and from anywhere in the town its
# walls look as far away.
HALF_SIZE = 2000.0
SIDE_TEXTURE = "NightSkySide.png"
TOP_TEXTURE = "NightSkyTop.png"
MOON_TEXTURE = "Moon.png"
MOON_POSITION = (900.0, -1200.0, 700.0)
MOON_SIZE = 160.0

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


def box_mesh(material_sides, material_top):
    """The box's faces wound to be seen from inside (clockwise from the box's middle); each
    wall's texture runs from the top (v 0) down to the bottom (v 1)."""
    h = HALF_SIZE
    # Walls as (bottom-left, bottom-right) corners seen from inside, then the top and bottom.
    walls = [((h, -h), (h, h)), ((h, h), (-h, h)), ((-h, h), (-h, -h)), ((-h, -h), (h, -h))]
    sides = {"positions": [], "triangles": [], "texCoords": [[]]}
    for (x0, y0), (x1, y1) in walls:
        base = len(sides["positions"])
        sides["positions"] += [[x0, y0, h], [x1, y1, h], [x1, y1, -h], [x0, y0, -h]]
        sides["texCoords"][0] += [[0, 0], [1, 0], [1, 1], [0, 1]]
        sides["triangles"] += [[base, base + 2, base + 1], [base, base + 3, base + 2]]
    caps = {"positions": [[-h, -h, h], [h, -h, h], [h, h, h], [-h, h, h],
                          [-h, -h, -h], [h, -h, -h], [h, h, -h], [-h, h, -h]],
            "texCoords": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0], [1, 0], [1, 1], [0, 1]]],
            "triangles": [[0, 1, 2], [0, 2, 3], [4, 6, 5], [4, 7, 6]]}
    return [dict(sides, material=material_sides), dict(caps, material=material_top)]


def material(name, texture):
    return {"name": name, "diffuse": [1, 1, 1], "emissive": [1, 1, 1],
            "maps": [{"type": "Diffuse", "texture": texture, "address": "clamp"}]}


def build(city):
    pack = city.pack(PACK, about="The night sky: a starry box seen from inside and the moon.",
                     scene="skybox")
    city.embed(PACK)
    city.image(SIDE_TEXTURE, side_image())
    city.image(TOP_TEXTURE, top_image())
    city.image(MOON_TEXTURE, moon_image())
    pack.material(material("Skybox_sides", SIDE_TEXTURE))
    pack.material(material("Skybox_top", TOP_TEXTURE))
    pack.material(material("Moon", MOON_TEXTURE))
    pack.object({"name": "Skybox_01", "meshes": box_mesh("Skybox_sides", "Skybox_top")})
    pack.material(material("Reflection_sky_sides", SIDE_TEXTURE))
    pack.material(material("Reflection_sky_top", TOP_TEXTURE))
    pack.object({"name": "Reflection_Skybox01",
                 "meshes": box_mesh("Reflection_sky_sides", "Reflection_sky_top")})
    # The disc faces the town: its -z axis points away from the middle of it.
    away = [c * 2 for c in MOON_POSITION]
    pack.object({"name": "Moon_01", "position": list(MOON_POSITION), "target": away,
                 "meshes": [{"plane": {"size": [MOON_SIZE, MOON_SIZE]}, "material": "Moon"}]})
