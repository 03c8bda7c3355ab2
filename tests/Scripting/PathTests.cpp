// The paths without a device: evaluation of the four kinds at and past their ends, looping,
// curves through control points, routes over a walk surface, the round path, the debug drawing,
// and the unit manager's builders of named custom paths.
#include "Support/LogCapture.h"

#include "Graphics/DebugInfo.h"
#include "Scripting/Path.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"
#include "WalkSurfacePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
const float kPi = 3.14159265f;

// The check goes component by component with an absolute tolerance. A failure is reported at the
// lines of this helper, so callers that loop over cases set a SCOPED_TRACE to show which case
// broke.
void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The point at the distance, and whether it lay on the path.
struct Evaluation
{
    bool onPath;
    D3DXVECTOR3 position;
};

// The distance comes in by value, so a looping path that writes the wrapped distance back changes
// the local copy and the caller never sees it. The point starts at zero, and that is also the
// height an arc would hand back, as arcs leave z as passed. Evaluating also updates the path's
// m_Position and m_Direction, which several tests read right after this call.
Evaluation At(CPath& path, float distance)
{
    D3DXVECTOR3 out(0.0f, 0.0f, 0.0f);
    const bool onPath = path.GetPositionAtDistance(&distance, &out);
    return {onPath, out};
}

// Goes through BuildCustomPath, so the kind follows the number of points: two or three give a
// polyline, four or more give a curve. Tests that need a curve rely on this and pass at least
// four. The build result is dropped here; with fewer than two points the returned path would be
// empty.
CPath Polyline(const std::vector<D3DXVECTOR3>& points)
{
    CPath path;
    path.BuildCustomPath(points);
    return path;
}

TEST(PathTest, NewPathIsEmptyAndAnswersNothing)
{
    CPath path;
    EXPECT_EQ(CPath::kNone, path.m_Kind);
    EXPECT_EQ(CPath::kClockwise, path.m_ArcSense);
    EXPECT_TRUE(path.m_UseSurface);
    EXPECT_TRUE(path.m_Smooth);
    EXPECT_FALSE(path.m_Loop);
    EXPECT_FALSE(At(path, 0.0f).onPath);
    EXPECT_EQ(0.0f, path.GetLength());
}

TEST(PathTest, TwoOrThreePointsMakeAPolylineAndFourOrMoreACurve)
{
    const std::vector<D3DXVECTOR3> points{{0, 0, 0}, {3, 0, 0}, {3, 4, 0},
                                          {6, 4, 0}, {6, 8, 2}, {10, 8, 2}};
    for (size_t count = 2; count <= points.size(); ++count)
    {
        SCOPED_TRACE(count);
        CPath path;
        // Set before the build so that the check after it proves that building resets the flag.
        // The reset matters further down too: a path still looping would wrap the distance past
        // the end instead of stopping at the last point.
        path.m_Loop = true;
        ASSERT_TRUE(path.BuildCustomPath({points.begin(), points.begin() + std::ptrdiff_t(count)}));
        EXPECT_FALSE(path.m_Loop);
        EXPECT_EQ(count < 4 ? CPath::kPolyline : CPath::kCurve, path.m_Kind);
        const float length = path.GetLength();
        ExpectNear(points[0], At(path, 0.0f).position, 1e-3f);
        // Half a unit past the length must clamp to the last point and report false, for both
        // kinds.
        const Evaluation end = At(path, length + 0.5f);
        EXPECT_FALSE(end.onPath);
        ExpectNear(points[count - 1], end.position, 1e-3f);
        if (count < 4)
        {
            // Two points span 3 units; the third adds the 4 units from (3,0,0) to (3,4,0), making
            // 7. Curves are left out because their length is not the sum of the straight pieces
            // between their points.
            EXPECT_FLOAT_EQ(count == 2 ? 3.0f : 7.0f, length);
        }
    }
}

