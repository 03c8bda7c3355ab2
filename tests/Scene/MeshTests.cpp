// Tests of Mesh: construction from pack meshes (optimised order, blend split, bad data and its
// log lines), material lookup, copies and clones, the ray test, vertex conversion, the frustum
// test, drawing on the test device (with and without its own material and format) and the
// skinning data.
#include "Graphics/DebugInfo.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialImages.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/MeshDebugVectors.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"
#include "Support/ProbeDevice.h"
#include "Support/TempDirectory.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The fields lie in the order that kFvf prescribes and take 12 + 12 + 8 = 32 bytes with no
// padding. Tests compare these records byte by byte with the mesh's data, so a field added here
// without changing the format would break them.
struct Vertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The 16 bytes between position and normal are three float weights and four bone bytes, the layout
// that kBlendFvf describes. Taking them out leaves exactly a Vertex of 32 bytes, which is how the
// tests check the split.
struct BlendVertex
{
    D3DXVECTOR3 position;
    float weights[3];
    uint8_t bones[4];
    D3DXVECTOR3 normal;
    float u, v;
};
const DWORD kBlendFvf = D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1;
static_assert(sizeof(BlendVertex) == 48, "the pack's blended vertex");

typedef boost::intrusive_ptr<Mesh> MeshPtr;

// Element i is row i / 4, column i % 4, so a failure message with element 13 means row 3, column
// 1, the y translation.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i / 4][i % 4], actual.m[i / 4][i % 4], 1e-6f) << "element " << i;
}

// Copies the raw memory of the items, as the pack message stores vertices and indices as byte
// strings. T must be a plain type without padding, since padding bytes would end up in the data
// and in the comparisons.
template <class T> std::string Bytes(const std::vector<T>& items)
{
    return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// The vertex count is passed apart from the vertex bytes so that a test can make the two disagree.
// The index count follows the list; a test that needs a wrong one overwrites it in the returned
// message.
ScenePack::Mesh PackMesh(DWORD fvf, const std::string& vertices, int numVertices,
                         const std::vector<uint16_t>& indices)
{
    ScenePack::Mesh message;
    message.set_materialname("Stone");
    message.set_vertexformat(static_cast<int32_t>(fvf));
    message.set_numvertices(numVertices);
    message.set_vertices(vertices);
    message.set_numindices(static_cast<int32_t>(indices.size()));
    message.set_indices(Bytes(indices));
    return message;
}

// A 3 x 3 grid in the xy plane, numbered so that the triangles use the vertices out of order.
std::vector<Vertex> GridVertices()
{
    std::vector<Vertex> vertices(9);
    // Grid place i is stored as vertex order[i]: place 0 at (0, 0) becomes vertex 4, place 1 at
    // (1, 0) vertex 8 and place 2 at (2, 0) vertex 0. GridIndices holds the same table, and the
    // two must change together or the triangles no longer form the grid.
    const int order[9] = {4, 8, 0, 6, 2, 7, 1, 5, 3};
    for (int i = 0; i < 9; ++i)
        vertices[order[i]] = {{float(i % 3), float(i / 3), 0}, {0, 0, 1}, 0.5f * i, 0.25f * i};
    return vertices;
}

// Two triangles for each of the four cells, 24 indices in all. The first cell has a = 4, b = 8, c
// = 6 and d = 2 and gives 4, 6, 2, 4, 2, 8. As the list starts with 4 and not 0, numbering by
// first use has to move vertices.
std::vector<uint16_t> GridIndices()
{
    std::vector<uint16_t> grid;
    const int order[9] = {4, 8, 0, 6, 2, 7, 1, 5, 3};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const int a = order[y * 3 + x], b = order[y * 3 + x + 1];
            const int c = order[(y + 1) * 3 + x], d = order[(y + 1) * 3 + x + 1];
            for (int corner : {a, c, d, a, d, b})
                grid.push_back(static_cast<uint16_t>(corner));
        }
    return grid;
}

// Position, normal and texture coordinates are taken over unchanged, so a mesh that splits off the
// blend data must end up with the plain vertices again. The first bone byte is the vertex number,
// which makes each record's blend data distinct and shows up any change of order.
std::vector<BlendVertex> Blended(const std::vector<Vertex>& plain)
{
    std::vector<BlendVertex> result;
    for (size_t i = 0; i < plain.size(); ++i)
        result.push_back({plain[i].position,
                          {0.5f, 0.25f, 0.125f},
                          {uint8_t(i), 1, 255, 255},
                          plain[i].normal,
                          plain[i].u,
                          plain[i].v});
    return result;
}

