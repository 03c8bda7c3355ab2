# What the river mirrors ("Abovewater_..."): low-poly stand-ins of the banks with the snow beside
# them, of the bridge and of the houses nearest the river, with the looks of what they copy. Once
# the city's water is set up they are drawn only into its reflection; until then each lies just
# inside what it stands for, which hides it.
from . import plan, river
from .meshes import MeshBuilder

PACK = "CopperGlen.SSS"
# How far a stand-in keeps inside what it copies.
INSET = 0.05
# Houses whose plot comes this near the river's edge are mirrored in it.
REACH = 40.0
# The snow mirrored beside each bank, in metres from its top.
SNOW_STRIP = 30.0


def near_river(box):
    return box[1] < plan.RIVER_Y_MAX + REACH and box[3] > plan.RIVER_Y_MIN - REACH


def _bounds(meshes):
    points = [p for mesh in meshes for p in mesh["positions"]]
    return ([min(p[i] for p in points) for i in range(3)],
            [max(p[i] for p in points) for i in range(3)])


def shrunk(mesh, bounds):
    """The mesh pulled INSET inside the box bounds: across about the box's middle, up and down
    about its foot, which stays on the ground."""
    low, high = bounds
    middle = [(low[i] + high[i]) / 2 for i in range(2)]
    scale = [1 - 2 * INSET / (high[i] - low[i]) for i in range(2)] + [1 - INSET / high[2]]

    def inside(p):
        return [round(middle[i] + (p[i] - middle[i]) * scale[i], 4) for i in range(2)] + [
            round(p[2] * scale[2], 4)]

    return dict(mesh, positions=[inside(p) for p in mesh["positions"]])


def _banks():
    """The banks above the water as one quad a slope, and the snow beside them."""
    builder = MeshBuilder()
    # Set back into the bank, the slope's foot still keeps above the water.
    river.slopes(builder, plan.GROUND_Z, plan.WATER_Z + INSET, inset=INSET)
    snow = MeshBuilder()
    half, z = plan.TOWN_HALF_SIZE, plan.GROUND_Z - INSET
    for near, far in ((plan.RIVER_Y_MAX, plan.RIVER_Y_MAX + SNOW_STRIP),
                      (plan.RIVER_Y_MIN, plan.RIVER_Y_MIN - SNOW_STRIP)):
        corners = [[-half, near, z], [half, near, z], [half, far, z], [-half, far, z]]
        # The ground's tiles are 8 m a repeat.
        snow.quad(corners, [0, 0, 1], [[c[0] / 8.0, c[1] / 8.0] for c in corners])
    return [builder.mesh("River_bank"), snow.mesh("Snow_square_tile")]


def build(city):
    pack = city.pack(PACK)
    objects = {o["name"]: o for o in pack.description["objects"]}
    pack.object({"name": "Abovewater_River_bank_01", "meshes": _banks()})
    stone = MeshBuilder()
    river.bridge(stone, piers=(plan.WATER_Z, river.DECK_BOTTOM_Z), inset=INSET)
    pack.object({"name": "Abovewater_Bridge_01", "meshes": [stone.mesh("Bridge_stone")]})
    count = 0
    for box, house, glow in city.landmarks["building_objects"]:
        if not near_river(box):
            continue
        count += 1
        bounds = _bounds(objects[house]["meshes"])
        pack.object({"name": "Abovewater_Building_%02d" % count,
                     "meshes": [shrunk(m, bounds) for m in objects[house]["meshes"]]})
        if glow:
            pack.object({"name": "Abovewater_Window_glow_%02d" % count,
                         "meshes": [shrunk(m, bounds) for m in objects[glow]["meshes"]]})
