// The paths' construction, evaluation and debug drawing: curves through control points, polylines,
// straight lines, arcs, and routes found over the walk surface.
#include "Scripting/Path.h"

#include "Graphics/DebugInfo.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
const D3DCOLOR kBlue = D3DCOLOR_RGBA(0, 0, 255, 255);
const D3DCOLOR kRed = D3DCOLOR_RGBA(255, 0, 0, 255);
const D3DCOLOR kGreen = 0xFF00FF00;
// Without a walk surface the markers take this size.
const float kDefaultMarkerSize = 100.0f;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 between = b - a;
    return D3DXVec3Length(&between);
}

// A step of no length has no direction: the one held is kept rather than made zero.
void PointAlong(D3DXVECTOR3* direction, const D3DXVECTOR3& step)
{
    const float length = D3DXVec3Length(&step);
    if (length > 0.0f)
        *direction = step / length;
}

// Starts from a zero vector because PointAlong leaves its target alone for an input of no length,
// so a zero vector comes back as zero and never as a division by zero.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 unit(0.0f, 0.0f, 0.0f);
    PointAlong(&unit, v);
    return unit;
}

// The angle between two vectors, 0 to pi, well-conditioned at both ends.
float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // The cross and dot products both scale with the two lengths, so the inputs need not be unit
    // vectors. A zero vector gives atan2(0, 0), which is 0.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &a, &b);
    return std::atan2(D3DXVec3Length(&cross), D3DXVec3Dot(&a, &b));
}

// A rotation in the xy plane that keeps the height: positive angles turn from +x towards +y, so
// (1, 0, 5) turned by half of pi becomes (0, 1, 5).
D3DXVECTOR3 TurnedAboutUp(const D3DXVECTOR3& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return D3DXVECTOR3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}
} // namespace

// Static constants given their values inside a class still need one definition outside it, before
// C++17, wherever their address or a reference to them is taken.
const int BezierPath::kCurveSteps;
const int BezierPath::kSamplesPerSegment;
const int CPath::kClockwise;
const int CPath::kCounterClockwise;

CPath::CPath() = default;
CPath::~CPath() = default;

// After this every evaluation returns false and the length is 0, until a build sets a kind again.
// The loop flag and the last evaluated position and direction are kept.
void CPath::Clear()
{
    m_Kind = kNone;
    m_NodePath.clear();
    m_Samples.clear();
    m_Curve.Clear();
}

// Each sample holds the distance travelled up to its point, so the last one holds the whole
// length. Points (0,0,0), (3,4,0) and (3,4,12) are stored at 0, 5 and 17. The node path is left
// alone, since BuildPath has just filled it when it calls this.
void CPath::SetPolyline(const std::vector<D3DXVECTOR3>& points)
{
    m_Kind = kPolyline;
    m_Samples.clear();
    float distance = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i > 0)
            distance += Distance(points[i - 1], points[i]);
        m_Samples.push_back({distance, points[i]});
    }
}

// The result tells whether the distance lies on the path. Curves, polylines with points and lines
// still deliver their end point along with false, while an arc does not.
bool CPath::GetPositionAtDistance(float* distance, D3DXVECTOR3* out)
{
    if (m_Kind != kNone && m_Loop)
    {
        // The wrapped value is written back to the caller's distance: on a loop of length 10, 23
        // becomes 3. A distance of exactly 10 is not wrapped, and a path of no length is skipped
        // because fmod by zero gives no number.
        const float length = GetLength();
        if (*distance > length && length > 0.0f)
            *distance = std::fmod(*distance, length);
    }
    switch (m_Kind)
    {
    case kCurve:
        return GetCurvePosition(*distance, out);
    case kPolyline:
        return GetPolylinePosition(*distance, out);
    case kLine:
        return GetLinePosition(*distance, out);
    case kArc:
        return GetArcPosition(*distance, out);
    default:
        return false;
    }
}