TEST(PathTest, CustomPathOfFewerThanTwoPointsFailsEmpty)
{
    LogCapture log;
    // Starts from a valid path, so the checks after the failed build show that the old kind and
    // samples are thrown away rather than kept.
    CPath path = Polyline({{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(path.BuildCustomPath({{5, 5, 5}}));
    EXPECT_EQ(CPath::kNone, path.m_Kind);
    EXPECT_TRUE(path.m_Samples.empty());
    // The log line is the product's contract.
    EXPECT_EQ("Error at function CPath::BuildCustomPath not enough points, must be at least 2.\n",
              log.Take());
}

TEST(PathTest, PolylineRunsAlongItsSegmentsAndStopsAtItsLastPoint)
{
    CPath path = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    const struct
    {
        float distance;
        bool onPath;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
    } cases[] = {
        {1.5f, true, {1.5f, 0, 0}, {1, 0, 0}},
        {5.0f, true, {3, 2, 0}, {0, 1, 0}},
        // Before the start the first segment is extended backwards.
        {-1.0f, true, {-1, 0, 0}, {1, 0, 0}},
        // Exactly at the length: the last point, the last segment's direction, and off the path.
        {7.0f, false, {3, 4, 0}, {0, 1, 0}},
        {9.0f, false, {3, 4, 0}, {0, 1, 0}},
    };
    // The distance is used up segment by segment: at 5.0 the first segment takes 3, and the
    // remaining 2 go up the second to (3,2,0). The result has to appear both in the out parameter
    // and in m_Position, and m_Direction has to be the unit direction of the segment reached.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const Evaluation at = At(path, c.distance);
        EXPECT_EQ(c.onPath, at.onPath);
        ExpectNear(c.position, at.position);
        ExpectNear(c.position, path.m_Position);
        ExpectNear(c.direction, path.m_Direction);
    }
}

TEST(PathTest, LoopingPathWrapsTheDistanceAndWritesItBack)
{
    CPath polyline = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    CPath curve = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {6, 4, 0}, {6, 8, 0}});
    for (CPath* path : {&polyline, &curve})
    {
        SCOPED_TRACE(path->m_Kind);
        path->m_Loop = true;
        // Taken before the wrapped evaluation as the reference: length + 1 has to land on the same
        // point as 1, for the polyline and for the curve. The caller's distance must come back as
        // 1 as well, so that it can keep adding to it without growing without bound.
        const Evaluation one = At(*path, 1.0f);
        float distance = path->GetLength() + 1.0f;
        D3DXVECTOR3 out;
        EXPECT_TRUE(path->GetPositionAtDistance(&distance, &out));
        EXPECT_NEAR(1.0f, distance, 1e-4f);
        ExpectNear(one.position, out, 1e-3f);
    }
}

TEST(PathTest, CurveOfEvenPointsOnALineIsWalkedAtEvenSpeed)
{
    // Control points one unit apart on a line make the distance along the curve equal to x, so the
    // expected point can be written down directly. The constant z of 1 shows that height is
    // carried through the curve and not reset to zero.
    CPath path = Polyline({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}});
    ASSERT_EQ(CPath::kCurve, path.m_Kind);
    EXPECT_NEAR(5.0f, path.GetLength(), 1e-3f);
    for (float distance : {0.5f, 1.7f, 2.5f, 4.2f})
    {
        SCOPED_TRACE(distance);
        const Evaluation at = At(path, distance);
        EXPECT_TRUE(at.onPath);
        ExpectNear(D3DXVECTOR3(distance, 0, 1), at.position, 2e-2f);
        ExpectNear(D3DXVECTOR3(1, 0, 0), path.m_Direction, 1e-3f);
    }
}

TEST(PathTest, EachNewSegmentTakesOverAtTheMiddleOfTheOneBefore)
{
    BezierPath curve;
    const D3DXVECTOR3 q[] = {{0, 0, 0}, {0, 3, 0}, {3, 3, 0}, {3, 0, 0}, {6, 0, 0}};
    for (const D3DXVECTOR3& point : q)
        curve.AddPoint(point);
    // Four points define the first segment and the fifth adds another, so five points give two
    // segments.
    ASSERT_EQ(2u, curve.m_Segments.size());
    const BezierPath::Segment& first = curve.m_Segments[0];
    const BezierPath::Segment& second = curve.m_Segments[1];
    // The segments overlap in distance: the second starts where the first is half used up, and the
    // rest of the first is replaced. The total is therefore the end of the last segment, as
    // checked below, and not the sum of full segment lengths.
    EXPECT_FLOAT_EQ(first.end / 2.0f, second.start);
    // The split point at the first segment's middle, with the same tangent there.
    ExpectNear(BezierPath::Evaluate(first.p[0], first.p[1], first.p[2], first.p[3], 0.5f),
               second.p[0]);
    // The difference between two points just before and just after the middle stands for the first
    // segment's tangent there. It is compared with the second segment's opening tangent, which
    // runs from its first to its second control point.
    const D3DXVECTOR3 across =
        BezierPath::Evaluate(first.p[0], first.p[1], first.p[2], first.p[3], 0.51f) -
        BezierPath::Evaluate(first.p[0], first.p[1], first.p[2], first.p[3], 0.49f);
    const D3DXVECTOR3 tangent = second.p[1] - second.p[0];
    // A cross product of zero means that the two tangents are parallel, but it would also accept
    // opposite ones. The positive dot product on the next line rules out a curve that doubles back
    // at the joint. Their lengths are not compared, so the joint is held to the same direction and
    // not to the same speed.
    EXPECT_NEAR(0.0f, across.x * tangent.y - across.y * tangent.x, 1e-4f);
    EXPECT_GT(across.x * tangent.x + across.y * tangent.y, 0.0f);
    EXPECT_EQ(q[3], second.p[2]);
    EXPECT_EQ(q[4], second.p[3]);
    // Doubling each end as its own control point keeps the segment on the straight line from x = 0
    // to x = 6. However unevenly the chords divide it, they add up to 6.
    EXPECT_FLOAT_EQ(second.end, curve.m_Length);
    // Twenty chords measure a straight segment exactly.
    EXPECT_NEAR(6.0f, BezierPath::SegmentLength(q[0], q[0], q[4], q[4]), 1e-4f);
}