// Each triangle as its corners' vertex records, rotated to start at the smallest one, sorted:
// equal for two meshes that draw the same triangles with the same winding.
std::vector<std::string> TriangleSet(const uint8_t* vertices, uint32_t stride,
                                     const uint16_t* indices, uint32_t triangles)
{
    // Corners are compared by their vertex bytes, not by their indices, so renumbering the
    // vertices does not change the result.
    std::vector<std::string> result;
    for (uint32_t t = 0; t < triangles; ++t)
    {
        std::array<std::string, 3> corners;
        for (int c = 0; c < 3; ++c)
            corners[c].assign(reinterpret_cast<const char*>(vertices) + indices[t * 3 + c] * stride,
                              stride);
        // Rotation keeps the cyclic order: B, C, A becomes A, B, C, while the reversed B, A, C
        // becomes A, C, B and stays different. Sorting the corners instead would hide a flipped
        // winding.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()),
                    corners.end());
        result.push_back(corners[0] + corners[1] + corners[2]);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Shared base of the mesh tests. Meshes are made with the member owner as their object, so its
// name shows up in buffer names and log lines; a test that wants another name or an owner setting
// changes owner first.
class MeshTest : public GraphicsTest
{
protected:
    // A new mesh starts with no references, so it goes into a MeshPtr at once. The index is the
    // mesh's number in its object, seen as "mesh03" in buffer names and as "[3]" in log lines.
    // Without a scene the mesh gets no material.
    MeshPtr Make(const ScenePack::Mesh& message, bool optimise = false, uint32_t index = 0,
                 Scene* scene = nullptr)
    {
        return MeshPtr(new Mesh(message, scene, &owner, index, optimise));
    }

    MeshPtr MakeGrid(bool optimise) { return Make(GridMessage(), optimise); }

    static ScenePack::Mesh GridMessage()
    {
        return PackMesh(kFvf, Bytes(GridVertices()), 9, GridIndices());
    }

    // Copies the whole vertex buffer, which is separate storage from the mesh's vertexData.
    // Comparing the two shows whether the buffer was filled from that data.
    static std::vector<uint8_t> BufferBytes(Mesh& mesh)
    {
        const uint8_t* data = mesh.vertexBuffer->GetData(false);
        return std::vector<uint8_t>(data, data + mesh.vertexBuffer->GetSize());
    }

    // The buffer size is in bytes and an index takes two, hence the division by 2.
    static std::vector<uint16_t> IndexBufferEntries(Mesh& mesh)
    {
        const uint16_t* data = reinterpret_cast<const uint16_t*>(mesh.indexBuffer->GetData(false));
        return std::vector<uint16_t>(data, data + mesh.indexBuffer->GetSize() / 2);
    }

    GeomObject owner{"House"};
};

// The flag optimise is what the constructor is asked for, reordered what is expected to come of
// it. They differ for a skinned mesh, which keeps its order even when asked to optimise.
struct OrderCase
{
    const char* name;
    bool optimise;
    bool blended;
    bool reordered;
};

class MeshOrderTest : public MeshTest, public ::testing::WithParamInterface<OrderCase>
{
};

// A single-frame mesh without blend data is optimised; a skinned one or one of several frames
// keeps the pack's order. Either way it draws the same triangles, and the buffers hold the
// mesh's own data.
TEST_P(MeshOrderTest, KeepsTrianglesAndOrdersVerticesByFirstUse)
{
    const OrderCase& c = GetParam();
    const std::vector<Vertex> grid = GridVertices();
    const std::string bytes = c.blended ? Bytes(Blended(grid)) : Bytes(grid);
    MeshPtr mesh =
        Make(PackMesh(c.blended ? kBlendFvf : kFvf, bytes, 9, GridIndices()), c.optimise);

    // Both counts are asserted, not merely expected, because the comparisons below read 9 vertices
    // of 32 bytes and 24 indices through raw pointers.
    ASSERT_EQ(9u, mesh->vertexCount);
    ASSERT_EQ(8u, mesh->triangleCount);
    // The plain format and stride hold for the blended case as well: a pack vertex of 48 bytes
    // loses its 16 bytes of blend data and is 32 bytes long in the mesh.
    EXPECT_EQ(kFvf, mesh->fvf);
    EXPECT_EQ(32u, mesh->stride);
    EXPECT_EQ(*mesh->vertexData, BufferBytes(*mesh));
    EXPECT_EQ(*mesh->indexData, IndexBufferEntries(*mesh));
    const std::vector<uint16_t> packIndices = GridIndices();
    // The expected side is always built from the plain grid, so for the blended case this also
    // checks that the split left positions, normals and texture coordinates intact.
    EXPECT_EQ(TriangleSet(reinterpret_cast<const uint8_t*>(grid.data()), 32, packIndices.data(), 8),
              TriangleSet(mesh->vertexData->data(), 32, mesh->indexData->data(), 8));
    if (!c.reordered)
    {
        EXPECT_EQ(packIndices, *mesh->indexData);
        EXPECT_EQ(0, std::memcmp(grid.data(), mesh->vertexData->data(), 9 * sizeof(Vertex)));
        return;
    }
    // The pack order is deliberately not the order of first use, so unchanged bytes would mean
    // that the optimisation did nothing.
    EXPECT_NE(0, std::memcmp(grid.data(), mesh->vertexData->data(), 9 * sizeof(Vertex)));
    // Here next is one more than the highest index seen so far. An index may repeat an earlier
    // vertex or be exactly next, but not skip ahead: 0, 1, 2, 0, 2, 3 passes with next going 1, 2,
    // 3, 3, 3, 4, while 0, 2 fails at the 2.
    uint16_t next = 0;
    for (uint16_t index : *mesh->indexData)
    {
        ASSERT_LE(index, next) << "a vertex used before every lower-numbered one";
        // The template argument is spelled out because index + 1 is an int and std::max would not
        // accept two different types.
        next = std::max<uint16_t>(next, index + 1);
    }
}

// A mesh of several frames is stood for by optimise being false; its data is the same single grid.
// The skinned case asks for optimisation and must be refused it, since its weights are checked
// against vertices in pack order.
INSTANTIATE_TEST_SUITE_P(Construction, MeshOrderTest,
                         ::testing::Values(OrderCase{"SingleFrame", true, false, true},
                                           OrderCase{"SeveralFrames", false, false, false},
                                           OrderCase{"SkinnedSingleFrame", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VertexRemapTest, NumbersVerticesByFirstUseAndUnusedOnesLast)
{
    // First uses come in the order 3, 1, 4, 0 and fill places 0 to 3; the repeated 3 and 1 add
    // nothing. Vertices 2, 5 and 6 are in no triangle and follow in rising order, so the result
    // still covers all 7 vertices.
    const uint16_t indices[] = {3, 1, 3, 4, 1, 0};
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 4, 0, 2, 5, 6}), ComputeVertexRemap(indices, 6, 7));
}

TEST_F(MeshTest, BlendDataGoesIntoSkinWeightsAndBones)
{
    const std::vector<BlendVertex> pack = Blended(GridVertices());
    ScenePack::Mesh message = PackMesh(kBlendFvf, Bytes(pack), 9, GridIndices());
    ScenePack::Bone* hip = message.add_bone();
    hip->set_name("Hip");
    // The value does not fit in a byte, and the mesh is expected to keep its low byte: 258 = 256 +
    // 2 gives bone index 2.
    hip->set_index(258);
    MeshPtr mesh = Make(message, true);

    EXPECT_EQ(kFvf, mesh->fvf);
    EXPECT_EQ(32u, mesh->stride);
    // Skinned vertices get a dynamic buffer, plain ones a static one, as
    // PlainMeshHasNoSkinAndStaticUsage shows.
    EXPECT_EQ(DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), mesh->vertexBuffer->GetUsage());
    ASSERT_EQ(9u, mesh->skinWeights.size());
    const std::vector<Vertex> plain = GridVertices();
    for (size_t i = 0; i < 9; ++i)
    {
        // The 16 bytes start at the weights and run on into the bone bytes, 12 + 4, so one
        // comparison covers a whole SkinWeight record. Weight record i must belong to vertex i,
        // which is why the next check compares the vertices in pack order too.
        EXPECT_EQ(0, std::memcmp(pack[i].weights, &mesh->skinWeights[i], 16)) << i;
        EXPECT_EQ(0, std::memcmp(&plain[i], mesh->vertexData->data() + i * 32, 32)) << i;
    }
    ASSERT_EQ(1u, mesh->bones.size());
    EXPECT_EQ("Hip", mesh->bones[0].name);
    EXPECT_EQ(2, mesh->bones[0].index);
}

TEST_F(MeshTest, PlainMeshHasNoSkinAndStaticUsage)
{
    ScenePack::Mesh message = GridMessage();
    // Bones in the message count only together with blend data in the vertex format; on a plain
    // mesh the list is left empty.
    message.add_bone()->set_name("Ignored");
    MeshPtr mesh = Make(message, true);
    EXPECT_TRUE(mesh->skinWeights.empty());
    EXPECT_TRUE(mesh->bones.empty());
    EXPECT_EQ(DWORD(D3DUSAGE_WRITEONLY), mesh->vertexBuffer->GetUsage());
    EXPECT_EQ("House_mesh00", mesh->vertexBuffer->GetName());
}

// One way in which the counts, byte lengths and indices of a pack mesh can disagree, with the
// counts the mesh should end up with. The text in logged is only a part of the expected line, so
// it carries the numbers that matter to the case.
struct BadDataCase
{
    const char* name;
    DWORD fvf;
    size_t vertexBytes; // of the 9 grid vertices
    int numVertices;
    std::vector<uint16_t> indices;
    int numIndices;    // -1: the index count
    size_t indexBytes; // 0: all of them
    uint32_t vertices;
    uint32_t triangles;
    const char* logged;
};

class MeshBadDataTest : public MeshTest, public ::testing::WithParamInterface<BadDataCase>
{
};

