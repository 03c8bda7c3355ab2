# The waterfall's effects CG.Waterfall, CG.WaterfallFoam, CG.WaterfallFoamSimple, CG.WaterfallDepth and the water's fog CG.WaterFog.
#
# The city draws what lies behind the fall into two targets from the camera with its projection
# widened by ProjectionScale: the colours (the fall's Projection map) and, through
# CG.WaterfallDepth, the depth (its EnvironmentAlpha map, the foam's Projection map). The depth
# target holds 1 / (view depth x ReflectDepthFadeFactor) in red, so that its cleared 0 reads as
# infinitely far. A pixel of the fall or the foam finds its place in both targets at
# (clip.xy x ProjectionScale / clip.w) x (0.5, -0.5) + 0.5.
from . import heightfog
from .parts import constants, declaration, effect, pixel_shader, render_states, samp, vertex_shader, write

# Shared by the fall and the foams: c0-c3 the world-view-projection, c4-c7 the world matrix,
# c8-c10 the normals' matrix, c12 the eye, c15 the fog parameters, c16 the time.
VS_CONSTANTS = [
    ("Matrix", "WorldViewProjectionMatrix", 0, None),
    ("Matrix", "WorldMatrix", 4, None),
    ("Matrix", "InverseTransposeWorldMatrix", 8, None),
    ("Float4", "EyePosition", 12, None),
    ("Float4", "FogParams", 15, None),
    ("Float4", "Time", 16, None),
] + heightfog.constants(64)

VS_HEAD = """vs_2_0
def c90, 0, 1, 0.000001, 1.442695
def c91, 10000000000.0, 0.5, -0.5, 2
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 r2.x, v0, c0
dp4 r2.y, v0, c1
dp4 r2.z, v0, c2
dp4 r2.w, v0, c3
mov oPos, r2
mul oT0.xy, r2, c17
mov oT0.z, r2.w
mov oT0.w, c90.y
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c90.y
"""

# The fog factor by the device's vertex fog mode (r0 the world position), shared with the other
# lit effects; make-effects hands it in.
VS_FOG = None

FALL_VS = VS_HEAD + """dp3 r1.x, v1, c8
dp3 r1.y, v1, c9
dp3 r1.z, v1, c10
nrm r1.xyz, r1
mul r3.xy, v2, c17.z
mad r3.y, c16.x, c17.w, r3.y
mov oT1.xy, r3
add r7.xyz, r0, -c12
dp3 r8.x, r1, r7
add r8.x, r8.x, r8.x
mad r8.xyz, r1, -r8.x, r7
mov oT2.x, r8.x
mov oT2.y, r8.z
mov oT2.z, r8.y
mov oT2.w, c90.y
add r4.xyz, c12, -r0
dp3 r4.w, r4, r4
max r4.w, r4.w, c90.z
rsq r5.x, r4.w
mul r4.xyz, r4, r5.x
rcp r5.y, r5.x
dp3 r5.z, r1, r4
abs r5.z, r5.z
add r5.z, c90.y, -r5.z
max r5.z, r5.z, c90.z
pow r5.w, r5.z, c18.x
add r6.x, c90.y, -c18.y
mad r6.x, r6.x, r5.w, c18.y
mul r6.x, r6.x, c18.z
max r6.x, r6.x, c90.x
min r6.x, r6.x, c90.y
add r6.y, r5.y, -c19.x
add r6.z, c19.y, -c19.x
max r6.z, r6.z, c90.z
rcp r6.z, r6.z
mul r6.y, r6.y, r6.z
max r6.y, r6.y, c90.x
min r6.y, r6.y, c90.y
mov oD0, r6.yyyx
"""

# s0 the colours behind, s1 their depth, s2 the cube, s3 the bump. The bump's xy moves the
# target coordinate by BumpStrength; the water's thickness in front of what lies behind,
# (behind - here) x ReflectDepthFadeFactor x DepthAttenuation, and the distance fade turn the
# refraction (times RefractIntensity) towards RefractDepthColor; the environment is laid over
# by the Fresnel term, with a glint of its bright parts (Specular.Power, Specular.Level).
# RefractionTexture.PreviewEnable shows the colour target as it is.
FALL_PS = """ps_2_0
def c10, 2, -1, 0, 1
def c11, 0.5, -0.5, 0.5, 0
dcl t0.xyz
dcl t1.xy
dcl t2.xyz
dcl v0
dcl_2d s0
dcl_2d s1
dcl_cube s2
dcl_2d s3
texld r0, t1, s3
mad r0.xy, r0, c10.x, c10.y
rcp r1.w, t0.z
mul r1.xy, t0, r1.w
mad r1.xy, r1, c11, c11.z
mad r1.xy, r0, c0.w, r1
texld r2, r1, s0
texld r3, r1, s1
texld r4, t2, s2
rcp r5.x, r3.x
mul r5.y, t0.z, c1.z
add r5.x, r5.x, -r5.y
mul_sat r5.x, r5.x, c1.x
mul r6.xyz, r2, c1.y
lrp r7.xyz, r5.x, c0, r6
lrp r8.xyz, v0.x, c0, r7
lrp r9.xyz, v0.w, r4, r8
pow r10.x, r4.y, c2.x
mad r9.xyz, r10.x, c2.y, r9
lrp r11.xyz, c1.w, r2, r9
mov r11.w, c10.w
mov oC0, r11
"""

