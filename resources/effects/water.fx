// The water surface: bump-mapped planar reflection and cube map over the refraction of what
// lies under the water, fogged by its depth, with the first light's highlight in a second pass.
// Written by tools/make-effects; edit there.
//
// Defines: USE_REFRACTION_TEXTURE (refraction and depth textures; without it the water's shade
// colour stands for what is under it), USE_SPECULAR_PLANAR_TEXTURE (a screen-space specular
// texture added on the reflection), USE_SPECULAR_LIGHTSOURCE (pass p1, the light's highlight).
//
// The reflection is read at the window coordinate s = (clip.xy / clip.w + ProjectionShift.xy) *
// ProjectionScale.xy + 0.5 (the mirrored view is drawn upside down); the refraction and the
// depth texture, drawn upright through the same window, at (s.x, 1 - s.y).

texture DiffuseTexture : TextureDiffuse;
texture BumpTexture : TextureBump;
texture Bump1Texture : TextureBump1;
texture Bump2Texture : TextureBump2;
#ifdef USE_SPECULAR_PLANAR_TEXTURE
texture SpecularTexture : TextureSpecular;
#endif
texture EnvironmentTexture : TextureEnvironment;
texture ReflectionTexture : TextureReflection;
#ifdef USE_REFRACTION_TEXTURE
texture RefractionTexture : TextureRefraction;
texture DepthTexture : TextureDepth;
#endif
float4x4 World : MatrixWorld;
float4x4 WorldView : MatrixWorldView;
float4x4 WorldViewProjection : MatrixWorldViewProjection;
float4 BumpDispl1 : BumpTexCoordDispl1;
float4 BumpDispl2 : BumpTexCoordDispl2;
float4 BumpDispl3 : BumpTexCoordDispl3;
float BumpTile : BumpTexCoordTile;
float4 BumpCorrection : BumpCorrection;
float RefractExpansion : RefractExpansionVertex;
float RefractDisplacement : RefractDisplVertex;
float RefractIntensity : RefractIntensityPixel;
float RefractDepth : RefractDepth;
float4 RefractFogColor : RefractFogColor;
float4 RefractShadeColor : RefractShadeColor;
float RefractAttenuation : RefractAttenuation;
float ReflectIntensityVertex : ReflectIntensityVertex;
float ReflectIntensity : ReflectIntensityPixel;
float4 ReflectShadeColor : ReflectShadeColor;
float4 ProjectionScale : ProjectionScale;
float4 ProjectionShift : ProjectionShift;
float FresnelPow : FresnelPow;
float BumpAttenuationMin : BumpAttenuationMin;
float BumpAttenuationMax : BumpAttenuationMax;
float4 EyePosition : EyePosition;
float FogDensity : FogDensity;
float FogDensity2 : FogDensity2;
float4 FogColor : FogColor;
#ifdef USE_SPECULAR_LIGHTSOURCE
float4 LightPosition : LightPosition;
float4 LightColor : LightColor;
float SpecularPower : SpecularPower;
float SpecularLevel : SpecularLevel;
float SpecularIntensity : SpecularIntensityPixel;
#endif
float ReflectionContrast : ReflectionContrast;
float ReflectionBrightness : ReflectionBrightness;
float PlanarVsCubemap : PlanarVsCubemapFactor;