TEST(PathTest, LineOfNoLengthGivesItsPointOffThePath)
{
    // With both ends the same there is no direction to run in. Unlike a polyline, which extends
    // its first segment backwards for a negative distance, this line gives its one point and false
    // for -1 as well as for 0 and 1.
    CPath path;
    const D3DXVECTOR3 point(2, 3, 4);
    ASSERT_TRUE(path.BuildLine(point, point));
    for (float distance : {0.0f, 1.0f, -1.0f})
    {
        const Evaluation at = At(path, distance);
        EXPECT_FALSE(at.onPath);
        EXPECT_EQ(point, at.position);
    }
}

TEST(PathTest, LineTakesItsHeightsFromTheSurfaceWhenAsked)
{
    WalkSurface surface;
    // Each digit is the ground height of its node, so on these unit cells the height equals x: 2.5
    // along row 1 is at height 2.5, between the nodes of heights 2 and 3.
    BuildSurface(surface, {"012345", "012345", "012345"});
    CPath path;
    path.m_pSurface = &surface;
    // The ends are passed at height 9, well off the ground, so a result that ignored the surface
    // would stand out. The direction stays level even though the ground climbs under the line.
    path.BuildLine(D3DXVECTOR3(0, 1, 9), D3DXVECTOR3(4, 1, 9));
    ExpectNear(D3DXVECTOR3(1, 0, 0), path.m_Direction);
    const Evaluation along = At(path, 2.5f);
    EXPECT_TRUE(along.onPath);
    ExpectNear(D3DXVECTOR3(2.5f, 1, 2.5f), along.position);
    // Two units past the length of 4, the end point is held, and its height still comes from the
    // ground: 4 and not the 9 that was passed.
    const Evaluation past = At(path, 6.0f);
    EXPECT_FALSE(past.onPath);
    ExpectNear(D3DXVECTOR3(4, 1, 4), past.position);

    // Switched off after the build, without building again: the flag is read at evaluation, and
    // the line still holds the heights it was given, so z goes back to 9.
    path.m_UseSurface = false;
    ExpectNear(D3DXVECTOR3(2.5f, 1, 9), At(path, 2.5f).position);
}

TEST(PathTest, ArcTurnsByItsSenseAndLeavesEverythingPastItsSpan)
{
    for (int sense : {CPath::kClockwise, CPath::kCounterClockwise})
    {
        SCOPED_TRACE(sense);
        CPath path;
        // The arc's fields are set by hand, as no builder is used for it here. The length is
        // radius times span: 2 * pi/2 = pi.
        path.m_Kind = CPath::kArc;
        path.m_ArcCentre = D3DXVECTOR3(1, 1, 0);
        path.m_ArcRadius = 2.0f;
        path.m_ArcStartAngle = 0.0f;
        path.m_ArcSpan = kPi / 2.0f;
        path.m_ArcSense = sense;
        EXPECT_NEAR(kPi, path.GetLength(), 1e-5f);

        // A quarter of the span along: an eighth of a turn, and the height as passed.
        float distance = kPi / 2.0f;
        // The distance pi/2 divided by the radius 2 turns the arc by pi/4 from its start angle of
        // 0. The 7 is put in z beforehand because an arc computes x and y and leaves the height it
        // finds.
        D3DXVECTOR3 out(0, 0, 7);
        ASSERT_TRUE(path.GetPositionAtDistance(&distance, &out));
        const float s = std::sqrt(2.0f);
        // Clockwise lowers the angle, so from angle 0 the point moves below the centre, to y = 1 -
        // sqrt(2); counterclockwise it moves above. x is 1 + sqrt(2) in both senses, as 2 *
        // cos(pi/4) = sqrt(2).
        const float side = sense == CPath::kClockwise ? -1.0f : 1.0f;
        ExpectNear(D3DXVECTOR3(1 + s, 1 + side * s, 7), out);
        ExpectNear(out, path.m_Position);
        ExpectNear(D3DXVECTOR3(-s / 2, side * s / 2, 0), path.m_Direction);

        // Saved to show that a failed evaluation leaves the last good state alone. An arc does not
        // clamp to its end as the other kinds do: at its exact length and beyond it returns false
        // and writes neither the out point nor the members, so a caller must not use the point
        // after a false.
        const D3DXVECTOR3 position = path.m_Position;
        const D3DXVECTOR3 direction = path.m_Direction;
        for (float past : {kPi, 10.0f})
        {
            D3DXVECTOR3 untouched(5, 5, 5);
            EXPECT_FALSE(path.GetPositionAtDistance(&past, &untouched));
            EXPECT_EQ(D3DXVECTOR3(5, 5, 5), untouched);
            EXPECT_EQ(position, path.m_Position);
            EXPECT_EQ(direction, path.m_Direction);
        }
    }
}

TEST(PathTest, CopyHasListsOfItsOwn)
{
    CPath original = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    original.GetLength();
    CPath copy = original;
    // Clearing the original must not reach the copy. If the two shared their lists, the copy would
    // lose its length and its points here.
    original.Clear();
    EXPECT_EQ(0.0f, original.GetLength());
    EXPECT_NEAR(4.0f, copy.GetLength(), 1e-3f);
    ExpectNear(D3DXVECTOR3(2, 0, 0), At(copy, 2.0f).position, 2e-2f);
}

