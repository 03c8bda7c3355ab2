# The town's plan: the few places that several modules share. 1 unit = 1 m, z up, the ground at
# z = 0; the town fits inside the cameras' far plane of 850 (its diagonal is under 800).
TOWN_HALF_SIZE = 280.0
GROUND_Z = 0.0

# The river runs west to east across the south of the town, its water below the banks.
RIVER_Y_MIN = -165.0
RIVER_Y_MAX = -135.0
WATER_Z = -1.5

# Where the main road crosses the river.
BRIDGE_X = 0.0
BRIDGE_HALF_WIDTH = 8.0

# The two main crossings the start cameras look at (later modules read them from
# City.landmarks, which the roads module fills from these).
MAIN_CROSSINGS = [(0.0, 0.0), (130.0, 0.0)]
