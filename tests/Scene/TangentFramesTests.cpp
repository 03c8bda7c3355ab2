// Tests of the tangent frames of a mesh: the frame of a textured quad, the split of the vertices
// on a mirrored texture seam and of a skinned mesh, frames averaged over the copies at one
// position, degenerate triangles, the frame of a vertex no triangle uses, the bump map's
// coordinate set in the vertex formats, and the stream drawn with a technique that reads
// tangents.
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "ScenePack/Scene.pb.h"
#include "SkinFixture.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Vertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
    float u2, v2;
};
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

typedef boost::intrusive_ptr<Mesh> MeshPtr;

struct Frame
{
    D3DXVECTOR3 tangent;
    float tangentW;
    D3DXVECTOR3 binormal;
    float binormalW;
};

// A unit quad in the xy plane facing +z, u along +x and v along +y; the second set is turned
// a quarter round (u along +y).
std::vector<Vertex> Quad()
{
    const D3DXVECTOR3 n(0, 0, 1);
    return {{D3DXVECTOR3(0, 0, 0), n, 0, 0, 0, 0},
            {D3DXVECTOR3(1, 0, 0), n, 1, 0, 0, 1},
            {D3DXVECTOR3(1, 1, 0), n, 1, 1, 1, 1},
            {D3DXVECTOR3(0, 1, 0), n, 0, 1, 1, 0}};
}

void SetIndices(ScenePack::Mesh& message, const std::vector<uint16_t>& indices)
{
    message.set_numindices(static_cast<int32_t>(indices.size()));
    message.set_indices(std::string(reinterpret_cast<const char*>(indices.data()),
                                    indices.size() * sizeof(uint16_t)));
}

ScenePack::Mesh Message(DWORD fvf, const std::string& vertices, size_t count,
                        const std::vector<uint16_t>& indices)
{
    ScenePack::Mesh message;
    message.set_vertexformat(static_cast<int32_t>(fvf));
    message.set_numvertices(static_cast<int32_t>(count));
    message.set_vertices(vertices);
    SetIndices(message, indices);
    return message;
}

