#!/usr/bin/env python3
# Writes the "CG" effect set (CG.*.XML) from the shader pieces below: the effects share their
# vertex transform, lighting and fog code, which effect files cannot include from each other.
# It also writes Utils.lua, the Lua library through which the meta effects use the same pieces.
# Edit here and run it; BasicDiffuse.XML, the meta effects and PhotoshopMathFP.lua are written
# by hand.
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Vertex constants shared by the lit effects (registers as the code below uses them).
VS_COMMON_CONSTANTS = [
    ("Matrix", "WorldViewProjectionMatrix", 0, None),
    ("Matrix", "WorldMatrix", 4, None),
    ("Matrix", "InverseTransposeWorldMatrix", 8, None),
    ("Float4", "EyePosition", 12, None),
    ("Float4", "AmbientColor", 13, None),
    ("Float4", "MaterialDiffuse", 14, None),
    ("Float4", "FogParams", 15, None),
    ("Matrix", "DiffuseTransformMatrix", 16, None),
]
VS_LIGHT_ARRAYS = [
    ("Float4Array", "LightPosition", 24, 8),
    ("Float4Array", "LightMaterialDiffuse", 32, 8),
    ("Float4Array", "LightRangeValues", 40, 8),
    ("Float4Array", "LightRange", 48, 8),
    ("Float4Array", "LightDirection", 56, 8),
]
VS_ENVIRONMENT_2D = [("Matrix", "InverseTransposeWorldViewMatrix", 20, None)]
# One light of an OmniPass pass.
VS_SINGLE_LIGHT = [
    ("Float4", "LightPosition", 24, None),
    ("Float4", "LightMaterialDiffuse", 25, None),
    ("Float4", "LightAttenuations", 26, None),
    ("Float4", "LightRange", 27, None),
    ("Float4", "LightDirection", 28, None),
]

VS_HEADER = """vs_2_0
def c90, 0, 1, 0.000001, 1.442695
def c91, 10000000000.0, 0.5, -0.5, 2
def c92, 0.5, 1.5, 2.5, 0
def c93, 0.5, -0.5, 0.5, 0.5
def c94, 0.5, 0.5, 0.5, 1
defi i0, 8, 0, 1, 0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
"""

# r0 = world position, r1 = unit world normal.
VS_TRANSFORM = """dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c90.y
dp3 r1.x, v1, c8
dp3 r1.y, v1, c9
dp3 r1.z, v1, c10
nrm r1.xyz, r1
"""


def vs_texcoord(output, source):
    """The diffuse texture coordinates through the map's texture matrix, as (u, v, 1, 0)."""
    return f"""mul r9, {source}.x, c16
mad r9, {source}.y, c17, r9
add {output}, r9, c18
"""


# Ambient (times the material colour) plus every light of the list, into oD0; the material's
# alpha in oD0.a. A directional light has range 0 and shines along its direction; a point light
# is attenuated and cut at its range. Unused array entries hold far positions, huge
# attenuations and zero colours: the clamps keep them finite so that they add exactly nothing.
VS_ARRAY_LIGHTS = """mul r6, c13, c14
loop aL, i0
add r2.xyz, c24[aL], -r0
max r2.xyz, r2, -c91.x
min r2.xyz, r2, c91.x
dp3 r3.x, r2, r2
max r3.x, r3.x, c90.z
rsq r3.y, r3.x
mul r2.xyz, r2, r3.y
mul r3.z, r3.x, r3.y
mov r4, c40[aL]
mad r3.w, r4.y, r3.z, r4.x
mad r3.w, r4.z, r3.x, r3.w
slt r4.w, c90.x, r3.w
add r3.w, r3.w, c90.y
add r3.w, r3.w, -r4.w
rcp r3.w, r3.w
mov r5, c48[aL]
slt r4.x, r3.z, r5.x
mul r3.w, r3.w, r4.x
dp3 r4.y, r1, r2
max r4.y, r4.y, c90.x
mul r4.y, r4.y, r3.w
slt r4.z, c90.x, r5.x
add r4.z, c90.y, -r4.z
mov r5, c56[aL]
dp3 r4.x, r1, -r5
max r4.x, r4.x, c90.x
mad r4.y, r4.x, r4.z, r4.y
mov r5, c32[aL]
mad r6.xyz, r5, r4.y, r6
endloop
mov r6.w, c14.w
mov oD0, r6
"""