// The length is asked for first, which also resamples the curve if points were added since. A
// distance equal to the length still counts as on the path, unlike on a polyline, a line or an
// arc.
bool CPath::GetCurvePosition(float distance, D3DXVECTOR3* out)
{
    const float length = m_Curve.GetLength();
    const bool onPath = distance <= length;
    m_Curve.GetPointAtDistance(onPath ? distance : length, &m_Position);
    m_Direction = m_Curve.m_Direction;
    *out = m_Position;
    return onPath;
}

bool CPath::GetPolylinePosition(float distance, D3DXVECTOR3* out)
{
    if (m_Samples.empty())
        return false;
    const Sample& last = m_Samples.back();
    // A single point has no segment to take a direction from, so the held direction stays and the
    // path counts as already ended.
    if (m_Samples.size() < 2)
    {
        m_Position = last.point;
        *out = m_Position;
        return false;
    }
    // Written as a negation so that a distance that is not a number also ends here. The search
    // below relies on this test: it has no bound of its own and stops only because the last sample
    // lies beyond the distance.
    if (!(distance < last.distance))
    {
        m_Position = last.point;
        PointAlong(&m_Direction, last.point - m_Samples[m_Samples.size() - 2].point);
        *out = m_Position;
        return false;
    }
    size_t i = 1;
    // The comparison includes equality so that repeated points, whose samples share one distance,
    // are stepped over instead of dividing by a zero span.
    while (m_Samples[i].distance <= distance)
        ++i;
    const Sample& from = m_Samples[i - 1];
    const Sample& to = m_Samples[i];
    // Only a distance before the start can meet a segment of no length: it stays at its start.
    const float span = to.distance - from.distance;
    // Each end is weighted by the distance to the other one. With samples at 0, 5 and 17, a
    // distance of 8 falls in the last segment, whose span is 12: the weights are 9/12 for its
    // start and 3/12 for its end. A negative distance extends the first segment backwards.
    m_Position = span > 0.0f ? from.point * ((to.distance - distance) / span) +
                                   to.point * ((distance - from.distance) / span)
                             : from.point;
    PointAlong(&m_Direction, to.point - from.point);
    *out = m_Position;
    return true;
}

bool CPath::GetLinePosition(float distance, D3DXVECTOR3* out)
{
    // Equal ends would divide by a zero length below. The direction is not touched anywhere in
    // this method: BuildLine set it once for the whole line.
    if (m_LineStart == m_LineEnd)
    {
        m_Position = m_LineStart;
        *out = m_Position;
        return false;
    }
    const D3DXVECTOR3 along = m_LineEnd - m_LineStart;
    const float length = D3DXVec3Length(&along);
    const bool onPath = distance < length;
    m_Position = m_LineStart + along / length * (onPath ? distance : length);
    if (m_UseSurface && m_pSurface)
    {
        // Past the end the height is the ground's at the end itself.
        const D3DXVECTOR3& place = onPath ? m_Position : m_LineEnd;
        m_pSurface->ProjectOnSurface(&m_Position, place.x, place.y);
    }
    *out = m_Position;
    return onPath;
}

// Unlike the other kinds, a distance at or past the end leaves both the output and the held
// position unchanged.
bool CPath::GetArcPosition(float distance, D3DXVECTOR3* out)
{
    const float angleTravelled = distance / m_ArcRadius;
    // Arc length divided by radius is the angle in radians: 5 along a radius of 10 is 0.5.
    if (!(angleTravelled < m_ArcSpan))
        return false;
    const bool clockwise = m_ArcSense == kClockwise;
    const float angle =
        clockwise ? m_ArcStartAngle - angleTravelled : m_ArcStartAngle + angleTravelled;
    // Only x and y are computed. Without the surface the height stays what the caller put into the
    // output, so it has to be filled in beforehand, as DrawArc does.
    out->x = m_ArcCentre.x + m_ArcRadius * std::cos(angle);
    out->y = m_ArcCentre.y + m_ArcRadius * std::sin(angle);
    // A failed projection has already overwritten x and y of the output, but the held position and
    // direction still belong to the last good evaluation.
    if (m_UseSurface && m_pSurface && !m_pSurface->ProjectOnSurface(out, out->x, out->y))
        return false;
    m_Position = *out;
    const D3DXVECTOR3 radial = m_Position - m_ArcCentre;
    // The tangent is the radius turned a quarter. At radial (1, 0) the counter-clockwise direction
    // is (0, 1) and the clockwise one (0, -1); the height plays no part.
    const float k = clockwise ? 1.0f : -1.0f;
    PointAlong(&m_Direction, D3DXVECTOR3(k * radial.y, -k * radial.x, 0.0f));
    return true;
}

