// Mesh: construction from a pack, buffers, copies, the ray test and vertex conversion.
#include "Scene/Mesh.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <d3dx9mesh.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace
{
// The blend bits of a pack format: three float weights and four byte indices after the position.
// 0x4 and 0x8 are the bits of the position type that count blend weights.
constexpr DWORD kBlendBits = 0x4 | 0x8 | D3DFVF_LASTBETA_UBYTE4;
// SkinWeight is three floats and four bytes, 16 in all, laid out as the pack stores them after the
// position, so one memcpy of this size moves the blend data of a vertex.
constexpr UINT kBlendBytes = sizeof(Mesh::SkinWeight);
constexpr UINT kPositionBytes = 12;

const D3DXVECTOR3& PositionAt(const uint8_t* vertices, uint32_t index, uint32_t stride)
{
    return *reinterpret_cast<const D3DXVECTOR3*>(vertices + size_t(index) * stride);
}

// Byte offsets of the parts of a vertex that CopyVerticesAsFVF converts.
struct VertexLayout
{
    // The offsets follow the fixed order of an FVF vertex: position, normal, diffuse, specular,
    // texture sets. With a normal and a diffuse colour they come to 24 for the colour and 28 for
    // the texture sets, or 32 if a specular colour stands between. They hold for a plain 12-byte
    // position without blend weights.
    explicit VertexLayout(DWORD fvf)
        : hasNormal((fvf & D3DFVF_NORMAL) != 0), hasDiffuse((fvf & D3DFVF_DIFFUSE) != 0),
          textureSets((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT),
          size(D3DXGetFVFVertexSize(fvf))
    {
        diffuse = hasNormal ? 24 : 12;
        texture = diffuse + (hasDiffuse ? 4 : 0) + ((fvf & D3DFVF_SPECULAR) ? 4 : 0);
    }

    bool hasNormal;
    bool hasDiffuse;
    UINT textureSets;
    UINT size;
    UINT diffuse = 0;
    UINT texture = 0;
};
} // namespace

// For the indices 2, 0, 2, 3 and five vertices the first loop gives remap[2] = 0, remap[0] = 1 and
// remap[3] = 2; the second gives the unused vertices 1 and 4 the numbers 3 and 4. The result is
// {1, 3, 0, 2, 4}.
std::vector<uint32_t> ComputeVertexRemap(const uint16_t* indices, size_t indexCount,
                                         uint32_t vertexCount)
{
    const uint32_t kUnset = 0xFFFFFFFFu;
    std::vector<uint32_t> remap(vertexCount, kUnset);
    uint32_t next = 0;
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] < vertexCount && remap[indices[i]] == kUnset)
            remap[indices[i]] = next++;
    // Numbering the leftovers too makes the result a permutation of 0 to vertexCount - 1.
    // RemapVertices relies on that: each slot of the new buffer is written exactly once.
    for (uint32_t& entry : remap)
        if (entry == kUnset)
            entry = next++;
    return remap;
}

// The order of the steps matters. Splitting the weights changes fvf, stride and vertexData, so it
// comes before the buffers are sized; triangles are checked against the final vertexCount before
// anything indexes by them; and the bounds are taken last, from the vertex data that was kept.
Mesh::Mesh(const ScenePack::Mesh& message, Scene* scene, GeomObject* owner, uint32_t meshIndex,
           bool optimise)
    : owner(owner), meshIndex(meshIndex), scene(scene)
{
    fvf = static_cast<DWORD>(message.vertexformat());
    if (fvf & D3DFVF_DIFFUSE)
        g_Log.Print("Object %s[%u] have vertex color.\n", OwnerName(), meshIndex);
    stride = D3DXGetFVFVertexSize(fvf);
    // Indices are 16 bits wide, so a triangle cannot name a vertex numbered above 65535.
    if (message.numvertices() > 0xFFFF)
        g_Log.Critical("Object %s contain more than 65535 vertices\n", OwnerName());
    ReadVertices(message);
    SplitBlendWeights();
    ReadIndices(message);
    DropTrianglesBeyondVertices();
    // A skinned mesh keeps its vertex order: skinWeights runs parallel to the vertices, and
    // RemapVertices moves only the vertex data.
    CreateBuffers(optimise && skinWeights.empty());
    FindMaterial(message.materialname());
    // Bones count only when weights were really split off; the index is narrowed to a byte, as the
    // indices in SkinWeight are.
    if (!skinWeights.empty())
        for (const ScenePack::Bone& bone : message.bone())
            bones.push_back({bone.name(), static_cast<uint8_t>(bone.index())});
    ComputeBounds();
}