ScenePack::Mesh Message(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
{
    return Message(kFvf,
                   std::string(reinterpret_cast<const char*>(vertices.data()),
                               vertices.size() * sizeof(Vertex)),
                   vertices.size(), indices);
}

D3DXVECTOR3 InPlane(float degrees)
{
    const float radians = degrees * 3.14159265f / 180.0f;
    return D3DXVECTOR3(std::cos(radians), std::sin(radians), 0);
}

class TangentFramesTest : public GraphicsTest
{
protected:
    MeshPtr Make(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
    {
        return Make(Message(vertices, indices));
    }
    MeshPtr Make(const ScenePack::Mesh& message)
    {
        return MeshPtr(new Mesh(message, nullptr, &owner, 0, false));
    }

    static std::vector<Frame> Frames(Mesh& mesh)
    {
        const Frame* frames = reinterpret_cast<const Frame*>(mesh.tangentBuffer->GetData(false));
        return std::vector<Frame>(frames, frames + mesh.vertexCount);
    }

    static void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual,
                           const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    }

    // What a bump shader relies on: a unit tangent and binormal, both orthogonal to the normal.
    static void ExpectOrthonormal(const Frame& frame, const D3DXVECTOR3& normal,
                                  const std::string& what)
    {
        EXPECT_NEAR(1.0f, D3DXVec3Length(&frame.tangent), 1e-5f) << what;
        EXPECT_NEAR(1.0f, D3DXVec3Length(&frame.binormal), 1e-5f) << what;
        EXPECT_NEAR(0.0f, D3DXVec3Dot(&frame.tangent, &normal), 1e-5f) << what;
        EXPECT_NEAR(0.0f, D3DXVec3Dot(&frame.binormal, &normal), 1e-5f) << what;
    }

    GeomObject owner{"Tiles"};
};

TEST_F(TangentFramesTest, AQuadsTangentRunsAlongUAndItsBinormalAlongV)
{
    MeshPtr mesh = Make(Quad(), {0, 1, 2, 0, 2, 3});
    mesh->ComputeTangents();
    ASSERT_TRUE(mesh->tangentsDone);
    ASSERT_TRUE(mesh->tangentBuffer);
    EXPECT_EQ(4u * 32, mesh->tangentBuffer->GetSize());
    EXPECT_EQ(DWORD(0xA0200), mesh->tangentBuffer->GetFormat());
    EXPECT_EQ("Tiles_mesh00", mesh->tangentBuffer->GetName());
    EXPECT_EQ(4u, mesh->vertexCount);
    const std::vector<uint32_t> identity = {0, 1, 2, 3};
    EXPECT_EQ(identity, mesh->vertexMapping);
    for (const Frame& f : Frames(*mesh))
    {
        ExpectNear(D3DXVECTOR3(1, 0, 0), f.tangent, "tangent");
        ExpectNear(D3DXVECTOR3(0, 1, 0), f.binormal, "binormal");
        EXPECT_EQ(1.0f, f.tangentW);
        EXPECT_EQ(1.0f, f.binormalW);
    }

    // A second request changes nothing.
    auto buffer = mesh->tangentBuffer;
    mesh->ComputeTangents();
    EXPECT_EQ(buffer, mesh->tangentBuffer);
}

// The right half mirrors the texture: the two vertices on the seam get copies of their own,
// with the same position, normal and coordinates, and the right triangles use the copies.
TEST_F(TangentFramesTest, AMirroredSeamSplitsTheVerticesOnIt)
{
    const D3DXVECTOR3 n(0, 0, 1);
    const std::vector<Vertex> vertices = {
        {D3DXVECTOR3(0, 0, 0), n, 0, 0, 0, 0}, {D3DXVECTOR3(1, 0, 0), n, 1, 0, 0, 0},
        {D3DXVECTOR3(1, 1, 0), n, 1, 1, 0, 0}, {D3DXVECTOR3(0, 1, 0), n, 0, 1, 0, 0},
        {D3DXVECTOR3(2, 0, 0), n, 0, 0, 0, 0}, {D3DXVECTOR3(2, 1, 0), n, 0, 1, 0, 0}};
    MeshPtr mesh = Make(vertices, {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2});
    mesh->ComputeTangents();

    ASSERT_EQ(8u, mesh->vertexCount);
    ASSERT_EQ(8u, mesh->vertexMapping.size());
    std::vector<uint32_t> copied(mesh->vertexMapping.begin() + 6, mesh->vertexMapping.end());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), copied);
    const std::vector<Frame> frames = Frames(*mesh);
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
    {
        const uint32_t source = mesh->vertexMapping[i];
        EXPECT_EQ(0, std::memcmp(mesh->vertexData->data() + i * sizeof(Vertex), &vertices[source],
                                 sizeof(Vertex)))
            << i;
        const bool mirrored = source == 4 || source == 5 || i >= 6;
        ExpectNear(D3DXVECTOR3(mirrored ? -1.0f : 1.0f, 0, 0), frames[i].tangent,
                   "tangent " + std::to_string(i));
    }
    EXPECT_EQ(12u, mesh->wideIndexData.size());
    EXPECT_EQ(4u, mesh->triangleCount);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh->indexBuffer->GetData(false));
    for (int k = 6; k < 12; ++k)
        EXPECT_NE(1, indices[k]) << "the right triangles use the copies";
}

// A vertex no triangle uses gets a frame of its own and binormal w 0; a zero normal counts as
// +z for the frames only.
TEST_F(TangentFramesTest, AnUnusedVertexGetsTheFallbackFrame)
{
    std::vector<Vertex> vertices = Quad();
    vertices.push_back({D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(0, 0, 0), 0, 0, 0, 0});
    MeshPtr mesh = Make(vertices, {0, 1, 2, 0, 2, 3});
    mesh->ComputeTangents();
    ASSERT_EQ(5u, mesh->vertexCount);
    const Frame unused = Frames(*mesh)[4];
    ExpectNear(D3DXVECTOR3(-1, 0, 0), unused.tangent, "N x y axis");
    ExpectNear(D3DXVECTOR3(0, -1, 0), unused.binormal, "N x T");
    EXPECT_EQ(1.0f, unused.tangentW);
    EXPECT_EQ(0.0f, unused.binormalW);
    const Vertex& kept = reinterpret_cast<const Vertex*>(mesh->vertexData->data())[4];
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), kept.normal);
}

