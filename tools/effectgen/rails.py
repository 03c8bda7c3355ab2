# The rails' effect CG.Rails: the diffuse texture lit by the lights of the rails' light group
# (the station's and the tunnel's lamps and the moon), with their highlights, and the
# environment cube reflected where the EnvironmentAlpha texture's alpha lets it. The city binds
# its six values to the tuning branch "Rails." (each constant's ParamX..ParamW names the value
# under the branch):
#
#   highlight  = SpecularFactor x sum over the lights of (N.H)^SpecularPower x light colour
#   reflection = EnvironmentFactor x saturate(MinReflect + ReflectFactor x (1 - N.V)^FresnelPow)
#                x EnvironmentAlpha alpha
#
# The highlights need the lights' loop, so their two values are vertex constants in c20, which
# the cube-only effect leaves free; the reflection's four are pixel constants.
from .cars import glass_lights, tuned_constant
from .parts import declaration, effect, pixel_shader, render_states, stage, vertex_shader, write

OWN = 20


def light_loop(reach):
    """The lit colour into r6 and the highlights, (N.H)^SpecularPower times the lights' diffuse
    colour, into r10, by the car glass's loop."""
    return glass_lights(reach, power=f"c{OWN}.x", highlight="c32[aL]")


# oD0 the lit colour with the material's alpha, oD1 the highlights; oT1 the eye ray reflected
# about the normal (the cube's faces have y and z exchanged: z is up in the scene); oT2 the
# EnvironmentAlpha coordinates; oT3 the world normal, oT4 the ray to the eye.
OUTPUTS = f"""mov r6.w, c14.w
mov oD0, r6
mul r10.xyz, r10, c{OWN}.y
mov r10.w, c90.x
mov oD1, r10
add r7.xyz, r0, -c12
dp3 r8.x, r1, r7
add r8.x, r8.x, r8.x
mad r8.xyz, r1, -r8.x, r7
mov oT1.x, r8.x
mov oT1.y, r8.z
mov oT1.z, r8.y
mov oT1.w, c90.y
mov oT2, v2
mov oT3, r1
add oT4.xyz, c12, -r0
"""

PS = """ps_2_0
def c10, 0, 1, 0.000001, 0
dcl t0.xy
dcl t1.xyz
dcl t2.xy
dcl t3.xyz
dcl t4.xyz
dcl v0
dcl v1
dcl_2d s0
dcl_cube s1
dcl_2d s2
texld r0, t0, s0
texld r1, t1, s1
texld r2, t2, s2
mul r0, r0, v0
nrm r3.xyz, t3
nrm r4.xyz, t4
dp3_sat r5.x, r3, r4
add r5.x, c10.y, -r5.x
max r5.x, r5.x, c10.z
pow r5.x, r5.x, c0.y
mad_sat r5.x, r5.x, c0.w, c0.z
mul r5.x, r5.x, c0.x
mul r5.x, r5.x, r2.w
mad r0.xyz, r1, r5.x, r0
add r0.xyz, r0, v1
mov oC0, r0
"""


def build(pieces):
    """Writes the effect file; pieces are the shared shader texts that make-effects hands in."""
    code = (pieces["VS_HEADER"] + pieces["VS_TRANSFORM"] + pieces["vs_texcoord"]("oT0", "v2") +
            light_loop(pieces["VS_LIGHT_REACH"]) + OUTPUTS + pieces["VS_FOG"])
    maps = ["Diffuse", "Environment", "EnvironmentAlpha"]
    body = ("".join(stage(texture, []) for texture in maps) +
            render_states([("SpecularEnable", "False")]) + pieces["vs_constants"]() +
            tuned_constant("VertexShaderConstant", "RailsHighlight", OWN,
                           ("SpecularPower", "SpecularFactor", None, None)) +
            tuned_constant("PixelShaderConstant", "RailsReflection", 0,
                           ("EnvironmentFactor", "FresnelPow", "MinReflect", "ReflectFactor")) +
            vertex_shader(code, declaration(1)) + pixel_shader(PS))
    note = ("Rails: the diffuse texture lit by every light of the list with the lights' "
            "highlights, SpecularFactor x (N.H)^SpecularPower, and the environment cube "
            "reflected by EnvironmentFactor x saturate(MinReflect + ReflectFactor x "
            "(1 - N.V)^FresnelPow) where the EnvironmentAlpha texture's alpha lets it.")
    write("CG.Rails.XML", effect("CG.Rails", note, maps, [("Lit", [body])]))
