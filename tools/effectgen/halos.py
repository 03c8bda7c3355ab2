# The lamps' effect CG.Halo_MatDiffMix: additive billboards.


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
