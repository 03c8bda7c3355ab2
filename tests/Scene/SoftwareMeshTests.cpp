// Tests of SoftwareMesh: position and normal records taken at the frame's full stride, and
// frames whose bytes or format cannot hold what they claim.
#include "Scene/SoftwareMesh.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each row describes one frame message and the outcome expected of it. The test body builds a mesh
// from the row, then compares the records kept and the text newly logged, so a new case needs only
// a new row.
struct Case
{
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    DWORD fvf;
    int numVertices;
    // May fall short of numVertices times the stride, but FrameBytes supplies four vertices at
    // most.
    size_t bytes; // of the frame's vertices
    size_t records;
    const char* logged; // null: nothing
};

class SoftwareMeshTest : public ::testing::TestWithParam<Case>
{
};

// Vertex j of a frame of the given stride: float k of it is 100 j + k.
std::string FrameBytes(size_t stride, size_t count)
{
    std::vector<float> floats(stride / 4 * count);
    // At stride 44 a vertex has 11 floats, so float 13 is float 2 of vertex 1 and holds 102.
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(100 * (i / (stride / 4)) + i % (stride / 4));
    return std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * 4);
}

TEST_P(SoftwareMeshTest, KeepsPositionAndNormalOfEveryWholeVertex)
{
    const Case& c = GetParam();
    const size_t stride = D3DXGetFVFVertexSize(c.fvf);
    ScenePack::Mesh message;
    message.set_materialname("Flag");
    message.set_vertexformat(static_cast<int32_t>(c.fvf));
    message.set_numvertices(c.numVertices);
    message.set_vertices(FrameBytes(stride, 4).substr(0, c.bytes));
    // The log accumulates, so only text past this mark belongs to the construction below.
    const size_t mark = g_Log.GetText().size();

    boost::intrusive_ptr<SoftwareMesh> frame(new SoftwareMesh(message));
    // The one subtracted is the reference held by frame itself.
    EXPECT_EQ(0, frame->GetRefCount() - 1);
    // Stops here on a mismatch, since the loop indexes up to c.records.
    ASSERT_EQ(c.records, frame->vertices.size());
    for (size_t j = 0; j < c.records; ++j)
    {
        // Stepping by 24 bytes in a 44-byte format would give vertex 1 an x of 6, not 100.
        const float base = 100.0f * j;
        EXPECT_EQ(D3DXVECTOR3(base, base + 1, base + 2), frame->vertices[j].position) << j;
        EXPECT_EQ(D3DXVECTOR3(base + 3, base + 4, base + 5), frame->vertices[j].normal) << j;
    }
    const std::string log = g_Log.GetText().substr(mark);
    if (!c.logged)
        EXPECT_EQ("", log);
    else
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
}

const DWORD kPlain = D3DFVF_XYZ | D3DFVF_NORMAL;
const DWORD kRich = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// In FewerBytesKeepWholeVertices, 118 bytes hold two vertices of 44 and 30 left over; those would
// cover a position and normal, yet no third record is expected.
INSTANTIATE_TEST_SUITE_P(
    Construction, SoftwareMeshTest,
    ::testing::Values(
        Case{"NoVertices", kPlain, 0, 0, 0, nullptr},
        Case{"PositionAndNormalOnly", kPlain, 3, 72, 3, nullptr},
        Case{"ColoursAndTwoSetsAtFullStride", kRich, 3, 44 * 3, 3, nullptr},
        Case{"FewerBytesKeepWholeVertices", kRich, 4, 44 * 2 + 30, 2,
             "Error: a mesh frame of material \"Flag\" has 118 bytes of vertices for 4 vertices "
             "of 44 bytes; 2 vertices kept\n"},
        Case{"FormatWithoutNormal", D3DFVF_XYZ | D3DFVF_TEX1, 2, 40, 0,
             "the vertex format 0x102 of 20 bytes, too small for a position and a normal"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
