// SkeletalAnimationModifierSSE: the skin prepared from the bind pose (records in world space,
// bone slots with their inverse bind matrices) and the per-frame palette and skinning.
#include "Scene/SkeletalAnimationModifierSSE.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;
// What a mesh of exactly two texture sets is rebuilt into: position, normal, three sets.
constexpr DWORD kTwoSetReplacementFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3;
constexpr UINT kTwoSetReplacementStride = 48;
constexpr DWORD kTwoSetReplacementUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
constexpr UINT kTangentStride = sizeof(TangentFrame);

std::vector<Mesh*> MeshesOf(Object* object)
{
    std::vector<Mesh*> meshes;
    if (object && object->IsGeomObject())
        for (const boost::intrusive_ptr<Mesh>& mesh : static_cast<GeomObject*>(object)->meshes)
            meshes.push_back(mesh.get());
    return meshes;
}

// Whole vertices of that size the buffer's copy holds, at most count.
template <class Buffer> size_t VerticesIn(const Buffer& buffer, size_t count, UINT vertexSize)
{
    return buffer && vertexSize ? std::min<size_t>(count, buffer->GetSize() / vertexSize) : 0;
}

// At most two floats of texture set `set`; zero where the format has less.
void ReadTextureSet(const uint8_t* vertex, const FvfLayout& layout, UINT set, float uv[2])
{
    uv[0] = uv[1] = 0;
    if (set < layout.textureSets)
        std::memcpy(uv, vertex + layout.textureOffsets[set],
                    std::min<UINT>(2 * sizeof(float), layout.TextureSetBytes(set)));
}

void TransformDirection(float to[4], const void* from, const D3DXMATRIX& m)
{
    D3DXVECTOR3 d;
    std::memcpy(&d, from, sizeof(d));
    D3DXVec3TransformNormal(&d, &d, &m);
    to[0] = d.x, to[1] = d.y, to[2] = d.z, to[3] = 0;
}

// The vertex buffer becomes position, normal and three texture sets (the third zero), which
// the skinning writes in place; the mesh's vertex data follows it.
void ReplaceTwoSetBuffer(Mesh& mesh, uint32_t index, const std::string& objectName)
{
    const FvfLayout from(mesh.vertexBuffer->GetFormat());
    const FvfLayout to(kTwoSetReplacementFvf);
    // The object's name is no format: a '%' in it stays as it is.
    VertexBufferPtr replacement = VertexBufferManager::Instance()->CreateBuffer(
        kTwoSetReplacementStride * mesh.vertexCount, kTwoSetReplacementFvf, kTwoSetReplacementUsage,
        D3DPOOL_DEFAULT, false, objectName + FormatString("mesh%02u_skeletal", index));
    uint8_t* target = replacement->GetData(true);
    const uint8_t* source = mesh.vertexBuffer->GetData(false);
    if (target && replacement->GetSize())
        std::memset(target, 0, replacement->GetSize());
    const size_t count =
        target && source ? VerticesIn(mesh.vertexBuffer, mesh.vertexCount, from.vertexSize) : 0;
    for (size_t j = 0; j < count; ++j)
    {
        const uint8_t* vertex = source + j * from.vertexSize;
        uint8_t* out = target + j * to.vertexSize;
        std::memcpy(out, vertex, 12);
        std::memcpy(out + to.normalOffset, vertex + from.normalOffset, 12);
        for (UINT set = 0; set < 2; ++set)
        {
            float uv[2];
            ReadTextureSet(vertex, from, set, uv);
            std::memcpy(out + to.textureOffsets[set], uv, sizeof(uv));
        }
    }
    mesh.vertexBuffer = replacement;
    mesh.fvf = kTwoSetReplacementFvf;
    mesh.stride = kTwoSetReplacementStride;
    mesh.vertexData = std::make_shared<std::vector<uint8_t>>(
        target, target ? target + replacement->GetSize() : target);
}
} // namespace

size_t SkeletalAnimationModifierSSE::MeshSkinData::VertexCount() const
{
    return form == SkinRecordForm::Long ? longVertices.size() : shortVertices.size();
}

const void* SkeletalAnimationModifierSSE::MeshSkinData::Vertices() const
{
    if (form == SkinRecordForm::Long)
        return longVertices.data();
    return shortVertices.data();
}

SkeletalAnimationModifierSSE::SkeletalAnimationModifierSSE(Scene* scene)
    : m_Palette(MaxBoneSlots, IdentityMatrix()), m_pScene(scene)
{
}

std::vector<uint32_t> SkeletalAnimationModifierSSE::GetSkinnedMeshIndices() const
{
    std::vector<uint32_t> indices;
    for (const MeshSkinData& data : m_SkinData)
        indices.push_back(data.meshIndex);
    return indices;
}