FOAM_VS = VS_HEAD + """mul r3.xy, v2, c17.z
mad r3.y, c16.x, c17.w, r3.y
mov oT1.xy, r3
"""

# The foam texture times FoamOpacity, thinned where it comes within reach of what lies behind
# (the depth target, s1) so that it lies softly on the rocks.
FOAM_PS = """ps_2_0
def c10, 0.5, -0.5, 0.5, 0
dcl t0.xyz
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t1, s0
rcp r1.w, t0.z
mul r1.xy, t0, r1.w
mad r1.xy, r1, c10, c10.z
texld r2, r1, s1
rcp r3.x, r2.x
mul r3.y, t0.z, c0.y
add_sat r3.x, r3.x, -r3.y
mul r0.w, r0.w, c0.x
mul r0.w, r0.w, r3.x
mov oC0, r0
"""

FOAM_SIMPLE_PS = """ps_2_0
dcl t1.xy
dcl_2d s0
texld r0, t1, s0
mul r0.w, r0.w, c0.x
mov oC0, r0
"""

# The depth pass: 1 / (view depth x ReflectDepthFadeFactor), the view depth being clip w.
DEPTH_VS = """vs_2_0
def c90, 0, 1, 0.000001, 0
dcl_position v0
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
mov oPos, r0
mul r1.x, r0.w, c4.x
max r1.x, r1.x, c90.z
rcp oT0.x, r1.x
mov oT0.yzw, c90.xxy
"""

DEPTH_PS = """ps_2_0
def c10, 0, 0, 0, 1
dcl t0.x
mov r0, c10
mov r0.x, t0.x
mov oC0, r0
"""

# The water's fog clone: the fog colour with the fog factor as its alpha, blended over the
# surface the water drew; the clone's Diffuse map is bound but not read.
FOG_VS = """vs_2_0
def c90, 0, 1, 0.000001, 1.442695
def c91, 10000000000.0, 0.5, -0.5, 2
dcl_position v0
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c90.y
mov oT0, v2
"""

FOG_PS = """ps_2_0
dcl t1.x
mov r0, c0
mov r0.w, t1.x
mov oC0, r0
"""


def param_constant(kind, register, name, params):
    attributes = "".join(f' Param{axis}="{value}"' for axis, value in zip("XYZW", params) if value)
    return (f'<{kind} Type="Float4" Register="{register}" Value="Variable:{name}"'
            f'{attributes}/>\n')


def sampler_stage(texture, address, filter_="Linear", mip=True):
    lines = [f'<Texture Value="Variable:{texture}"/>']
    if address:
        lines += [samp("AddressU", address), samp("AddressV", address)]
    lines += [samp("MinFilter", filter_), samp("MagFilter", filter_)]
    lines.append(samp("MipFilter", filter_ if mip else "None"))
    return "<Stage>\n" + "\n".join(lines) + "\n</Stage>\n"


OPAQUE = [("ZEnable", "True"), ("ZWriteEnable", "True"), ("ZFunc", "LessEqual"),
          ("AlphaBlendEnable", "False"), ("AlphaTestEnable", "False"), ("CullMode", "None")]
BLENDED = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("ZFunc", "LessEqual"),
           ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"), ("DestBlend", "InvSrcAlpha"),
           ("AlphaTestEnable", "False"), ("CullMode", "None")]


def fall():
    body = (sampler_stage("Projection", "Clamp", mip=False) +
            sampler_stage("EnvironmentAlpha", "Clamp", "Point", mip=False) +
            sampler_stage("Environment", None) + sampler_stage("Bump", "Wrap") +
            render_states(OPAQUE) + constants("VertexShaderConstant", VS_CONSTANTS) +
            param_constant("VertexShaderConstant", 17, "WaterfallProjection",
                           ["ProjectionScale.x", "ProjectionScale.y", "BumpScale", "BumpSpeed"]) +
            param_constant("VertexShaderConstant", 18, "WaterfallFresnel",
                           ["FresnelPow", "MinReflect", "ReflectFactor", None]) +
            param_constant("VertexShaderConstant", 19, "WaterfallRefractFade",
                           ["RefractFadeStartDistance", "RefractFadeEndDistance", None, None]) +
            param_constant("PixelShaderConstant", 0, "RefractDepthColor",
                           ["RefractDepthColor.r", "RefractDepthColor.g", "RefractDepthColor.b",
                            "BumpStrength"]) +
            param_constant("PixelShaderConstant", 1, "WaterfallRefraction",
                           ["DepthAttenuation", "RefractIntensity", "ReflectDepthFadeFactor",
                            "RefractionTexture.PreviewEnable"]) +
            param_constant("PixelShaderConstant", 2, "WaterfallSpecular",
                           ["Specular.Power", "Specular.Level", None, None]) +
            vertex_shader(FALL_VS + VS_FOG, declaration(1)) + pixel_shader(FALL_PS))
    write("CG.Waterfall.XML",
          effect("CG.Waterfall", "The falling water: the refraction of what lies behind it, "
                 "moved by the scrolling bump and tinted by the water's thickness and distance, "
                 "under the environment cube by a Fresnel term.",
                 ["Projection", "Environment", "EnvironmentAlpha", "Bump"],
                 [("Waterfall", [body])]))


