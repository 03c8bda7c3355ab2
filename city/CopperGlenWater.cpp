// CopperGlen: the river -- the water's set-up from the main scene's water object with the
// objects it reflects and those seen under it, and its two steps in the frame.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

namespace
{
const char* const kWaterObject = "Water_01";
const char* const kReflectionSky = "Reflection_Skybox01";
const char* const kWaterEffect = "JapaneseWater.fx";
} // namespace

void CopperGlen::InitWater()
{
    GeomObject* water = m_pMainScene ? m_pMainScene->GetGeomObject(kWaterObject) : nullptr;
    if (!water)
    {
        g_Log.Failed("to find water object: %s\n", kWaterObject);
        m_Water.SetMode(ShallowWater::kSimpleMode);
        return;
    }
    m_Water.SetWaterObject(water);
    m_Water.SetSimpleWaterObject(water);
    m_Water.SetMode(ShallowWater::kFullMode);
    m_Water.UpdateClipPlanes();
    CWaterfallPond& pond = m_Water.GetPond();
    m_Water.SetEnvironmentTexture(m_pWaterEnvironmentTexture);
    m_Water.SetBumpTexture(m_pBumpTexture);
    pond.SetInputTexture(PondTexture::Environment, m_pWaterEnvironmentTexture);
    pond.SetInputTexture(PondTexture::Bump, m_pBumpTexture);
    pond.m_effectFileName = kWaterEffect;
    pond.m_useSpecularLight = true;
    pond.m_lightList = &m_pMainScene->GetLightList();
    pond.m_needsCreate = true;
    m_Water.Init(GetTuningControl());
    m_Water.EnableFogOverride(true);
    if (m_Water.GetMode() != ShallowWater::kFullMode)
        return;

    // What the water draws leaves the main view: the water's Add steps never touch the queue.
    RenderQueue& queue = m_pMainScene->GetRenderQueue();
    for (GeomObject* object : m_pMainScene->FindGeomObjects("Underwater.*"))
    {
        m_Water.AddUnderwaterObject(object);
        RemoveFromRenderQueue(queue, *object);
    }
    GeomObject* sky = m_pMainScene->GetGeomObject(kReflectionSky);
    if (!sky && m_pSkyboxScene)
        sky = m_pSkyboxScene->GetGeomObject(kReflectionSky);
    if (sky)
    {
        m_pReflectionSky = std::make_unique<FarObject>(sky, 0, true);
        RenderStateOverrides& overrides = sky->renderStateOverrides;
        overrides.fogEnableSet = true;
        overrides.fogEnable = false;
        overrides.fogDensitySet = true;
        overrides.fogDensity = 0;
        m_Water.GetReflectedParts().push_back(m_pReflectionSky->GetPart(0));
        RemoveFromRenderQueue(queue, *sky);
    }
    for (GeomObject* object : m_pMainScene->FindGeomObjects("Abovewater_.*"))
    {
        if (object == sky)
            continue;
        m_Water.AddReflectedObject(object);
        RemoveFromRenderQueue(queue, *object);
    }
    // The reflection sky and the reflection scene's additions come with their own features.
    m_Water.GetBeforeReflectionCallbacks().push_back([] {});
    m_Water.GetAfterReflectionCallbacks().push_back([this] { RenderReflectionCards(); });
}

void CopperGlen::RenderWaterTextures()
{
    m_Water.RenderTextures(m_pMainScene->GetCurrentCamera());
}

void CopperGlen::BlurWaterTextures()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_Water.BlurTextures();
    cache.SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
