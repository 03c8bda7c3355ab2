# The skinned figures' effect "CG.DiffuseSkin": the material colour lit by the scene's lights, on
# vertices that four bones of the palette "BoneMatrices" move. Stream 0 holds the position and
# the normal, the next stream the bone-info records (three float weights, the fourth being one
# less their sum, then four byte bone indices read as a D3DCOLOR, which arrives as .zyxw).
#
# Each palette entry is three float4 rows, the first three columns of the bone's offset matrix
# times its world matrix, so a row dotted with the position gives a world coordinate: the
# skinned vertex is in world space and only the view-projection is left to apply. The normal
# takes the same rows without their translation.
#
# The 70-bone palette takes 210 of the 256 vertex registers of vs_2_0; the lighting and fog
# pieces the lit effects share are moved into the 46 below it, with room for six lights.
import re

from effectgen.parts import constants, effect, register, render_states, stage, vertex_shader, write

BONES = 70
LIGHTS = 6
PALETTE = 256 - 3 * BONES

# The lit effects' registers, as the shared pieces use them, and where this effect has them.
MOVED_REGISTERS = {12: 4, 13: 5, 14: 6, 15: 7, 90: 8, 91: 9, 92: 10,
                   24: 12, 32: 12 + LIGHTS, 40: 12 + 2 * LIGHTS, 48: 12 + 3 * LIGHTS,
                   56: 12 + 4 * LIGHTS}

VS_CONSTANTS = [
    ("Matrix", "ViewProjectionMatrix", 0, None),
    ("Float4", "EyePosition", 4, None),
    ("Float4", "AmbientColor", 5, None),
    ("Float4", "MaterialDiffuse", 6, None),
    ("Float4", "FogParams", 7, None),
    ("Float4Array", "LightPosition", 12, LIGHTS),
    ("Float4Array", "LightMaterialDiffuse", 12 + LIGHTS, LIGHTS),
    ("Float4Array", "LightRangeValues", 12 + 2 * LIGHTS, LIGHTS),
    ("Float4Array", "LightRange", 12 + 3 * LIGHTS, LIGHTS),
    ("Float4Array", "LightDirection", 12 + 4 * LIGHTS, LIGHTS),
    ("MatrixArray4x3", "BoneMatrices", PALETTE, BONES),
]

DECLARATION = ("<Declaration>\n<Stream>\n" + register(0, "Position", "Float3") + "\n" +
               register(1, "Normal", "Float3") + "\n</Stream>\n<Stream>\n" +
               register(2, "BlendWeight", "Float3") + "\n" +
               register(3, "BlendIndices", "Color") + "\n</Stream>\n</Declaration>\n")

# c11.x turns a colour channel (index / 255) into the index's first palette register (3 per
# bone); mova rounds to the nearest integer.
VS_HEADER = f"""vs_2_0
def c8, 0, 1, 0.000001, 1.442695
def c9, 10000000000.0, 0.5, -0.5, 2
def c10, 0.5, 1.5, 2.5, 0
def c11, 765, 0, 0, 0
defi i0, {LIGHTS}, 0, 1, 0
dcl_position v0
dcl_normal v1
dcl_blendweight v2
dcl_blendindices v3
"""


def bone(index, component):
    """Adds bone `index`'s position (r4) and normal (r5), weighted by r6.<component>."""
    code = f"mova a0.x, r7.{component}\n"
    for row, axis in enumerate("xyz"):
        code += f"dp4 r2.{axis}, v0, c{PALETTE + row}[a0.x]\n"
    for row, axis in enumerate("xyz"):
        code += f"dp3 r3.{axis}, v1, c{PALETTE + row}[a0.x]\n"
    if index == 0:
        return code + f"mul r4.xyz, r2, r6.{component}\nmul r5.xyz, r3, r6.{component}\n"
    return (code + f"mad r4.xyz, r2, r6.{component}, r4\n"
            f"mad r5.xyz, r3, r6.{component}, r5\n")


# r0 = world position (w 1), r1 = unit world normal, as the shared lighting and fog expect.
VS_SKIN = ("""mul r7, v3.zyxw, c11.x
mov r6.xyz, v2
dp3 r6.w, v2, c8.y
add r6.w, c8.y, -r6.w
""" + "".join(bone(i, c) for i, c in enumerate("xyzw")) + """mov r0.xyz, r4
mov r0.w, c8.y
nrm r1.xyz, r5
dp4 oPos.x, r0, c0
dp4 oPos.y, r0, c1
dp4 oPos.z, r0, c2
dp4 oPos.w, r0, c3
""")

NO_MAPS = [("ColorOp", "SelectArg2"), ("ColorArg1", "Diffuse"), ("ColorArg2", "Diffuse"),
           ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
STATES = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False")]

NOTE = ("Skinned figures without maps: the material colour lit by every light of the list, on "
        "vertices moved by up to four bones of BoneMatrices (70 bones of three rows, bone "
        "weights and indices on the stream after the vertices).")


def move_registers(code):
    return re.sub(r"\bc(\d+)\b", lambda m: f"c{MOVED_REGISTERS[int(m.group(1))]}", code)


def build(lights, fog):
    """lights, fog: the lit effects' light loop and fog code, which the skin shares."""
    code = VS_HEADER + VS_SKIN + move_registers(lights) + move_registers(fog)
    body = (stage(None, NO_MAPS) + render_states(STATES) +
            constants("VertexShaderConstant", VS_CONSTANTS) +
            vertex_shader(code, DECLARATION))
    write("CG.DiffuseSkin.XML", effect("CG.DiffuseSkin", NOTE, [], [("Skin", [body])]))