float CPath::GetLength()
{
    switch (m_Kind)
    {
    case kCurve:
        // Not a plain read: the first call after a control point was added resamples the curve.
        return m_Curve.GetLength();
    case kPolyline:
        return m_Samples.empty() ? 0.0f : m_Samples.back().distance;
    case kLine:
        return Distance(m_LineStart, m_LineEnd);
    case kArc:
        return m_ArcSpan * m_ArcRadius;
    default:
        return 0.0f;
    }
}

bool CPath::BuildCustomPath(const std::vector<D3DXVECTOR3>& points)
{
    m_Loop = false;
    // Clearing comes before the count is checked, so a refused build leaves no path rather than
    // the previous one.
    Clear();
    if (points.size() < 2)
    {
        g_Log.Print("Error at function CPath::BuildCustomPath not enough points, must be at least "
                    "2.\n");
        return false;
    }
    // A curve has no segment until its fourth control point, so two or three points become a
    // polyline.
    if (points.size() < 4)
    {
        SetPolyline(points);
        return true;
    }
    m_Kind = kCurve;
    for (const D3DXVECTOR3& point : points)
        m_Curve.AddPoint(point);
    return true;
}

bool CPath::BuildPath(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    m_Loop = false;
    // A goal node implies a surface, which is why the pointer is used unchecked below. Without a
    // goal the previous path stays, except that it no longer loops.
    WalkNode* goal = m_pSurface ? m_pSurface->GetNodeAt(to.x, to.y) : nullptr;
    if (!goal)
        return false;
    // From here on a failure leaves the path without a kind, so the previous route is no longer
    // followed.
    m_Kind = kNone;
    if (!m_pSurface->m_Valid)
        return false;
    m_NodePath.clear();
    if (!m_pSurface->FindPathFrom(from, goal, &m_NodePath, m_Smooth) || m_NodePath.empty())
        return false;

    // The target itself, at the goal node's height.
    const D3DXVECTOR3 target(to.x, to.y, goal->z);
    const size_t n = m_NodePath.size();
    // Short routes run straight through every node; from six nodes on they become a curve.
    if (n < 6)
    {
        std::vector<D3DXVECTOR3> points{from};
        for (const WalkNode* node : m_NodePath)
            points.push_back(node->Position());
        // The target takes the goal node's height, so the flat distance is the length of this last
        // stretch. A target exactly on the node adds no sample.
        const float offNode = std::hypot(to.x - goal->x, to.y - goal->y);
        SetPolyline(points);
        if (offNode > 0.0f)
            m_Samples.push_back({m_Samples.back().distance + offNode, target});
        return true;
    }
    m_Kind = kCurve;
    m_Curve.Clear();
    m_Curve.AddPoint(from);
    // The first and last nodes are left out because the start and the target stand in for them.
    // Six nodes thus give six control points, enough for a curve.
    for (size_t i = 1; i + 1 < n; ++i)
        m_Curve.AddPoint(m_NodePath[i]->Position());
    m_Curve.AddPoint(target);
    return true;
}

bool CPath::BuildLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    m_Loop = false;
    m_LineStart = from;
    m_LineEnd = to;
    m_Kind = kLine;
    // With equal ends the previous direction is kept. The build still succeeds, but each
    // evaluation then returns the start and false.
    if (from != to)
        m_Direction = Normalized(to - from);
    return true;
}

