# The waterfall spray's effect CG.WaterParticle: camera-facing quads of one atlas cell each,
# coloured and stretched by their height, blended without writing depth, with the scene's
# exponential height fog.
from . import heightfog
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
    ("Float4", "EyePosition", 16, None),
    ("Float4", "FogParams", 17, None),
] + heightfog.constants(18)

# Where the spray has the fog's variables and literals (c90-c94 are its own).
FOG_REGISTERS = dict(heightfog.REGISTERS, eye="c16", fog="c17", params2="c18", params3="c19",
                     wave1="c20", wave2="c21", scene="c22", time="c23", k="c95", modes="c96",
                     noise="c97", hash="c98", misc="c99")

# h = saturate((z - ColorHeight1.w) / (ColorHeight2.w - ColorHeight1.w)) blends the colour keys
# and, squared, the vertical stretch from ParticleLengths.x (top) to .y (bottom). The corner
# lies at (cos a, sin a x stretch) x size from the drop in view space, the angle first brought
# into [-pi, pi], where the odd and even series to the tenth power stay within 0.01 of sine and
# cosine. oT1 carries the fog to the pixel: the ordinary factor in x, the height fog's blend
# towards the fog colour in y (effectgen/heightfog.py).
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
mov oT0.xy, v3
""" + ("def c95, 0, 1, 0.000001, 1.442695\n" +
       heightfog.vertex_fog("r6", ["r0", "r1", "r2", "r3", "r4", "r5", "r7", "r8"], "r9", "r10",
                            FOG_REGISTERS) +
       heightfog.blend("r10", "r11", FOG_REGISTERS) + "mov r10.zw, c90.x\nmov oT1, r10\n")

PS_CONSTANTS = [("Float4", "FogColor", 1, None)]

# The texture times the drop's colour, blended to FogColor by the ordinary fog factor, then to
# FogColor again (the colour an empty fog map leaves) by the height fog's blend. With the fog
# variables left at zero the drops keep their colour.
PS = """ps_2_0
dcl t0.xy
dcl t1.xy
dcl v0
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
lrp r1.xyz, t1.x, r0, c1
lrp r0.xyz, t1.y, c1, r1
mov oC0, r0
"""


def build():
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("FogEnable", "False"),
              ("CullMode", "None"), ("AlphaTestEnable", "True"), ("AlphaFunc", "Greater"),
              ("AlphaRef", "1"), ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"),
              ("DestBlend", "InvSrcAlpha")]
    stages = ""
    for texture, address in (("Diffuse", "Clamp"),):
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