void SkeletalAnimationModifierSSE::Apply(Object* object)
{
    const std::vector<Mesh*> meshes = MeshesOf(object);
    if (!m_Prepared || SkinDataStale(meshes))
        Prepare(object);
    if (!object)
        return;
    object->world = IdentityMatrix();
    if (object->frozen)
        object->ResetRecursive();
}

void SkeletalAnimationModifierSSE::ApplyAfterTree(Object* object)
{
    if (!enabled)
        return;
    // Skin data that no longer fit their meshes wait for the next Apply to prepare again.
    const std::vector<Mesh*> meshes = MeshesOf(object);
    if (!m_Prepared || SkinDataStale(meshes))
        return;
    // No time since the last skinning (a stopped clock): the last pose stands.
    if (m_Clock.GetTime() < kEpsilon)
        return;
    m_Clock.SetTime(0);
    UpdatePalette();
    Skin(meshes);
}

// Each skin data is checked against the mesh it was made from, whatever meshes were skipped.
bool SkeletalAnimationModifierSSE::SkinDataStale(const std::vector<Mesh*>& meshes) const
{
    for (const MeshSkinData& data : m_SkinData)
    {
        if (data.meshIndex >= meshes.size())
            return true;
        const Mesh& mesh = *meshes[data.meshIndex];
        if (data.VertexCount() != mesh.vertexCount || !mesh.vertexBuffer ||
            mesh.vertexBuffer->GetFormat() != data.layout.fvf)
            return true;
    }
    return false;
}

void SkeletalAnimationModifierSSE::Prepare(Object* object)
{
    // Slots left without a bone keep the bind pose, also where an earlier preparation had one.
    m_BoneSlots.fill(BoneSlot());
    std::fill(m_Palette.begin(), m_Palette.end(), IdentityMatrix());
    m_Prepared = true;
    m_SkinData.clear();
    if (!object)
        return;
    const std::vector<Mesh*> meshes = MeshesOf(object);
    const Mesh* boneSource = nullptr;
    for (uint32_t i = 0; i < meshes.size(); ++i)
    {
        Mesh& mesh = *meshes[i];
        Material* material = mesh.GetMaterial();
        if (!mesh.tangentBuffer && material && material->GetTechnique() &&
            material->ReadsTangents())
            mesh.ComputeTangents();
        // The skeleton is the first bone list's, also when that mesh cannot be skinned itself.
        if (!boneSource && !mesh.bones.empty())
            boneSource = &mesh;
        if (!CanSkin(mesh, i, object->name))
            continue;
        if (FvfLayout(mesh.vertexBuffer->GetFormat()).textureSets == 2)
            ReplaceTwoSetBuffer(mesh, i, object->name);
        m_SkinData.push_back(MakeSkinData(mesh, i, object->world));
    }
    if (boneSource)
        FillBoneSlots(*boneSource);
}

bool SkeletalAnimationModifierSSE::CanSkin(const Mesh& mesh, uint32_t index,
                                           const std::string& objectName) const
{
    if (mesh.bones.empty())
    {
        g_Log.Error("mesh %u of object %s doesn't contain bones!\n", index, objectName.c_str());
        return false;
    }
    if (mesh.skinWeights.empty())
    {
        g_Log.Error("mesh %u of object %s doesn't contain bone weights!\n", index,
                    objectName.c_str());
        return false;
    }
    // A pooled buffer is always made; without one there is nothing to read or write.
    if (!mesh.vertexBuffer)
        return false;
    const FvfLayout layout(mesh.vertexBuffer->GetFormat());
    if (!layout.hasPosition || !layout.hasNormal)
    {
        g_Log.Error("mesh %u of object %s has the vertex format 0x%lX without a position and a "
                    "normal; it is not skinned\n",
                    index, objectName.c_str(), static_cast<unsigned long>(layout.fvf));
        return false;
    }
    return true;
}