// A corridor one node wide along row 1, heights 0.
class PathRouteTest : public ::testing::Test
{
protected:
    // Smoothing is off so that each corridor node stays in the route. The tests below depend on
    // exact node counts, because five nodes give a polyline and six a curve.
    PathRouteTest()
    {
        BuildSurface(surface, {"..........", "xxxxxxxxxx", ".........."});
        path.m_pSurface = &surface;
        path.m_Smooth = false;
    }

    // Declared before the path, which keeps a plain pointer to it: members are destroyed in
    // reverse order, so the surface outlives the path.
    WalkSurface surface;
    CPath path;
};

TEST_F(PathRouteTest, RouteOfFiveNodesBecomesAPolylineOnToTheTarget)
{
    // The start corner is (1,1): the route is nodes 1 to 5; the target lies off the goal node,
    // and takes the goal's height.
    const D3DXVECTOR3 from(0.5f, 1.0f, 0.0f);
    ASSERT_TRUE(path.BuildPath(from, D3DXVECTOR3(5.4f, 1.3f, 9.0f)));
    ASSERT_EQ(5u, path.m_NodePath.size());
    ASSERT_EQ(CPath::kPolyline, path.m_Kind);
    const float distances[] = {0.0f, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.0f};
    const D3DXVECTOR3 points[] = {from,      {1, 1, 0}, {2, 1, 0},      {3, 1, 0},
                                  {4, 1, 0}, {5, 1, 0}, {5.4f, 1.3f, 0}};
    // Seven samples: the starting position, the five nodes and the target. The first step is 0.5,
    // from x = 0.5 to the node at 1; then come four steps of 1; the last is sqrt(0.4² + 0.3²) =
    // 0.5, which gives 5.0 in total.
    ASSERT_EQ(7u, path.m_Samples.size());
    for (size_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(distances[i], path.m_Samples[i].distance, 1e-5f);
        ExpectNear(points[i], path.m_Samples[i].point);
    }
    // On the goal node itself the route ends there.
    ASSERT_TRUE(path.BuildPath(from, D3DXVECTOR3(5.0f, 1.0f, 0.0f)));
    // The target coincides with the last node, so no further sample is added: the position and
    // five nodes make six. A repeated point would leave a segment of no length at the end.
    EXPECT_EQ(6u, path.m_Samples.size());
}

TEST_F(PathRouteTest, RouteOfSixNodesBecomesACurveFromThePositionToTheTarget)
{
    const D3DXVECTOR3 from(0.5f, 1.0f, 0.0f);
    ASSERT_TRUE(path.BuildPath(from, D3DXVECTOR3(6.0f, 1.2f, 3.0f)));
    ASSERT_EQ(6u, path.m_NodePath.size());
    ASSERT_EQ(CPath::kCurve, path.m_Kind);
    // On a curve the position takes the place of the first node and the target that of the last,
    // instead of being added around them. Nodes 1 and 6 are therefore absent, and six nodes give
    // six control points. The target's height of 3 gives way to the ground's 0.
    const std::vector<D3DXVECTOR3> expected{from,      {2, 1, 0}, {3, 1, 0},
                                            {4, 1, 0}, {5, 1, 0}, {6.0f, 1.2f, 0}};
    EXPECT_EQ(expected, path.m_Curve.m_ControlPoints);
}

TEST_F(PathRouteTest, MissingGoalKeepsThePathAndAnUnreachableOneEmptiesIt)
{
    path.BuildLine(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(3, 1, 0));
    path.m_Loop = true;
    // No node is found for a goal this far off the surface, so the build stops before the old line
    // is touched. The loop flag is cleared even so, which means that it is reset ahead of the goal
    // lookup.
    EXPECT_FALSE(path.BuildPath(D3DXVECTOR3(0.5f, 1, 0), D3DXVECTOR3(50, 50, 0)));
    EXPECT_EQ(CPath::kLine, path.m_Kind);
    EXPECT_FALSE(path.m_Loop);

    WalkSurface islands;
    BuildSurface(islands, {"xx.xx", "xx.xx"});
    path.m_pSurface = &islands;
    // Here the goal has a node, but on the other island, so it is the search that fails. By then
    // the old path is already given up, and the kind goes from kLine to kNone.
    EXPECT_FALSE(path.BuildPath(D3DXVECTOR3(0.5f, 0.5f, 0), D3DXVECTOR3(4, 1, 0)));
    EXPECT_EQ(CPath::kNone, path.m_Kind);
}

