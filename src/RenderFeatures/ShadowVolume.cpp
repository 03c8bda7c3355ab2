// The shadow volumes' light factor at a position and the spherical volume's tuning.
#include "RenderFeatures/ShadowVolume.h"

#include "Scene/Object.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cfloat>

float CShadowVolume::GetLightFactor(const D3DXVECTOR3& position) const
{
    float k = (GetDistance(position) - m_DarkeningEnd) / (m_DarkeningStart - m_DarkeningEnd);
    // Equal distances divide by zero: exactly at them the ratio is not a number and darkens
    // fully, as nearer positions do.
    if (!(k > 0.0f))
        k = 0.0f;
    k = std::min(k, 1.0f);
    if (m_bOwnLightFactor)
        k = (1.0f - k) * m_LightFactor + k;
    return k;
}

CSphericalShadowVolume::CSphericalShadowVolume(Object* object, bool ownLightFactor)
    : CShadowVolume(ownLightFactor), m_pObject(object)
{
}

D3DXVECTOR3 CSphericalShadowVolume::GetCentre() const
{
    const float* base = m_pObject->GetWorldPosition();
    return D3DXVECTOR3(base[0], base[1], base[2]) + m_Displacement;
}

float CSphericalShadowVolume::GetDistance(const D3DXVECTOR3& position) const
{
    if (!m_pObject)
        return FLT_MAX;
    const D3DXVECTOR3 offset = position - GetCentre();
    return D3DXVec3Length(&offset);
}

void CSphericalShadowVolume::BindTuning(TuningControl& tuning, const std::string& prefix)
{
    if (!m_pObject)
        return;
    const std::string base = FormatString("%s.%s.", prefix.c_str(), m_pObject->name.c_str());
    const std::string displacement = FormatString("%sDisplacement.", base.c_str());
    const void* owner = m_TuningLinks.Tag(tuning);
    // Reading a value also clears its commented-out mark.
    tuning.GetValue(base + "DarkeningStart", 2.0f);
    tuning.GetValue(base + "DarkeningEnd", 1.0f);
    tuning.AddParameterLink(
        displacement + "x", displacement + "y", displacement + "z",
        [this](float x, float y, float z) { m_Displacement = D3DXVECTOR3(x, y, z); }, owner);
    tuning.AddParameterLink(
        base + "DarkeningStart", base + "DarkeningEnd",
        [this](float start, float end)
        {
            m_DarkeningStart = start;
            m_DarkeningEnd = end;
        },
        owner);
    if (m_bOwnLightFactor)
        tuning.AddParameterLink(
            base + "LightFactor", [this](float factor) { m_LightFactor = factor; }, owner);
}
