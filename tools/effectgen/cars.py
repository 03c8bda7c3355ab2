# The cars' effects: "CG.CarBody" (the lit paint with the environment reflected on it),
# "CG.SpecularGlass" (dark blended glass with the reflection and the lights' highlights),
# "CG.BlobShadow" (the dark blob on the road under a car) and "CG.CarBeam" (the headlights'
# additive beams). The city binds their tunable values to the branches "Car.Body.", "Car.Glass.",
# "Car.Shadows." and "Car.Beam." (each constant's ParamX..ParamW names the value under the branch).
#
# The body and the glass come in two files each, without and with a Diffuse map, both with the
# Environment map the city gives every car body and window.
from effectgen import heightfog
from effectgen.parts import (constants, declaration, effect, pixel_shader, render_states, stage,
                             vertex_shader, write)

# The lit effects' vertex constants end at c63 and the height fog's take c64-c71; the cars' own
# start at c72.
OWN = 72


def tuned_constant(kind, name, register, params):
    """A Float4 constant whose components follow the tuning values named (None: not tuned)."""
    attributes = "".join(f' Param{axis}="{param}"' for axis, param in zip("XYZW", params) if param)
    return (f'<{kind} Type="Float4" Register="{register}" Value="Variable:{name}"'
            f"{attributes}/>\n")


# The reflection's weight from the eye ray's angle to the surface: Strength x (Bias + (1 - Bias)
# x (1 - |N.V|)^2), from Bias x Strength where the eye looks straight at the surface to Strength
# at grazing angles. c<params>.x is the strength, .y the bias; r1 the unit world normal, r0 the
# world position; the weight lands in r4.x (r7, r8 scratch).
def fresnel(params):
    return f"""add r7.xyz, c12, -r0
nrm r8.xyz, r7
dp3 r4.x, r1, r8
abs r4.x, r4.x
add r4.x, c90.y, -r4.x
mul r4.x, r4.x, r4.x
add r4.y, c90.y, -c{params}.y
mad r4.x, r4.x, r4.y, c{params}.y
mul r4.x, r4.x, c{params}.x
"""


DIFFUSE_STAGE0 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
                  ("AlphaOp", "Modulate"), ("AlphaArg1", "Texture"), ("AlphaArg2", "Diffuse")]
