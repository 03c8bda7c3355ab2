# Mesh building for the town's modules: raw triangle meshes with normals and one texture
# coordinate set, wound the way scenepack-write reads them (clockwise seen from the front), and
# split into cells small enough that the per-vertex lighting and fog stay smooth.
import math

from . import plan

# The town's light map: the lamps' pools of light seen from above over the whole town square,
# on a second texture-coordinate set that every mesh of a light-mapped material gets.
TOWN_LIGHT_MAP = "Town_light_map.png"
TOWN_LIGHT_MAP_SIZE = 512
LIGHT_MAPPED = ("Road_asphalt", "Walk_paving", "Road_paint", "Road_hatch", "Snow_square_tile")


def town_light_uv(position):
    """Where a point of the town lies on the light map: west to east, north to south."""
    size = 2 * plan.TOWN_HALF_SIZE
    return [(position[0] + plan.TOWN_HALF_SIZE) / size, (plan.TOWN_HALF_SIZE - position[1]) / size]


def _sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def _dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def _lerp(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(len(a))]


def _round(values):
    return [round(v, 4) + 0.0 for v in values]


class MeshBuilder:
    """Collects triangles; mesh() gives the description of the finished mesh."""

    def __init__(self):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.triangles = []

    def vertex(self, position, normal, uv):
        self.positions.append(_round(position))
        self.normals.append(_round(normal))
        self.uvs.append(_round(uv))
        return len(self.positions) - 1

    def triangle(self, a, b, c):
        """Vertex indices in any order: the winding is set from the first vertex's normal."""
        pa, pb, pc = self.positions[a], self.positions[b], self.positions[c]
        if _dot(_cross(_sub(pb, pa), _sub(pc, pa)), self.normals[a]) > 0:
            b, c = c, b
        self.triangles.append([a, b, c])

    def quad(self, corners, normal, uvs=None, max_edge=None):
        """A flat four-sided piece, corners in order around it; uvs default to the world x, y.
        With max_edge the piece is split into a grid of cells no longer than that."""
        if uvs is None:
            uvs = [[c[0], c[1]] for c in corners]
        rows = cols = 1
        if max_edge:
            cols = max(1, math.ceil(max(math.dist(corners[0], corners[1]),
                                        math.dist(corners[3], corners[2])) / max_edge))
            rows = max(1, math.ceil(max(math.dist(corners[0], corners[3]),
                                        math.dist(corners[1], corners[2])) / max_edge))
        grid = []
        for r in range(rows + 1):
            t = r / rows
            left, right = _lerp(corners[0], corners[3], t), _lerp(corners[1], corners[2], t)
            uv_left, uv_right = _lerp(uvs[0], uvs[3], t), _lerp(uvs[1], uvs[2], t)
            grid.append([self.vertex(_lerp(left, right, c / cols), normal,
                                     _lerp(uv_left, uv_right, c / cols))
                         for c in range(cols + 1)])
        for r in range(rows):
            for c in range(cols):
                a, b, d, e = grid[r][c], grid[r][c + 1], grid[r + 1][c + 1], grid[r + 1][c]
                self.triangle(a, b, d)
                self.triangle(a, d, e)

    def fan(self, centre, ring, normal):
        """A star-shaped flat piece: triangles from centre to each edge of the closed ring,
        textured in world x, y."""
        middle = self.vertex(centre, normal, [centre[0], centre[1]])
        indices = [self.vertex(p, normal, [p[0], p[1]]) for p in ring]
        for i in range(len(indices)):
            self.triangle(middle, indices[i], indices[(i + 1) % len(indices)])

    def box(self, low, high, uv_scale=(1.0, 1.0), top=True, bottom=False):
        """An axis-aligned box's sides (and top), each side textured along its own width and
        height, uv_scale metres a texture repeat."""
        (x0, y0, z0), (x1, y1, z1) = low, high
        su, sv = uv_scale
        sides = [([x0, y0, z0], [x1, y0, z0], [0, -1, 0]), ([x1, y0, z0], [x1, y1, z0], [1, 0, 0]),
                 ([x1, y1, z0], [x0, y1, z0], [0, 1, 0]), ([x0, y1, z0], [x0, y0, z0], [-1, 0, 0])]
        height = z1 - z0
        for start, end, normal in sides:
            width = math.dist(start, end)
            corners = [start, end, [end[0], end[1], z1], [start[0], start[1], z1]]
            uvs = [[0, height / sv], [width / su, height / sv], [width / su, 0], [0, 0]]
            self.quad(corners, normal, uvs)
        if top:
            self.quad([[x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]], [0, 0, 1],
                      [[x0 / su, y0 / su], [x1 / su, y0 / su], [x1 / su, y1 / su],
                       [x0 / su, y1 / su]])
        if bottom:
            self.quad([[x0, y0, z0], [x1, y0, z0], [x1, y1, z0], [x0, y1, z0]], [0, 0, -1])

    def empty(self):
        return not self.triangles

    def mesh(self, material, name=None):
        texcoords = [self.uvs]
        if material in LIGHT_MAPPED:
            texcoords.append([_round(town_light_uv(p)) for p in self.positions])
        mesh = {"material": material, "positions": self.positions, "normals": self.normals,
                "texCoords": texcoords, "triangles": self.triangles}
        if name:
            mesh = dict({"name": name}, **mesh)
        return mesh


def textured_material(pack, name, diffuse_texture, glow_texture=None, colour=None, **fields):
    """A material drawn with a diffuse texture, lit by the scene; with glow_texture as its light
    map it also shines on its own at night, and a light-mapped one takes the town's light map."""
    maps = [{"type": "Diffuse", "texture": diffuse_texture}]
    if glow_texture:
        maps.append({"type": "Light", "texture": glow_texture})
    elif name in LIGHT_MAPPED:
        maps.append({"type": "Light", "texture": TOWN_LIGHT_MAP, "channel": 1, "address": "clamp"})
    material = {"name": name, "diffuse": colour or [1, 1, 1, 1], "maps": maps}
    material.update(fields)
    return pack.material(material)


def colour_material(pack, name, colour, **fields):
    material = {"name": name, "diffuse": colour}
    material.update(fields)
    return pack.material(material)
