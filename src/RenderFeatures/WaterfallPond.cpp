// CWaterfallPond: the water effect -- its creation from the effect file with the define list,
// the parameters found by semantic, the values sent to them, the light check and the frame.
#include "RenderFeatures/WaterfallPond.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <cmath>

// Indexed by Param, so the order here must match that enum. The front entries must also follow the
// order of PondTexture, because a texture slot is cast straight to a Param.
const char* const CWaterfallPond::kSemantics[kParamCount] = {
    "TextureDiffuse",
    "TextureBump",
    "TextureBump1",
    "TextureBump2",
    "TextureSpecular",
    "TextureEnvironment",
    "TextureReflection",
    "TextureRefraction",
    "TextureDepth",
    "MatrixWorld",
    "MatrixWorldView",
    "MatrixWorldViewProjection",
    "BumpTexCoordDispl1",
    "BumpTexCoordDispl2",
    "BumpTexCoordDispl3",
    "BumpTexCoordTile",
    "BumpCorrection",
    "RefractExpansionVertex",
    "RefractDisplVertex",
    "RefractIntensityPixel",
    "RefractDepth",
    "RefractFogColor",
    "RefractShadeColor",
    "RefractAttenuation",
    "ReflectIntensityVertex",
    "ReflectIntensityPixel",
    "ReflectShadeColor",
    "ProjectionScale",
    "ProjectionShift",
    "FresnelPow",
    "BumpAttenuationMin",
    "BumpAttenuationMax",
    "EyePosition",
    "FogDensity",
    "FogDensity2",
    "FogColor",
    "LightPosition",
    "LightColor",
    "SpecularPower",
    "SpecularLevel",
    "SpecularIntensityPixel",
    "ReflectionContrast",
    "ReflectionBrightness",
    "PlanarVsCubemapFactor",
};

namespace
{
D3DXVECTOR4 ColorVector(float r, float g, float b)
{
    return D3DXVECTOR4(r, g, b, 1.0f);
}

// The offsets only ever feed tiled, wrapping texture coordinates, so their whole part is
// dropped to keep the precision of a long run.
float Wrap(float value)
{
    // The floor, unlike a cut towards zero, also brings negative offsets into the range from 0 to
    // 1: 1.25 becomes 0.25 and -0.25 becomes 0.75. A layer may therefore scroll in either
    // direction.
    return value - std::floor(value);
}
} // namespace

CWaterfallPond::CWaterfallPond()
{
    D3DXMatrixIdentity(&m_World);
    m_WorldView = m_ViewProjection = m_ProjectionScaling = m_ProjectionTranslation = m_World;
}

CWaterfallPond::~CWaterfallPond() = default;

// ---- values sent to the effect

void CWaterfallPond::SendFloat(Param param, float value)
{
    // The value is dropped while there is no effect or when the effect doesn't declare the
    // semantic. Nothing is lost for the setters, since they keep their values in members that
    // SendSettings sends after the next compile.
    if (m_pEffect && m_Handles[param])
        m_pEffect->SetFloat(m_Handles[param], value);
}

void CWaterfallPond::SendVector(Param param, const D3DXVECTOR4& value)
{
    if (m_pEffect && m_Handles[param])
        m_pEffect->SetVector(m_Handles[param], value);
}

void CWaterfallPond::SendTexture(Param param, IDirect3DBaseTexture9* texture)
{
    if (m_pEffect && m_Handles[param])
        m_pEffect->SetTexture(m_Handles[param], texture);
}

// With the depth pass off the target is never drawn again, so the effect gets no texture
// rather than a stale one.
void CWaterfallPond::SendDepthTexture()
{
    if (m_pEffect && m_Handles[kTextureDepth])
        SendTexture(kTextureDepth, m_useDepthTexture ? m_DepthTarget.GetTexture() : nullptr);
}

