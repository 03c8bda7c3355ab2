# The wet ground's effects CG.Wet: the blurred mirror image sampled at the pixel's screen
# position, weighted by the EnvAlpha map and a Fresnel term, over the lit diffuse.
#
# The city draws the mirror image with the camera mirrored in the wet plane and flipped upside
# down (which keeps the winding order), into a square target that covers the screen: a pixel at
# clip position (x, y, w) finds its mirror image at (0.5 x / w + 0.5, 0.5 y / w + 0.5), the flip
# undoing the texture's downward v. The vertex shader hands (0.5 x + 0.5 w, 0.5 y + 0.5 w, 0, w)
# on, and the pixel shader's projective lookup divides.
#
# The material groups write FresnelPow, MinReflect and ReflectFactor into these effects:
# weight = EnvAlpha x (MinReflect + (1 - MinReflect) x (1 - |N.V|)^FresnelPow), per vertex;
# the reflection is the mirror image moved towards the environment cube by ReflectFactor. With
# the variables unset (0) the weight is the EnvAlpha map's and the reflection the mirror image.
#
# CG.BasicDiffuseLightEnvironmentAlpha draws the same light-mapped ground dry, as the default
# template finds it when no list made it wet; CG.BasicDiffuseLightEnvironmentEnvironmentAlpha
# the same once its material group gave it the environment cube.
from .parts import (declaration, effect, pixel_shader, render_states, samp, stage, vertex_shader,
                    write)

# c20 (below the height fog's c64-c71): FresnelPow, MinReflect.
FRESNEL_CONSTANT = ('<VertexShaderConstant Type="Float4" Register="20" Value="Variable:WetFresnel" '
                    'ParamX="FresnelPow" ParamY="MinReflect"/>\n')
MIX_CONSTANT = ('<PixelShaderConstant Type="Float4" Register="0" Value="Variable:WetMix" '
                'ParamX="ReflectFactor"/>\n')

# After the transform (r0 world position, r1 unit world normal): oT2 the reflected eye ray in
# the cube's y/z order with the Fresnel weight in w, oT3 the projective screen coordinate, oT4
# the EnvAlpha map's coordinates. Temporaries only: the lights and the fog come after.
WET_OUTPUTS = """add r7.xyz, r0, -c12
nrm r8.xyz, r7
dp3 r2.x, r1, r8
add r2.y, r2.x, r2.x
mad r3.xyz, r1, -r2.y, r8
mov oT2.x, r3.x
mov oT2.y, r3.z
mov oT2.z, r3.y
abs r2.x, r2.x
add r2.x, c90.y, -r2.x
max r2.x, r2.x, c90.z
pow r2.x, r2.x, c20.x
add r2.z, c90.y, -c20.y
mad r2.x, r2.x, r2.z, c20.y
max r2.x, r2.x, c90.x
min oT2.w, r2.x, c90.y
dp4 r4.x, v0, c0
dp4 r4.y, v0, c1
dp4 r4.w, v0, c3
mul r5.xy, r4, c91.y
mad oT3.xy, r4.w, c91.y, r5
mov oT3.z, c90.x
mov oT3.w, r4.w
mov oT4, v2
"""

# s0 Diffuse, [s1 Light,] then Environment, EnvironmentAlpha, Projection.
PS_TEMPLATE = """ps_2_0
dcl t0.xy
{light_dcl}dcl t2
dcl t3
dcl t4.xy
dcl v0
dcl_2d s0
{light_sampler}dcl_cube s{cube}
dcl_2d s{alpha}
dcl_2d s{projection}
texld r0, t0, s0
texld r2, t2, s{cube}
texld r3, t4, s{alpha}
texldp r4, t3, s{projection}
{lit}mul r0.xyz, r0, r1
lrp r5.xyz, c0.x, r2, r4
mul r6.x, r3.w, t2.w
lrp r7.xyz, r6.x, r5, r0
mul r7.w, r0.w, v0.w
mov oC0, r7
"""

PROJECTION_STAGE = ("<Stage>\n" + '<Texture Value="Variable:Projection"/>\n' +
                    "\n".join(samp(s, v) for s, v in (("AddressU", "Clamp"), ("AddressV", "Clamp"),
                                                       ("MinFilter", "Linear"),
                                                       ("MagFilter", "Linear"),
                                                       ("MipFilter", "None"))) +
                    "\n</Stage>\n")


