// CopperGlen: the rain -- its set-up with its textures, tuning and fall direction and the
// 40 simulated seconds that fill the sky before the first frame, and its step in the frame.
#include "city/CopperGlen.h"

#include "Graphics/DXUtil.h"
#include "RenderFeatures/ParticleQuads.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"

namespace
{
const char* const kRainTextures[] = {"RainParticle.tga", "Raincolors01.dds", "Raincolors02.dds",
                                     "Raincolors03.dds"};
const char* const kRainPrefix = "Rain";
const int kPreRunSteps = 400;
const float kPreRunStep = 0.1f;
} // namespace

void CopperGlen::InitRain()
{
    if (!m_RainEnabled)
        return;
    const int quality = GetIntSetting("GraphicsQuality");
    ReleaseRain();
    for (size_t i = 0; i < 4; ++i)
        m_pRainTextures[i] = DXUtil::LoadTexture(kRainTextures[i]);
    TuningControl& tuning = GetTuningControl();
    // The rain always starts on its own thread, whatever the tuning text says.
    tuning.GetValueRef("Rain.ThreadedUpdate") = 1;
    m_pRain = std::make_unique<CRainParticleSystem>();
    CRainParticleRenderer& renderer = m_pRain->GetRenderer();
    renderer.diffuseTexture = m_pRainTextures[0];
    renderer.lightTexture1 = m_pRainTextures[1];
    renderer.lightTexture2 = m_pRainTextures[2];
    renderer.lightTexture3 = m_pRainTextures[3];
    m_pRain->GetSettings().qualityDivisor = ParticleQualityDivisor(quality);
    m_pRain->BindTuning(kRainPrefix, tuning);
    m_pRain->SetCamera(m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr);
    RainShared::rainAcceleration = D3DXVECTOR3(0, 0, 0);
    tuning.GetValue("Rain.ParticleMoveDirection.z", -1);
    tuning.AddParameterLink(
        "Rain.ParticleMoveDirection.x", "Rain.ParticleMoveDirection.y",
        "Rain.ParticleMoveDirection.z",
        [this](float x, float y, float z)
        {
            if (m_pRain)
                m_pRain->SetMoveDirection(x, y, z);
        },
        m_TuningLinks.Tag(tuning));
    for (int i = 0; i < kPreRunSteps; ++i)
        m_pRain->Advance(kPreRunStep);
}

void CopperGlen::RenderRain()
{
    if (!m_RainEnabled || !m_pRain)
        return;
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (camera)
        camera->Apply();
    m_pRain->SetCamera(camera);
    m_pRain->FrameUpdate();
}

// The update thread stops before the drops go; the textures follow.
void CopperGlen::ReleaseRain()
{
    m_pRain.reset();
    RainShared::rainCamera = nullptr;
    for (IDirect3DTexture9*& texture : m_pRainTextures)
    {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
}
