// The spline's segments, lengths, distance addressing, degenerate points and debug drawing.
#include "Utils/Spline.h"

#include "Utils/DebugDraw.h"
#include "Utils/Log.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// The points go straight into the spline's own list, so SetDirty has to follow for the segments to
// be rebuilt. The spline comes back unbuilt; the first query for a length or a point builds it.
CSpline MakeSpline(std::initializer_list<D3DXVECTOR3> positions)
{
    CSpline spline;
    for (const D3DXVECTOR3& p : positions)
    {
        CSpline::TSplinePoint point;
        point.position = p;
        spline.GetPoints().push_back(point);
    }
    spline.SetDirty();
    return spline;
}

// False for infinities and for NaN, the usual results of a division by zero length.
bool IsFinite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 d = b - a;
    return D3DXVec3Length(&d);
}

// Returns only the text that the call adds to the global log.
std::string LoggedBy(const std::function<void()>& call)
{
    const size_t before = g_Log.GetText().size();
    call();
    return g_Log.GetText().substr(before);
}

// Keeps the drawing calls in the order they arrive, so a test can check their number, their
// sequence and their colours.
struct RecordingOverlay : IDebugDraw
{
    struct Line
    {
        D3DXVECTOR3 a, b;
        D3DCOLOR color;
    };
    struct Box
    {
        D3DXVECTOR3 centre;
        float size;
        D3DCOLOR color;
    };
    void AddLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DCOLOR color) override
    {
        lines.push_back({a, b, color});
    }
    void AddBox(const D3DXVECTOR3& centre, float size, D3DCOLOR color) override
    {
        boxes.push_back({centre, size, color});
    }
    std::vector<Line> lines;
    std::vector<Box> boxes;
};

// A to B is a straight run along x, C adds a right-angled turn at B, and D also leaves the plane y
// = 0.
const D3DXVECTOR3 A(0, 0, 0), B(10, 0, 0), C(10, 0, 10), D(20, 5, 10);
} // namespace

// P1 and P2 are the ends of the segment, P0 and P3 the neighbours that shape the curve. With no
// neighbours here, each end is repeated in their place.
TEST(SplineTest, TwoPointsMakeOneStraightSegment)
{
    CSpline spline = MakeSpline({A, B});
    EXPECT_NEAR(10.0f, spline.GetLength(), 1e-4f);
    ASSERT_EQ(1u, spline.GetSegments().size());
    const CSpline::TSplineSegment& segment = *spline.GetSegments()[0];
    EXPECT_EQ(A, segment.P0);
    EXPECT_EQ(A, segment.P1);
    EXPECT_EQ(B, segment.P2);
    EXPECT_EQ(B, segment.P3);
    EXPECT_EQ(segment.length, spline.GetPoints()[1].parameter);

    D3DXVECTOR3 middle;
    ASSERT_TRUE(spline.GetPoint(5.0f, middle));
    // Finding a place by distance goes through a table of samples, so x is only close to 5. y and
    // z are exact because all inputs are zero there.
    EXPECT_NEAR(5.0f, middle.x, 0.05f);
    EXPECT_EQ(0.0f, middle.y);
    EXPECT_EQ(0.0f, middle.z);
}

TEST(SplineTest, PointParametersAccumulateTheSegmentLengths)
{
    CSpline spline = MakeSpline({A, B, C, D});
    // Called for its effect: it builds the segments that are examined below.
    spline.GetLength();
    const auto& segments = spline.GetSegments();
    ASSERT_EQ(3u, segments.size());
    EXPECT_EQ(A, segments[0]->P0); // the first point repeated outside
    EXPECT_EQ(D, segments[2]->P3); // and the last
    float start = 0;
    for (size_t j = 0; j < segments.size(); ++j)
    {
        EXPECT_EQ(start, segments[j]->start) << j;
        // The same additions in the same order as the running distances of the spline, which is
        // why the sums can be compared exactly.
        start += segments[j]->length;
        EXPECT_EQ(start, segments[j]->end) << j;
        EXPECT_EQ(start, spline.GetPoints()[j + 1].parameter) << j;
        // The table holds kSampleCount + 1 fractions of the segment's length, running from exactly
        // 0 to exactly 1.
        EXPECT_EQ(0.0f, segments[j]->arcTable[0]);
        EXPECT_EQ(1.0f, segments[j]->arcTable[CSpline::TSplineSegment::kSampleCount]);
    }
    EXPECT_EQ(0.0f, spline.GetPoints()[0].parameter);
}

