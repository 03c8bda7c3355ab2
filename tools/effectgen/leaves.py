# The swaying leaves' effects: "CG.Leaves" (a diffuse texture) and its diffuse-mix meta form
# "CG.Leaves_MatDiffMix", which displace each vertex by the wave variables the leaves set, and
# the nine vs_1_1 programs the leaves assemble themselves when they draw without their materials'
# effects (plain lit, plain unlit and projected-shadow, each for exp, exp2 and linear fog).
#
# The displacement, the same in all of them: for the four waves w = frac(dirX * x + dirY * y +
# speed * t) (x, y the object-space position), a = (w * 1.07 - 0.5) * 2 pi, s = sin a by its odd
# series; the position moves by (dot(s, distortX), dot(s, distortY), dot(s, distortZ)) times
# (1 - v)^2, v the first texture coordinate's v, so the foliage's top rows (v near 0) sway most.
from effectgen.parts import constants, declaration, effect, render_states, stage, vertex_shader, write

# The effects' wave variables after the lit effects' constants (0-63) and the height fog's
# (64-71, with the material clock "Time" at c69, which the waves share).
WAVE_CONSTANTS = [
    ("Float4", "waveDistortx", 72, None),
    ("Float4", "waveDistorty", 73, None),
    ("Float4", "waveDistortz", 74, None),
    ("Float4", "waveDirx", 75, None),
    ("Float4", "waveDiry", 76, None),
    ("Float4", "waveSpeed", 77, None),
]

def sine_series(angle, square, power, out, k):
    """sin of the angle register, component by component, by its odd series a + k.x a^3 + k.y a^5
    + k.z a^7 + k.w a^9, into out; square and power are scratch."""
    code = f"mul {square}, {angle}, {angle}\nmul {power}, {square}, {angle}\n"
    code += f"mad {out}, {power}, {k}.x, {angle}\n"
    for component in "yzw":
        code += f"mul {power}, {power}, {square}\nmad {out}, {power}, {k}.{component}, {out}\n"
    return code


def displacement(sine, distort, one, shift, weight, out):
    """The position v0 moved by (dot(s, distort x), dot(s, distort y), dot(s, distort z)) times
    (1 - v)^2, into out; shift and weight are scratch."""
    code = "".join(f"dp4 {shift}.{axis}, {sine}, {row}\n" for axis, row in zip("xyz", distort))
    code += f"add {weight}.x, {one}, -v2.y\nmul {weight}.x, {weight}.x, {weight}.x\n"
    return code + f"mov {out}, v0\nmad {out}.xyz, {shift}, {weight}.x, v0\n"


# The displaced position into r11 (w 1); r2-r7 are scratch. The directions come already scaled
# by the leaves' wave frequency. The assembler reads no exponent notation.
EFFECT_WAVES = ("""def c78, 1.07, 0.5, 6.2831855, 1
def c79, -0.16161616, 0.0083333002, -0.00019841, 0.0000027557310
mul r2, v0.x, c75
mad r2, v0.y, c76, r2
mad r2, c69.x, c77, r2
frc r2, r2
mad r2, r2, c78.x, -c78.y
mul r2, r2, c78.z
""" + sine_series("r2", "r3", "r4", "r5", "c79") +
                displacement("r5", ("c72", "c73", "c74"), "c78.w", "r6", "r7", "r11"))

DIFFUSE_STAGE0 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
                  ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]
LEAVES_STATES = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False"),
                 ("AlphaTestEnable", "True"), ("CullMode", "None")]

NOTE = ("Foliage swaying in the wind: the vertices move by four travelling sine waves "
        "(waveDistortx/y/z weights, waveDirx/y directions, waveSpeed), the more the smaller "
        "the texture's v; lit by every light of the list in the vertex shader.")


def leaves_effect(pieces):
    header, transform, lights, fog, common, texcoord = pieces
    code = (header + EFFECT_WAVES + transform.replace(", v0,", ", r11,") + texcoord + lights +
            fog)
    body = (stage("Diffuse", DIFFUSE_STAGE0) + render_states(LEAVES_STATES) + common +
            constants("VertexShaderConstant", WAVE_CONSTANTS) +
            vertex_shader(code, declaration(1)))
    write("CG.Leaves.XML", effect("CG.Leaves", NOTE, ["Diffuse"], [("Sway", [body])]))


