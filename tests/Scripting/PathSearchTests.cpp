// The path search over walk surfaces drawn as pictures: the wavefront and its trace with their
// tie-breaks around an obstacle, both thinnings, unreachable goals and the choice of the start
// node, under both settings of the alternative path-finding switch.
#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"
#include "WalkSurfacePicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The grid places of the nodes, "row,column" on unit cells.
std::string Places(const std::vector<WalkNode*>& path)
{
    std::string text;
    for (const WalkNode* node : path)
        text += (text.empty() ? "" : " ") + std::to_string(int(node->y)) + "," +
                std::to_string(int(node->x));
    return text;
}

class PathSearchTest : public ::testing::Test
{
protected:
    ~PathSearchTest() override { g_UseAltPathFindingAlgorithm = m_Saved; }

    // The route between two grid places as their places, or "none" when there is none.
    std::string Route(int fromRow, int fromColumn, int toRow, int toColumn, bool smooth)
    {
        std::vector<WalkNode*> path;
        if (!surface.FindPath(surface.GetEntry(fromRow, fromColumn),
                              surface.GetEntry(toRow, toColumn), &path, smooth))
            return path.empty() ? "none" : "none, yet " + Places(path);
        return Places(path);
    }

    WalkSurface surface;

private:
    bool m_Saved = g_UseAltPathFindingAlgorithm;
};

TEST_F(PathSearchTest, NeighboursMakeAPathOfThemselvesWhateverTheSettings)
{
    BuildSurface(surface, {"xxx", "xxx", "xxx"});
    for (bool alternative : {false, true})
        for (bool smooth : {false, true})
        {
            SCOPED_TRACE(std::string(alternative ? "alternative" : "basic") +
                         (smooth ? ", smoothed" : ""));
            g_UseAltPathFindingAlgorithm = alternative;
            EXPECT_EQ("1,1 2,2", Route(1, 1, 2, 2, smooth));
            EXPECT_EQ("0,0 0,1", Route(0, 0, 0, 1, smooth));
        }
}

TEST_F(PathSearchTest, NoStartNoGoalTheSameNodeOrAnotherIslandFindNothing)
{
    BuildSurface(surface, {"xx.xx", "xx.xx"});
    std::vector<WalkNode*> path;
    WalkNode* node = surface.GetEntry(0, 0);
    EXPECT_FALSE(surface.FindPath(nullptr, node, &path, true));
    EXPECT_FALSE(surface.FindPath(node, nullptr, &path, true));
    EXPECT_FALSE(surface.FindPath(node, node, &path, true));
    for (bool alternative : {false, true})
    {
        g_UseAltPathFindingAlgorithm = alternative;
        EXPECT_EQ("none", Route(0, 0, 1, 4, true));
        EXPECT_FALSE(surface.m_PathFound);
    }
    EXPECT_TRUE(path.empty());
}

// The trace runs back from the goal, greedily: among the neighbours of the previous wavefront
// the lightest edge (away from the rim) wins, and on equal weights the first in edge order
// (down, right, up, left, then the diagonals). Beside the goal the ways round the obstacle tie,
// down-left comes before up-left, and the route goes below even though it then runs along the
// rim. The alternative trace takes the lowest wave first, which on a wavefront is the same.
TEST_F(PathSearchTest, TraceRoundAnObstacleBreaksTiesByWeightThenEdgeOrder)
{
    BuildSurface(surface, {
                              "xxxxxxxxx",
                              "xxxx.xxxx",
                              "xxxx.xxxx",
                              "xxxx.xxxx",
                              "xxxxxxxxx",
                              "xxxxxxxxx",
                          });
    const struct
    {
        bool alternative;
        bool smooth;
        const char* route;
    } cases[] = {
        {false, false, "2,0 1,1 1,2 0,3 0,4 0,5 1,6 2,7 2,8"},
        {true, false, "2,0 1,1 1,2 0,3 0,4 0,5 1,6 2,7 2,8"},
        // Every other node, while the one after the last kept is within three cells.
        {false, true, "2,0 1,2 0,4 1,6 2,8"},
        // Where the line of sight leaves the walkable ground at the obstacle's foot, the nodes
        // around the break stay; the rest are seen past.
        {true, true, "2,0 1,2 0,3 0,4 0,5 1,6 2,8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.alternative ? "alternative" : "basic") +
                     (c.smooth ? ", smoothed" : ""));
        g_UseAltPathFindingAlgorithm = c.alternative;
        EXPECT_EQ(c.route, Route(2, 0, 2, 8, c.smooth));
    }
}

// The rim rows are first in edge order but weigh more: the trace keeps to the middle row.
TEST_F(PathSearchTest, SwitchIsReadAtEverySearch)
{
    BuildSurface(surface, {"xxxxxxxxxxx", "xxxxxxxxxxx", "xxxxxxxxxxx"});
    EXPECT_EQ("1,0 1,1 1,2 1,3 1,4 1,5 1,6 1,7 1,8 1,9 1,10", Route(1, 0, 1, 10, false));
    g_UseAltPathFindingAlgorithm = true;
    EXPECT_EQ("1,0 1,10", Route(1, 0, 1, 10, true));
    g_UseAltPathFindingAlgorithm = false;
    EXPECT_EQ("1,0 1,2 1,4 1,6 1,8 1,10", Route(1, 0, 1, 10, true));
}

