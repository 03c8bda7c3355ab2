# The effects of the camera-facing cards: "InstImpostor" (the impostor cards that stand in for
# objects in the reflections) and "InstHalos" (the lamps' glows). Each vertex carries its card's
# position; the vertex program places the corner round it and works out the fog factors the pixel
# program applies.
from effectgen import heightfog
from effectgen.parts import constants, effect, pixel_shader, register, render_states, vertex_shader, write

# Vertex registers of both effects: c0-c3 ViewMatrix and c4-c7 ProjectionMatrix (transposed),
# c8 the eye, c9 the impostors' Shift, c10-c16 the fog variables.
VS_CONSTANTS = [
    ("Matrix", "ViewMatrix", 0, None),
    ("Matrix", "ProjectionMatrix", 4, None),
    ("Float4", "EyePosition", 8, None),
    ("Float4", "FogParams", 10, None),
] + heightfog.constants(11)

VS_DEFS = """def c90, 0, 1, 0.000001, 1.442695
def c91, 0.5, 1.5, 2.5, 0.001
"""

# Where the cards have the fog's variables and literals.
FOG_REGISTERS = dict(heightfog.REGISTERS, eye="c8", fog="c10", params2="c11", params3="c12",
                     wave1="c13", wave2="c14", scene="c15", time="c16")

# From the card's world position in r2: oT2.x the ordinary fog factor and oT2.y the height
# fog's (effectgen/heightfog.py); the pixel program blends by them.
VS_FOG = (heightfog.vertex_fog("r2", ["r0", "r1", "r3", "r4", "r5", "r6", "r7", "r8"], "r9", "r0",
                               FOG_REGISTERS) + "mov r0.zw, c90.x\nmov oT2, r0\n")

# r0.xyz the unit vector from the vertex to the eye, r1.y the distance between them.
VS_TO_EYE = """add r0.xyz, c8, -v0
dp3 r0.w, r0, r0
max r0.w, r0.w, c90.z
rsq r1.x, r0.w
rcp r1.y, r1.x
mul r0.xyz, r0, r1.x
"""

# The view-space position of r2 in r3, then oPos.
VS_VIEW = """mov r2.w, c90.y
dp4 r3.x, r2, c0
dp4 r3.y, r2, c1
dp4 r3.z, r2, c2
dp4 r3.w, r2, c3
"""
VS_PROJECT = """dp4 oPos.x, r3, c4
dp4 oPos.y, r3, c5
dp4 oPos.z, r3, c6
dp4 oPos.w, r3, c7
"""

# P + E x Shift.x + a x R + (0, 0, b): E the unit vector to the eye, R = normalize(cross(up, E)),
# (a, b) the corner's offset in TEXCOORD1.
IMPOSTOR_VS = ("vs_2_0\n" + VS_DEFS + """dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
""" + VS_TO_EYE + """mov r1.x, -r0.y
mov r1.y, r0.x
mov r1.z, c90.x
dp3 r1.w, r1, r1
max r1.w, r1.w, c90.z
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
mad r2.xyz, r0, c9.x, v0
mad r2.xyz, r1, v2.x, r2
add r2.z, r2.z, v2.y
""" + VS_VIEW + VS_PROJECT + "mov oT0, v1\n" + VS_FOG)

# The texture, blended to FogColor by the ordinary factor, then to FogColor again (the colour an
# empty fog map leaves) by min(1 - height factor, saturate(Opacity)).
IMPOSTOR_PS = """ps_2_0
def c10, 0.1, 0, 0, 1
dcl t0.xy
dcl t2
dcl_2d s0
texld r0, t0, s0
lrp r3.rgb, t2.x, r0, c3
mov_sat r4.x, c1.x
add r4.y, c10.w, -t2.y
min r4.x, r4.x, r4.y
lrp r3.rgb, r4.x, c3, r3
mov r3.a, r0.a
mov oC0, r3
"""