NO_MAP_STAGE0 = [("ColorOp", "SelectArg1"), ("ColorArg1", "Diffuse"),
                 ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Diffuse")]
# The reflection added, weighted by the vertex specular colour (the weight in every channel).
REFLECTION_STAGE = [("ColorOp", "MultiplyAdd"), ("ColorArg0", "Current"), ("ColorArg1", "Texture"),
                    ("ColorArg2", "Specular"), ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Current")]

BODY_PARAMS = ("ReflectionStrength", "FresnelBias", None, None)


def body(pieces, textured):
    header, transform, lights, fog, vs_constants, texcoord, reflections, env_2d = pieces
    # The weight goes to oD1, the reflection to the stage after the diffuse one.
    weight = fresnel(OWN) + "mov oD1, r4.x\n"
    env_stage = 1
    shaders = ""
    for kind, reflection in reflections:
        match = (f'<Match Value="Variable:EnvironmentType" Equal="{kind}"' +
                 (' Default="2"' if kind == 2 else "") + "/>")
        code = (header + transform + (texcoord if textured else "") + lights + weight +
                reflection(env_stage) + fog)
        shaders += vertex_shader(code, declaration(1), match)
    stages = (stage("Diffuse", DIFFUSE_STAGE0) if textured else stage(None, NO_MAP_STAGE0))
    stages += stage("Environment", REFLECTION_STAGE)
    body_ = (stages + render_states([("SpecularEnable", "False")]) + vs_constants(env_2d) +
             tuned_constant("VertexShaderConstant", "CarBodyReflection", OWN, BODY_PARAMS) +
             shaders)
    colour = "the diffuse texture times the material colour" if textured else "the material colour"
    note = (f"Car paint: {colour}, lit by every light of the list, with the environment (cube or "
            "2D) reflected on it by ReflectionStrength x (FresnelBias + (1 - FresnelBias) x "
            "(1 - N.V)^2), so that the reflection grows towards grazing angles.")
    name = "CG.CarBodyDiffuse.XML" if textured else "CG.CarBody.XML"
    condition = ["Diffuse", "Environment"] if textured else ["Environment"]
    write(name, effect("CG.CarBody", note, condition, [("Lit", [body_])]))


def glass_lights(reach, power=f"c{OWN + 9}.z", highlight=f"c{OWN}[aL]"):
    """The glass's light loop round the shared loop's reach of one light: the lit colour as the
    shared loop adds it (into r6) and the lights' highlights, (N.H)^power times the highlight
    colour (LightMaterialSpecular), into r10; r8 holds the unit vector to the eye. A light of
    range 0 is directional; unused entries add nothing."""
    return ("mul r6, c13, c14\nmov r10, c90.x\nadd r7.xyz, c12, -r0\nnrm r8.xyz, r7\n"
            "loop aL, i0\n" + reach + f"""slt r4.y, c90.x, r5.x
add r4.z, c90.y, -r4.y
mov r5, c56[aL]
mul r2.xyz, r2, r4.y
mad r2.xyz, -r5, r4.z, r2
add r3.w, r3.w, r4.z
dp3 r4.x, r1, r2
max r4.x, r4.x, c90.x
mul r4.x, r4.x, r3.w
mov r5, c32[aL]
mad r6.xyz, r5, r4.x, r6
add r9.xyz, r2, r8
nrm r11.xyz, r9
dp3 r4.x, r1, r11
max r4.x, r4.x, c90.z
pow r4.x, r4.x, {power}
mul r4.x, r4.x, r3.w
mov r5, {highlight}
mad r10.xyz, r5, r4.x, r10
endloop
""")

# oD0: the lit colour darkened by Tint, premultiplied by the opacity, which is its alpha; oD1:
# the highlights times SpecularIntensity, the reflection's weight in alpha.
GLASS_OUTPUTS = (f"""mul r6.xyz, r6, c{OWN + 9}.x
mul r6.xyz, r6, c{OWN + 9}.y
mov r6.w, c{OWN + 9}.y
mov oD0, r6
mul r10.xyz, r10, c{OWN + 8}.w
""" + fresnel(OWN + 8) + "mov r10.w, r4.x\nmov oD1, r10\n")

GLASS_PARAMS = (("ReflectionStrength", "FresnelBias", None, "SpecularIntensity"),
                ("Tint", "Opacity", "SpecularPower", None))


def glass_pixel_shader(textured):
    """The tinted colour (times the texture), plus the reflection by its weight, plus the
    highlights; the environment cube is on the stage after the diffuse one."""
    env = 1 if textured else 0
    code = "ps_2_0\ndcl v0\ndcl v1\n" + ("dcl t0.xy\n" if textured else "") + "dcl t1.xyz\n"
    code += ("dcl_2d s0\n" if textured else "") + f"dcl_cube s{env}\n"
    code += f"texld r1, t1, s{env}\n"
    if textured:
        code += "texld r0, t0, s0\nmul r0, r0, v0\n"
    else:
        code += "mov r0, v0\n"
    return code + "mad r0.rgb, r1, v1.a, r0\nadd r0.rgb, r0, v1\nmov oC0, r0\n"


def glass(pieces, textured, reach):
    header, transform, _, fog, vs_constants, texcoord, reflections, _ = pieces
    cube = dict(reflections)[3]
    code = (header + transform + (texcoord if textured else "") + glass_lights(reach) + GLASS_OUTPUTS +
            cube(1) + fog)
    stages = stage("Diffuse", DIFFUSE_STAGE0) if textured else ""
    stages += stage("Environment", [])
    states = [("AlphaBlendEnable", "True"), ("SrcBlend", "One"), ("DestBlend", "InvSrcAlpha"),
              ("AlphaTestEnable", "False"), ("SpecularEnable", "False")]
    body_ = (stages + render_states(states) + vs_constants() +
             constants("VertexShaderConstant",
                       [("Float4Array", "LightMaterialSpecular", OWN, 8)]) +
             "".join(tuned_constant("VertexShaderConstant", name, OWN + 8 + i, params)
                     for i, (name, params) in enumerate(zip(("CarGlassReflection", "CarGlass"),
                                                            GLASS_PARAMS))) +
             vertex_shader(code, declaration(1)) + pixel_shader(glass_pixel_shader(textured)))
    colour = "the diffuse texture times the lit colour" if textured else "the lit colour"
    note = (f"Car windows: {colour}, darkened by Tint and seen through by Opacity (blended "
            "premultiplied), plus the environment cube reflected by ReflectionStrength x "
            "(FresnelBias + (1 - FresnelBias) x (1 - N.V)^2) and the lights' highlights "
            "((N.H)^SpecularPower x the material's and light's specular colours x "
            "SpecularIntensity).")
    name = "CG.SpecularGlassDiffuse.XML" if textured else "CG.SpecularGlass.XML"
    condition = ["Diffuse", "Environment"] if textured else ["Environment"]
    write(name, effect("CG.SpecularGlass", note, condition, [("Glass", [body_])]))


# The constants of the unlit car effects: position, eye, fog and the diffuse texture matrix.
UNLIT_CONSTANTS = [
    ("Matrix", "WorldViewProjectionMatrix", 0, None),
    ("Matrix", "WorldMatrix", 4, None),
    ("Matrix", "InverseTransposeWorldMatrix", 8, None),
    ("Float4", "EyePosition", 12, None),
    ("Float4", "FogParams", 15, None),
    ("Matrix", "DiffuseTransformMatrix", 16, None),
] + heightfog.constants(64)


def unlit_vertex_shader(pieces, colour):
    """Position and diffuse coordinates; the fog factor, which these effects fade by in place of
    the device's fog, is left in r9.x for the colour code."""
    header, transform, _, fog, _, texcoord, _, _ = pieces
    fade = fog.replace("mov oFog, r9.x\n", "")
    return vertex_shader(header + transform + texcoord + fade + colour, declaration(1))


# The blob's darkness is the texture's alpha times one less its brightness, times Opacity: a
# black blob in alpha and a dark blob on white both work. Fogged away with the distance.
BLOB_PS = """ps_2_0
def c1, 0.33333334, 0.33333334, 0.33333334, 1
def c2, 0, 0, 0, 0
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1.x, r0, c1
add r1.x, c1.w, -r1.x
mul r1.x, r1.x, r0.w
mul r1.x, r1.x, c0.x
mul r1.x, r1.x, v0.w
mov r2, c2
mov r2.w, r1.x
mov oC0, r2
"""


def blob_shadow(pieces):
    colour = "mov r9.yzw, r9.x\nmov oD0, r9\n"
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("ZFunc", "LessEqual"),
              ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"), ("DestBlend", "InvSrcAlpha"),
              ("AlphaTestEnable", "False"), ("FogEnable", "False"), ("SpecularEnable", "False")]
    body_ = (stage("Diffuse", []) + render_states(states) +
             constants("VertexShaderConstant", UNLIT_CONSTANTS) +
             tuned_constant("PixelShaderConstant", "CarShadow", 0, ("Opacity", None, None, None)) +
             unlit_vertex_shader(pieces, colour) + pixel_shader(BLOB_PS))
    note = ("Blob shadows under the cars: black, blended over the road by the Diffuse texture's "
            "alpha times one less its brightness, times Opacity, faded with the fog; no depth "
            "write, and the object's own depth bias (the city's Car.Shadows.DepthBias) keeps it "
            "in front of the road it lies on.")
    write("CG.BlobShadow.XML", effect("CG.BlobShadow", note, ["Diffuse"], [("Shadow", [body_])]))


def beam(pieces):
    # The material colour times Intensity, faded with the fog, alpha too.
    colour = f"mul r6, c14, c{OWN}.x\nmul r6, r6, r9.x\nmov oD0, r6\n"
    states = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("ZFunc", "LessEqual"),
              ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"), ("DestBlend", "One"),
              ("AlphaTestEnable", "False"), ("FogEnable", "False"), ("SpecularEnable", "False"),
              ("CullMode", "None")]
    body_ = (stage("Diffuse", DIFFUSE_STAGE0) + render_states(states) +
             constants("VertexShaderConstant",
                       UNLIT_CONSTANTS + [("Float4", "MaterialDiffuse", 14, None)]) +
             tuned_constant("VertexShaderConstant", "CarBeam", OWN,
                            ("Intensity", None, None, None)) +
             unlit_vertex_shader(pieces, colour))
    note = ("Headlight beams: the Diffuse texture times the material colour times Intensity, "
            "added to what lies behind by its alpha, faded with the fog; no depth write, both "
            "sides drawn.")
    write("CG.CarBeam.XML", effect("CG.CarBeam", note, ["Diffuse"], [("Beam", [body_])]))


def build(pieces, reach):
    """pieces: the lit effects' vertex header, transform, light loop, fog, common constants
    (a function of the extra constants), diffuse texture coordinate code, the reflections by
    environment type ((3, cube), (2, 2D), functions of the output stage) and the 2D reflection's
    extra constants, which the cars' effects share; reach, one light's part of the shared light
    loop, which the glass's own loop is built round."""
    for textured in (False, True):
        body(pieces, textured)
        glass(pieces, textured, reach)
    blob_shadow(pieces)
    beam(pieces)
