# The waterfall's effects CG.Waterfall, CG.WaterfallFoam, CG.WaterfallFoamSimple, CG.WaterfallDepth and the water's fog CG.WaterFog.


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
