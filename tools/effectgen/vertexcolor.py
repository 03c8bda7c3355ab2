# The vertex-colour effects CG.VertexColor*: the material lit by every light of the list, times
# the mesh's per-vertex colour, and times the diffuse texture (and a second one) when the
# material has them. The city gives "VertexColor.*" to the materials of meshes with vertex
# colours, so there is one file for each map set those materials come with.
#
# The vertex colour travels in oD1 and is multiplied in by the last stage: stage 0 keeps the lit
# colour in its second argument, as every single-pass effect of the set does, so that an
# OmniPass ambient pass can put the texture factor there.
from .parts import effect, register, render_states, stage, vertex_shader, write

FACTOR = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False")]
SELECT_LIT = [("ColorOp", "SelectArg2"), ("ColorArg1", "Diffuse"), ("ColorArg2", "Diffuse"),
              ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
TEXTURE_TIMES_LIT = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
                     ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]
TEXTURE_TIMES_CURRENT = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"),
                         ("ColorArg2", "Current"), ("AlphaOp", "Modulate"),
                         ("AlphaArg1", "Texture"), ("AlphaArg2", "Current")]
TIMES_VERTEX_COLOUR = [("ColorOp", "Modulate"), ("ColorArg1", "Current"),
                       ("ColorArg2", "Specular"), ("AlphaOp", "Modulate"),
                       ("AlphaArg1", "Current"), ("AlphaArg2", "Specular")]

# (file and effect name, maps, what the colour is multiplied by)
VARIANTS = [
    ("CG.VertexColor", [], "the material colour"),
    ("CG.VertexColorDiffuse", ["Diffuse"], "the diffuse texture"),
    ("CG.VertexColorDiffuseDiffuse2", ["Diffuse", "Diffuse2"],
     "the diffuse texture and the second diffuse texture (both on the first coordinate set)"),
]


def declaration():
    """Position, normal, the vertex colour and one coordinate set, in the vertex layout's order."""
    regs = [register(0, "Position", "Float3"), register(1, "Normal", "Float3"),
            register(3, "Color", "Color"), register(2, "TexCoord", "Float2")]
    return "<Declaration>\n<Stream>\n" + "\n".join(regs) + "\n</Stream>\n</Declaration>\n"


def stages(maps):
    if not maps:
        return stage(None, SELECT_LIT) + stage(None, TIMES_VERTEX_COLOUR)
    text = stage("Diffuse", TEXTURE_TIMES_LIT)
    if "Diffuse2" in maps:
        text += stage("Diffuse2", TEXTURE_TIMES_CURRENT)
    return text + stage(None, TIMES_VERTEX_COLOUR)


def vertex_colour(pieces, name, maps, source):
    texcoords = ""
    if maps:
        texcoords = pieces["vs_texcoord"]("oT0", "v2")
    if "Diffuse2" in maps:
        texcoords += "mov oT1, v2\n"
    code = (pieces["VS_HEADER"] + "dcl_color v3\n" + pieces["VS_TRANSFORM"] + texcoords +
            "mov oD1, v3\n" + pieces["VS_ARRAY_LIGHTS"] + pieces["VS_FOG"])
    body = (stages(maps) + render_states(FACTOR) + pieces["vs_constants"]() +
            vertex_shader(code, declaration()))
    note = (f"Vertex colours: {source} lit by every light of the list in the vertex shader, "
            "times the mesh's per-vertex colour (colour and alpha).")
    write(name + ".XML", effect(name, note, maps, [("Lit", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    for name, maps, source in VARIANTS:
        vertex_colour(pieces, name, maps, source)
