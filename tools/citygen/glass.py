# The glass: the town's "*_glass*" objects, which the renderer draws from its glass list with the
# reflecting glass effects, each of the ten glass materials tuned under "Glass." + its name:
# a gallery's glass front on the south bank by the main road (the glass camera looks at it), a
# telephone booth and a parked pickup beside it, the lamp glass of the crossing's tall lamps,
# the lighthouse's lantern with the lamp's own glass inside it, a glass stair house on the
# helipad's roof, the station's glass shelter and entrance, and a motor boat's windscreen at
# the lighthouse. The shop windows ("Shop_glass_NN", buildings module) match the glass pattern
# too: they reflect and still glow through their light map. The impostor cards of the cards
# module stand along both banks; the impostors' camera looks across the river at the south
# bank's, which only its mirror shows.
from PIL import Image

from . import lamps, plan, roads
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
GALLERY_TEXTURE = "Gallery_glass.png"

# The gallery: its glass front faces the main road from the east, between the bank and the
# houses south of it.
GALLERY_X = 12.0
GALLERY_Y = (-182.0, -168.0)
GALLERY_DEPTH, GALLERY_HEIGHT = 10.0, 7.0
BOOTH = (6.2, -186.0)
PICKUP = (29.0, -176.0)
BOAT = (250.0, -160.0)


def pane_texture(size=64, panes=4):
    """Light panes in dark frames: the frames stay opaque, the panes take the glass's colour."""
    image = Image.new("RGBA", (size, size))
    cell = size // panes
    pixels = []
    for y in range(size):
        for x in range(size):
            frame = x % cell < 3 or y % cell < 3
            pixels.append((40, 42, 46, 255) if frame else (255, 255, 255, 255))
    image.putdata(pixels)
    return image


def materials(city, pack):
    city.image(GALLERY_TEXTURE, pane_texture())
    textured_material(pack, "Gallery_glass_01", GALLERY_TEXTURE)
    for name in ("Glass_pickup_01", "Glass_yacht_01", "Heliport_glass_01", "Lamps_glass_01",
                 "Lighthouse_bulb_glass_01", "Lighthouse_glass_01", "Railway_station_glass_01",
                 "StationEntrance_glass_01", "Telephone_booth_glass_05"):
        colour_material(pack, name, [1, 1, 1, 1])
    colour_material(pack, "Gallery_wall", [0.42, 0.4, 0.38, 1])
    colour_material(pack, "Glass_frame", [0.16, 0.17, 0.19, 1])
    colour_material(pack, "Pickup_paint", [0.55, 0.12, 0.08, 1])
    colour_material(pack, "Boat_hull", [0.85, 0.85, 0.82, 1])


def box_object(name, low, high, material, position=(0, 0, 0), top=True):
    builder = MeshBuilder()
    builder.box(low, high, top=top)
    return {"name": name, "position": [round(c, 4) for c in position],
            "meshes": [builder.mesh(material)]}


def gallery(pack):
    y0, y1 = GALLERY_Y
    x, z = GALLERY_X, plan.GROUND_Z
    pack.object(box_object("Gallery_01", [x + 0.6, y0, z], [x + 0.6 + GALLERY_DEPTH, y1,
                                                            z + GALLERY_HEIGHT], "Gallery_wall"))
    front = MeshBuilder()
    front.quad([[x, y0 + 0.5, z + 0.4], [x, y1 - 0.5, z + 0.4], [x, y1 - 0.5, z + 6.4],
                [x, y0 + 0.5, z + 6.4]], [-1, 0, 0],
               [[0, 1.5], [3.25, 1.5], [3.25, 0], [0, 0]], max_edge=2.0)
    pack.object({"name": "Gallery_glass_01", "position": [0, 0, 0],
                 "meshes": [front.mesh("Gallery_glass_01")]})


def booth(pack):
    x, y = BOOTH
    frame = MeshBuilder()
    frame.box([-0.55, -0.55, 2.3], [0.55, 0.55, 2.45])
    frame.box([-0.55, -0.55, 0.0], [0.55, 0.55, 0.1])
    pack.object({"name": "Telephone_booth_01", "position": [x, y, roads.WALK_Z],
                 "meshes": [frame.mesh("Glass_frame")]})
    pack.object(box_object("Telephone_booth_glass_01", [-0.5, -0.5, 0.1], [0.5, 0.5, 2.3],
                           "Telephone_booth_glass_05", (x, y, roads.WALK_Z), top=False))