// Bad pack data is cut to the whole vertices and triangles that can be used, with one line.
TEST_P(MeshBadDataTest, KeepsWhatIsUsableAndLogsOnce)
{
    const BadDataCase& c = GetParam();
    const std::string grid = Bytes(GridVertices());
    ScenePack::Mesh message =
        PackMesh(c.fvf, grid.substr(0, c.vertexBytes), c.numVertices, c.indices);
    // PackMesh has already set the true count; a case overrides it only with a value of 0 or more.
    if (c.numIndices >= 0)
        message.set_numindices(c.numIndices);
    if (c.indexBytes)
        message.set_indices(message.indices().substr(0, c.indexBytes));
    // The number 4 is there to be found again as "House[4]" in the log, which tells which mesh of
    // the object was bad.
    MeshPtr mesh = Make(message, true, 4);

    EXPECT_EQ(c.vertices, mesh->vertexCount);
    EXPECT_EQ(c.triangles, mesh->triangleCount);
    EXPECT_EQ(c.triangles * 3, mesh->indexData->size());
    // This holds for zero vertices too, so the mesh must have a vertex buffer object even when
    // nothing was usable.
    EXPECT_EQ(mesh->vertexCount * mesh->stride, mesh->vertexBuffer->GetSize());
    const std::string log = NewLog();
    const size_t at = log.find(c.logged);
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_NE(std::string::npos, log.find("House[4]")) << log;
    // One newline in the whole log means one line. Each case is therefore built to have a single
    // kind of bad data, or a second message would fail it.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
}

// Six indices in 12 bytes, with 3 as the highest vertex, so the index cases can shorten the bytes
// or change the count without any index going out of range.
const std::vector<uint16_t> kTwoTriangles = {0, 1, 2, 2, 1, 3};

// Counts round down to whole items: 116 vertex bytes hold 116 / 32 = 3 vertices, 11 index bytes
// hold 5 indices and so 1 triangle, and 9 claimed indices with 12 bytes present give 2. In
// "IndexBeyondVertices" index 9 is just past the last of 9 vertices and costs both triangles that
// use it. "BlendOnTooSmallFormat" reads the same 288 bytes as 8 vertices of 36. "ShortVertices"
// uses only indices 0 to 2, so that both triangles survive the cut.
INSTANTIATE_TEST_SUITE_P(
    Construction, MeshBadDataTest,
    ::testing::Values(
        BadDataCase{"ShortVertices",
                    kFvf,
                    32 * 3 + 20,
                    9,
                    {0, 1, 2, 2, 1, 0},
                    -1,
                    0,
                    3,
                    2,
                    "116 bytes of vertices for 9 vertices of 32 bytes; 3 vertices kept"},
        BadDataCase{"NegativeVertexCount", kFvf, 32 * 9, -2, {}, -1, 0, 0, 0, "for -2 vertices"},
        BadDataCase{"OddIndexBytes", kFvf, 32 * 9, 9, kTwoTriangles, 6, 11, 9, 1,
                    "11 index bytes for 6 indices; 1 whole triangles kept"},
        BadDataCase{"IndexCountNotOfTriangles", kFvf, 32 * 9, 9, kTwoTriangles, 5, 0, 9, 1,
                    "12 index bytes for 5 indices; 1 whole triangles kept"},
        BadDataCase{"IndexCountBeyondData", kFvf, 32 * 9, 9, kTwoTriangles, 9, 0, 9, 2,
                    "12 index bytes for 9 indices; 2 whole triangles kept"},
        BadDataCase{"IndexBeyondVertices",
                    kFvf,
                    32 * 9,
                    9,
                    {0, 1, 2, 2, 1, 9, 9, 0, 1},
                    -1,
                    0,
                    9,
                    1,
                    "2 triangles with vertex indices beyond its 9 vertices"},
        BadDataCase{"BlendOnTooSmallFormat", D3DFVF_XYZB1 | D3DFVF_TEX1 | D3DFVF_NORMAL, 36 * 8, 8,
                    kTwoTriangles, -1, 0, 8, 2,
                    "blend data on the vertex format 0x116 of 36 bytes; the weights are not split"},
        BadDataCase{"NoPositions",
                    D3DFVF_TEX1,
                    32 * 9,
                    9,
                    {},
                    -1,
                    0,
                    0,
                    0,
                    "the vertex format 0x100 without positions"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshTest, BlendOnTooSmallFormatKeepsItsFormat)
{
    // The format has one weight, a stride of 12 + 4 + 12 + 8 = 36 bytes, and nine grid vertices of
    // 32 bytes make exactly eight of these. The blend data cannot be split off, so the weight
    // stays inside the vertex and no skin arises.
    MeshPtr mesh = Make(PackMesh(D3DFVF_XYZB1 | D3DFVF_TEX1 | D3DFVF_NORMAL, Bytes(GridVertices()),
                                 8, kTwoTriangles));
    EXPECT_TRUE(mesh->skinWeights.empty());
    EXPECT_EQ(DWORD(D3DFVF_XYZB1 | D3DFVF_TEX1 | D3DFVF_NORMAL), mesh->fvf);
}

TEST_F(MeshTest, MoreThan65535VerticesAreLoggedAndKept)
{
    // Indices have 16 bits and cannot reach beyond vertex 65535. Still, all 70000 vertices must be
    // kept, and the triangle that uses low numbers stays usable.
    const std::vector<D3DXVECTOR3> positions(70000, D3DXVECTOR3(1, 2, 3));
    // The log line is written while the mesh is constructed, so the owner needs its name before
    // Make.
    owner.name = "Big";
    MeshPtr mesh = Make(PackMesh(D3DFVF_XYZ, Bytes(positions), 70000, {0, 1, 2}), true);
    EXPECT_EQ(70000u, mesh->vertexCount);
    EXPECT_EQ(1u, mesh->triangleCount);
    EXPECT_NE(std::string::npos,
              NewLog().find("ERROR: Object Big contain more than 65535 vertices\n"));
}

TEST_F(MeshTest, VertexColourIsLoggedOnceAtConstruction)
{
    struct Coloured
    {
        D3DXVECTOR3 position;
        D3DCOLOR colour;
    };
    const std::vector<Coloured> vertices = {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}, {{0, 1, 0}, 3}};
    MeshPtr mesh =
        Make(PackMesh(D3DFVF_XYZ | D3DFVF_DIFFUSE, Bytes(vertices), 3, {0, 1, 2}), true, 2);
    // Cloning must not repeat the message, although the clone has vertex colours as well.
    MeshPtr copy(mesh->Clone());
    const std::string log = NewLog();
    // If the first and the last occurrence are at the same place, there is at most one. They are
    // also equal when there is none, which the check after this one rules out.
    EXPECT_EQ(log.find("Object House[2] have vertex color.\n"),
              log.rfind("Object House[2] have vertex color.\n"));
    EXPECT_NE(std::string::npos, log.find("Object House[2] have vertex color.\n")) << log;
}

TEST_F(MeshTest, BoundsAndCornersOfThePositions)
{
    MeshPtr mesh = MakeGrid(false);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), mesh->boundsMin);
    EXPECT_EQ(D3DXVECTOR3(2, 2, 0), mesh->boundsMax);
    // Corner 4 has the largest x with the smallest y, corner 7 the smallest x with the largest y.
    // The grid is flat, so these values say nothing about which z a corner takes.
    EXPECT_EQ(D3DXVECTOR3(2, 0, 0), mesh->boxCorners[4]);
    EXPECT_EQ(D3DXVECTOR3(0, 2, 0), mesh->boxCorners[7]);

    // Without vertices the bounds stay inverted, the minimum at the largest float and the maximum
    // at its negative. Code that uses the bounds of an empty mesh must expect min > max.
    MeshPtr empty = Make(PackMesh(kFvf, "", 0, {}));
    EXPECT_EQ(3.4028235e38f, empty->boundsMin.x);
    EXPECT_EQ(-3.4028235e38f, empty->boundsMax.z);
}

