# The light groups' effects CG.DynamicLight*: members lit by the eight device lights.


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