def pickup(pack):
    x, y = PICKUP
    body = MeshBuilder()
    body.box([-0.9, -2.6, 0.3], [0.9, 2.6, 1.1])
    body.box([-0.85, 0.2, 1.1], [0.85, 1.6, 1.35])
    pack.object({"name": "Parked_pickup_01", "position": [x, y, plan.GROUND_Z],
                 "meshes": [body.mesh("Pickup_paint")]})
    pack.object(box_object("Parked_pickup_glass_01", [-0.82, 0.25, 1.35], [0.82, 1.55, 1.9],
                           "Glass_pickup_01", (x, y, plan.GROUND_Z)))


def lamp_glass(pack):
    """A glass round each of the crossing's tall lamps, at its halo."""
    for number, (dx, dy) in enumerate(lamps.CROSSING_POSTS, start=1):
        top = [lamps.CROSSING[0] + dx, lamps.CROSSING[1] + dy,
               roads.WALK_Z + lamps.CROSSING_POST_HEIGHT + 0.2]
        pack.object(box_object("Crossing_lamp_glass_%02d" % number, [-0.35, -0.35, -0.45],
                               [0.35, 0.35, 0.45], "Lamps_glass_01", top))


def lighthouse(pack):
    """The lantern on the tower, the lamp's glass round its halo inside, and a cap."""
    x, y = lamps.LIGHTHOUSE
    z = plan.GROUND_Z + lamps.LIGHTHOUSE_HEIGHT
    pack.object(box_object("Lighthouse_glass_01", [-1.4, -1.4, 0], [1.4, 1.4, 2.6],
                           "Lighthouse_glass_01", (x, y, z), top=False))
    pack.object(box_object("Lighthouse_lamp_glass_01", [-0.5, -0.5, 0.5], [0.5, 0.5, 1.5],
                           "Lighthouse_bulb_glass_01", (x, y, z)))
    pack.object(box_object("Lighthouse_cap_01", [-1.6, -1.6, 2.6], [1.6, 1.6, 3.0],
                           "Glass_frame", (x, y, z)))


def heliport(city, pack):
    """A glass stair house in a corner of the tallest roof, beside the helipad."""
    x0, y0, x1, y1, height = max(city.landmarks["buildings"], key=lambda b: b[4])
    pack.object(box_object("Heliport_glass_01", [-0.55, -0.55, 0], [0.55, 0.55, 2.2],
                           "Heliport_glass_01", (x1 - 0.7, y0 + 0.7, height)))


def station(pack):
    """A glass shelter on the platform between the lamps, and the way in at its west end."""
    y, z = lamps.PLATFORM_Y, plan.GROUND_Z + 0.8
    shelter = MeshBuilder()
    shelter.box([78.0, y + 0.9, z + 2.8], [86.0, y + 1.4, z + 2.9])
    shelter.quad([[78.0, y + 1.4, z], [86.0, y + 1.4, z], [86.0, y + 1.4, z + 2.8],
                  [78.0, y + 1.4, z + 2.8]], [0, -1, 0], max_edge=2.0)
    pack.object({"name": "Station_shelter_glass_01", "position": [0, 0, 0],
                 "meshes": [shelter.mesh("Railway_station_glass_01")]})
    pack.object(box_object("Station_entrance_glass_01", [48.5, y - 1.2, plan.GROUND_Z],
                           [53.5, y + 2.2, plan.GROUND_Z + 3.0], "StationEntrance_glass_01"))


def boat(pack):
    """A motor boat moored at the lighthouse, its windscreen of glass."""
    x, y = BOAT
    hull = MeshBuilder()
    hull.box([-1.2, -3.0, -0.4], [1.2, 3.0, 0.5])
    pack.object({"name": "Motorboat_01", "position": [x, y, plan.WATER_Z],
                 "meshes": [hull.mesh("Boat_hull")]})
    pack.object(box_object("Motorboat_glass_01", [-1.0, 0.4, 0.5], [1.0, 0.6, 1.2],
                           "Glass_yacht_01", (x, y, plan.WATER_Z)))


def build(city):
    pack = city.pack(PACK)
    materials(city, pack)
    gallery(pack)
    booth(pack)
    pickup(pack)
    lamp_glass(pack)
    lighthouse(pack)
    heliport(city, pack)
    station(pack)
    boat(pack)
    # From the main road's east walk, slightly from the north: the gallery's front fills the
    # picture, the town's lights and the night sky mirrored in it.
    city.landmarks["view_glass"] = {"eye": [GALLERY_X - 7.0, -171.0, 2.2],
                                    "target": [GALLERY_X, -176.0, 3.0]}
    # From the north bank across the river: the south bank's impostor trees in its mirror.
    city.landmarks["view_imposters"] = {
        "eye": [-100.0, plan.RIVER_Y_MAX + 6.0, 3.0],
        "target": [-100.0, plan.RIVER_Y_MIN + 2.0, plan.WATER_Z - 1.0]}