TEST_F(MeshTest, MaterialComesFromTheSceneOrIsADefaultOfThatName)
{
    Scene scene(device);
    MaterialImages images;
    ScenePack::Material glassMessage;
    glassMessage.set_name("Glass");
    // The alpha map is what sets this material apart from the default one made below, and the mesh
    // that uses it comes out transparent.
    MaterialImages::AddMap(glassMessage, "Alpha", "mask.bmp");
    Material* glass = new Material(glassMessage, images.Table(), device, &scene.textureCache);
    scene.AddMaterial(glass);

    ScenePack::Mesh message = GridMessage();
    message.set_materialname("Glass");
    MeshPtr found = Make(message, false, 0, &scene);
    EXPECT_EQ(glass, found->GetMaterial());
    EXPECT_TRUE(found->transparent);

    // For an unknown name the mesh makes its own two-sided default material. It bears the wanted
    // name but is not added to the scene, so a second mesh with that name would not find it there,
    // and nothing is logged.
    message.set_materialname("Missing");
    MeshPtr missing = Make(message, false, 0, &scene);
    ASSERT_NE(nullptr, missing->GetMaterial());
    EXPECT_EQ("Missing", missing->GetMaterial()->GetName());
    EXPECT_EQ(1, missing->GetMaterial()->twoSided);
    EXPECT_FALSE(missing->transparent);
    EXPECT_EQ(nullptr, scene.GetMaterial("Missing"));
    EXPECT_EQ("", NewLog());

    MeshPtr sceneless = Make(message);
    EXPECT_EQ(nullptr, sceneless->GetMaterial());
}

TEST_F(MeshTest, CopySharesDataAndBuffersAndStartsUnheld)
{
    MeshPtr source = MakeGrid(true);
    source->occluded = true;
    Mesh* copy = new Mesh(*source);
    // The reference count must not be copied along with the members: the source is held by one
    // pointer here, and a copy starting at 1 would never be freed.
    EXPECT_EQ(0, copy->GetRefCount());
    MeshPtr held(copy);
    // These compare pointers, not contents. A copy works on the same vertices and buffers as its
    // source, so a change made through one is seen by the other; Clone is there for a mesh that
    // needs its own vertices.
    EXPECT_EQ(source->vertexData, copy->vertexData);
    EXPECT_EQ(source->indexData, copy->indexData);
    EXPECT_EQ(source->vertexBuffer, copy->vertexBuffer);
    EXPECT_EQ(source->indexBuffer, copy->indexBuffer);
    EXPECT_TRUE(copy->occluded);
}

TEST_F(MeshTest, CloneOwnsItsVertexBufferStartingFromTheSourcesVertices)
{
    owner.name = "Car01";
    MeshPtr source = Make(GridMessage(), false, 3);
    OccluderManager occluders;
    source->occluderManager = &occluders;
    // Writing through the buffer leaves vertexData as it was, so the two now differ. The clone
    // must take its buffer from the source's buffer, which gives 42, and its vertexData from the
    // source's vertexData. The 7 written after cloning shows that the buffers are separate.
    float* sourceX = reinterpret_cast<float*>(source->vertexBuffer->GetData(true));
    *sourceX = 42; // an animated source vertex
    MeshPtr clone(source->Clone());
    *sourceX = 7;

    EXPECT_NE(source->vertexBuffer, clone->vertexBuffer);
    EXPECT_EQ("Car01_mesh03_clone", clone->vertexBuffer->GetName());
    EXPECT_EQ(source->vertexBuffer->GetUsage(), clone->vertexBuffer->GetUsage());
    EXPECT_EQ(42, *reinterpret_cast<float*>(clone->vertexBuffer->GetData(false)));
    EXPECT_NE(source->vertexData, clone->vertexData);
    EXPECT_EQ(*source->vertexData, *clone->vertexData);
    // Only the vertices are duplicated; the index buffer is still shared, as animation does not
    // change it. The occluder manager is not carried over and has to be set on the clone by
    // whoever wants it tested.
    EXPECT_EQ(source->indexBuffer, clone->indexBuffer);
    EXPECT_EQ(nullptr, clone->occluderManager);
}

TEST_F(MeshTest, SetBufferUsageReplacesTheBufferOnlyForAnotherUsage)
{
    MeshPtr mesh = MakeGrid(false);
    const VertexBufferPtr before = mesh->vertexBuffer;
    // The buffer already has this usage, so the call must leave it in place; replacing it would
    // lose vertices that were written into the buffer only.
    mesh->SetBufferUsage(D3DUSAGE_WRITEONLY);
    EXPECT_EQ(before, mesh->vertexBuffer);

    const DWORD dynamic = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    mesh->SetBufferUsage(dynamic);
    ASSERT_NE(before, mesh->vertexBuffer);
    EXPECT_EQ(dynamic, mesh->vertexBuffer->GetUsage());
    EXPECT_EQ("House_mesh00", mesh->vertexBuffer->GetName());
    // The new buffer is filled from vertexData, not left blank.
    EXPECT_EQ(*mesh->vertexData, BufferBytes(*mesh));
    EXPECT_EQ(dynamic, mesh->GetVertexBufferUsage());
    EXPECT_EQ(dynamic, MeshPtr(mesh->Clone())->vertexBuffer->GetUsage());
}

TEST_F(MeshTest, AddPostfixToBoneNamesAsksForANewBind)
{
    ScenePack::Mesh message = PackMesh(kBlendFvf, Bytes(Blended(GridVertices())), 9, GridIndices());
    message.add_bone()->set_name("Hip");
    message.mutable_bone(0)->set_index(0);
    MeshPtr mesh = Make(message);
    // Set by hand to stand for an earlier bind. Bones are matched to scene objects by name, so
    // after a rename the old match no longer holds and the flag has to fall.
    mesh->bonesBound = true;
    mesh->AddPostfixToBoneNames("_2");
    EXPECT_EQ("Hip_2", mesh->bones[0].name);
    EXPECT_FALSE(mesh->bonesBound);
}

// Two triangles across the z axis: number 0 in the plane z = 5, number 1 in z = -2.
ScenePack::Mesh TwoPlanes()
{
    // In each plane the corners (-1, -1), (-1, 2) and (2, -1) enclose the point (0, 0), so a line
    // along z from the origin goes through both triangles.
    const std::vector<D3DXVECTOR3> positions = {{-1, -1, 5},  {-1, 2, 5},  {2, -1, 5},
                                                {-1, -1, -2}, {-1, 2, -2}, {2, -1, -2}};
    return PackMesh(D3DFVF_XYZ, Bytes(positions), 6, {0, 1, 2, 3, 4, 5});
}

struct RayCase
{
    float worldZ;
    D3DXVECTOR3 direction;
    bool hit;
    uint32_t triangle;
    float z;
};

class MeshRayTest : public MeshTest, public ::testing::WithParamInterface<RayCase>
{
};

TEST_P(MeshRayTest, ReportsTheNearestHitOnTheLine)
{
    const RayCase& c = GetParam();
    MeshPtr mesh = Make(TwoPlanes());
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, c.worldZ);
    // The start values 9, 9, 9 and 99 cannot come from a hit on these planes, so they show whether
    // a miss left the outputs alone.
    D3DXVECTOR3 point(9, 9, 9);
    uint32_t triangle = 99;
    EXPECT_EQ(c.hit,
              mesh->IntersectRay(&point, &triangle, D3DXVECTOR3(0, 0, 0), c.direction, world));
    EXPECT_EQ(c.triangle, triangle);
    EXPECT_EQ(c.hit ? D3DXVECTOR3(0, 0, c.z) : D3DXVECTOR3(9, 9, 9), point);
}

