# The rain's effect CG.RainParticle: each drop is four vertices at one place, which the vertex
# shader spreads into a camera-facing quad turned by the drop's angle and grown with the distance,
# coloured by the height gradient between RainColorBottom and RainColorTop; the pixel shader
# takes the atlas cell of the "Diffuse" texture times that colour. No depth writes, no fog, no
# culling; alpha-tested and blended over the scene.
from .parts import constants, effect, pixel_shader, register, render_states, samp, vertex_shader, write

# Vertex layout (32 bytes): position, colour, angle, size, atlas coordinate.
DECLARATION = ("<Declaration>\n<Stream>\n" + "\n".join([
    register(0, "Position", "Float3"),
    register(1, "Color", "Color"),
    register(2, "TexCoord", "Float1"),
    register(3, "TexCoord", "Float1"),
    register(4, "TexCoord", "Float2"),
]) + "\n</Stream>\n</Declaration>\n")

# c0-c3 the view and c4-c7 the projection (both written transposed), c8 the eye; the colours'
# fourth components are the heights of the gradient's ends.
VS_CONSTANTS = [
    ("Matrix", "ViewMatrix", 0, None),
    ("Matrix", "ProjectionMatrix", 4, None),
    ("Float4", "EyePosition", 8, None),
]
GRADIENT = [
    (9, "RainColorTop", "RainColorTop.r", "RainColorTop.g", "RainColorTop.b", "Gradient.Top"),
    (10, "RainColorBottom", "RainColorBottom.r", "RainColorBottom.g", "RainColorBottom.b",
     "Gradient.Bottom"),
]

# The corner's offset in view space is (cos, sin)(angle + pi/4) x size x 5 x 0.06 x distance^0.3;
# the angle is brought into [-pi, pi] for sincos. The gradient runs saturate((z - bottom) /
# (top - bottom)) from the bottom colour to the top one.
RAIN_VS = """vs_2_0
def c90, 0, 1, 0.78539816, 0.3
def c91, 0.15915494, 0.5, 6.2831853, -3.1415927
def c92, -0.0000015500992, -0.000021701389, 0.0026041667, 0.00026041668
def c93, -0.020833334, -0.125, 1, 0.5
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_texcoord1 v3
dcl_texcoord2 v4
mov r0.xyz, v0
mov r0.w, c90.y
dp4 r1.x, r0, c0
dp4 r1.y, r0, c1
dp4 r1.z, r0, c2
dp4 r1.w, r0, c3
add r2.xyz, r0, -c8
dp3 r2.w, r2, r2
max r2.w, r2.w, c90.x
rsq r3.x, r2.w
rcp r3.x, r3.x
pow r3.y, r3.x, c90.w
mul r3.y, r3.y, v3.x
mul r3.y, r3.y, c90.w
add r4.x, v2.x, c90.z
mad r4.x, r4.x, c91.x, c91.y
frc r4.x, r4.x
mad r4.x, r4.x, c91.z, c91.w
sincos r5.xy, r4.x, c92, c93
mad r1.xy, r5, r3.y, r1
dp4 oPos.x, r1, c4
dp4 oPos.y, r1, c5
dp4 oPos.z, r1, c6
dp4 oPos.w, r1, c7
add r6.x, c9.w, -c10.w
rcp r6.x, r6.x
add r6.y, r0.z, -c10.w
mul r6.x, r6.y, r6.x
max r6.x, r6.x, c90.x
min r6.x, r6.x, c90.y
lrp r7.xyz, r6.x, c9, c10
mul oD0.xyz, r7, v1
mov oD0.w, v1.w
mov oT0.xy, v4
"""

RAIN_PS = """ps_2_0
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
mov oC0, r0
"""


def gradient_constants():
    return "".join(
        f'<VertexShaderConstant Type="Float4" Register="{reg}" Value="Variable:{name}" '
        f'ParamX="{x}" ParamY="{y}" ParamZ="{z}" ParamW="{w}"/>\n'
        for reg, name, x, y, z, w in GRADIENT)


def build():
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("ZFunc", "LessEqual"),
              ("FogEnable", "False"), ("CullMode", "None"), ("AlphaTestEnable", "True"),
              ("AlphaRef", "1"), ("AlphaFunc", "GreaterEqual"), ("AlphaBlendEnable", "True"),
              ("SrcBlend", "SrcAlpha"), ("DestBlend", "InvSrcAlpha")]
    stage = ("<Stage>\n<Texture Value=\"Variable:Diffuse\"/>\n" +
             "\n".join(samp(s, v) for s, v in (("AddressU", "Clamp"), ("AddressV", "Clamp"),
                                                ("MinFilter", "Linear"), ("MagFilter", "Linear"),
                                                ("MipFilter", "Linear"))) + "\n</Stage>\n")
    body = (stage + render_states(states) + constants("VertexShaderConstant", VS_CONSTANTS) +
            gradient_constants() + vertex_shader(RAIN_VS, DECLARATION) + pixel_shader(RAIN_PS))
    write("CG.RainParticle.XML",
          effect("CG.RainParticle", "The rain's drops: camera-facing quads turned by each drop's "
                 "angle, grown with the distance and coloured by the height gradient, times the "
                 "atlas cell of the Diffuse texture.", [], [("Rain", [body])]))
