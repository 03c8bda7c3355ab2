// The shadow-volume controller's set-up from the scene's markers and its darkening step.
#include "RenderFeatures/ShadowVolumeController.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <algorithm>

// Finds scene objects by name pattern, makes spheres from some and darkened objects from others,
// and gives each darkened object one light factor per ApplyDarkening call. The order of set-up
// matters: BindTuning walks the volumes present at that moment, so they have to be added before
// it, and the per-volume flag has to be settled before either, because it is read when a sphere is
// made, when keys are bound and in each darkening.
void CShadowVolumeController::AddSphericalShadowVolumes(Scene* scene, const std::string& nameRegex)
{
    if (!scene)
        return;
    for (Object* object : scene->FindObjects(nameRegex))
        m_Volumes.emplace_back(new CSphericalShadowVolume(object, m_bPerVolumeLightFactor));
}

void CShadowVolumeController::AddShadowedObjects(Scene* scene, const std::string& nameRegex)
{
    if (!scene)
        return;
    for (GeomObject* object : scene->FindGeomObjects(nameRegex))
        if (object->GetNumMeshes() > 0)
            m_ShadowedObjects.emplace_back(new CShadowedObject(object, object, scene, false));
}

void CShadowVolumeController::BindTuning(TuningControl& tuning, const std::string& prefix)
{
    if (!m_bPerVolumeLightFactor)
        tuning.AddParameterLink(
            prefix + ".LightFactor", [this](float factor) { m_LightFactor = factor; },
            m_TuningLinks.Tag(tuning));
    for (const std::unique_ptr<CShadowVolume>& volume : m_Volumes)
        volume->BindTuning(tuning, prefix);
}

void CShadowVolumeController::ApplyDarkening()
{
    for (const std::unique_ptr<CShadowedObject>& shadowed : m_ShadowedObjects)
    {
        const float* world = shadowed->GetPositionObject()->GetWorldPosition();
        const D3DXVECTOR3 position(world[0], world[1], world[2]);
        float factor = 1.0f;
        for (const std::unique_ptr<CShadowVolume>& volume : m_Volumes)
        {
            float k = volume->GetLightFactor(position);
            // The common factor is the floor of the fall-off: k = 0.25 with a common factor of 0.4
            // gives 0.75 * 0.4 + 0.25 = 0.55.
            if (!m_bPerVolumeLightFactor)
                k = (1.0f - k) * m_LightFactor + k;
            // Overlapping volumes do not multiply: 0.6 and 0.5 leave 0.5, not 0.3.
            factor = std::min(k, factor);
        }
        shadowed->ApplyLightFactor(factor);
    }
}
