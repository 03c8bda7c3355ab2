# The snow-covered ground of the town: square snow tiles over the whole town square, cut open
# where the river runs.
from PIL import ImageDraw

from . import drawing, plan
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
TILE = 8.0  # metres a texture repeat
CELL = 16.0


def _draw(city):
    snow = drawing.noisy(256, (214, 222, 236), 9, 41)
    draw = ImageDraw.Draw(snow)
    # The faint joints of the square tiles under the snow.
    for k in (0, 128):
        draw.line([(k, 0), (k, 255)], fill=(190, 198, 214), width=2)
        draw.line([(0, k), (255, k)], fill=(190, 198, 214), width=2)
    drawing.speckle(snow, 300, (244, 248, 255), 42)
    city.image("Snow_square_tile.png", snow)


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    textured_material(pack, "Snow_square_tile", "Snow_square_tile.png")
    half = plan.TOWN_HALF_SIZE
    ground = MeshBuilder()
    for y0, y1 in ((plan.RIVER_Y_MAX, half), (-half, plan.RIVER_Y_MIN)):
        corners = [[-half, y0, plan.GROUND_Z], [half, y0, plan.GROUND_Z],
                   [half, y1, plan.GROUND_Z], [-half, y1, plan.GROUND_Z]]
        ground.quad(corners, [0, 0, 1], [[c[0] / TILE, c[1] / TILE] for c in corners],
                    max_edge=CELL)
    pack.object({"name": "Snow_square_tile_02", "meshes": [ground.mesh("Snow_square_tile")]})