SkeletalAnimationModifierSSE::MeshSkinData
SkeletalAnimationModifierSSE::MakeSkinData(const Mesh& mesh, uint32_t index,
                                           const D3DXMATRIX& world) const
{
    MeshSkinData data(index, mesh.vertexBuffer->GetFormat());
    const FvfLayout& layout = data.layout;
    const size_t count = mesh.vertexCount;
    const bool isLong = layout.textureSets >= 2;
    data.form = isLong ? SkinRecordForm::Long : SkinRecordForm::Short;
    if (isLong)
        data.longVertices.resize(count);
    else
        data.shortVertices.resize(count);
    if (mesh.tangentBuffer)
        data.tangentFrames.resize(count);

    // Normals and tangent frames go by the inverse transpose, so scaling keeps them square.
    D3DXMATRIX normalMatrix;
    if (D3DXMatrixInverse(&normalMatrix, nullptr, &world))
        D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
    else
        normalMatrix = world;
    const uint8_t* source = mesh.vertexBuffer->GetData(false);
    const size_t present = source ? VerticesIn(mesh.vertexBuffer, count, layout.vertexSize) : 0;
    const uint8_t* frames = mesh.tangentBuffer ? mesh.tangentBuffer->GetData(false) : nullptr;
    const size_t framesPresent =
        frames ? VerticesIn(mesh.tangentBuffer, data.tangentFrames.size(), kTangentStride) : 0;
    for (size_t j = 0; j < present; ++j)
    {
        const uint8_t* vertex = source + j * layout.vertexSize;
        SkinVertex& skin = isLong ? data.longVertices[j] : data.shortVertices[j];
        D3DXVECTOR3 p;
        std::memcpy(&p, vertex, sizeof(p));
        D3DXVec3TransformCoord(&p, &p, &world);
        skin.position[0] = p.x, skin.position[1] = p.y, skin.position[2] = p.z;
        skin.position[3] = 1;
        // A vertex without a weight record has no influence: it keeps its bind pose.
        if (j < mesh.skinWeights.size())
            SetSkinWeights(skin, mesh.skinWeights[j].weights, mesh.skinWeights[j].bones);
        TransformDirection(skin.normal, vertex + layout.normalOffset, normalMatrix);
        if (j < framesPresent)
        {
            const uint8_t* frame = frames + j * kTangentStride;
            TransformDirection(data.tangentFrames[j].tangent, frame, normalMatrix);
            TransformDirection(data.tangentFrames[j].binormal, frame + 16, normalMatrix);
        }
        ReadTextureSet(vertex, layout, 0, skin.texture0);
        if (!isLong)
            continue;
        ReadTextureSet(vertex, layout, 1, data.longVertices[j].texture1);
        ReadTextureSet(vertex, layout, 2, data.longVertices[j].texture2);
    }
    return data;
}

void SkeletalAnimationModifierSSE::FillBoneSlots(const Mesh& mesh)
{
    for (const Mesh::Bone& entry : mesh.bones)
    {
        Object* bone = m_pScene ? m_pScene->GetObject(entry.name, ObjectType::Object) : nullptr;
        if (!bone)
        {
            g_Log.Error("can't find bone object %s\n", entry.name.c_str());
            continue;
        }
        // Bones exported as geometry are not drawn.
        if (bone->IsGeomObject())
            static_cast<GeomObject*>(bone)->visible = false;
        if (entry.index >= MaxBoneSlots)
        {
            g_Log.Error("bone %s has the index %i, which stands for no bone; it is skipped\n",
                        bone->name.c_str(), static_cast<int>(entry.index));
            continue;
        }
        BoneSlot& slot = m_BoneSlots[entry.index];
        if (slot.bone)
        {
            g_Log.Error("bone %s with index %i is already present!\n", bone->name.c_str(),
                        static_cast<int>(entry.index));
            continue;
        }
        if (!D3DXMatrixInverse(&slot.inverseBind, nullptr, &bone->world))
        {
            g_Log.Error("bone %s has a world matrix that cannot be inverted; it is skipped\n",
                        bone->name.c_str());
            continue;
        }
        m_BoneCount = std::max<int32_t>(m_BoneCount, entry.index + 1);
        slot.bone = bone;
    }
}

// Row vectors: a bind-pose point goes back into the bone's space and out at its present place.
void SkeletalAnimationModifierSSE::UpdatePalette()
{
    for (int32_t i = 0; i < m_BoneCount; ++i)
        if (m_BoneSlots[i].bone)
            D3DXMatrixMultiply(&m_Palette[i], &m_BoneSlots[i].inverseBind,
                               &m_BoneSlots[i].bone->world);
}

void SkeletalAnimationModifierSSE::Skin(const std::vector<Mesh*>& meshes)
{
    for (const MeshSkinData& data : m_SkinData)
    {
        Mesh& mesh = *meshes[data.meshIndex];
        size_t count = VerticesIn(mesh.vertexBuffer, data.VertexCount(), data.layout.vertexSize);
        uint8_t* destination = count ? mesh.vertexBuffer->GetData(true) : nullptr;
        if (!destination)
            continue;
        TangentFrame* frames = nullptr;
        if (!data.tangentFrames.empty() && mesh.tangentBuffer)
        {
            count = std::min(count, VerticesIn(mesh.tangentBuffer, count, kTangentStride));
            frames = reinterpret_cast<TangentFrame*>(mesh.tangentBuffer->GetData(true));
        }
        if (frames)
            SkinVerticesWithTangents(count, data.Vertices(), data.form, destination, data.layout,
                                     m_Palette.data(), data.tangentFrames.data(), frames);
        else
            SkinVertices(count, data.Vertices(), data.form, destination, data.layout,
                         m_Palette.data());
    }
}