def lua_string(text):
    return "[==[\n" + text + "]==]"


# The meta form writes the same vertex program through the Utils library and mixes the second
# diffuse texture onto the first by the material's mix mode, as CG.BasicDiffuseDiffuse2 does.
MIX_LUA = """require("Utils")
require("PhotoshopMathFP.lua")
local waves = WAVES
local transform = string.gsub(Utils.Transform, ", v0,", ", r11,")
local secondSet = Variable.Diffuse2TexCoordIndex == 1
local vertex = Utils.VertexHeader
if secondSet then
    vertex = vertex .. "dcl_texcoord1 v3\\n"
end
vertex = vertex .. waves .. transform .. Utils.TexCoord("oT0", "v2")
if secondSet then
    vertex = vertex .. "mov oT1, v3\\n"
else
    vertex = vertex .. "mov oT1, v2\\n"
end
vertex = vertex .. Utils.ArrayLights .. Utils.Fog
print(Utils.CommonConstants)
print(WAVE_CONSTANTS)
print(Utils.VertexShader(vertex, Utils.Declaration(secondSet and 2 or 1)))

local pixel = "ps_2_0\\n" .. PhotoshopMath.Constants ..
    "dcl t0.xy\\ndcl t1.xy\\ndcl v0\\ndcl_2d s0\\ndcl_2d s1\\n" ..
    "texld r0, t0, s0\\ntexld r1, t1, s1\\n" .. PhotoshopMath.Blend(Variable.MatDiffMixType)
if Variable.MatDiffMixIndex == 1 then
    pixel = pixel .. "lrp r2.xyz, r1.w, r2, r0\\n"
end
pixel = pixel .. "mul r2.xyz, r2, v0\\nmul r2.w, r0.w, v0.w\\nmov oC0, r2\\n"
print(Utils.PixelShader(pixel))
"""


def mix_stage(texture):
    return (f'<Stage>\n<Texture Value="Variable:{texture}"/>\n'
            f'<SamplerState State="AddressU" Value="Variable:{texture}AddressU"/>\n'
            f'<SamplerState State="AddressV" Value="Variable:{texture}AddressV"/>\n'
            '<SamplerState State="MinFilter" Value="Linear"/>\n'
            '<SamplerState State="MagFilter" Value="Linear"/>\n'
            '<SamplerState State="MipFilter" Value="Linear"/>\n</Stage>\n')


def leaves_mix_effect():
    lua = (MIX_LUA.replace("WAVE_CONSTANTS",
                           lua_string(constants("VertexShaderConstant", WAVE_CONSTANTS)))
           .replace("local waves = WAVES", "local waves = " + lua_string(EFFECT_WAVES)))
    body = (mix_stage("Diffuse") + mix_stage("Diffuse2") + render_states(LEAVES_STATES) +
            "<lua>--<![CDATA[\n" + lua + "--]]></lua>\n")
    write("CG.Leaves_MatDiffMix.XML",
          effect("CG.Leaves_MatDiffMix", "Meta effect: " + NOTE + " A second diffuse texture "
                 "is mixed onto the first by the material's mix mode (MatDiffMixType, "
                 "MatDiffMixIndex).", ["Diffuse", "Diffuse2"], [("SwayMix", [body])]))