TEST(PathTest, RoundPathKeepsItsDistanceAndTurnsTheShorterWay)
{
    const D3DXVECTOR3 centre(1, 1, 0);
    const struct
    {
        const char* name;
        D3DXVECTOR3 end;
        float turn;
    } cases[] = {
        {"a quarter to the left", {1, 3, 0}, kPi / 2},
        {"a quarter to the right", {1, -1, 0}, -kPi / 2},
        {"three eighths to the right", {1 - std::sqrt(2.0f), 1 - std::sqrt(2.0f), 0}, -3 * kPi / 4},
    };
    // Each case starts at (3,1), angle 0 on a circle of radius 2 about (1,1). The last end could
    // also be reached by 5/4 pi to the left, so it shows that the shorter turn of 3/4 pi to the
    // right is picked.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPath path;
        path.m_Loop = true;
        ASSERT_TRUE(path.BuildRoundPath(D3DXVECTOR3(3, 1, 0), centre, c.end));
        EXPECT_EQ(CPath::kCurve, path.m_Kind);
        EXPECT_FALSE(path.m_Loop);
        const std::vector<D3DXVECTOR3>& points = path.m_Curve.m_ControlPoints;
        // Ten points at tenths of the turn, from 0 to 9, then the end itself. The end is compared
        // exactly, since it is stored as passed and not computed from an angle. For the left
        // quarter, point 5 is at 45 degrees: (1 + sqrt(2), 1 + sqrt(2)).
        ASSERT_EQ(11u, points.size());
        EXPECT_EQ(c.end, points.back());
        for (int i = 0; i < 10; ++i)
        {
            SCOPED_TRACE(i);
            const float angle = c.turn * 0.1f * float(i);
            ExpectNear(centre + D3DXVECTOR3(2 * std::cos(angle), 2 * std::sin(angle), 0),
                       points[size_t(i)]);
        }
    }
}

class PathDrawingTest : public ::testing::Test
{
protected:
    // The overlay is one shared instance, so lines left by another test would upset the counts. It
    // is cleared here and again in the destructor, which also restores the path-finding switch.
    PathDrawingTest() { overlay.Clear(); }
    ~PathDrawingTest() override
    {
        overlay.Clear();
        g_UseAltPathFindingAlgorithm = m_Saved;
    }

    // Two vertices make one line. Line n therefore has its start at vertex 2n and its end at 2n +
    // 1, the indexing used throughout these tests.
    size_t Lines() const { return overlay.GetLines().vertices.size() / 2; }
    D3DCOLOR LineColour(size_t line) const { return overlay.GetLines().vertices[2 * line].colour; }

    CDebugInfo& overlay = CDebugInfo::GetInstance();

private:
    bool m_Saved = g_UseAltPathFindingAlgorithm;
};

TEST_F(PathDrawingTest, MarkerIsAStalkWithACrossOnTop)
{
    CPath path;
    path.DrawMarker(&overlay, D3DXVECTOR3(1, 2, 3), 0xFF123456, 4.0f);
    const std::vector<DebugVertex>& v = overlay.GetLines().vertices;
    ASSERT_EQ(14u, v.size());
    // The foot is at height 3 and the marker is 4 high, so its top is at 7. Five lines fan out
    // from the foot to the top's centre and to the four ends of the cross; two more join opposite
    // ends. That makes 7 lines, or 14 vertices, the size the other drawing tests count with.
    const D3DXVECTOR3 ends[] = {{1, 2, 7}, {2, 2, 7}, {0, 2, 7}, {1, 3, 7}, {1, 1, 7}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(D3DXVECTOR3(1, 2, 3), v[2 * i].position);
        EXPECT_EQ(ends[i], v[2 * i + 1].position);
    }
    EXPECT_EQ(ends[1], v[10].position);
    EXPECT_EQ(ends[2], v[11].position);
    EXPECT_EQ(ends[3], v[12].position);
    EXPECT_EQ(ends[4], v[13].position);
    for (const DebugVertex& vertex : v)
        EXPECT_EQ(D3DCOLOR(0xFF123456), vertex.colour);
}

