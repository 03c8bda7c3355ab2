// CopperGlen: construction of the product's application and the city scene's frame.
#include "city/CopperGlen.h"

#include "Graphics/EffectManager.h"
#include "Graphics/MaterialTechnique.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/HeadRotationModifier.h"
#include "Scene/NoiseModifier.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <cmath>

namespace
{
// The main scene pack lies in the installation directory.
const char* const kMainPack = "CopperGlen.SSS";
const char* const kTuningPrefix = "Scene.";
} // namespace

CopperGlen::CopperGlen(std::string commandLine) : CScreensaverApp(std::move(commandLine))
{
    m_strName = "Copper Glen";
    m_strTitle = m_strName + " 3D Screensaver";
    m_strWallpaperTitle = m_strName + " 3D Animated Wallpaper";
    m_strId = "copperglen";
    m_strVersion = "1.3";
    m_dwMinDepthBits = 24;
    m_dwMinStencilBits = 8;
}

CopperGlen::~CopperGlen() = default;

std::unique_ptr<Scene> CopperGlen::MakeScene(IDirect3DDevice9* device)
{
    return std::make_unique<Scene>(device);
}

void CopperGlen::InitScene()
{
    // The city's own effects come first, and mix modes never switch a material's effect set.
    EffectManager::Instance()->SetMaterialSetName("CG");
    g_DiffuseMixByEffectSet = false;
    m_pMainScene = MakeScene(GetDevice()).release();
    g_Log.Print("Loading scene...\n");
    m_nLoadingTotal = static_cast<UINT>(m_pMainScene->PreloadSceneFile(kMainPack));
    // Stopped by a close, which ends the run.
    if (!m_pMainScene->Load(kMainPack, this))
        return;
    // The tuning file and the tuning display reach the main scene's lights and materials.
    m_pMainScene->SetTuning(&GetTuningControl());
    m_pMainScene->RegisterLightsInTuning(kTuningPrefix, GetTuningControl());
    m_pMainScene->RegisterMaterialsInTuning(kTuningPrefix, GetTuningControl());
    m_pMainScene->GetRoot()->UpdateTree();
    g_Log.Print("Init cameras\n");
    InitCameras();
    g_Log.Print("Init yachts\n");
    InitYachts();
    g_Log.Print("InitScene() finished.\n");
}

void CopperGlen::InitYachts()
{
    for (const char* name : {"Dummy_Yacht01", "Dummy_Yacht02"})
    {
        if (GeomObject* yacht = m_pMainScene->GetGeomObject(name))
            AddNoiseMotion(yacht, "Yacht");
    }
}

void CopperGlen::AddNoiseMotion(GeomObject* object, const std::string& prefix)
{
    // Each object seeded before moves the next one's seeds on by 10000: no two share a stretch
    // of noise.
    const float timeBase = 10000.0f * m_NoiseRotations.size();
    const NoiseMotion motion = AttachNoiseMotion(object, &GetTuningControl(), prefix, timeBase);
    m_NoiseRotations.push_back(motion.rotation);
    m_NoiseTranslations.push_back(motion.translation);
}

void CopperGlen::RenderScene()
{
    if (!m_pMainScene)
        return;
    SetCityCamera(m_pMainScene->GetCurrentCamera());
    m_pMainScene->Update();
}

void CopperGlen::ReleaseScene()
{
    SetCityCamera(nullptr);
}

HRESULT CopperGlen::FrameMove()
{
    // The picture rises from black over the first three seconds of the scene clock.
    const double t = GetTimer()->GetTime();
    m_Splash.SetLevel(t < 3 ? static_cast<float>(sin(t / 3 * 1.5707963267948966)) : 1.0f);
    return S_OK;
}
