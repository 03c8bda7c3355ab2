// CopperGlen: the sky -- the sky scene's box and moon drawn behind everything before the main
// view, the sky of the river's reflection, and the moon's glow drawn last.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <cstring>

namespace
{
const char* const kSkyPack = "Skybox.sss";
const char* const kMoon = "Moon_01";
const char* const kMoonGlow = "Moon_glow_01";
const char* const kSkyGroup = "Skybox";
const char* const kBasicEffects = "Basic.*";
// Just below 1: the sky's depth never reaches the far plane.
const uint32_t kSkyDepthBits = 0x3F7FFFEF;

// The projection with the depth made independent of the distance: whatever is drawn with it
// lies at the back of the view and is never cut by the far plane.
D3DXMATRIX SkyProjection(const D3DXMATRIX& projection)
{
    D3DXMATRIX sky = projection;
    sky._33 = 0;
    std::memcpy(&sky._43, &kSkyDepthBits, sizeof(sky._43));
    return sky;
}

// The material's technique is ready before the first frame draws with it.
void UseEffects(Material* material, const char* pattern)
{
    if (!material)
        return;
    material->SetEffectNameTemplate(pattern);
    material->Prepare();
}

void SwitchOffFog(RenderStateOverrides& overrides)
{
    overrides.fogDensitySet = true;
    overrides.fogDensity = 0;
}

// The glow's opacity as the diffuse-alpha map's mix value: values beyond 0..1 hold at the ends
// rather than wrapping round a byte.
uint8_t GlowMixValue(float alpha)
{
    if (!(alpha > 0))
        return 0;
    if (alpha >= 1)
        return 255;
    return static_cast<uint8_t>(alpha * 255);
}

DiffuseMap* GlowMixMap(GeomObject* glow)
{
    Material* material = glow->GetNumMeshes() ? glow->GetMesh(0)->GetMaterial() : nullptr;
    return material ? static_cast<DiffuseMap*>(material->GetMap(kMapDiffuseAlpha)) : nullptr;
}
} // namespace

void CopperGlen::InitSkybox()
{
    // The sky's textures are full size and without mip chains, whatever the graphics quality.
    const int mipLevels = Map::s_MipLevels[Map::MIP_DIFFUSE];
    Map::CTextureSizeModifier* sizeModifier = Map::s_pTextureSizeModifier;
    Map::s_MipLevels[Map::MIP_DIFFUSE] = 1;
    Map::s_pTextureSizeModifier = nullptr;
    // The loading picture counts the sky's items as well.
    m_nLoadingTotal += static_cast<UINT>(m_pSkyboxScene->PreloadSceneFile(kSkyPack));
    m_pSkyboxScene->Load(kSkyPack, this);
    Map::s_MipLevels[Map::MIP_DIFFUSE] = mipLevels;
    Map::s_pTextureSizeModifier = sizeModifier;
    g_Log.Print("Loading Skybox.sss\n");

    TakeSkyObjects(*m_pSkyboxScene, "Skybox.*", m_SkyList);
    if (m_pReflectionScene)
        TakeSkyObjects(*m_pReflectionScene, "Reflection_Skybox.*", m_ReflectionSkyList);
    if (GeomObject* moon = m_pSkyboxScene->GetGeomObject(kMoon))
        PrepareMoon(moon);
    GeomObject* glow = m_pMainScene->GetGeomObject(kMoonGlow);
    if (!glow)
        return;
    PrepareMoonGlow(glow);
    BindMoonGlowTuning(glow);
}

void CopperGlen::TakeSkyObjects(Scene& scene, const std::string& pattern, RenderQueue& list)
{
    for (GeomObject* object : scene.FindGeomObjects(pattern))
    {
        AddToRenderQueue(list, *object);
        RemoveFromRenderQueue(scene.GetRenderQueue(), *object);
        object->renderStateOverrides.zWrite = 0;
        SwitchOffFog(object->renderStateOverrides);
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->GetMaterial();
            if (!material)
                continue;
            Map* diffuse = material->GetMap(kMapDiffuse);
            diffuse->addressU = D3DTADDRESS_CLAMP;
            diffuse->addressV = D3DTADDRESS_CLAMP;
            diffuse->changed = true;
            UseEffects(material, kSkyGroup);
            m_MaterialGroups[kSkyGroup].insert(material);
        }
    }
}