void CWaterfallPond::SendSettings()
{
    // A freshly compiled effect knows none of the values set before, so the whole set is sent
    // again. A new setting needs a line here as well as in its setter, or it is lost at the next
    // compile.
    SendFloat(kBumpTexCoordTile, m_BumpTile);
    // The third component, 0.5, is repeated in SetBumpCorrection; the two places must agree.
    SendVector(kBumpCorrection, D3DXVECTOR4(m_BumpCorrection.x, m_BumpCorrection.y, 0.5f, 0));
    SendFloat(kRefractExpansionVertex, 0);
    SendFloat(kRefractDisplVertex, 0);
    SendFloat(kRefractIntensityPixel, m_RefractIntensity);
    SendFloat(kRefractDepth, 0);
    SendVector(kRefractFogColor, m_RefractFogColor);
    SendVector(kRefractShadeColor, m_RefractShadeColor);
    SendFloat(kRefractAttenuation, m_RefractAttenuation);
    SendFloat(kReflectIntensityVertex, 0);
    SendFloat(kReflectIntensityPixel, m_ReflectIntensity);
    SendVector(kReflectShadeColor, m_ReflectShadeColor);
    // Sent through the setters because the effect gets converted values, not the stored ones.
    // Storing the same numbers again changes nothing.
    SetProjectionScale(m_ProjectionScale.x, m_ProjectionScale.y, m_ProjectionScale.z,
                       m_ProjectionScale.w);
    SetProjectionShift(m_ProjectionShift.x, m_ProjectionShift.y);
    SendFloat(kFresnelPow, m_FresnelPow);
    SendFloat(kBumpAttenuationMin, m_BumpAttenuationMin);
    SendFloat(kBumpAttenuationMax, m_BumpAttenuationMax);
    // The water has no fog of its own: density 0, so its square is 0 too.
    SendFloat(kFogDensity, 0);
    SendFloat(kFogDensity2, 0);
    SendVector(kFogColor, D3DXVECTOR4(0, 0, 0, 0));
    SendFloat(kSpecularPower, m_SpecularPower);
    SendFloat(kSpecularLevel, m_SpecularLevel);
    SendFloat(kSpecularIntensityPixel, m_SpecularIntensity);
    SendFloat(kReflectionBrightness, m_ReflectionBrightness);
    SendFloat(kReflectionContrast, m_ReflectionContrast);
    SendFloat(kPlanarVsCubemapFactor, m_PlanarVsCubemapFactor);
}

// ---- inputs and setters

void CWaterfallPond::SetInputTexture(PondTexture slot, IDirect3DBaseTexture9* texture)
{
    // Kept so that GetEffectParameters can send the texture again after a compile. The slot
    // indexes the array unchecked and must be below PondTexture::Count.
    m_InputTextures[static_cast<int>(slot)] = texture;
    SendTexture(static_cast<Param>(slot), texture);
}

void CWaterfallPond::SetProjectionScale(float x, float y, float z, float w)
{
    // The member keeps the values as given, since Render builds the depth pass's scaling from
    // them. The effect gets x and y halved and 1 for the rest: (2, 1, 3, 4) is sent as (1, 0.5, 1,
    // 1).
    m_ProjectionScale = D3DXVECTOR4(x, y, z, w);
    SendVector(kProjectionScale, D3DXVECTOR4(x * 0.5f, y * 0.5f, 1.0f, 1.0f));
}

void CWaterfallPond::SetProjectionShift(float x, float y)
{
    // Stored as given but sent with y negated: (0.1, 0.2) goes out as (0.1, -0.2). Render negates
    // y in the same way for the depth pass, so the two signs must change together.
    m_ProjectionShift = D3DXVECTOR4(x, y, 0, 0);
    SendVector(kProjectionShift, D3DXVECTOR4(x, -y, 0, 0));
}

void CWaterfallPond::SetBumpSpeed(int layer, float x, float y)
{
    // Layers are numbered from 1 to 3, and other numbers are ignored. Nothing is sent here:
    // UpdateEffectParameters turns the speed into an offset every frame.
    if (layer >= 1 && layer <= 3)
        m_BumpSpeeds[layer - 1] = D3DXVECTOR2(x, y);
}

// Like the setters below, stores the value and then sends it, so a value set before the effect
// exists still arrives once it is compiled.
void CWaterfallPond::SetBumpTile(float tile)
{
    m_BumpTile = tile;
    SendFloat(kBumpTexCoordTile, tile);
}

void CWaterfallPond::SetBumpCorrection(float x, float y)
{
    m_BumpCorrection = D3DXVECTOR2(x, y);
    SendVector(kBumpCorrection, D3DXVECTOR4(x, y, 0.5f, 0));
}

void CWaterfallPond::SetBumpAttenuationMin(float value)
{
    m_BumpAttenuationMin = value;
    SendFloat(kBumpAttenuationMin, value);
}

