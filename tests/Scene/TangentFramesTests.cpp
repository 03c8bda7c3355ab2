// Tests of the tangent frames of a mesh: the frame of a textured quad, the split of the vertices
// on a mirrored texture seam, the frame of a vertex no triangle uses, the bump map's coordinate
// set, and the stream drawn with a technique that reads tangents.
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "ScenePack/Scene.pb.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

ScenePack::Mesh Message(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
{
    ScenePack::Mesh message;
    message.set_vertexformat(kFvf);
    message.set_numvertices(static_cast<int32_t>(vertices.size()));
    message.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()),
                                     vertices.size() * sizeof(Vertex)));
    message.set_numindices(static_cast<int32_t>(indices.size()));
    message.set_indices(std::string(reinterpret_cast<const char*>(indices.data()),
                                    indices.size() * sizeof(uint16_t)));
    return message;
}

class TangentFramesTest : public GraphicsTest
{
protected:
    MeshPtr Make(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
    {
        return MeshPtr(new Mesh(Message(vertices, indices), nullptr, &owner, 0, false));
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
