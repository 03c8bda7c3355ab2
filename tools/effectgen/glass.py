# The glass effects CG.Glass*: the glass list's materials, see-through and reflecting the
# environment cube by a Fresnel term. The city names them by the template ".*Glass" and binds
# their tunable values under "Glass." + the material's name + "." (each constant's ParamX..ParamW
# names the value under that branch).
#
# One file a map set the town's glass has (the city gives every glass material its Environment
# map): the colour alone, a Diffuse texture, and a Diffuse texture with a Light map (shop
# windows that glow at night). The pixel shader draws
#     base = (lit colour x Color + glow) x texture, alpha a = material alpha x Color.a x texture
#     F = saturate(MinReflect + ReflectFactor x (1 - |N.V|) ^ FresnelPow)
#     out.rgb = base x a + cube x EnvironmentFactor x F,  out.a = a + (1 - a) x F
# blended premultiplied (One, InvSrcAlpha): what lies behind shows through by 1 - out.a, and the
# reflection grows towards grazing angles, where it hides more of what lies behind.
from effectgen.parts import effect, pixel_shader, render_states, stage, vertex_shader, write
from effectgen.parts import declaration

# Pixel shader constants: c0 the colour, c1 the reflection's values.
COLOR_PARAMS = ("Color.r", "Color.g", "Color.b", "Color.a")
REFLECTION_PARAMS = ("EnvironmentFactor", "FresnelPow", "MinReflect", "ReflectFactor")

# Texture coordinates out of the vertex shader: t0 diffuse, t1 light map, t2 the reflected eye
# ray in world directions (the town's environment cubes are drawn so, z up), t3 the world
# normal, t4 the ray from the surface to the eye.
REFLECTION_OUTPUTS = """add r7.xyz, r0, -c12
dp3 r8.x, r1, r7
add r8.x, r8.x, r8.x
mad r8.xyz, r1, -r8.x, r7
mov oT2.xyz, r8
mov oT2.w, c90.y
mov oT3.xyz, r1
mov oT3.w, c90.y
add oT4.xyz, c12, -r0
mov oT4.w, c90.y
"""

STATES = [("AlphaBlendEnable", "True"), ("SrcBlend", "One"), ("DestBlend", "InvSrcAlpha"),
          ("AlphaTestEnable", "False"), ("ZWriteEnable", "False"), ("CullMode", "None"),
          ("SpecularEnable", "False")]

# (file, maps before the Environment map, what the note says of the colour)
VARIANTS = [
    ("CG.Glass.XML", [], "the lit colour"),
    ("CG.GlassDiffuse.XML", ["Diffuse"], "the lit colour times the Diffuse texture"),
    ("CG.GlassDiffuseLight.XML", ["Diffuse", "Light"],
     "the lit colour plus the Light map's glow, times the Diffuse texture"),
]


def tuned_constant(name, register, params):
    attributes = "".join(f' Param{axis}="{param}"' for axis, param in zip("XYZW", params))
    return (f'<PixelShaderConstant Type="Float4" Register="{register}" '
            f'Value="Variable:{name}"{attributes}/>\n')


def glass_pixel_shader(maps):
    """The formula of the header; the samplers follow the stages: the maps, then the cube."""
    textured, glowing = "Diffuse" in maps, "Light" in maps
    cube = len(maps)
    code = "ps_2_0\ndef c10, 1, 0, 0.000001, 0\ndcl v0\n"
    code += ("dcl t0.xy\n" if textured else "") + ("dcl t1.xy\n" if glowing else "")
    code += "dcl t2.xyz\ndcl t3.xyz\ndcl t4.xyz\n"
    code += "".join(f"dcl_2d s{i}\n" for i in range(len(maps))) + f"dcl_cube s{cube}\n"
    code += f"texld r6, t2, s{cube}\n"
    code += ("texld r1, t0, s0\n" if textured else "") + ("texld r2, t1, s1\n" if glowing else "")
    code += "mul r0, v0, c0\n"
    code += ("add r0.rgb, r0, r2\n" if glowing else "") + ("mul r0, r0, r1\n" if textured else "")
    return code + """nrm r3.xyz, t3
nrm r4.xyz, t4
dp3 r5.x, r3, r4
abs r5.x, r5.x
add r5.x, c10.x, -r5.x
max r5.x, r5.x, c10.z
pow r5.x, r5.x, c1.y
mad_sat r5.x, r5.x, c1.w, c1.z
mul r6.rgb, r6, c1.x
mul r0.rgb, r0, r0.a
mad r0.rgb, r6, r5.x, r0
add r7.x, c10.x, -r0.a
mad_sat r0.a, r7.x, r5.x, r0.a
mov oC0, r0
"""


def glass(pieces, file_name, maps, colour):
    texcoords = pieces["vs_texcoord"]("oT0", "v2") if "Diffuse" in maps else ""
    if "Light" in maps:
        texcoords += "mov oT1, v2\n"
    code = (pieces["VS_HEADER"] + pieces["VS_TRANSFORM"] + texcoords + pieces["VS_ARRAY_LIGHTS"] +
            REFLECTION_OUTPUTS + pieces["VS_FOG"])
    stages = "".join(stage(texture, []) for texture in maps + ["Environment"])
    body = (stages + render_states(STATES) + pieces["vs_constants"]() +
            tuned_constant("GlassColor", 0, COLOR_PARAMS) +
            tuned_constant("GlassReflection", 1, REFLECTION_PARAMS) +
            vertex_shader(code, declaration(1)) + pixel_shader(glass_pixel_shader(maps)))
    note = (f"Glass: {colour}, times Color and seen through by its alpha (blended "
            "premultiplied), with the environment cube reflected by saturate(MinReflect + "
            "ReflectFactor x (1 - |N.V|)^FresnelPow) times EnvironmentFactor; both sides drawn, "
            "no depth written, so that the lamps and halos behind it still show.")
    write(file_name, effect("CG.Glass", note, maps + ["Environment"], [("Glass", [body])]))


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    for file_name, maps, colour in VARIANTS:
        glass(pieces, file_name, maps, colour)