Mesh::Mesh(const Mesh& source) = default;

Mesh::~Mesh() = default;

const char* Mesh::OwnerName() const
{
    return owner ? owner->name.c_str() : "";
}

// vertexCount becomes the smaller of the declared count and the whole vertices present. With 100
// declared, a stride of 32 and 3000 bytes, 93 vertices (2976 bytes) are kept.
void Mesh::ReadVertices(const ScenePack::Mesh& message)
{
    const std::string& bytes = message.vertices();
    const int32_t declared = message.numvertices();
    // This also keeps a zero stride out of the division below. The count stays 0 on this path, so
    // DropTrianglesBeyondVertices later removes all the triangles as well.
    if (!(fvf & D3DFVF_POSITION_MASK) || stride < kPositionBytes)
    {
        if (declared > 0)
            g_Log.Error("Object %s[%u] has the vertex format 0x%lX without positions; "
                        "its vertices are dropped\n",
                        OwnerName(), meshIndex, static_cast<unsigned long>(fvf));
        return;
    }
    const size_t wanted = declared > 0 ? size_t(declared) : 0;
    const size_t present = bytes.size() / stride;
    vertexCount = static_cast<uint32_t>(std::min(wanted, present));
    // Bytes beyond the declared vertices are ignored without a log line; only a shortage or a
    // negative count is reported.
    if (declared < 0 || present < wanted)
        g_Log.Error("Object %s[%u] has %u bytes of vertices for %d vertices of %u bytes; "
                    "%u vertices kept\n",
                    OwnerName(), meshIndex, static_cast<unsigned>(bytes.size()), declared, stride,
                    vertexCount);
    vertexData->assign(bytes.begin(), bytes.begin() + size_t(vertexCount) * stride);
}

// Each vertex goes from position, blend data, rest to position, rest, with the blend data moved to
// skinWeights. A format with four blend values, a normal and one two-float texture set shrinks
// from 48 to 32 bytes, and restBytes is 20.
void Mesh::SplitBlendWeights()
{
    if (!(fvf & kBlendBits))
        return;
    // Clearing the blend bits can clear the position type with them, so the plain position type is
    // put back.
    const DWORD newFvf = (fvf & ~kBlendBits) | D3DFVF_XYZ;
    const UINT newStride = D3DXGetFVFVertexSize(newFvf);
    // The format must carry the 16 blend bytes that are taken out, or the rest would be read
    // beyond the vertex.
    if (stride < newStride + kBlendBytes)
    {
        g_Log.Error("Object %s[%u] has blend data on the vertex format 0x%lX of %u bytes; "
                    "the weights are not split off\n",
                    OwnerName(), meshIndex, static_cast<unsigned long>(fvf), stride);
        return;
    }
    auto split = std::make_shared<std::vector<uint8_t>>(size_t(vertexCount) * newStride);
    skinWeights.resize(vertexCount);
    const UINT restBytes = newStride - kPositionBytes;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const uint8_t* from = vertexData->data() + size_t(i) * stride;
        uint8_t* to = split->data() + size_t(i) * newStride;
        std::memcpy(to, from, kPositionBytes);
        std::memcpy(&skinWeights[i], from + kPositionBytes, kBlendBytes);
        std::memcpy(to + kPositionBytes, from + kPositionBytes + kBlendBytes, restBytes);
    }
    // Data, format and stride change together and only now, because the loop still steps through
    // the old data with the old stride.
    vertexData = split;
    fvf = newFvf;
    stride = newStride;
}