void CopperGlen::PrepareMoon(GeomObject* moon)
{
    RenderStateOverrides& overrides = moon->renderStateOverrides;
    overrides.alphaBlendSet = true;
    overrides.alphaBlend = true;
    overrides.sourceBlendSet = true;
    overrides.sourceBlend = D3DBLEND_SRCALPHA;
    overrides.destinationBlendSet = true;
    overrides.destinationBlend = D3DBLEND_INVSRCALPHA;
    SwitchOffFog(overrides);
    overrides.zWrite = 0;
    for (const auto& mesh : moon->meshes)
    {
        if (Material* material = mesh->GetMaterial())
            material->alphaReference = 0;
        UseEffects(mesh->GetMaterial(), kBasicEffects);
        mesh->culling = false;
    }
    AddToRenderQueue(m_SkyList, *moon);
}

void CopperGlen::PrepareMoonGlow(GeomObject* glow)
{
    // The glow adds its light to the sky behind it.
    RenderStateOverrides& overrides = glow->renderStateOverrides;
    overrides.sourceBlendSet = true;
    overrides.sourceBlend = D3DBLEND_SRCALPHA;
    overrides.destinationBlendSet = true;
    overrides.destinationBlend = D3DBLEND_ONE;
    for (const auto& mesh : glow->meshes)
    {
        UseEffects(mesh->GetMaterial(), kBasicEffects);
        mesh->culling = false;
    }
    overrides.alphaBlendSet = true;
    overrides.alphaBlend = true;
    if (DiffuseMap* mix = GlowMixMap(glow))
        mix->SetAlpha(255);
}

void CopperGlen::BindMoonGlowTuning(GeomObject* glow)
{
    TuningControl& tuning = GetTuningControl();
    const void* owner = m_TuningLinks.Tag(tuning);
    tuning.GetValue("Moon.Glow.scale", 10.0f);
    tuning.AddParameterLink(
        "Moon.Glow.scale",
        [glow](float scale)
        {
            D3DXMatrixScaling(&glow->local, scale, scale, scale);
            if (glow->frozen)
                glow->ResetRecursive();
        },
        owner);
    tuning.GetValue("Moon.Glow.alpha", 0.14f);
    tuning.AddParameterLink(
        "Moon.Glow.alpha",
        [glow](float alpha)
        {
            if (DiffuseMap* mix = GlowMixMap(glow))
                mix->SetAlpha(GlowMixValue(alpha));
        },
        owner);
    tuning.AddParameterLink(
        "Moon.Glow.color.r", "Moon.Glow.color.g", "Moon.Glow.color.b",
        [glow](float r, float g, float b)
        {
            glow->ambientEnabled = true;
            glow->ambientColor = UnitColor(r, g, b, 1);
        },
        owner);
}

void CopperGlen::RenderSky()
{
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (!camera)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    camera->Apply();
    DrawSkyList(m_SkyList);
    cache.PopStates();
}

void CopperGlen::RenderReflectionSky()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    DrawSkyList(m_ReflectionSkyList);
    cache.PopStates();
}

void CopperGlen::DrawSkyList(RenderQueue& list)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    const D3DXMATRIX projection = cache.GetTransform(D3DTS_PROJECTION);
    cache.SetTransform(D3DTS_PROJECTION, SkyProjection(projection));
    DrawRenderQueue(list);
    cache.SetTransform(D3DTS_PROJECTION, projection);
}

void CopperGlen::RenderMoonGlow()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    const D3DXMATRIX projection = cache.GetTransform(D3DTS_PROJECTION);
    cache.SetTransform(D3DTS_PROJECTION, SkyProjection(projection));
    // Shown only while it draws here, so that the scene's own drawing passes it over.
    if (GeomObject* glow = m_pMainScene->GetGeomObject(kMoonGlow))
    {
        glow->SetVisible(true, true);
        glow->RenderMesh(cache, 0);
        glow->SetVisible(false, true);
    }
    cache.SetTransform(D3DTS_PROJECTION, projection);
    cache.PopStates();
}
