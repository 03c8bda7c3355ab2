// CarPath: a route's line through its segments' points, the segment at a distance, its cars and
// the crosswalks that lie across it.
#include "city/CarPath.h"

#include "Scene/GeomObject.h"
#include "city/Crosswalk.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Cross products no larger than this count as parallel, which keeps MeetsPiece from dividing by
// almost nothing. A piece or walker line without length ends here too.
const float kParallelLimit = 1.1920929e-7f;
// A hair beyond 1, so that a walker line through a point is met by both pieces beside it.
const float kFractionLimit = 1.0000001f;

D3DXVECTOR3 WorldPosition(const GeomObject& object)
{
    const float* p = object.GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// Whether the walker line from entry to exit meets the piece from a to b in the x-y plane;
// fraction: how far along the piece.
bool MeetsPiece(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& entry,
                const D3DXVECTOR3& exit, float* fraction)
{
    // Only x and y are used below, so a height difference between road and crosswalk does not
    // matter.
    const D3DXVECTOR3 d = b - a, e = exit - entry, q = entry - a;
    const float den = e.x * d.y - e.y * d.x;
    if (std::fabs(den) <= kParallelLimit)
        return false;
    // Solves a + u*d = entry + v*e. With a (0,0), b (10,0), entry (4,-2) and exit (4,2), den is
    // -40, u is 0.4 and v is 0.5: the lines meet 4 m along the piece, halfway across the walker
    // line.
    const float u = (e.x * q.y - e.y * q.x) / den;
    const float v = (d.x * q.y - d.y * q.x) / den;
    if (u < 0 || u > kFractionLimit || v < 0 || v > kFractionLimit)
        return false;
    *fraction = u;
    return true;
}

// The smallest fraction along the piece at which one of the crosswalk's lanes meets it.
bool CrosswalkMeetsPiece(const Crosswalk& crosswalk, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                         float* fraction)
{
    // Also tells whether *fraction holds a value yet: the first hit is stored outright and later
    // ones can only lower it, so the caller's starting value plays no part.
    bool met = false;
    for (const CrosswalkLane& lane : crosswalk.lanes)
    {
        if (!lane.entry || !lane.exit)
            continue;
        float u = 0;
        if (!MeetsPiece(a, b, WorldPosition(*lane.entry), WorldPosition(*lane.exit), &u))
            continue;
        *fraction = met ? std::min(*fraction, u) : u;
        met = true;
    }
    return met;
}
} // namespace

// Segment starts are measured while the line grows, so the points must go in segment by segment.
// PlaceCrosswalks reads the finished line and belongs after this call.
void CarPath::Init(const std::vector<CarPathSegment*>& routeSegments)
{
    segments = routeSegments;
    segmentStarts.clear();
    allowedKinds.clear();
    if (!segments.empty())
    {
        // Only the two end segments restrict the route. An empty set admits every kind, so the
        // other end then decides alone; {Bus, General} and {General} leave {General}.
        const std::set<std::string>& first = segments.front()->allowedKinds;
        const std::set<std::string>& last = segments.back()->allowedKinds;
        if (last.empty())
            allowedKinds = first;
        else if (first.empty())
            allowedKinds = last;
        else
            std::set_intersection(first.begin(), first.end(), last.begin(), last.end(),
                                  std::inserter(allowedKinds, allowedKinds.begin()));
    }

    spline = CSpline();
    std::vector<CSpline::TSplinePoint>& points = spline.GetPoints();
    for (const CarPathSegment* segment : segments)
    {
        // A segment begins where the line so far ends, so the stretch joining it to its
        // predecessor belongs to it. On a straight line with points at 0 and 10 m, then 15 and 25
        // m, the second segment starts at 10. Below two points there is no length to ask for.
        float start = segmentStarts.empty() ? 0.0f : segmentStarts.back();
        if (points.size() >= 2)
            start = spline.GetLength();
        segmentStarts.push_back(start);
        for (const GeomObject* object : segment->objects)
        {
            CSpline::TSplinePoint point;
            point.position = WorldPosition(*object);
            points.push_back(point);
            // The point was added directly to the spline's own list, so the spline must be told
            // before the next segment asks for the length.
            spline.SetDirty();
        }
    }
    if (spline.IsDirty())
        spline.Build();
    startPoint = GetPointAt(0).position;
}

CarPathPoint CarPath::GetPointAt(float distance)
{
    CarPathPoint point;
    const float length = GetLength();
    if (!spline.GetPoint(std::min(std::max(distance, 0.0f), length), point.position))
        return CarPathPoint();
    // GetDirection takes no distance, so it has to follow the GetPoint call it belongs to.
    point.direction = spline.GetDirection();
    return point;
}

CarPathSegment* CarPath::GetSegmentAt(float distance) const
{
    if (segments.empty())
        return nullptr;
    // The segment is the one before the first start beyond the distance: with starts 0, 10 and 25,
    // distance 10 gives index 1. The clamp below sends distances before the route to the first
    // segment.
    const auto after = std::upper_bound(segmentStarts.begin(), segmentStarts.end(), distance);
    const ptrdiff_t k = std::distance(segmentStarts.begin(), after) - 1;
    const ptrdiff_t last = static_cast<ptrdiff_t>(segments.size()) - 1;
    return segments[static_cast<size_t>(std::min(std::max<ptrdiff_t>(k, 0), last))];
}

float CarPath::GetSegmentStart(const CarPathSegment* segment) const
{
    // A segment that is not found gives an index past the last start, hence 0. One listed twice
    // gives its first start.
    const auto found = std::find(segments.begin(), segments.end(), segment);
    const size_t index = static_cast<size_t>(std::distance(segments.begin(), found));
    return index < segmentStarts.size() ? segmentStarts[index] : 0.0f;
}

float CarPath::GetLength()
{
    // A single point cannot be built; asking the spline again would log the failure each time.
    if (spline.GetPoints().size() < 2)
        return 0;
    return spline.GetLength();
}

void CarPath::RemoveCar(const Car* car)
{
    const auto found = std::find_if(
        cars.begin(), cars.end(), [car](const std::shared_ptr<Car>& c) { return c.get() == car; });
    if (found != cars.end())
        cars.erase(found);
    // Gives back the closed end that SpawnCar reserved, but not while another car is still on the
    // route.
    if (cars.empty() && !segments.empty())
        segments.back()->free = true;
}

void CarPath::PlaceCrosswalks(const std::vector<std::shared_ptr<Crosswalk>>& all)
{
    const std::vector<CSpline::TSplinePoint>& points = spline.GetPoints();
    if (points.size() < 2)
        return;
    // The parameters read below come from the build; Init sets only the positions.
    if (spline.IsDirty())
        spline.Build();
    // Crosswalks are tested against straight pieces between neighbouring points, not against the
    // curve. Going from the start makes the first hit the nearest one.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const CSpline::TSplinePoint& a = points[i - 1];
        const CSpline::TSplinePoint& b = points[i];
        for (const std::shared_ptr<Crosswalk>& crosswalk : all)
        {
            float u = 0;
            if (!crosswalk || !CrosswalkMeetsPiece(*crosswalk, a.position, b.position, &u))
                continue;
            const bool known =
                std::any_of(crosswalks.begin(), crosswalks.end(),
                            [&](const CrosswalkPlace& p) { return p.crosswalk == crosswalk; });
            // The distance is interpolated between the piece's ends: parameters 20 and 30 with u
            // 0.4 give 24.
            if (!known)
                crosswalks.push_back({crosswalk, a.parameter + (b.parameter - a.parameter) * u});
        }
    }
}