TEST_F(PathDrawingTest, EachKindDrawsItsShapeAndThePathIsLeftAsItWas)
{
    const D3DCOLOR blue = 0xFF0000FF;
    const D3DCOLOR red = 0xFFFF0000;
    // A polyline: red markers at its ends, its segments blue and red in turn.
    CPath polyline = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    polyline.DrawDebug(&overlay);
    ASSERT_EQ(7u + 2u + 7u, Lines());
    EXPECT_EQ(red, LineColour(0));
    EXPECT_EQ(blue, LineColour(7));
    EXPECT_EQ(red, LineColour(8));
    EXPECT_EQ(red, LineColour(9));
    // Without a surface the markers are 100 high.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 100), overlay.GetLines().vertices[1].position);

    overlay.Clear();
    CPath line;
    line.BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 0));
    line.DrawDebug(&overlay);
    ASSERT_EQ(1u, Lines());
    EXPECT_EQ(blue, LineColour(0));

    overlay.Clear();
    CPath arc;
    arc.m_Kind = CPath::kArc;
    arc.m_ArcRadius = 1.0f;
    arc.m_ArcSpan = kPi;
    arc.DrawDebug(&overlay);
    ASSERT_EQ(9u, Lines());
    EXPECT_EQ(D3DCOLOR(0xFF00FF00), LineColour(8));

    // A curve: its spline, then red markers at both ends. Drawing evaluates it, yet leaves its
    // loop flag and its last evaluated point as they were.
    overlay.Clear();
    CPath curve = Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {6, 4, 0}});
    // Looping is the hard case for drawing: a distance at the full length would wrap to the start,
    // and the end marker would stand at (0,0,0) instead of (6,4,0). Drawing has to get round the
    // flag and still leave it set.
    curve.m_Loop = true;
    const Evaluation before = At(curve, 1.0f);
    curve.DrawDebug(&overlay);
    ASSERT_GT(Lines(), 14u);
    EXPECT_EQ(blue, LineColour(0));
    // The two markers are the last 14 lines, so they are found by counting back: the start marker
    // begins at Lines() - 14 and the end marker at Lines() - 7. The first vertex of each is its
    // foot, which is what the position checks read.
    EXPECT_EQ(red, LineColour(Lines() - 14));
    EXPECT_EQ(red, LineColour(Lines() - 1));
    const std::vector<DebugVertex>& v = overlay.GetLines().vertices;
    ExpectNear(D3DXVECTOR3(0, 0, 0), v[2 * (Lines() - 14)].position);
    ExpectNear(D3DXVECTOR3(6, 4, 0), v[2 * (Lines() - 7)].position, 2e-2f);
    EXPECT_TRUE(curve.m_Loop);
    EXPECT_EQ(before.position, curve.m_Position);
}

TEST_F(PathDrawingTest, AlternativeSearchAlsoShowsTheRouteNodes)
{
    WalkSurface surface;
    // Cells are 2 wide and 1 high, so the nodes of a row stand at x = 0, 2, 4, 6 and 8. From x =
    // 0.5 the route starts at the corner x = 2 and reaches 8 in four nodes.
    BuildSurface(surface, {"xxxxx", "xxxxx", "xxxxx"}, 2.0f, 1.0f);
    CPath path;
    path.m_pSurface = &surface;
    path.m_Smooth = false;
    ASSERT_TRUE(path.BuildPath(D3DXVECTOR3(0.5f, 1.0f, 0), D3DXVECTOR3(8, 1, 0)));
    ASSERT_EQ(4u, path.m_NodePath.size());
    g_UseAltPathFindingAlgorithm = false;
    path.DrawDebug(&overlay);
    const size_t plain = Lines();
    // Markers as high as the larger cell side.
    EXPECT_EQ(2.0f, overlay.GetLines().vertices[1].position.z);
    overlay.Clear();
    g_UseAltPathFindingAlgorithm = true;
    path.DrawDebug(&overlay);
    // Three circles of 40 segments a node.
    EXPECT_EQ(plain + 4 * 3 * 40, Lines());
}

// The manager's builders, on a manager without a Lua state.
class CustomPathBuilderTest : public ::testing::Test
{
protected:
    CustomPathBuilderTest() { manager.m_pSurface = &surface; }

    // Replaces the whole pending list. A builder that gets as far as building empties it, even
    // when the build fails, so tests fill it again before each call.
    void Pending(const std::vector<D3DXVECTOR3>& points) { manager.m_PendingPoints = points; }

    WalkSurface surface;
    UnitManager manager;
    LogCapture log;
};

TEST_F(CustomPathBuilderTest, PointsAndPolylineStoreTheirPathsUnderTheName)
{
    Pending({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {6, 4, 0}});
    manager.BuildCustomPathPoints("curve", false);
    Pending({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {6, 4, 0}});
    manager.BuildCustomPathPolyline("polyline", false);
    EXPECT_TRUE(manager.m_PendingPoints.empty());
    CPath* curve = manager.GetCustomPath("curve");
    CPath* polyline = manager.GetCustomPath("polyline");
    ASSERT_NE(nullptr, curve);
    ASSERT_NE(nullptr, polyline);
    EXPECT_EQ(CPath::kCurve, curve->m_Kind);
    EXPECT_EQ(&surface, curve->m_pSurface);
    EXPECT_EQ(CPath::kPolyline, polyline->m_Kind);
    // The same four points give 3 + 4 + 3 = 10 here, because this builder keeps the polyline where
    // BuildCustomPathPoints turns to a curve from four points up.
    EXPECT_FLOAT_EQ(10.0f, polyline->GetLength());
    EXPECT_EQ("", log.Take());
}

