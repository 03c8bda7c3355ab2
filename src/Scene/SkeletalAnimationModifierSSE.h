// SkeletalAnimationModifierSSE: the modifier that skins one software-skinned geometry object
// on the CPU from its bone objects; the animation controller makes it and shares its ownership.
#pragma once

#include "Scene/FvfLayout.h"
#include "Scene/ObjectModifier.h"
#include "Scene/SkinVertices.h"
#include "Utils/AlignedAllocator.h"
#include "Utils/Timer.h"

#include <d3dx9math.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GeomObject;
class Mesh;
class Object;
class Scene;

class SkeletalAnimationModifierSSE final : public ObjectModifier
{
public:
    // Bone indices 0 .. 254; 255 stands for no bone.
    static constexpr size_t MaxBoneSlots = 255;

    // Bones are looked up by name in the scene.
    explicit SkeletalAnimationModifierSSE(Scene* scene);

    // Prepares the skin on first use and again when a mesh's vertex count changed, and makes the
    // object's world the identity (the skinned vertices are in world space).
    void Apply(Object* object) override;
    // Skins from the bones' present world matrices when time has passed since the last
    // skinning; the tree update calls it once every bone is placed.
    bool HasStepAfterTree() const override { return true; }
    void ApplyAfterTree(Object* object) override;
    std::string GetTypeName() override { return "SkeletalAnimationModifierSSE"; }

    // Takes the present pose of the object and of its bones as the bind pose.
    void Prepare(Object* object);

    bool IsPrepared() const { return m_Prepared; }
    // 1 + the highest bone index given a bone so far.
    int32_t GetBoneCount() const { return m_BoneCount; }
    // The meshes with skin data, by index in the object.
    std::vector<uint32_t> GetSkinnedMeshIndices() const;

    // Off: the skin keeps its last pose (a figure out of view, or one placed twice a frame).
    bool enabled = true;

private:
    struct BoneSlot
    {
        D3DXMATRIX inverseBind;
        Object* bone = nullptr;
    };

    struct MeshSkinData
    {
        explicit MeshSkinData(uint32_t index, DWORD fvf) : meshIndex(index), layout(fvf) {}
        size_t VertexCount() const;
        const void* Vertices() const;

        // Kept with the data: meshes without a skin leave no place in the list.
        uint32_t meshIndex;
        SkinRecordForm form = SkinRecordForm::Short;
        // The mesh's vertex format, as the skinning writes it.
        FvfLayout layout;
        std::vector<SkinVertex, AlignedAllocator<SkinVertex, 64>> shortVertices;
        std::vector<LongSkinVertex, AlignedAllocator<LongSkinVertex, 64>> longVertices;
        // Empty when the mesh has no tangent buffer.
        std::vector<TangentFrame, AlignedAllocator<TangentFrame, 16>> tangentFrames;
    };

    // False, with the line that says why, for a mesh that cannot be skinned.
    bool CanSkin(const Mesh& mesh, uint32_t index, const std::string& objectName) const;
    MeshSkinData MakeSkinData(const Mesh& mesh, uint32_t index, const D3DXMATRIX& world) const;
    void FillBoneSlots(const Mesh& mesh);
    bool SkinDataStale(const std::vector<Mesh*>& meshes) const;
    void UpdatePalette();
    void Skin(const std::vector<Mesh*>& meshes);

    std::vector<MeshSkinData> m_SkinData;
    std::array<BoneSlot, MaxBoneSlots> m_BoneSlots;
    std::vector<D3DXMATRIX, AlignedAllocator<D3DXMATRIX, 64>> m_Palette;
    int32_t m_BoneCount = 0;
    bool m_Prepared = false;
    Scene* m_pScene;
    CLocalTimer m_Clock;
};
