# The tangent-space normal map of a height image, shared by the content tools.
import math

from PIL import Image


def normal_map(height, strength=2.0):
    """The tangent-space normal map of a height image (x along u, y along v, z out of the
    surface, each stored as 0.5 + 0.5 n); the edges wrap, so a tileable height tiles."""
    w, h = height.size
    out = Image.new("RGB", (w, h))
    value = lambda x, y: height.getpixel((x % w, y % h)) / 255.0
    for y in range(h):
        for x in range(w):
            dx = (value(x + 1, y) - value(x - 1, y)) * strength
            dy = (value(x, y + 1) - value(x, y - 1)) * strength
            n = (-dx, -dy, 1.0)
            length = math.sqrt(sum(c * c for c in n))
            out.putpixel((x, y), tuple(int(round((0.5 + 0.5 * c / length) * 255)) for c in n))
    return out
