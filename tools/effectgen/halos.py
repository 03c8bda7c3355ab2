# The lamps' effect CG.Halo_MatDiffMix: additive billboards. The Diffuse texture times the
# material colour and the ambient colour's red, green and blue (the lamp object's own ambient
# override, white unless the view-angle fade dims it) is added to what lies behind by the
# texture's alpha. The device's fog would add its colour to the glow, so the glow fades to nothing with the fog factor instead, and
# it fades as the eye comes nearer than FadeoutDistance (0: no fade). The city binds the
# effect's tuning to the branch "Halo." (the constant's ParamX names the value under it).
from . import heightfog
from .parts import constants, declaration, effect, render_states, stage, vertex_shader, write

# The constants the shared transform, texture coordinates and fog read, and the ambient colour.
CONSTANTS = [
    ("Matrix", "WorldViewProjectionMatrix", 0, None),
    ("Matrix", "WorldMatrix", 4, None),
    ("Matrix", "InverseTransposeWorldMatrix", 8, None),
    ("Float4", "EyePosition", 12, None),
    ("Float4", "AmbientColor", 13, None),
    ("Float4", "MaterialDiffuse", 14, None),
    ("Float4", "FogParams", 15, None),
    ("Matrix", "DiffuseTransformMatrix", 16, None),
] + heightfog.constants(64)
# The fade's own constant, in the registers the lit effects give the 2D reflection.
OWN = 20

# After the shared fog code: r7.x the distance to the eye, r9.x the fog factor (1: no fog).
# The near fade is min(1, distance / FadeoutDistance), the distance kept above 1e-6.
GLOW = f"""max r10.x, c{OWN}.x, c90.z
rcp r10.x, r10.x
mul r10.x, r7.x, r10.x
min r10.x, r10.x, c90.y
mul r10.x, r10.x, r9.x
mul r6.xyz, c13, c14
mul r6.xyz, r6, r10.x
mov r6.w, c90.y
mov oD0, r6
"""

STAGE0 = [("ColorOp", "Modulate"), ("ColorArg1", "Texture"), ("ColorArg2", "Diffuse"),
          ("AlphaOp", "SelectArg1"), ("AlphaArg1", "Texture")]
STATES = [("ZEnable", "True"), ("ZWriteEnable", "False"), ("ZFunc", "LessEqual"),
          ("AlphaBlendEnable", "True"), ("SrcBlend", "SrcAlpha"), ("DestBlend", "One"),
          ("AlphaTestEnable", "False"), ("FogEnable", "False"), ("SpecularEnable", "False"),
          ("CullMode", "None")]

NOTE = ("Lamp billboards: the Diffuse texture times the material colour and the ambient "
        "colour's red, green and blue, "
        "added to what lies behind by the texture's alpha; faded with the fog and as the eye "
        "comes nearer than FadeoutDistance (0: never); no depth write, both sides drawn.")


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
    fog = pieces["VS_FOG"].replace("mov oFog, r9.x\n", "")
    code = (pieces["VS_HEADER"] + pieces["VS_TRANSFORM"] + pieces["vs_texcoord"]("oT0", "v2") +
            fog + GLOW)
    tuned = (f'<VertexShaderConstant Type="Float4" Register="{OWN}" Value="Variable:HaloFade" '
             'ParamX="FadeoutDistance"/>\n')
    body = (stage("Diffuse", STAGE0) + render_states(STATES) +
            constants("VertexShaderConstant", CONSTANTS) + tuned +
            vertex_shader(code, declaration(1)))
    write("CG.Halo_MatDiffMix.XML",
          effect("CG.Halo_MatDiffMix", NOTE, ["Diffuse"], [("Glow", [body])]))
