# The lamps' glowing billboards: the halos "bb2_..._halo_..." over the street lamps, the traffic
# lights' red halos and the locomotive's lamp.
#
# Each lamp is a pair of crossed squares of the halo texture, which the renderer draws additively
# after everything else, so that it glows from every side. The bank lamps' billboards stand at
# the halo placeholders that the cards module put on the posts ("bb_..._Halo_..." by the bridge);
# the crossing of the south road has four tall posts; the traffic lights carry theirs under the
# pole, level with the red lamp. In the south-east, a locomotive "Train_Loco_01" stands on a short
# track at a station, with its headlamp "bb2_Loco_halo_01". The halo sprites' placeholders
# "Halo_<kind>_NN" of the kinds the cards module leaves out stand there too: the crossing's
# centre lamps, the station's lamps, the locomotive's back lamps, a lighthouse on the south
# bank, a helipad on the tallest roof and a red warning lamp on a radio mast.
from . import cards, plan, roads
from .meshes import MeshBuilder, colour_material, textured_material

PACK = "CopperGlen.SSS"
HALO_TEXTURE = cards.HALO_TEXTURE

# The crossing's posts stand off its corners; their lamps hang this high.
CROSSING = roads.JUNCTIONS["C"]
CROSSING_POSTS = [(-10.0, -10.0), (10.0, -10.0), (-10.0, 10.0), (10.0, 10.0)]
CROSSING_POST_HEIGHT = 8.0

# The track runs west to east; the locomotive's nose points east.
TRACK_Y = -205.0
TRACK_X = (50.0, 140.0)
LOCO_X = 100.0
LOCO_LENGTH, LOCO_WIDTH, LOCO_HEIGHT = 12.0, 3.0, 4.2
RAIL_Z = 0.3
PLATFORM_Y = TRACK_Y + 4.0
STATION_POSTS = [70.0, 90.0, 110.0]
STATION_POST_HEIGHT = 4.5

LIGHTHOUSE = (262.0, -178.0)
LIGHTHOUSE_HEIGHT = 18.0
MAST = (120.0, -245.0)
MAST_HEIGHT = 40.0


def crossed_halo(material, size):
    """Two upright squares through the origin, across each other, textured with the halo."""
    builder = MeshBuilder()
    s = size / 2
    uvs = [[0, 1], [1, 1], [1, 0], [0, 0]]
    builder.quad([[-s, 0, -s], [s, 0, -s], [s, 0, s], [-s, 0, s]], [0, -1, 0], uvs)
    builder.quad([[0, -s, -s], [0, s, -s], [0, s, s], [0, -s, s]], [1, 0, 0], uvs)
    return builder.mesh(material)


def post(height, radius=0.12):
    builder = MeshBuilder()
    builder.box([-radius, -radius, 0.0], [radius, radius, height])
    return builder.mesh("Lamp_post_dark")


def materials(pack):
    colour_material(pack, "Lamp_post_dark", [0.18, 0.18, 0.2, 1])
    for name, colour in (("Lamp_halo_warm", [1, 0.86, 0.6, 1]),
                         ("Lamp_halo_red", [1, 0.2, 0.12, 1]),
                         ("Lamp_halo_white", [0.85, 0.92, 1, 1])):
        textured_material(pack, name, HALO_TEXTURE, colour=colour)
    colour_material(pack, "Loco_body", [0.45, 0.08, 0.06, 1])
    colour_material(pack, "Loco_roof", [0.2, 0.2, 0.22, 1])
    colour_material(pack, "Rail_steel", [0.35, 0.35, 0.38, 1])
    colour_material(pack, "Sleeper_wood", [0.3, 0.22, 0.15, 1])
    colour_material(pack, "Platform_stone", [0.5, 0.5, 0.48, 1])
    colour_material(pack, "Lighthouse_white", [0.9, 0.9, 0.88, 1])
    colour_material(pack, "Mast_steel", [0.5, 0.52, 0.55, 1])
    colour_material(pack, "Helipad_paint", [0.3, 0.34, 0.3, 1])


