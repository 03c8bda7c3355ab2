// CopperGlen: construction of the product's application, the city's set-up in its fixed order
// of steps, and the release of what the set-up loaded.
#include "city/CopperGlen.h"

#include "Graphics/DXUtil.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialTechnique.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/HeadRotationModifier.h"
#include "Scene/Light.h"
#include "Scene/Mesh.h"
#include "Scene/NoiseModifier.h"
#include "Scene/Scene.h"
#include "Scripting/UnitController.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"
#include "city/CitySetup.h"

namespace
{
// The main scene pack lies in the installation directory; the others are the program's.
const char* const kMainPack = "CopperGlen.SSS";
const char* const kMainScenePacks[] = {kMainPack, "Cameras.SSS", "Vehicles.SSS", "Imposters.SSS"};
const char* const kReflectionPack = "ReflectionObjects.SSS";
const char* const kTuningPrefix = "Scene.";

template <class Texture> void ReleaseTexture(Texture*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}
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

// A run that never reached its clean-up still holds its textures.
CopperGlen::~CopperGlen()
{
    ReleaseRain();
    ReleaseWaterParticles();
    ReleaseTextures();
}

// In the order bump, water environment, waterfall environment, environment glass, specular.
void CopperGlen::ReleaseTextures()
{
    ReleaseTexture(m_pBumpTexture);
    ReleaseTexture(m_pWaterEnvironmentTexture);
    ReleaseTexture(m_pWaterfallEnvironmentTexture);
    ReleaseTexture(m_pDynamicEnvironmentTexture);
    ReleaseTexture(m_pSpecularTexture);
}

std::unique_ptr<Scene> CopperGlen::MakeScene(IDirect3DDevice9* device)
{
    return std::make_unique<Scene>(device);
}

void CopperGlen::ReplaceScene(std::unique_ptr<Scene>& member, std::unique_ptr<Scene> scene)
{
    member = std::move(scene);
}

void CopperGlen::InitScene()
{
    const bool highQuality = GetIntSetting("GraphicsQuality") >= 2;
    m_nHighQualityTextures = highQuality ? 1 : 0;
    m_RainEnabled = highQuality;
    // The city's own effects come first, and mix modes never switch a material's effect set.
    // Tangent frames are always computed at load: there is no tangent cache to switch off.
    EffectManager::Instance()->SetMaterialSetName("CG");
    g_DiffuseMixByEffectSet = false;
    m_pMainScene = MakeScene(GetDevice()).release();
    ReplaceScene(m_pSkyboxScene, MakeScene(GetDevice()));
    ReplaceScene(m_pReflectionScene, MakeScene(GetDevice()));
    g_Log.Print("Loading scene...\n");
    LoadScenePacks();
    // Stopped by a close, which ends the run.
    if (HasPendingExit())
        return;
    m_BlendedObjects =
        ApplyBlendingOverrides(*m_pMainScene, "alphablend_enable.txt", "blendadd_enable.txt");
    ApplyFogOverrides(*m_pMainScene, GetTuningControl(), "custom_fog.txt", "fog_disable.txt",
                      m_TuningLinks.Tag(GetTuningControl()));
    LoadTextures();
    InitInteractiveCamera();
    g_Log.Print("Init cameras\n");
    InitCameras();
    g_Log.Print("Init skybox\n");
    InitSkybox();
    InitFogController();
    g_Log.Print("Init rain\n");
    InitRain();
    LinkClearColor(GetTuningControl(), m_ClearColor, m_TuningLinks.Tag(GetTuningControl()));
    g_Log.Print("Init vartex color materials\n");
    InitVertexColorMaterials();
    g_Log.Print("Init multimaterials\n");
    LoadColorRamps();
    InitMultiMaterials();
    g_Log.Print("Init multimaterials\n");
    InitMultiMaterials();
    RegisterSceneTuning();
    g_Log.Print("Init sounds\n");
    InitSounds();
    g_Log.Print("Init cars\n");
    InitCars();
    g_Log.Print("Init units\n");
    InitUnits();
    g_Log.Print("Init shadow volumes\n");
    InitTunnelShadows();
    g_Log.Print("Init doors\n");
    InitDoors();
    g_Log.Print("Init waterfall\n");
    InitWaterfall();
    g_Log.Print("Init water\n");
    InitWaterFog();
    InitWater();
    g_Log.Print("Init water particles\n");
    InitWaterParticles();
    g_Log.Print("Glass\n");
    InitGlass();
    g_Log.Print("Init light parameters\n");
    InitLights();
    InitRailwayLights();
    g_Log.Print("Init Halos\n");
    InitHalos();
    g_Log.Print("Init clock objects\n");
    InitClockObjects();
    g_Log.Print("Init impostors\n");
    InitImpostors();
    InitBatchColorRamps();
    g_Log.Print("Init rotation objects\n");
    InitRotationObjects();
    g_Log.Print("Init yachts\n");
    InitYachts();
    g_Log.Print("Init leaves\n");
    InitLeaves();
    g_Log.Print("Init wet objects\n");
    InitWetObjects();
    g_Log.Print("Init effects\n");
    InitMaterialGroups();
    BindMaterialGroupsTuning();
    g_Log.Print("Init bump information\n");
    InitBumpInformation();
    GetTuningControl().GetValue("Units.Material.MaxLightStrength", 2.0f);
    BindUnitMaterialsTuning(LightGroupObjects("Units"));
    InitExpHeightFog();
    g_Log.Print("InitScene() finished.\n");
}

void CopperGlen::LoadScenePacks()
{
    // The progress bar counts every item of the packs loaded below; the sounds add theirs when
    // they load.
    UINT total = 0;
    for (const char* pack : kMainScenePacks)
        total += static_cast<UINT>(m_pMainScene->PreloadSceneFile(pack));
    total += static_cast<UINT>(m_pReflectionScene->PreloadSceneFile(kReflectionPack));
    m_nLoadingTotal = total;
    if (!m_pReflectionScene->Load(kReflectionPack, this))
        return;
    for (GeomObject* water : m_pReflectionScene->FindGeomObjects("Water_.*"))
        m_ReflectionWaterObjects.insert(water);
    for (const char* pack : kMainScenePacks)
    {
        if (!m_pMainScene->Load(pack, this))
            return;
    }
    m_pMainScene->GetRoot()->UpdateTree();
    Object* sun = m_pMainScene->GetObject("Starlight Sun", ObjectType::Light);
    m_pSunLight = static_cast<Light*>(sun);
}

void CopperGlen::LoadTextures()
{
    m_pBumpTexture = DXUtil::LoadTexture("Bump.dds");
    m_pWaterEnvironmentTexture = DXUtil::LoadCubeTexture("EnvironmentWater.dds");
    m_pWaterfallEnvironmentTexture = DXUtil::LoadCubeTexture("EnvironmentWaterfal.dds");
    m_pDynamicEnvironmentTexture = DXUtil::LoadCubeTexture("EnvironmentGlass.dds");
    m_pSpecularTexture = DXUtil::LoadCubeTexture("Specular.dds");
}

void CopperGlen::LoadColorRamps()
{
    std::vector<std::string> lines;
    LoadStringsFile("ColorRamp.txt", lines);
    ParseColorRamps(m_ColorRampTuning, lines);
}

void CopperGlen::RegisterSceneTuning()
{
    // The main scene hears of reloaded effects after everything made before it.
    EffectManager::Instance()->Unregister(m_pMainScene);
    EffectManager::Instance()->Register(m_pMainScene);
    // The tuning file and the tuning display reach the main scene's lights and materials.
    m_pMainScene->SetTuning(&GetTuningControl());
    m_pMainScene->RegisterLightsInTuning(kTuningPrefix, GetTuningControl());
    m_pMainScene->RegisterMaterialsInTuning(kTuningPrefix, GetTuningControl());
}

void CopperGlen::BindUnitMaterialsTuning(const std::vector<GeomObject*>& objects)
{
    for (GeomObject* object : objects)
    {
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->GetMaterial();
            if (!material || material->technique.GetEffectNameTemplate() != "DiffuseSkin")
                continue;
            if (Technique* technique = material->GetTechnique())
                technique->BindTuningVariables(GetTuningControl(), "Units.Material.");
        }
    }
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
    const NoiseMotion motion =
        AttachNoiseMotion(object, &GetTuningControl(), prefix, g_NoiseTimeBase);
    m_NoiseRotations.push_back(motion.rotation);
    m_NoiseTranslations.push_back(motion.translation);
    g_NoiseTimeBase += 10000.0f;
}

void CopperGlen::ReleaseScene()
{
    SetCityCamera(nullptr);
    // The links reach into the main scene, which goes next.
    m_TuningLinks.RemoveLinks();
    m_ShadowVolumeController.DeleteShadowedObjects();
    m_ShadowVolumeController.DeleteShadowVolumes();
    m_BatchList.Clear();
    ReleaseRain();
    ReleaseWaterParticles();
    ReleaseWaterfall();
    m_pLeavesManager.reset();
    m_LeavesGroups.clear();
    // The cars point into the main scene and the crosswalks into the units' proxy.
    g_SetObjectVisible = nullptr;
    m_pCarSystem = std::make_unique<CarSystem>();
    m_pCarSystem->SetCamera(nullptr, false);
    m_GroundObjects.clear();
    m_CarShadowQueue.clear();
    m_CarGlassMaterials.clear();
    m_pUnitController.reset();
    m_pUnitsCamera = nullptr;
    ReleaseTextures();
}
