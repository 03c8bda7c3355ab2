// InstancedImpostors: the groups built from the scene's impostor objects, their buffers filled
// once, and the draw of one group.
#include "RenderFeatures/InstancedImpostors.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "RenderFeatures/CardSources.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kEffectName = "InstImpostor";
const char* const kBufferName = "Impostors";
// Must describe SourceVertex exactly: three position floats and one texture coordinate pair, 20
// bytes in that order.
const DWORD kSourceFvf = D3DFVF_XYZ | D3DFVF_TEX1;
const DWORD kDynamicWriteOnly = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

// The diffuse-alpha map's texture when the material uses one, else the diffuse map's.
IDirect3DBaseTexture9* CardTexture(Material* material)
{
    if (!material)
        return nullptr;
    // The order is the preference: the diffuse map is looked at only when the diffuse-alpha slot
    // gives no texture.
    for (int slot : {kMapDiffuseAlpha, kMapDiffuse})
    {
        const Map* map = material->GetMap(slot);
        // A map the technique does not list as present is passed over even if it has textures.
        // HasTextures is asked before front(), which needs a non-empty list.
        if (map && material->technique.GetMaps().IsPresent(slot) && map->HasTextures())
            return map->textures.front();
    }
    return nullptr;
}
} // namespace

ImpostorInstance::ImpostorInstance(GeomObject& object, uint32_t meshIndex)
{
    const Mesh& mesh = *object.GetMesh(meshIndex);
    vertices.resize(mesh.GetVertexCount());
    indices.resize(size_t(3) * mesh.GetTriangleCount());
    static_assert(sizeof(SourceVertex) == 20, "the source vertices are 20 bytes");
    if (!vertices.empty())
        mesh.CopyVerticesAsFVF(vertices.data(),
                               static_cast<uint32_t>(vertices.size() * sizeof(SourceVertex)),
                               kSourceFvf);
    // The smaller of the two sizes limits the copy, so neither array is overrun. If two triangles
    // need 6 indices and the mesh holds 4, 8 bytes are copied and the last two indices keep the 0
    // that resize gave them.
    const size_t indexBytes =
        std::min(indices.size() * sizeof(uint16_t), mesh.indexData->size() * sizeof(uint16_t));
    if (indexBytes)
        std::memcpy(indices.data(), mesh.indexData->data(), indexBytes);

    // Only the scale across (x) and up (z) shapes the card; it always faces the eye.
    D3DXVECTOR3 scale, translation;
    // Rotation and translation are only there because the decomposition must write them somewhere;
    // the position is taken from the world position below.
    D3DXQUATERNION rotation;
    // A matrix that cannot be decomposed leaves the card at the size of its mesh.
    if (FAILED(D3DXMatrixDecompose(&scale, &rotation, &translation, &object.local)))
        scale = D3DXVECTOR3(1, 1, 1);
    for (SourceVertex& vertex : vertices)
    {
        // A corner at x = 2 under an x scale of 1.5 moves to 3. The y value needs no scaling, as
        // the group's vertices take only x and z from here.
        vertex.x *= scale.x;
        vertex.z *= scale.z;
    }
    const float* world = object.GetWorldPosition();
    position = D3DXVECTOR3(world[0], world[1], world[2]);
}