// Nearest goes by distance in either direction along the line: from the origin, z = -2 is 2 away
// and z = 5 is 5 away, so triangle 1 wins. With the world moved by -4 the planes lie at 1 and -6,
// and triangle 0 is nearer.
INSTANTIATE_TEST_SUITE_P(
    IntersectRay, MeshRayTest,
    ::testing::Values(RayCase{0, {0, 0, 1}, true, 1, -2},    // behind the origin, but nearer
                      RayCase{-4, {0, 0, 1}, true, 0, 1},    // the world matrix moves both
                      RayCase{0, {0, 0, -1}, true, 1, -2},   // the line, not the ray
                      RayCase{0, {1, 0, 0}, false, 99, 0})); // parallel: no hit, outputs kept

// Every field of the source is a distinct word, so an expected destination reads as words.
struct ConvertCase
{
    const char* name;
    DWORD fvf;
    uint32_t length;
    std::vector<uint32_t> words; // of the first `written` bytes, zero-padded
    uint32_t written;            // bytes beyond stay untouched
};

// Gives the bit pattern of the float, so that floats and colours can stand in one list of words.
// Copying the bytes avoids reading a float through a pointer of another type.
uint32_t W(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The stride is 12 + 12 + 4 + 8 = 36 bytes, the nine words that SourceWords returns for one
// vertex. The words must stay in the order the format lays the fields out.
const DWORD kColouredFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Vertex i: position i+.1 i+.2 i+.3, normal i+.4 i+.5 i+.6, colour 0xAABB000i, uv i+.7 i+.8.
std::vector<uint32_t> SourceWords(int i)
{
    return {W(i + .1f), W(i + .2f),      W(i + .3f), W(i + .4f), W(i + .5f),
            W(i + .6f), 0xAABB0000u + i, W(i + .7f), W(i + .8f)};
}

class MeshConvertTest : public MeshTest, public ::testing::WithParamInterface<ConvertCase>
{
};

TEST_P(MeshConvertTest, CopiesTheFieldsBothFormatsHave)
{
    const ConvertCase& c = GetParam();
    std::vector<uint32_t> source = SourceWords(0);
    const std::vector<uint32_t> second = SourceWords(1);
    source.insert(source.end(), second.begin(), second.end());
    MeshPtr mesh = Make(PackMesh(kColouredFvf, Bytes(source), 2, {0, 1, 1}));

    // The destination is larger than all but the longest case and filled with 0xCD, so a write
    // beyond the expected bytes shows up.
    std::vector<uint8_t> destination(128, 0xCD);
    mesh->CopyVerticesAsFVF(destination.data(), c.length, c.fvf);
    // Three zones are expected: the given words, zeros up to written, then the untouched filler.
    // With 10 words and 50 written bytes that is 40 bytes of vertex, 10 zeros and 78 bytes of
    // 0xCD.
    std::vector<uint8_t> expected(c.written, 0);
    std::memcpy(expected.data(), c.words.data(), std::min<size_t>(c.written, c.words.size() * 4));
    expected.resize(128, 0xCD);
    EXPECT_EQ(expected, destination);
}

// Format 0 means a plain byte copy. The mesh's own format copies too, but ends at the 72 bytes
// there are, although 128 were asked for. In a real conversion the colour is copied only if the
// destination has texture coordinates as well, a second texture set that the source lacks becomes
// 0, and a length of 50 with 40-byte vertices takes one vertex and clears the last 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    CopyVerticesAsFVF, MeshConvertTest,
    ::testing::Values(
        ConvertCase{
            "ZeroFormatCopiesLengthBytes", 0, 20, {W(.1f), W(.2f), W(.3f), W(.4f), W(.5f)}, 20},
        ConvertCase{"OwnFormatCopiesAtMostTheData", kColouredFvf, 128,
                    []
                    {
                        std::vector<uint32_t> all = SourceWords(0), second = SourceWords(1);
                        all.insert(all.end(), second.begin(), second.end());
                        return all;
                    }(),
                    72},
        ConvertCase{"DiffuseWithoutTexturesStaysZero",
                    D3DFVF_XYZ | D3DFVF_DIFFUSE,
                    32,
                    {W(.1f), W(.2f), W(.3f), 0, W(1.1f), W(1.2f), W(1.3f), 0},
                    32},
        ConvertCase{"DiffuseAndTextures",
                    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                    48,
                    {W(.1f), W(.2f), W(.3f), 0xAABB0000u, W(.7f), W(.8f), W(1.1f), W(1.2f), W(1.3f),
                     0xAABB0001u, W(1.7f), W(1.8f)},
                    48},
        ConvertCase{"SecondSetOnlyInTheDestination",
                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2,
                    40,
                    {W(.1f), W(.2f), W(.3f), W(.4f), W(.5f), W(.6f), W(.7f), W(.8f), 0, 0},
                    40},
        ConvertCase{"ShortDestinationGetsWholeVerticesOnly",
                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2,
                    50,
                    {W(.1f), W(.2f), W(.3f), W(.4f), W(.5f), W(.6f), W(.7f), W(.8f), 0, 0},
                    50}),
    [](const auto& info) { return std::string(info.param.name); });

// The unit box [0,1]^3 against frusta whose planes all hold it, but for the one under test.
class MeshFrustumTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        // The frustum planes are global and shared with other tests, so they are saved here and
        // put back in TearDown.
        std::memcpy(savedPlanes, g_FrustumPlanes, sizeof(savedPlanes));
        const std::vector<D3DXVECTOR3> corners = {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}};
        mesh = MeshPtr(new Mesh(PackMesh(D3DFVF_XYZ, Bytes(corners), 3, {0, 1, 2}), nullptr,
                                nullptr, 0, false));
        // A plane of (0, 0, 0, 1) gives every point the distance 1, so it never rejects anything.
        // A test then changes one plane and knows that the result comes from it.
        for (D3DXPLANE& plane : g_FrustumPlanes)
            plane = D3DXPLANE(0, 0, 0, 1);
        cache->SetTransform(D3DTS_WORLD, IdentityMatrix());
    }
    void TearDown() override { std::memcpy(g_FrustumPlanes, savedPlanes, sizeof(savedPlanes)); }

    D3DXPLANE savedPlanes[kFrustumPlaneCount];
    MeshPtr mesh;
};

TEST_F(MeshFrustumTest, BoxOnlyTouchingAPlaneIsOutside)
{
    g_FrustumPlanes[3] = D3DXPLANE(-1, 0, 0, 0); // x <= 0 lies outside; the box touches x = 0
    mesh->TestFrustum();
    EXPECT_FALSE(mesh->inFrustum);

    // At x = 0 the distance is now 0.5 instead of 0, so part of the box is inside. The change of
    // the plane alone must also make the mesh test again.
    g_FrustumPlanes[3] = D3DXPLANE(-1, 0, 0, 0.5f);
    mesh->TestFrustum();
    EXPECT_TRUE(mesh->inFrustum);
}

TEST_F(MeshFrustumTest, ResultIsKeptUntilFrustumOrWorldChange)
{
    g_FrustumPlanes[3] = D3DXPLANE(-1, 0, 0, 0);
    mesh->TestFrustum();
    ASSERT_FALSE(mesh->inFrustum);
    // The flag is set to the wrong answer by hand. If it survives the next call, the mesh did not
    // calculate again.
    mesh->inFrustum = true;
    mesh->TestFrustum();
    EXPECT_TRUE(mesh->inFrustum) << "tested again with nothing changed";

    D3DXMATRIX moved;
    // The box moves to x from -5 to -4, where the plane's distance -x is at least 4, so it is
    // inside. The flag is set to false first, so only a new test can make it true.
    D3DXMatrixTranslation(&moved, -5, 0, 0);
    cache->SetTransform(D3DTS_WORLD, moved);
    mesh->inFrustum = false;
    mesh->TestFrustum();
    EXPECT_TRUE(mesh->inFrustum);
}

