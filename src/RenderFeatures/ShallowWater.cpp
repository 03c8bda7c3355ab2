// ShallowWater: construction, the one-time set-up with its tuning keys and render targets, the
// records of reflected and underwater objects with their cloned materials, and the simple mode's
// texture mixing.
#include "RenderFeatures/ShallowWater.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/TextureMixer.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Utils/Log.h"

#include <algorithm>

namespace
{
// The map kinds the passes' simple effects cannot draw: a clone goes without them.
const int kRemovableMaps[] = {kMapBump, kMapEnvironment, kMapEnvAlpha, kMapProjection,
                              kMapSpecular};

// One present slot is enough. CloneObjectMaterials asks this first, so a material without such
// maps is used as it is and costs no clone.
bool HasRemovableMap(const Material& material)
{
    const MaterialMaps& maps = material.technique.GetMaps();
    return std::any_of(std::begin(kRemovableMaps), std::end(kRemovableMaps),
                       [&maps](int slot) { return maps.IsPresent(slot); });
}

// Cuts towards zero, so 511.9 becomes 511 and -0.5 becomes 0; the value has to fit into 32 bits.
int32_t Truncated(float value)
{
    return static_cast<int32_t>(value);
}

// The first texture of the diffuse map of the object's first mesh, else of its diffuse-alpha
// map; *source gets the map it came from.
IDirect3DBaseTexture9* FindDiffuseTexture(GeomObject* object, DiffuseMap** source)
{
    *source = nullptr;
    if (!object || object->GetNumMeshes() == 0)
        return nullptr;
    Material* material = object->GetMesh(0)->GetMaterial();
    if (!material)
        return nullptr;
    for (int slot : {kMapDiffuse, kMapDiffuseAlpha})
    {
        // A map that is missing, empty or has a null first texture is passed over, so the result
        // and *source are either both set or both null.
        DiffuseMap* map = static_cast<DiffuseMap*>(material->GetMap(slot));
        if (map && !map->textures.empty() && map->textures[0])
        {
            *source = map;
            return map->textures[0];
        }
    }
    return nullptr;
}
} // namespace

ShallowWater::ShallowWater() = default;

ShallowWater::~ShallowWater() = default;