void CWaterfallPond::SetBumpAttenuationMax(float value)
{
    m_BumpAttenuationMax = value;
    SendFloat(kBumpAttenuationMax, value);
}

void CWaterfallPond::SetRefractIntensity(float value)
{
    m_RefractIntensity = value;
    SendFloat(kRefractIntensityPixel, value);
}

void CWaterfallPond::SetRefractAttenuation(float value)
{
    m_RefractAttenuation = value;
    SendFloat(kRefractAttenuation, value);
}

void CWaterfallPond::SetRefractFogColor(float r, float g, float b)
{
    // The stored colour has its fourth component fixed at 1, so that SendSettings can send the
    // member unchanged.
    m_RefractFogColor = ColorVector(r, g, b);
    SendVector(kRefractFogColor, m_RefractFogColor);
}

void CWaterfallPond::SetRefractShadeColor(float r, float g, float b)
{
    m_RefractShadeColor = ColorVector(r, g, b);
    SendVector(kRefractShadeColor, m_RefractShadeColor);
}

void CWaterfallPond::SetReflectIntensity(float value)
{
    m_ReflectIntensity = value;
    SendFloat(kReflectIntensityPixel, value);
}

void CWaterfallPond::SetReflectShadeColor(float r, float g, float b)
{
    m_ReflectShadeColor = ColorVector(r, g, b);
    SendVector(kReflectShadeColor, m_ReflectShadeColor);
}

void CWaterfallPond::SetFresnelPow(float value)
{
    m_FresnelPow = value;
    SendFloat(kFresnelPow, value);
}

void CWaterfallPond::SetReflectionContrast(float value)
{
    m_ReflectionContrast = value;
    SendFloat(kReflectionContrast, value);
}

void CWaterfallPond::SetReflectionBrightness(float value)
{
    m_ReflectionBrightness = value;
    SendFloat(kReflectionBrightness, value);
}

void CWaterfallPond::SetPlanarVsCubemapFactor(float value)
{
    m_PlanarVsCubemapFactor = value;
    SendFloat(kPlanarVsCubemapFactor, value);
}

void CWaterfallPond::SetSpecularPower(float value)
{
    m_SpecularPower = value;
    SendFloat(kSpecularPower, value);
}

void CWaterfallPond::SetSpecularLevel(float value)
{
    m_SpecularLevel = value;
    SendFloat(kSpecularLevel, value);
}

void CWaterfallPond::SetSpecularIntensity(float value)
{
    m_SpecularIntensity = value;
    SendFloat(kSpecularIntensityPixel, value);
}

// ---- creation

void CWaterfallPond::CreateResources()
{
    // The depth target is kept if it already exists, and the depth effect is asked for only when
    // there is a target to draw into.
    if (!m_DepthTarget.IsCreated())
        CreateDepthTarget();
    if (m_DepthTarget.IsCreated())
        GetWaterDepthEffect();
    if (!m_strSettingsPrefix.empty() && m_pTuning)
        BindSettings(m_strSettingsPrefix, *m_pTuning);
    // Cleared before the compile and not set again when that fails, so a broken effect file is not
    // compiled anew every frame. It is tried again once something else raises the flag, such as
    // ReleaseDeviceResources.
    m_needsCreate = false;
    CreateEffect();
}

