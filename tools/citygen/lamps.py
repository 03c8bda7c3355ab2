# The lamps' glowing billboards: the halos "bb2_..._halo_..." over the street lamps, the traffic
# lights' red halos and the locomotive's lamp.


def build(city):
    pass