// Starts in the mode the owner chose, but full mode can drop to simple mode on the way when its
// render targets cannot be made. The simple branch returns early, so the pond's textures, flags
// and settings further down are set in full mode only.
void ShallowWater::Init(TuningControl& tuning)
{
    m_pDevice = DeviceStateCache::Instance()->GetDevice();
    if (m_Mode != kSimpleMode)
    {
        if (m_pWaterObject)
        {
            m_Pond.GetSurfaceMesh().Build(m_pWaterObject);
            const float* position = m_pWaterObject->GetWorldPosition();
            // The position has to be stored before the pond works out its clip plane.
            m_Pond.m_waterPosition = D3DXVECTOR3(position[0], position[1], position[2]);
            m_Pond.UpdateClipPlane();
        }
        ReadTargetSizes(tuning);
        if (m_pBumpTexture)
            m_Pond.SetInputTexture(PondTexture::Bump, m_pBumpTexture);
        // The second call runs only when the first failed, as a single retry; CreateTargets gives
        // back the targets it had already made, so the retry starts afresh. Two failures switch
        // the water to simple mode.
        if (FAILED(CreateTargets()) && FAILED(CreateTargets()))
            m_Mode = kSimpleMode;
        if (m_ReflectionTarget.IsCreated())
            InitReflectionBlur(tuning);
    }
    // A fresh test rather than an else, because the block above may just have changed the mode.
    if (m_Mode == kSimpleMode)
    {
        // Only one of the two water objects may show. When the same object serves both modes it
        // must stay visible, hence the comparison.
        if (m_pWaterObject && m_pSimpleWaterObject != m_pWaterObject)
            m_pWaterObject->SetVisible(false, true);
        SetupSimpleDiffuse(tuning);
        return;
    }

    if (m_pSimpleWaterObject && m_pSimpleWaterObject != m_pWaterObject)
        m_pSimpleWaterObject->SetVisible(false, true);
    // A failing BeginScene leaves the result empty until the first frame's blur step.
    if (m_pDevice && SUCCEEDED(m_pDevice->BeginScene()))
    {
        // Without a blur the raw reflection texture is the result, so the pond gets a reflection
        // in either case.
        m_pReflectionResult =
            m_pReflectionBlur ? m_pReflectionBlur->Render() : m_ReflectionTarget.GetTexture();
        m_pDevice->EndScene();
    }
    // There is no specular texture in this system.
    m_Pond.m_useSpecularTexture = true;
    m_Pond.SetInputTexture(PondTexture::Specular, nullptr);

    // Only logged: the lookup below copes with a null object and yields a null texture, and the
    // set-up goes on.
    if (!m_pWaterObject)
        g_Log.Print("Failed to setup diffuse texture to water: Can't find water object!\n");
    DiffuseMap* source = nullptr;
    m_Pond.SetInputTexture(PondTexture::Diffuse, FindDiffuseTexture(m_pWaterObject, &source));
    if (m_bRefractionEnabled)
        m_Pond.SetInputTexture(PondTexture::Refraction, m_RefractionTarget.GetTexture());
    m_Pond.SetInputTexture(PondTexture::Environment, m_pEnvironmentTexture);
    m_Pond.SetInputTexture(PondTexture::Reflection, m_pReflectionResult);

    const void* owner = m_TuningLinks.Tag(tuning);
    tuning.GetValue("Water.ClipPlaneShift", 0);
    tuning.AddParameterLink(
        "Water.ClipPlaneShift", [this](float shift) { SetClipPlaneShift(shift); }, owner);
    // Here anything but zero switches on, while the simple diffuse switch below needs more than
    // 0.5: a value of 0.3 turns this one on and leaves that one off.
    tuning.GetValue("Water.UseTextureSpaceOptimization", 0);
    tuning.AddParameterLink(
        "Water.UseTextureSpaceOptimization",
        [this](float use) { SetUseTextureSpaceOptimization(use != 0); }, owner);

    const float simpleDiffuse = *tuning.GetValue("Water.UseSimpleDiffuseWater", 0);
    // Depth and refraction go together, since CreateTargets makes the depth target only when
    // refraction is enabled.
    m_Pond.m_useDepthTexture = m_bRefractionEnabled;
    m_Pond.m_useRefraction = m_bRefractionEnabled;
    m_Pond.m_useSimpleDiffuse = simpleDiffuse > 0.5f;
    m_Pond.BindSettings("Water", tuning);
}

void ShallowWater::ReadTargetSizes(TuningControl& tuning)
{
    // Each size falls back to 512 and loses its fraction. With refraction disabled its two keys
    // are not read and its sizes stay as they were.
    const auto size = [&tuning](const char* key) { return Truncated(*tuning.GetValue(key, 512)); };
    if (m_bRefractionEnabled)
    {
        m_RefractionWidth = size("Water.RefractionTexture.Hi.Width");
        m_RefractionHeight = size("Water.RefractionTexture.Hi.Height");
    }
    m_ReflectionWidth = size("Water.ReflectionTexture.Hi.Width");
    m_ReflectionHeight = size("Water.ReflectionTexture.Hi.Height");
    m_DepthTextureWidth = size("Water.DepthTexture.Hi.Width");
    m_DepthTextureHeight = size("Water.DepthTexture.Hi.Height");
    // Kept in the tree for the tuning text; nothing reads them further.
    size("Water.SpecularTexture.Hi.Width");
    size("Water.SpecularTexture.Hi.Height");
}

// Either everything needed is created or the error is returned after the targets made earlier have
// been released, so Init can simply call it again.
HRESULT ShallowWater::CreateTargets()
{
    // The pond needs its sizes before CreateDepthTarget below. A negative depth size becomes 0
    // here, whereas the colour targets are raised to at least 1: -5 gives 0 for depth and 1 for
    // them.
    m_Pond.m_depthTextureWidth = static_cast<uint32_t>(std::max(m_DepthTextureWidth, 0));
    m_Pond.m_depthTextureHeight = static_cast<uint32_t>(std::max(m_DepthTextureHeight, 0));
    // Negative sizes from the tree would wrap round to huge ones.
    const auto extent = [](int32_t size) { return static_cast<UINT>(std::max(size, 1)); };
    HRESULT hr = S_OK;
    if (m_bRefractionEnabled)
    {
        hr = m_RefractionTarget.Create(m_pDevice, true, extent(m_RefractionWidth),
                                       extent(m_RefractionHeight));
        if (FAILED(hr))
            return hr;
    }
    hr = m_ReflectionTarget.Create(m_pDevice, true, extent(m_ReflectionWidth),
                                   extent(m_ReflectionHeight));
    if (FAILED(hr))
    {
        m_RefractionTarget.ReleaseTargets();
        return hr;
    }
    // The depth target comes last, so its failure has to undo both colour targets.
    if (m_bRefractionEnabled)
    {
        hr = m_Pond.CreateDepthTarget();
        if (FAILED(hr))
        {
            m_RefractionTarget.ReleaseTargets();
            m_ReflectionTarget.ReleaseTargets();
            return hr;
        }
    }
    return S_OK;
}

