# The night's light over the town: the dim, blue moonlight "Starlight Sun", the two marker
# dummies one metre apart that give the renderer the scale of the scene, and the town's lamps:
# street lamps on posts along every road ("Light_road_NN"), lamps over the junctions
# ("Light_center_NN"), the river banks' lamp posts ("Light_sidewalk_NN", red "Light_road_red_NN"
# by the bridge), the bridge's parapet lamps ("Light_tunnel_NN"), the lamps along the railway's
# cutting in the north ("Light_train_tunnel_NN") and those of the pedestrians' walks.
#
# The renderer lights only the cars and the pedestrians with these lamps; the ground is drawn
# with the moon alone, so the pools of light under the lamps are baked, from the same lamps and
# the shipped tuning's reach and brightness, into the town's light map, which the road, pavement
# and snow materials carry (meshes.LIGHT_MAPPED).
import math

from PIL import Image

from . import cards, plan
from .meshes import (TOWN_LIGHT_MAP, TOWN_LIGHT_MAP_SIZE, MeshBuilder, colour_material,
                     textured_material, town_light_uv)

PACK = "CopperGlen.SSS"
MOON_DIRECTION_FROM = [-320.0, 260.0, 420.0]  # where the light comes from, seen from the centre
# The night sky's own glow, so that the walls turned from the moon are not black.
AMBIENT = [0.2, 0.22, 0.3, 1]

# Each group's colour, and its reach and brightness as the shipped tuning gives them
# ("Light.<group>.Range" and ".Power").
GROUPS = {
    "road": ([1.0, 0.72, 0.4], 19.0, 6.0),
    "road_red": ([1.0, 0.2, 0.12], 12.0, 3.0),
    "tunnel": ([1.0, 0.86, 0.62], 8.0, 9.0),
    "train_tunnel": ([0.86, 0.9, 1.0], 11.0, 5.0),
    "sidewalk": ([1.0, 0.84, 0.56], 20.0, 0.4),
    "center": ([1.0, 0.8, 0.52], 22.0, 4.0),
    "Unit_walk_station_01": ([1.0, 0.9, 0.7], 12.0, 2.0),
    "Unit_walk_helipad_01": ([0.9, 0.95, 1.0], 14.0, 3.0),
    "Unit_walk_park_01": ([0.95, 0.9, 0.75], 12.0, 2.0),
}

# Street lamps: posts on the pavement just behind the kerb, their arms reaching over the road,
# every so many metres on each side, the two sides staggered by half of that.
STREET_SPACING = 36.0
STREET_END_CLEAR = 6.0  # kept free at each end of a road piece, by the crosswalks
GAP_CLEAR = 3.0  # kept free round drives and bays
POST_OFFSET = 4.6  # the post from the road's centre line
HEAD_OFFSET = 3.4  # the lamp's head
STREET_HEIGHT = 6.0
CENTER_HEIGHT = 7.5
# The lamps on the banks' posts hang a little under the halo on the post's top.
BANK_HEIGHT = cards.LAMP_HEIGHT - 0.1
# Low lamps along both pavements of the main street between the two main crossings.
BOLLARD_SPACING = 10.0
BOLLARD_OFFSET = 6.5
BOLLARD_HEIGHT = 1.0
# The bridge's parapets' tops and the lamps along them.
PARAPET_X = plan.BRIDGE_HALF_WIDTH - 0.25
PARAPET_LAMP_Z = 1.35
# The railway's cutting across the north of the town.
TRAIN_Y, TRAIN_Z = 262.0, 3.5
TRAIN_LAMPS = 11
# The pedestrians' walks by the south road, where their pack lays them: (name, position).
WALK_LAMPS = [
    ("Light_Unit_walk_station_01_02", [-9.0, -17.0, 3.0]),
    ("Light_Unit_walk_station_01_03", [9.0, -17.0, 3.0]),
    ("Light_Unit_walk_station_01_10", [-9.0, -29.0, 3.0]),
    ("Light_Unit_walk_helipad_01_01", [7.0, -29.0, 4.0]),
    ("Light_Unit_walk_park_01_03", [-9.0, -41.0, 3.0]),
]
# Ground heights the light map is baked at: the roads' and pavements' tops lie within a few
# centimetres of it.
BAKE_Z = 0.1


def _unit(p0, p1):
    length = math.dist(p0, p1)
    return ((p1[0] - p0[0]) / length, (p1[1] - p0[1]) / length), length


