// Two passes, the second only with the light; every kind of binding and state.
float4x4 WorldViewProjection : MatrixWorldViewProjection;
float4x4 World : MatrixWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4 Tint : ReflectShadeColor = {0.25, 0.5, 0.75, 1};
float Power : SpecularPower = 8;
float2 Scale : ProjectionScale = {0.5, 0.5};
float3 Eye : EyePosition;
texture Bump : TextureBump;
#ifdef USE_SPECULAR_LIGHTSOURCE
float4 LightColour : LightColor;
#endif
#ifdef USE_REFRACTION_TEXTURE
texture Refraction : TextureRefraction;
#else
float4 Shade : RefractShadeColor;
#endif

technique main
{
    pass p0
    {
        ZEnable = True;
        ZWriteEnable = False;
        ZFunc = LessEqual;
        CullMode = CCW;
        AlphaTestEnable = 0;
        AlphaRef = 0x40;
        FogEnable = False;
        ColorWriteEnable = 15;
        AddressU[0] = Wrap;
        AddressV[0] = Mirror;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Point;
        Texture[0] = <Bump>;
#ifdef USE_REFRACTION_TEXTURE
        AddressU[1] = Clamp;
        Texture[1] = <Refraction>;
#endif
        VertexShaderConstantF[0] = <WorldViewProjection>;
        VertexShaderConstantF[4] = <World>;
        VertexShaderConstantF[8] = <Scale>;
        VertexShaderConstantF[9] = <Eye>;
        PixelShaderConstantF[0] = <Tint>;
        PixelShaderConstantF[1] = <Power>;
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            dcl_texcoord v1
            m4x4 oPos, v0, c0
            mad oT0, v1, c8.xyxy, c9   ; tiled, shifted
        };
        PixelShader = asm {
            ps_2_0
            def c5, 0.5, 0.5, 0.5, 1
            dcl t0
            dcl_2d s0
            texld r0, t0, s0
            mul r0, r0, c0
            mov oC0, r0
        };
    }
#ifdef USE_SPECULAR_LIGHTSOURCE
    pass p1
    {
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        BlendOp = Add;
        PixelShaderConstantF[0] = <LightColour>;
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            m4x4 oPos, v0, c0
        };
        PixelShader = asm {
            ps_2_0
            mov oC0, c0
        };
    }
#endif
}
