// ShallowWater: what runs every frame -- the projection window with its screen-rectangle
// optimisation, the mirrored reflection pass and the refraction pass into their targets, the
// simple mode's mixer, and the blur and hand-over of the textures before the pond draws.
#include "RenderFeatures/ShallowWater.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/StateValues.h"
#include "Graphics/TextureMixer.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/RenderQueue.h"

#include <algorithm>
#include <cstring>

namespace
{
// The screen rectangle of the water is widened by this part of the screen on every side.
const float kScreenMargin = 0.04f;

// Brackets one named pass for the GPU tools.
class PerfEvent
{
public:
    // Direct3D nests these events, so begins and ends must balance; the destructor closes the
    // event on whatever way the scope is left.
    explicit PerfEvent(const wchar_t* name) { D3DPERF_BeginEvent(0xFFFFFFFF, name); }
    ~PerfEvent() { D3DPERF_EndEvent(); }
    // A copy would end the same event a second time.
    PerfEvent(const PerfEvent&) = delete;
    PerfEvent& operator=(const PerfEvent&) = delete;
};

// Whether the mesh's frustum test was made for another camera or another place of its object.
bool NeedsPreparation(const Mesh& mesh, const GeomObject& object)
{
    // The comparison is bit by bit: a change in the last digit, or 0 against -0, counts as
    // different and costs just one more preparation.
    return std::memcmp(mesh.frustumPlanes, g_FrustumPlanes, sizeof(mesh.frustumPlanes)) != 0 ||
           std::memcmp(&mesh.frustumWorld, &object.world, sizeof(mesh.frustumWorld)) != 0;
}

// Mesh i draws with the list's entry for it, when there is one; its blending flag follows.
void UseMaterial(Mesh& mesh, const std::vector<Material*>& materials, size_t i)
{
    // A list shorter than the meshes, or a null entry, leaves the mesh with the material it has.
    if (i < materials.size() && materials[i])
        mesh.SetMaterial(materials[i]);
}

// Swaps a record's clones in, or its own materials back, for every mesh that has an entry.
void UseMaterials(const CloneRecord& record, const std::vector<Material*>& materials)
{
    for (uint32_t i = 0; i < record.object->GetNumMeshes(); ++i)
        UseMaterial(*record.object->GetMesh(i), materials, i);
}
} // namespace

// Moves and stretches clip space so that the water's rectangle fills the target. Across the
// screen, a window from u 0.5 to 1 has scale 2 and shift -0.5: its left edge at 0 goes to (0 -
// 0.5) x 2 = -1, its right edge at 1 to (1 - 0.5) x 2 = 1.
D3DXMATRIX ShallowWater::ProjectionWindow(const D3DXMATRIX& projection, bool refraction)
{
    const D3DXVECTOR4& scale = m_Pond.GetProjectionScale();
    const D3DXVECTOR4& shift = m_Pond.GetProjectionShift();
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    // ScreenWindow measures y downwards while clip space has y up, so the refraction negates the
    // shift; the reflection moves the opposite way.
    D3DXMatrixTranslation(&t, shift.x, refraction ? -shift.y : shift.y, 0);
    // With row vectors the shift follows the projection and is multiplied by w, so after the
    // divide it is a plain offset. The scale comes last because the shift is in unscaled units.
    return projection * t * s;
}

// The window is set before the passes because both read it back from the pond through
// ProjectionWindow. The targets filled here are read later by BlurTextures.
int ShallowWater::RenderTextures(Camera* camera)
{
    if (m_Mode == kFullMode && camera && m_pDevice)
    {
        m_Pond.m_camera = camera;
        if (m_bUseTextureSpaceOptimization)
            SetTextureSpaceWindow(*camera);
        // Left in force after the passes, outside any state level of the water's.
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        cache.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        cache.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        cache.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        cache.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        if (m_ReflectionTarget.IsCreated())
        {
            PerfEvent event(L"Render_water_reflection_texture");
            RenderReflection(*camera);
        }
        if (m_RefractionTarget.IsCreated())
        {
            PerfEvent event(L"Render_water_refraction_texture");
            RenderRefraction(*camera);
        }
    }
    else if (m_Mode == kSimpleMode && m_pMixer)
    {
        RenderMixer();
    }
    // Full mode hides the water's own object even when the passes were skipped for want of a
    // camera or device; BlurTextures draws the pond.
    if (m_Mode == kFullMode && m_pWaterObject)
        m_pWaterObject->SetVisible(false, true);
    return 0;
}