def _clear_of(gaps, along):
    return all(not (begin - GAP_CLEAR <= along <= end + GAP_CLEAR) for begin, end in gaps)


def street_lamps(pieces):
    """(post foot, head) pairs along the road pieces [start, end, right gaps, left gaps]."""
    lamps = []
    for p0, p1, right_gaps, left_gaps in pieces:
        d, length = _unit(p0, p1)
        right = (d[1], -d[0])
        for side, gaps, start in ((1, right_gaps, STREET_END_CLEAR),
                                  (-1, left_gaps, STREET_END_CLEAR + STREET_SPACING / 2)):
            along = start
            while along <= length - STREET_END_CLEAR:
                if _clear_of(gaps, along):
                    at = (p0[0] + d[0] * along, p0[1] + d[1] * along)
                    foot = [at[0] + right[0] * side * POST_OFFSET,
                            at[1] + right[1] * side * POST_OFFSET, 0.0]
                    head = [at[0] + right[0] * side * HEAD_OFFSET,
                            at[1] + right[1] * side * HEAD_OFFSET, STREET_HEIGHT]
                    lamps.append((foot, head))
                along += STREET_SPACING
    return lamps


def _rounded(position):
    return [round(v, 4) + 0.0 for v in position]


def bollards(start, end):
    """(foot, head) pairs along both pavements of the road from start to end."""
    d, length = _unit(start, end)
    right = (d[1], -d[0])
    lamps = []
    along = STREET_END_CLEAR
    while along <= length - STREET_END_CLEAR:
        for side in (1, -1):
            x = start[0] + d[0] * along + right[0] * side * BOLLARD_OFFSET
            y = start[1] + d[1] * along + right[1] * side * BOLLARD_OFFSET
            lamps.append(([x, y, 0.0], [x, y, BOLLARD_HEIGHT]))
        along += BOLLARD_SPACING
    return lamps


