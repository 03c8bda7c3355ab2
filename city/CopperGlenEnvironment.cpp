// CopperGlen: the city drawn into a dynamic environment view, and what the city redoes when
// effects are reloaded.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <cstring>

namespace
{
// The city's effects carry the material set's name before their own.
const char* const kEffectSetPrefix = "CG.";
const char* const kWaterfallEffects = "Waterfall";
const char* const kBumpLightEnvironmentEffect = "BasicDiffuseBumpLightEnvironment2.0";

std::string WithoutSetPrefix(const std::string& name)
{
    const size_t length = std::strlen(kEffectSetPrefix);
    return name.compare(0, length, kEffectSetPrefix) == 0 ? name.substr(length) : name;
}
} // namespace

// The environment map has set the view's transforms and target: a camera made from them sees
// the sky, the ground and the scene from the view's place.
void CopperGlen::RenderDynamicEnvironment()
{
    Camera* previous = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!previous)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    CSimpleCamera camera(*previous);
    camera.projection = cache.GetTransform(D3DTS_PROJECTION);
    camera.view = cache.GetTransform(D3DTS_VIEW);
    camera.storedView = camera.view;
    // The eye is where the inverse view takes the origin: for a turned view that is not the
    // view's negated translation.
    D3DXMATRIX eye;
    if (D3DXMatrixInverse(&eye, nullptr, &camera.view))
    {
        camera.position[0] = eye._41;
        camera.position[1] = eye._42;
        camera.position[2] = eye._43;
    }
    m_pMainScene->SetCurrentCamera(&camera);

    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache.SetRenderState(D3DRS_FOGDENSITY, FloatStateValue(0));
    RenderSky();
    for (GeomObject* object : m_GroundObjects)
        object->RenderMesh(cache, 0);
    m_pMainScene->Update();

    m_pMainScene->SetCurrentCamera(previous);
    g_CurrentCamera = previous;
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        g_FrustumPlanes[i] = previous->frustumPlanes[i];
}

void CopperGlen::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    const std::shared_ptr<Effect> reloaded = effect.lock();
    if (!reloaded)
        return;
    const std::string name = WithoutSetPrefix(reloaded->GetName());
    if (name.compare(0, std::strlen(kWaterfallEffects), kWaterfallEffects) == 0)
    {
        m_bWaterfallLinksPending = true;
        return;
    }
    if (name == kBumpLightEnvironmentEffect)
        GetTuningControl().CallAllLinks();
}
