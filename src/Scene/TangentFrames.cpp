// Tangent frames of a mesh: the per-vertex tangent and binormal that bump-mapped techniques read
// from the tangent stream, the vertex splits where neighbouring triangles' texture directions
// part, and the rebuild of the mesh's vertex, index and tangent buffers.
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/FvfLayout.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Utils/Log.h"

#include <array>
#include <cstring>
#include <map>

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;
constexpr UINT kTangentStride = 32;
// Two sets of four floats make 2 * 16 = 32 bytes, which has to agree with kTangentStride and with
// the eight floats per vertex that GenerateTangents packs.
constexpr DWORD kTangentFvf = D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1);
// With 65536 vertices the highest index is 65535, the last one a 16-bit index can hold.
constexpr size_t kMaxIndexedVertices = 0x10000;
// Neighbouring triangles whose texture directions meet at a wider angle get vertices apart.
constexpr float kTangentCreaseCosine = 0.0f;
// A cosine of 0 is a right angle: directions exactly 90 degrees apart still share a vertex, wider
// ones do not.
constexpr float kBinormalCreaseCosine = 0.0f;

// The working copy of a vertex while frames are made. The first binormal stored sets binormalW to
// 1, so it stays 0 only for a vertex that no triangle uses.
struct FrameVertex
{
    D3DXVECTOR3 position = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 normal = D3DXVECTOR3(0, 0, 0);
    float s = 0;
    float t = 0;
    D3DXVECTOR3 tangent = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 binormal = D3DXVECTOR3(0, 0, 0);
    float binormalW = 0;
};

// The bit patterns of x, y and z, used as an exact map key. Positions match only when equal to the
// last bit, with no tolerance; the map's order has no geometric meaning.
typedef std::array<uint32_t, 3> PositionKey;

// Positions compare by value: -0 and +0 are one position, as exporters write either.
PositionKey KeyOf(const D3DXVECTOR3& p)
{
    const float components[3] = {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y,
                                 p.z == 0 ? 0.0f : p.z};
    PositionKey key;
    std::memcpy(key.data(), components, sizeof(key));
    return key;
}

// A zero vector comes back as zero instead of being divided by its length, so callers can still
// tell that there was no direction.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    return length > 0 ? v / length : v;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

