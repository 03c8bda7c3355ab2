# The waterfall spray's effect CG.WaterParticle: camera-facing quads of one atlas cell each,
# coloured and stretched by their height, blended without writing depth, with the scene's
# exponential height fog read from its fog map.
from .parts import constants, effect, pixel_shader, register, render_states, samp, vertex_shader, write

# The vertex: world position, colour (alpha the drop's opacity), (corner angle, size), atlas
# coordinate. The matrices arrive transposed, so dp4 with a register gives one coordinate.
DECLARATION = ("<Declaration>\n<Stream>\n" +
               "\n".join([register(0, "Position", "Float3"), register(1, "Color", "Color"),
                          register(2, "TexCoord", "Float2"), register(3, "TexCoord", "Float2")]) +
               "\n</Stream>\n</Declaration>\n")

VS_CONSTANTS = [
    ("Matrix", "ViewMatrix", 0, None),
    ("Matrix", "InverseViewMatrix", 4, None),
    ("Matrix", "ProjectionMatrix", 8, None),
    ("Float4", "ColorHeight1", 12, None),
    ("Float4", "ColorHeight2", 13, None),
    ("Float4", "NoiseParams", 14, None),
]

# h = saturate((z - ColorHeight1.w) / (ColorHeight2.w - ColorHeight1.w)) blends the colour keys
# and, squared, the vertical stretch from ParticleLengths.x (top) to .y (bottom). The corner
# lies at (cos a, sin a x stretch) x size from the drop in view space, the angle first brought
# into [-pi, pi], where the odd and even series to the tenth power stay within 0.01 of sine and
# cosine. oT1 carries the corner's world position to the fog.
VS = """vs_2_0
def c90, 0, 1, 0.5, 0.15915494
def c91, 6.2831853, -3.1415927, 0, 0
def c92, -0.16666667, 0.0083333333, -0.0001984127, 0.0000027557319
def c93, -0.5, 0.041666667, -0.0013888889, 0.000024801587
def c94, -0.00000027557319, 0, 0, 0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_texcoord1 v3
mov r0.xyz, v0
mov r0.w, c90.y
add r1.x, r0.z, -c12.w
add r1.y, c13.w, -c12.w
rcp r1.y, r1.y
mul r1.x, r1.x, r1.y
max r1.x, r1.x, c90.x
min r1.x, r1.x, c90.y
add r2.xyz, c13, -c12
mad r2.xyz, r2, r1.x, c12
mul r2.xyz, r2, v1
mov r2.w, v1.w
mov oD0, r2
mul r1.y, r1.x, r1.x
add r1.z, c15.y, -c15.x
mad r1.z, r1.z, r1.y, c15.x
mad r3.x, v2.x, c90.w, c90.z
frc r3.x, r3.x
mad r3.x, r3.x, c91.x, c91.y
mul r3.y, r3.x, r3.x
mad r4.y, r3.y, c92.w, c92.z
mad r4.y, r4.y, r3.y, c92.y
mad r4.y, r4.y, r3.y, c92.x
mad r4.y, r4.y, r3.y, c90.y
mul r4.y, r4.y, r3.x
mad r4.x, r3.y, c94.x, c93.w
mad r4.x, r4.x, r3.y, c93.z
mad r4.x, r4.x, r3.y, c93.y
mad r4.x, r4.x, r3.y, c93.x
mad r4.x, r4.x, r3.y, c90.y
mul r4.y, r4.y, r1.z
mul r4.xy, r4, v2.y
dp4 r5.x, r0, c0
dp4 r5.y, r0, c1
dp4 r5.z, r0, c2
mov r5.w, c90.y
add r5.xy, r5, r4
dp4 oPos.x, r5, c8
dp4 oPos.y, r5, c9
dp4 oPos.z, r5, c10
dp4 oPos.w, r5, c11
dp4 r6.x, r5, c4
dp4 r6.y, r5, c5
dp4 r6.z, r5, c6
mov r6.w, c90.y
mov oT1, r6
mov oT0.xy, v3
"""

PS_CONSTANTS = [
    ("Float4", "EyePosition", 0, None),
    ("Float4", "FogColor", 1, None),
    ("Float4", "FogParams", 2, None),
    ("Float4", "FogParams2", 3, None),
    ("Float4", "FogParams3", 4, None),
    ("Float4", "SceneSizeFog", 5, None),
    ("Float4", "Wave1Params", 6, None),
    ("Float4", "Wave2Params", 7, None),
    ("Float4", "Time", 8, None),
]

# The texture times the drop's colour, then the height fog: the fog map, read at the world
# position times SceneSizeFog.xy and moved by the two waves over Time, gives the density
# (times FogParams2.x) which thins as exp2 above the height FogParams3.x at the rate
# FogParams3.y; fog = 1 - exp2(-density x distance), none while FogParams.x (the fog mode) is 0.
# With the fog variables left at zero the drops keep their colour.
PS = """ps_2_0
def c10, 0, 1, 0.5, 0
dcl t0.xy
dcl t1.xyz
dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
mul r0, r0, v0
mul r1.xy, t1, c5
mad r2.xy, c6, c8.x, r1
texld r3, r2, s1
mad r2.xy, c7, c8.x, r1
texld r4, r2, s1
add r6.x, r3.x, r4.x
mul r6.x, r6.x, c3.x
mul r6.x, r6.x, c10.z
add r7.x, t1.z, -c4.x
max r7.x, r7.x, c10.x
mul r7.x, r7.x, -c4.y
exp r7.x, r7.x
mul r6.x, r6.x, r7.x
add r5.xyz, t1, -c0
dp3 r5.x, r5, r5
rsq r5.x, r5.x
rcp r5.x, r5.x
mul r6.x, r6.x, r5.x
exp r6.x, -r6.x
add r6.x, c10.y, -r6.x
min r7.y, c2.x, c10.y
max r7.y, r7.y, c10.x
mul r6.x, r6.x, r7.y
lrp r0.xyz, r6.x, c1, r0
mov oC0, r0
"""


def build():
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("FogEnable", "False"),
              ("CullMode", "None"), ("AlphaTestEnable", "True"), ("AlphaFunc", "Greater"),
              ("AlphaRef", "1"), ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"),
              ("DestBlend", "InvSrcAlpha")]
    stages = ""
    for texture, address in (("Diffuse", "Clamp"), ("FogMap", "Wrap")):
        lines = [f'<Texture Value="Variable:{texture}"/>', samp("AddressU", address),
                 samp("AddressV", address)]
        lines += [samp(f, "Linear") for f in ("MinFilter", "MagFilter", "MipFilter")]
        stages += "<Stage>\n" + "\n".join(lines) + "\n</Stage>\n"
    lengths = ('<VertexShaderConstant Type="Float4" Register="15" Value="Variable:ParticleLengths" '
               'ParamX="ParticleLengths.Top" ParamY="ParticleLengths.Bottom"/>\n')
    body = (stages + render_states(states) + constants("VertexShaderConstant", VS_CONSTANTS) +
            lengths + constants("PixelShaderConstant", PS_CONSTANTS) +
            vertex_shader(VS, DECLARATION) + pixel_shader(PS))
    write("CG.WaterParticle.XML",
          effect("CG.WaterParticle", "Waterfall spray: camera-facing drops of one atlas cell each, "
                 "coloured from ColorHeight1 to ColorHeight2 and stretched from ParticleLengths.x "
                 "to .y by their height, blended without depth writes, with the scene's height "
                 "fog.", ["Diffuse"], [("Spray", [body])]))