bool CPath::BuildRoundPath(const D3DXVECTOR3& start, const D3DXVECTOR3& centre,
                           const D3DXVECTOR3& end)
{
    m_Loop = false;
    m_Kind = kCurve;
    m_Curve.Clear();
    const D3DXVECTOR3 fromStart = Normalized(start - centre);
    const float startRadius = Distance(centre, start);
    const D3DXVECTOR3 toEnd = Normalized(end - centre);
    const float endRadius = Distance(centre, end);

    // The end's direction turned a quarter clockwise tells on which side the start lies, and
    // so which way round is the shorter.
    const float between = AngleBetween(fromStart, toEnd);
    const D3DXVECTOR3 rightOfEnd(toEnd.y, -toEnd.x, 0.0f);
    const float side = AngleBetween(rightOfEnd, fromStart);
    // One tenth of the whole turn, signed. With the start at (1, 0) and the end at (0, 1) from the
    // centre, the side angle is 0 and the turn positive, counter-clockwise; a start at (-1, 0)
    // gives pi and turns clockwise.
    const float turn = side >= 1.5707964f ? -0.1f * between : 0.1f * between;

    m_Curve.AddPoint(start);
    for (int i = 1; i <= 9; ++i)
    {
        const float share = 0.1f * float(i);
        // The radius slides from the start's to the end's, so the two need not be equally far from
        // the centre: with 10 and 20 the fifth point lies at 15.
        const float radius = (1.0f - share) * startRadius + share * endRadius;
        m_Curve.AddPoint(centre + TurnedAboutUp(fromStart, turn * float(i)) * radius);
    }
    m_Curve.AddPoint(end);
    return true;
}

void CPath::DrawDebug(CDebugInfo* overlay)
{
    if (!overlay)
        return;
    const float size = m_pSurface ? std::max(m_pSurface->m_CellSizeX, m_pSurface->m_CellSizeY)
                                  : kDefaultMarkerSize;
    // Drawing evaluates the path; what the owner last evaluated is put back afterwards.
    const bool loop = m_Loop;
    const D3DXVECTOR3 position = m_Position;
    const D3DXVECTOR3 direction = m_Direction;
    // Saved separately because resampling and point lookups overwrite the curve's own direction
    // too.
    const D3DXVECTOR3 curveDirection = m_Curve.m_Direction;
    m_Loop = false;
    switch (m_Kind)
    {
    case kCurve:
        if (!m_Curve.m_ControlPoints.empty())
        {
            const float length = m_Curve.GetLength();
            m_Curve.m_Spline.DrawDebug(D3DXCOLOR(0.0f, 0.0f, 1.0f, 1.0f));
            // The end marker is taken 0.01 short of the length, just inside the curve. The loop
            // variable is a copy, which the evaluation may rewrite.
            for (float at : {0.0f, length - 0.01f})
            {
                D3DXVECTOR3 point;
                GetPositionAtDistance(&at, &point);
                DrawMarker(overlay, point, kRed, size);
            }
        }
        break;
    case kPolyline:
        if (m_Samples.size() >= 2)
        {
            DrawMarker(overlay, m_Samples.front().point, kRed, size);
            for (size_t i = 1; i < m_Samples.size(); ++i)
                overlay->AddLine(m_Samples[i - 1].point, m_Samples[i].point,
                                 i % 2 == 1 ? kBlue : kRed);
            DrawMarker(overlay, m_Samples.back().point, kRed, size);
        }
        break;
    case kLine:
        overlay->AddLine(m_LineStart, m_LineEnd, kBlue);
        break;
    case kArc:
        DrawArc(overlay);
        break;
    default:
        break;
    }
    if (g_UseAltPathFindingAlgorithm)
    {
        const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
        for (const WalkNode* node : m_NodePath)
        {
            const D3DXVECTOR3 centre = node->Position();
            overlay->AddCircle(centre, D3DXVECTOR3(1.0f, 0.0f, 0.0f), size, white);
            overlay->AddCircle(centre, D3DXVECTOR3(0.0f, 1.0f, 0.0f), size, white);
            overlay->AddCircle(centre, D3DXVECTOR3(0.0f, 0.0f, 1.0f), size, white);
        }
    }
    m_Loop = loop;
    m_Position = position;
    m_Direction = direction;
    m_Curve.m_Direction = curveDirection;
}