def foam_constants(projected):
    scale = ["ProjectionScale.x", "ProjectionScale.y"] if projected else [None, None]
    return param_constant("VertexShaderConstant", 17, "WaterfallFoamMotion",
                          scale + ["FoamScale", "FoamSpeed"])


def foam():
    body = (sampler_stage("Diffuse", "Wrap") +
            sampler_stage("Projection", "Clamp", "Point", mip=False) +
            render_states(BLENDED) + constants("VertexShaderConstant", VS_CONSTANTS) +
            foam_constants(True) +
            param_constant("PixelShaderConstant", 0, "WaterfallFoamOpacity",
                           ["FoamOpacity", "ReflectDepthFadeFactor", None, None]) +
            vertex_shader(FOAM_VS + VS_FOG, declaration(1)) + pixel_shader(FOAM_PS))
    write("CG.WaterfallFoam.XML",
          effect("CG.WaterfallFoam", "The waterfall's foam: its scrolling Diffuse texture times "
                 "FoamOpacity, thinned where it meets what lies behind the fall.",
                 ["Diffuse", "Projection"], [("Foam", [body])]))


def foam_simple():
    body = (sampler_stage("Diffuse", "Wrap") + render_states(BLENDED) +
            constants("VertexShaderConstant", VS_CONSTANTS) + foam_constants(False) +
            param_constant("PixelShaderConstant", 0, "WaterfallFoamOpacity",
                           ["FoamOpacity", None, None, None]) +
            vertex_shader(FOAM_VS + VS_FOG, declaration(1)) + pixel_shader(FOAM_SIMPLE_PS))
    write("CG.WaterfallFoamSimple.XML",
          effect("CG.WaterfallFoamSimple", "Foam without a fall behind it: its scrolling "
                 "Diffuse texture times FoamOpacity.", ["Diffuse"], [("Foam", [body])]))


def depth():
    states = OPAQUE + [("FogEnable", "False")]
    body = (render_states(states) +
            constants("VertexShaderConstant", [("Matrix", "WorldViewProjectionMatrix", 0, None)]) +
            param_constant("VertexShaderConstant", 4, "WaterfallDepthFade",
                           ["ReflectDepthFadeFactor", None, None, None]) +
            vertex_shader(DEPTH_VS, "<Declaration>\n<Stream>\n"
                          '<Register Number="0" Type="Float3" Semantics="Position"/>\n'
                          "</Stream>\n</Declaration>\n") +
            pixel_shader(DEPTH_PS))
    write("CG.WaterfallDepth.XML",
          effect("CG.WaterfallDepth", "What lies behind the fall, as 1 / (view depth x "
                 "ReflectDepthFadeFactor) in red for the R16F target.", [], [("Depth", [body])]))


def water_fog():
    states = [("ZEnable", "True"), ("ZWriteEnable", "True"), ("ZFunc", "LessEqual"),
              ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"),
              ("DestBlend", "InvSrcAlpha"), ("AlphaTestEnable", "False"), ("FogEnable", "False"),
              ("CullMode", "None")]
    body = ("<Stage>\n<Texture Value=\"Variable:Diffuse\"/>\n</Stage>\n" + render_states(states) +
            constants("VertexShaderConstant", [("Matrix", "WorldViewProjectionMatrix", 0, None),
                                               ("Matrix", "WorldMatrix", 4, None),
                                               ("Float4", "EyePosition", 12, None),
                                               ("Float4", "FogParams", 15, None)] +
                      heightfog.constants(64)) +
            constants("PixelShaderConstant", [("Float4", "FogColor", 0, None)]) +
            vertex_shader(FOG_VS + VS_FOG.replace("mov oFog, r9.x\n", "add oT1, c90.y, -r9.x\n"),
                          declaration(1)) + pixel_shader(FOG_PS))
    write("CG.WaterFog.XML",
          effect("CG.WaterFog", "The fog over the water surface: the fog colour, as opaque as "
                 "the fog factor of the device's fog mode at that distance.", ["Diffuse"],
                 [("Fog", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    global VS_FOG
    VS_FOG = pieces["VS_FOG"]
    fall()
    foam()
    foam_simple()
    depth()
    water_fog()
