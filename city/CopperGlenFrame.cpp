// CopperGlen: the city's frame -- the fade-in, then the update and drawing of the city in its
// fixed order of steps, with the camera step that cuts, fades and turns the view.
#include "city/CopperGlen.h"

#include "D3DApplication/MusicPlayer.h"
#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/HeadRotationModifier.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "Utils/Timer.h"

#include <cmath>
#include <ctime>

namespace
{
void TurnHands(const std::vector<CopperGlen::ClockHand>& hands, float angle)
{
    D3DXMATRIX rotation;
    D3DXMatrixRotationX(&rotation, angle);
    for (const CopperGlen::ClockHand& hand : hands)
    {
        D3DXMatrixMultiply(&hand.object->local, &rotation, &hand.rest);
        // A frozen hand would keep its old world matrix at the next tree update.
        if (hand.object->frozen)
            hand.object->ResetRecursive();
    }
}
} // namespace

HRESULT CopperGlen::FrameMove()
{
    // The picture rises from black over the first three seconds of the scene clock.
    const double t = GetTimer()->GetTime();
    if (t < kFadeInSeconds)
        m_Splash.SetLevel(static_cast<float>(sin(t / kFadeInSeconds * 1.5707963267948966)));
    ApplyVolumes(t);
    if (m_bSoundsReady)
    {
        UpdateClockChimes();
        ResumeLoopingSounds();
    }
    // The player's commands run after the volumes, so the music starts in its first frame.
    if (m_pMusicPlayer)
        m_pMusicPlayer->Update();
    return S_OK;
}

FrameTuning& CopperGlen::GetFrameTuning()
{
    static FrameTuning values = ReadFrameTuning(GetTuningControl());
    return values;
}

void CopperGlen::RenderScene()
{
    if (!m_pMainScene)
        return;
    const FrameTuning& tuning = GetFrameTuning();
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    CDebugInfo::GetInstance().Clear();
    for (DWORD sampler : {0u, 1u})
        cache.SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS,
                              FloatStateValue(tuning.mipMapLodBias));
    cache.SetRenderState(
        D3DRS_AMBIENT,
        Scene::PackAmbientColor(tuning.ambient[0], tuning.ambient[1], tuning.ambient[2]));
    UpdateCamera();
    TurnClockHands();
    UpdateCars();
    UpdateUnits();
    UpdateDoors();
    UpdateRotationObjects();
    // The water's texture passes come between the scene's update and the drawing of its queue.
    m_pMainScene->UpdateObjects();
    UpdateTunnelDarkening();
    ApplyFog();
    // The texture passes and the sky come before the main view.
    SwitchExpHeightFog(false);
    RenderWaterfallTextures();
    RenderWaterTextures();
    SwitchExpHeightFog(true);
    RenderWetReflections();
    RenderSky();
    SwitchOnSun(true);
    RenderGroundObjects();
    RenderCarShadows();
    m_pMainScene->DrawQueue();
    RenderBatches();
    BlurWaterTextures();
    RenderWaterFog();
    RenderWaterfall();
    SwitchOnSun(false);
    cache.SetRenderState(D3DRS_FOGENABLE, TRUE);
    RenderWaterParticles();
    DrawLightGroups();
    RenderBlendedObjects();
    RenderGlass();
    RenderRain();
    UpdateAngleFade();
    RenderLamps();
    // The halos follow the rain, which blends over what lies behind them.
    RenderHalos();
    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    RenderMoonGlow();
    static bool firstFrame = true;
    if (firstFrame)
        ApplyExpHeightFog();
    firstFrame = false;
}

void CopperGlen::UpdateCamera()
{
    m_CameraSelector.SetBlackTime(
        *GetTuningControl().GetValue("CameraSelector.BlackTime", m_CameraSelector.GetBlackTime()));
    Camera* camera = m_CameraSelector.Update();
    // Cuts into and out of the fade groups pass through black.
    if (GetTimer()->GetTime() > kFadeInSeconds)
        m_Splash.SetLevel(m_CameraSelector.GetFade());
    if (camera != m_InteractiveCamera.followedCamera)
    {
        m_InteractiveCamera.Reset();
        m_InteractiveCamera.followedCamera = camera;
    }
    auto fov = camera ? CameraFovRanges.find(camera) : CameraFovRanges.end();
    if (fov != CameraFovRanges.end() && camera->IsMatrixAnimationStarted(true))
    {
        const float p = camera->GetMatrixAnimationProgress();
        camera->fov = (1 - p) * fov->second.start + p * fov->second.end;
        camera->UpdateProjection();
    }
    m_InteractiveCamera.Apply(m_pMainScene);
    Camera* current = m_pMainScene->GetCurrentCamera();
    if (current)
        current->Apply();
    RaiseStaticsUpdateInterval(GetFrameTuning().staticsUpdateInterval, GetTuningControl());
    if (m_InteractiveCamera.followedCamera == m_pLastCamera)
        return;
    // A new camera: the objects and the heads that look at the camera follow it now.
    m_pMainScene->GetRoot()->UpdateTree();
    SetCityCamera(current);
    SetTrafficCamera(m_InteractiveCamera.followedCamera);
    m_pLastCamera = m_InteractiveCamera.followedCamera;
}

void CopperGlen::TurnClockHands()
{
    if (m_HourHands.empty() && m_MinuteHands.empty())
        return;
    const time_t now = GetAppTime();
    std::tm local = {};
    if (localtime_s(&local, &now) != 0)
        return;
    const ClockHandAngles angles =
        ComputeClockHandAngles(local.tm_hour, local.tm_min, local.tm_sec);
    TurnHands(m_HourHands, angles.hour);
    TurnHands(m_MinuteHands, angles.minute);
}

void CopperGlen::SwitchOnSun(bool on)
{
    // A main pack without the sun keeps its own lights as they are.
    if (!m_pSunLight)
        return;
    if (!on)
    {
        m_pSunLight->DisableSlot();
        m_pSunLight->switchedOn = false;
        return;
    }
    for (Light* light : m_pMainScene->GetLightList().GetLights())
        light->switchedOn = false;
    m_pSunLight->switchedOn = true;
    m_pMainScene->GetLightList().Apply();
}

void CopperGlen::RenderBlendedObjects()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    for (GeomObject* object : m_BlendedObjects)
    {
        for (uint32_t mesh = 0; mesh < object->GetNumMeshes(); ++mesh)
            object->RenderMesh(cache, mesh);
    }
}