TEST(SplineTest, EqualDistanceStepsGiveNearlyEqualSpacing)
{
    // The straight segment's curve parameter runs unevenly: speed 5 at the ends, 12.5 between.
    CSpline spline = MakeSpline({A, B});
    // Without the table the spacing would be off: a cubic from 0 to 10 with speed 5 at both ends
    // is 5t + 15t^2 - 10t^3, so taking distance 1 as t = 0.1 would give x = 0.64. Steps of 0.5 are
    // exact in a float, so 10 itself is reached.
    for (float d = 0; d <= 10.0f; d += 0.5f)
    {
        D3DXVECTOR3 p;
        ASSERT_TRUE(spline.GetPoint(d, p));
        EXPECT_NEAR(d, p.x, 0.05f) << d;
        EXPECT_NEAR(1.0f, spline.GetDirection().x, 1e-5f) << d;
    }
}

// Nothing of the path lies behind distance 0, yet the direction there must already point along x
// and not be zero.
TEST(SplineTest, DirectionAtTheStartComesFromBeforeTheSegment)
{
    CSpline spline = MakeSpline({A, B});
    D3DXVECTOR3 p;
    ASSERT_TRUE(spline.GetPoint(0.0f, p));
    EXPECT_EQ(A, p);
    EXPECT_NEAR(1.0f, spline.GetDirection().x, 1e-5f);
}

// The end of segment 0 is also the start of segment 1, so both could answer. Each segment stores a
// direction when it is evaluated, and that shows which one did.
TEST(SplineTest, BoundaryDistanceIsTakenFromTheEarlierSegment)
{
    CSpline spline = MakeSpline({A, B, C});
    spline.GetLength();
    const auto& segments = spline.GetSegments();
    D3DXVECTOR3 p;
    ASSERT_TRUE(spline.GetPoint(segments[0]->end, p));
    EXPECT_NEAR(0.0f, Distance(B, p), 1e-4f);
    EXPECT_NE(D3DXVECTOR3(0, 0, 0), segments[0]->direction);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), segments[1]->direction); // never evaluated
}

TEST(SplineTest, DistancesOutsideThePathLeaveThePositionAlone)
{
    CSpline spline = MakeSpline({A, B, C});
    // Unlike any point of the path, so a write to the output would show.
    const D3DXVECTOR3 kept(1, 2, 3);
    for (float d : {-0.5f, spline.GetLength() + 0.5f})
    {
        D3DXVECTOR3 p = kept;
        EXPECT_FALSE(spline.GetPoint(d, p)) << d;
        EXPECT_EQ(kept, p);
    }
}

// The distance asked for lies beyond the old end, so GetPoint can only succeed if it rebuilds the
// dirty spline itself before looking.
TEST(SplineTest, AddedPointRebuildsWhenMarkedDirty)
{
    CSpline spline = MakeSpline({A, B});
    const float before = spline.GetLength();
    CSpline::TSplinePoint point;
    point.position = C;
    spline.GetPoints().push_back(point);
    spline.SetDirty();
    D3DXVECTOR3 p;
    ASSERT_TRUE(spline.GetPoint(before + 5.0f, p));
    EXPECT_EQ(2u, spline.GetSegments().size());
    EXPECT_FALSE(spline.IsDirty());
    EXPECT_GT(spline.GetLength(), before + 5.0f);
}

// The build cannot succeed with 0 or 1 points, so the spline stays dirty and the next call tries,
// fails and logs again.
TEST(SplineTest, FewerThanTwoPointsFailAndLogOnEveryCall)
{
    const std::string error = "Error: spline must have more than one point!";
    for (CSpline spline : {MakeSpline({}), MakeSpline({A})})
    {
        for (int call = 0; call < 2; ++call)
        {
            D3DXVECTOR3 p;
            bool found = true;
            const std::string logged = LoggedBy([&] { found = spline.GetPoint(0.0f, p); });
            EXPECT_FALSE(found);
            EXPECT_NE(std::string::npos, logged.find(error)) << logged;
            EXPECT_TRUE(spline.IsDirty());
        }
    }
}