# f = saturate(D / unityDistance); the centre moves towards the eye by shift x max(0.5, f); the
# corner goes out by (u - 0.5, v - 0.5) x size x f in view space; the colour's alpha fades by
# saturate((cosHideEnd - e.z) / (cosHideEnd - cosHideStart)).
HALO_VS = ("vs_2_0\n" + VS_DEFS + """dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_texcoord1 v3
dcl_texcoord2 v4
""" + VS_TO_EYE + """max r1.z, v4.z, c90.z
rcp r1.z, r1.z
mul_sat r1.z, r1.y, r1.z
max r1.w, r1.z, c91.x
mul r1.w, r1.w, v4.y
mad r2.xyz, r0, r1.w, v0
""" + VS_VIEW + """add r4.xy, v2, -c91.x
mul r4.w, v4.x, r1.z
mad r3.xy, r4, r4.w, r3
""" + VS_PROJECT + """add r5.x, v3.y, -r0.z
add r5.y, v3.y, -v3.x
rcp r5.y, r5.y
mul_sat r5.x, r5.x, r5.y
mov r6, v1
mul r6.w, r6.w, r5.x
mov oD0, r6
mov oT0, v2
""" + VS_FOG)

# The texture times the vertex colour, its alpha scaled by the fog factors.
HALO_PS = """ps_2_0
def c10, 0, 0, 0, 1
dcl v0
dcl t0.xy
dcl t2
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
mov_sat r1.x, c1.x
add r1.y, c10.w, -t2.y
min r1.x, r1.x, r1.y
add r1.x, c10.w, -r1.x
mul r1.x, r1.x, t2.x
mul r0.a, r0.a, r1.x
mov oC0, r0
"""


def declaration(registers):
    lines = [register(i, semantics, type_) for i, (semantics, type_) in enumerate(registers)]
    return "<Declaration>\n<Stream>\n" + "\n".join(lines) + "\n</Stream>\n</Declaration>\n"


def sampler_stage(texture, address):
    lines = [f'<Texture Value="Variable:{texture}"/>']
    lines += [f'<SamplerState State="{s}" Value="{address}"/>' for s in ("AddressU", "AddressV")]
    if address == "Border":
        lines.append('<SamplerState State="BorderColor" Value="0"/>')
    lines += [f'<SamplerState State="{f}" Value="Linear"/>'
              for f in ("MinFilter", "MagFilter", "MipFilter")]
    return "<Stage>\n" + "\n".join(lines) + "\n</Stage>\n"


def impostor():
    states = [("ZEnable", "True"), ("ZWriteEnable", "True"), ("AlphaTestEnable", "True"),
              ("AlphaRef", "127"), ("AlphaFunc", "GreaterEqual"), ("AlphaBlendEnable", "False"),
              ("FogEnable", "False"), ("CullMode", "None")]
    body = (sampler_stage("Diffuse", "Clamp") + render_states(states) +
            constants("VertexShaderConstant", VS_CONSTANTS[:3]) +
            '<VertexShaderConstant Type="Float4" Register="9" Value="Variable:Shift" '
            'ParamX="Shift"/>\n' +
            constants("VertexShaderConstant", VS_CONSTANTS[3:]) +
            constants("PixelShaderConstant", [("Float4", "FogParams2", 1, None),
                                              ("Float4", "FogColor", 3, None)]) +
            vertex_shader(IMPOSTOR_VS, declaration([("Position", "Float3"), ("TexCoord", "Float2"),
                                                    ("TexCoord", "Float2")])) +
            pixel_shader(IMPOSTOR_PS))
    write("CG.InstImpostor.XML",
          effect("CG.InstImpostor", "Impostor cards: each vertex at its card's position, turned "
                 "about the vertical towards the eye and pulled to it by Shift.x; alpha-tested "
                 "texture with the height fog.", ["Diffuse"], [("Cards", [body])]))


def halos():
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("AlphaTestEnable", "False"),
              ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"), ("DestBlend", "One"),
              ("FogEnable", "False"), ("CullMode", "None")]
    body = (sampler_stage("Diffuse", "Clamp") + render_states(states) +
            constants("VertexShaderConstant", VS_CONSTANTS) +
            constants("PixelShaderConstant", [("Float4", "FogParams2", 1, None)]) +
            vertex_shader(HALO_VS, declaration([("Position", "Float3"), ("Color", "Color"),
                                                ("TexCoord", "Float2"), ("TexCoord", "Float2"),
                                                ("TexCoord", "Float3")])) +
            pixel_shader(HALO_PS))
    write("CG.InstHalos.XML",
          effect("CG.InstHalos", "Light halos: quads facing the eye, grown with distance up to "
                 "their unity distance, pulled towards the eye and faded as the eye rises above "
                 "them; added to what lies behind.", ["Diffuse"], [("Halos", [body])]))


def build():
    impostor()
    halos()
