# DDS images written by the content tools: DXT1 and DXT5 with their mip chains, uncompressed
# 32-bit 2D and cube textures, and the faces of a cube drawn from a colour per direction.
# Encodings are deterministic: the same image gives the same bytes.
import math
import struct

from PIL import Image

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH = 0x1, 0x2, 0x4, 0x8
DDSD_PIXELFORMAT, DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE = 0x1000, 0x20000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000
DDSCAPS2_CUBEMAP_ALL = 0x200 | 0xFC00


def dds_header(width, height, levels, fourcc=None, linear_size=0, cube=False):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT
    if fourcc:
        flags |= DDSD_LINEARSIZE
        pixel_format = struct.pack("<II4sIIIII", 32, DDPF_FOURCC, fourcc, 0, 0, 0, 0, 0)
        pitch = linear_size
    else:
        flags |= DDSD_PITCH
        pixel_format = struct.pack("<II4sIIIII", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0",
                                   32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        pitch = width * 4
    caps = DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_MIPMAP
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, pitch, 0, levels)
    header += b"\0" * 44 + pixel_format
    header += struct.pack("<IIIII", caps, DDSCAPS2_CUBEMAP_ALL if cube else 0, 0, 0, 0)
    assert len(header) == 128
    return header


def mip_chain(image):
    levels = [image]
    while levels[-1].size != (1, 1):
        w, h = levels[-1].size
        levels.append(levels[-1].resize((max(1, w // 2), max(1, h // 2)), Image.BOX))
    return levels


def rgb565(c):
    return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)


def unpack565(v):
    r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def colour_block(pixels):
    """Eight bytes of DXT colour: the extreme colours by brightness and the nearest of four."""
    key = lambda p: p[0] * 3 + p[1] * 6 + p[2]
    hi, lo = rgb565(max(pixels, key=key)), rgb565(min(pixels, key=key))
    if hi < lo:
        hi, lo = lo, hi
    if hi == lo:
        return struct.pack("<HHI", hi, lo, 0)
    c0, c1 = unpack565(hi), unpack565(lo)
    palette = [c0, c1, tuple((2 * a + b) // 3 for a, b in zip(c0, c1)),
               tuple((a + 2 * b) // 3 for a, b in zip(c0, c1))]
    bits = 0
    for i, p in enumerate(pixels):
        best = min(range(4), key=lambda k: sum((p[j] - palette[k][j]) ** 2 for j in range(3)))
        bits |= best << (2 * i)
    return struct.pack("<HHI", hi, lo, bits)


def alpha_block(alphas):
    """Eight bytes of DXT5 alpha: eight levels between the extremes."""
    a0, a1 = max(alphas), min(alphas)
    if a0 == a1:
        return struct.pack("<BB", a0, a1) + b"\0" * 6
    levels = [a0, a1] + [((7 - k) * a0 + k * a1) // 7 for k in range(1, 7)]
    bits = 0
    for i, a in enumerate(alphas):
        bits |= min(range(8), key=lambda k: abs(a - levels[k])) << (3 * i)
    return struct.pack("<BB", a0, a1) + bits.to_bytes(6, "little")


def compress(image, dxt5):
    image = image.convert("RGBA")
    w, h = image.size
    out = bytearray()
    for by in range(0, max(h, 4), 4):
        for bx in range(0, max(w, 4), 4):
            block = [image.getpixel((min(bx + i % 4, w - 1), min(by + i // 4, h - 1)))
                     for i in range(16)]
            if dxt5:
                out += alpha_block([p[3] for p in block])
            out += colour_block(block)
    return bytes(out)


def dxt_bytes(image, dxt5):
    """A DXT1 (or DXT5) texture with its whole mip chain."""
    data = [compress(level, dxt5) for level in mip_chain(image)]
    w, h = image.size
    header = dds_header(w, h, len(data), b"DXT5" if dxt5 else b"DXT1", len(data[0]))
    return header + b"".join(data)


def bgra(image):
    r, g, b, a = image.convert("RGBA").split()
    return Image.merge("RGBA", (b, g, r, a)).tobytes()


def rgba_bytes(image):
    """An uncompressed 32-bit 2D texture with its whole mip chain."""
    levels = mip_chain(image)
    w, h = image.size
    return dds_header(w, h, len(levels)) + b"".join(bgra(level) for level in levels)


def cube_bytes(faces):
    """An uncompressed cube texture from its six faces +x, -x, +y, -y, +z, -z, with mips."""
    size = faces[0].size[0]
    chains = [mip_chain(face) for face in faces]
    out = dds_header(size, size, len(chains[0]), cube=True)
    return out + b"".join(bgra(level) for chain in chains for level in chain)


def cube_faces(size, colour_of):
    """The six faces +x, -x, +y, -y, +z, -z of a cube texture (Direct3D's face layout): each
    texel takes colour_of(direction), the unit direction from the cube's centre through it."""
    faces = []
    for face in range(6):
        image = Image.new("RGBA", (size, size))
        for v in range(size):
            for u in range(size):
                a, b = 2 * (u + 0.5) / size - 1, 2 * (v + 0.5) / size - 1
                direction = [(1, -b, -a), (-1, -b, a), (a, 1, b), (a, -1, -b), (a, -b, 1),
                             (-a, -b, -1)][face]
                length = math.sqrt(sum(c * c for c in direction))
                image.putpixel((u, v), colour_of(tuple(c / length for c in direction)))
        faces.append(image)
    return faces

