# The light groups' effects CG.DynamicLight*: members lit by the eight device lights.
#
# The city draws each member of a light group alone, with the eight lights of its group that
# suit it best and the sun switched on: these effects light it by exactly those, per vertex. They
# come in two files of the one name, one a condition (no maps, a Diffuse map), so that the
# members' template "DynamicLight.*" finds them with either.
from effectgen.parts import declaration, effect, render_states, stage, vertex_shader, write

# Stage 0 takes the lit colour from COLORARG2, as the other lit effects of the set do.
NO_MAP_STAGE0 = [("ColorOp", "SelectArg2"), ("ColorArg1", "Diffuse"), ("ColorArg2", "Diffuse"),
                 ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
DIFFUSE_STAGE0 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
                  ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]
STATES = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False")]


def dynamic_light(pieces, textured):
    texcoord = pieces["vs_texcoord"]("oT0", "v2") if textured else ""
    code = (pieces["VS_HEADER"] + pieces["VS_TRANSFORM"] + texcoord + pieces["VS_ARRAY_LIGHTS"] +
            pieces["VS_FOG"])
    stages = stage("Diffuse", DIFFUSE_STAGE0) if textured else stage(None, NO_MAP_STAGE0)
    body = (stages + render_states(STATES) + pieces["vs_constants"]() +
            vertex_shader(code, declaration(1)))
    colour = "the diffuse texture times the material colour" if textured else "the material colour"
    note = (f"Light-group members: {colour}, lit per vertex by the eight device lights the city "
            "picked for the member (its group's best and the sun) and the ambient colour.")
    name = "CG.DynamicLightDiffuse.XML" if textured else "CG.DynamicLight.XML"
    write(name, effect("CG.DynamicLight", note, ["Diffuse"] if textured else [],
                       [("Lit", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    dynamic_light(pieces, False)
    dynamic_light(pieces, True)