def placeholder(name, position):
    """A halo sprite's place: the renderer keeps only its position and kind."""
    bulb = MeshBuilder()
    bulb.box([-0.1, -0.1, -0.1], [0.1, 0.1, 0.1])
    return {"name": name, "position": [round(c, 4) for c in position],
            "meshes": [bulb.mesh("Lamp_post_dark")]}


def billboard(name, position, material, size):
    return {"name": name, "position": [round(c, 4) for c in position],
            "meshes": [crossed_halo(material, size)]}


def bank_lamps(pack):
    """A billboard at every bank lamp's halo placeholder; the red ones by the bridge are "bb_"."""
    placeholders = [o for o in pack.description["objects"] if o["name"].startswith("Halo_")]
    sidewalk = red = 0
    for entry in placeholders:
        if entry["name"].startswith("Halo_red_"):
            red += 1
            pack.object(billboard("bb_red_Halo_%02d" % red, entry["position"], "Lamp_halo_red",
                                  1.8))
        elif entry["name"].startswith("Halo_sidewalk_"):
            sidewalk += 1
            pack.object(billboard("bb2_sidewalk_halo_%02d" % sidewalk, entry["position"],
                                  "Lamp_halo_warm", 1.6))


def crossing_lamps(pack):
    for number, (dx, dy) in enumerate(CROSSING_POSTS, start=1):
        x, y = CROSSING[0] + dx, CROSSING[1] + dy
        top = [x, y, roads.WALK_Z + CROSSING_POST_HEIGHT + 0.2]
        pack.object({"name": "Crossing_lamp_post_%02d" % number,
                     "position": [x, y, roads.WALK_Z], "meshes": [post(CROSSING_POST_HEIGHT)]})
        pack.object(billboard("bb2_center_halo_%02d" % number, top, "Lamp_halo_warm", 2.0))
        pack.object(placeholder("Halo_center_%02d" % number, top))


def traffic_light_halos(city, pack):
    """Under each traffic light's pole, in its frame: a red glow level with its red lamp."""
    lights = sorted((o for o in pack.description["objects"]
                     if o["name"].startswith("Traffic_light_")), key=lambda o: o["name"])
    for entry in lights:
        number = int(entry["name"].rsplit("_", 1)[1])
        name = "bb2_traffic_light_%02d_red_halo" % number
        city.claim_name(pack.scene, name, pack.file_name)
        entry.setdefault("children", []).append(
            billboard(name, [0.3, 0.0, 3.3], "Lamp_halo_red", 0.9))


def locomotive():
    """The locomotive's body, nose east, with its headlamp and back lamps; z at the rails."""
    body = MeshBuilder()
    half_l, half_w = LOCO_LENGTH / 2, LOCO_WIDTH / 2
    body.box([-half_l, -half_w, 0.4], [half_l - 3.0, half_w, LOCO_HEIGHT])
    body.box([half_l - 3.0, -half_w, 0.4], [half_l, half_w, LOCO_HEIGHT * 0.7])
    roof = MeshBuilder()
    roof.box([-half_l + 0.3, -half_w + 0.3, LOCO_HEIGHT], [half_l - 3.3, half_w - 0.3,
                                                           LOCO_HEIGHT + 0.3])
    children = [billboard("bb2_Loco_halo_01", [half_l + 0.15, 0, LOCO_HEIGHT * 0.55],
                          "Lamp_halo_white", 1.4)]
    for number, y in enumerate((-half_w + 0.5, half_w - 0.5), start=1):
        children.append(placeholder("Halo_back_%02d" % number, [-half_l - 0.15, y, 1.2]))
    return {"name": "Train_Loco_01", "position": [LOCO_X, TRACK_Y, RAIL_Z],
            "meshes": [body.mesh("Loco_body"), roof.mesh("Loco_roof")], "children": children}


