// The pond's water effect: the values it sends by semantic and in which form, their survival of
// a device reset, the bump offsets, the light check, the depth texture it hands over, the
// stencil states and the effect files it cannot use.
#include "RenderFeatures/WaterfallPondFixture.h"

#include "Scene/Light.h"
#include "ScenePack/Scene.pb.h"

using namespace WaterfallPondFixture;

namespace
{
// Runs a pond through whole frames and reads back the shader constants its effect leaves in the
// registers, along with the render states, draw counts and log text. The pond makes its effect
// inside a rendered frame, so tests set file names, switches and setters first, call CreateEffect,
// and then compare what EffectRegisters returns. Values set while no effect exists are held by the
// pond and reach the effect once it is made, which the settings and device reset tests rely on.
// The small effect files the tests write steer which parameters, passes and errors appear.
class WaterfallPondEffectTest : public WaterfallPondTest
{
protected:
    // A frame that makes the effect; the test fails when none was made.
    void CreateEffect()
    {
        // The ASSERT macros can only be used in a function returning void, so the helper hands
        // nothing back and tests fetch the effect from the pond themselves.
        RenderFrame();
        ASSERT_NE(nullptr, pond->GetEffect()) << NewLog();
    }
};

// Three values change form on the way to the registers. The projection scale has x and y halved
// and z and w sent as 1, so (0.9, 0.8, 3, 4) arrives as (0.45, 0.4, 1, 1). The shift has its y
// negated, and the colours get an alpha of 1.
TEST_F(WaterfallPondEffectTest, SendsTheConstructionValuesAndEverySetterAtOnce)
{
    CreateEffect();
    std::vector<D3DXVECTOR4> r = EffectRegisters();
    ExpectVector4Near(D3DXVECTOR4(0, 0, 0, 0), r[kRegisterTile], "tile");
    ExpectVector4Near(D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0), r[kRegisterCorrection], "correction");
    ExpectVector4Near(D3DXVECTOR4(0, 0, 0, 0), r[kRegisterFogColor], "fog colour unset");
    ExpectVector4Near(D3DXVECTOR4(0.5f, 0.5f, 1, 1), r[kRegisterProjectionScale], "scale");
    ExpectVector4Near(D3DXVECTOR4(0, 0, 0, 0), r[kRegisterProjectionShift], "shift");

    // No frame is rendered between these setters and the next read, so each one has to reach the
    // existing effect by itself.
    pond->SetBumpTile(100.0f);
    pond->SetBumpCorrection(0.485f, 0.487f);
    pond->SetRefractFogColor(0.1f, 0.2f, 0.3f);
    pond->SetProjectionScale(0.9f, 0.8f, 3, 4);
    pond->SetProjectionShift(0.25f, 0.5f);
    pond->SetReflectShadeColor(0.6f, 0.6f, 0.6f);
    r = EffectRegisters();
    ExpectVector4Near(D3DXVECTOR4(100, 0, 0, 0), r[kRegisterTile], "tile");
    // SetBumpCorrection takes two values; the third component keeps its construction value of 0.5.
    ExpectVector4Near(D3DXVECTOR4(0.485f, 0.487f, 0.5f, 0), r[kRegisterCorrection], "correction");
    ExpectVector4Near(D3DXVECTOR4(0.1f, 0.2f, 0.3f, 1), r[kRegisterFogColor], "fog colour");
    ExpectVector4Near(D3DXVECTOR4(0.45f, 0.4f, 1, 1), r[kRegisterProjectionScale], "scale");
    ExpectVector4Near(D3DXVECTOR4(0.25f, -0.5f, 0, 0), r[kRegisterProjectionShift], "shift");
    ExpectVector4Near(D3DXVECTOR4(0.6f, 0.6f, 0.6f, 1), r[kRegisterReflectColor], "reflection");
}

// Only red and blue exist before binding, so green must come out as its fallback of 1. Binding
// happens before the effect is made, so the colour also has to survive until then.
TEST_F(WaterfallPondEffectTest, AMissingFogColourKeyGivesItsFallback)
{
    TuningControl tuning;
    tuning.GetValueRef("Water.Refraction.FogColor.R") = 0.1208190024f;
    tuning.GetValueRef("Water.Refraction.FogColor.B") = 0.1451068521f;
    pond->BindSettings("Water", tuning);
    CreateEffect();
    ExpectVector4Near(D3DXVECTOR4(0.1208190024f, 1.0f, 0.1451068521f, 1),
                      EffectRegisters()[kRegisterFogColor], "fog colour");
}

