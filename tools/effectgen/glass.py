# The glass effects: the glass list's materials reflect the environment cube by a Fresnel
# term, tuned under "Glass." + the material's name.


def build(pieces):
    pass