# The pass's one light (OmniPass): unit world light direction in r2, attenuation in r5.w; a
# light without range is directional.
VS_SINGLE_LIGHT_CODE = """add r2.xyz, c24, -r0
dp3 r5.x, r2, r2
max r5.x, r5.x, c90.z
rsq r5.y, r5.x
mul r2.xyz, r2, r5.y
mul r5.z, r5.x, r5.y
mov r6, c26
mad r5.w, r6.y, r5.z, r6.x
mad r5.w, r6.z, r5.x, r5.w
slt r6.w, c90.x, r5.w
add r5.w, r5.w, c90.y
add r5.w, r5.w, -r6.w
rcp r5.w, r5.w
mov r7, c27
slt r6.x, r5.z, r7.x
mul r5.w, r5.w, r6.x
slt r6.y, c90.x, r7.x
add r6.z, c90.y, -r6.y
mul r2.xyz, r2, r6.y
mov r8, c28
mad r2.xyz, -r8, r6.z, r2
mul r5.w, r5.w, r6.y
add r5.w, r5.w, r6.z
mul oD0, c25, r5.w
"""

# Fog factor by the device's vertex fog mode (none, exp, exp2, linear) from the distance to
# the eye.
VS_FOG = """add r7.xyz, r0, -c12
dp3 r7.x, r7, r7
max r7.x, r7.x, c90.z
rsq r7.y, r7.x
mul r7.x, r7.x, r7.y
add r8.x, c15.w, -r7.x
mul r8.x, r8.x, c15.z
mul r8.y, r7.x, c15.y
mul r8.z, r8.y, r8.y
mul r8.yz, r8, -c90.w
exp r9.x, r8.y
exp r9.y, r8.z
mov r9.z, r8.x
add r9.xyz, r9, -c90.y
mov r10, c15.x
sge r10.xyz, r10, c92
add r11.x, r10.x, -r10.y
add r11.y, r10.y, -r10.z
mov r11.z, r10.z
dp3 r9.x, r9, r11
add r9.x, r9.x, c90.y
max r9.x, r9.x, c90.x
min r9.x, r9.x, c90.y
mov oFog, r9.x
"""

# Reflection of the eye ray about the world normal into oT<n>; the cube faces are laid out with
# y and z exchanged (z is up in the scene).
def vs_reflection_cube(stage):
    return f"""add r7.xyz, r0, -c12
dp3 r8.x, r1, r7
add r8.x, r8.x, r8.x
mad r8.xyz, r1, -r8.x, r7
mov oT{stage}.x, r8.x
mov oT{stage}.y, r8.z
mov oT{stage}.z, r8.y
mov oT{stage}.w, c90.y
"""


# The camera-space normal mapped onto a 2D environment texture, as the fixed-function path does.
def vs_reflection_2d(stage):
    return f"""dp3 r8.x, v1, c20
dp3 r8.y, v1, c21
dp3 r8.z, v1, c22
nrm r7.xyz, r8
mul r7.xy, r7, c93.xy
add oT{stage}.xy, r7, c93.z
mov oT{stage}.zw, c90.xxxy
"""


def register(number, semantics, type_):
    return f'<Register Number="{number}" Type="{type_}" Semantics="{semantics}"/>'


def declaration(texcoords=1, tangents=False):
    regs = [register(0, "Position", "Float3"), register(1, "Normal", "Float3")]
    for i in range(texcoords):
        regs.append(register(2 + i, "TexCoord", "Float2"))
    text = "<Declaration>\n<Stream>\n" + "\n".join(regs) + "\n</Stream>\n"
    if tangents:
        n = 2 + texcoords
        text += ("<Stream>\n" + register(n, "Tangent", "Float4") + "\n" +
                 register(n + 1, "Binormal", "Float4") + "\n</Stream>\n")
    return text + "</Declaration>\n"


def constants(kind, entries):
    out = []
    for type_, name, reg, size in entries:
        array = f' ArraySize="{size}"' if size else ""
        out.append(f'<{kind} Type="{type_}" Register="{reg}"{array} Value="Variable:{name}"/>')
    return "\n".join(out) + "\n"


def vertex_shader(code, decl, match=None):
    text = "<VertexShader>\n"
    if match:
        text += match + "\n"
    return text + decl + "<Code><![CDATA[\n" + code + "]]></Code>\n</VertexShader>\n"


