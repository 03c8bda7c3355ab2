// The debug overlay's shapes and lists, its console and its messages, and its registration as the
// process's debug drawing.
#include "Graphics/DebugInfo.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace
{
// The overlay is one object shared by the whole process, so shapes left behind by one test would
// be counted by the next. Clearing both before and after a test keeps the counts below exact.
class DebugInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { debug.Clear(); }
    void TearDown() override { debug.Clear(); }

    CDebugInfo& debug = CDebugInfo::GetInstance();
    const D3DXCOLOR white = D3DXCOLOR(1, 1, 1, 1);
};

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}
} // namespace

TEST_F(DebugInfoTest, IsTheProcessDebugDrawing)
{
    // The cast brings both sides to the interface pointer type, so the comparison is of the
    // interface address and also holds if that base does not start at the object's own address.
    EXPECT_EQ(static_cast<IDebugDraw*>(&debug), GetDebugDraw());
}

TEST_F(DebugInfoTest, LinesAppendTwoVerticesWithTheirIndices)
{
    // Three lines are added because a single one could not show that indices keep counting across
    // calls: two vertices a line give six vertices, with indices 0 to 5.
    for (int i = 0; i < 3; ++i)
        debug.AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3), D3DXCOLOR(1, 0, 0, 1));
    const CDebugInfo::Primitives& lines = debug.GetLines();
    ASSERT_EQ(6u, lines.vertices.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), lines.indices);
    // D3DCOLOR is packed as alpha, red, green, blue, so opaque red (1, 0, 0, 1) becomes
    // 0xFFFF0000. Vertex 5 is the end point of the third line.
    EXPECT_EQ(D3DCOLOR(0xFFFF0000), lines.vertices[5].colour);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), lines.vertices[5].position);
}

TEST_F(DebugInfoTest, ShapesAddTheirEdges)
{
    // The counts are vertices, not edges: 24 line vertices are 12 edges, 80 are 40 circle segments
    // and 18 triangle vertices are 6 triangles. The two circles differ in radius by a factor of
    // 1000 and still expect the same 40 segments.
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // overlay is handed in as the argument.
        void (*add)(CDebugInfo&);
        size_t lineVertices, triangleVertices;
    } cases[] = {
        {"diamond",
         [](CDebugInfo& d) { d.AddDiamond(D3DXVECTOR3(0, 0, 0), 2, D3DXCOLOR(1, 1, 1, 1)); }, 24,
         0},
        {"small circle",
         [](CDebugInfo& d)
         { d.AddCircle(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 0.1f, D3DXCOLOR(1, 1, 1, 1)); },
         80, 0},
        {"large circle",
         [](CDebugInfo& d)
         { d.AddCircle(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(1, 0, 0), 100, D3DXCOLOR(1, 1, 1, 1)); },
         80, 0},
        {"box", [](CDebugInfo& d) { d.AddBox(D3DXVECTOR3(0, 0, 0), 5, 0xFFFFFFFF); }, 24, 0},
        {"arrow",
         [](CDebugInfo& d)
         { d.AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10), D3DXCOLOR(1, 1, 1, 1)); },
         0, 18},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lists accumulate over calls, so without this the second shape would be counted on
        // top of the first.
        debug.Clear();
        c.add(debug);
        EXPECT_EQ(c.lineVertices, debug.GetLines().vertices.size());
        EXPECT_EQ(c.triangleVertices, debug.GetTriangles().vertices.size());
    }
}

TEST_F(DebugInfoTest, TheDiamondsApexesLieThreeQuartersOfItsSizeAway)
{
    debug.AddDiamond(D3DXVECTOR3(0, 0, 0), 2, white);
    const std::vector<DebugVertex>& v = debug.GetLines().vertices;
    // The four sides come first, then the lines to the top apex, then to the bottom one.
    EXPECT_EQ(D3DXVECTOR3(-1, -1, 0), v[0].position);
    // Four sides fill vertices 0 to 7, the lines to the top 8 to 15 and those to the bottom 16 to
    // 23. An apex is the second end of its line, hence the odd indices 9 and 23. For size 2 the
    // height is 0.75 * 2 = 1.5.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 1.5f), v[9].position);
    EXPECT_EQ(D3DXVECTOR3(0, 0, -1.5f), v[23].position);
}

