# The night's light over the town: the dim, blue moonlight "Starlight Sun", and the two marker
# dummies one metre apart that give the renderer the scale of the scene.
PACK = "CopperGlen.SSS"
MOON_DIRECTION_FROM = [-320.0, 260.0, 420.0]  # where the light comes from, seen from the centre
# The night sky's own glow, so that the walls turned from the moon are not black.
AMBIENT = [0.2, 0.22, 0.3, 1]


def build(city):
    pack = city.pack(PACK)
    pack.object({"name": "Starlight Sun", "position": MOON_DIRECTION_FROM, "target": [0, 0, 0],
                 "light": {"type": "directional", "diffuse": [0.34, 0.4, 0.58, 1],
                           "specular": [0.2, 0.24, 0.34, 1]}})
    pack.object({"name": "Dummy_meter01", "position": [-24.0, -24.0, 0.0]})
    pack.object({"name": "Dummy_meter02", "position": [-23.0, -24.0, 0.0]})
    pack.set("environment", {"ambient": AMBIENT})
    city.landmarks["light_from"] = MOON_DIRECTION_FROM