// A bump technique reads tangents: the first draw makes the frames, from the bump map's set.
TEST_F(TangentFramesTest, ATangentTechniqueMakesTheFramesFromTheBumpMapsSet)
{
    MaterialEffectFiles files;
    files.Write("Bump.xml", MaterialEffectFiles::Text("BasicTangent", {},
                                                      {MaterialEffectFiles::TangentPass()}));
    Material material;
    material.GetMap(kMapBump)->texCoordIndex = 1;
    MeshPtr mesh = Make(Quad(), {0, 1, 2, 0, 2, 3});
    mesh->SetMaterial(&material);
    ASSERT_NE(nullptr, material.GetTechnique()) << NewLog();
    ASSERT_TRUE(material.ReadsTangents());

    device->BeginScene();
    mesh->Render(device);
    device->EndScene();
    ASSERT_TRUE(mesh->tangentBuffer);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(1, &stream, &offset, &stride);
    EXPECT_EQ(mesh->tangentBuffer->GetDeviceBuffer(), stream);
    EXPECT_EQ(32u, stride);
    if (stream)
        stream->Release();
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetVertexShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    // The second set runs u along +y.
    ExpectNear(D3DXVECTOR3(0, 1, 0), Frames(*mesh)[0].tangent, "tangent");
}
} // namespace

namespace
{
// 9,000 copies of the mirrored seam: 54,000 vertices that would split into 72,000, more than
// 16-bit indices reach. The mesh keeps its vertices unsplit, one frame each, with one line.
TEST_F(TangentFramesTest, SplitsPastTheIndexRangeLeaveTheMeshUnsplit)
{
    const D3DXVECTOR3 n(0, 0, 1);
    const int kPieces = 9000;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (int p = 0; p < kPieces; ++p)
    {
        const float x = 3.0f * float(p % 100), y = 2.0f * float(p / 100);
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        const std::vector<Vertex> piece = {{D3DXVECTOR3(x, y, 0), n, 0, 0, 0, 0},
                                           {D3DXVECTOR3(x + 1, y, 0), n, 1, 0, 0, 0},
                                           {D3DXVECTOR3(x + 1, y + 1, 0), n, 1, 1, 0, 0},
                                           {D3DXVECTOR3(x, y + 1, 0), n, 0, 1, 0, 0},
                                           {D3DXVECTOR3(x + 2, y, 0), n, 0, 0, 0, 0},
                                           {D3DXVECTOR3(x + 2, y + 1, 0), n, 0, 1, 0, 0}};
        vertices.insert(vertices.end(), piece.begin(), piece.end());
        for (uint16_t k : {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2})
            indices.push_back(static_cast<uint16_t>(base + k));
    }
    MeshPtr mesh = Make(vertices, indices);
    mesh->ComputeTangents();

    EXPECT_TRUE(mesh->tangentsDone);
    EXPECT_EQ(54000u, mesh->vertexCount);
    EXPECT_EQ(54000u * 32, mesh->tangentBuffer->GetSize());
    EXPECT_EQ(54000u * sizeof(Vertex), mesh->vertexBuffer->GetSize());
    EXPECT_EQ(size_t(kPieces) * 4, mesh->triangleCount);
    const uint16_t* written = reinterpret_cast<const uint16_t*>(mesh->indexBuffer->GetData(false));
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), written)) << "the triangles as given";
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("Error: Object Tiles[0] would need 72000 vertices for "
                                          "its tangent frames; its vertices are not split\n"))
        << log;
    // Away from the seam the frames are as a split would have made them.
    ExpectNear(D3DXVECTOR3(1, 0, 0), Frames(*mesh)[0].tangent, "tangent");
    ExpectNear(D3DXVECTOR3(-1, 0, 0), Frames(*mesh)[4].tangent, "mirrored tangent");
}
} // namespace