bool IsZero(const D3DXVECTOR3& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// Generates the frames over a vertex list that grows by the copies its splits need.
class FrameGenerator
{
public:
    // The three lists stay the caller's and are changed in place. Vertices and mapping must have
    // the same length on entry, since Claim appends to both together to keep mapping[i] the origin
    // of vertex i.
    FrameGenerator(std::vector<FrameVertex>& vertices, std::vector<uint32_t>& indices,
                   std::vector<uint32_t>& mapping)
        : m_Vertices(vertices), m_Indices(indices), m_Mapping(mapping)
    {
    }

    // Triangle directions and position groups are worked out once, and stay valid through both
    // splits because a copy keeps its source's position. The binormal pass starts from the
    // vertices the tangent pass has already split. Orthonormalising comes last, when each vertex
    // has both of its directions and its own normal can correct them.
    void Run()
    {
        ComputeTriangleFrames();
        GroupCorners();
        Split(m_TriangleTangents, kTangentCreaseCosine, false);
        Split(m_TriangleBinormals, kBinormalCreaseCosine, true);
        for (FrameVertex& vertex : m_Vertices)
            Orthonormalise(vertex);
    }

private:
    size_t TriangleCount() const { return m_Indices.size() / 3; }
    const D3DXVECTOR3& CornerPosition(size_t triangle, int corner) const
    {
        return m_Vertices[m_Indices[triangle * 3 + corner]].position;
    }

    std::array<PositionKey, 3> CornerKeys(size_t triangle) const
    {
        return {KeyOf(CornerPosition(triangle, 0)), KeyOf(CornerPosition(triangle, 1)),
                KeyOf(CornerPosition(triangle, 2))};
    }

    // Solves e1 = ds1 * T + dt1 * B and e2 = ds2 * T + dt2 * B for the directions in which s and t
    // grow. With edges (2,0,0) and (0,3,0) and texture steps (1,0) and (0,1), the denominator is
    // 1, T is (2,0,0) and B is (0,3,0). The lengths are kept, so in the sums of Split a triangle
    // with its texture stretched wider counts for more.
    void ComputeTriangleFrames()
    {
        m_TriangleTangents.assign(TriangleCount(), D3DXVECTOR3(0, 0, 0));
        m_TriangleBinormals.assign(TriangleCount(), D3DXVECTOR3(0, 0, 0));
        for (size_t t = 0; t < TriangleCount(); ++t)
        {
            const FrameVertex& a = m_Vertices[m_Indices[t * 3]];
            const FrameVertex& b = m_Vertices[m_Indices[t * 3 + 1]];
            const FrameVertex& c = m_Vertices[m_Indices[t * 3 + 2]];
            const float ds1 = b.s - a.s, dt1 = b.t - a.t;
            const float ds2 = c.s - a.s, dt2 = c.t - a.t;
            const float denominator = dt2 * ds1 - ds2 * dt1;
            // A triangle without texture extent has no direction to give.
            if (denominator == 0)
                continue;
            // A mirrored texture makes the denominator negative, and its sign turns the direction
            // round: with the first texture step at (-1,0) instead of (1,0), T becomes (-2,0,0).
            // Such a triangle gets vertices apart from an unmirrored neighbour, as the cosine
            // between their tangents is -1.
            const float r = 1 / denominator;
            const D3DXVECTOR3 e1 = b.position - a.position, e2 = c.position - a.position;
            m_TriangleTangents[t] = (dt2 * e1 - dt1 * e2) * r;
            m_TriangleBinormals[t] = (ds1 * e2 - ds2 * e1) * r;
        }
    }

    void GroupCorners()
    {
        for (size_t t = 0; t < TriangleCount(); ++t)
            for (int k = 0; k < 3; ++k)
            {
                std::vector<uint32_t>& around = m_Around[KeyOf(CornerPosition(t, k))];
                // Triangles arrive in rising order, so looking at the last entry is enough to keep
                // a triangle with two corners at this position from being listed twice.
                if (around.empty() || around.back() != t)
                    around.push_back(static_cast<uint32_t>(t));
            }
    }

    // Neighbours share an edge, its ends compared by position in either direction. Counting
    // shared corners would make a triangle with two corners at one place the neighbour of every
    // triangle there.
    bool AreNeighbours(size_t a, size_t b) const
    {
        const std::array<PositionKey, 3> pa = CornerKeys(a), pb = CornerKeys(b);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                const PositionKey &a0 = pa[i], &a1 = pa[(i + 1) % 3];
                const PositionKey &b0 = pb[j], &b1 = pb[(j + 1) % 3];
                if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))
                    return true;
            }
        return false;
    }

    static bool Compatible(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float minimumCosine)
    {
        // Two triangles without a direction agree whatever the threshold. A single zero direction
        // gives a dot product of 0, which passes at the present threshold of 0 but would fail at a
        // positive one.
        if (IsZero(a) && IsZero(b))
            return true;
        const D3DXVECTOR3 na = Normalised(a), nb = Normalised(b);
        return D3DXVec3Dot(&na, &nb) >= minimumCosine;
    }

    // The triangles around one position, in groups that flood across neighbours whose
    // directions agree.
    std::vector<std::vector<uint32_t>> Groups(const std::vector<uint32_t>& around,
                                              const std::vector<D3DXVECTOR3>& directions,
                                              float minimumCosine) const
    {
        // Agreement is tested only between neighbours, so a group can span more than the threshold
        // angle: directions at 0, 60 and 120 degrees on successive neighbours end up in one group,
        // though the first and last are 120 degrees apart.
        std::vector<std::vector<uint32_t>> groups;
        std::vector<bool> taken(around.size(), false);
        for (size_t start = 0; start < around.size(); ++start)
        {
            if (taken[start])
                continue;
            taken[start] = true;
            // Holds places in around, not triangle numbers, so that they also index taken. The
            // list grows while the loop below walks it by index, and each new member has its own
            // neighbours tested in turn.
            std::vector<size_t> members = {start};
            for (size_t m = 0; m < members.size(); ++m)
                for (size_t o = 0; o < around.size(); ++o)
                {
                    const uint32_t a = around[members[m]], b = around[o];
                    if (taken[o] || !AreNeighbours(a, b) ||
                        !Compatible(directions[a], directions[b], minimumCosine))
                        continue;
                    taken[o] = true;
                    members.push_back(o);
                }
            groups.emplace_back();
            for (size_t m : members)
                groups.back().push_back(around[m]);
        }
        return groups;
    }

    static void Store(FrameVertex& vertex, const D3DXVECTOR3& direction, bool binormal)
    {
        if (!binormal)
        {
            vertex.tangent = direction;
            return;
        }
        vertex.binormal = direction;
        vertex.binormalW = 1.0f;
    }

    // The first group to reach a vertex writes into it; every further group gets a copy.
    void Split(const std::vector<D3DXVECTOR3>& directions, float minimumCosine, bool binormal)
    {
        // Made afresh for each pass, so in the binormal pass too the first group keeps the
        // existing vertex and only the further groups cause copies.
        std::vector<bool> written(m_Vertices.size(), false);
        for (const auto& entry : m_Around)
        {
            for (const std::vector<uint32_t>& group :
                 Groups(entry.second, directions, minimumCosine))
            {
                D3DXVECTOR3 sum(0, 0, 0);
                for (uint32_t t : group)
                    sum += directions[t];
                const D3DXVECTOR3 direction = Normalised(sum);
                // Which vertex this group uses in place of each old index. Without it, a second
                // corner of the group on the same vertex would claim again and get a needless
                // copy. Vertices that share the position but differ in normal or texture
                // coordinates keep separate targets and receive the same direction.
                std::map<uint32_t, uint32_t> targets;
                for (uint32_t t : group)
                    for (int k = 0; k < 3; ++k)
                    {
                        // A reference into the index list: assigning to it below moves this
                        // triangle's corner over to the group's vertex.
                        uint32_t& index = m_Indices[size_t(t) * 3 + k];
                        // Only the corner at this entry's position is handled; the triangle's
                        // other corners come up under their own positions.
                        if (KeyOf(m_Vertices[index].position) != entry.first)
                            continue;
                        auto target = targets.find(index);
                        if (target == targets.end())
                            target = targets.emplace(index, Claim(index, written)).first;
                        index = target->second;
                        Store(m_Vertices[index], direction, binormal);
                    }
            }
        }
    }

    // Returns the vertex a group may write to. If three groups meet at vertex 7 of 100, the first
    // gets 7 itself, the second a new vertex 100 and the third 101, both with origin 7.
    uint32_t Claim(uint32_t index, std::vector<bool>& written)
    {
        if (!written[index])
        {
            written[index] = true;
            return index;
        }
        const uint32_t copy = static_cast<uint32_t>(m_Vertices.size());
        const FrameVertex source = m_Vertices[index];
        // Taking the origin from the mapping, not the index itself, makes a copy of a copy still
        // lead to an input vertex: if 100 came from 7, its own copy also maps to 7. The fallback
        // for too many vertices in GenerateTangents relies on this.
        const uint32_t origin = m_Mapping[index];
        m_Vertices.push_back(source);
        m_Mapping.push_back(origin);
        written.push_back(true);
        return copy;
    }

    // Tangent and binormal made orthogonal to the normal, with a frame of its own for a vertex
    // whose directions say nothing.
    static void Orthonormalise(FrameVertex& v)
    {
        const D3DXVECTOR3& n = v.normal;
        const D3DXVECTOR3 t1 = v.tangent - D3DXVec3Dot(&n, &v.tangent) * n;
        // A tangent with nothing left after its part along the normal is removed keeps its earlier
        // value, so that no noise is scaled up to unit length.
        if (D3DXVec3Length(&t1) > kEpsilon)
            v.tangent = Normalised(t1);
        const D3DXVECTOR3 b1 =
            v.binormal - D3DXVec3Dot(&n, &v.binormal) * n - D3DXVec3Dot(&t1, &v.binormal) * t1;
        if (D3DXVec3Length(&b1) > kEpsilon)
            v.binormal = Normalised(b1);
        // By now each direction is either about unit length or zero, as Split stores normalised
        // sums, so the thresholds below only sort out which of the two exist.
        const float tLength = D3DXVec3Length(&v.tangent);
        const float bLength = D3DXVec3Length(&v.binormal);
        if (tLength > 0.001f && bLength > 0.001f)
        {
            // Directions within about 2.6 degrees of each other span no usable plane, so the
            // binormal is built anew from normal and tangent.
            if (D3DXVec3Dot(&v.tangent, &v.binormal) > 0.999f)
                v.binormal = Normalised(Cross(n, v.tangent));
            return;
        }
        if (tLength > 0.5f)
        {
            v.binormal = Normalised(Cross(n, v.tangent));
            return;
        }
        if (bLength > 0.5f)
        {
            // The operand order matches the case above: for a normal along z, a tangent along x
            // gives a binormal along y, and a binormal along y gives back a tangent along x.
            v.tangent = Normalised(Cross(v.binormal, n));
            return;
        }
        const D3DXVECTOR3 xAxis(1, 0, 0), yAxis(0, 1, 0);
        // Crossing with the axis of the smaller component picks a direction across the normal. For
        // (0,0,1) the components tie, y is taken, and the frame is tangent (-1,0,0) with binormal
        // (0,-1,0).
        D3DXVECTOR3 tangent = Cross(n, n.x < n.y ? xAxis : yAxis);
        // A normal along -x or -y lies on the axis chosen for it; the other one gives a frame.
        if (D3DXVec3Length(&tangent) <= kEpsilon)
            tangent = Cross(n, n.x < n.y ? yAxis : xAxis);
        v.tangent = Normalised(tangent);
        v.binormal = Normalised(Cross(n, v.tangent));
    }

    std::vector<FrameVertex>& m_Vertices;
    std::vector<uint32_t>& m_Indices;
    std::vector<uint32_t>& m_Mapping;
    std::vector<D3DXVECTOR3> m_TriangleTangents;
    std::vector<D3DXVECTOR3> m_TriangleBinormals;
    std::map<PositionKey, std::vector<uint32_t>> m_Around;
};
} // namespace

