# The railway "Railway_01" along the northern cutting, under the lamps "Light_train_tunnel_NN"
# (the renderer lights it with four of them, the station walk's lamps and the moon), and the road
# tunnels: a concrete cover over each road where it leaves the town, with the marker
# "Tunnel_shadow_car_NN" whose shadow sphere, moved by the shipped tuning's displacement
# ("ShadowVolumes.Cars.<marker>.Displacement"), lies in the middle of the tunnel.
#
# The rails' material "Rails" carries an EnvAlpha map, the shine of the worn rail heads; the
# renderer gives it its environment cube in place of the pack's picture, and the rails' effect.
# The sleepers and the ballast keep their plain effects. The tunnels' walls carry vertex
# colours, darker towards the ground.
from . import drawing, light, plan
from .meshes import MeshBuilder, textured_material

PACK = "CopperGlen.SSS"
# The track runs west to east a little south of the lamps' posts, in two stretches that end at
# the hill's flanks, where the line goes under the hill.
TRACK_Y = light.TRAIN_Y - 3.0
STRETCHES = ((-110.0, -36.0), (36.0, 110.0))
GAUGE = 1.5
RAIL_WIDTH, RAIL_TOP = 0.2, 0.45
BALLAST_HALF_WIDTH, BALLAST_TOP = 1.9, 0.15
SLEEPER_HALF_LENGTH, SLEEPER_WIDTH, SLEEPER_SPACING, SLEEPER_TOP = 1.3, 0.3, 0.8, 0.25
PIECE = 1.0

# The road tunnels: (road centre x, y, the axis the road runs along) at the four ends where a
# road leaves the town, each TUNNEL_LENGTH long, reaching the town's edge.
EDGE = plan.TOWN_HALF_SIZE
TUNNEL_LENGTH = 18.0
TUNNEL_HALF_WIDTH = 8.2  # beyond the pavements, short of the houses
TUNNEL_HEIGHT = 7.5  # above the street lamps' heads
WALL = 0.4
TUNNELS = {
    "north_west": ((-130.0, EDGE - TUNNEL_LENGTH / 2), "y"),
    "north_east": ((130.0, EDGE - TUNNEL_LENGTH / 2), "y"),
    "south": ((0.0, -EDGE + TUNNEL_LENGTH / 2), "y"),
    "east": ((EDGE - TUNNEL_LENGTH / 2, 0.0), "x"),
}
# The height of the spheres' centres over the road.
SPHERE_Z = 2.0
# Each marker's tunnel and the displacement the shipped tuning gives it.
MARKERS = {
    "Tunnel_shadow_car_01": ("south", (-73.0, -22.5, 4.3)),
    "Tunnel_shadow_car_02": ("north_east", (37.52, 55.27, 2.621)),
    "Tunnel_shadow_car_03": ("north_west", (-43.77, 49.71, 2.621)),
    "Tunnel_shadow_car_04": ("east", (-46.02, -58.0, 2.632)),
}


def _draw(city):
    city.image("Rails_steel.png", drawing.noisy(16, (128, 124, 120), 10, 271))
    # The heads shine where the wheels wore them; the alpha is the reflection's weight.
    shine = drawing.noisy(16, (255, 255, 255, 200), 40, 272, mode="RGBA")
    city.image("Rails_shine.png", shine)
    city.image("Rails_environment.png", drawing.plain((40, 44, 60)))
    city.image("Railway_ballast.png", drawing.speckle(drawing.noisy(32, (96, 92, 88), 24, 273),
                                                      60, (140, 136, 130), 274))
    city.image("Railway_sleepers.png", drawing.noisy(16, (92, 68, 48), 14, 275))
    city.image("Tunnel_concrete.png", drawing.noisy(32, (150, 148, 142), 12, 276))


def _materials(pack):
    # The pack's own environment picture draws the rails until the renderer gives them its
    # cube in its place.
    pack.material({"name": "Rails", "diffuse": [1, 1, 1, 1],
                   "maps": [{"type": "Diffuse", "texture": "Rails_steel.png"},
                            {"type": "Environment", "texture": "Rails_environment.png"},
                            {"type": "EnvAlpha", "texture": "Rails_shine.png"}]})
    textured_material(pack, "Railway_sleepers", "Railway_sleepers.png")
    textured_material(pack, "Railway_ballast", "Railway_ballast.png")
    textured_material(pack, "Concrete tunnel", "Tunnel_concrete.png")