// The list is cut to whole triangles that are both declared and present: 10 declared indices with
// 16 bytes give 8 indices, hence 2 triangles and 6 indices kept.
void Mesh::ReadIndices(const ScenePack::Mesh& message)
{
    const std::string& bytes = message.indices();
    const int32_t declared = message.numindices();
    const size_t wanted = declared > 0 ? size_t(declared) : 0;
    const size_t present = bytes.size() / sizeof(uint16_t);
    triangleCount = static_cast<uint32_t>(std::min(wanted, present) / 3);
    if (bytes.size() % 2 || declared < 0 || declared % 3 || wanted > present)
        g_Log.Error("Object %s[%u] has %u index bytes for %d indices; %u whole triangles "
                    "kept\n",
                    OwnerName(), meshIndex, static_cast<unsigned>(bytes.size()), declared,
                    triangleCount);
    indexData->resize(size_t(triangleCount) * 3);
    if (triangleCount)
        std::memcpy(indexData->data(), bytes.data(), indexData->size() * sizeof(uint16_t));
}

// Later steps index by these values without a check of their own, such as the remap lookup in
// RemapVertices, so no index at or above vertexCount may remain. The list is compacted in place:
// if triangle 1 of three is bad, triangle 2 moves to its slot and the order of the rest is
// unchanged.
void Mesh::DropTrianglesBeyondVertices()
{
    std::vector<uint16_t>& indices = *indexData;
    size_t kept = 0;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint16_t* corner = &indices[t * 3];
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        // Until a triangle is dropped, source and target are the same place, which memmove permits
        // and memcpy does not.
        std::memmove(&indices[kept * 3], corner, 3 * sizeof(uint16_t));
        ++kept;
    }
    if (kept == triangleCount)
        return;
    g_Log.Error("Object %s[%u] has %u triangles with vertex indices beyond its %u "
                "vertices; they are dropped\n",
                OwnerName(), meshIndex, static_cast<unsigned>(triangleCount - kept), vertexCount);
    triangleCount = static_cast<uint32_t>(kept);
    indices.resize(kept * 3);
}

// Mesh 3 of an object "Tree" gives "Tree_mesh03"; an index above 99 simply takes more digits.
std::string Mesh::GetBufferName() const
{
    char index[16];
    snprintf(index, sizeof(index), "%02u", meshIndex);
    return std::string(owner ? owner->name : std::string()) + "_mesh" + index;
}

// Skinned meshes default to a dynamic buffer. A usage stored by SetBufferUsage replaces that
// default, but the write-only flag is added in either case.
DWORD Mesh::GetVertexBufferUsage() const
{
    DWORD usage = skinWeights.empty() ? 0 : D3DUSAGE_DYNAMIC;
    if (usageOverrideSet)
        usage = usageOverride;
    return usage | D3DUSAGE_WRITEONLY;
}

VertexBufferPtr Mesh::CreateVertexBuffer(const std::string& name) const
{
    return VertexBufferManager::Instance()->CreateBuffer(
        vertexCount * stride, fvf, GetVertexBufferUsage(), D3DPOOL_DEFAULT, false, name);
}

// The index buffer is filled first because the vertex order is derived from the order of the
// triangles. The CPU copies in indexData and vertexData end up equal to the buffers' contents on
// both paths.
void Mesh::CreateBuffers(bool optimise)
{
    const std::string name = GetBufferName();
    const UINT indexBytes = static_cast<UINT>(indexData->size() * sizeof(uint16_t));
    indexBuffer = IndexBufferManager::Instance()->CreateBuffer(
        indexBytes, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, name);
    // GetData takes true where the buffer is about to be written and false where it is only read,
    // here and in the other methods.
    uint16_t* indices = reinterpret_cast<uint16_t*>(indexBuffer->GetData(true));
    // OptimizeFaces writes nothing to the buffer when it returns false, so the plain copy below
    // must then fill it, and the vertices keep their order too.
    if (optimise)
        optimise = OptimizeFaces(indices);
    if (!optimise && indexBytes)
        std::memcpy(indices, indexData->data(), indexBytes);

    vertexBuffer = CreateVertexBuffer(name);
    uint8_t* vertices = vertexBuffer->GetData(true);
    if (optimise)
        RemapVertices(indices, vertices);
    else if (!vertexData->empty())
        std::memcpy(vertices, vertexData->data(), vertexData->size());
}

