// CopperGlen: the waterfall -- its two render targets of what lies behind the falling water,
// its materials and draw lists, and the water's fog clone.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectList.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

namespace
{
// Width and height of both targets: the colour picture and the depth picture are the same square,
// so one lookup position fits either.
const UINT kTargetSize = 1024;
const char* const kWaterObject = "Water_01";

// One row for InitWaterfallRow. A null waterfall means foam without a fall, which then draws with
// the simple foam effect and needs neither target.
struct WaterfallRow
{
    const char* waterfall;
    const char* prefix;
    const char* foam;
};
// The fall itself, then the low foam where the river runs on without one.
const WaterfallRow kWaterfallRows[] = {
    {"Waterfall_01", "Waterfall.", "Waterfall_foam_01"},
    {nullptr, "Waterfall.Low.", "Water_low_foam_01"},
};

// The material of the object's first mesh; none for an object without meshes.
Material* FirstMaterial(GeomObject* object)
{
    if (!object || object->meshes.empty())
        return nullptr;
    return object->meshes[0]->GetMaterial();
}

// Marks the material dirty only when the flag really changes, so setting a slot to the state it
// already has costs nothing.
void SetPresent(Material& material, int slot, bool present)
{
    MaterialMaps& maps = material.technique.GetMaps();
    if (maps.IsPresent(slot) == present)
        return;
    maps.SetPresent(slot, present);
    material.dirty = true;
}

// A texture that could not be made is given as none.
void BindTexture(Material& material, int slot, IDirect3DTexture9* texture)
{
    Map* map = material.GetMap(slot);
    map->textures.clear();
    map->changed = true;
    if (texture)
        map->AddTexture(texture);
}

void DrawAllMeshes(GeomObject* object, DeviceStateCache& cache)
{
    for (uint32_t mesh = 0; mesh < object->GetNumMeshes(); ++mesh)
        object->RenderMesh(cache, mesh);
}
} // namespace

// If either target can't be made, nothing else is set up: the falls and foam keep their own
// materials, and the later steps find their lists empty.
void CopperGlen::InitWaterfall()
{
    if (!m_pMainScene)
        return;
    IDirect3DDevice9* device = GetDevice();
    if (FAILED(m_WaterfallTarget.Create(device, true, kTargetSize, kTargetSize)) ||
        FAILED(m_WaterfallDepthTarget.Create(device, true, kTargetSize, kTargetSize, D3DFMT_R16F)))
        return;
    // The first frame finds these bound already.
    m_pBoundWaterfallTexture = m_WaterfallTarget.GetTexture();
    m_pBoundWaterfallDepthTexture = m_WaterfallDepthTarget.GetTexture();
    // InitWaterfallRow takes the textures from the two fields just set, so they have to be filled
    // before the first row runs.
    for (const WaterfallRow& row : kWaterfallRows)
        InitWaterfallRow(row.waterfall, row.prefix, row.foam);

    m_UnderwaterHighList = std::make_shared<CObjectList>(m_pMainScene);
    m_UnderwaterHighList->SetCallback(
        [this](GeomObject* object)
        {
            m_UnderwaterHighObjects.push_back(object);
            return true;
        });
    m_UnderwaterHighList->Load("Underwater_high.txt");
    RenderQueue& queue = m_pMainScene->GetRenderQueue();
    // Objects found by name leave the render queue and are drawn into the two targets by
    // RenderWaterfallTextures; those from the list file keep their place in the queue as well.
    for (GeomObject* object : m_pMainScene->FindGeomObjects("Underwater_high.*"))
    {
        m_UnderwaterHighObjects.push_back(object);
        RemoveFromRenderQueue(queue, *object);
    }

    m_WaterfallDepthMaterial = std::make_unique<Material>();
    m_WaterfallDepthMaterial->SetEffectNameTemplate("WaterfallDepth");
    m_WaterfallDepthMaterial->dirty = true;
    TuningControl& tuning = GetTuningControl();
    // The scale shrinks the picture towards its centre so that the targets also hold a margin
    // beyond the screen's edge. At 0.9 a point on the right edge, x = 1, lands at 0.9, and the
    // target reaches out to 1 / 0.9, about 1.11 screen half-widths.
    tuning.GetValue("Waterfall.ProjectionScale.x", 0.9f);
    tuning.GetValue("Waterfall.ProjectionScale.y", 0.85f);
    tuning.AddParameterLink(
        "Waterfall.ProjectionScale.x", "Waterfall.ProjectionScale.y",
        [this](float x, float y) { m_ProjectionScale = D3DXVECTOR3(x, y, 1.0f); },
        m_TuningLinks.Tag(tuning));
    tuning.GetValue("Waterfall.ReflectDepthFadeFactor", 0.2f);
    if (Technique* technique = m_WaterfallDepthMaterial->GetTechnique())
        technique->BindTuningVariables(tuning, "Waterfall.");
}