// An early return leaves the pond's former scale and shift in force, and the passes then run with
// that window.
void ShallowWater::SetTextureSpaceWindow(Camera& camera)
{
    if (!m_pWaterObject)
        return;
    D3DVIEWPORT9 viewport = {};
    // ScreenWindow divides by both sizes, so a viewport without area has to stop here.
    if (FAILED(m_pDevice->GetViewport(&viewport)) || viewport.Width == 0 || viewport.Height == 0)
        return;
    float left = 0, top = 0, right = 0, bottom = 0;
    m_pWaterObject->GetScreenBounds(camera, &left, &top, &right, &bottom);
    D3DXVECTOR4 scale;
    D3DXVECTOR2 shift;
    ScreenWindow(left, top, right, bottom, static_cast<float>(viewport.Width),
                 static_cast<float>(viewport.Height), &scale, &shift);
    m_Pond.SetProjectionScale(scale.x, scale.y, scale.z, scale.w);
    m_Pond.SetProjectionShift(shift.x, shift.y);
}

// Turns a rectangle in pixels into the scale and shift of ProjectionWindow. From 640 to 1280 on a
// width of 1280, u runs from 0.46 to 1.04 with the margin, so the scale is 1 / 0.58 = 1.72 and the
// shift 1 - 1.5 = -0.5.
void ShallowWater::ScreenWindow(float left, float top, float right, float bottom, float width,
                                float height, D3DXVECTOR4* scale, D3DXVECTOR2* shift)
{
    // The margins also keep the divisors at 0.08 or more for an empty rectangle, which limits the
    // scale to 12.5. The edges are not clamped to the screen.
    const float u0 = left / width - kScreenMargin, u1 = right / width + kScreenMargin;
    const float t0 = top / height - kScreenMargin, t1 = bottom / height + kScreenMargin;
    *scale = D3DXVECTOR4(1 / (u1 - u0), 1 / (t1 - t0), 1.0f, 1.0f);
    *shift = D3DXVECTOR2(1 - u0 - u1, 1 - t0 - t1);
}

void ShallowWater::RenderReflection(Camera& camera)
{
    // This return comes before the state push and the camera's changes, so there is nothing to
    // undo.
    if (FAILED(m_ReflectionTarget.BeginRender(true)))
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    // Mirror matrix, mirror flag and projection are all in place before camera.Apply, so one call
    // covers the three.
    D3DXMatrixReflect(&camera.mirrorMatrix, &m_WaterPlane);
    camera.mirror = true;
    // The value is a bit mask: bit 0 switches on user clip plane 0.
    cache.SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // The cache keeps the plane in world space and sets it as user clip plane 0.
    cache.SetClipPlane(m_ReflectionClipPlane);
    // A copy, because the camera's own matrix is overwritten next and has to be put back after the
    // pass.
    const D3DXMATRIX projection = camera.projection;
    camera.projection = ProjectionWindow(projection, false);
    camera.Apply();
    if (m_FogOverride.enabled)
    {
        const D3DXCOLOR& c = m_FogOverride.colour;
        cache.SetRenderState(D3DRS_FOGENABLE, TRUE);
        cache.SetRenderState(D3DRS_FOGCOLOR, UnitColor(c.r, c.g, c.b, c.a));
        // Direct3D reads this state as the bits of a float, so the density must not be converted
        // to an integer.
        cache.SetRenderState(D3DRS_FOGDENSITY, FloatStateValue(m_FogOverride.density));
    }
    // These run with the target bound and the mirrored camera applied, but before the clones are
    // swapped in.
    for (const Callback& callback : m_BeforeReflectionCallbacks)
        if (callback)
            callback();
    // The queue is drawn in one call, so every record's clones must be on its meshes beforehand.
    for (const CloneRecord& record : m_ReflectedRecords)
        UseMaterials(record, record.cloneMaterials);
    DrawReflectedParts();
    // A clone is replaced just where the source list has an entry, so both lists must cover the
    // same meshes.
    for (const CloneRecord& record : m_ReflectedRecords)
        UseMaterials(record, record.sourceMaterials);
    for (const Callback& callback : m_AfterReflectionCallbacks)
        if (callback)
            callback();
    m_ReflectionTarget.EndRender();
    cache.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // The second Apply is needed so that later drawing does not go on with the mirrored, windowed
    // view.
    camera.projection = projection;
    camera.mirror = false;
    camera.Apply();
    // Closes the level opened after BeginRender, which also ends the fog override.
    cache.PopStates();
}