// faceRemap[t] is the old number of the triangle that goes to place t: {2, 0, 1} puts old triangle
// 2 first. Triangles move whole, so their winding is unchanged.
bool Mesh::OptimizeFaces(uint16_t* bufferIndices)
{
    if (!triangleCount)
        return false;
    std::vector<DWORD> faceRemap(triangleCount);
    const HRESULT hr =
        D3DXOptimizeFaces(indexData->data(), triangleCount, vertexCount, FALSE, faceRemap.data());
    if (FAILED(hr))
    {
        g_Log.Failed("to optimize mesh (parent object %s) index buffer: %s\n", OwnerName(),
                     DXErrorName(hr));
        return false;
    }
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        // An entry beyond the list falls back to the triangle's own number, so the copy stays
        // within indexData.
        const DWORD source = faceRemap[t] < triangleCount ? faceRemap[t] : t;
        std::memcpy(bufferIndices + t * 3, indexData->data() + source * 3, 3 * sizeof(uint16_t));
    }
    // indexData is the source of the loop above, so it takes the new order only after the loop is
    // done.
    std::memcpy(indexData->data(), bufferIndices, indexData->size() * sizeof(uint16_t));
    return true;
}

// The vertex half of the optimisation, without D3DXOptimizeVertices (which aborts under Wine):
// vertices in order of first use, so the pre-transform cache reads them in sequence.
void Mesh::RemapVertices(uint16_t* bufferIndices, uint8_t* bufferVertices)
{
    // The indices read here are already in optimised triangle order, so the numbering follows the
    // order in which they will be drawn.
    const std::vector<uint32_t> remap =
        ComputeVertexRemap(bufferIndices, indexData->size(), vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        std::memcpy(bufferVertices + size_t(remap[i]) * stride,
                    vertexData->data() + size_t(i) * stride, stride);
    // The indices must follow the vertices to their new numbers, or the triangles would join other
    // points. The new numbers fit 16 bits as long as vertexCount is at most 65536.
    for (size_t k = 0; k < indexData->size(); ++k)
        bufferIndices[k] = static_cast<uint16_t>(remap[bufferIndices[k]]);
    // The CPU copies take the same order, so a vertex or triangle number means the same in them
    // and in the buffers.
    std::memcpy(vertexData->data(), bufferVertices, vertexData->size());
    std::memcpy(indexData->data(), bufferIndices, indexData->size() * sizeof(uint16_t));
}

// A name the scene lacks gets a default material of that name, which the scene keeps.
void Mesh::FindMaterial(const std::string& name)
{
    // Without a scene the material stays null and the mesh counts as opaque.
    if (!scene)
        return;
    Material* found = scene->GetMaterial(name);
    SetMaterial(found ? found : scene->MakeDefaultMaterial(name));
    // A mesh with one coordinate set samples its light map with it, whatever the pack said.
    Map* lightMap = found ? found->GetMap(kMapLight) : nullptr;
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (lightMap && lightMap->HasTextures() && sets == 1)
    {
        // The map is reached through the scene's material, not through a copy made here, so other
        // meshes with that material get the same index.
        lightMap->texCoordIndex = 0;
        lightMap->changed = true;
    }
}

// The flag is a snapshot: transparency maps given to the material later do not change it until the
// material is set again.
void Mesh::SetMaterial(Material* newMaterial)
{
    material = newMaterial;
    transparent = material && material->HasTransparencyMaps();
}

// The box starts inside out, so the first vertex replaces both ends: a single vertex (1, 2, 3)
// gives that point as minimum and maximum. Without vertices the inverted limits remain.
void Mesh::ComputeBounds()
{
    boundsMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    boundsMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const D3DXVECTOR3& p = PositionAt(vertexData->data(), i, stride);
        D3DXVec3Minimize(&boundsMin, &boundsMin, &p);
        D3DXVec3Maximize(&boundsMax, &boundsMax, &p);
    }
    const D3DXVECTOR3& lo = boundsMin;
    const D3DXVECTOR3& hi = boundsMax;
    // The corners are in object space: 0 is the minimum, 1 the maximum, and the others mix the
    // two. The visibility tests transform them at each use.
    boxCorners[0] = D3DXVECTOR3(lo.x, lo.y, lo.z);
    boxCorners[1] = D3DXVECTOR3(hi.x, hi.y, hi.z);
    boxCorners[2] = D3DXVECTOR3(lo.x, lo.y, hi.z);
    boxCorners[3] = D3DXVECTOR3(lo.x, hi.y, hi.z);
    boxCorners[4] = D3DXVECTOR3(hi.x, lo.y, hi.z);
    boxCorners[5] = D3DXVECTOR3(hi.x, lo.y, lo.z);
    boxCorners[6] = D3DXVECTOR3(hi.x, hi.y, lo.z);
    boxCorners[7] = D3DXVECTOR3(lo.x, hi.y, lo.z);
}