def railway(pack):
    rails = MeshBuilder()
    for y in (-0.75, 0.75):
        rails.box([TRACK_X[0], TRACK_Y + y - 0.05, 0.15], [TRACK_X[1], TRACK_Y + y + 0.05, RAIL_Z])
    sleepers = MeshBuilder()
    x = TRACK_X[0]
    while x < TRACK_X[1]:
        sleepers.box([x, TRACK_Y - 1.3, 0.0], [x + 0.25, TRACK_Y + 1.3, 0.15])
        x += 0.8
    pack.object({"name": "Railway_track_01", "position": [0, 0, plan.GROUND_Z],
                 "meshes": [rails.mesh("Rail_steel"), sleepers.mesh("Sleeper_wood")]})
    pack.object(locomotive())
    platform = MeshBuilder()
    platform.box([STATION_POSTS[0] - 15, PLATFORM_Y - 1.5, 0], [STATION_POSTS[-1] + 15,
                                                                 PLATFORM_Y + 1.5, 0.8])
    pack.object({"name": "Station_platform_01", "position": [0, 0, plan.GROUND_Z],
                 "meshes": [platform.mesh("Platform_stone")]})
    for number, x in enumerate(STATION_POSTS, start=1):
        top = [x, PLATFORM_Y, 0.8 + STATION_POST_HEIGHT + 0.2]
        pack.object({"name": "Station_lamp_post_%02d" % number, "position": [x, PLATFORM_Y, 0.8],
                     "meshes": [post(STATION_POST_HEIGHT)]})
        pack.object(billboard("bb2_station_halo_%02d" % number, top, "Lamp_halo_white", 1.6))
        pack.object(placeholder("Halo_station_%02d" % number, top))


def landmarks(city, pack):
    x, y = LIGHTHOUSE
    tower = MeshBuilder()
    tower.box([-1.5, -1.5, 0], [1.5, 1.5, LIGHTHOUSE_HEIGHT])
    pack.object({"name": "Lighthouse_01", "position": [x, y, plan.GROUND_Z],
                 "meshes": [tower.mesh("Lighthouse_white")]})
    pack.object(placeholder("Halo_lighthouse_01", [x, y, LIGHTHOUSE_HEIGHT + 1.0]))
    mast = MeshBuilder()
    mast.box([-0.4, -0.4, 0], [0.4, 0.4, MAST_HEIGHT])
    pack.object({"name": "Radio_mast_01", "position": [MAST[0], MAST[1], plan.GROUND_Z],
                 "meshes": [mast.mesh("Mast_steel")]})
    pack.object(placeholder("Halo_redbig_01", [MAST[0], MAST[1], MAST_HEIGHT + 0.5]))
    # The helipad on the tallest roof, a lamp at each corner.
    x0, y0, x1, y1, height = max(city.landmarks["buildings"], key=lambda b: b[4])
    cx, cy, half = (x0 + x1) / 2, (y0 + y1) / 2, min(x1 - x0, y1 - y0) / 2 - 1.5
    pad = MeshBuilder()
    pad.box([-half, -half, 0], [half, half, 0.15])
    pack.object({"name": "Helipad_01", "position": [round(cx, 4), round(cy, 4), height],
                 "meshes": [pad.mesh("Helipad_paint")]})
    for number, (sx, sy) in enumerate(((-1, -1), (1, -1), (1, 1), (-1, 1)), start=1):
        pack.object(placeholder("Halo_helipad_%02d" % number,
                                [cx + sx * half, cy + sy * half, height + 0.4]))


def build(city):
    pack = city.pack(PACK)
    materials(pack)
    bank_lamps(pack)
    crossing_lamps(pack)
    traffic_light_halos(city, pack)
    railway(pack)
    landmarks(city, pack)
    # The crossing from its south-west corner: its traffic lights' red glows, the corner posts'
    # lamps above them and the bank lamps far behind.
    city.landmarks["view_halos"] = {"eye": [CROSSING[0] - 26.0, CROSSING[1] - 30.0, 7.0],
                                    "target": [CROSSING[0], CROSSING[1] + 2.0, 3.0]}
