# The multi-materials' effects CG.MultiMaterial*: a second diffuse map blended in through a colour ramp.


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