TEST_F(WaterfallPondEffectTest, ADeviceResetKeepsEveryValueAndBumpOffset)
{
    pond->SetBumpTile(7.0f);
    pond->SetRefractFogColor(0.1f, 0.2f, 0.3f);
    pond->SetProjectionShift(0.25f, 0.5f);
    pond->SetBumpSpeed(1, 0.3f, -0.2f);
    // Two frames follow, one inside CreateEffect and one from RenderFrame. In y each adds -0.2 *
    // 0.5 = -0.1, giving 0.9 and then 0.8.
    GetGlobalTimer()->SetElapsedTime(0.5f);
    CreateEffect();
    RenderFrame();
    // 0.15 a frame in x; y runs down from 1, wrapped into [0, 1).
    EXPECT_NEAR(0.3f, pond->GetBumpOffset(1).x, 1e-5f);
    EXPECT_NEAR(0.8f, pond->GetBumpOffset(1).y, 1e-5f);
    const std::vector<D3DXVECTOR4> before = EffectRegisters();
    ExpectVector4Near(D3DXVECTOR4(0.3f, 0.8f, 0, 0), before[kRegisterDispl1], "offset");

    // A paused clock leaves the offsets where they are.
    GetGlobalTimer()->SetElapsedTime(0);
    ASSERT_EQ(D3D_OK, ResetDevice());
    // The reset drops the effect, and the next frame makes a new one that starts without the
    // earlier values.
    EXPECT_EQ(nullptr, pond->GetEffect());
    CreateEffect();
    const std::vector<D3DXVECTOR4> after = EffectRegisters();
    // Every register is compared, so a value the pond fails to send again shows up even if this
    // test never set it.
    for (int i = 0; i < kRegisterCount; ++i)
        ExpectVector4Near(before[i], after[i], "register " + std::to_string(i));
    EXPECT_NEAR(0.3f, pond->GetBumpOffset(1).x, 1e-5f);
    EXPECT_NEAR(0.8f, pond->GetBumpOffset(1).y, 1e-5f);
    EXPECT_EQ(4u, pond->GetDepthBindingCount());
}

TEST_F(WaterfallPondEffectTest, TheOffsetsOfALongRunStayInsideOneTile)
{
    pond->SetBumpSpeed(1, 0.3f, -0.7f);
    pond->SetBumpSpeed(2, 0.5f, 0.5f);
    GetGlobalTimer()->SetElapsedTime(1000.25f);
    CreateEffect();
    const D3DXVECTOR2 offset = pond->GetBumpOffset(1);
    EXPECT_NEAR(0.075f, offset.x, 1e-3f);
    EXPECT_NEAR(0.825f, offset.y, 1e-3f);
    // A layer the effect does not declare does not move.
    EXPECT_EQ(0.0f, pond->GetBumpOffset(2).x);
    EXPECT_EQ(0.0f, pond->GetBumpOffset(2).y);
}

TEST_F(WaterfallPondEffectTest, TheLightCheckSwitchesTheHighlightOffWhenItCannotBeServed)
{
    ScenePack::Light message;
    message.mutable_object()->set_name("Sun");
    Light sun(message);
    sun.light.Position = D3DXVECTOR3(1, 2, 3);
    LightList empty, lit;
    lit.Add(&sun);

    // Both the declaration and the constant that refers to it must go, since a reference to an
    // undeclared parameter would not compile. If either text is absent from kWaterEffect, replace
    // throws and the test fails.
    std::string noLightEffect = kWaterEffect;
    const std::string declaration = "float4 LightPosition : LightPosition;";
    noLightEffect.replace(noLightEffect.find(declaration), declaration.size(), "");
    const std::string bound = "PixelShaderConstantF[7] = <LightPosition>;";
    noLightEffect.replace(noLightEffect.find(bound), bound.size(), "");

    struct Case
    {
        const char* what;
        LightList* lights;
        bool declaresLight;
        const char* message; // null: none
        bool staysOn;
    };
    const Case cases[] = {
        {"a light", &lit, true, nullptr, true},
        {"no light list", nullptr, true, "Error: WaterfallPond need to set light system.\n", false},
        {"an empty list", &empty, true,
         "Error: WaterfallPond effect needs to setup light parameters but scene (LightSystem) "
         "hasn't light sources.\n",
         false},
        {"an effect without light parameters", &lit, false, nullptr, false},
    };
    for (const Case& c : cases)
    {
        directory.Write("light.fx", c.declaresLight ? std::string(kWaterEffect) : noLightEffect);
        // The log keeps growing over the cases, so only the text after this mark belongs to the
        // current one.
        const size_t mark = NewLog().size();
        pond = std::make_unique<CWaterfallPond>();
        pond->m_camera = camera.get();
        pond->m_effectFileName = "light.fx";
        pond->m_useSpecularLight = true;
        pond->m_lightList = c.lights;
        CreateEffect();
        // The frame that found the fault still drew with both passes.
        EXPECT_EQ(2u, pond->GetEffect()->GetPassCount()) << c.what;
        EXPECT_EQ(c.staysOn, pond->m_useSpecularLight) << c.what;
        // A failed check clears the switch and asks for a new effect, which the next frame makes
        // with one pass instead of two.
        EXPECT_EQ(!c.staysOn, pond->m_needsCreate) << c.what;
        RenderFrame();
        ASSERT_NE(nullptr, pond->GetEffect()) << c.what;
        EXPECT_EQ(c.staysOn ? 2u : 1u, pond->GetEffect()->GetPassCount()) << c.what;
        const std::string log = NewLog().substr(mark);
        if (c.message)
        {
            EXPECT_NE(std::string::npos, log.find(c.message)) << c.what << log;
        }
        else
            EXPECT_EQ(std::string::npos, log.find("WaterfallPond")) << c.what << log;
        if (c.staysOn)
        {
            // The light's position has three components; the register carries 1 in w.
            ExpectVector4Near(D3DXVECTOR4(1, 2, 3, 1), EffectRegisters(1)[kRegisterLightPosition],
                              c.what);
        }
    }
}

