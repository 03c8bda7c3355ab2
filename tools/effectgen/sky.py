# The sky's effect CG.Skybox: the box's diffuse texture, unlit and unfogged, so that the stars
# and the horizon keep their drawn colours. No culling: the box is seen from inside, and mirrored
# in the river's reflection.
from .parts import constants, declaration, effect, pixel_shader, render_states, stage, vertex_shader, write

VS_CONSTANTS = [
    ("Matrix", "WorldViewProjectionMatrix", 0, None),
    ("Matrix", "DiffuseTransformMatrix", 16, None),
]

SKY_VS = """vs_2_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mul r0, v2.x, c16
mad r0, v2.y, c17, r0
add oT0, r0, c18
"""

SKY_PS = """ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov oC0, r0
"""


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    states = [("ZWriteEnable", "False"), ("FogEnable", "False"), ("CullMode", "None"),
              ("Lighting", "False"), ("SpecularEnable", "False")]
    body = (stage("Diffuse", []) + render_states(states) +
            constants("VertexShaderConstant", VS_CONSTANTS) +
            vertex_shader(SKY_VS, declaration(1)) + pixel_shader(SKY_PS))
    write("CG.Skybox.XML",
          effect("CG.Skybox", "The sky box's diffuse texture, unlit and without fog.",
                 ["Diffuse"], [("Unlit", [body])]))
