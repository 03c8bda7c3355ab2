# The one-car places where the closed lanes end: three garages, the bus stop bay's shelter and
# the fire station, each an object standing at the spot where the car stops (its x axis the way
# the place faces the road), so a car parked there stands before the door.
import math

from PIL import Image, ImageDraw

from . import drawing
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
DOOR_GAP = 1.5  # from the spot to the door
# Which closed lane ends at which place.
PLACE_NAMES = {"Car_path_31": "Garage_01", "Car_path_37": "Garage_02",
               "Car_path_39": "Garage_03", "Car_path_46": "Bus_stop_01",
               "Car_path_48": "Fire_station_01"}


def _draw(city):
    wall = drawing.noisy(128, (128, 84, 70), 12, 71)
    draw = ImageDraw.Draw(wall)
    for row in range(0, 128, 8):
        draw.line([(0, row), (127, row)], fill=(150, 140, 134))
        for column in range((row // 8 % 2) * 8, 128, 16):
            draw.line([(column, row), (column, row + 8)], fill=(150, 140, 134))
    city.image("Place_brick.png", wall)
    door = drawing.noisy(64, (150, 154, 160), 6, 72)
    draw = ImageDraw.Draw(door)
    for row in range(0, 64, 8):
        draw.line([(0, row), (63, row)], fill=(96, 100, 108), width=2)
    city.image("Garage_door.png", door)
    fire_door = drawing.noisy(64, (170, 30, 26), 8, 73)
    draw = ImageDraw.Draw(fire_door)
    for column in range(4, 64, 15):
        draw.rectangle([column, 8, column + 10, 22], fill=(200, 210, 220))
    city.image("Fire_door.png", fire_door)
    sign = Image.new("RGB", (64, 16), (30, 70, 150))
    ImageDraw.Draw(sign).text((4, 2), "BUS", fill=(250, 250, 250))
    city.image("Bus_sign.png", sign.resize((256, 64), Image.NEAREST))


def _front(builder, along, z0, z1, x):
    """A rectangle on the place's front wall (facing +x), along = (y from, y to)."""
    corners = [[x, along[0], z0], [x, along[1], z0], [x, along[1], z1], [x, along[0], z1]]
    builder.quad(corners, [1, 0, 0], [[0, 1], [1, 1], [1, 0], [0, 0]])


def _garage():
    walls, door = MeshBuilder(), MeshBuilder()
    front = -DOOR_GAP
    walls.box([front - 8.0, -3.5, 0.0], [front, 3.5, 3.2], (3.0, 3.0))
    _front(door, (-1.6, 1.6), 0.0, 2.5, front + 0.03)
    return [walls.mesh("Place_brick"), door.mesh("Garage_door")], (front - 8.0, -3.5, front, 3.5)


def _bus_stop():
    frame, glass, sign = MeshBuilder(), MeshBuilder(), MeshBuilder()
    # The shelter stands on the pavement behind the bay.
    back, front = -DOOR_GAP - 5.2, -DOOR_GAP - 3.0
    frame.box([back, -3.0, 2.4], [front, 3.0, 2.55], (1.0, 1.0), bottom=True)
    for x in (back, front - 0.1):
        for y in (-3.0, 2.9):
            frame.box([x, y, 0.0], [x + 0.1, y + 0.1, 2.4], (1.0, 1.0), top=False)
    glass.quad([[back + 0.05, -2.9, 0.2], [back + 0.05, 2.9, 0.2], [back + 0.05, 2.9, 2.3],
                [back + 0.05, -2.9, 2.3]], [1, 0, 0])
    frame.box([front + 0.2, 3.4, 0.0], [front + 0.3, 3.5, 2.6], (1.0, 1.0))
    _front(sign, (3.0, 3.9), 2.6, 2.9, front + 0.31)
    return ([frame.mesh("Place_metal"), glass.mesh("Place_glass"), sign.mesh("Bus_sign")],
            (back, -3.0, front + 0.3, 3.9))


def _fire_station():
    walls, doors = MeshBuilder(), MeshBuilder()
    front = -DOOR_GAP
    walls.box([front - 16.0, -10.0, 0.0], [front, 10.0, 7.5], (3.0, 3.0))
    walls.box([front - 16.0, 6.0, 0.0], [front - 12.0, 10.0, 14.0], (3.0, 3.0))
    for y in (-8.5, 0.5):
        _front(doors, (y, y + 8.0), 0.0, 4.5, front + 0.03)
    return [walls.mesh("Place_brick"), doors.mesh("Fire_door")], (front - 16.0, -10.0, front, 10.0)


def _world_box(position, facing, box):
    cos, sin = round(math.cos(math.radians(facing))), round(math.sin(math.radians(facing)))
    xs, ys = [], []
    for x in (box[0], box[2]):
        for y in (box[1], box[3]):
            xs.append(position[0] + x * cos - y * sin)
            ys.append(position[1] + x * sin + y * cos)
    return [min(xs), min(ys), max(xs), max(ys)]


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    textured_material(pack, "Place_brick", "Place_brick.png")
    textured_material(pack, "Garage_door", "Garage_door.png")
    textured_material(pack, "Fire_door", "Fire_door.png")
    textured_material(pack, "Bus_sign", "Bus_sign.png", glow_texture="Bus_sign.png")
    colour_material(pack, "Place_metal", [0.25, 0.27, 0.3, 1])
    colour_material(pack, "Place_glass", [0.55, 0.65, 0.75, 1])
    makers = {"garage": _garage, "bus stop": _bus_stop, "fire station": _fire_station}
    footprints = []
    for lane, place in sorted(city.landmarks["car_places"].items()):
        meshes, box = makers[place["kind"]]()
        position = [round(place["position"][0], 4), round(place["position"][1], 4), 0.0]
        pack.object({"name": PLACE_NAMES[lane], "position": position,
                     "rotation": [0.0, 0.0, place["facing"]], "meshes": meshes})
        # The place and the way in from the road stay free of houses.
        footprints.append(_world_box(position, place["facing"], (box[0], box[1], 12.0, box[3])))
    city.landmarks["places"] = footprints