technique main
{
    pass p0
    {
        ZEnable = True;
        ZFunc = LessEqual;
        AlphaBlendEnable = False;
        AlphaTestEnable = False;
        CullMode = None;
        FogEnable = False;
        Texture[0] = <BumpTexture>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        AddressW[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        Texture[1] = <DiffuseTexture>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        AddressW[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        Texture[2] = <ReflectionTexture>;
        AddressU[2] = Clamp;
        AddressV[2] = Clamp;
        AddressW[2] = Clamp;
        MinFilter[2] = Linear;
        MagFilter[2] = Linear;
        MipFilter[2] = None;
        Texture[3] = <EnvironmentTexture>;
        AddressU[3] = Clamp;
        AddressV[3] = Clamp;
        AddressW[3] = Clamp;
        MinFilter[3] = Linear;
        MagFilter[3] = Linear;
        MipFilter[3] = Linear;
#ifdef USE_REFRACTION_TEXTURE
        Texture[4] = <RefractionTexture>;
        AddressU[4] = Clamp;
        AddressV[4] = Clamp;
        AddressW[4] = Clamp;
        MinFilter[4] = Linear;
        MagFilter[4] = Linear;
        MipFilter[4] = None;
        Texture[5] = <DepthTexture>;
        AddressU[5] = Clamp;
        AddressV[5] = Clamp;
        AddressW[5] = Clamp;
        MinFilter[5] = Point;
        MagFilter[5] = Point;
        MipFilter[5] = None;
#endif
#ifdef USE_SPECULAR_PLANAR_TEXTURE
        Texture[6] = <SpecularTexture>;
        AddressU[6] = Clamp;
        AddressV[6] = Clamp;
        AddressW[6] = Clamp;
        MinFilter[6] = Linear;
        MagFilter[6] = Linear;
        MipFilter[6] = None;
#endif
        VertexShaderConstantF[0] = <WorldViewProjection>;
        VertexShaderConstantF[4] = <World>;
        VertexShaderConstantF[8] = <WorldView>;
        VertexShaderConstantF[12] = <EyePosition>;
        VertexShaderConstantF[13] = <BumpTile>;
        VertexShaderConstantF[14] = <BumpDispl1>;
        VertexShaderConstantF[15] = <BumpDispl2>;
        VertexShaderConstantF[16] = <BumpDispl3>;
        VertexShaderConstantF[17] = <ProjectionScale>;
        VertexShaderConstantF[18] = <ProjectionShift>;
        VertexShaderConstantF[19] = <BumpAttenuationMin>;
        VertexShaderConstantF[20] = <BumpAttenuationMax>;
        VertexShaderConstantF[21] = <RefractExpansion>;
        VertexShaderConstantF[22] = <RefractDisplacement>;
        VertexShaderConstantF[23] = <ReflectIntensityVertex>;
        VertexShaderConstantF[24] = <FogDensity>;
        VertexShaderConstantF[25] = <FogDensity2>;
        PixelShaderConstantF[0] = <BumpCorrection>;
        PixelShaderConstantF[1] = <RefractIntensity>;
        PixelShaderConstantF[2] = <ReflectIntensity>;
        PixelShaderConstantF[3] = <RefractFogColor>;
        PixelShaderConstantF[4] = <RefractShadeColor>;
        PixelShaderConstantF[5] = <RefractAttenuation>;
        PixelShaderConstantF[6] = <RefractDepth>;
        PixelShaderConstantF[7] = <ReflectShadeColor>;
        PixelShaderConstantF[8] = <FresnelPow>;
        PixelShaderConstantF[9] = <ReflectionContrast>;
        PixelShaderConstantF[10] = <ReflectionBrightness>;
        PixelShaderConstantF[11] = <PlanarVsCubemap>;
        PixelShaderConstantF[12] = <FogColor>;
        VertexShader = asm
        {
            vs_2_0
            def c90, 0, 1, 0.5, -1
            def c91, -1.442695, 0.000001, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_texcoord0 v2
            dp4 r0.x, v0, c0
            dp4 r0.y, v0, c1
            dp4 r0.z, v0, c2
            dp4 r0.w, v0, c3
            mov oPos, r0
            dp4 r1.x, v0, c4
            dp4 r1.y, v0, c5
            dp4 r1.z, v0, c6
            dp3 r2.x, v1, c4
            dp3 r2.y, v1, c5
            dp3 r2.z, v1, c6
            nrm r3.xyz, r2
            // window coordinate: ((clip.xy + shift.xy * w) * scale.xy + 0.5 * w) / w
            mad r4.xy, c18, r0.w, r0
            mul r4.xy, r4, c17
            mad oT0.xy, c90.z, r0.w, r4
            mov oT0.zw, r0.w
            // bump layers
            mul r5.xy, v2, c13.x
            add oT1.xy, r5, c14
            add oT2.xy, r5, c15
            add oT3.xy, r5, c16
            mov oT4.xy, v2
            // ray to the eye; squared view distance
            add oT5.xyz, c12, -r1
            dp4 r6.x, v0, c8
            dp4 r6.y, v0, c9
            dp4 r6.z, v0, c10
            dp3 r7.x, r6, r6
            max r7.x, r7.x, c91.y
            add r7.y, c20.x, -r7.x
            add r7.z, c20.x, -c19.x
            max r7.z, r7.z, c91.y
            rcp r7.z, r7.z
            mul r7.y, r7.y, r7.z
            max r7.y, r7.y, c90.x
            min oT5.w, r7.y, c90.y
            // fog: exp(-(FogDensity * d + FogDensity2 * d * d))
            rsq r7.w, r7.x
            mul r7.w, r7.x, r7.w
            mul r8.x, r7.w, c24.x
            mad r8.x, r7.x, c25.x, r8.x
            mul r8.x, r8.x, c91.x
            exp r8.x, r8.x
            mov oT6.xyz, r3
            mov oT6.w, r8.x
            // vertex shifts: the reflection's by the normal's tilt; the refraction's by the tilt
            // and by an expansion about the window's centre (upright, so y turns over)
            mul oT7.xy, r3, c23.x
            rcp r9.w, r0.w
            mul r9.xy, r4, r9.w
            mul r9.y, r9.y, c90.w
            mul r9.xy, r9, c21.x
            mad oT7.zw, r3.xyxy, c22.x, r9.xyxy
        };
        PixelShader = asm
        {
            ps_2_0
            def c20, 0, 1, 0.5, 2
            def c21, 0.6666667, -1.442695, 0.000001, 0
            def c22, 1, -1, 0, 0
            def c23, 0, 1, 0, 0
            dcl t0
            dcl t1.xy
            dcl t2.xy
            dcl t3.xy
            dcl t4.xy
            dcl t5
            dcl t6
            dcl t7
            dcl_2d s0
            dcl_2d s1
            dcl_2d s2
            dcl_cube s3
#ifdef USE_REFRACTION_TEXTURE
            dcl_2d s4
            dcl_2d s5
#endif
#ifdef USE_SPECULAR_PLANAR_TEXTURE
            dcl_2d s6
#endif
            texld r0, t1, s0
            texld r1, t2, s0
            texld r2, t3, s0
            add r0.xyz, r0, r1
            add r0.xyz, r0, r2
            mul r1.xyz, c0, c20.w
            mad r0.xyz, r0, c21.x, -r1
            mul r0.xy, r0, t5.w
            // s, the reflection's window coordinate
            rcp r1.w, t0.w
            mul r1.xy, t0, r1.w
            // planar reflection
            mad r2.xy, r0, c2.x, r1
            add r2.xy, r2, t7
            texld r3, r2, s2
            add r3.xyz, r3, -c20.z
            mad r3.xyz, r3, c9.x, c20.z
            mul r3.xyz, r3, c10.x
            mul r3.xyz, r3, c7
            // Fresnel term from the surface normal
            nrm r4.xyz, t5
            dp3_sat r4.w, r4, t6
            add r5.w, c20.y, -r4.w
            max r5.w, r5.w, c21.z
            pow r5.w, r5.w, c8.x
            // cube map along the eye ray reflected about the bumped normal
            mul r6.xyz, t6, r0.z
            add r6.xy, r6, r0
            nrm r7.xyz, r6
            dp3 r6.w, r7, r4
            add r6.w, r6.w, r6.w
            mad r6.xyz, r7, r6.w, -r4
            texld r6, r6, s3
            add_sat r7.w, r4.w, c11.x
            lrp r3.xyz, r7.w, r6, r3
            // under the water
            texld r8, t4, s1
            add r8.xyz, r8, r8
#ifdef USE_REFRACTION_TEXTURE
            mad r9.xy, r1, c22, c23
            texld r10, r9, s5
            add r10.x, r10.x, c6.x
            mul r11.xy, r0, c1.x
            mad r9.xy, r11, r10.x, r9
            add r9.x, r9.x, t7.z
            add r9.y, r9.y, t7.w
            texld r11, r9, s4
            mul r11.xyz, r11, c4
            mul r10.y, r10.x, c5.x
            mul r10.y, r10.y, c21.y
            exp r10.y, r10.y
            mul r8.xyz, r8, c3
            lrp r9.xyz, r10.y, r11, r8
#else
            mul r9.xyz, r8, c4
#endif
            lrp r9.xyz, r5.w, r3, r9
#ifdef USE_SPECULAR_PLANAR_TEXTURE
            texld r10, r2, s6
            add r9.xyz, r9, r10
#endif
            lrp r9.xyz, t6.w, r9, c12
            mov r9.w, c20.y
            mov oC0, r9
        };
    }
#ifdef USE_SPECULAR_LIGHTSOURCE
    pass p1
    {
        ZEnable = True;
        ZFunc = LessEqual;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        BlendOp = Add;
        AlphaTestEnable = False;
        CullMode = None;
        FogEnable = False;
        Texture[0] = <BumpTexture>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        AddressW[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        VertexShaderConstantF[0] = <WorldViewProjection>;
        VertexShaderConstantF[4] = <World>;
        VertexShaderConstantF[8] = <WorldView>;
        VertexShaderConstantF[12] = <EyePosition>;
        VertexShaderConstantF[13] = <BumpTile>;
        VertexShaderConstantF[14] = <BumpDispl1>;
        VertexShaderConstantF[15] = <BumpDispl2>;
        VertexShaderConstantF[16] = <BumpDispl3>;
        VertexShaderConstantF[17] = <ProjectionScale>;
        VertexShaderConstantF[18] = <ProjectionShift>;
        VertexShaderConstantF[19] = <BumpAttenuationMin>;
        VertexShaderConstantF[20] = <BumpAttenuationMax>;
        VertexShaderConstantF[21] = <RefractExpansion>;
        VertexShaderConstantF[22] = <RefractDisplacement>;
        VertexShaderConstantF[23] = <ReflectIntensityVertex>;
        VertexShaderConstantF[24] = <FogDensity>;
        VertexShaderConstantF[25] = <FogDensity2>;
        PixelShaderConstantF[0] = <BumpCorrection>;
        PixelShaderConstantF[1] = <LightPosition>;
        PixelShaderConstantF[2] = <EyePosition>;
        PixelShaderConstantF[3] = <SpecularPower>;
        PixelShaderConstantF[4] = <SpecularLevel>;
        PixelShaderConstantF[5] = <SpecularIntensity>;
        PixelShaderConstantF[6] = <LightColor>;
        VertexShader = asm
        {
            vs_2_0
            def c90, 0, 1, 0.5, -1
            def c91, -1.442695, 0.000001, 0, 0
            dcl_position v0
            dcl_normal v1
            dcl_texcoord0 v2
            dp4 r0.x, v0, c0
            dp4 r0.y, v0, c1
            dp4 r0.z, v0, c2
            dp4 r0.w, v0, c3
            mov oPos, r0
            dp4 r1.x, v0, c4
            dp4 r1.y, v0, c5
            dp4 r1.z, v0, c6
            dp3 r2.x, v1, c4
            dp3 r2.y, v1, c5
            dp3 r2.z, v1, c6
            nrm r3.xyz, r2
            // window coordinate: ((clip.xy + shift.xy * w) * scale.xy + 0.5 * w) / w
            mad r4.xy, c18, r0.w, r0
            mul r4.xy, r4, c17
            mad oT0.xy, c90.z, r0.w, r4
            mov oT0.zw, r0.w
            // bump layers
            mul r5.xy, v2, c13.x
            add oT1.xy, r5, c14
            add oT2.xy, r5, c15
            add oT3.xy, r5, c16
            mov oT4.xy, v2
            // ray to the eye; squared view distance
            add oT5.xyz, c12, -r1
            dp4 r6.x, v0, c8
            dp4 r6.y, v0, c9
            dp4 r6.z, v0, c10
            dp3 r7.x, r6, r6
            max r7.x, r7.x, c91.y
            add r7.y, c20.x, -r7.x
            add r7.z, c20.x, -c19.x
            max r7.z, r7.z, c91.y
            rcp r7.z, r7.z
            mul r7.y, r7.y, r7.z
            max r7.y, r7.y, c90.x
            min oT5.w, r7.y, c90.y
            // fog: exp(-(FogDensity * d + FogDensity2 * d * d))
            rsq r7.w, r7.x
            mul r7.w, r7.x, r7.w
            mul r8.x, r7.w, c24.x
            mad r8.x, r7.x, c25.x, r8.x
            mul r8.x, r8.x, c91.x
            exp r8.x, r8.x
            mov oT6.xyz, r3
            mov oT6.w, r8.x
            // vertex shifts: the reflection's by the normal's tilt; the refraction's by the tilt
            // and by an expansion about the window's centre (upright, so y turns over)
            mul oT7.xy, r3, c23.x
            rcp r9.w, r0.w
            mul r9.xy, r4, r9.w
            mul r9.y, r9.y, c90.w
            mul r9.xy, r9, c21.x
            mad oT7.zw, r3.xyxy, c22.x, r9.xyxy
        };
        PixelShader = asm
        {
            ps_2_0
            def c20, 0, 1, 0.5, 2
            def c21, 0.6666667, 0.000001, 0, 0
            dcl t1.xy
            dcl t2.xy
            dcl t3.xy
            dcl t5
            dcl t6
            dcl_2d s0
            texld r0, t1, s0
            texld r1, t2, s0
            texld r2, t3, s0
            add r0.xyz, r0, r1
            add r0.xyz, r0, r2
            mul r1.xyz, c0, c20.w
            mad r0.xyz, r0, c21.x, -r1
            mul r1.w, t5.w, c5.x
            mul r0.xy, r0, r1.w
            mul r2.xyz, t6, r0.z
            add r2.xy, r2, r0
            nrm r3.xyz, r2
            nrm r4.xyz, t5
            dp3 r4.w, r3, r4
            add r4.w, r4.w, r4.w
            mad r5.xyz, r3, r4.w, -r4
            add r6.xyz, c1, -c2
            add r6.xyz, r6, t5
            nrm r7.xyz, r6
            dp3_sat r8.x, r5, r7
            max r8.x, r8.x, c21.y
            pow r8.x, r8.x, c3.x
            mul r8.x, r8.x, c4.x
            mul r8.x, r8.x, t6.w
            mul r9.xyz, c6, r8.x
            mov r9.w, c20.x
            mov oC0, r9
        };
    }
#endif
}
