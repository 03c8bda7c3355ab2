// The shadow-volume controller: the volumes placed at marker objects, the objects they darken,
// the common light factor, and the frame's darkening step.
#pragma once

#include "RenderFeatures/ShadowVolume.h"
#include "RenderFeatures/ShadowedObject.h"

#include <memory>
#include <string>
#include <vector>

class Scene;

class CShadowVolumeController
{
public:
    CShadowVolumeController() = default;
    virtual ~CShadowVolumeController() = default;
    CShadowVolumeController(const CShadowVolumeController&) = delete;
    CShadowVolumeController& operator=(const CShadowVolumeController&) = delete;

    // A sphere for every geometry object whose whole name matches, in name order; nothing
    // without a scene.
    void AddSphericalShadowVolumes(Scene* scene, const std::string& nameRegex);
    // Every matching geometry object that has a mesh, tested at its own position and keeping
    // the materials it has.
    void AddShadowedObjects(Scene* scene, const std::string& nameRegex);
    // prefix + ".LightFactor" for the common light factor (unless each volume has its own),
    // then the volumes' keys.
    void BindTuning(TuningControl& tuning, const std::string& prefix);
    // Once a frame, after the tree update: each shadowed object takes the smallest light factor
    // of the volumes round its position, every frame anew, darkened or not.
    void ApplyDarkening();

    void DeleteShadowedObjects() { m_ShadowedObjects.clear(); }
    void DeleteShadowVolumes() { m_Volumes.clear(); }

    // Takes effect for the volumes added afterwards.
    void SetPerVolumeLightFactor(bool flag) { m_bPerVolumeLightFactor = flag; }
    float GetLightFactor() const { return m_LightFactor; }
    const std::vector<std::unique_ptr<CShadowVolume>>& GetVolumes() const { return m_Volumes; }
    const std::vector<std::unique_ptr<CShadowedObject>>& GetShadowedObjects() const
    {
        return m_ShadowedObjects;
    }

private:
    // Declared first, so destroyed after the shadowed objects.
    std::vector<std::unique_ptr<CShadowVolume>> m_Volumes;
    std::vector<std::unique_ptr<CShadowedObject>> m_ShadowedObjects;
    bool m_bPerVolumeLightFactor = false;
    float m_LightFactor = 0.0f;
    TuningLinkOwner m_TuningLinks;
};
