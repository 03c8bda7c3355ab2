// CopperGlen: the road tunnels -- the shadow volumes that darken the car clones driving through
// them, set up from the main scene's markers and run after each tree update, and the batch list
// drawn after the scene's objects.
#include "city/CopperGlen.h"

#include "Scene/Scene.h"

namespace
{
const char* const kVolumeMarkers = "Tunnel_shadow_car.*";
const char* const kCarClones = ".*CarClone.*";
const char* const kShadowVolumeTuning = "ShadowVolumes.Cars";
} // namespace

// A city without tunnels or cars has no volumes or no clones: the darkening then leaves every
// colour as it is.
void CopperGlen::InitTunnelShadows()
{
    m_ShadowVolumeController.AddSphericalShadowVolumes(m_pMainScene, kVolumeMarkers);
    m_ShadowVolumeController.AddShadowedObjects(m_pMainScene, kCarClones);
    m_ShadowVolumeController.BindTuning(GetTuningControl(), kShadowVolumeTuning);
}

void CopperGlen::UpdateTunnelDarkening()
{
    m_ShadowVolumeController.ApplyDarkening();
}

void CopperGlen::RenderBatches()
{
    m_BatchList.Render();
}
