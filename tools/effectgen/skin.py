# The skinned figures' effect "CG.DiffuseSkin": the material colour, or the diffuse texture times
# it, lit by the scene's lights, on vertices that four bones of the palette "BoneMatrices" move.
# It comes in two files of that name, one a condition (no maps, a Diffuse map), so that the
# figures' template finds it with either. Stream 0 holds the position, the normal (and the
# texture coordinates), the next stream the bone-info records (three float weights, the fourth
# being one less their sum, then four byte bone indices read as a D3DCOLOR, which arrives as
# .zyxw).
#
# Each palette entry is three float4 rows, the first three columns of the bone's offset matrix
# times its world matrix, so a row dotted with the position gives a world coordinate: the
# skinned vertex is in world space and only the view-projection is left to apply. The normal
# takes the same rows without their translation.
#
# The 67-bone palette takes 201 of the 256 vertex registers of vs_2_0; the lighting and fog
# pieces the lit effects share are moved into the 55 below it, with room for six lights, the
# diffuse texture matrix and the height fog's variables and literals.
import re

from effectgen import heightfog
from effectgen.parts import constants, effect, register, render_states, stage, vertex_shader, write

BONES = 67
LIGHTS = 6
PALETTE = 256 - 3 * BONES

# The lit effects' registers, as the shared pieces use them, and where this effect has them.
MOVED_REGISTERS = {12: 4, 13: 5, 14: 6, 15: 7, 90: 8, 91: 9, 92: 10,
                   24: 12, 32: 12 + LIGHTS, 40: 12 + 2 * LIGHTS, 48: 12 + 3 * LIGHTS,
                   56: 12 + 4 * LIGHTS, 95: 51, 96: 52, 97: 53}
# The height fog's variables (c64-c69 in the lit effects) after the texture matrix.
FOG_FIRST = 12 + 5 * LIGHTS + 3
MOVED_REGISTERS.update({64 + i: FOG_FIRST + i for i in range(len(heightfog.VARIABLES))})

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
] + heightfog.constants(FOG_FIRST)
TEXTURE_MATRIX = 12 + 5 * LIGHTS
PALETTE_CONSTANTS = [("MatrixArray4x3", "BoneMatrices", PALETTE, BONES)]


def declaration(textured):
    vertex = [register(0, "Position", "Float3"), register(1, "Normal", "Float3")]
    if textured:
        vertex.append(register(2, "TexCoord", "Float2"))
    n = len(vertex)
    bone_info = [register(n, "BlendWeight", "Float3"), register(n + 1, "BlendIndices", "Color")]
    return ("<Declaration>\n<Stream>\n" + "\n".join(vertex) + "\n</Stream>\n<Stream>\n" +
            "\n".join(bone_info) + "\n</Stream>\n</Declaration>\n")


# c11.x turns a colour channel (index / 255) into the index's first palette register (3 per
# bone); mova rounds to the nearest integer.
VS_HEADER = f"""vs_2_0
def c8, 0, 1, 0.000001, 1.442695
def c9, 10000000000.0, 0.5, -0.5, 2
def c11, 765, 0, 0, 0
defi i0, {LIGHTS}, 0, 1, 0
dcl_position v0
dcl_normal v1
dcl_blendweight v2
dcl_blendindices v3
"""

# The diffuse texture coordinates through the map's texture matrix, as (u, v, 1, 0).
VS_TEXCOORD = f"""mul r9, v4.x, c{TEXTURE_MATRIX}
mad r9, v4.y, c{TEXTURE_MATRIX + 1}, r9
add oT0, r9, c{TEXTURE_MATRIX + 2}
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
DIFFUSE_MAP = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
               ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]
STATES = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False")]

NOTE = ("lit by every light of the list, on vertices moved by up to four bones of "
        "BoneMatrices (70 bones of three rows, bone weights and indices on the stream after the "
        "vertices).")


def move_registers(code):
    return re.sub(r"\bc(\d+)\b", lambda m: f"c{MOVED_REGISTERS[int(m.group(1))]}", code)


def skin_effect(file_name, textured, lights, fog):
    header = VS_HEADER + ("dcl_texcoord0 v4\n" if textured else "")
    code = (header + VS_SKIN + (VS_TEXCOORD if textured else "") + move_registers(lights) +
            move_registers(fog))
    texture = [("Matrix", "DiffuseTransformMatrix", TEXTURE_MATRIX, None)] if textured else []
    body = (stage("Diffuse" if textured else None, DIFFUSE_MAP if textured else NO_MAPS) +
            render_states(STATES) +
            constants("VertexShaderConstant", VS_CONSTANTS + texture + PALETTE_CONSTANTS) +
            vertex_shader(code, declaration(textured)))
    note = ("Skinned figures with a diffuse texture: the texture times the material colour "
            if textured else "Skinned figures without maps: the material colour ") + NOTE
    write(file_name, effect("CG.DiffuseSkin", note, ["Diffuse"] if textured else [],
                            [("Skin", [body])]))


def build(lights, fog):
    """lights, fog: the lit effects' light loop and fog code, which the skin shares."""
    skin_effect("CG.DiffuseSkin.XML", False, lights, fog)
    skin_effect("CG.DiffuseSkinDiffuse.XML", True, lights, fog)