// Sets up one fall with its foam, then collects every object that draws with either material. A
// named fall that is missing ends the row, foam included; missing foam is only logged and the fall
// goes on without it.
void CopperGlen::InitWaterfallRow(const char* waterfallName, const std::string& prefix,
                                  const char* foamName)
{
    TuningControl& tuning = GetTuningControl();
    const void* tag = m_TuningLinks.Tag(tuning);
    Material* waterfall = nullptr;
    if (waterfallName)
    {
        GeomObject* object = m_pMainScene->GetGeomObject(waterfallName);
        if (!object)
        {
            g_Log.Failed("to find %s object.\n", waterfallName);
            return;
        }
        waterfall = FirstMaterial(object);
        // A fall without a mesh to draw has nothing to set up.
        if (!waterfall)
            return;
        for (int slot : {kMapProjection, kMapEnvironment, kMapEnvAlpha, kMapBump})
            SetPresent(*waterfall, slot, true);
        for (int slot : {kMapDiffuse, kMapDiffuseAlpha})
            SetPresent(*waterfall, slot, false);
        waterfall->SetEffectNameTemplate("Waterfall.*");
        BindTexture(*waterfall, kMapProjection, m_pBoundWaterfallTexture);
        // The fall reads the depth picture through the environment alpha slot, because its
        // projection slot already holds the colour picture. The foam has no use for the colour and
        // takes depth in its projection slot.
        BindTexture(*waterfall, kMapEnvAlpha, m_pBoundWaterfallDepthTexture);
        // A cube or bump texture that failed to load is given as none.
        static_cast<EnvironmentMap*>(waterfall->GetMap(kMapEnvironment))
            ->SetCubeTexture(m_pWaterfallEnvironmentTexture);
        BindTexture(*waterfall, kMapBump, m_pBumpTexture);
        waterfall->BindTuning(tuning, prefix, tag);
        m_WaterfallMaterials.push_back(waterfall);
    }

    GeomObject* foamObject = m_pMainScene->GetGeomObject(foamName);
    if (!foamObject)
        g_Log.Failed("to find waterfall foam object: %s.\n", foamName);
    Material* foam = FirstMaterial(foamObject);
    if (foam)
    {
        if (waterfall)
        {
            // This flag also tells BindWaterfallTargets later which foam has to follow the depth
            // target.
            SetPresent(*foam, kMapProjection, true);
            foam->SetEffectNameTemplate("WaterfallFoam");
            BindTexture(*foam, kMapProjection, m_pBoundWaterfallDepthTexture);
        }
        else
            foam->SetEffectNameTemplate("WaterfallFoamSimple");
        foam->BindTuning(tuning, prefix, tag);
        m_FoamMaterials.push_back(foam);
    }

    // The search goes by material, not by name, so other objects sharing the fall's or the foam's
    // material are drawn in the waterfall step too.
    for (GeomObject* object : m_pMainScene->FindGeomObjects(".*"))
    {
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->GetMaterial();
            // Either material can be null here, so a mesh without one must be passed over first or
            // it would count as a match.
            if (!material || (material != waterfall && material != foam))
                continue;
            m_WaterfallObjects.push_back(object);
            // Foam stands in both lists: RenderWaterfall draws it along with the falls and once
            // more after them.
            if (material == foam)
                m_FoamObjects.push_back(object);
        }
    }
}

// Needs the water object still in the main scene. InitWater takes it out, so the clone has to be
// made before that.
void CopperGlen::InitWaterFog()
{
    GeomObject* water = m_pMainScene ? m_pMainScene->GetGeomObject(kWaterObject) : nullptr;
    if (!water)
        return;
    m_WaterFogObject = GeomObject::Clone(water, "Fog", m_pMainScene, nullptr, false, true, true);
    if (!m_WaterFogObject)
        return;
    // Out of the queue, the clone is drawn by RenderWaterFog alone, at its own point in the frame.
    RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *m_WaterFogObject);
    Material* material = FirstMaterial(m_WaterFogObject);
    if (!material)
        return;
    material->SetEffectNameTemplate("WaterFog");
    // Ready before the first frame, which then finds the material unchanged.
    material->Prepare();
}