def pixel_shader(code, match=None):
    text = "<PixelShader>\n"
    if match:
        text += match + "\n"
    return text + "<Code><![CDATA[\n" + code + "]]></Code>\n</PixelShader>\n"


def tss(state, value):
    return f'<TextureStageState State="{state}" Value="{value}"/>'


def samp(state, value):
    return f'<SamplerState State="{state}" Value="{value}"/>'


def stage(texture, ops, linear=True):
    """One stage: its states, its texture bound to the slot variable, address and filters."""
    lines = [tss(s, v) for s, v in ops]
    if texture:
        lines.append(f'<Texture Value="Variable:{texture}"/>')
        if texture not in ("Environment", "Specular"):
            lines.append(samp("AddressU", f"Variable:{texture}AddressU"))
            lines.append(samp("AddressV", f"Variable:{texture}AddressV"))
        for f in ("MinFilter", "MagFilter", "MipFilter"):
            lines.append(samp(f, "Linear" if linear else "Point"))
    return "<Stage>\n" + "\n".join(lines) + "\n</Stage>\n"


def render_states(states):
    return "".join(f'<RenderState State="{s}" Value="{v}"/>\n' for s, v in states)


def effect(name, description, condition, techniques):
    cond = "".join(f"<Texture>{t}</Texture>" for t in condition)
    text = f"<!-- {description} -->\n<Effect>\n<Name>{name}</Name>\n"
    text += f"<Description>{description}</Description>\n<Condition>{cond}</Condition>\n"
    for tech_name, passes in techniques:
        text += f"<Technique>\n<Name>{tech_name}</Name>\n"
        for p in passes:
            text += "<Pass>\n" + p + "</Pass>\n"
        text += "</Technique>\n"
    return text + "</Effect>\n"


def write(file_name, text):
    with open(os.path.join(HERE, file_name), "w", newline="\r\n") as out:
        out.write(text)


# Stage 0 of every single-pass effect modulates by the vertex colour in its second argument:
# used as the ambient pass of an OmniPass material, that argument becomes the texture factor
# (the scene's ambient), so the same pass draws the material lit by ambient light alone.
AMBIENT_NOTE = ("Single pass, lit by every light of the list in the vertex shader; stage 0 takes "
                "its light from COLORARG2, which an OmniPass ambient pass turns into the ambient "
                "texture factor.")
FACTOR = [("TextureFactor", "Variable:TextureFactor"), ("SpecularEnable", "False")]


def lit_vertex_shader(texcoord_code, extra_outputs="", texcoords=1, match=None, dcl_extra=""):
    code = (VS_HEADER + dcl_extra + VS_TRANSFORM + texcoord_code + VS_ARRAY_LIGHTS +
            extra_outputs + VS_FOG)
    return vertex_shader(code, declaration(texcoords), match)


def vs_constants(extra=()):
    return constants("VertexShaderConstant", VS_COMMON_CONSTANTS + list(extra) + VS_LIGHT_ARRAYS)


def no_maps():
    ops = [("ColorOp", "SelectArg2"), ("ColorArg1", "Diffuse"), ("ColorArg2", "Diffuse"),
           ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
    body = (stage(None, ops) + render_states(FACTOR) + vs_constants() +
            lit_vertex_shader(""))
    write("CG.Basic.XML", effect("CG.Basic", "Materials without maps: the material colour "
                                 "lit. " + AMBIENT_NOTE, [], [("Lit", [body])]))


DIFFUSE_STAGE0 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
                  ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]


def diffuse():
    body = (stage("Diffuse", DIFFUSE_STAGE0) + render_states(FACTOR) + vs_constants() +
            lit_vertex_shader(vs_texcoord("oT0", "v2")))
    write("CG.BasicDiffuse.XML",
          effect("CG.BasicDiffuse", "Diffuse texture (with or without alpha) lit. " +
                 AMBIENT_NOTE, ["Diffuse"], [("Lit", [body])]))