namespace
{
// Two triangles that share an edge by position only, each with vertices of its own: A runs u
// along +x, B along the row's angle. Within a right angle the vertices on the edge take the
// normalised sum of both frames; beyond it each triangle keeps its own. Nothing is copied.
TEST_F(TangentFramesTest, VerticesAtOnePositionShareTheFrameOfTheirGroup)
{
    const struct
    {
        const char* name;
        float angle;
        float sharedX;     // x of B's vertex at (0, 1, 0)
        float tangents[6]; // the angle of each vertex's tangent; its binormal a right angle on
    } cases[] = {
        {"within a right angle", 60, 0.0f, {0, 30, 30, 30, 60, 30}},
        {"-0 and +0 are one position", 60, -0.0f, {0, 30, 30, 30, 60, 30}},
        {"beyond a right angle", 120, 0.0f, {0, 0, 0, 120, 120, 120}},
    };
    const D3DXVECTOR3 n(0, 0, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // B's coordinates are its positions turned back by the angle, so u runs along it.
        const D3DXVECTOR3 u = InPlane(-c.angle), v = InPlane(90 - c.angle);
        auto turned = [&](const D3DXVECTOR3& p) -> Vertex
        { return {p, n, p.x * u.x + p.y * v.x, p.x * u.y + p.y * v.y, 0, 0}; };
        const std::vector<Vertex> vertices = {
            {D3DXVECTOR3(0, 0, 0), n, 0, 0, 0, 0}, {D3DXVECTOR3(1, 0, 0), n, 1, 0, 0, 0},
            {D3DXVECTOR3(0, 1, 0), n, 0, 1, 0, 0}, turned(D3DXVECTOR3(1, 0, 0)),
            turned(D3DXVECTOR3(1, 1, 0)),          turned(D3DXVECTOR3(c.sharedX, 1, 0))};
        MeshPtr mesh = Make(vertices, {0, 1, 2, 3, 4, 5});
        mesh->ComputeTangents();
        ASSERT_EQ(6u, mesh->vertexCount);
        const std::vector<Frame> frames = Frames(*mesh);
        for (uint32_t i = 0; i < 6; ++i)
        {
            const std::string what = "vertex " + std::to_string(i);
            ExpectNear(InPlane(c.tangents[i]), frames[i].tangent, what + " tangent");
            ExpectNear(InPlane(c.tangents[i] + 90), frames[i].binormal, what + " binormal");
            EXPECT_EQ(1.0f, frames[i].binormalW) << what;
        }
    }
}

// A triangle without texture extent gives no direction and joins its neighbour; triangles that
// meet at a corner only are no neighbours, so the corner is copied; a needle with two corners
// there (no texture extent either) is no neighbour of theirs, and gets a copy of its own.
TEST_F(TangentFramesTest, DegenerateTrianglesGetFramesAndSplitLikeTheOthers)
{
    const D3DXVECTOR3 n(0, 0, 1);
    std::vector<Vertex> quadAndFlat = Quad();
    quadAndFlat.push_back({D3DXVECTOR3(2, 0.5f, 0), n, 1, 0.5f, 0, 0});
    // Two triangles with u along +x meeting at the origin, and a point off both.
    const std::vector<Vertex> bowTie = {
        {D3DXVECTOR3(0, 0, 0), n, 0, 0, 0, 0},     {D3DXVECTOR3(1, 0, 0), n, 1, 0, 0, 0},
        {D3DXVECTOR3(1, 1, 0), n, 1, 1, 0, 0},     {D3DXVECTOR3(-1, 0, 0), n, -1, 0, 0, 0},
        {D3DXVECTOR3(-1, -1, 0), n, -1, -1, 0, 0}, {D3DXVECTOR3(0, 2, 0), n, 0, 0, 0, 0}};
    const struct
    {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<uint32_t> copiedFrom;
        std::vector<size_t> textured; // triangles whose corners keep u along +x
    } cases[] = {
        {"a flat triangle beside the quad", quadAndFlat, {0, 1, 2, 0, 2, 3, 1, 4, 2}, {}, {0, 1}},
        {"two triangles at one corner", bowTie, {0, 1, 2, 0, 3, 4}, {0}, {0, 1}},
        {"a needle at that corner", bowTie, {0, 0, 5, 0, 1, 2, 0, 3, 4}, {0, 0}, {1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshPtr mesh = Make(c.vertices, c.indices);
        mesh->ComputeTangents();
        const size_t count = c.vertices.size();
        ASSERT_EQ(count + c.copiedFrom.size(), mesh->vertexCount);
        EXPECT_EQ(c.copiedFrom, std::vector<uint32_t>(mesh->vertexMapping.begin() + count,
                                                      mesh->vertexMapping.end()));
        const std::vector<Frame> frames = Frames(*mesh);
        for (uint32_t i = 0; i < mesh->vertexCount; ++i)
            ExpectOrthonormal(frames[i], n, "vertex " + std::to_string(i));
        for (size_t t : c.textured)
            for (size_t k = 0; k < 3; ++k)
                ExpectNear(D3DXVECTOR3(1, 0, 0), frames[mesh->wideIndexData[t * 3 + k]].tangent,
                           "triangle " + std::to_string(t));
    }
}

// Vertices no triangle uses: the normal turned against the x axis when N.x < N.y, else against
// the y axis, and the other axis for a normal along the chosen one.
TEST_F(TangentFramesTest, EveryNormalGetsAFallbackFrame)
{
    const struct
    {
        const char* name;
        D3DXVECTOR3 normal, tangent, binormal;
    } cases[] = {
        {"+z against y", D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, -1, 0)},
        {"+x against y", D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, -1, 0)},
        {"-x against y", D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, -1, 0)},
        {"-y against x", D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(-1, 0, 0)},
    };
    std::vector<Vertex> vertices = Quad();
    for (const auto& c : cases)
        vertices.push_back({D3DXVECTOR3(5, 5, 5), c.normal, 0, 0, 0, 0});
    MeshPtr mesh = Make(vertices, {0, 1, 2, 0, 2, 3});
    mesh->ComputeTangents();
    ASSERT_EQ(vertices.size(), mesh->vertexCount);
    const std::vector<Frame> frames = Frames(*mesh);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Frame& frame = frames[4 + i];
        ExpectNear(cases[i].tangent, frame.tangent, std::string(cases[i].name) + " tangent");
        ExpectNear(cases[i].binormal, frame.binormal, std::string(cases[i].name) + " binormal");
        EXPECT_EQ(0.0f, frame.binormalW) << cases[i].name;
    }
}