# The assembled programs: v0 position, v1 normal, v2 and v3 the two texture coordinate sets.
# c0 (0, 0.5, 1, 2), c1.x the time, c4-c7 the world-view-projection rows, c8 the sine series,
# c10.x 1.07, c11-c13 the distortion rows, c14-c16 directions and speed, c17 (4, pi/2, pi,
# 2 pi), c18 and c19 the lighting wave scale and scale/bias, c20 (fog start, end,
# 1 / (end - start), density), c21-c24 the world-view rows, c25.x the wave frequency, c26 the
# ambient colour (c26-c29 the shadow projection rows in the projected programs).
# The sine s ends in r4, the displaced position in r7; r0-r3, r5, r6 are free afterwards.
PROGRAM_WAVES = ("""vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_texcoord1 v3
mul r0, v0.x, c14
mul r1, v0.y, c15
add r0, r0, r1
mul r0, r0, c25.x
mad r0, c16, c1.x, r0
frc r1.xy, r0
mov r2.xy, r0.zwzw
frc r2.xy, r2
mov r1.zw, r2.xyxy
mad r1, r1, c10.x, -c0.y
mul r1, r1, c17.w
""" + sine_series("r1", "r2", "r3", "r4", "c8") +
                 displacement("r4", ("c11", "c12", "c13"), "c0.z", "r5", "r6", "r7") + """dp4 oPos.x, r7, c4
dp4 oPos.y, r7, c5
dp4 oPos.z, r7, c6
dp4 oPos.w, r7, c7
mov oT0, v2
""")

# The swaying shade ((c19.x, c19.z, c19.x) * -dot(s, c18) + c19.y), opaque, into r1.
PROGRAM_SHADE = """dp4 r0.x, r4, c18
mov r1.xyz, c19.xzx
mul r1.xyz, r1, -r0.x
add r1.xyz, r1, c19.y
mov r1.w, c0.z
"""

# The distance d of the undisplaced vertex from the eye into r3.x.
PROGRAM_DISTANCE = """dp4 r2.x, v0, c21
dp4 r2.y, v0, c22
dp4 r2.z, v0, c23
dp3 r2.w, r2, r2
rsq r3.x, r2.w
mul r3.x, r2.w, r3.x
"""

# The fog factor from d; the exponential instruction is base 2.
PROGRAM_FOG = {
    "Linear": "add r3.y, c20.y, -r3.x\nmul r3.y, r3.y, c20.z\nmov oFog, r3.y\n",
    "Exp": "mul r3.y, r3.x, c20.w\nexp r3.z, -r3.y\nmov oFog, r3.z\n",
    "Exp2": "mul r3.y, r3.x, c20.w\nmul r3.y, r3.y, r3.y\nexp r3.z, -r3.y\nmov oFog, r3.z\n",
}

# The displaced position through c21-c24 and the shadow projection c26-c29, divided by w.
PROGRAM_PROJECTION = """dp4 r5.x, r7, c21
dp4 r5.y, r7, c22
dp4 r5.z, r7, c23
dp4 r5.w, r7, c24
dp4 r6.x, r5, c26
dp4 r6.y, r5, c27
dp4 r6.z, r5, c28
dp4 r6.w, r5, c29
rcp r6.w, r6.w
mul oT1, r6, r6.w
"""

PROGRAM_NOTE = {
    "": "; The leaves' lit program: the wave displacement, the swaying shade times c26",
    "NoLighting": "; The leaves' unlit program: the wave displacement, the colour c26",
    "ProjShadows": "; The leaves' projected-shadow program: the wave displacement, the swaying "
                   "shade, the\n; shadow projection's coordinate in oT1",
}


def program(variant, fog):
    text = PROGRAM_NOTE[variant] + f", {fog.lower()} fog.\n; Written by tools/make-effects.\n"
    text += PROGRAM_WAVES
    if variant == "":
        text += "mov oT1, v3\n" + PROGRAM_SHADE + "mul oD0, r1, c26\n"
    elif variant == "NoLighting":
        text += "mov oT1, v3\nmov oD0, c26\n"
    else:
        text += PROGRAM_PROJECTION + PROGRAM_SHADE + "mov oD0, r1\n"
    return text + PROGRAM_DISTANCE + PROGRAM_FOG[fog]


def programs():
    for variant in ("", "NoLighting", "ProjShadows"):
        for fog in ("Exp", "Exp2", "Linear"):
            write(f"Leaves{variant}Fog{fog}.vsh", program(variant, fog))


def build(pieces):
    """pieces: the lit effects' vertex header, transform, light loop, fog, common constants and
    diffuse texture coordinate code, which the leaves' effect shares."""
    leaves_effect(pieces)
    leaves_mix_effect()
    programs()