TEST_F(PathSearchTest, BasicSmoothingThinsAOneNodeCorridorToEveryOtherNode)
{
    BuildSurface(surface, {"...........", "xxxxxxxxxxx", "..........."});
    EXPECT_EQ("1,0 1,2 1,4 1,6 1,8 1,10", Route(1, 0, 1, 10, true));
    // Its threshold follows the cells: on cells four times as long as they are wide, two cells
    // along are already too far.
    WalkSurface wide;
    BuildSurface(wide, {"......", "xxxxxx", "......"}, 4.0f, 1.0f);
    std::vector<WalkNode*> path;
    ASSERT_TRUE(wide.FindPath(wide.GetEntry(1, 0), wide.GetEntry(1, 5), &path, true));
    EXPECT_EQ(6u, path.size());
}

// A climb of one unit a cell is far steeper than 5 degrees: every node beyond one cell diagonal
// of the last kept stays, however straight the route.
TEST_F(PathSearchTest, SightSmoothingKeepsTheNodesOfASteepRoute)
{
    g_UseAltPathFindingAlgorithm = true;
    BuildSurface(surface, {"0123456789", "0123456789", "0123456789"});
    EXPECT_EQ("1,0 1,2 1,4 1,6 1,8 1,9", Route(1, 0, 1, 9, true));
}

TEST_F(PathSearchTest, SearchFollowsTheGridOnceItIsLinkedAgain)
{
    BuildSurface(surface, {"xx.xx", "xx.xx"});
    EXPECT_EQ("none", Route(0, 0, 0, 4, false));
    surface.SetCell(0, 2, 0.0f);
    surface.Finish(nullptr);
    EXPECT_EQ("0,0 0,1 0,2 0,3 0,4", Route(0, 0, 0, 4, false));
    // A node of another grid is no place to start from.
    WalkSurface other;
    BuildSurface(other, {"xx.xx", "xx.xx"});
    std::vector<WalkNode*> path;
    EXPECT_FALSE(surface.FindPath(other.GetEntry(0, 0), surface.GetEntry(0, 4), &path, false));
    EXPECT_TRUE(path.empty());
}

TEST_F(PathSearchTest, FoundRouteIsAppendedToWhatTheListHeld)
{
    BuildSurface(surface, {"xxxx", "xxxx"});
    WalkNode* held = surface.GetEntry(1, 3);
    std::vector<WalkNode*> path{held};
    ASSERT_TRUE(surface.FindPath(surface.GetEntry(0, 0), surface.GetEntry(0, 2), &path, false));
    EXPECT_EQ("1,3 0,0 0,1 0,2", Places(path));
}

TEST_F(PathSearchTest, StartNodeIsTheCellCornerMostTowardsTheGoal)
{
    BuildSurface(surface, {"xxx", "xxx", "xxx"});
    // Goals need only a place here.
    const struct
    {
        const char* name;
        D3DXVECTOR3 position;
        D3DXVECTOR3 goal;
        const char* start;
    } cases[] = {
        {"towards the goal", {0.5f, 0.5f, 0.0f}, {2.0f, 0.0f, 0.0f}, "0,1"},
        // The cell's corners (0,0), (0,1), (1,1), (1,0) in that order; a later one wins a tie.
        {"tie of the first two", {0.5f, 0.5f, 0.0f}, {0.5f, -5.0f, 0.0f}, "0,1"},
        {"tie of the middle two", {0.5f, 0.5f, 0.0f}, {2.0f, 0.5f, 0.0f}, "1,1"},
        {"on a corner", {1.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, "0,1"},
        // Outside the grid there are no corners: the nearest node stands in.
        {"off the grid", {-3.0f, 1.2f, 0.0f}, {2.0f, 2.0f, 0.0f}, "1,0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WalkNode goal;
        goal.x = c.goal.x;
        goal.y = c.goal.y;
        WalkNode* start = surface.GetStartNode(c.position, &goal);
        ASSERT_NE(nullptr, start);
        EXPECT_EQ(c.start, Places({start}));
    }
}

TEST_F(PathSearchTest, SearchFromAPlaceStartsAtItsCornerOrFailsAtTheGoalItself)
{
    BuildSurface(surface, {"xxxx", "xxxx"});
    WalkNode* goal = surface.GetEntry(0, 3);
    std::vector<WalkNode*> path;
    EXPECT_EQ(nullptr, surface.GetStartNode(D3DXVECTOR3(3.0f, 0.0f, 0.0f), goal));
    EXPECT_FALSE(surface.FindPathFrom(D3DXVECTOR3(3.0f, 0.0f, 0.0f), goal, &path, true));
    EXPECT_FALSE(surface.FindPathFrom(D3DXVECTOR3(1.0f, 0.5f, 0.0f), nullptr, &path, true));
    EXPECT_TRUE(path.empty());

    // Beside the goal the goal is the corner: the route is the goal alone.
    ASSERT_TRUE(surface.FindPathFrom(D3DXVECTOR3(2.9f, 0.5f, 0.0f), goal, &path, true));
    EXPECT_EQ("0,3", Places(path));
    path.clear();
    ASSERT_TRUE(surface.FindPathFrom(D3DXVECTOR3(0.2f, 0.7f, 0.0f), goal, &path, false));
    EXPECT_EQ("0,1 0,2 0,3", Places(path));
}
} // namespace