HRESULT CWaterfallPond::CreateEffect()
{
    // The handles belong to the effect that is going, so they are cleared with it. If anything
    // below fails, the pond is left without an effect and the send functions do nothing.
    m_pEffect.reset();
    for (FxHandle& handle : m_Handles)
        handle = nullptr;

    // The three switches are compiled into the effect, so changing one has no effect on its
    // shaders until the next compile.
    std::vector<FxEffect::Define> defines;
    if (m_useSpecularTexture)
        defines.push_back({"USE_SPECULAR_PLANAR_TEXTURE", ""});
    if (m_useSpecularLight)
        defines.push_back({"USE_SPECULAR_LIGHTSOURCE", ""});
    if (m_useRefraction)
        defines.push_back({"USE_REFRACTION_TEXTURE", ""});

    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(m_effectFileName.c_str());
    if (!file)
    {
        g_Log.Failed("to open effect file %s\n", m_effectFileName.c_str());
        return E_FAIL;
    }
    std::vector<char> text(file->GetSize());
    if (!text.empty())
        file->Read(text.data(), static_cast<int32_t>(text.size()));
    // The text is in memory by now, so the file is closed before the compile and the returns below
    // need not care about it.
    storage.Close(file);

    std::string messages;
    const HRESULT hr = FxEffect::Create(DeviceStateCache::Instance()->GetDevice(), m_effectFileName,
                                        text.data(), text.size(), defines, &m_pEffect, &messages);
    if (FAILED(hr))
    {
        // Keeps the rule that an effect is held only after a successful compile, which the rest of
        // the class relies on when it tests the pointer.
        m_pEffect.reset();
        if (!messages.empty())
            m_strLastError = messages;
        g_Log.Failed("to compile effect %s (%s): %s\n", m_effectFileName.c_str(), DXErrorName(hr),
                     m_strLastError.c_str());
        return hr;
    }
    m_strLastError.clear();
    GetEffectParameters();
    return hr;
}

void CWaterfallPond::GetEffectParameters()
{
    // Looks up every semantic once; a parameter that the effect doesn't declare leaves a null
    // handle, which the send functions skip. The handles must be found before anything is sent, so
    // the textures and settings come after this loop.
    for (int param = 0; param < kParamCount; ++param)
    {
        // The handle stays null from CreateEffect, so a specular texture that was set is kept but
        // not sent while the switch is off.
        if (param == kTextureSpecular && !m_useSpecularTexture)
            continue;
        m_Handles[param] = m_pEffect->GetParameterBySemantic(kSemantics[param]);
    }
    // A slot is set whenever the effect declares it, an empty one included.
    for (int slot = 0; slot < static_cast<int>(PondTexture::Count); ++slot)
        SendTexture(static_cast<Param>(slot), m_InputTextures[slot]);
    SendDepthTexture();
    SendSettings();
}

// ---- the frame

void CWaterfallPond::UpdateEffectParameters()
{
    if (!m_pEffect)
        return;
    if (m_Handles[kMatrixWorld])
        m_pEffect->SetMatrix(m_Handles[kMatrixWorld], m_World);
    if (m_Handles[kMatrixWorldView])
        m_pEffect->SetMatrix(m_Handles[kMatrixWorldView], m_WorldView);
    // The product of view and projection serves as the full matrix only because Render holds the
    // world matrix at identity.
    if (m_Handles[kMatrixWorldViewProjection])
        m_pEffect->SetMatrix(m_Handles[kMatrixWorldViewProjection], m_ViewProjection);
    SendDepthTexture();

    // Read once for the frame, so that all three layers move by the same time.
    const float elapsed = m_Timer.GetElapsedTime();
    for (int layer = 0; layer < 3; ++layer)
    {
        // Relies on the three displacement entries standing next to each other in Param.
        const Param param = static_cast<Param>(kBumpTexCoordDispl1 + layer);
        if (!m_Handles[param])
            continue;
        D3DXVECTOR2& offset = m_BumpOffsets[layer];
        // The speed is in texture units per second. From 0.9, a speed of 0.5 over 0.4 seconds
        // gives 1.1, which is stored as 0.1. A layer that the effect doesn't declare is skipped
        // above, so its offset stands still.
        offset.x = Wrap(offset.x + elapsed * m_BumpSpeeds[layer].x);
        offset.y = Wrap(offset.y + elapsed * m_BumpSpeeds[layer].y);
        SendVector(param, D3DXVECTOR4(offset.x, offset.y, 0, 0));
    }

    if (m_camera)
    {
        const float* eye = m_camera->GetPosition();
        SendVector(kEyePosition, D3DXVECTOR4(eye[0], eye[1], eye[2], 0));
    }
    // The check may ask for a new compile, but the current effect stays in use for this frame,
    // because the flag is read only at the start of Render.
    if (m_useSpecularLight)
        CheckLight();
}

