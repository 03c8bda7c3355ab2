# Trees whose foliage can sway: a trunk and a crown "Tree_NN_leaves" near the first key of each
# camera of the start groups, on open ground in its view, so that the foliage is seen as the show
# begins whichever of them the selector draws. The crown's texture runs from v 0 at its top to 1 at its foot, the way the leaves'
# effects weigh the sway. The town ships no "Leaves.txt": an installation that adds one naming
# the crowns makes them sway.
import math
import re

from . import drawing, sight
from .buildings import Plots
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
START_CAMERA = re.compile(r"Camera_0[12]_[0-9]+")
TRUNK_HEIGHT = 3.0
CROWN = (4.0, 4.5)  # width, height
CROWN_BASE = 2.2
# Ahead of the camera's first key, and to either side of its view.
DISTANCES = range(25, 85, 5)
OFFSETS = (0.0, -6.0, 6.0, -12.0, 12.0)
# The share of the camera's keys from which the crown must be seen.
SEEN_SHARE = 0.5


def _draw(city):
    city.image("Tree_leaves.png", drawing.speckle(drawing.noisy(64, (58, 120, 46), 18, 141), 90,
                                                  (96, 160, 70), 142))
    city.image("Tree_bark.png", drawing.noisy(32, (92, 66, 44), 12, 143))


def _crown():
    """The crown's four sides and top, every vertex's v its depth below the top over its
    height."""
    builder = MeshBuilder()
    half, height = CROWN[0] / 2, CROWN[1]
    z0, z1 = CROWN_BASE, CROWN_BASE + height
    builder.box([-half, -half, z0], [half, half, z1], (CROWN[0], height), top=False)
    builder.quad([[-half, -half, z1], [half, -half, z1], [half, half, z1], [-half, half, z1]],
                 [0, 0, 1], [[0, 0], [1, 0], [1, 0], [0, 0]])
    return builder.mesh("Tree_leaves")


def _trunk():
    builder = MeshBuilder()
    builder.box([-0.3, -0.3, 0.0], [0.3, 0.3, TRUNK_HEIGHT], (0.6, TRUNK_HEIGHT))
    return builder.mesh("Tree_bark")


def _seen_share(camera, point, houses):
    keys = camera["keyFrames"]
    half_fov = camera["camera"]["fov"] / 2
    seen = 0
    for key in keys:
        position, target = key["position"], key["target"]
        axis = [t - p for t, p in zip(target, position)]
        to_point = [c - p for c, p in zip(point, position)]
        distance = math.hypot(*to_point)
        cosine = sum(a * b for a, b in zip(axis, to_point)) / (math.hypot(*axis) * distance)
        if (cosine > math.cos(math.radians(half_fov)) and distance < camera["camera"]["far"] and
                not any(sight.through_box(position, point, low, high) for low, high in houses)):
            seen += 1
    return seen / len(keys)


def _spot(camera, plots, houses):
    """The first open spot ahead of the camera's first key whose crown it sees from enough of
    its keys."""
    first = camera["keyFrames"][0]
    eye, target = first["position"], first["target"]
    heading = math.atan2(target[1] - eye[1], target[0] - eye[0])
    ahead = (math.cos(heading), math.sin(heading))
    side = (-ahead[1], ahead[0])
    for distance in DISTANCES:
        for offset in OFFSETS:
            x = eye[0] + ahead[0] * distance + side[0] * offset
            y = eye[1] + ahead[1] * distance + side[1] * offset
            box = [x - CROWN[0], y - CROWN[0], x + CROWN[0], y + CROWN[0]]
            if not plots.free(box):
                continue
            crown = (x, y, CROWN_BASE + CROWN[1] / 2)
            if _seen_share(camera, crown, houses) >= SEEN_SHARE:
                plots.take(box)
                return [round(x, 3), round(y, 3), 0.0]
    return None


def build(city):
    pack = city.pack(PACK)
    _draw(city)
    textured_material(pack, "Tree_leaves", "Tree_leaves.png")
    textured_material(pack, "Tree_bark", "Tree_bark.png")
    plots = Plots(city)
    for box in city.landmarks.get("buildings", []):
        plots.take(box)
    houses = [((b[0], b[1], 0.0), (b[2], b[3], b[4] + 0.4))
              for b in city.landmarks.get("buildings", [])]
    cameras = {o["name"]: o for o in city.packs["Cameras.SSS"].description["objects"]}
    trees = []
    for name in sorted(name for name in cameras if START_CAMERA.fullmatch(name)):
        position = _spot(cameras[name], plots, houses)
        if position is None:
            continue
        number = len(trees) + 1
        pack.object({"name": "Tree_%02d_trunk" % number, "position": position,
                     "meshes": [_trunk()]})
        pack.object({"name": "Tree_%02d_leaves" % number, "position": position,
                     "meshes": [_crown()]})
        trees.append(("Tree_%02d_leaves" % number, position, name))
    city.landmarks["trees"] = trees
