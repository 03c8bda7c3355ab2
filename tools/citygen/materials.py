# The multi-materials: a second diffuse map blended into the first through a mask and the
# colour ramp that ColorRamp.txt gives it, and a bump-mapped mesh that gets its tangents at load.


def build(city):
    pass
