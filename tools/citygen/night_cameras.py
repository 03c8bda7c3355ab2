# The feature cameras (Cameras.SSS): one group after the flying groups for each feature of the
# night and of the living city -- the lamp-lit street, the pedestrians, the sky, the river's
# mirror, the waterfall, its spray, the halos, the materials, the clock, the lift barrier, the
# store doors, the rotors, the glass, the impostors, the rails, the wet ground and the height
# fog -- each holding one camera that drifts a few
# metres sideways past the viewpoint that the feature's module left in
# city.landmarks["view_<feature>"], looking at its target all the while. A viewpoint a module did
# not leave falls back to a look at the first main crossing. The pedestrians' viewpoint is this
# module's own: the units' pack lays its block of sidewalks south of the crossing; so is the
# height fog's, which no module of its own places.
import math

from citygen import cameras, plan

# In group order, from FIRST_GROUP on.
FEATURES = ["street_lamps", "pedestrians", "sky", "river_mirror", "waterfall", "spray", "halos",
            "materials", "clock", "barrier", "store_doors", "rotors", "glass", "imposters", "rails",
            "wet", "height_fog"]
FIRST_GROUP = cameras.GROUPS + 1
# How far the camera drifts over its shot, and its field of view in degrees.
DRIFT = 3.0
FOV = 50.0
# The units' block (tools/make-units-pack): three sidewalks from y -14 to -44 across x -12..12.
PEDESTRIANS_VIEW = {"eye": [0.0, -56.0, 7.0], "target": [0.0, -29.0, 0.8]}
# The height fog lies below 7 units: low over the main street east of the wet street's lamps, so
# the asphalt at the camera's feet stays dark, the ground and the lamps thicken into it with the
# distance.
HEIGHT_FOG_VIEW = {"eye": [6.0, -3.0, 2.2], "target": [160.0, 0.0, 1.0]}


def group_of(feature):
    return FIRST_GROUP + FEATURES.index(feature)


def camera_name(feature):
    return "Camera_%02d_01" % group_of(feature)


def fallback_view(city):
    x, y = (city.landmarks.get("main_crossings") or plan.MAIN_CROSSINGS)[0][:2]
    return {"eye": [x + 30.0, y - 30.0, 12.0], "target": [x, y, 0.0]}


def view_of(city, feature):
    return city.landmarks.get("view_" + feature) or fallback_view(city)


def drift_keys(view, duration):
    """Keys every KEY_STEP_MS over the shot's span at the shipped speed factor: the eye slides
    DRIFT metres across the line of sight, centred on the viewpoint."""
    eye, target = view["eye"], view["target"]
    heading = math.atan2(target[1] - eye[1], target[0] - eye[0])
    side = (-math.sin(heading), math.cos(heading))
    steps = int(round(duration / cameras.SPEED_FACTOR * 1000 / cameras.KEY_STEP_MS))
    keys = []
    for i in range(steps + 1):
        offset = DRIFT * (i / steps - 0.5)
        position = [eye[0] + side[0] * offset, eye[1] + side[1] * offset, eye[2]]
        keys.append({"time": i * cameras.KEY_STEP_MS,
                     "position": [round(c, 3) for c in position],
                     "target": [round(c, 3) for c in target]})
    return keys


def build(city):
    city.landmarks["view_pedestrians"] = PEDESTRIANS_VIEW
    city.landmarks.setdefault("view_height_fog", HEIGHT_FOG_VIEW)
    pack = city.pack(cameras.PACK)
    settings = city.landmarks["camera_settings"]
    # A shot of 11 s at speed factor 1, so that it lasts as long as the flying shots do.
    duration = 11.0
    speed = DRIFT / duration
    for feature in FEATURES:
        name = camera_name(feature)
        keys = drift_keys(view_of(city, feature), duration)
        pack.object({"name": name,
                     "camera": {"fov": FOV, "aspect": cameras.ASPECT, "near": cameras.NEAR,
                                "far": cameras.FAR},
                     "keyFrames": keys, "keyFrameRate": cameras.KEY_RATE})
        prefix = "CameraSettings.%s." % name
        fov = math.radians(FOV)
        settings += [cameras.tuning_line(prefix + "Speed", speed, 0.1, 0.0),
                     cameras.tuning_line(prefix + "FOV.Start", fov, 0.01, 0.0, math.pi),
                     cameras.tuning_line(prefix + "FOV.End", fov, 0.01, 0.0, math.pi)]
    city.landmarks["night_cameras"] = {feature: camera_name(feature) for feature in FEATURES}