// {A, A} has a length of zero, so all 21 queries ask for distance 0 and must still succeed. Near
// 1e7 neighbouring floats are 1 apart, so the samples along the 4 units of the far case fall on
// very few distinct values.
TEST(SplineTest, DegenerateSegmentsGiveFinitePositionsWithoutErrors)
{
    // Far from the origin the first curve samples round to the segment's start: the table's
    // first two entries are equal although the segment has a length.
    const D3DXVECTOR3 distant(1e7f, 0, 0), beyond(1e7f + 4.0f, 0, 0);
    struct Case
    {
        const char* name;
        CSpline spline;
    } cases[] = {
        {"repeat at the start", MakeSpline({A, A, B})},
        {"repeat inside", MakeSpline({A, B, B, C})},
        {"one place only", MakeSpline({A, A})},
        {"far from the origin", MakeSpline({distant, beyond})},
    };
    for (Case& c : cases)
    {
        const float length = c.spline.GetLength();
        const std::string logged = LoggedBy(
            [&]
            {
                // A failed ASSERT in the lambda ends only the lambda; the table checks after it
                // still run.
                for (int i = 0; i <= 20; ++i)
                {
                    D3DXVECTOR3 p;
                    ASSERT_TRUE(c.spline.GetPoint(length * static_cast<float>(i) / 20.0f, p));
                    EXPECT_TRUE(IsFinite(p)) << c.name << " " << i;
                    EXPECT_TRUE(IsFinite(c.spline.GetDirection())) << c.name << " " << i;
                }
            });
        EXPECT_EQ("", logged) << c.name;
        for (const auto& segment : c.spline.GetSegments())
        {
            // Neighbouring entries may be equal but must not fall. A NaN entry would fail too, as
            // any comparison with it is false.
            for (int i = 1; i <= CSpline::TSplineSegment::kSampleCount; ++i)
                EXPECT_LE(segment->arcTable[i - 1], segment->arcTable[i]) << c.name << " " << i;
        }
    }
}

// The argument is a fraction of the segment, and the table ends at 1. For 1.5 the segment logs the
// value with six decimals and answers with its end point, here B.
TEST(SplineTest, FractionBeyondTheTableLogsAndGivesTheEndPoint)
{
    CSpline spline = MakeSpline({A, B});
    spline.GetLength();
    CSpline::TSplineSegment& segment = *spline.GetSegments()[0];
    D3DXVECTOR3 p;
    const std::string logged = LoggedBy([&] { p = segment.Evaluate(1.5f); });
    EXPECT_EQ(B, p);
    EXPECT_NE(std::string::npos, logged.find("Error! 1.500000\n")) << logged;
}

TEST(SplineTest, DrawDebugTracesThePathAndBoxesThePoints)
{
    CSpline spline = MakeSpline({A, B, C});
    RecordingOverlay overlay;
    SetDebugDraw(&overlay);
    spline.DrawDebug(D3DXCOLOR(1.0f, 0.5f, 0.0f, 2.0f));
    // Cleared before the checks, because a failed ASSERT returns early and the overlay is a local
    // object that must not stay registered.
    SetDebugDraw(nullptr);

    ASSERT_EQ(1000u, overlay.lines.size());
    EXPECT_EQ(A, overlay.lines[0].a);
    // Each line starts exactly where the one before ended, so the path has no gaps.
    for (size_t i = 1; i < overlay.lines.size(); ++i)
        ASSERT_EQ(overlay.lines[i - 1].b, overlay.lines[i].a) << i;
    EXPECT_LT(Distance(C, overlay.lines.back().b), 0.1f);
    // The colour's components are red, green, blue, alpha. Alpha 2.0 is limited to 255, and 0.5 *
    // 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 127, 0), overlay.lines[0].color);

    ASSERT_EQ(3u, overlay.boxes.size());
    EXPECT_EQ(B, overlay.boxes[1].centre);
    EXPECT_EQ(5.0f, overlay.boxes[1].size);
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 127, 0), overlay.boxes[1].color);
}

// Relies on no overlay being set, which is why the test before it puts null back.
TEST(SplineTest, DrawDebugWithoutAnOverlayDrawsNothing)
{
    CSpline spline = MakeSpline({A, B});
    spline.DrawDebug(D3DXCOLOR(1, 1, 1, 1));
    EXPECT_TRUE(spline.IsDirty()); // not even built
}