ImpostorGroup::ImpostorGroup(Material* material, const MeshList& meshes)
{
    m_Effect.GetClock().SetTime(0);
    std::vector<ImpostorInstance> instances;
    instances.reserve(meshes.size());
    // All instances are gathered before a buffer is made, because the buffers are sized by the
    // totals counted here.
    for (const auto& entry : meshes)
    {
        instances.emplace_back(*entry.first, entry.second);
        m_VertexCount += instances.back().vertices.size();
        m_IndexCount += instances.back().indices.size();
    }
    m_pDiffuseTexture = CardTexture(material);
    // A null material is allowed: the group then has no texture and uses kDefaultAlphaRef.
    m_AlphaRef = material ? material->alphaReference : kDefaultAlphaRef;
    m_Effect.Acquire(kEffectName);
    // The effect is acquired before this exit, so a group without geometry still has one for
    // GetEffects and SetFogMode. Its vertex buffer stays null, which is what Render tests.
    if (m_VertexCount == 0 || m_IndexCount == 0)
        return;

    m_IndexBuffer = CBufferManager<IB>::Instance()->CreateBuffer(
        static_cast<UINT>(4 * m_IndexCount), D3DFMT_INDEX32, kDynamicWriteOnly, D3DPOOL_DEFAULT,
        false, kBufferName);
    uint32_t* index = reinterpret_cast<uint32_t*>(m_IndexBuffer->GetData(true));
    // Number of vertices in the instances already written. It is added to each mesh's own indices:
    // after a first card of 4 vertices, the second card's 0, 1, 2 become 4, 5, 6. The sum can pass
    // 65535, hence the 32-bit indices.
    uint32_t base = 0;
    for (const ImpostorInstance& instance : instances)
    {
        index = CardSources::WriteOffsetIndices(index, instance.indices.data(),
                                                instance.indices.size(), base);
        base += static_cast<uint32_t>(instance.vertices.size());
    }

    m_VertexBuffer = CBufferManager<VB>::Instance()->CreateBuffer(
        static_cast<UINT>(sizeof(ImpostorVertex) * m_VertexCount), kFvf, kDynamicWriteOnly,
        D3DPOOL_DEFAULT, false, kBufferName);
    ImpostorVertex* vertex = reinterpret_cast<ImpostorVertex*>(m_VertexBuffer->GetData(true));
    // Instances must be walked in the same order as in the index loop, or the bases would point at
    // another card's vertices. All vertices of an instance carry the same position; the source's y
    // is dropped, which makes the card flat.
    for (const ImpostorInstance& instance : instances)
        for (const ImpostorInstance::SourceVertex& source : instance.vertices)
            *vertex++ = {instance.position.x,
                         instance.position.y,
                         instance.position.z,
                         source.u,
                         source.v,
                         source.x,
                         source.z};
}

void ImpostorGroup::Render(const Camera& camera)
{
    if (!m_VertexBuffer)
        return;
    const float* eye = camera.GetPosition();
    m_Effect.Begin(m_pDiffuseTexture, D3DXVECTOR3(eye[0], eye[1], eye[2]), true);
    // After the pass, so that the group's reference wins over the effect's.
    DeviceStateCache::Instance()->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(m_AlphaRef));
    // The index count is a multiple of three, as each instance holds three indices a triangle.
    CardEffect::DrawBuffers(m_VertexBuffer, sizeof(ImpostorVertex), m_IndexBuffer,
                            static_cast<UINT>(m_VertexCount), static_cast<UINT>(m_IndexCount / 3));
    m_Effect.End();
}

void InstancedImpostors::AddObjects(Scene& scene, const std::string& pattern)
{
    // Groups in the order their materials are first met.
    std::vector<std::pair<Material*, ImpostorGroup::MeshList>> byMaterial;
    std::vector<GeomObject*> replaced;
    for (Object* found : scene.FindObjects(pattern))
    {
        GeomObject* object = static_cast<GeomObject*>(found);
        // Grouping goes by mesh, not by object: an object with two materials adds an entry to two
        // groups, and two meshes of one material add two entries to the same group.
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
        {
            Material* material = object->GetMesh(i)->GetMaterial();
            // A linear search keeps the first-met order, which a map sorted by pointer would lose.
            // Meshes without a material share the group of the null pointer.
            auto entry = std::find_if(byMaterial.begin(), byMaterial.end(),
                                      [material](const auto& e) { return e.first == material; });
            // The iterator is taken from insert, since growing the vector invalidates the old one.
            if (entry == byMaterial.end())
                entry = byMaterial.insert(byMaterial.end(), {material, {}});
            entry->second.emplace_back(object, i);
        }
        object->SetVisible(false, true);
        if (object->GetNumMeshes() > 0)
            replaced.push_back(object);
    }
    // Room is made first, so that finished groups are not moved while the new ones are added.
    m_Groups.reserve(m_Groups.size() + byMaterial.size());
    for (const auto& entry : byMaterial)
        m_Groups.emplace_back(entry.first, entry.second);
    // Has to come last: the group constructors read the meshes through these object pointers. Each
    // object is listed once here, however many meshes it has.
    CardSources::DeleteObjects(scene, replaced);
}

std::vector<Effect*> InstancedImpostors::GetEffects()
{
    // The pointers come from card effects stored by value in m_Groups, so they should be fetched
    // again after the groups change.
    std::vector<Effect*> effects;
    for (ImpostorGroup& group : m_Groups)
        effects.push_back(&group.GetCardEffect().GetEffect());
    return effects;
}

void InstancedImpostors::SetFogMode(float mode)
{
    // Reaches only the groups that exist at the time of the call, so it belongs after AddObjects.
    for (ImpostorGroup& group : m_Groups)
        group.GetCardEffect().SetFogMode(mode);
}
