# The multi-materials' effects CG.MultiMaterial*: a second diffuse map blended in through a colour ramp.
#
# Each blends the Diffuse2 texture over the Diffuse texture by a mask m remapped through the
# material's colour ramp, saturate((m - min) / (max - min)) with ColorRamp = (min, max, 1, 1),
# lit by every light of the list in the vertex shader. The mask comes from the Alpha texture's red
# (CG.MultiMaterial), the vertex colour's red (CG.MultiMaterial_VertexColor) or the world normal's
# z, so that upward faces take the second texture (CG.MultiMaterial_NormalZMask). The last two
# have no Alpha map: the city gives "MultiMaterial.*" only to materials with one, and that
# pattern matches them too.
from .parts import effect, pixel_shader, register, render_states, stage, vertex_shader, write

# Vertex registers v0 position, v1 normal, v2 texture coordinates and, with vertex colours, v3;
# in the order of the vertex layout, colour before the coordinates.
def declaration(colour):
    regs = [register(0, "Position", "Float3"), register(1, "Normal", "Float3")]
    if colour:
        regs.append(register(3, "Color", "Color"))
    regs.append(register(2, "TexCoord", "Float2"))
    return "<Declaration>\n<Stream>\n" + "\n".join(regs) + "\n</Stream>\n</Declaration>\n"


# The mask into oT2: (vertex shader line, pixel shader lines that leave it in r2.x).
MASKS = {
    "alpha": ("mov oT2, v2\n", "dcl t2.xy\ndcl_2d s2\n", "texld r2, t2, s2\n"),
    "colour": ("mov oT2, v3\n", "dcl t2\n", "mov r2, t2\n"),
    "normal": ("mov oT2, r1.z\n", "dcl t2\n", "mov r2, t2\n"),
}

# The ramp's width is kept above 1e-6, so that equal ends give a step, not a division by zero.
RAMP_PS = """ps_2_0
def c10, 0.000001, 0, 0, 0
dcl t0.xy
dcl t1.xy
{declarations}dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
{mask}add r3.x, c0.y, -c0.x
max r3.x, r3.x, c10.x
rcp r3.x, r3.x
add r2.x, r2.x, -c0.x
mul_sat r2.x, r2.x, r3.x
lrp r4.xyz, r2.x, r1, r0
mul r4.xyz, r4, v0
mul r4.w, r0.w, v0.w
mov oC0, r4
"""

VARIANTS = [
    ("CG.MultiMaterial", "alpha", ["Diffuse", "Diffuse2", "Alpha"],
     "the Alpha texture's red"),
    ("CG.MultiMaterial_VertexColor", "colour", ["Diffuse", "Diffuse2"], "the vertex colour's red"),
    ("CG.MultiMaterial_NormalZMask", "normal", ["Diffuse", "Diffuse2"],
     "the world normal's z (upward faces take the second texture)"),
]


def multi_material(pieces, name, mask, maps, source):
    vs_line, ps_declarations, ps_mask = MASKS[mask]
    header = pieces["VS_HEADER"] + ("dcl_color v3\n" if mask == "colour" else "")
    code = (header + pieces["VS_TRANSFORM"] + pieces["vs_texcoord"]("oT0", "v2") +
            "mov oT1, v2\n" + vs_line + pieces["VS_ARRAY_LIGHTS"] + pieces["VS_FOG"])
    stages = "".join(stage(texture, []) for texture in maps)
    ramp = '<PixelShaderConstant Type="Float4" Register="0" Value="Variable:ColorRamp"/>\n'
    body = (stages + render_states([("SpecularEnable", "False")]) + pieces["vs_constants"]() +
            ramp + vertex_shader(code, declaration(mask == "colour")) +
            pixel_shader(RAMP_PS.format(declarations=ps_declarations, mask=ps_mask)))
    note = (f"Multi-material: the Diffuse2 texture over the Diffuse texture by {source}, "
            "remapped through ColorRamp as saturate((m - min) / (max - min)); lit by every light "
            "of the list in the vertex shader.")
    write(name + ".XML", effect(name, note, maps, [("Ramp", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    for name, mask, maps, source in VARIANTS:
        multi_material(pieces, name, mask, maps, source)