void Mesh::ComputeTangents()
{
    if (!tangentsDone)
        GenerateTangents();
}

// Runs once per mesh: it gathers positions, normals and one texture set, lets FrameGenerator split
// and orient the vertices, then rebuilds buffers and CPU data from the resulting mapping.
void Mesh::GenerateTangents()
{
    if (tangentsDone)
        return;
    // The generator works on this 32-bit copy, so splits may number vertices past the 16-bit range
    // before the limit is checked, and indexData itself stays unchanged.
    wideIndexData.assign(indexData->begin(), indexData->end());

    // The bump map's coordinate set drives the frames.
    DWORD set = 0;
    if (material && material->GetMap(kMapBump))
        set = material->GetMap(kMapBump)->GetTexCoordIndex();
    const FvfLayout layout(fvf);
    if (layout.textureSets == 0)
        g_Log.Error("Object %s[%u] has no texture coordinates for its tangent frames\n",
                    OwnerName(), meshIndex);
    else if (set >= layout.textureSets)
    {
        g_Log.Error("Object %s[%u] has no texture-coordinate set %lu for its tangent "
                    "frames; set 0 is used\n",
                    OwnerName(), meshIndex, static_cast<unsigned long>(set));
        set = 0;
    }
    // Without a texture set, s and t stay 0 for every vertex, each triangle's denominator is 0,
    // and the frames come from the normals alone.
    const bool hasTexture = set < layout.textureSets;
    // A set of one coordinate has no t: reading on would take the next field or pass the vertex.
    const bool hasT = hasTexture && layout.textureFloats[set] >= 2;
    std::vector<FrameVertex> frames(vertexCount);
    for (uint32_t j = 0; j < vertexCount; ++j)
    {
        const uint8_t* vertex = vertexData->data() + size_t(j) * stride;
        FrameVertex& f = frames[j];
        std::memcpy(&f.position, vertex, sizeof(f.position));
        if (layout.hasNormal)
            std::memcpy(&f.normal, vertex + layout.normalOffset, sizeof(f.normal));
        // For the frames only: the vertex data keeps what it has.
        if (D3DXVec3LengthSq(&f.normal) <= kEpsilon)
            f.normal = D3DXVECTOR3(0, 0, 1);
        if (hasTexture)
        {
            std::memcpy(&f.s, vertex + layout.textureOffsets[set], sizeof(float));
            if (hasT)
                std::memcpy(&f.t, vertex + layout.textureOffsets[set] + 4, sizeof(float));
        }
    }
    // Every vertex starts as its own origin. The generator only appends entries, so the first
    // vertexCount ones remain the identity.
    vertexMapping.resize(vertexCount);
    for (uint32_t j = 0; j < vertexCount; ++j)
        vertexMapping[j] = j;
    FrameGenerator(frames, wideIndexData, vertexMapping).Run();

    // 16-bit indices cannot reach split vertices past the limit: the mesh keeps one frame per
    // vertex, as the first group around it made it.
    if (frames.size() > kMaxIndexedVertices)
    {
        g_Log.Error("Object %s[%u] would need %u vertices for its tangent frames; its "
                    "vertices are not split\n",
                    OwnerName(), meshIndex, static_cast<unsigned>(frames.size()));
        // Sends each index to a copy back to its input vertex and leaves the others as they are.
        // It has to come before the mapping is cut, because the entries of the copies are the ones
        // it reads.
        for (uint32_t& index : wideIndexData)
            index = vertexMapping[index];
        frames.resize(vertexCount);
        vertexMapping.resize(vertexCount);
    }

    RebuildVertexBuffer();
    BuildIndexBuffer();
    // Both counts must be current before BuildTangentBuffer, which sizes its buffer by vertexCount
    // while copying every record given to it.
    vertexCount = static_cast<uint32_t>(vertexMapping.size());
    triangleCount = static_cast<uint32_t>(wideIndexData.size() / 3);
    RemapVertexData();
    // Eight floats per vertex: the tangent with w 1, then the binormal with its own w.
    std::vector<float> records(frames.size() * 8);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const FrameVertex& f = frames[i];
        float* r = &records[i * 8];
        r[0] = f.tangent.x, r[1] = f.tangent.y, r[2] = f.tangent.z, r[3] = 1.0f;
        r[4] = f.binormal.x, r[5] = f.binormal.y, r[6] = f.binormal.z, r[7] = f.binormalW;
    }
    BuildTangentBuffer(records);
    tangentsDone = true;
}

