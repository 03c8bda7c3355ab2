// What the pond tests build on: a scratch directory in front of the main storage holding the
// test's effect files (a small water effect and a "WaterDepth" effect that writes the depth of
// the ray under the water), a fresh effect manager, a camera looking straight down at the
// water, and the read-back of the pond's 16-bit float depth target.
#pragma once

#include "Graphics/EffectManager.h"
#include "RenderFeatures/WaterfallPond.h"
#include "Scene/Camera.h"
#include "Scene/GeomObjectFixture.h"
#include "Support/TempDirectory.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace WaterfallPondFixture
{
// Transforms by WorldMatrix and ViewProjectionMatrix (both written transposed) and writes
// |(1 - t) x DepthFactor.x x |P - E||, t = (water z - eye z) / (P z - eye z), cutting away what
// lies on the negative side of ClipPlane.
const char* const kWaterDepthEffect = R"(<Effect>
<Name>WaterDepth</Name>
<Technique>
<Name>Depth</Name>
<Pass>
<Stage>
<Texture Value="Variable:Diffuse"/>
</Stage>
<RenderState State="ZEnable" Value="True"/>
<RenderState State="ZWriteEnable" Value="True"/>
<RenderState State="ZFunc" Value="LessEqual"/>
<RenderState State="CullMode" Value="None"/>
<VertexShaderConstant Type="Matrix" Register="0" Value="Variable:WorldMatrix"/>
<VertexShaderConstant Type="Matrix" Register="4" Value="Variable:ViewProjectionMatrix"/>
<PixelShaderConstant Type="Float4" Register="0" Value="Variable:EyePosition"/>
<PixelShaderConstant Type="Float4" Register="1" Value="Variable:DepthFactor"/>
<PixelShaderConstant Type="Float4" Register="2" Value="Variable:WaterPosition"/>
<PixelShaderConstant Type="Float4" Register="3" Value="Variable:ClipPlane"/>
<VertexShader>
<Declaration>
<Stream>
<Register Number="0" Type="Float3" Semantics="Position"/>
<Register Number="1" Type="Float3" Semantics="Normal"/>
<Register Number="2" Type="Float2" Semantics="TexCoord"/>
</Stream>
</Declaration>
<Code><![CDATA[
vs_2_0
def c90, 1, 0, 0, 0
dcl_position v0
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
mov r0.w, c90.x
dp4 oPos.x, r0, c4
dp4 oPos.y, r0, c5
dp4 oPos.z, r0, c6
dp4 oPos.w, r0, c7
mov oT0, r0
]]></Code>
</VertexShader>
<PixelShader>
<Code><![CDATA[
ps_2_0
def c10, 1, 0, 0, 0
dcl t0.xyz
mov r0.xyz, t0
mov r0.w, c10.x
mov r5, c3
dp4 r1.x, r0, r5
mov r1, r1.x
texkill r1
mov r6, c0
mov r7, c2
add r2.x, r7.z, -r6.z
add r2.y, t0.z, -r6.z
rcp r2.y, r2.y
mul r2.x, r2.x, r2.y
add r2.x, c10.x, -r2.x
add r3.xyz, t0, -r6
dp3 r3.x, r3, r3
rsq r3.y, r3.x
rcp r3.y, r3.y
mul r2.x, r2.x, r3.y
mov r8, c1
mul r2.x, r2.x, r8.x
abs r2.x, r2.x
mov r4, c10
mov r4.x, r2.x
mov oC0, r4
]]></Code>
</PixelShader>
</Pass>
</Technique>
</Effect>
)";

