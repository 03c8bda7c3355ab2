// The walk surface without a device: grids drawn as pictures of their entries, the links and
// weights between nodes, and the answers of every query at the places where they part ways.
#include "Support/LogCapture.h"

#include "Scene/GeomObject.h"
#include "Scripting/WalkSurface.h"
#include "WalkSurfacePicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
// The grid place of a node, as "row,column" on unit cells from the origin.
std::string Place(const WalkNode* node)
{
    if (!node)
        return "none";
    return std::to_string(int(node->y)) + "," + std::to_string(int(node->x));
}

TEST(WalkSurfaceTest, NotValidSurfaceAnswersNothing)
{
    WalkSurface surface;
    surface.CreateGrid(0.0f, 0.0f, 2.0f, 2.0f, 3, 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            surface.SetCell(row, column, 1.0f);
    const D3DXVECTOR3 place(1.0f, 1.0f, 5.0f);
    D3DXVECTOR3 out = place;
    EXPECT_EQ(nullptr, surface.GetNodeAt(1.0f, 1.0f));
    EXPECT_EQ(nullptr, surface.GetNearestNode(place));
    EXPECT_TRUE(surface.GetSurfacePoint(&out, 0.5f, 0.5f));
    EXPECT_TRUE(surface.ProjectOnSurface(&out, 0.5f, 0.5f));
    EXPECT_EQ(place, out);
    EXPECT_FALSE(surface.IsOnSurface(place));
    EXPECT_EQ(nullptr, surface.GetRandomNode());
    EXPECT_EQ(nullptr, surface.GetRandomNodeInRing(place, 0.0f, 5.0f));
}

TEST(WalkSurfaceTest, GridPlacesNodesFromItsOriginAndKeepsTheHeightRange)
{
    WalkSurface surface;
    surface.CreateGrid(-10.0f, 4.0f, 30.0f, 8.0f, 4, 3);
    EXPECT_EQ(3, surface.m_CountX);
    EXPECT_EQ(2, surface.m_CountY);
    EXPECT_FLOAT_EQ(10.0f, surface.m_CellSizeX);
    EXPECT_FLOAT_EQ(4.0f, surface.m_CellSizeY);
    surface.SetCell(2, 3, 7.5f);
    surface.SetCell(1, 0, -2.0f);
    surface.SetCell(3, 0, 99.0f);  // past the last row
    surface.SetCell(0, -1, 99.0f); // before the first column
    const WalkNode* node = surface.GetEntry(2, 3);
    ASSERT_NE(nullptr, node);
    EXPECT_FLOAT_EQ(20.0f, node->x);
    EXPECT_FLOAT_EQ(12.0f, node->y);
    EXPECT_FLOAT_EQ(7.5f, node->z);
    EXPECT_EQ(0, node->waveNumber);
    EXPECT_FLOAT_EQ(-2.0f, surface.m_LowestHeight);
    EXPECT_FLOAT_EQ(7.5f, surface.m_HighestHeight);
    surface.Finish(nullptr);
    EXPECT_EQ(2u, surface.GetAllNodes().size());

    // A count below 1 on an axis makes no rows: valid, but empty.
    WalkSurface flat;
    flat.CreateGrid(0.0f, 0.0f, 10.0f, 10.0f, 5, 1);
    flat.SetCell(0, 0, 1.0f);
    flat.Finish(nullptr);
    EXPECT_TRUE(flat.m_Valid);
    EXPECT_TRUE(flat.m_Rows.empty());
    EXPECT_EQ(nullptr, flat.GetRandomNode());
    EXPECT_EQ(nullptr, flat.GetNearestNode(D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
}

TEST(WalkSurfaceTest, NodesLinkInOrderWithDiagonalsOnlyBesideTwoWalkableNeighbours)
{
    WalkSurface open;
    BuildSurface(open, {"###", "###", "###"});
    const WalkNode* centre = open.GetEntry(1, 1);
    // Down, right, up, left, then the diagonals below and above. A side node has five edges,
    // a corner three: the weight is 9 less the target's edges.
    const std::vector<std::pair<std::string, float>> expected = {
        {"0,1", 4.0f}, {"1,2", 4.0f}, {"2,1", 4.0f}, {"1,0", 4.0f},
        {"0,0", 6.0f}, {"0,2", 6.0f}, {"2,0", 6.0f}, {"2,2", 6.0f}};
    ASSERT_EQ(expected.size(), centre->edges.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, Place(centre->edges[i].target)) << "edge " << i;
        EXPECT_FLOAT_EQ(expected[i].second, centre->edges[i].weight) << "edge " << i;
    }
    const WalkNode* corner = open.GetEntry(0, 0);
    ASSERT_EQ(3u, corner->edges.size());
    EXPECT_EQ("1,1", Place(corner->edges[2].target));
    EXPECT_FLOAT_EQ(1.0f, corner->edges[2].weight);

    // Without the node above (0, 0) no diagonal crosses the gap, either way.
    WalkSurface notched;
    BuildSurface(notched, {"##", ".#"});
    ASSERT_EQ(1u, notched.GetEntry(0, 0)->edges.size());
    EXPECT_EQ("0,1", Place(notched.GetEntry(0, 0)->edges[0].target));
    ASSERT_EQ(1u, notched.GetEntry(1, 1)->edges.size());
    EXPECT_EQ("0,1", Place(notched.GetEntry(1, 1)->edges[0].target));
    EXPECT_FLOAT_EQ(7.0f, notched.GetEntry(0, 0)->edges[0].weight);
}

TEST(WalkSurfaceTest, NodeAtFallsBackThroughItsNeighboursInOrder)
{
    const int order[9][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2},
                             {0, 1}, {0, 0}, {1, 0}, {2, 0}};
    // Each grid holds the entries of the order from k on: the query at (1, 1) finds the k-th.
    for (int k = 0; k <= 9; ++k)
    {
        std::vector<std::string> rows(3, "...");
        for (int i = k; i < 9; ++i)
            rows[size_t(order[i][0])][size_t(order[i][1])] = '#';
        WalkSurface surface;
        BuildSurface(surface, rows);
        const std::string expected =
            k < 9 ? std::to_string(order[k][0]) + "," + std::to_string(order[k][1]) : "none";
        EXPECT_EQ(expected, Place(surface.GetNodeAt(1.0f, 1.0f))) << "from entry " << k;
    }
}

TEST(WalkSurfaceTest, NearestNode)
{
    const struct
    {
        std::vector<std::string> rows;
        D3DXVECTOR3 position;
        std::string expected;
        const char* what;
    } cases[] = {
        {{"...", ".#.", "..."}, {1.2f, 1.7f, 0.0f}, "1,1", "the cell's own node"},
        // Ring by ring: per column the bottom entry, then the top one; then the sides.
        {{"....", "...#", "....", ".#.."}, {2.0f, 2.0f, 0.0f}, "3,1", "top before a later bottom"},
        {{"....", ".#.#", "....", "...."}, {2.0f, 2.0f, 0.0f}, "1,1", "bottom row from the left"},
        {{"....", "....", ".#.#", "...."}, {2.0f, 2.0f, 0.0f}, "2,1", "left side before right"},
        {{"#....", ".....", ".....", ".....", "....#"},
         {2.0f, 2.0f, 0.0f},
         "0,0",
         "a farther ring"},
        // Just outside, still by rings: (0, 0) comes before the closer (1, 0).
        {{"#..", "#..", "..."}, {-1.5f, 1.2f, 0.0f}, "0,0", "near outside"},
        // Far outside, every node by distance: the rings would not reach the grid.
        {{"#..", "...", "#.."}, {-10.0f, 1.9f, 0.0f}, "2,0", "far outside"},
        {{"...", "...", "..."}, {1.0f, 1.0f, 0.0f}, "none", "no node"},
        {{"...", "...", "..."}, {-50.0f, 1.0f, 0.0f}, "none", "no node, far off"},
    };
    for (const auto& test : cases)
    {
        WalkSurface surface;
        BuildSurface(surface, test.rows);
        EXPECT_EQ(test.expected, Place(surface.GetNearestNode(test.position))) << test.what;
    }
}

TEST(WalkSurfaceTest, SurfacePointLiesOnTheTriangleHoldingIt)
{
    // One cell 2 wide and 1 deep: P (0, 0) at 0, Q (2, 0) at 1, S (2, 1) at 3, T (0, 1) at 5.
    WalkSurface surface;
    BuildSurface(surface, {"01", "53"}, 2.0f, 1.0f);
    const struct
    {
        float x, y;
        bool found;
        float height;
        const char* what;
    } cases[] = {
        {1.0f, 0.4f, true, 1.3f, "below the diagonal: the plane through P, Q and S"},
        {1.0f, 0.6f, true, 2.0f, "above the diagonal: the plane through P, S and T"},
        {0.0f, 0.0f, true, 0.0f, "on a corner"},
        {2.0f, 0.5f, false, 0.0f, "the last column has no cell"},
        {-2.5f, 0.5f, false, 0.0f, "left of the grid"},
    };
    for (const auto& test : cases)
    {
        D3DXVECTOR3 out(9.0f, 9.0f, 9.0f);
        ASSERT_EQ(test.found, surface.GetSurfacePoint(&out, test.x, test.y)) << test.what;
        if (!test.found)
            continue;
        EXPECT_FLOAT_EQ(test.x, out.x) << test.what;
        EXPECT_FLOAT_EQ(test.y, out.y) << test.what;
        EXPECT_NEAR(test.height, out.z, 1e-5f) << test.what;
    }
}

TEST(WalkSurfaceTest, ProjectionOffTheCellsAcceptsPlacesNearANode)
{
    WalkSurface surface;
    BuildSurface(surface, {"##.", "##.", "..."});
    D3DXVECTOR3 onCell(0.0f, 0.0f, 7.0f);
    EXPECT_TRUE(surface.ProjectOnSurface(&onCell, 0.5f, 0.5f));
    EXPECT_EQ(D3DXVECTOR3(0.5f, 0.5f, 0.0f), onCell);

    // Off the cells: true without a change within a cell size each way of the nearest node.
    D3DXVECTOR3 nearby(2.5f, 1.0f, 0.0f);
    EXPECT_TRUE(surface.ProjectOnSurface(&nearby, 2.5f, 1.0f));
    EXPECT_EQ(D3DXVECTOR3(2.5f, 1.0f, 0.0f), nearby);
    D3DXVECTOR3 distant(2.5f, 1.0f, 1.9f);
    EXPECT_FALSE(surface.ProjectOnSurface(&distant, 2.5f, 1.0f));

    WalkSurface empty;
    BuildSurface(empty, {"..", ".."});
    D3DXVECTOR3 anywhere(0.5f, 0.5f, 0.0f);
    EXPECT_FALSE(empty.ProjectOnSurface(&anywhere, 0.5f, 0.5f));
}

TEST(WalkSurfaceTest, OnSurfaceNeedsTheCellsFourCorners)
{
    WalkSurface surface;
    BuildSurface(surface, {"###", "###", "###"});
    const struct
    {
        float x, y;
        bool on;
        const char* what;
    } cases[] = {
        {0.5f, 0.5f, true, "inside"},
        {1.9f, 1.9f, true, "the last cell"},
        {0.5f, 2.0f, false, "the top row"},
        {2.0f, 0.5f, false, "the rightmost column"},
        {-0.5f, 0.5f, true, "up to a cell left of the origin is column 0"},
        {-1.5f, 0.5f, false, "farther left"},
        {0.5f, -1.5f, false, "below"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.on, surface.IsOnSurface(D3DXVECTOR3(test.x, test.y, 0.0f))) << test.what;

    WalkSurface holed;
    BuildSurface(holed, {"###", "#.#", "###"});
    EXPECT_FALSE(holed.IsOnSurface(D3DXVECTOR3(0.5f, 0.5f, 0.0f)));
}

TEST(WalkSurfaceTest, RandomNodesInARing)
{
    WalkSurface surface;
    BuildSurface(surface, {"#####", "#####", "#####", "#####", "#####"});
    srand(17);

    // Radius 0 both ways: the position's own cell.
    EXPECT_EQ("2,2", Place(surface.GetRandomNodeInRing(D3DXVECTOR3(2.3f, 2.6f, 0), 0, 0)));

    // Radius 1 both ways: the four cells beside it, each drawn sometimes.
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i)
        drawn.insert(Place(surface.GetRandomNodeInRing(D3DXVECTOR3(2, 2, 0), 1.0f, 1.0f)));
    EXPECT_EQ((std::set<std::string>{"1,2", "2,1", "2,3", "3,2"}), drawn);

    // The last column and row of the grid are never drawn.
    drawn.clear();
    for (int i = 0; i < 200; ++i)
        drawn.insert(Place(surface.GetRandomNodeInRing(D3DXVECTOR3(3, 3, 0), 1.0f, 1.0f)));
    EXPECT_EQ((std::set<std::string>{"2,3", "3,2"}), drawn);

    EXPECT_EQ("none", Place(surface.GetRandomNodeInRing(D3DXVECTOR3(2, 2, 0), 0.2f, 0.9f)));
    // A ring far larger than the grid stays inside it.
    EXPECT_NE(nullptr, surface.GetRandomNodeInRing(D3DXVECTOR3(2, 2, 0), 0.0f, 1e30f));
}

TEST(WalkSurfaceTest, RandomNodeComesFromTheList)
{
    WalkSurface surface;
    BuildSurface(surface, {"#..", "...", "..#"});
    std::set<std::string> drawn;
    for (int i = 0; i < 100; ++i)
        drawn.insert(Place(surface.GetRandomNode()));
    EXPECT_EQ((std::set<std::string>{"0,0", "2,2"}), drawn);
}

TEST(WalkSurfaceTest, CollectionsGatherNodesByDistanceInListOrder)
{
    WalkSurface surface;
    BuildSurface(surface, {"###", "#2#", "###"});
    EXPECT_EQ(nullptr, surface.FindCollection("Square"));
    NodeCollection* square = surface.FindOrCreateCollection("Square");
    EXPECT_EQ(square, surface.FindOrCreateCollection("Square"));
    EXPECT_EQ(square, surface.FindCollection("Square"));
    EXPECT_EQ(nullptr, surface.FindCollection("square"));

    // The distance is in 3D: the raised centre is out of reach of a flat radius of 1.
    square->AddNodes(D3DXVECTOR3(1.0f, 1.0f, 0.0f), 1.0f);
    square->AddNodes(D3DXVECTOR3(0.0f, 0.0f, 0.0f), 0.5f);
    std::vector<std::string> places;
    for (const WalkNode* node : square->m_Nodes)
        places.push_back(Place(node));
    EXPECT_EQ((std::vector<std::string>{"0,1", "1,0", "1,2", "2,1", "0,0"}), places);

    // A random position of a collection; a missing or empty one is the origin.
    const D3DXVECTOR3 drawn = surface.GetRandomCollectionPosition("Square");
    EXPECT_TRUE(surface.IsOnSurface(drawn) || drawn.x == 2.0f || drawn.y == 2.0f);
    EXPECT_EQ(0.0f, drawn.z);
    surface.FindOrCreateCollection("Empty");
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), surface.GetRandomCollectionPosition("Empty"));
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), surface.GetRandomCollectionPosition("Missing"));
}

TEST(WalkSurfaceTest, GenerationRefusesNoObjectAndGridsAboveTheCap)
{
    LogCapture log;
    WalkSurface surface;
    EXPECT_FALSE(surface.Generate(nullptr, 10, 10));
    EXPECT_EQ("Error while generating surface. Object to generate surface does not exist.\n",
              log.Take());

    GeomObject object("Plane");
    EXPECT_FALSE(surface.Generate(&object, 2048, 2047));
    EXPECT_EQ("Error while generating surface, grid 2048 x 2047 too large.\n", log.Take());
    EXPECT_FALSE(surface.m_Valid);
    EXPECT_TRUE(surface.m_Rows.empty());
}
} // namespace
