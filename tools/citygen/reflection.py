# The reflection scene (ReflectionObjects.SSS): the river's surface "Water_01" once more, where
# the water's reflection passes find it; the town's own water when a module laid it, else a
# plane over the plan's river.
from citygen import plan

PACK = "ReflectionObjects.SSS"
MATERIAL = "Water_reflection"


def fallback_water():
    width = 2 * plan.TOWN_HALF_SIZE
    depth = plan.RIVER_Y_MAX - plan.RIVER_Y_MIN
    return {"mesh": {"plane": {"size": [width, depth]}},
            "position": [0.0, (plan.RIVER_Y_MIN + plan.RIVER_Y_MAX) / 2, plan.WATER_Z]}


def build(city):
    pack = city.pack(PACK, about="The surfaces the water's reflections are made on.",
                     scene="reflection")
    city.embed(PACK)
    water = city.landmarks.get("water") or fallback_water()
    pack.material({"name": MATERIAL, "diffuse": [0.05, 0.08, 0.12], "specular": [0.6, 0.6, 0.7],
                   "power": 40})
    # The town's material lives in the main pack: this scene has its own.
    mesh = dict(water["mesh"], material=MATERIAL)
    mesh.pop("name", None)
    pack.object({"name": "Water_01", "position": list(water["position"]), "meshes": [mesh]})
