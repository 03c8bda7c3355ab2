// The shadow volumes: regions that darken the shadowed objects whose positions lie inside them,
// by how deep they lie -- the base type and the sphere around a marker object.
#pragma once

#include "Utils/TuningControl.h"

#include <d3dx9math.h>

#include <string>

class Object;

class CShadowVolume
{
public:
    explicit CShadowVolume(bool ownLightFactor) : m_bOwnLightFactor(ownLightFactor) {}
    virtual ~CShadowVolume() = default;
    CShadowVolume(const CShadowVolume&) = delete;
    CShadowVolume& operator=(const CShadowVolume&) = delete;

    // From a world position to the volume; the largest float when the volume lies nowhere.
    virtual float GetDistance(const D3DXVECTOR3& position) const = 0;
    virtual void BindTuning(TuningControl& tuning, const std::string& prefix) = 0;

    // How much of its light a position keeps: 1 at the start distance and beyond, falling
    // linearly to the volume's own light factor (when it has one) at the end distance.
    float GetLightFactor(const D3DXVECTOR3& position) const;

    float GetDarkeningStart() const { return m_DarkeningStart; }
    float GetDarkeningEnd() const { return m_DarkeningEnd; }
    bool HasOwnLightFactor() const { return m_bOwnLightFactor; }
    float GetOwnLightFactor() const { return m_LightFactor; }

protected:
    float m_DarkeningStart = 1.0f;
    float m_DarkeningEnd = 0.0f;
    bool m_bOwnLightFactor;
    float m_LightFactor = 0.0f;
    TuningLinkOwner m_TuningLinks;
};

// A sphere round a marker object's world position, shifted by a tunable displacement. The
// marker is not owned and must outlive the volume.
class CSphericalShadowVolume : public CShadowVolume
{
public:
    CSphericalShadowVolume(Object* object, bool ownLightFactor);

    float GetDistance(const D3DXVECTOR3& position) const override;
    // Under prefix + "." + the marker's name + ".": "DarkeningStart" (2 when the tree lacks it),
    // "DarkeningEnd" (1), "Displacement.x", ".y", ".z" and, with a light factor of its own,
    // "LightFactor". The two distances are kept as active lines of a saved tuning text.
    void BindTuning(TuningControl& tuning, const std::string& prefix) override;

    Object* GetObject() const { return m_pObject; }
    const D3DXVECTOR3& GetDisplacement() const { return m_Displacement; }
    D3DXVECTOR3 GetCentre() const;

private:
    Object* m_pObject;
    D3DXVECTOR3 m_Displacement = D3DXVECTOR3(0, 0, 0);
};