def railway():
    rails, sleepers, ballast = MeshBuilder(), MeshBuilder(), MeshBuilder()
    y = TRACK_Y
    for x0, x1 in STRETCHES:
        # In pieces a metre long: the lamps light the track vertex by vertex.
        for a in range(int(x0), int(x1), int(PIECE)):
            b = min(x1, a + PIECE)
            ballast.box([a, y - BALLAST_HALF_WIDTH, 0.0], [b, y + BALLAST_HALF_WIDTH, BALLAST_TOP],
                        (2.0, 2.0))
            for side in (-1, 1):
                centre = y + side * GAUGE / 2
                rails.box([a, centre - RAIL_WIDTH / 2, SLEEPER_TOP],
                          [b, centre + RAIL_WIDTH / 2, RAIL_TOP], (1.0, 1.0))
        x = x0
        while x + SLEEPER_WIDTH <= x1:
            sleepers.box([x, y - SLEEPER_HALF_LENGTH, BALLAST_TOP],
                         [x + SLEEPER_WIDTH, y + SLEEPER_HALF_LENGTH, SLEEPER_TOP], (1.0, 1.0))
            x += SLEEPER_SPACING
    return {"name": "Railway_01", "position": [0, 0, plan.GROUND_Z],
            "meshes": [rails.mesh("Rails"), sleepers.mesh("Railway_sleepers"),
                       ballast.mesh("Railway_ballast")]}


def _tunnel_mesh(axis):
    """The two walls and the roof round the road, centred on the origin, the road along the
    axis; the walls' colours darken towards the ground, where the soot lies."""
    half_l, half_w, h = TUNNEL_LENGTH / 2, TUNNEL_HALF_WIDTH, TUNNEL_HEIGHT
    builder = MeshBuilder()
    for side in (-1, 1):
        inner, outer = side * half_w, side * (half_w + WALL)
        builder.box([-half_l, min(inner, outer), 0.0], [half_l, max(inner, outer), h], (4.0, 4.0),
                    top=False)
    builder.box([-half_l, -half_w - WALL, h], [half_l, half_w + WALL, h + WALL], (4.0, 4.0),
                bottom=True)
    mesh = builder.mesh("Concrete tunnel")
    if axis == "y":
        mesh["positions"] = [[p[1], p[0], p[2]] for p in mesh["positions"]]
        mesh["normals"] = [[n[1], n[0], n[2]] for n in mesh["normals"]]
        # Exchanging x and y mirrors the faces: wind them the other way round.
        mesh["triangles"] = [[a, c, b] for a, b, c in mesh["triangles"]]
    mesh["colors"] = [[shade, shade, shade, 1] for shade in
                      (round(0.45 + 0.55 * min(1.0, p[2] / h), 4) for p in mesh["positions"])]
    return mesh


def tunnels(city, pack):
    for number, name in enumerate(TUNNELS, start=1):
        (x, y), axis = TUNNELS[name]
        pack.object({"name": "Road_tunnel_%02d" % number, "position": [x, y, plan.GROUND_Z],
                     "meshes": [_tunnel_mesh(axis)]})
    centres = {}
    for marker, (tunnel, displacement) in sorted(MARKERS.items()):
        (x, y), _ = TUNNELS[tunnel]
        centre = [x, y, plan.GROUND_Z + SPHERE_Z]
        centres[marker] = centre
        pack.object({"name": marker,
                     "position": [round(c - d, 4) for c, d in zip(centre, displacement)]})
    city.landmarks["tunnel_spheres"] = centres


def build(city):
    _draw(city)
    pack = city.pack(PACK)
    _materials(pack)
    pack.object(railway())
    tunnels(city, pack)
    # From the south of the cutting, across the track at the lamp "Light_train_tunnel_03",
    # which lights it, towards "Light_train_tunnel_02", which belongs to no rails lamp.
    x = -48.0
    city.landmarks["view_rails"] = {"eye": [x, TRACK_Y - 11.0, 4.5],
                                    "target": [x, TRACK_Y, 0.3]}
