# The scene sounds' places: the dummies the clock tower's chimes, the waterfalls, the river
# and the seashore sound from. They are objects without meshes at the places the earlier modules
# recorded: the tower's clock, the falling sheet and its foot, the middle of the river, and its
# edges, where the water laps at the banks.
from . import plan

PACK = "CopperGlen.SSS"
# Where the chimes ring while the town has no clock tower: high over the main crossing.
FALLBACK_CLOCK = [plan.MAIN_CROSSINGS[0][0], plan.MAIN_CROSSINGS[0][1], 20.0]
# Along the river, away from the bridge (x 0) and the fall (x 74..86): (x, bank), the bank +1
# the north one.
SHORE_PLACES = [(-150.0, 1), (40.0, 1), (-80.0, -1)]
RIVER_X = -40.0
# The small fall's sound is the splash where the sheet meets the river, out from its foot.
SPLASH_OUT = 4.0
ABOVE_WATER = 0.5


def _dummy(pack, name, position):
    pack.object({"name": name, "position": [round(v, 4) for v in position]})


def water_edges(water):
    """The y of the river's south and north edges, from its surface mesh round its position."""
    ys = [p[1] for p in water["mesh"]["positions"]]
    middle = water["position"][1]
    return middle + min(ys), middle + max(ys)


def build(city):
    pack = city.pack(PACK)
    clock = city.landmarks.get("clock_tower", {}).get("clock") or FALLBACK_CLOCK
    _dummy(pack, "Dummy_sound_clock_01", clock)

    fall = city.landmarks["waterfall"]
    x = sum(fall["x"]) / 2
    _dummy(pack, "Dummy_sound_waterfall_01", [x, fall["y"], (fall["lip_z"] + plan.WATER_Z) / 2])
    _dummy(pack, "Dummy_sound_waterfall_02",
           [x, fall["y"] + SPLASH_OUT, plan.WATER_Z + ABOVE_WATER])

    water = city.landmarks["water"]
    _dummy(pack, "Dummy_sound_river_01",
           [RIVER_X, water["position"][1], plan.WATER_Z + ABOVE_WATER])
    south, north = water_edges(water)
    for number, (shore_x, bank) in enumerate(SHORE_PLACES, start=1):
        _dummy(pack, "Dummy_sound_seashore_%02d" % number,
               [shore_x, north if bank > 0 else south, plan.WATER_Z + ABOVE_WATER])