void CPath::DrawArc(CDebugInfo* overlay)
{
    const float length = m_ArcSpan * m_ArcRadius;
    D3DXVECTOR3 previous = m_LineStart;
    bool previousOnPath = false;
    // Samples run from 0 to 0.9 of the length, since the full length is already refused as past
    // the end. A line needs both of its samples on the path, so a place the surface refuses leaves
    // a gap.
    for (int i = 0; i < 10; ++i)
    {
        float at = 0.1f * float(i) * length;
        D3DXVECTOR3 point = m_LineStart;
        const bool onPath = GetPositionAtDistance(&at, &point);
        if (onPath && previousOnPath)
            overlay->AddLine(previous, point, kGreen);
        previous = point;
        previousOnPath = onPath;
    }
}

void CPath::DrawMarker(CDebugInfo* overlay, const D3DXVECTOR3& point, D3DCOLOR colour, float size)
{
    if (!overlay)
        return;
    // The marker stands on its point and opens upwards: for size 100 the cross lies 100 above with
    // arms of 25, and five lines join the point to its middle and tips.
    const D3DXVECTOR3 top = point + D3DXVECTOR3(0.0f, 0.0f, size);
    const float arm = size / 4.0f;
    const D3DXVECTOR3 east = top + D3DXVECTOR3(arm, 0.0f, 0.0f);
    const D3DXVECTOR3 west = top - D3DXVECTOR3(arm, 0.0f, 0.0f);
    const D3DXVECTOR3 north = top + D3DXVECTOR3(0.0f, arm, 0.0f);
    const D3DXVECTOR3 south = top - D3DXVECTOR3(0.0f, arm, 0.0f);
    for (const D3DXVECTOR3& end : {top, east, west, north, south})
        overlay->AddLine(point, end, colour);
    overlay->AddLine(east, west, colour);
    overlay->AddLine(north, south, colour);
}

void BezierPath::AddPoint(const D3DXVECTOR3& point)
{
    m_Resampled = false;
    m_ControlPoints.push_back(point);
    const size_t n = m_ControlPoints.size();
    const std::vector<D3DXVECTOR3>& q = m_ControlPoints;
    // The first three points are only stored; the fourth makes the first segment from all four.
    if (n == 4)
    {
        Segment first;
        first.start = 0.0f;
        first.end = SegmentLength(q[0], q[1], q[2], q[3]);
        std::copy(q.begin(), q.end(), first.p);
        m_Segments.push_back(first);
        m_Length = first.end;
        return;
    }
    if (n < 5 || m_Segments.empty())
        return;
    // The new segment takes over at the middle of the last one, from its split point and with
    // its tangent there, so the curve runs on smoothly.
    const Segment& last = m_Segments.back();
    // Repeated halving splits the last segment at its parameter 0.5: the final midpoint lies on
    // the curve, and the one before it, towards the end, gives the tangent there.
    const D3DXVECTOR3 m01 = (last.p[0] + last.p[1]) / 2.0f;
    const D3DXVECTOR3 m12 = (last.p[1] + last.p[2]) / 2.0f;
    const D3DXVECTOR3 m23 = (last.p[2] + last.p[3]) / 2.0f;
    const D3DXVECTOR3 m012 = (m01 + m12) / 2.0f;
    const D3DXVECTOR3 m123 = (m12 + m23) / 2.0f;
    const D3DXVECTOR3 m0123 = (m012 + m123) / 2.0f;
    Segment next;
    // The segments overlap by half. If the last one covers 0 to 10 and the new one is 8 long, the
    // new one covers 5 to 13.
    next.start = last.end - (last.end - last.start) * 0.5f;
    next.end = next.start + SegmentLength(m0123, m123, last.p[3], q[n - 1]);
    next.p[0] = m0123;
    next.p[1] = m123;
    next.p[2] = last.p[3];
    next.p[3] = q[n - 1];
    // The reference to the last segment may dangle once this grows the vector, so everything
    // needed from it is read before.
    m_Segments.push_back(next);
    m_Length = next.end;
}