TEST_F(CustomPathBuilderTest, RebuildReusesThePathAndAFailedOneUnbindsTheName)
{
    Pending({{0, 0, 0}, {1, 0, 0}});
    manager.BuildCustomPathPoints("a", false);
    Pending({{0, 0, 0}, {1, 0, 0}});
    manager.BuildCustomPathPolyline("b", false);
    CPath* a = manager.GetCustomPath("a");
    CPath* b = manager.GetCustomPath("b");
    a->m_Loop = true;
    b->m_Loop = true;
    Pending({{0, 0, 0}, {0, 5, 0}});
    manager.BuildCustomPathPoints("a", true);
    Pending({{0, 0, 0}, {0, 5, 0}});
    manager.BuildCustomPathPolyline("b", true);
    // A rebuild works on the existing object, so pointers that callers already hold stay valid and
    // see the new shape. This holds for successful rebuilds only; after the failed ones below, a
    // and b must not be used again, and the test goes by name instead.
    EXPECT_EQ(a, manager.GetCustomPath("a"));
    EXPECT_EQ(b, manager.GetCustomPath("b"));
    EXPECT_FALSE(a->m_Loop);
    EXPECT_FALSE(b->m_Loop);
    EXPECT_FLOAT_EQ(5.0f, a->GetLength());
    EXPECT_FLOAT_EQ(5.0f, b->GetLength());
    log.Take();

    // The failed builds destroy the paths: their names must not stay bound to them.
    Pending({{0, 0, 0}});
    manager.BuildCustomPathPoints("a", true);
    Pending({{0, 0, 0}});
    manager.BuildCustomPathPolyline("b", true);
    EXPECT_EQ(nullptr, manager.GetCustomPath("a"));
    EXPECT_EQ(nullptr, manager.GetCustomPath("b"));
    EXPECT_TRUE(manager.m_CustomPaths.empty());
    EXPECT_TRUE(manager.m_PendingPoints.empty());
    // The log lines are the product's contract.
    EXPECT_EQ("Error at function CPath::BuildCustomPath not enough points, must be at least 2.\n"
              "Error at function UnitManager::BuildCustomPathPoints failed to build new path.\n"
              "Error at function CPath::BuildCustomPathPolyline not enough points, must be at "
              "least 2.\n"
              "Error at function UnitManager::BuildCustomPathPolyline failed to build new path.\n",
              log.Take());
}

// A ring of walkable ground round a hole; the route between the points goes round it.
class PointsSurfaceBuilderTest : public CustomPathBuilderTest
{
protected:
    PointsSurfaceBuilderTest()
    {
        // The base constructor has already given the manager the address of this surface, so
        // filling it now is enough.
        BuildSurface(surface, {"xxxxx", "xxxxx", "xx.xx", "xxxxx", "xxxxx"});
    }
};

TEST_F(PointsSurfaceBuilderTest, RoutesBetweenThePointsAreJoinedAndAClosedOneIsClosed)
{
    Pending({{0.2f, 2.1f, 0}, {4, 2, 0}, {0.2f, 2.1f, 0}});
    manager.BuildCustomPathPointsSurface("ring", false);
    EXPECT_EQ("", log.Take());
    EXPECT_TRUE(manager.m_PendingPoints.empty());
    CPath* ring = manager.GetCustomPath("ring");
    ASSERT_NE(nullptr, ring);
    ASSERT_EQ(CPath::kCurve, ring->m_Kind);
    const std::vector<D3DXVECTOR3>& points = ring->m_Curve.m_ControlPoints;
    // Out from the start corner to the far side and back to the node under the last point;
    // as that is not where the route began, the first point closes it.
    ASSERT_GE(points.size(), 4u);
    // The curve begins at the node the first route starts from, not at the pending point (0.2,
    // 2.1). The way back ends at the node nearest to that point, (0,2), which differs from (1,2),
    // so the front point is added once more to close the ring.
    EXPECT_EQ(D3DXVECTOR3(1, 2, 0), points.front());
    EXPECT_NE(points.end(), std::find(points.begin(), points.end(), D3DXVECTOR3(4, 2, 0)));
    EXPECT_EQ(D3DXVECTOR3(0, 2, 0), points[points.size() - 2]);
    EXPECT_EQ(points.front(), points.back());
}

TEST_F(PointsSurfaceBuilderTest, FailuresTellWhyAndKeepWhatWasBuilt)
{
    Pending({{0, 0, 0}});
    manager.BuildCustomPathPointsSurface("x", false);
    // The log lines are the product's contract.
    EXPECT_EQ("Error at function UnitManager::BuildCustomPathPointsSurface not enough points.\n",
              log.Take());
    // Too few points are refused before anything is consumed, so the pending list is still there.
    // The later failures in this test empty it.
    EXPECT_EQ(1u, manager.m_PendingPoints.size());

    // A point off the surface is passed over with a warning.
    Pending({{0.5f, 0.5f, 0}, {50, 50, 0}, {4, 0, 0}});
    manager.BuildCustomPathPointsSurface("x", false);
    EXPECT_EQ("Warning at function UnitManager::BuildCustomPathPointsSurface destination node not "
              "found\n",
              log.Take());
    CPath* built = manager.GetCustomPath("x");
    ASSERT_NE(nullptr, built);

    // The start at the goal node's very place finds no start node: nothing is stored, and the
    // path being rebuilt stays as it was.
    const float length = built->GetLength();
    Pending({{4, 0, 0}, {4.5f, 0.5f, 0}, {0, 4, 0}});
    manager.BuildCustomPathPointsSurface("x", true);
    EXPECT_EQ("Error at function UnitManager::BuildCustomPathPointsSurface failed to build one of "
              "paths.\n",
              log.Take());
    EXPECT_TRUE(manager.m_PendingPoints.empty());
    // Routes are gathered first and the stored path is changed after they have succeeded, so a
    // failed route leaves both the object and its length alone. The last case differs: gathering
    // ends without an error but with no points, the build itself then fails, and the name is lost.
    EXPECT_EQ(built, manager.GetCustomPath("x"));
    EXPECT_FLOAT_EQ(length, built->GetLength());

    // Nothing routed at all leaves no points to build from.
    Pending({{0, 0, 0}, {50, 50, 0}});
    manager.BuildCustomPathPointsSurface("x", true);
    EXPECT_EQ("Warning at function UnitManager::BuildCustomPathPointsSurface destination node not "
              "found\n"
              "Error at function CPath::BuildCustomPath not enough points, must be at least 2.\n"
              "Error at function UnitManager::BuildCustomPathPointsSurface failed to build new "
              "path.\n",
              log.Take());
    EXPECT_EQ(nullptr, manager.GetCustomPath("x"));
}