struct OcclusionCase
{
    const char* name;
    float worldX; // moves the unit box
    bool occludable;
    bool withManager;
    bool occluded;
};

class MeshOcclusionTest : public MeshFrustumTest,
                          public ::testing::WithParamInterface<OcclusionCase>
{
};

// A wall of 20 x 20 in the plane z = 0, seen from z = -20: the unit box at z 0..1 behind its
// middle is hidden; moved 30 to the side it is not.
TEST_P(MeshOcclusionTest, BoxWhollyBehindAnOccluderIsOccluded)
{
    const OcclusionCase& c = GetParam();
    GeomObject wall("Wall");
    OccluderManager occluders;
    // The occluder is flat, with z = 0 at both ends, and still has to give one volume once Update
    // has run for the eye; the assertion below makes sure of it before the box is tested.
    occluders.AddOccluderBox(&wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    Object eye("Eye");
    D3DXMatrixTranslation(&eye.world, 0, 0, -20);
    occluders.Update(&eye);
    ASSERT_EQ(1u, occluders.GetVolumes().size());

    owner.occludable = c.occludable;
    // The box needs only its two extreme points, as the occlusion test works without any
    // triangles. It spans z from 0.5 to 1.5, so it lies wholly behind the wall and does not touch
    // it.
    MeshPtr box(new Mesh(
        PackMesh(D3DFVF_XYZ, Bytes(std::vector<D3DXVECTOR3>{{0, 0, 0.5f}, {1, 1, 1.5f}}), 2, {}),
        nullptr, &owner, 0, false));
    box->occluderManager = c.withManager ? &occluders : nullptr;
    // Starts with the opposite of the expected answer, so the test passes only if TestOccluders
    // writes the flag in every case, including those with no manager or an owner that is not
    // occludable.
    box->occluded = !c.occluded;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, c.worldX, 0, 0);
    cache->SetTransform(D3DTS_WORLD, world);
    box->TestOccluders(device);
    EXPECT_EQ(c.occluded, box->occluded);
}

