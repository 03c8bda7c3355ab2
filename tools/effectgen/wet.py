# The wet ground's effects: the blurred mirror image sampled at the pixel's screen position,
# weighted by the EnvAlpha map and a Fresnel term.


def build(pieces):
    pass