TEST_F(CustomPathBuilderTest, FilletRectIsAClosedStadiumRoundTheSegment)
{
    Pending({{0, 0, 0}, {10, 0, 0}});
    manager.BuildCustomPathFilletRect("stadium", false);
    // The log line is the product's contract.
    EXPECT_EQ("Error at function UnitManager::BuildCustomPathFilletRect, failed to build path, "
              "number of points for fillet rect path must be 3.\n",
              log.Take());
    EXPECT_EQ(2u, manager.m_PendingPoints.size());

    // The third point is not a place: its x is the radius, 2, and its y the number of segments for
    // each long side, 6.
    Pending({{0, 0, 0}, {10, 0, 0}, {2, 6, 0}});
    manager.BuildCustomPathFilletRect("stadium", false);
    EXPECT_EQ("", log.Take());
    CPath* stadium = manager.GetCustomPath("stadium");
    ASSERT_NE(nullptr, stadium);
    const std::vector<D3DXVECTOR3>& points = stadium->m_Curve.m_ControlPoints;
    // The points run from the middle of one side round and back to it: 4 + 7 + 7 + 8 + 3 = 29. The
    // first cap leaves out both its ends, which belong to the sides; the second includes its last,
    // (0,2), at j = 8. The middle point (5,2) is both first and last, which closes the outline.
    ASSERT_EQ(29u, points.size());
    const float third = 10.0f / 6.0f;
    const float turn = kPi / 8.0f;
    std::vector<D3DXVECTOR3> expected;
    for (int k = 0; k <= 3; ++k)
        expected.emplace_back(5 + third * float(k), 2, 0);
    for (int j = 1; j <= 7; ++j)
        expected.emplace_back(10 + 2 * std::cos(kPi / 2 - float(j) * turn),
                              2 * std::sin(kPi / 2 - float(j) * turn), 0);
    for (int k = 0; k <= 6; ++k)
        expected.emplace_back(10 - third * float(k), -2, 0);
    for (int j = 1; j <= 8; ++j)
        expected.emplace_back(2 * std::cos(-kPi / 2 - float(j) * turn),
                              2 * std::sin(-kPi / 2 - float(j) * turn), 0);
    expected.emplace_back(third, 2, 0);
    expected.emplace_back(2 * third, 2, 0);
    expected.emplace_back(5, 2, 0);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear(expected[i], points[i]);
    }
    // Spot checks written as plain places, independent of the formulas above. Index 7 is j = 4 of
    // the first cap, at angle 0; index 21 is j = 4 of the second, at angle -pi; index 25 is where
    // the second cap meets the side again.
    ExpectNear(D3DXVECTOR3(12, 0, 0), points[7]);
    ExpectNear(D3DXVECTOR3(-2, 0, 0), points[21]);
    ExpectNear(D3DXVECTOR3(0, 2, 0), points[25]);
}

TEST_F(CustomPathBuilderTest, FilletRectCountsAtLeastFiveSegmentsAndClimbsWithTheSegment)
{
    // Zero and the negative count are raised to five, and 5.9 drops its fraction. NaN has to end
    // at five too, although a comparison such as NaN < 5 is false.
    for (float count : {0.0f, -3.0f, 5.9f, std::nanf("")})
    {
        SCOPED_TRACE(count);
        Pending({{0, 0, 0}, {0, 10, 4}, {1, count, 0}});
        manager.BuildCustomPathFilletRect("stadium", true);
        CPath* stadium = manager.GetCustomPath("stadium");
        ASSERT_NE(nullptr, stadium);
        // Five segments: 3 + 6 + 6 + 7 + 1 + 1 points.
        const std::vector<D3DXVECTOR3>& points = stadium->m_Curve.m_ControlPoints;
        ASSERT_EQ(24u, points.size());
        // The sides rise with the segment; the ends stay at their points' heights.
        EXPECT_NEAR(2.0f, points[0].z, 1e-4f);
        EXPECT_NEAR(4.0f, points[2].z, 1e-4f);
        EXPECT_NEAR(4.0f, points[3].z, 1e-4f);
        EXPECT_NEAR(0.0f, points[15].z, 1e-4f);
    }
}
} // namespace