// At 9.5 the box reaches x = 10.5. Seen from 20 in front of the wall, the hidden region at the
// box's near side z = 0.5 ends at 10 * 20.5 / 20 = 10.25, so a strip sticks out and the box counts
// as visible. The last two cases stand behind the wall but must not be hidden.
INSTANTIATE_TEST_SUITE_P(TestOccluders, MeshOcclusionTest,
                         ::testing::Values(OcclusionCase{"Behind", 0, true, true, true},
                                           OcclusionCase{"Beside", 30, true, true, false},
                                           OcclusionCase{"PartlyBeside", 9.5f, true, true, false},
                                           OcclusionCase{"NotOccludable", 0, false, true, false},
                                           OcclusionCase{"NoManager", 0, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A quad over the middle of the target in clip space; clockwise (front-facing) or not.
ScenePack::Mesh Quad(bool clockwise)
{
    const std::vector<D3DXVECTOR3> corners = {
        {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}};
    // Swapping the last two corners of each triangle turns the winding round while the covered
    // area stays the same.
    const std::vector<uint16_t> front = {0, 1, 2, 0, 2, 3}, back = {0, 2, 1, 0, 3, 2};
    return PackMesh(D3DFVF_XYZ, Bytes(corners), 4, clockwise ? front : back);
}

// One combination of winding, two-sided flag and override. An override of 0 means none, so the
// material decides.
struct DrawCase
{
    const char* name;
    bool clockwise;
    int32_t twoSided;
    DWORD cullOverride;
    bool drawn;
};

class MeshRenderTest : public MeshTest, public ::testing::WithParamInterface<DrawCase>
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        files.Write("Lit.xml",
                    MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
    }

    // With identity transforms the quad's positions are already clip coordinates and cover the
    // centre pixel. Texture stage 0 passes on the diffuse input alone, so the pixel shows the lit
    // colour, or the blue of the clear if nothing was drawn. If the target cannot be read the
    // result is 0, which matches neither colour.
    D3DCOLOR DrawAndReadCentre(Mesh& mesh)
    {
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            cache->SetTransform(t, IdentityMatrix());
        cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0);
        device->BeginScene();
        mesh.Render(device);
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels.pixels.empty() ? 0 : pixels.RgbAt(pixels.width / 2, pixels.height / 2);
    }

    MaterialEffectFiles files;
};

// A lit fixed-function effect lights the mesh with its emissive colour; culling follows the
// material's two-sided flag unless the mesh overrides it.
TEST_P(MeshRenderTest, DrawsWithTheMaterialsColourAndCulling)
{
    const DrawCase& c = GetParam();
    MeshPtr mesh = Make(Quad(c.clockwise), true);
    Material material;
    // Diffuse and ambient are black, so lights and the quad's missing normals do not matter and
    // the emissive red is all that is left.
    material.colours.Diffuse = {0, 0, 0, 1};
    material.colours.Ambient = {0, 0, 0, 1};
    material.colours.Emissive = {1, 0, 0, 1};
    material.twoSided = c.twoSided;
    mesh->SetMaterial(&material);
    mesh->cullModeOverride = c.cullOverride;
    // Render changes the culling for its own draw. Afterwards the cache must be back at level 0
    // and this state at its old value, or the next mesh would be drawn with the wrong culling.
    const DWORD cullBefore = cache->GetRenderState(D3DRS_CULLMODE);

    EXPECT_EQ(c.drawn ? 0xFF0000u : 0x0000FFu, DrawAndReadCentre(*mesh));
    EXPECT_EQ(0u, cache->GetLevel());
    EXPECT_EQ(cullBefore, cache->GetRenderState(D3DRS_CULLMODE));
    EXPECT_EQ("", NewLog());
}

// The override wins over the material both ways: D3DCULL_NONE shows a back face of a one-sided
// material, and D3DCULL_CW removes a front face even though the material is two-sided.
INSTANTIATE_TEST_SUITE_P(
    Render, MeshRenderTest,
    ::testing::Values(DrawCase{"FrontFace", true, 0, 0, true},
                      DrawCase{"BackFaceCulled", false, 0, 0, false},
                      DrawCase{"BackFaceTwoSided", false, 1, 0, true},
                      DrawCase{"BackFaceCullOverride", false, 0, D3DCULL_NONE, true},
                      DrawCase{"FrontFaceOverrideCullsIt", true, 1, D3DCULL_CW, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without its own material a mesh draws once with what its caller set, and without its own
// vertex format it leaves the caller's format and shader alone.
TEST_F(MeshTest, OwnMaterialAndVertexFormatSwitchesLeaveTheDrawToItsCaller)
{
    MaterialEffectFiles files;
    // Two passes are needed to tell a mesh that goes through its own material, with two draws,
    // from one that draws once for its caller.
    files.Write("Lit.xml", MaterialEffectFiles::Text(
                               "BasicLit", {},
                               {MaterialEffectFiles::LitPass(), MaterialEffectFiles::LitPass()}));
    MeshPtr mesh = Make(Quad(true), true);
    Material material;
    mesh->SetMaterial(&material);
    device->AddRef();
    ProbeDevice* probe = new ProbeDevice(device);
    // The cache has to work through the probe, or the calls it makes would not be counted. At the
    // end it is set up with the real device again before the probe is released.
    cache->SetDefaultStates(probe);

    // The own material brings one draw and one material call per pass, two of each here. The own
    // format brings one format call per draw, so together they give two, and the format alone
    // gives one.
    const struct
    {
        bool ownMaterial, fixedFunction;
        size_t draws, formats;
        int materials;
    } cases[] = {{false, false, 1, 0, 0},
                 {false, true, 1, 1, 0},
                 {true, false, 2, 0, 2},
                 {true, true, 2, 2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "own material " << c.ownMaterial << ", own format " << c.fixedFunction);
        mesh->ownMaterial = c.ownMaterial;
        mesh->fixedFunction = c.fixedFunction;
        // The caller's format, scene start and scene end go to the real device, not to the probe,
        // so the counts hold only what Render itself does. Clearing the probe's log makes each
        // case count from zero.
        device->SetFVF(D3DFVF_XYZ);
        probe->ClearLog();
        device->BeginScene();
        mesh->Render(probe);
        device->EndScene();
        EXPECT_EQ(c.draws, probe->Draws().size());
        EXPECT_EQ(c.formats, probe->FvfCalls().size());
        EXPECT_EQ(c.materials, probe->MaterialCalls()) << "passes applied";
        EXPECT_EQ(0u, cache->GetLevel());
    }
    cache->SetDefaultStates(device);
    probe->Release();
    EXPECT_EQ("", NewLog());
}

// The render-information switch: off from construction, carried by copies; on, every pass logs
// its line and dumps the state it is about to draw with into "<object>_MeshNN_PassNN".
TEST_F(MeshTest, RenderInformationDumpsEveryPassBeforeItsDraw)
{
    MaterialEffectFiles files;
    files.Write("Lit.xml", MaterialEffectFiles::Text(
                               "BasicLit", {},
                               {MaterialEffectFiles::LitPass(), MaterialEffectFiles::LitPass()}));
    MeshPtr mesh = Make(Quad(true), true, 2);
    EXPECT_FALSE(mesh->renderInformation);
    Material material;
    material.twoSided = 0;
    mesh->SetMaterial(&material);
    TempDirectory scratch;
    char savedDirectory[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, savedDirectory);
    // The dumps are written relative to the current directory, so the test moves into a scratch
    // directory and goes back at the end.
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.Path().c_str()));
    const std::string passes[] = {"House_Mesh02_Pass00", "House_Mesh02_Pass01"};
    // A file that does not exist gives an empty string, so the same search for the state works for
    // the run in which no dump is expected.
    auto dumped = [&](const std::string& pass)
    {
        std::ifstream file(scratch.Path() + "\\" + pass + "\\RenderStates.txt", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    device->AddRef();
    ProbeDevice* probe = new ProbeDevice(device);
    cache->SetDefaultStates(probe);
    // The cache starts with no culling, so "Back" in a dump can come only from the one-sided
    // material. A dump taken before the material was applied would fail here.
    cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // The run with the switch off has to come first, because files left by the other run would
    // look like its dumps.
    for (bool on : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "switch " << on);
        mesh->renderInformation = on;
        // NewLog returns the whole log of the test again on each call, so the length noted here
        // cuts off what earlier runs wrote.
        const size_t logMark = NewLog().size();
        probe->ClearLog();
        device->BeginScene();
        mesh->Render(probe);
        device->EndScene();
        EXPECT_EQ(2u, probe->Draws().size());
        const std::string line = "Out render information 2 mesh of House object\n";
        const std::string logged = NewLog().substr(logMark);
        size_t lines = 0;
        for (size_t at = logged.find(line); at != std::string::npos; at = logged.find(line, at + 1))
            ++lines;
        EXPECT_EQ(on ? 2u : 0u, lines) << logged;
        for (const std::string& pass : passes)
        {
            const std::string states = dumped(pass);
            // The material's culling is in force when the pass dumps.
            EXPECT_EQ(on, states.find("CullMode = Back\r\n") != std::string::npos) << pass;
        }
    }
    Mesh* copy = new Mesh(*mesh);
    MeshPtr heldCopy(copy);
    EXPECT_TRUE(copy->renderInformation);

    cache->SetDefaultStates(device);
    probe->Release();
    // Windows does not remove a directory that is a process's current one, so the old directory is
    // restored before the clean-up. The files go before their folder, as RemoveDirectoryA takes
    // only empty ones.
    SetCurrentDirectoryA(savedDirectory);
    for (const std::string& pass : passes)
    {
        for (const char* name : {"RenderStates.txt", "TextureStageStates.txt", "Matrices.txt",
                                 "Material.txt", "Shaders.txt"})
            DeleteFileA((scratch.Path() + "\\" + pass + "\\" + name).c_str());
        RemoveDirectoryA((scratch.Path() + "\\" + pass).c_str());
    }
}

// Each vertex gets a red line along its normal, from its world position, of the tuned length.
TEST_F(MeshTest, DebugVectorsDrawTheNormalsFromTheWorldPositions)
{
    MeshPtr mesh = MakeGrid(false);
    D3DXMatrixTranslation(&owner.world, 5, 0, 0);
    // The length is a global setting. It is put back right after drawing, before the first
    // assertion that could end the test early.
    const float savedLength = GetDebugVectorsLength();
    SetDebugVectorsLength(2);
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    overlay.Clear();
    device->BeginScene();
    mesh->DrawDebugVectors();
    device->EndScene();
    SetDebugVectorsLength(savedLength);

    EXPECT_EQ(0u, cache->GetLevel());
    const CDebugInfo::Primitives& lines = overlay.GetLines();
    // Nine vertices with two line ends each make 18. Line i starts at entry 2 * i, in the vertex
    // order of the pack, which holds because the grid was not optimised.
    ASSERT_EQ(18u, lines.vertices.size());
    const std::vector<Vertex> grid = GridVertices();
    for (size_t i = 0; i < 9; ++i)
    {
        // The translation of 5 moves the start point but must not affect the direction: the normal
        // (0, 0, 1) times the length 2 ends at z = 2 with the same x and y.
        const D3DXVECTOR3 from = grid[i].position + D3DXVECTOR3(5, 0, 0);
        EXPECT_EQ(from, lines.vertices[2 * i].position) << i;
        EXPECT_EQ(from + D3DXVECTOR3(0, 0, 2), lines.vertices[2 * i + 1].position) << i;
        EXPECT_EQ(0xFFFF0000u, lines.vertices[2 * i].colour) << i;
    }
    overlay.Clear();
    // The overlay itself may log that this program carries no fonts.
    EXPECT_EQ(std::string::npos, NewLog().find("mesh")) << NewLog();
}

class MeshSkinTest : public MeshTest
{
protected:
    // Makes a two-vertex mesh with bone bytes 1, 2, 255, 255 and 255, 0, 3, 255, so that unused
    // slots (255) stand both after and before used ones, and the real bone 0 appears too. The
    // triangle 0, 1, 1 is only there to use both vertices.
    MeshPtr MakeSkinned(const std::vector<std::pair<const char*, int>>& boneList,
                        Scene* scene = nullptr)
    {
        std::vector<BlendVertex> vertices = Blended(GridVertices());
        vertices.resize(2);
        vertices[0].bones[0] = 1;
        vertices[0].bones[1] = 2;
        vertices[1].bones[0] = 255;
        vertices[1].bones[1] = 0;
        vertices[1].bones[2] = 3;
        ScenePack::Mesh message = PackMesh(kBlendFvf, Bytes(vertices), 2, {0, 1, 1});
        for (const auto& bone : boneList)
        {
            ScenePack::Bone* entry = message.add_bone();
            entry->set_name(bone.first);
            entry->set_index(bone.second);
        }
        return Make(message, false, 1, scene);
    }
};

TEST_F(MeshSkinTest, HardwareSkinningBuildsBoneInfoRecords)
{
    MeshPtr mesh = MakeSkinned({});
    mesh->bonesBound = true;
    mesh->SetEnableHardwareSkinning(true);
    EXPECT_FALSE(mesh->culling);
    // Switching the mode asks for a new bind even though the bones were bound before.
    EXPECT_FALSE(mesh->bonesBound);
    ASSERT_TRUE(mesh->boneInfoBuffer);
    EXPECT_EQ("BoneInfo", mesh->boneInfoBuffer->GetName());
    // The format serves as a 16-byte layout for the record: three floats for the weights and four
    // bytes for the bones. Two vertices therefore make the 32 bytes checked below.
    EXPECT_EQ(DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE), mesh->boneInfoBuffer->GetFormat());
    EXPECT_EQ(0u, mesh->boneInfoBuffer->GetUsage());
    ASSERT_EQ(32u, mesh->boneInfoBuffer->GetSize());

    const Mesh::SkinWeight* records =
        reinterpret_cast<const Mesh::SkinWeight*>(mesh->boneInfoBuffer->GetData(false));
    // A slot with bone 255 becomes weight 0 and bone 0, so it adds nothing and stays within the
    // palette. The second vertex's slot with the real bone 0 keeps its weight of 0.25. The other
    // weights are left as they are, not scaled up to a sum of 1.
    const Mesh::SkinWeight expected[2] = {{{0.5f, 0.25f, 0}, {1, 2, 0, 0}},
                                          {{0, 0.25f, 0.125f}, {0, 0, 3, 0}}};
    EXPECT_EQ(0, std::memcmp(expected, records, sizeof(expected)));
}

TEST_F(MeshSkinTest, HardwareSkinningWithoutSkinOnlyStopsCulling)
{
    MeshPtr mesh = MakeGrid(false);
    mesh->SetEnableHardwareSkinning(true);
    EXPECT_FALSE(mesh->culling);
    // The switch is remembered even though there is no blend data from which to build a bone-info
    // buffer, so code that reads the flag must check the buffer separately.
    EXPECT_TRUE(mesh->hardwareSkinning);
    EXPECT_FALSE(mesh->boneInfoBuffer);
}

// Bone arrays follow the bone indices; a bone no scene object bears is skipped with one line.
TEST_F(MeshSkinTest, BindBonesSkipsAMissingBone)
{
    Scene scene(device);
    Object* hip = new Object("Hip");
    D3DXMATRIX pose;
    D3DXMatrixTranslation(&pose, 1, 0, 0);
    // The first key is the pose from which the offset matrix comes: a bone at x = 1 gives its
    // inverse, a move by -1.
    hip->keyMatrices->push_back(pose);
    hip->keyTimes->push_back(0);
    scene.AddObject(hip);
    // The missing bone has the highest index and stands first in the list. The arrays must still
    // have 3 + 1 = 4 entries, and "Hip" must land in slot 1 and not in slot 0 or 1 by its place in
    // the list.
    MeshPtr mesh = MakeSkinned({{"Gone", 3}, {"Hip", 1}}, &scene);
    const size_t mark = NewLog().size();

    mesh->BindBones();
    EXPECT_TRUE(mesh->bonesBound);
    ASSERT_EQ(4u, mesh->boneObjects.size());
    ASSERT_EQ(4u, mesh->boneOffsetMatrices.size());
    EXPECT_EQ(hip, mesh->boneObjects[1]);
    EXPECT_EQ(nullptr, mesh->boneObjects[3]);
    D3DXMATRIX inverse;
    D3DXMatrixTranslation(&inverse, -1, 0, 0);
    ExpectMatrixNear(inverse, mesh->boneOffsetMatrices[1]);
    // The skipped bone leaves a null object and an identity offset in its slot, so code that walks
    // the arrays must allow for null entries.
    ExpectMatrixNear(IdentityMatrix(), mesh->boneOffsetMatrices[3]);
    const std::string log = NewLog().substr(mark);
    // Everything after the first " - " has to match to the end of the log, which leaves out the
    // line's prefix and also shows that only one line was written.
    EXPECT_EQ("Error: Object House[1] has no scene object for its bone \"Gone\"\n",
              log.substr(log.find(" - ") + 3))
        << log;
}

// Three rows per bone, the first three columns of offset x bone world, go to the technique's
// "BoneMatrices"; the bone-info stream follows.
TEST_F(MeshSkinTest, PaletteRowsOfOneBoneReachBoneMatrices)
{
    MaterialEffectFiles files;
    files.Write("Skin.xml",
                MaterialEffectFiles::Text("BasicSkin", {},
                                          {MaterialEffectFiles::LitPass() +
                                           "<VertexShaderConstant Type=\"MatrixArray4x3\" "
                                           "ArraySize=\"70\" Value=\"Variable:BoneMatrices\"/>"}));
    Material material;
    MeshPtr mesh = MakeSkinned({{"Hip", 0}});
    mesh->SetMaterial(&material);
    mesh->SetEnableHardwareSkinning(true);
    Object bone("Hip");
    D3DXMatrixTranslation(&bone.world, 1, 2, 3);
    D3DXMATRIX offset;
    D3DXMatrixScaling(&offset, 2, 2, 2);
    mesh->boneObjects = {&bone};
    mesh->boneOffsetMatrices = {offset};
    // The bone arrays are filled by hand, and the flag says that they are ready. The mesh has no
    // scene in which it could look up its bones.
    mesh->bonesBound = true;

    // The argument is the first free stream and the result the next free one. Binding the bone
    // info to stream 5 therefore gives 6, while the call without a technique below returns 5
    // unchanged.
    EXPECT_EQ(6u, mesh->SetBoneMatrices(device, 5));
    ASSERT_EQ(3u, mesh->bonePalette.size());
    // The offset scales by 2 and the bone then moves by (1, 2, 3), so the product has the
    // translation in its last row. Each palette entry is a column of it: the first is 2, 0, 0 with
    // the x translation 1 at the end.
    EXPECT_EQ(D3DXVECTOR4(2, 0, 0, 1), mesh->bonePalette[0]);
    EXPECT_EQ(D3DXVECTOR4(0, 2, 0, 2), mesh->bonePalette[1]);
    EXPECT_EQ(D3DXVECTOR4(0, 0, 2, 3), mesh->bonePalette[2]);
    ASSERT_NE(nullptr, material.GetTechnique());
    const EffectVariable& palette = *material.GetTechnique()->GetVariable("BoneMatrices");
    // The variable points at the mesh's own palette and has no copy, so the palette must stay
    // alive and in place until the effect has used it.
    EXPECT_EQ(mesh->bonePalette.data(), palette.vectorArray);
    EXPECT_EQ(3u, palette.vectorArrayCount);
    device->SetStreamSource(5, nullptr, 0, 0);

    // Without a technique there is no variable, so no stream is bound.
    Material bare;
    bare.SetEffectNameTemplate("Nothing");
    mesh->SetMaterial(&bare);
    EXPECT_EQ(5u, mesh->SetBoneMatrices(device, 5));
}
} // namespace
