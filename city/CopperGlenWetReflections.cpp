// CopperGlen: the wet ground's mirror image of the city, drawn into a target and blurred, and
// the wet materials that sample it where they lie on the screen.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectList.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <algorithm>

namespace
{
const char* const kWetEffect = "Wet";
const char* const kProjectionVariable = "Projection";
const char* const kWetObjectsFile = "WetObjects.txt";
const char* const kReflectedObjectsFile = "ReflectedObjects.txt";

bool HasProjection(Material& material)
{
    Technique* technique = material.GetTechnique();
    return technique && technique->FindVariable(kProjectionVariable);
}

uint32_t ClearChannel(float c)
{
    if (c >= 1.0f)
        return 255;
    return c > 0 ? static_cast<uint32_t>(c * 255.0f + 0.5f) : 0;
}
} // namespace

UINT CopperGlen::WetTextureSize(float value)
{
    return value <= 1.0f ? 1 : static_cast<UINT>(value);
}

D3DCOLOR CopperGlen::WetClearColor(const D3DXCOLOR& colour)
{
    return D3DCOLOR_ARGB(255, ClearChannel(colour.r), ClearChannel(colour.g),
                         ClearChannel(colour.b));
}

void CopperGlen::InitWetObjects()
{
    if (!m_pMainScene)
        return;
    TuningControl& tuning = GetTuningControl();
    const UINT size = WetTextureSize(*tuning.GetValue("WetReflections.TextureSize", 1024.0f));
    // Without its target the city stays dry: no material is changed, the pass draws nothing.
    if (FAILED(m_WetReflectionTarget.Create(GetDevice(), true, size, size)))
        return;
    m_pWetReflectionBlur = std::make_shared<CRandomBlur>(
        GetDevice(), m_WetReflectionTarget.GetTexture(), int32_t(size), int32_t(size), false);
    InitWetTuning();

    m_pWetObjectList = std::make_shared<CObjectList>(m_pMainScene);
    m_pWetObjectList->SetCallback([this](GeomObject* object) { return MakeObjectWet(object); });
    m_pWetObjectList->Load(kWetObjectsFile);
    m_pReflectedObjectList = std::make_shared<CObjectList>(m_pMainScene);
    m_pReflectedObjectList->SetCallback([this](GeomObject* object)
                                        { return AddReflectedObject(object); });
    m_pReflectedObjectList->Load(kReflectedObjectsFile);
}

void CopperGlen::InitWetTuning()
{
    TuningControl& tuning = GetTuningControl();
    const void* tag = m_TuningLinks.Tag(tuning);
    CRandomBlur* blur = m_pWetReflectionBlur.get();
    tuning.AddParameterLink(
        "WetReflections.Blur.IterNum", "WetReflections.Blur.StepNum", "WetReflections.Blur.Disp",
        [blur](float iterations, float steps, float displacement)
        {
            const int32_t i = static_cast<int32_t>(iterations);
            const int32_t s = static_cast<int32_t>(steps);
            if (i != blur->GetIterations() || s != blur->GetTaps() ||
                displacement != blur->GetDisplacement())
                blur->InvalidateResult();
            blur->SetParams(std::max(0, i), std::max(0, s), displacement);
        },
        tag);
    tuning.GetValue("WetReflections.BlurDisplacementAspect", 1.0f);
    tuning.AddParameterLink(
        "WetReflections.BlurDisplacementAspect",
        [blur](float aspect) { blur->SetDisplacementAspect(aspect); }, tag);
    tuning.AddParameterLink(
        "WetReflections.SurfaceHeight",
        [this](float height)
        {
            const D3DXVECTOR3 point(0, 0, height), normal(0, 0, 1);
            D3DXPlaneFromPointNormal(&m_WetSurfacePlane, &point, &normal);
        },
        tag);
    tuning.AddParameterLink(
        "WetReflections.BackColor.r", "WetReflections.BackColor.g", "WetReflections.BackColor.b",
        [this](float r, float g, float b) { m_WetBackColor = D3DXCOLOR(r, g, b, 1.0f); }, tag);
}