TEST_F(WaterfallPondEffectTest, TheEffectGetsTheDepthTextureOnlyWhileThePassRuns)
{
    // Begin with flags 0 saves the device state and End restores it, so the texture has to be read
    // between BeginPass and EndPass.
    auto boundTexture = [&]()
    {
        IDirect3DBaseTexture9* texture = nullptr;
        UINT passes = 0;
        pond->GetEffect()->Begin(&passes, 0);
        pond->GetEffect()->BeginPass(0);
        device->GetTexture(0, &texture);
        pond->GetEffect()->EndPass();
        pond->GetEffect()->End();
        // GetTexture adds a reference, which is given back here; the returned pointer is only
        // compared, not used.
        if (texture)
            texture->Release();
        return texture;
    };
    CreateEffect();
    ASSERT_NE(nullptr, pond->GetDepthTarget().GetTexture());
    EXPECT_EQ(pond->GetDepthTarget().GetTexture(), boundTexture());

    // Without the depth effect the pass is off, and the effect gets no stale texture.
    EffectManager::DeleteInstance();
    directory.Write("waterdepth.xml", "<Effect><Name>NotWaterDepth</Name></Effect>");
    // Releasing the resources makes the next frame build them again, this time with a definition
    // file that holds only an effect of another name.
    pond->ReleaseDeviceResources();
    CreateEffect();
    EXPECT_FALSE(pond->m_useDepthTexture);
    EXPECT_EQ(nullptr, boundTexture());
}

TEST_F(WaterfallPondEffectTest, TheStencilStatesAreSetOnlyWhileTheStencilIsOn)
{
    CreateEffect();
    EXPECT_EQ(DWORD(D3DCMP_ALWAYS), cache->GetRenderState(D3DRS_STENCILFUNC));
    cache->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    RenderFrame();
    // With reference 1 and GREATER, a pixel passes only where the masked stencil value is 0, and
    // KEEP leaves that value unchanged.
    EXPECT_EQ(DWORD(D3DCMP_GREATER), cache->GetRenderState(D3DRS_STENCILFUNC));
    EXPECT_EQ(1u, cache->GetRenderState(D3DRS_STENCILREF));
    EXPECT_EQ(0xFFu, cache->GetRenderState(D3DRS_STENCILMASK));
    EXPECT_EQ(DWORD(D3DSTENCILOP_KEEP), cache->GetRenderState(D3DRS_STENCILPASS));
    cache->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

TEST_F(WaterfallPondEffectTest, ACompileErrorIsLoggedWithItsPlaceAndTheEffectStaysEmpty)
{
    directory.Write("broken.fx",
                    "float4 A : A;\ntechnique main { pass p0 { NoSuchState = 1; } }\n");
    pond->m_effectFileName = "broken.fx";
    RenderFrame();
    EXPECT_EQ(nullptr, pond->GetEffect());
    EXPECT_NE(std::string::npos, NewLog().find("FAILED to compile effect broken.fx (")) << NewLog();
    // The unknown state stands on the second line of the file written above, hence the 2.
    EXPECT_NE(std::string::npos, NewLog().find("broken.fx(2,")) << NewLog();
    EXPECT_FALSE(pond->GetLastError().empty());
    // Not tried again until something asks for it.
    EXPECT_FALSE(pond->m_needsCreate);
}
} // namespace

TEST_F(WaterfallPondTest, AnEffectFileThatCannotBeOpenedIsLoggedAndNothingIsDrawn)
{
    pond->m_effectFileName = "missing.fx";
    // Counted before the frame, so draws made earlier by the fixture do not matter.
    const uint64_t draws = cache->GetStatistics().drawCalls;
    RenderFrame();
    EXPECT_EQ(nullptr, pond->GetEffect());
    EXPECT_NE(std::string::npos, NewLog().find("FAILED to open effect file missing.fx\n"))
        << NewLog();
    EXPECT_EQ(draws, cache->GetStatistics().drawCalls);
}
