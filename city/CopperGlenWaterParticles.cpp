// CopperGlen: the waterfall spray -- a water particle system for every emitter set the main
// scene holds, pre-run so that the spray is already flying at the first frame, and drawn each
// frame with the current camera.
#include "city/CopperGlen.h"

#include "Graphics/DXUtil.h"
#include "RenderFeatures/ParticleQuads.h"
#include "RenderFeatures/WaterParticleSystem.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

namespace
{
const char* const kWaterParticleTexture = "WaterParticle.tga";
// Seconds of spray simulated before the first frame, in calls of one second each.
const int kPreRunSeconds = 50;

D3DXVECTOR3 PositionOf(const GeomObject* object)
{
    const float* p = object->GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}
} // namespace

void CopperGlen::InitWaterParticles()
{
    if (!m_pMainScene)
        return;
    const int quality = GetIntSetting("GraphicsQuality");
    m_pWaterParticleTexture = DXUtil::LoadTexture(kWaterParticleTexture);
    TuningControl& tuning = GetTuningControl();
    for (int n = 1;; ++n)
    {
        if (!m_pMainScene->GetGeomObject(FormatString("Emitter%02i_main01", n)))
            break;
        const std::string prefix = FormatString("WaterParticles%02i", n);
        auto system = std::make_shared<CWaterParticleSystem>(prefix);
        CWaterParticleEmitter& emitter = system->GetEmitter();
        for (int m = 1;; ++m)
        {
            const GeomObject* main =
                m_pMainScene->GetGeomObject(FormatString("Emitter%02i_main%02i", n, m));
            const GeomObject* first =
                m_pMainScene->GetGeomObject(FormatString("Emitter%02i_vector01_%02i", n, m));
            const GeomObject* second =
                m_pMainScene->GetGeomObject(FormatString("Emitter%02i_vector02_%02i", n, m));
            if (!main || !first || !second)
                break;
            emitter.mainPath.Add(PositionOf(main));
            emitter.targetPath1.Add(PositionOf(first));
            emitter.targetPath2.Add(PositionOf(second));
        }
        // Each system starts on its own update thread, whatever the tuning file says.
        tuning.GetValueRef(prefix + ".ThreadedUpdate") = 1;
        system->GetRenderer().diffuseTexture = m_pWaterParticleTexture;
        system->GetSettings().qualityDivisor = ParticleQualityDivisor(quality);
        system->BindTuning(prefix, tuning);
        // A step of no length would never take a whole step out of the time.
        const float step = tuning.GetValueRef(prefix + ".FixedUpdateTime");
        if (step > 0)
        {
            for (int second = 0; second < kPreRunSeconds; ++second)
                system->UpdateFixedStep(1.0f);
        }
        else
            g_Log.Error("%s.FixedUpdateTime is %g: the spray starts without its warm-up\n",
                        prefix.c_str(), step);
        m_WaterParticleSystems.push_back(system);
    }
}

void CopperGlen::RenderWaterParticles()
{
    if (m_WaterParticleSystems.empty())
        return;
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (camera)
        camera->Apply();
    for (const std::shared_ptr<CWaterParticleSystem>& system : m_WaterParticleSystems)
    {
        system->GetRenderer().camera = camera;
        system->FrameUpdate();
    }
}

void CopperGlen::ReleaseWaterParticles()
{
    m_WaterParticleSystems.clear();
    if (m_pWaterParticleTexture)
        m_pWaterParticleTexture->Release();
    m_pWaterParticleTexture = nullptr;
}