// The quad's coordinates at the bump map's set, wherever the format puts it; every other float
// after the position and normal holds one constant, so that coordinates read anywhere else have
// no extent and give the fallback frame (-x, -y).
TEST_F(TangentFramesTest, TheBumpSetIsReadWhereTheFormatPutsIt)
{
    const D3DXVECTOR3 alongU(1, 0, 0), alongV(0, 1, 0), fallbackT(-1, 0, 0), fallbackB(0, -1, 0);
    const struct
    {
        const char* name;
        DWORD fvf;
        UINT stride;
        uint16_t bumpSet;
        int coordinateOffset; // -1: nowhere
        int coordinates;
        D3DXVECTOR3 tangent, binormal;
        const char* logLine;
    } cases[] = {
        {"a diffuse colour before it", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         36, 0, 28, 2, alongU, alongV, nullptr},
        {"a specular colour before it",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 48, 1, 40, 2,
         alongU, alongV, nullptr},
        {"a point size before it", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_TEX1, 36, 0,
         28, 2, alongU, alongV, nullptr},
        {"a set of three before it",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0), 44, 1, 36, 2, alongU,
         alongV, nullptr},
        {"no normal: +z for the frames", D3DFVF_XYZ | D3DFVF_TEX1, 20, 0, 12, 2, alongU, alongV,
         nullptr},
        {"a set the format lacks: set 0", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40, 2, 24, 2,
         alongU, alongV,
         "Error: Object Tiles[0] has no texture-coordinate set 2 for its tangent frames; set 0 "
         "is used\n"},
        {"no texture coordinates", D3DFVF_XYZ | D3DFVF_NORMAL, 24, 0, -1, 0, fallbackT, fallbackB,
         "Error: Object Tiles[0] has no texture coordinates for its tangent frames\n"},
        {"a set of one coordinate: t is 0",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 28, 0, 24, 1,
         fallbackT, fallbackB, nullptr},
    };
    const std::vector<Vertex> quad = Quad();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.stride, D3DXGetFVFVertexSize(c.fvf));
        std::vector<float> floats(quad.size() * c.stride / 4, 0.25f);
        for (size_t i = 0; i < quad.size(); ++i)
        {
            float* vertex = &floats[i * c.stride / 4];
            std::memcpy(vertex, &quad[i].position, 12);
            if (c.fvf & D3DFVF_NORMAL)
                std::memcpy(vertex + 3, &quad[i].normal, 12);
            const float uv[2] = {quad[i].u, quad[i].v};
            if (c.coordinateOffset >= 0)
                std::memcpy(vertex + c.coordinateOffset / 4, uv, c.coordinates * 4);
        }
        Material material;
        material.GetMap(kMapBump)->texCoordIndex = c.bumpSet;
        MeshPtr mesh = Make(Message(
            c.fvf, std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * 4),
            quad.size(), {0, 1, 2, 0, 2, 3}));
        mesh->SetMaterial(&material);
        const size_t mark = g_Log.GetText().size();
        mesh->ComputeTangents();
        const std::string log = g_Log.GetText().substr(mark);
        ASSERT_EQ(4u, mesh->vertexCount);
        for (const Frame& frame : Frames(*mesh))
        {
            ExpectNear(c.tangent, frame.tangent, "tangent");
            ExpectNear(c.binormal, frame.binormal, "binormal");
        }
        if (c.logLine)
            EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("tangent frames")) << log;
        mesh->SetMaterial(nullptr);
    }
}

