// CWaterfallPond: stand-in until the pond lands; it keeps its values and draws nothing.
#include "RenderFeatures/WaterfallPond.h"

CWaterfallPond::CWaterfallPond()
{
    D3DXMatrixIdentity(&m_World);
    m_WorldView = m_ViewProjection = m_ProjectionScaling = m_ProjectionTranslation = m_World;
}

CWaterfallPond::~CWaterfallPond() = default;

void CWaterfallPond::BindSettings(const std::string& prefix, TuningControl& tuning)
{
    m_strSettingsPrefix = prefix;
    m_pTuning = &tuning;
}

HRESULT CWaterfallPond::CreateDepthTarget()
{
    return E_FAIL;
}
void CWaterfallPond::UpdateClipPlane() {}
void CWaterfallPond::AddDepthObject(GeomObject* object)
{
    m_DepthObjects.push_back(object);
}
void CWaterfallPond::SetInputTexture(PondTexture slot, IDirect3DBaseTexture9* texture)
{
    m_InputTextures[static_cast<int>(slot)] = texture;
}
void CWaterfallPond::SetProjectionScale(float x, float y, float z, float w)
{
    m_ProjectionScale = D3DXVECTOR4(x, y, z, w);
}
void CWaterfallPond::SetProjectionShift(float x, float y)
{
    m_ProjectionShift = D3DXVECTOR4(x, y, 0, 0);
}
void CWaterfallPond::SetBumpSpeed(int layer, float x, float y)
{
    m_BumpSpeeds[layer - 1] = D3DXVECTOR2(x, y);
}
void CWaterfallPond::SetBumpTile(float tile)
{
    m_BumpTile = tile;
}
void CWaterfallPond::SetBumpCorrection(float x, float y)
{
    m_BumpCorrection = D3DXVECTOR2(x, y);
}
void CWaterfallPond::SetBumpAttenuationMin(float value)
{
    m_BumpAttenuationMin = value;
}
void CWaterfallPond::SetBumpAttenuationMax(float value)
{
    m_BumpAttenuationMax = value;
}
void CWaterfallPond::SetRefractIntensity(float value)
{
    m_RefractIntensity = value;
}
void CWaterfallPond::SetRefractAttenuation(float value)
{
    m_RefractAttenuation = value;
}
void CWaterfallPond::SetRefractFogColor(float r, float g, float b)
{
    m_RefractFogColor = D3DXVECTOR4(r, g, b, 1);
}
void CWaterfallPond::SetRefractShadeColor(float r, float g, float b)
{
    m_RefractShadeColor = D3DXVECTOR4(r, g, b, 1);
}
void CWaterfallPond::SetReflectIntensity(float value)
{
    m_ReflectIntensity = value;
}
void CWaterfallPond::SetReflectShadeColor(float r, float g, float b)
{
    m_ReflectShadeColor = D3DXVECTOR4(r, g, b, 1);
}
void CWaterfallPond::SetFresnelPow(float value)
{
    m_FresnelPow = value;
}
void CWaterfallPond::SetReflectionContrast(float value)
{
    m_ReflectionContrast = value;
}
void CWaterfallPond::SetReflectionBrightness(float value)
{
    m_ReflectionBrightness = value;
}
void CWaterfallPond::SetPlanarVsCubemapFactor(float value)
{
    m_PlanarVsCubemapFactor = value;
}
void CWaterfallPond::SetSpecularPower(float value)
{
    m_SpecularPower = value;
}
void CWaterfallPond::SetSpecularLevel(float value)
{
    m_SpecularLevel = value;
}
void CWaterfallPond::SetSpecularIntensity(float value)
{
    m_SpecularIntensity = value;
}
void CWaterfallPond::SetDepthFactor(float value)
{
    m_depthFactor = value;
}
void CWaterfallPond::SetClipPlaneShift(float value)
{
    m_clipPlaneShift = value;
}
void CWaterfallPond::Render() {}
void CWaterfallPond::ReleaseDeviceResources()
{
    m_pEffect.reset();
    m_needsCreate = true;
}
void CWaterfallPond::OnEffectUpdate(const std::weak_ptr<Effect>&) {}
void CWaterfallPond::CreateResources() {}
HRESULT CWaterfallPond::CreateEffect()
{
    return E_NOTIMPL;
}
void CWaterfallPond::GetEffectParameters() {}
void CWaterfallPond::UpdateEffectParameters() {}
void CWaterfallPond::CheckLight() {}
void CWaterfallPond::GetWaterDepthEffect() {}
void CWaterfallPond::BindDepthEffectVariables() {}
void CWaterfallPond::ApplyDepthEffectBindings() {}
void CWaterfallPond::RenderDepthTexture() {}
