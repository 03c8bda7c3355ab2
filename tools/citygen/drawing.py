# Texture drawing shared by the town's modules: seeded noise and simple patterns with PIL, so
# that every run draws the same pixels.
import random

from PIL import Image, ImageDraw


def noisy(size, base, spread, seed, mode="RGB"):
    """An image of colour base with per-pixel brightness noise of +-spread."""
    rng = random.Random(seed)
    image = Image.new(mode, (size, size))
    pixels = []
    for _ in range(size * size):
        shift = rng.randint(-spread, spread)
        pixel = tuple(max(0, min(255, c + shift)) for c in base[:3])
        pixels.append(pixel + tuple(base[3:]))
    image.putdata(pixels)
    return image


def speckle(image, count, colour, seed, radius=1):
    """Scatters small dots (snow, grit) over the image."""
    rng = random.Random(seed)
    draw = ImageDraw.Draw(image)
    width, height = image.size
    for _ in range(count):
        x, y = rng.randrange(width), rng.randrange(height)
        draw.ellipse([x - radius, y - radius, x + radius, y + radius], fill=colour)
    return image


def plain(colour, size=8, mode="RGB"):
    return Image.new(mode, (size, size), tuple(colour))
