// InstancedImpostors: flat textured cards that stand in for whole scene objects in the city's
// reflections. The objects of a name pattern leave the scene; their meshes become the instances
// of one ImpostorGroup a material, each group drawn with one indexed draw of its own buffers
// through its own copy of the effect "InstImpostor", which turns every card towards the eye.
#pragma once

#include "RenderFeatures/CardEffect.h"

#include <d3d9.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Camera;
class GeomObject;
class Material;
class Scene;

// One mesh of one source object, while its group is built.
struct ImpostorInstance
{
    struct SourceVertex
    {
        float x, y, z, u, v;
    };
    // The source object's world translation.
    D3DXVECTOR3 position;
    // x scaled by the object's local x scale, z by its z scale; y as it is.
    std::vector<SourceVertex> vertices;
    std::vector<uint16_t> indices;

    ImpostorInstance(GeomObject& object, uint32_t meshIndex);
};

// The vertex of a group's buffer: the instance position, the texture coordinate and the
// corner's offset in the card's plane (across, up).
struct ImpostorVertex
{
    float x, y, z;
    float u, v;
    float across, up;
};
static_assert(sizeof(ImpostorVertex) == 28, "impostor vertices are 28 bytes");

class ImpostorGroup
{
public:
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_TEX2;
    static constexpr int32_t kDefaultAlphaRef = 127;
    typedef std::vector<std::pair<GeomObject*, uint32_t>> MeshList;

    // Builds the instances of the meshes in list order and fills both buffers once.
    ImpostorGroup(Material* material, const MeshList& meshes);

    // Draws every card of the group for the camera; nothing without vertices.
    void Render(const Camera& camera);

    uint64_t GetIndexCount() const { return m_IndexCount; }
    uint64_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetAlphaRef() const { return m_AlphaRef; }
    IDirect3DBaseTexture9* GetDiffuseTexture() const { return m_pDiffuseTexture; }
    CardEffect& GetCardEffect() { return m_Effect; }
    const CardEffect::VertexBufferPtr& GetVertexBuffer() const { return m_VertexBuffer; }
    const CardEffect::IndexBufferPtr& GetIndexBuffer() const { return m_IndexBuffer; }

private:
    uint64_t m_IndexCount = 0;
    uint64_t m_VertexCount = 0;
    // Pooled, so that the pool restores the cards after a device reset.
    CardEffect::VertexBufferPtr m_VertexBuffer;
    CardEffect::IndexBufferPtr m_IndexBuffer;
    CardEffect m_Effect;
    IDirect3DBaseTexture9* m_pDiffuseTexture = nullptr;
    int32_t m_AlphaRef = kDefaultAlphaRef;
};

class InstancedImpostors
{
public:
    // Called once, at scene set-up: every mesh object whose whole name matches leaves the scene
    // and is deleted, its meshes grouped by material. A matching object without meshes stays,
    // hidden.
    void AddObjects(Scene& scene, const std::string& pattern);
    // The effect of every group, in group order.
    std::vector<Effect*> GetEffects();
    std::vector<ImpostorGroup>& GetGroups() { return m_Groups; }
    // Stores the fog mode in every group.
    void SetFogMode(float mode);

private:
    std::vector<ImpostorGroup> m_Groups;
};