// Builds the blur only if its strength key is above zero; otherwise m_pReflectionBlur stays null
// and Init takes the unblurred texture. The background colour is linked in both cases.
void ShallowWater::InitReflectionBlur(TuningControl& tuning)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    const bool advanced =
        *tuning.GetValue("Water.ReflectionTexture.Smooth.UseAdvancedSettings", 0) > 0.5f;
    // The settings style decides which key switches the blur on: with advanced settings and
    // IterNum at 0 there is no blur, even if TotalBlur is 5.
    const char* const switchKey = advanced ? "Water.ReflectionTexture.Smooth.IterNum"
                                           : "Water.ReflectionTexture.Smooth.TotalBlur";
    if (*tuning.GetValue(switchKey, 0) > 0)
    {
        const int32_t size =
            Truncated(*tuning.GetValue("Water.ReflectionTexture.Smooth.Size", 512));
        // The blur works at its own square size, independent of the reflection target's width and
        // height.
        m_pReflectionBlur = std::make_unique<CRandomBlur>(
            m_pDevice, m_ReflectionTarget.GetTexture(), size, size, true);
        // The links below hold this bare pointer, so they must not outlive the blur. m_TuningLinks
        // is the last member of the class and is therefore destroyed before m_pReflectionBlur;
        // keep that order.
        CRandomBlur* blur = m_pReflectionBlur.get();
        tuning.GetValue("Water.ReflectionTexture.Smooth.ModulateFactor", 1.0f);
        tuning.AddParameterLink(
            "Water.ReflectionTexture.Smooth.ModulateFactor",
            [blur](float factor) { blur->SetModulateFactor(factor); }, owner);
        if (advanced)
        {
            tuning.GetValue("Water.ReflectionTexture.Smooth.StepNum", 0);
            tuning.GetValue("Water.ReflectionTexture.Smooth.Disp", 0);
            // One link covers the three keys, because SetParams takes them together. The first two
            // are cut to whole numbers, the displacement keeps its fraction.
            tuning.AddParameterLink(
                "Water.ReflectionTexture.Smooth.IterNum", "Water.ReflectionTexture.Smooth.StepNum",
                "Water.ReflectionTexture.Smooth.Disp",
                [blur](float iterations, float taps, float displacement)
                { blur->SetParams(Truncated(iterations), Truncated(taps), displacement); },
                owner);
        }
        else
        {
            tuning.AddParameterLink(
                "Water.ReflectionTexture.Smooth.TotalBlur",
                [blur](float total) { blur->SetTotalBlur(Truncated(total)); }, owner);
        }
        tuning.GetValue("Water.ReflectionTexture.Smooth.BlurDisplacementAspect", 1.0f);
        tuning.AddParameterLink(
            "Water.ReflectionTexture.Smooth.BlurDisplacementAspect",
            [blur](float aspect) { blur->SetDisplacementAspect(aspect); }, owner);
    }
    for (const char* key :
         {"Water.ReflectionTexture.BackgroundColor.r", "Water.ReflectionTexture.BackgroundColor.g",
          "Water.ReflectionTexture.BackgroundColor.b"})
        tuning.GetValue(key, 0);
    // The target is a member of the water, so its address holds as long as the links do. The clear
    // colour's alpha is fixed at 1.
    CRenderToTexture* target = &m_ReflectionTarget;
    tuning.AddParameterLink(
        "Water.ReflectionTexture.BackgroundColor.r", "Water.ReflectionTexture.BackgroundColor.g",
        "Water.ReflectionTexture.BackgroundColor.b",
        [target](float r, float g, float b) { target->SetClearColor(D3DXCOLOR(r, g, b, 1.0f)); },
        owner);
}