// A water effect of the reader's syntax: the settings the tests read back sit in pixel-shader
// registers 0-7; the highlight pass exists only with the light define.
const char* const kWaterEffect = R"(// water effect of the pond tests
float4x4 MatrixWorldViewProjection : MatrixWorldViewProjection;
float BumpTexCoordTile : BumpTexCoordTile;
float4 BumpCorrection : BumpCorrection;
float4 RefractFogColor : RefractFogColor;
float4 ProjectionScale : ProjectionScale;
float4 ProjectionShift : ProjectionShift;
float4 BumpTexCoordDispl1 : BumpTexCoordDispl1;
float4 ReflectShadeColor : ReflectShadeColor;
#ifdef USE_REFRACTION_TEXTURE
texture TextureDepth : TextureDepth;
#endif
#ifdef USE_SPECULAR_LIGHTSOURCE
float4 LightPosition : LightPosition;
#endif
technique main
{
    pass p0
    {
        ZEnable = False;
        CullMode = None;
        VertexShaderConstantF[0] = <MatrixWorldViewProjection>;
        PixelShaderConstantF[0] = <BumpTexCoordTile>;
        PixelShaderConstantF[1] = <BumpCorrection>;
        PixelShaderConstantF[2] = <RefractFogColor>;
        PixelShaderConstantF[3] = <ProjectionScale>;
        PixelShaderConstantF[4] = <ProjectionShift>;
        PixelShaderConstantF[5] = <BumpTexCoordDispl1>;
        PixelShaderConstantF[6] = <ReflectShadeColor>;
#ifdef USE_REFRACTION_TEXTURE
        Texture[0] = <TextureDepth>;
#endif
        VertexShader = asm { vs_2_0
            dcl_position v0
            m4x4 oPos, v0, c0 };
        PixelShader = asm { ps_2_0
            mov oC0, c0 };
    }
#ifdef USE_SPECULAR_LIGHTSOURCE
    pass p1
    {
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        VertexShaderConstantF[0] = <MatrixWorldViewProjection>;
        PixelShaderConstantF[7] = <LightPosition>;
        VertexShader = asm { vs_2_0
            dcl_position v0
            m4x4 oPos, v0, c0 };
        PixelShader = asm { ps_2_0
            mov oC0, c7 };
    }
#endif
}
)";

// The registers of kWaterEffect's first pass.
enum WaterRegister
{
    kRegisterTile,
    kRegisterCorrection,
    kRegisterFogColor,
    kRegisterProjectionScale,
    kRegisterProjectionShift,
    kRegisterDispl1,
    kRegisterReflectColor,
    kRegisterLightPosition,
    kRegisterCount
};

class WaterfallPondTest : public GeomObjectFixture::GeomObjectTest
{
protected:
    static constexpr UINT kDepthSize = 64;

    void SetUp() override
    {
        GeomObjectTest::SetUp();
        EffectManager::DeleteInstance();
        disk.SetRootDirectory(directory.Path());
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
        directory.Write("waterdepth.xml", kWaterDepthEffect);
        directory.Write("water.fx", kWaterEffect);

        camera = std::make_unique<Camera>("PondCamera");
        camera->nearPlane = 0.5f;
        camera->farPlane = 100.0f;
        camera->aspect = 1.0f;
        camera->SetPosition(0, 0, 10);
        camera->UpdateView();
        camera->UpdateProjection();

        pond = std::make_unique<CWaterfallPond>();
        pond->m_camera = camera.get();
        pond->m_depthTextureWidth = kDepthSize;
        pond->m_depthTextureHeight = kDepthSize;
        GetGlobalTimer()->SetElapsedTime(0);
    }

    void TearDown() override
    {
        pond.reset();
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
        g_CurrentCamera = nullptr;
        GeomObjectTest::TearDown();
    }

    // One frame of the pond inside a scene.
    void RenderFrame()
    {
        ASSERT_EQ(S_OK, device->BeginScene());
        pond->Render();
        device->EndScene();
    }

    // The red channel of the depth target at the texel.
    float DepthAt(UINT x, UINT y)
    {
        IDirect3DTexture9* texture = pond->GetDepthTarget().GetTexture();
        if (!texture)
            return -1.0f;
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        float value = -1.0f;
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr)))
        {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
                SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            {
                const BYTE* row = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch;
                D3DXFloat16To32Array(&value, reinterpret_cast<const D3DXFLOAT16*>(row) + x, 1);
                copy->UnlockRect();
            }
            copy->Release();
        }
        surface->Release();
        return value;
    }

    // A flat box under the camera, covering the whole view.
    GeomObject* AddSlab(const std::string& name, float bottom, float top)
    {
        GeomObject* object =
            AddBoxes(name, {GeomObjectFixture::BoxMesh(D3DXVECTOR3(-100, -100, bottom),
                                                       D3DXVECTOR3(100, 100, top))});
        object->UpdateWorld(IdentityMatrix());
        return object;
    }

    // The water effect's registers as its first pass (or the pass given) puts them.
    std::vector<D3DXVECTOR4> EffectRegisters(UINT pass = 0)
    {
        std::vector<D3DXVECTOR4> values(kRegisterCount, D3DXVECTOR4(-9, -9, -9, -9));
        FxEffect* effect = pond->GetEffect();
        if (!effect)
            return values;
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->BeginPass(pass);
        device->GetPixelShaderConstantF(0, &values[0].x, kRegisterCount);
        effect->EndPass();
        effect->End();
        return values;
    }

    TempDirectory directory;
    Storage::CDiskStorage disk;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<CWaterfallPond> pond;
};

inline void ExpectVector4Near(const D3DXVECTOR4& expected, const D3DXVECTOR4& actual,
                              const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}
} // namespace WaterfallPondFixture
