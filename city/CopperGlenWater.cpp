// CopperGlen: the river -- the water's set-up from the main scene's water object with the
// objects it reflects and those seen under it, and its two steps in the frame.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectList.h"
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
        // Simple mode without a water object draws nothing at all.
        g_Log.Failed("to find water object: %s\n", kWaterObject);
        m_Water.SetMode(ShallowWater::kSimpleMode);
        return;
    }
    // The water draws the surface from now on; the city keeps the object for it.
    m_pMainScene->RemoveObject(water);
    m_pRemovedWaterObject.reset(water);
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
    AddWaterObjects();
    m_Water.GetBeforeReflectionCallbacks().push_back([this] { RenderReflectionSky(); });
    m_Water.GetAfterReflectionCallbacks().push_back([this] { RenderReflectionAdditions(); });
    AddReflectionSky();
}

bool CopperGlen::IsWaterListObject(const GeomObject* object)
{
    for (const auto& mesh : object->meshes)
        if (!mesh->hardwareSkinning)
            return true;
    return false;
}

// The listed objects stay in the main view as well; the named ones leave it. The water's Add
// steps never touch the queue.
void CopperGlen::AddWaterObjects()
{
    RenderQueue& queue = m_pMainScene->GetRenderQueue();
    m_UnderwaterList = std::make_shared<CObjectList>(m_pMainScene);
    m_UnderwaterList->SetCallback(
        [this](GeomObject* object)
        {
            if (!IsWaterListObject(object))
                return false;
            m_Water.AddUnderwaterObject(object);
            return true;
        });
    m_UnderwaterList->Load("UnderwaterObjects.txt");
    for (GeomObject* object : m_pMainScene->FindGeomObjects("Underwater.*"))
    {
        m_Water.AddUnderwaterObject(object);
        RemoveFromRenderQueue(queue, *object);
    }
    m_AbovewaterList = std::make_shared<CObjectList>(m_pMainScene);
    m_AbovewaterList->SetCallback(
        [this](GeomObject* object)
        {
            if (!IsWaterListObject(object))
                return false;
            m_Water.AddReflectedObject(object);
            return true;
        });
    m_AbovewaterList->Load("AbovewaterObjects.txt");
}

void CopperGlen::AddReflectionSky()
{
    RenderQueue& queue = m_pMainScene->GetRenderQueue();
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
}

// With the water's mirrored camera: the reflection scene, the impostors and halos, the lamps.
void CopperGlen::RenderReflectionAdditions()
{
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (!camera)
        return;
    if (m_pReflectionScene)
    {
        // That scene's water surfaces lie in the mirror's own plane: drawn, they would cover
        // what the water mirrors.
        for (GeomObject* water : m_ReflectionWaterObjects)
            water->SetVisible(false, true);
        m_pReflectionScene->SetCurrentCamera(camera);
        m_pReflectionScene->Update();
        for (GeomObject* water : m_ReflectionWaterObjects)
            water->SetVisible(true, true);
    }
    RenderReflectionCards();
    RenderLamps();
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