// Replaces the texture of the simple water object's diffuse map by a target into which the mixer
// draws. Each early return comes before the map is touched, so on failure the object keeps its
// original texture.
void ShallowWater::SetupSimpleDiffuse(TuningControl& tuning)
{
    if (!m_pSimpleWaterObject)
    {
        g_Log.Print("Failed to setup diffuse texture to water: Can't find water object!\n");
        return;
    }
    IDirect3DBaseTexture9* texture = FindDiffuseTexture(m_pSimpleWaterObject, &m_pDiffuseMap);
    // The cast below is valid only for a plain 2D texture; cube and volume textures stop here.
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return;
    D3DSURFACE_DESC level = {};
    if (FAILED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &level)))
        return;
    // The target matches the source's top level in size. m_MixerTarget keeps the managed texture
    // alive, while m_pMixerTexture is just the bare pointer taken from it.
    m_MixerTarget = new CManagedTexture(level.Width, level.Height, D3DFMT_X8R8G8B8);
    m_pMixerTexture = m_MixerTarget->GetTexture();
    if (!m_pMixerTexture)
        return;
    // The same texture goes in twice: the mix is of the water texture with itself, moved at the
    // two separate speeds linked below.
    m_pMixer = std::make_unique<TextureMixer>(texture, texture, m_pMixerTexture);

    const void* owner = m_TuningLinks.Tag(tuning);
    TextureMixer* mixer = m_pMixer.get();
    tuning.GetValue("Water.TextureMixer.MixMode", 0);
    tuning.AddParameterLink(
        "Water.TextureMixer.MixMode",
        [mixer](float mode)
        { mixer->SetMixMode(static_cast<int32_t>(static_cast<uint32_t>(mode))); },
        owner);
    tuning.GetValue("Water.TextureMixer.MoveSpeed1.X", 0.003f);
    tuning.GetValue("Water.TextureMixer.MoveSpeed1.Y", -0.04f);
    tuning.AddParameterLink(
        "Water.TextureMixer.MoveSpeed1.X", "Water.TextureMixer.MoveSpeed1.Y",
        [mixer](float u, float v) { mixer->SetMoveSpeed1(u, v); }, owner);
    tuning.GetValue("Water.TextureMixer.MoveSpeed2.X", -0.02f);
    tuning.GetValue("Water.TextureMixer.MoveSpeed2.Y", -0.03f);
    tuning.AddParameterLink(
        "Water.TextureMixer.MoveSpeed2.X", "Water.TextureMixer.MoveSpeed2.Y",
        [mixer](float u, float v) { mixer->SetMoveSpeed2(u, v); }, owner);
    tuning.GetValue("Water.TextureMixer.Alpha", 1.0f);
    DiffuseMap* map = m_pDiffuseMap;
    tuning.AddParameterLink(
        "Water.TextureMixer.Alpha",
        [map](float alpha)
        {
            // Beyond 0..1 the byte would wrap round.
            const float scaled = std::min(std::max(alpha, 0.0f), 1.0f) * 255;
            // Cut, not rounded: an alpha of 0.5 gives 127.5 and is stored as 127.
            map->SetAlpha(static_cast<uint8_t>(scaled));
        },
        owner);

    // Must come after the mixer has been given the original texture, because from here on the map
    // holds the mixer's output; looking the texture up again would feed the output back as input.
    m_pDiffuseMap->textures.clear();
    m_pDiffuseMap->AddTexture(m_pMixerTexture);
}

void ShallowWater::AddReflectedObject(GeomObject* object)
{
    if (!object)
        return;
    // The parts are collected whether or not a material gets cloned, so an object without a record
    // is still in the reflection's list.
    for (int part = 0; part < object->GetPartCount(); ++part)
        m_ReflectedParts.push_back(object->GetPart(static_cast<uint32_t>(part)));
    CloneRecord record = CloneObjectMaterials(object);
    if (!record.cloneMaterials.empty())
        AddCloneRecord(m_ReflectedRecords, record);
}