// Sizes the buffer by vertexMapping, as vertexCount still holds the old count at this point. If no
// memory is obtained the vertex copy is skipped, but the skin weights are still remapped.
void Mesh::RebuildVertexBuffer()
{
    const size_t count = vertexMapping.size();
    vertexBuffer = VertexBufferManager::Instance()->CreateBuffer(
        static_cast<UINT>(count * stride), fvf, GetVertexBufferUsage(), D3DPOOL_DEFAULT, false,
        GetBufferName());
    uint8_t* vertices = vertexBuffer ? vertexBuffer->GetData(true) : nullptr;
    if (vertices)
        for (size_t i = 0; i < count; ++i)
            std::memcpy(vertices + i * stride,
                        vertexData->data() + size_t(vertexMapping[i]) * stride, stride);
    if (skinWeights.empty())
        return;
    // Each copy takes the weights of its origin so that it moves with it; skinWeights therefore
    // needs an entry for every input vertex. The bone buffer is made after the swap, when the list
    // is in the new order.
    std::vector<SkinWeight> weights(count);
    for (size_t i = 0; i < count; ++i)
        weights[i] = skinWeights[vertexMapping[i]];
    skinWeights.swap(weights);
    CreateBoneInfoBuffer();
    bonesBound = false;
}

void Mesh::BuildIndexBuffer()
{
    indexBuffer = IndexBufferManager::Instance()->CreateBuffer(
        static_cast<UINT>(wideIndexData.size() * sizeof(uint16_t)), D3DFMT_INDEX16,
        D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, GetBufferName());
    uint16_t* indices =
        indexBuffer ? reinterpret_cast<uint16_t*>(indexBuffer->GetData(true)) : nullptr;
    if (!indices)
        return;
    // The narrowing loses nothing while vertex numbers stay below kMaxIndexedVertices, which is
    // why the split is undone beyond that limit before this runs.
    for (size_t k = 0; k < wideIndexData.size(); ++k)
        indices[k] = static_cast<uint16_t>(wideIndexData[k]);
}

// Copies made before share the old data, so the remapped vertices go into an array of our own.
void Mesh::RemapVertexData()
{
    auto remapped = std::make_shared<std::vector<uint8_t>>(vertexMapping.size() * stride);
    // Input vertices keep their places, as each maps to itself, and the copies follow them.
    for (size_t i = 0; i < vertexMapping.size(); ++i)
        std::memcpy(remapped->data() + i * stride,
                    vertexData->data() + size_t(vertexMapping[i]) * stride, stride);
    vertexData = remapped;
}

// Expects exactly eight floats for each of the vertexCount vertices: the buffer is sized by the
// count, the copy by the list.
void Mesh::BuildTangentBuffer(const std::vector<float>& frames)
{
    tangentBuffer = VertexBufferManager::Instance()->CreateBuffer(
        static_cast<UINT>(vertexCount * kTangentStride), kTangentFvf, GetVertexBufferUsage(),
        D3DPOOL_DEFAULT, false, GetBufferName());
    uint8_t* records = tangentBuffer ? tangentBuffer->GetData(true) : nullptr;
    if (records && !frames.empty())
        std::memcpy(records, frames.data(), frames.size() * sizeof(float));
}