// A clone starts from the source's current vertex buffer, which animation may have moved.
Mesh* Mesh::Clone() const
{
    // The copy shares all buffers and data with the source. Only the vertex data and the vertex
    // buffer are replaced below; indices, tangents and bone records stay shared.
    Mesh* clone = new Mesh(*this);
    // The occluder manager is not inherited, so TestOccluders reports the clone as visible until
    // it is given one.
    clone->occluderManager = nullptr;
    clone->occluded = false;
    clone->vertexData = std::make_shared<std::vector<uint8_t>>(*vertexData);
    clone->vertexBuffer = CreateVertexBuffer(GetBufferName() + "_clone");
    if (!vertexBuffer)
        return clone;
    // The source's buffer may have been replaced by one of another size, so the smaller size
    // limits the copy.
    const UINT bytes = std::min(vertexBuffer->GetSize(), clone->vertexBuffer->GetSize());
    if (bytes)
        std::memcpy(clone->vertexBuffer->GetData(true), vertexBuffer->GetData(false), bytes);
    return clone;
}

// A null buffer, or one that already has the usage, comes back as it is, so a mesh without
// tangents passes through. Otherwise the contents move to a new buffer, while meshes that share
// the old one keep it.
VertexBufferPtr Mesh::RecreateWithUsage(const VertexBufferPtr& buffer, DWORD usage)
{
    if (!buffer || buffer->GetUsage() == usage)
        return buffer;
    VertexBufferPtr replacement = VertexBufferManager::Instance()->CreateBuffer(
        buffer->GetSize(), buffer->GetFormat(), usage, buffer->GetPool(), buffer->IsOwnBuffer(),
        buffer->GetName());
    if (buffer->GetSize())
        std::memcpy(replacement->GetData(true), buffer->GetData(false), buffer->GetSize());
    return replacement;
}

void Mesh::SetBufferUsage(DWORD usage)
{
    vertexBuffer = RecreateWithUsage(vertexBuffer, usage);
    tangentBuffer = RecreateWithUsage(tangentBuffer, usage);
    // The usage is remembered for vertex buffers made later, such as a clone's. It needs a flag of
    // its own because 0 is a valid usage.
    usageOverrideSet = true;
    usageOverride = usage;
}

// With format 0 or the mesh's own, the bytes are copied as they are, up to length, and the rest of
// the destination is untouched. With another format the destination is zeroed first, so parts the
// mesh lacks read as 0.
void Mesh::CopyVerticesAsFVF(void* destination, uint32_t length, DWORD toFvf) const
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    if (toFvf == 0 || toFvf == fvf)
    {
        const size_t bytes = std::min<size_t>(length, vertexData->size());
        if (bytes)
            std::memcpy(target, vertexData->data(), bytes);
        return;
    }
    std::memset(target, 0, length);
    const VertexLayout from(fvf);
    const VertexLayout to(toFvf);
    // The colour is carried over only when both formats have one and both have at least one
    // texture set; otherwise it stays 0.
    const bool copyDiffuse =
        from.hasDiffuse && to.hasDiffuse && from.textureSets > 0 && to.textureSets > 0;
    const UINT sets = std::min(3u, std::min(from.textureSets, to.textureSets));
    // Only whole vertices that fit in the caller's buffer are written.
    const uint32_t fitting = to.size ? length / to.size : 0;
    // With a length of 100 and a target vertex of 32 bytes, 3 vertices are written and the last 4
    // bytes stay 0.
    const uint32_t count = std::min(vertexCount, fitting);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* source = vertexData->data() + size_t(i) * stride;
        uint8_t* vertex = target + size_t(i) * to.size;
        std::memcpy(vertex, source, kPositionBytes);
        if (from.hasNormal && to.hasNormal)
            std::memcpy(vertex + 12, source + 12, 12);
        if (copyDiffuse)
            std::memcpy(vertex + to.diffuse, source + from.diffuse, 4);
        for (UINT set = 0; set < sets; ++set)
        {
            // Sets narrower than two floats would end past the vertex.
            const UINT end = (set + 1) * 8;
            // A source with its texture part at 24 and a stride of 32 passes for set 0, since 24 +
            // 8 is 32; with a single-float set the stride is 28 and the set is skipped.
            if (from.texture + end <= stride && to.texture + end <= to.size)
                std::memcpy(vertex + to.texture + set * 8, source + from.texture + set * 8, 8);
        }
    }
}