void BezierPath::Clear()
{
    m_ControlPoints.clear();
    m_Segments.clear();
    m_Spline = CSpline();
    m_Resampled = false;
}

float BezierPath::GetLength()
{
    if (!m_Resampled)
        Resample();
    return m_Spline.GetLength();
}

bool BezierPath::GetPointAtDistance(float distance, D3DXVECTOR3* out)
{
    if (!m_Resampled)
        Resample();
    // A failed lookup returns before the direction is updated, so the previous one remains.
    if (!m_Spline.GetPoint(distance, *out))
        return false;
    m_Direction = m_Spline.GetDirection();
    return true;
}

void BezierPath::Resample()
{
    m_Spline = CSpline();
    std::vector<CSpline::TSplinePoint>& points = m_Spline.GetPoints();
    const float total = m_Length;
    // Without segments this division gives infinity or no number, the test below fails, and only
    // the last control point goes into the spline.
    const float spacing = total / float(m_Segments.size() * kSamplesPerSegment);
    if (total > spacing)
    {
        float d = 0.0f;
        do
        {
            if (m_ControlPoints.size() > 3 && d >= 0.0f && d <= total)
                if (const Segment* segment = SegmentAt(d))
                {
                    const float span = segment->end - segment->start;
                    // The share of the segment's distance serves as the curve parameter. The point
                    // a further 0.01 ahead gives the direction and may lie slightly beyond the
                    // segment, which the formula allows.
                    const float t = span > 0.0f ? (d - segment->start) / span : 0.0f;
                    const D3DXVECTOR3 point =
                        Evaluate(segment->p[0], segment->p[1], segment->p[2], segment->p[3], t);
                    const D3DXVECTOR3 ahead = Evaluate(segment->p[0], segment->p[1], segment->p[2],
                                                       segment->p[3], t + 0.01f);
                    PointAlong(&m_Direction, ahead - point);
                    points.push_back({0.0f, point});
                }
            const float before = d;
            d += spacing;
            // A spacing lost in the distance's precision would never reach the end.
            if (d == before)
                break;
        } while (spacing < total - d);
    }
    // The walk stops once no more than one spacing is left, so the last control point is added to
    // make the spline end exactly on it.
    if (!m_ControlPoints.empty())
        points.push_back({0.0f, m_ControlPoints.back()});
    m_Spline.SetDirty();
    m_Resampled = true;
}

// With segments covering 0 to 10 and 5 to 13, a distance of 7 finds the second. The pointer holds
// only until the segments change.
const BezierPath::Segment* BezierPath::SegmentAt(float distance) const
{
    // Where two segments overlap, the later one holds the curve.
    for (auto it = m_Segments.rbegin(); it != m_Segments.rend(); ++it)
        if (it->start <= distance && distance <= it->end)
            return &*it;
    return nullptr;
}

D3DXVECTOR3 BezierPath::Evaluate(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1,
                                 const D3DXVECTOR3& p2, const D3DXVECTOR3& p3, float t)
{
    // The cubic Bezier weights add up to 1; at 0.5 they are 0.125, 0.375, 0.375 and 0.125. The
    // parameter is not clamped.
    const double s = t;
    const double r = 1.0 - s;
    const double w0 = r * r * r;
    const double w1 = 3.0 * s * r * r;
    const double w2 = 3.0 * s * s * r;
    const double w3 = s * s * s;
    return D3DXVECTOR3(float(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x),
                       float(w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y),
                       float(w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z));
}

// Sums straight chords between evenly spaced parameters, so the result approaches the true length
// from below.
float BezierPath::SegmentLength(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                const D3DXVECTOR3& p3)
{
    float length = 0.0f;
    D3DXVECTOR3 previous = p0;
    float t = 0.0f;
    for (int i = 1; i < kCurveSteps; ++i)
    {
        t += 1.0f / float(kCurveSteps);
        const D3DXVECTOR3 point = Evaluate(p0, p1, p2, p3, t);
        length += Distance(previous, point);
        previous = point;
    }
    // The last chord goes to the end point itself, because the summed steps may miss 1 by
    // rounding.
    return length + Distance(previous, p3);
}