void ShallowWater::DrawReflectedParts()
{
    // As the scene draws its queue.
    DrawRenderQueue(m_ReflectedParts);
}

// Unlike the reflection, this pass keeps the camera unmirrored and walks the underwater records
// itself, swapping materials mesh by mesh around each draw.
void ShallowWater::RenderRefraction(Camera& camera)
{
    if (FAILED(m_RefractionTarget.BeginRender(true)))
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    const D3DXMATRIX projection = camera.projection;
    camera.projection = ProjectionWindow(projection, true);
    camera.Apply();
    cache.SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    cache.SetClipPlane(m_RefractionClipPlane);
    for (const CloneRecord& record : m_UnderwaterRecords)
    {
        GeomObject* object = record.object;
        if (!object)
            continue;
        const auto& meshes = object->meshes;
        // One stale mesh is enough to prepare the whole object again; with none, the earlier
        // frustum test stands.
        const bool prepare =
            std::any_of(meshes.begin(), meshes.end(),
                        [object](const auto& mesh) { return NeedsPreparation(*mesh, *object); });
        if (prepare && !object->PrepareRender())
            continue;
        if (!object->IsVisible())
            continue;
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
        {
            Mesh& mesh = *object->GetMesh(i);
            // Culling is off for this draw alone, so both sides of the triangles show; the saved
            // value goes back on the mesh for other passes.
            const DWORD cullMode = mesh.cullModeOverride;
            mesh.cullModeOverride = D3DCULL_NONE;
            UseMaterial(mesh, record.cloneMaterials, i);
            object->RenderMesh(cache, i);
            UseMaterial(mesh, record.sourceMaterials, i);
            mesh.cullModeOverride = cullMode;
        }
    }
    m_RefractionTarget.EndRender();
    cache.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    camera.projection = projection;
    camera.Apply();
    cache.PopStates();
}

void ShallowWater::RenderMixer()
{
    m_pMixer->Render(m_pDevice);
    // The target's texture is a new one after a device reset.
    IDirect3DTexture9* texture = m_MixerTarget->GetTexture();
    // The same pointer means the map already holds this texture. A null one changes nothing, and
    // the next call looks again.
    if (!texture || texture == m_pMixerTexture)
        return;
    m_pMixerTexture = texture;
    m_pMixer->SetTargetTexture(texture);
    // Emptied first, or the map would gather one texture for each reset.
    m_pDiffuseMap->textures.clear();
    m_pDiffuseMap->AddTexture(texture);
}

// Must follow RenderTextures in the frame, since it reads the targets filled there.
int ShallowWater::BlurTextures()
{
    if (m_Mode == kSimpleMode)
        return 0;
    m_Pond.m_useSpecularTexture = true;
    m_Pond.SetInputTexture(PondTexture::Specular, nullptr);
    if (m_pReflectionBlur)
    {
        // Asked for on each call, so a recreated target's texture is picked up.
        m_pReflectionBlur->SetSourceTexture(m_ReflectionTarget.GetTexture());
        PerfEvent event(L"Blur_water_reflection");
        m_pReflectionResult = m_pReflectionBlur->Render();
    }
    else
    {
        m_pReflectionResult = m_ReflectionTarget.GetTexture();
    }
    m_Pond.SetInputTexture(PondTexture::Reflection, m_pReflectionResult);
    // With refraction off, the pond's refraction input stays as it was.
    if (m_bRefractionEnabled)
        m_Pond.SetInputTexture(PondTexture::Refraction, m_RefractionTarget.GetTexture());
    // Lasts to the end of the function and so covers the pond's drawing; the blur's event has
    // already closed with its block.
    PerfEvent event(L"Render_water");
    m_Pond.Render();
    return 0;
}