// Each triangle's corners are taken to world space, so origin and direction must be in world space
// too. The outputs are written only on a hit.
bool Mesh::IntersectRay(D3DXVECTOR3* point, uint32_t* triangle, const D3DXVECTOR3& origin,
                        const D3DXVECTOR3& direction, const D3DXMATRIX& world) const
{
    if (!vertexBuffer || !indexBuffer)
        return false;
    // The buffer is read instead of vertexData, so positions moved by animation are the ones
    // tested.
    const uint8_t* vertices = vertexBuffer->GetData(false);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBuffer->GetData(false));
    const uint32_t vertexTotal = stride ? vertexBuffer->GetSize() / stride : 0;
    const uint32_t triangles =
        std::min<uint32_t>(triangleCount, indexBuffer->GetSize() / (3 * sizeof(uint16_t)));
    bool found = false;
    float nearest = FLT_MAX;
    for (uint32_t t = 0; t < triangles; ++t)
    {
        D3DXVECTOR3 corners[3];
        bool valid = true;
        for (int c = 0; c < 3 && valid; ++c)
        {
            const uint16_t index = indices[t * 3 + c];
            valid = index < vertexTotal;
            if (valid)
                D3DXVec3TransformCoord(&corners[c], &PositionAt(vertices, index, stride), &world);
        }
        D3DXVECTOR3 hit;
        if (!valid ||
            !IntersectLineTriangle(origin, direction, corners[0], corners[1], corners[2], &hit))
            continue;
        // The distance has no sign and the line also runs backwards, so a triangle 2 units behind
        // the origin wins over one 5 units ahead. Of equally distant hits the first is kept.
        const D3DXVECTOR3 offset = hit - origin;
        const float distance = D3DXVec3Length(&offset);
        if (distance >= nearest)
            continue;
        nearest = distance;
        found = true;
        *point = hit;
        *triangle = t;
    }
    return found;
}

void Mesh::AddPostfixToBoneNames(const std::string& postfix)
{
    for (Bone& bone : bones)
        bone.name += postfix;
    // The bones were looked up by their old names; clearing the flag makes the next
    // SetBoneMatrices look them up again.
    bonesBound = false;
}

// u and w are the weights of b and c, so the hit is a + u * e1 + w * e2. For a = (0,0,0), b =
// (1,0,0), c = (0,1,0), origin (0.25, 0.25, -1) and direction (0,0,1), det is -1, u and w are
// 0.25, t is 1 and the hit is (0.25, 0.25, 0).
bool IntersectLineTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                           const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                           D3DXVECTOR3* hit)
{
    const float kEpsilon = 1.1920928955078125e-7f;
    const D3DXVECTOR3 e1 = b - a;
    const D3DXVECTOR3 e2 = c - a;
    D3DXVECTOR3 p, q;
    D3DXVec3Cross(&p, &direction, &e2);
    const float det = D3DXVec3Dot(&e1, &p);
    // A determinant near zero means a line parallel to the triangle or a triangle without area,
    // and would make the divisions below useless. Either sign is accepted otherwise, so both faces
    // can be hit.
    if (det > -kEpsilon && det < kEpsilon)
        return false;
    const D3DXVECTOR3 s = origin - a;
    const float u = D3DXVec3Dot(&s, &p) / det;
    if (u < 0 || u > 1)
        return false;
    D3DXVec3Cross(&q, &s, &e1);
    const float w = D3DXVec3Dot(&direction, &q) / det;
    if (w < 0 || u + w > 1)
        return false;
    // t counts in lengths of direction, which need not be normalised, and may be negative.
    const float t = D3DXVec3Dot(&e2, &q) / det;
    *hit = origin + t * direction;
    return true;
}