def town_lights(pieces, junctions, main_street):
    """Every lamp of the town as (light name, group, position, fixture): the fixture is the
    foot of the post this module stands it on, "head" for a lamp without a post, or None for a
    lamp on another module's post."""
    lights = []
    for number, (foot, head) in enumerate(street_lamps(pieces), start=1):
        lights.append(("Light_road_%02d" % number, "road", _rounded(head), _rounded(foot)))
    for number, name in enumerate(sorted(junctions), start=1):
        x, y = junctions[name]
        lights.append(("Light_center_%02d" % number, "center", [x, y, CENTER_HEIGHT], "head"))
    kinds = {"sidewalk": 0, "road_red": 0}
    for x, y in cards.bank_points(cards.LAMP_SPACING, cards.LAMP_SETBACK):
        # The bank's posts by the bridge carry the red halos: their lamps are red too.
        kind = "road_red" if abs(x - plan.BRIDGE_X) < cards.LAMP_SPACING / 2 else "sidewalk"
        kinds[kind] += 1
        lights.append(("Light_%s_%02d" % (kind, kinds[kind]), kind, [x, y, BANK_HEIGHT], None))
    for foot, head in bollards(*main_street):
        kinds["sidewalk"] += 1
        lights.append(("Light_sidewalk_%02d" % kinds["sidewalk"], "sidewalk", _rounded(head),
                       _rounded(foot)))
    number = 0
    for y in (plan.RIVER_Y_MIN + 5.0, (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2,
              plan.RIVER_Y_MAX - 5.0):
        for side in (-1, 1):
            number += 1
            lights.append(("Light_tunnel_%02d" % number, "tunnel",
                           [plan.BRIDGE_X + side * PARAPET_X, y, PARAPET_LAMP_Z], "head"))
    for i in range(TRAIN_LAMPS):
        x = (i - (TRAIN_LAMPS - 1) / 2) * 15.0
        lights.append(("Light_train_tunnel_%02d" % (i + 1), "train_tunnel", [x, TRAIN_Y, TRAIN_Z],
                       [x, TRAIN_Y, 0.0]))
    for name, position in WALK_LAMPS:
        group = name[len("Light_"):name.rfind("_")]
        lights.append((name, group, list(position), [position[0], position[1], 0.0]))
    return lights


def light_map(lights, size=TOWN_LIGHT_MAP_SIZE):
    """The lamps' pools on the ground seen from above, as the renderer's point lights would
    light it: each lamp's colour times its power, times 1 / (100 (d / range)^2) and the cosine
    on the upward ground, cut at its range."""
    half = plan.TOWN_HALF_SIZE
    metres = 2 * half / size
    sums = [[0.0, 0.0, 0.0] for _ in range(size * size)]
    for _, group, position, _ in lights:
        colour, reach, power = GROUPS[group]
        height = position[2] - BAKE_Z
        if height <= 0:
            continue
        u, v = town_light_uv(position)
        centre = (u * size - 0.5, v * size - 0.5)
        radius = reach / metres
        for row in range(max(0, int(centre[1] - radius)), min(size, int(centre[1] + radius) + 2)):
            for column in range(max(0, int(centre[0] - radius)),
                                min(size, int(centre[0] + radius) + 2)):
                dx, dy = (column - centre[0]) * metres, (row - centre[1]) * metres
                d2 = dx * dx + dy * dy + height * height
                if d2 >= reach * reach:
                    continue
                strength = power * (reach * reach) / (100.0 * d2) * height / math.sqrt(d2)
                texel = sums[row * size + column]
                for k in range(3):
                    texel[k] += colour[k] * strength
    image = Image.new("RGB", (size, size))
    image.putdata([tuple(min(255, int(c * 255 + 0.5)) for c in texel) for texel in sums])
    return image


def plan_lights(city, pieces, junctions, main_street):
    """Chooses the lamps from the road plan and bakes their light map; build() places them."""
    lights = town_lights(pieces, junctions, main_street)
    city.landmarks["town_lights"] = lights
    city.image(TOWN_LIGHT_MAP, light_map(lights))


def _lamps(pack, lights):
    colour_material(pack, "Street_lamp_post", [0.16, 0.16, 0.18, 1])
    textured_material(pack, "Street_lamp_glass", "Street_lamp_glass.png",
                      glow_texture="Street_lamp_glass.png")
    posts, heads = MeshBuilder(), MeshBuilder()
    for _, _, head, foot in lights:
        if not foot:
            continue
        heads.box([head[0] - 0.3, head[1] - 0.3, head[2] - 0.12],
                  [head[0] + 0.3, head[1] + 0.3, head[2] + 0.05], bottom=True)
        if foot == "head":
            continue
        posts.box([foot[0] - 0.09, foot[1] - 0.09, foot[2]],
                  [foot[0] + 0.09, foot[1] + 0.09, head[2] + 0.15])
        # The arm from the post's top out to the head.
        low = [min(foot[0], head[0]) - 0.05, min(foot[1], head[1]) - 0.05, head[2] + 0.05]
        high = [max(foot[0], head[0]) + 0.05, max(foot[1], head[1]) + 0.05, head[2] + 0.15]
        posts.box(low, high, bottom=True)
    pack.object({"name": "Street_lamp_posts_01", "meshes": [posts.mesh("Street_lamp_post")]})
    pack.object({"name": "Street_lamp_heads_01", "meshes": [heads.mesh("Street_lamp_glass")]})


def build(city):
    pack = city.pack(PACK)
    pack.object({"name": "Starlight Sun", "position": MOON_DIRECTION_FROM, "target": [0, 0, 0],
                 "light": {"type": "directional", "diffuse": [0.34, 0.4, 0.58, 1],
                           "specular": [0.2, 0.24, 0.34, 1]}})
    pack.object({"name": "Dummy_meter01", "position": [-24.0, -24.0, 0.0]})
    pack.object({"name": "Dummy_meter02", "position": [-23.0, -24.0, 0.0]})
    pack.set("environment", {"ambient": AMBIENT})
    city.landmarks["light_from"] = MOON_DIRECTION_FROM
    lights = city.landmarks["town_lights"]
    for name, group, position, _ in lights:
        colour, reach, _ = GROUPS[group]
        pack.object({"name": name, "position": position,
                     "light": {"type": "point", "diffuse": colour + [1], "specular": colour + [1],
                               "range": reach, "attenuation": [0.0, 0.0, 100.0 / reach ** 2]}})
    city.image("Street_lamp_glass.png", Image.new("RGB", (16, 16), (255, 226, 168)))
    _lamps(pack, lights)
    # Down the road east of the main crossing, under its lamps.
    city.landmarks["view_street_lamps"] = {"eye": [24.0, -5.5, 3.2], "target": [80.0, 1.0, 0.5]}