bool CopperGlen::MakeObjectWet(GeomObject* object)
{
    for (const auto& mesh : object->meshes)
    {
        Material* material = mesh->GetMaterial();
        if (!material)
            continue;
        MaterialMaps& maps = material->technique.GetMaps();
        if (!maps.IsPresent(kMapEnvAlpha))
            continue;
        if (!maps.IsPresent(kMapEnvironment))
            GiveDynamicEnvironment(*material);
        material->SetEffectNameTemplate(kWetEffect);
        material->dirty = true;
        material->Prepare();
        if (HasProjection(*material))
            m_WetProjectionMaterials.insert(material);
    }
    // The group values go into the materials' new effects.
    BindMaterialGroupsTuning();
    return true;
}

bool CopperGlen::AddReflectedObject(GeomObject* object)
{
    if (object->meshes.empty())
        return false;
    m_ReflectedObjects.insert(object);
    return true;
}

void CopperGlen::RenderWetReflections()
{
    if (!m_WetReflectionTarget.IsCreated() || !m_pWetReflectionBlur)
        return;
    if (!m_bWetFogDensityRead)
    {
        m_WetFogDensity = *GetTuningControl().GetValue("Fog.DensityReflection", 0.0f);
        m_bWetFogDensityRead = true;
    }
    Camera* camera = m_pMainScene->GetCurrentCamera();
    // A failed start keeps last frame's picture; the blur and the binding still run.
    if (camera && SUCCEEDED(m_WetReflectionTarget.BeginRender(false)))
    {
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        cache.PushStates();
        if (FAILED(GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                      WetClearColor(m_WetBackColor), 1.0f, 0)))
            g_Log.Failed("to clear the wet reflection's target.\n");
        cache.SetRenderState(D3DRS_FOGDENSITY, FloatStateValue(m_WetFogDensity));
        DrawWetReflection(*camera);
        m_WetReflectionTarget.EndRender();
        camera->mirror = false;
        camera->Apply();
        cache.PopStates();
    }
    // A device reset makes the target's texture anew: the blur follows it every frame.
    IDirect3DTexture9* source = m_WetReflectionTarget.GetTexture();
    m_pWetReflectionBlur->SetSourceTexture(source);
    // A blur pass that failed (it logs why) leaves the mirror image sharp rather than black.
    IDirect3DTexture9* blurred = m_pWetReflectionBlur->Render();
    BindWetProjection(blurred ? blurred : source);
}

// The mirror matrix and the post-scale keep the winding order; the picture comes out upside
// down, which the wet effects' screen lookup undoes. Applying the camera sends the view anew,
// so the cache sets the user clip plane again for it.
void CopperGlen::DrawWetReflection(Camera& camera)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    D3DXMatrixReflect(&camera.mirrorMatrix, &m_WetSurfacePlane);
    camera.mirror = true;
    camera.Apply();
    RenderReflectionSky();
    for (GeomObject* object : m_ReflectedObjects)
    {
        for (uint32_t mesh = 0; mesh < object->GetNumMeshes(); ++mesh)
            object->RenderMesh(cache, mesh);
    }
    DrawLightGroups();
    if (m_pReflectionScene)
    {
        // That scene's water would cover the mirror image of what stands on the ground.
        for (GeomObject* water : m_ReflectionWaterObjects)
            water->SetVisible(false, true);
        m_pReflectionScene->SetCurrentCamera(&camera);
        m_pReflectionScene->Update();
        for (GeomObject* water : m_ReflectionWaterObjects)
            water->SetVisible(true, true);
    }
    for (ImpostorGroup& group : m_Impostors.GetGroups())
        group.Render(camera);
    RenderLamps();
    m_Halos.Render(camera);
}

void CopperGlen::BindWetProjection(IDirect3DTexture9* texture)
{
    for (Material* material : m_WetProjectionMaterials)
    {
        Technique* technique = material->GetTechnique();
        if (!technique || !technique->FindVariable(kProjectionVariable))
            continue;
        technique->GetVariable(kProjectionVariable)->SetPointer(texture);
    }
}