// The mirrored seam on a skinned mesh: the copies take the skin weights of the vertices they
// came from, and the bone-info stream is made again for the longer list and bound anew.
TEST_F(TangentFramesTest, SkinnedCopiesTakeTheWeightsOfTheirSources)
{
    using namespace SkinFixture;
    const D3DXVECTOR3 positions[6] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0),
                                      D3DXVECTOR3(1, 1, 0), D3DXVECTOR3(0, 1, 0),
                                      D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(2, 1, 0)};
    const float u[6] = {0, 1, 1, 0, 0, 0}, v[6] = {0, 0, 1, 1, 0, 1};
    std::vector<SkinnedPoint> points;
    for (int i = 0; i < 6; ++i)
        points.push_back({positions[i],
                          {0.1f * float(i), 0.05f, 0},
                          {uint8_t(i), uint8_t(i + 1), kNoBone, kNoBone},
                          u[i],
                          v[i]});
    ScenePack::Mesh message = SkinnedMesh(points, {{"Bone", 0}});
    SetIndices(message, {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2});
    MeshPtr mesh = Make(message);
    ASSERT_EQ(6u, mesh->skinWeights.size());
    const std::vector<Mesh::SkinWeight> before = mesh->skinWeights;
    mesh->bonesBound = true;
    mesh->ComputeTangents();

    ASSERT_EQ(8u, mesh->vertexCount);
    ASSERT_EQ(8u, mesh->skinWeights.size());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(0, std::memcmp(&before[mesh->vertexMapping[i]], &mesh->skinWeights[i],
                                 sizeof(Mesh::SkinWeight)))
            << i;
    ASSERT_TRUE(mesh->boneInfoBuffer);
    EXPECT_EQ(8u * sizeof(Mesh::SkinWeight), mesh->boneInfoBuffer->GetSize());
    EXPECT_FALSE(mesh->bonesBound);
}
} // namespace