// Draws the same underwater objects twice through the widened projection, first in their own
// materials for colour and then in the depth material, and hands the results to the falls and
// foam.
void CopperGlen::RenderWaterfallTextures()
{
    // A reloaded waterfall effect holds its variables anew: every link sets them again, once.
    if (m_bWaterfallLinksPending)
    {
        // Cleared before the call, so a request raised while the links run is kept for the next
        // frame.
        m_bWaterfallLinksPending = false;
        GetTuningControl().CallAllLinks();
    }
    Camera* camera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!camera)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    // A copy, not a reference: the camera's own matrix is overwritten below and must be put back
    // exactly.
    const D3DXMATRIX projection = camera->projection;
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, m_ProjectionScale.x, m_ProjectionScale.y, m_ProjectionScale.z);
    D3DXMatrixMultiply(&camera->projection, &projection, &scaling);
    camera->Apply();
    if (m_WaterfallTarget.IsCreated() && SUCCEEDED(m_WaterfallTarget.BeginRender(true)))
    {
        for (GeomObject* object : m_UnderwaterHighObjects)
            DrawAllMeshes(object, cache);
        m_WaterfallTarget.EndRender();
    }
    if (m_WaterfallDepthTarget.IsCreated() && SUCCEEDED(m_WaterfallDepthTarget.BeginRender(true)))
    {
        for (GeomObject* object : m_UnderwaterHighObjects)
        {
            for (uint32_t index = 0; index < object->GetNumMeshes(); ++index)
            {
                Mesh& mesh = *object->meshes[index];
                // The depth material is only lent for one draw. The mesh gets its own back at
                // once, since the colour pass and the main view rely on it.
                Material* own = mesh.GetMaterial();
                mesh.SetMaterial(m_WaterfallDepthMaterial.get());
                object->RenderMesh(cache, index);
                mesh.SetMaterial(own);
            }
        }
        m_WaterfallDepthTarget.EndRender();
    }
    // Restored even when a target failed to begin, and applied again, or everything drawn
    // afterwards would come out shrunk.
    camera->projection = projection;
    camera->Apply();
    BindWaterfallTargets();
}

// Rebinds only when a target's texture is no longer the one last bound, as after it has been made
// anew. On an ordinary frame both pointers match and no material is touched.
void CopperGlen::BindWaterfallTargets()
{
    if (!m_WaterfallTarget.IsCreated() || !m_WaterfallDepthTarget.IsCreated())
        return;
    IDirect3DTexture9* colour = m_WaterfallTarget.GetTexture();
    IDirect3DTexture9* depth = m_WaterfallDepthTarget.GetTexture();
    if (colour == m_pBoundWaterfallTexture && depth == m_pBoundWaterfallDepthTexture)
        return;
    for (Material* material : m_WaterfallMaterials)
    {
        BindTexture(*material, kMapProjection, colour);
        BindTexture(*material, kMapEnvAlpha, depth);
    }
    // The low foam draws without the targets.
    for (Material* material : m_FoamMaterials)
        if (material->technique.GetMaps().IsPresent(kMapProjection))
            BindTexture(*material, kMapProjection, depth);
    // Remembered only once every material has been given the new textures, so the next comparison
    // speaks for all of them.
    m_pBoundWaterfallTexture = colour;
    m_pBoundWaterfallDepthTexture = depth;
}

void CopperGlen::RenderWaterFog()
{
    if (!m_WaterFogObject || m_WaterFogObject->meshes.empty())
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Only the first mesh is drawn, the one whose material InitWaterFog gave the fog effect.
    m_WaterFogObject->RenderMesh(cache, 0);
}

void CopperGlen::RenderWaterfall()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    for (const std::vector<GeomObject*>* list : {&m_WaterfallObjects, &m_FoamObjects})
    {
        for (GeomObject* object : *list)
        {
            // Invisible outside this step, the scene's own drawing passes over them.
            object->SetVisible(true, true);
            DrawAllMeshes(object, cache);
            object->SetVisible(false, true);
        }
    }
}

// The object and material lists hold borrowed pointers, so clearing them deletes nothing. The
// removed water object is different: the city owns it and destroys it here.
void CopperGlen::ReleaseWaterfall()
{
    m_WaterfallObjects.clear();
    m_FoamObjects.clear();
    m_UnderwaterHighObjects.clear();
    m_WaterfallMaterials.clear();
    m_FoamMaterials.clear();
    m_WaterFogObject = nullptr;
    m_UnderwaterHighList.reset();
    m_UnderwaterList.reset();
    m_AbovewaterList.reset();
    if (!m_pRemovedWaterObject)
        return;
    // Detached first, so that the parent is not left with a pointer to a destroyed child.
    if (Object* parent = m_pRemovedWaterObject->parent)
        parent->RemoveChild(m_pRemovedWaterObject.get());
    m_pRemovedWaterObject.reset();
}
