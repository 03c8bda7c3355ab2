// CWaterfallPond, its depth half: the R16F target that holds how far each view ray runs under
// the water, the pond's own copy of the "WaterDepth" effect with its variable bindings, the
// clip plane and the pass that draws the underwater objects into the target.
#include "RenderFeatures/WaterfallPond.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Utils/Log.h"

namespace
{
// Used twice: GetWaterDepthEffect looks the effect up by it, and OnEffectUpdate compares a
// reloaded effect's name with it.
const char* const kDepthEffectName = "WaterDepth";

// The texture whose alpha decides what the depth pass cuts away: a diffuse-alpha map's, else an
// alpha map's, else the plain diffuse map's.
IDirect3DBaseTexture9* DepthPassTexture(Material* material)
{
    if (!material)
        return nullptr;
    for (int slot : {kMapDiffuseAlpha, kMapAlpha, kMapDiffuse})
    {
        const Map* map = material->GetMap(slot);
        // A map without textures is passed over like a missing one, so the search goes on to the
        // next slot and front() is never called on an empty list.
        if (map && map->HasTextures())
            return map->textures.front();
    }
    // The caller writes this null into the "Diffuse" variable as well, so a mesh without a texture
    // doesn't keep the one of the mesh drawn before it.
    return nullptr;
}
} // namespace

// m_useDepthTexture gates the whole depth half: once it is cleared, BindDepthEffectVariables,
// ApplyDepthEffectBindings and RenderDepthTexture return at once, so a target that failed to
// create is never drawn into.
HRESULT CWaterfallPond::CreateDepthTarget()
{
    if (!m_useDepthTexture)
        return E_FAIL;
    const HRESULT hr = m_DepthTarget.Create(DeviceStateCache::Instance()->GetDevice(), true,
                                            m_depthTextureWidth, m_depthTextureHeight, D3DFMT_R16F);
    if (FAILED(hr))
        m_useDepthTexture = false;
    return hr;
}

void CWaterfallPond::UpdateClipPlane()
{
    // The plane is level and faces down, so points below the shifted surface lie on its positive
    // side. With the water at z = 10 and a shift of 0.5 it is (0, 0, -1, 10.5): a point at z = 8
    // gives 2.5, one at z = 12 gives -1.5.
    const D3DXVECTOR3 point(m_waterPosition.x, m_waterPosition.y,
                            m_waterPosition.z + m_clipPlaneShift);
    const D3DXVECTOR3 normal(0, 0, -1);
    D3DXPlaneFromPointNormal(&m_ClipPlane, &point, &normal);
    D3DXPlaneNormalize(&m_ClipPlane, &m_ClipPlane);
}

void CWaterfallPond::AddDepthObject(GeomObject* object)
{
    // The pointer is kept without ownership, null check or duplicate check: the object has to
    // outlive its use by RenderDepthTexture, and one added twice is drawn twice.
    m_DepthObjects.push_back(object);
}

void CWaterfallPond::SetDepthFactor(float value)
{
    // Nothing is sent here; the "DepthFactor" binding reads the member the next time the depth
    // texture is rendered.
    m_depthFactor = value;
}

void CWaterfallPond::SetClipPlaneShift(float value)
{
    m_clipPlaneShift = value;
    // Brings GetClipPlane up to date at once, without waiting for the next depth pass.
    UpdateClipPlane();
}

void CWaterfallPond::GetWaterDepthEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect(kDepthEffectName);
    if (!effect)
    {
        g_Log.Critical("Can't find WaterDepth effect\n");
        m_useDepthTexture = false;
        return;
    }
    // A copy of our own: the values written to its variables reach no other user.
    m_DepthEffect = *effect;
    // The variables held so far were taken from the previous copy's technique, so they have to be
    // fetched again after each copy.
    BindDepthEffectVariables();
}