// A failed check switches the highlight off for good; the next frame compiles without it.
void CWaterfallPond::CheckLight()
{
    const bool wantsLight = m_Handles[kLightPosition] || m_Handles[kLightColor];
    if (m_lightList && !m_lightList->GetLights().empty())
    {
        // Only the first light of the list counts, and its specular colour is used rather than the
        // diffuse one.
        const D3DLIGHT9& light = m_lightList->GetLights().front()->light;
        SendVector(kLightPosition,
                   D3DXVECTOR4(light.Position.x, light.Position.y, light.Position.z, 1.0f));
        SendVector(kLightColor, D3DXVECTOR4(light.Specular.r, light.Specular.g, light.Specular.b,
                                            light.Specular.a));
    }
    else if (m_lightList && wantsLight)
    {
        // A list without lights matters only when the effect declares a light parameter; otherwise
        // the last test below switches the highlight off without a message.
        g_Log.Error("WaterfallPond effect needs to setup light parameters but scene (LightSystem) "
                    "hasn't light sources.\n");
        m_useSpecularLight = false;
        m_needsCreate = true;
    }
    else if (!m_lightList)
    {
        g_Log.Error("WaterfallPond need to set light system.\n");
        m_useSpecularLight = false;
        m_needsCreate = true;
    }
    // The effect declares neither light parameter, so the light has nowhere to go, and the define
    // is dropped at the next compile even if the scene has lights.
    if (!wantsLight)
    {
        m_useSpecularLight = false;
        m_needsCreate = true;
    }
}

void CWaterfallPond::Render()
{
    // Creation waits for the first frame that needs it: after a device release or after the light
    // check has changed the defines.
    if (m_needsCreate)
        CreateResources();
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    if (!device)
        return;
    device->SetTransform(D3DTS_WORLD, &m_World);

    // Used for the depth pass only. The shift is applied before the scale: a projected x of 0.5
    // with a shift of 0.1 and a scale of 2 ends at 1.2.
    D3DXMatrixScaling(&m_ProjectionScaling, m_ProjectionScale.x, m_ProjectionScale.y,
                      m_ProjectionScale.z);
    D3DXMatrixTranslation(&m_ProjectionTranslation, m_ProjectionShift.x, -m_ProjectionShift.y, 0);

    // Without a camera the frame draws with the view and projection in force.
    D3DXMATRIX view = cache.GetTransform(D3DTS_VIEW);
    D3DXMATRIX projection = cache.GetTransform(D3DTS_PROJECTION);
    if (m_camera)
    {
        view = m_camera->view;
        projection = m_camera->projection;
    }
    // The surface's vertices were moved to world space when it was built, so any other world
    // matrix would transform them twice.
    D3DXMatrixIdentity(&m_World);
    m_WorldView = m_World * view;
    m_ViewProjection = view * projection;
    if (m_camera)
        m_camera->Apply();

    // The depth texture covers the window of the screen the effect samples it in.
    m_ViewProjection = view * projection * m_ProjectionTranslation * m_ProjectionScaling;
    RenderDepthTexture();
    // The shifted and scaled matrix was meant for the depth pass alone. The plain product must be
    // back before UpdateEffectParameters sends it, or the water itself would be drawn shifted and
    // scaled.
    m_ViewProjection = view * projection;

    UpdateEffectParameters();
    if (!m_pEffect)
        return;

    // Where the stencil is in use the water stays off the pixels marked in it.
    if (cache.GetRenderState(D3DRS_STENCILENABLE))
    {
        // The test passes where the reference is greater than the stored value. With a reference
        // of 1 and the full mask, a pixel holding 0 is drawn (1 > 0) and one holding 1 or more is
        // not. Keeping the value on a pass leaves the marks for later draws.
        cache.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
        cache.SetRenderState(D3DRS_STENCILREF, 1);
        cache.SetRenderState(D3DRS_STENCILMASK, 0xFF);
        cache.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    }
    UINT passes = 0;
    m_pEffect->Begin(&passes, 0);
    for (UINT pass = 0; pass < passes; ++pass)
    {
        // The vertex format and the null shader go before BeginPass, so that a vertex shader set
        // by the pass stays in force. In the other order the null would remove it.
        device->SetFVF(m_SurfaceMesh.GetFVF());
        device->SetVertexShader(nullptr);
        m_pEffect->BeginPass(pass);
        m_SurfaceMesh.Draw();
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

// Drops the effect with its handles and has the next Render compile it again. The settings and
// input textures stay in members, so they reach the new effect without being set again.
void CWaterfallPond::ReleaseDeviceResources()
{
    m_pEffect.reset();
    for (FxHandle& handle : m_Handles)
        handle = nullptr;
    m_needsCreate = true;
}