void ShallowWater::AddUnderwaterObject(GeomObject* object)
{
    if (!object)
        return;
    CloneRecord record = CloneObjectMaterials(object);
    // Added even with empty lists, unlike for reflected objects: the record is what registers the
    // object here, not just its clones.
    AddCloneRecord(m_UnderwaterRecords, record);
    m_Pond.AddDepthObject(object);
}

CloneRecord ShallowWater::CloneObjectMaterials(GeomObject* object)
{
    CloneRecord record;
    record.object = object;
    if (!object)
        return record;
    const size_t meshCount = object->GetNumMeshes();
    record.sourceMaterials.reserve(meshCount);
    record.cloneMaterials.reserve(meshCount);
    for (size_t i = 0; i < meshCount; ++i)
    {
        Material* material = object->GetMesh(static_cast<uint32_t>(i))->GetMaterial();
        // A mesh without a material, or with one that needs no change, keeps a null entry if
        // another mesh causes the lists to be filled.
        if (!material || !HasRemovableMap(*material))
            continue;
        auto clone = std::make_unique<Material>(*material, material->name + "_clone");
        MaterialMaps& maps = clone->technique.GetMaps();
        // Only the clone's flags are cleared; the source material keeps its maps for the scene's
        // normal drawing.
        for (int slot : kRemovableMaps)
            maps.SetPresent(slot, false);
        clone->dirty = true;
        clone->SetEffectNameTemplate("Basic.*");
        // The first clone stretches both lists to the mesh count and later calls change nothing.
        // With three meshes of which only the second needs a clone, the lists end as null, entry,
        // null. Without a clone they stay empty, as reserve adds no elements, and
        // AddReflectedObject relies on that.
        record.sourceMaterials.resize(meshCount, nullptr);
        record.cloneMaterials.resize(meshCount, nullptr);
        record.cloneMaterials[i] = clone.get();
        record.sourceMaterials[i] = material;
        // The record's bare pointer stays valid when this vector grows, because only the owning
        // pointers move, not the materials.
        m_CloneMaterials.push_back(std::move(clone));
    }
    return record;
}

void ShallowWater::AddCloneRecord(std::vector<CloneRecord>& list, CloneRecord& record)
{
    list.push_back(std::move(record));
    // A moved-from vector has no guaranteed content, so clearing leaves the caller's record
    // definitely empty; its object pointer remains.
    record.sourceMaterials.clear();
    record.cloneMaterials.clear();
}

// Sets colour and density only; whether the fog applies is switched separately by
// EnableFogOverride.
void ShallowWater::SetFogOverride(float r, float g, float b, float density)
{
    m_FogOverride.colour = D3DXCOLOR(r, g, b, 1.0f);
    m_FogOverride.density = density;
}

void ShallowWater::UpdateClipPlanes()
{
    if (!m_pWaterObject)
        return;
    const float* p = m_pWaterObject->GetWorldPosition();
    const D3DXVECTOR3 up(0, 0, 1), down(0, 0, -1);
    const D3DXVECTOR3 at(p[0], p[1], p[2]);
    // The shift moves the two clip planes apart so that the passes overlap round the surface. With
    // the water at height 10 and a shift of 0.5, the reflection's plane faces up from 9.5 and the
    // refraction's faces down from 10.5.
    const D3DXVECTOR3 below(p[0], p[1], p[2] - m_ClipPlaneShift);
    const D3DXVECTOR3 above(p[0], p[1], p[2] + m_ClipPlaneShift);
    D3DXPlaneFromPointNormal(&m_WaterPlane, &at, &up);
    D3DXPlaneFromPointNormal(&m_ReflectionClipPlane, &below, &up);
    D3DXPlaneFromPointNormal(&m_RefractionClipPlane, &above, &down);
}

void ShallowWater::SetClipPlaneShift(float shift)
{
    m_ClipPlaneShift = shift;
    // Recomputed at once so that the planes never lag behind the shift. Without a water object the
    // shift is merely stored for a later update.
    UpdateClipPlanes();
}

void ShallowWater::SetUseTextureSpaceOptimization(bool use)
{
    m_bUseTextureSpaceOptimization = use;
    if (use)
        return;
    // Switching off resets the window to scale 1 and shift 0, as a window set earlier would
    // otherwise stay in the pond. Switching on leaves the present window as it is.
    m_Pond.SetProjectionScale(1, 1, 1, 1);
    m_Pond.SetProjectionShift(0, 0);
}