void CWaterfallPond::BindDepthEffectVariables()
{
    if (!m_useDepthTexture)
        return;
    // This runs again after every effect reload; without the clear, four more entries would pile
    // up and the old ones would go on writing to variables of the earlier copy.
    m_DepthBindings.clear();
    // Each entry starts unresolved, and its callback reads the pond's members when it runs, not
    // now, so every pass gets the values of its own frame.
    m_DepthBindings.push_back({"ViewProjectionMatrix", nullptr, false,
                               [this](EffectVariable& variable)
                               {
                                   // Transposed into a local, so m_ViewProjection keeps its own
                                   // layout for its other uses.
                                   D3DXMATRIX transposed;
                                   D3DXMatrixTranspose(&transposed, &m_ViewProjection);
                                   variable.SetMatrix(transposed);
                               }});
    m_DepthBindings.push_back({"EyePosition", nullptr, false,
                               [](EffectVariable& variable)
                               {
                                   // Stays at the origin when there is no current camera.
                                   D3DXVECTOR4 eye(0, 0, 0, 0);
                                   if (g_CurrentCamera)
                                   {
                                       const float* p = g_CurrentCamera->GetPosition();
                                       eye = D3DXVECTOR4(p[0], p[1], p[2], 0);
                                   }
                                   variable.SetVector(eye);
                               }});
    m_DepthBindings.push_back({"DepthFactor", nullptr, false, [this](EffectVariable& variable) {
                                   variable.SetVector(D3DXVECTOR4(m_depthFactor, 0, 0, 0));
                               }});
    m_DepthBindings.push_back({"ClipPlane", nullptr, false, [this](EffectVariable& variable) {
                                   variable.SetVector(D3DXVECTOR4(m_ClipPlane.a, m_ClipPlane.b,
                                                                  m_ClipPlane.c, m_ClipPlane.d));
                               }});

    Technique* technique = m_DepthEffect.GetFirstValidTechnique();
    // Gives null for a missing technique or an unknown name; GetVariable is asked only for names
    // that FindVariable has confirmed.
    auto existing = [technique](const char* name)
    { return technique && technique->FindVariable(name) ? technique->GetVariable(name) : nullptr; };
    // These two change with every mesh, so RenderDepthTexture writes them itself; the entries of
    // m_DepthBindings are written once per pass over all objects.
    m_WorldMatrixVariable = existing("WorldMatrix");
    m_DiffuseVariable = existing("Diffuse");
    // Set once: the water does not move.
    if (EffectVariablePtr position = existing("WaterPosition"))
        position->SetVector(
            D3DXVECTOR4(m_waterPosition.x, m_waterPosition.y, m_waterPosition.z, 0));
    else
        g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", "WaterPosition",
                    m_DepthEffect.GetName().c_str());
}

void CWaterfallPond::ApplyDepthEffectBindings()
{
    if (!m_useDepthTexture)
        return;
    Technique* technique = m_DepthEffect.GetFirstValidTechnique();
    for (DepthVariableBinding& binding : m_DepthBindings)
    {
        // A name the effect does not use is asked about once only.
        if (!binding.resolved)
        {
            // Without a technique the variable stays null, and the entry still counts as resolved
            // until BindDepthEffectVariables rebuilds the list.
            if (technique && technique->IsVariableAccessed(binding.name))
                binding.variable = technique->GetVariable(binding.name);
            binding.resolved = true;
        }
        if (binding.variable)
            binding.write(*binding.variable);
    }
}

void CWaterfallPond::RenderDepthTexture()
{
    if (!m_useDepthTexture)
        return;
    // Leaves before any state is pushed or event opened, so there is nothing to undo.
    if (FAILED(m_DepthTarget.BeginRender(false)))
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    cache.PushStates();
    D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water_depth_texture");
    // Where no underwater object is seen the depth reads 1.0.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    // Has to come before the bindings are applied, because the "ClipPlane" callback copies
    // m_ClipPlane. Computing it here also picks up a change of the public m_waterPosition, which
    // has no setter.
    UpdateClipPlane();
    ApplyDepthEffectBindings();

    Technique* technique = m_DepthEffect.GetFirstValidTechnique();
    for (GeomObject* object : m_DepthObjects)
    {
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
        {
            Mesh& mesh = *object->GetMesh(i);
            // The per-mesh variables are written before the pass loop, so every ApplyPass of this
            // mesh comes after them.
            if (m_WorldMatrixVariable)
            {
                D3DXMATRIX world;
                D3DXMatrixTranspose(&world, &object->world);
                m_WorldMatrixVariable->SetMatrix(world);
            }
            if (m_DiffuseVariable)
                m_DiffuseVariable->SetPointer(DepthPassTexture(mesh.GetMaterial()));
            // The mesh draws with the depth effect's format, states and shaders.
            mesh.fixedFunction = false;
            mesh.ownMaterial = false;
            // Without a valid technique no mesh is drawn and the target keeps its cleared value.
            for (int pass = 0; technique && pass < technique->GetPassCount(); ++pass)
            {
                technique->ApplyPass(pass);
                object->RenderMesh(cache, i);
            }
            mesh.fixedFunction = true;
            mesh.ownMaterial = true;
        }
    }

    // Closed in the reverse order of opening: the event, then the saved states, then the render
    // target.
    D3DPERF_EndEvent();
    cache.PopStates();
    m_DepthTarget.EndRender();
}

void CWaterfallPond::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    // An effect that has already been destroyed locks to null and is ignored, as is one with
    // another name.
    const std::shared_ptr<Effect> updated = effect.lock();
    if (updated && updated->GetName() == kDepthEffectName)
        GetWaterDepthEffect();
}