def diffuse_light():
    # Stage 0: light map plus the lights (or the ambient); stage 1: times the diffuse texture.
    ops0 = [("ColorOp", "Add"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
            ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
    ops1 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Current"),
            ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Current")]
    shaders = ""
    for index in (0, 1):
        match = (f'<Match Value="Variable:LightTexCoordIndex" Equal="{index}"' +
                 (' Default="0"' if index == 0 else "") + "/>")
        source = "v2" if index == 0 else "v3"
        texcoords = f"mov oT0, {source}\n" + vs_texcoord("oT1", "v2")
        shaders += lit_vertex_shader(texcoords, texcoords=1 + index, match=match,
                                     dcl_extra="dcl_texcoord1 v3\n" if index else "")
    body = (stage("Light", ops0) + stage("Diffuse", ops1) + render_states(FACTOR) +
            vs_constants() + shaders)
    write("CG.BasicDiffuseLight.XML",
          effect("CG.BasicDiffuseLight", "Diffuse texture lit by its light map (on the texture "
                 "coordinates the map names) and the lights. " + AMBIENT_NOTE,
                 ["Diffuse", "Light"], [("Lit", [body])]))


def environment_shaders():
    shaders = ""
    for kind, reflection in ((3, vs_reflection_cube), (2, vs_reflection_2d)):
        match = (f'<Match Value="Variable:EnvironmentType" Equal="{kind}"' +
                 (' Default="2"' if kind == 2 else "") + "/>")
        outputs = reflection(1) + "mov oD1, c94\nmov oT2, v2\n"
        shaders += lit_vertex_shader(vs_texcoord("oT0", "v2"), outputs, match=match)
    return shaders


def diffuse_environment():
    # Stage 1 adds the reflection weighted by the vertex specular colour (the reflectivity).
    ops1 = [("ColorOp", "MultiplyAdd"), ("ColorArg0", "Current"), ("ColorArg1", "Texture"),
            ("ColorArg2", "Specular"), ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Current")]
    body = (stage("Diffuse", DIFFUSE_STAGE0) + stage("Environment", ops1) +
            render_states(FACTOR) + vs_constants(VS_ENVIRONMENT_2D) + environment_shaders())
    write("CG.BasicDiffuseEnvironment.XML",
          effect("CG.BasicDiffuseEnvironment", "Diffuse texture lit, with the environment "
                 "(cube or 2D) reflected on it. " + AMBIENT_NOTE, ["Diffuse", "Environment"],
                 [("Lit", [body])]))


def diffuse_environment_alpha():
    # The reflected colour goes to the temporary register; stage 2 blends it in by the alpha
    # of the EnvironmentAlpha texture.
    ops1 = [("ColorOp", "MultiplyAdd"), ("ColorArg0", "Current"), ("ColorArg1", "Texture"),
            ("ColorArg2", "Specular"), ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Current"),
            ("ResultArg", "Temp")]
    ops2 = [("ColorOp", "BlendTextureAlpha"), ("ColorArg1", "Temp"), ("ColorArg2", "Current"),
            ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Current")]
    body = (stage("Diffuse", DIFFUSE_STAGE0) + stage("Environment", ops1) +
            stage("EnvironmentAlpha", ops2) + render_states(FACTOR) +
            vs_constants(VS_ENVIRONMENT_2D) + environment_shaders())
    write("CG.BasicDiffuseEnvironmentEnvironmentAlpha.XML",
          effect("CG.BasicDiffuseEnvironmentEnvironmentAlpha", "Diffuse texture lit, with the "
                 "environment reflected where the EnvironmentAlpha texture's alpha lets it. " +
                 AMBIENT_NOTE, ["Diffuse", "Environment", "EnvironmentAlpha"],
                 [("Lit", [body])]))


# OmniPass light pass: per-pixel lighting from the bump map's tangent-space normal, added onto
# what the ambient pass drew. Fog fades the added light to black.
BUMP_PS = """ps_2_0
def c10, 2, -0.5, 0, 1
dcl t0.xy
dcl t1.xyz
dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t0, s1
add r1.xyz, r1, c10.y
nrm r2.xyz, r1
nrm r3.xyz, t1
dp3_sat r4.x, r2, r3
mul r5.xyz, r0, v0
mul r5.xyz, r5, r4.x
mov r5.w, r0.w
mov oC0, r5
"""

BUMP_VS_TANGENTS = """dp3 r3.x, v3, c4
dp3 r3.y, v3, c5
dp3 r3.z, v3, c6
nrm r10.xyz, r3
dp3 r3.x, v4, c4
dp3 r3.y, v4, c5
dp3 r3.z, v4, c6
nrm r11.xyz, r3
"""

BUMP_VS_TANGENT_LIGHT = """dp3 oT1.x, r2, r10
dp3 oT1.y, r2, r11
dp3 oT1.z, r2, r1
mov oT1.w, c90.y
"""

LIGHT_PASS_STATES = [("AlphaBlendEnable", "True"), ("SrcBlend", "One"), ("DestBlend", "One"),
                     ("ZFunc", "LessEqual"), ("FogColor", "0"), ("SpecularEnable", "False")]


def omnipass_bump(file_name, name, condition, note):
    ops = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
           ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Texture")]
    code = (VS_HEADER + "dcl_tangent v3\ndcl_binormal v4\n" + VS_TRANSFORM + BUMP_VS_TANGENTS +
            VS_SINGLE_LIGHT_CODE + BUMP_VS_TANGENT_LIGHT + vs_texcoord("oT0", "v2") +
            VS_FOG.replace("r10", "r3").replace("r11", "r4"))
    body = (stage("Diffuse", ops) + stage("Bump", [("ColorOp", "Disable")]) +
            render_states(LIGHT_PASS_STATES) +
            constants("VertexShaderConstant", VS_COMMON_CONSTANTS + VS_SINGLE_LIGHT) +
            vertex_shader(code, declaration(1, tangents=True)) + pixel_shader(BUMP_PS))
    write(file_name, effect(name, note + " OmniPass: one additive pass per light with "
                            "per-pixel lighting from the bump map; the ambient pass is the "
                            "effect of the same maps without Bump.", condition,
                            [("OmniPass", [body])]))


def lua_string(text):
    return "[==[\n" + text + "]==]"


def utils_library():
    """The shared pieces as a Lua library for the meta effects (Lua calls them by name)."""
    pieces = {
        "VertexHeader": VS_HEADER,
        "Transform": VS_TRANSFORM,
        "ArrayLights": VS_ARRAY_LIGHTS,
        "Fog": VS_FOG,
        "CommonConstants": vs_constants(),
    }
    text = ("-- Utils: the vertex shader pieces and effect elements the meta effects share with\n"
            "-- the CG effect set (written by MakeEffects.py from the same pieces).\n"
            "Utils = {}\n")
    for name, value in pieces.items():
        text += f"Utils.{name} = {lua_string(value)}\n"
    text += LUA_FUNCTIONS
    write("Utils.lua", text)


LUA_FUNCTIONS = """
-- The diffuse texture coordinates of vertex register source through the diffuse map's texture
-- matrix, into the output register.
function Utils.TexCoord(output, source)
    return "mul r9, " .. source .. ".x, c16\\n" ..
           "mad r9, " .. source .. ".y, c17, r9\\n" ..
           "add " .. output .. ", r9, c18\\n"
end

-- A declaration of position, normal and count two-float texture coordinate sets.
function Utils.Declaration(count)
    local text = '<Declaration><Stream>' ..
        '<Register Number="0" Type="Float3" Semantics="Position"/>' ..
        '<Register Number="1" Type="Float3" Semantics="Normal"/>'
    for i = 0, count - 1 do
        text = text .. '<Register Number="' .. (2 + i) .. '" Type="Float2" Semantics="TexCoord"/>'
    end
    return text .. '</Stream></Declaration>\\n'
end

function Utils.CodeElement(code)
    return "<Code><![CDATA[\\n" .. code .. "]]" .. "></Code>\\n"
end

function Utils.VertexShader(code, declaration)
    return "<VertexShader>\\n" .. declaration .. Utils.CodeElement(code) .. "</VertexShader>\\n"
end

function Utils.PixelShader(code)
    return "<PixelShader>\\n" .. Utils.CodeElement(code) .. "</PixelShader>\\n"
end
"""


def main():
    utils_library()
    no_maps()
    diffuse()
    diffuse_light()
    diffuse_environment()
    diffuse_environment_alpha()
    omnipass_bump("CG.BasicDiffuseBump.XML", "CG.BasicDiffuseBump", ["Diffuse", "Bump"],
                  "Bump-mapped diffuse texture.")
    omnipass_bump("CG.BasicDiffuseBumpLight.XML", "CG.BasicDiffuseBumpLight",
                  ["Diffuse", "Bump", "Light"], "Bump-mapped diffuse texture with a light map.")


if __name__ == "__main__":
    main()