def pixel_code(light):
    if light:
        return PS_TEMPLATE.format(light_dcl="dcl t1.xy\n", light_sampler="dcl_2d s1\n", cube=2,
                                  alpha=3, projection=4,
                                  lit="texld r1, t1, s1\nadd r1.xyz, r1, v0\n")
    return PS_TEMPLATE.format(light_dcl="", light_sampler="", cube=1, alpha=2, projection=3,
                              lit="mov r1, v0\n")


def vertex_code(pieces, light_index):
    """light_index: the light map's coordinate set, None without a light map."""
    texcoords = pieces["vs_texcoord"]("oT0", "v2")
    header = pieces["VS_HEADER"]
    if light_index is not None:
        texcoords += "mov oT1, %s\n" % ("v2" if light_index == 0 else "v3")
        if light_index == 1:
            header += "dcl_texcoord1 v3\n"
    return (header + pieces["VS_TRANSFORM"] + texcoords + WET_OUTPUTS +
            pieces["VS_ARRAY_LIGHTS"] + pieces["VS_FOG"])


def vertex_shaders(pieces, light):
    if not light:
        return vertex_shader(vertex_code(pieces, None), declaration(1))
    shaders = ""
    for index in (0, 1):
        match = (f'<Match Value="Variable:LightTexCoordIndex" Equal="{index}"' +
                 (' Default="0"' if index == 0 else "") + "/>")
        shaders += vertex_shader(vertex_code(pieces, index), declaration(1 + index), match)
    return shaders


def wet(pieces, light):
    maps = ["Diffuse"] + (["Light"] if light else []) + ["Environment", "EnvironmentAlpha"]
    body = ("".join(stage(texture, []) for texture in maps) + PROJECTION_STAGE +
            render_states([("SpecularEnable", "False")]) + pieces["vs_constants"]() +
            FRESNEL_CONSTANT + MIX_CONSTANT + vertex_shaders(pieces, light) +
            pixel_shader(pixel_code(light)))
    lit = "its light map and the lights" if light else "the lights"
    note = (f"Wet ground: the diffuse texture lit by {lit}, under the blurred mirror image "
            "(Projection, sampled at the pixel's screen position) weighted by the "
            "EnvironmentAlpha texture's alpha and a Fresnel term (FresnelPow, MinReflect); "
            "ReflectFactor moves the reflection towards the environment cube.")
    write("CG.Wet" + "".join(maps) + ".XML", effect("CG.Wet", note, maps, [("Wet", [body])]))


# The wet ground's light-mapped materials when no list makes them wet: the lit diffuse alone,
# the EnvAlpha map bound but unread, so that a dry street still draws.
DRY_PS = """ps_2_0
dcl t0.xy
dcl t1.xy
dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
add r1.xyz, r1, v0
mul r0.xyz, r0, r1
mul r0.w, r0.w, v0.w
mov oC0, r0
"""


def dry(pieces, environment):
    """With environment, for the dry ground whose material group gave it the environment cube:
    that map is bound but unread too."""
    maps = ["Diffuse", "Light"] + (["Environment"] if environment else []) + ["EnvironmentAlpha"]
    shaders = ""
    for index in (0, 1):
        match = (f'<Match Value="Variable:LightTexCoordIndex" Equal="{index}"' +
                 (' Default="0"' if index == 0 else "") + "/>")
        texcoords = pieces["vs_texcoord"]("oT0", "v2") + "mov oT1, %s\n" % ("v2", "v3")[index]
        header = pieces["VS_HEADER"] + ("dcl_texcoord1 v3\n" if index else "")
        code = (header + pieces["VS_TRANSFORM"] + texcoords + pieces["VS_ARRAY_LIGHTS"] +
                pieces["VS_FOG"])
        shaders += vertex_shader(code, declaration(1 + index), match)
    body = ("".join(stage(texture, []) for texture in maps) +
            render_states([("SpecularEnable", "False")]) + pieces["vs_constants"]() + shaders +
            pixel_shader(DRY_PS))
    note = ("Dry ground: the diffuse texture lit by its light map and the lights; the "
            "EnvironmentAlpha texture marks where it would be wet and is not read" +
            (", nor is the environment cube." if environment else "."))
    name = "CG.Basic" + "".join(maps)
    write(name + ".XML", effect(name, note, maps, [("Lit", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    for light in (False, True):
        wet(pieces, light)
    for environment in (False, True):
        dry(pieces, environment)