TEST_F(DebugInfoTest, TheCircleLiesAtItsRadiusAroundTheCentre)
{
    const D3DXVECTOR3 centre(1, 2, 3);
    debug.AddCircle(centre, D3DXVECTOR3(0, 1, 0), 4, white);
    for (const DebugVertex& vertex : debug.GetLines().vertices)
    {
        // Two checks are needed: the distance alone would accept points anywhere on a sphere, and
        // the height alone would accept any radius. The axis is y, so y must stay at the centre's
        // 2.
        EXPECT_NEAR(4.0f, Distance(vertex.position, centre), 1e-4f);
        EXPECT_NEAR(2.0f, vertex.position.y, 1e-4f) << "in the plane across the axis";
    }
}

TEST_F(DebugInfoTest, TheArrowsTipLiesOneUnitBeyondItsEnd)
{
    debug.AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10), white);
    const std::vector<DebugVertex>& v = debug.GetTriangles().vertices;
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(18u, v.size());
    // The first two triangles both have the tip as their third vertex. The arrow ends at z = 10,
    // so the tip is at 10 + 1 = 11.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 11), v[2].position);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 11), v[5].position);
    // The head is one unit wide whatever the arrow's length.
    EXPECT_NEAR(1.0f, Distance(v[0].position, v[1].position), 1e-5f);
}

TEST_F(DebugInfoTest, TheBoxHasTwelveEdgesOfItsSize)
{
    debug.AddBox(D3DXVECTOR3(10, 0, 0), 5, 0xFF00FF00);
    const std::vector<DebugVertex>& v = debug.GetLines().vertices;
    ASSERT_EQ(24u, v.size());
    // Vertices come in pairs, one pair for an edge, hence the step of two. Around centre x = 10
    // with size 5 an edge starts at x = 7.5 or 12.5, which is 2.5 from the centre either way.
    for (size_t i = 0; i < v.size(); i += 2)
    {
        EXPECT_NEAR(5.0f, Distance(v[i].position, v[i + 1].position), 1e-5f);
        EXPECT_NEAR(2.5f, std::fabs(v[i].position.x - 10), 1e-5f);
    }
}

TEST_F(DebugInfoTest, ClearEmptiesEverythingAndRewindsTheConsole)
{
    // As the getters at the end show, the arguments are the console's x, its first line and its
    // line height. Clear empties the lists but must keep these three settings.
    debug.SetConsoleArea(500, 40, 10);
    debug.AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), white);
    debug.AddTriangle(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), white);
    debug.AddMessage("Enabled lights:");
    debug.DrawText(5, 6, "label", white, false);
    // Proves that the label really was queued, so that the empty list after Clear means something.
    ASSERT_EQ(1u, debug.GetDeferredText().GetItems().size());

    debug.Clear();
    EXPECT_TRUE(debug.GetLines().vertices.empty());
    EXPECT_TRUE(debug.GetLines().indices.empty());
    EXPECT_TRUE(debug.GetTriangles().vertices.empty());
    EXPECT_TRUE(debug.GetMessages().empty());
    EXPECT_TRUE(debug.GetDeferredText().GetItems().empty());
    EXPECT_EQ(40, debug.GetConsoleLine());
    EXPECT_EQ(500, debug.GetConsoleX());
    EXPECT_EQ(10, debug.GetConsoleLineHeight());
}

TEST_F(DebugInfoTest, MessagesAreFormattedAndCut)
{
    debug.AddMessage("\t%s", "Sun");
    // A text longer than the limit is shortened and still added as a message: of the 3000
    // characters the first 2046 remain.
    debug.AddMessage("%s", std::string(3000, 'x').c_str());
    ASSERT_EQ(2u, debug.GetMessages().size());
    EXPECT_EQ("\tSun", debug.GetMessages()[0]);
    EXPECT_EQ(std::string(2046, 'x'), debug.GetMessages()[1]);
}
