// Building the spline's segments with their arc-length tables, and evaluation by distance.
#include "Utils/Spline.h"

#include "Utils/DebugDraw.h"
#include "Utils/Log.h"

#include <algorithm>

namespace
{
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 d = b - a;
    return D3DXVec3Length(&d);
}

DWORD ColorChannel(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    return static_cast<DWORD>(value * 255.0f);
}

D3DCOLOR ToD3DColor(const D3DXCOLOR& color)
{
    return D3DCOLOR_ARGB(ColorChannel(color.a), ColorChannel(color.r), ColorChannel(color.g),
                         ColorChannel(color.b));
}
} // namespace

D3DXVECTOR3 CSpline::TSplineSegment::CurvePoint(float t) const
{
    D3DXVECTOR3 result;
    D3DXVec3CatmullRom(&result, &P0, &P1, &P2, &P3, t);
    return result;
}

D3DXVECTOR3 CSpline::TSplineSegment::Evaluate(float u)
{
    for (int i = 1; i <= sampleCount; ++i)
    {
        if (u > arcTable[i])
            continue;
        // Equal entries would divide by zero; the sample's own start stands in for them.
        const float span = arcTable[i] - arcTable[i - 1];
        const float fraction = span > 0.0f ? (u - arcTable[i - 1]) / span : 0.0f;
        const float t = (fraction + static_cast<float>(i - 1)) / static_cast<float>(sampleCount);
        const D3DXVECTOR3 position = CurvePoint(t);
        // A point just before gives the direction of travel, even at the segment's start.
        const D3DXVECTOR3 step = position - CurvePoint(t - 0.01f);
        if (D3DXVec3LengthSq(&step) > 0.0f)
            D3DXVec3Normalize(&direction, &step);
        return position;
    }
    g_Log.Print("Error! %f\n", u);
    return P2;
}

float CSpline::GetLength()
{
    if (m_bDirty)
        Build();
    return m_Points.empty() ? 0.0f : m_Points.back().parameter;
}

void CSpline::Build()
{
    m_Segments.clear();
    if (m_Points.size() < 2)
    {
        g_Log.Error("spline must have more than one point!");
        return;
    }
    m_bDirty = false;
    // The first and the last point are repeated as the outer control points.
    const int last = static_cast<int>(m_Points.size()) - 1;
    for (int j = 0; j < last; ++j)
        AddSegment(m_Points[std::max(j - 1, 0)], m_Points[j], m_Points[j + 1],
                   m_Points[std::min(j + 2, last)]);
}

void CSpline::AddSegment(const TSplinePoint& A, const TSplinePoint& B, TSplinePoint& C,
                         const TSplinePoint& D)
{
    auto segment = std::make_shared<TSplineSegment>();
    segment->start = m_Segments.empty() ? 0.0f : m_Segments.back()->end;
    segment->P0 = A.position;
    segment->P1 = B.position;
    segment->P2 = C.position;
    segment->P3 = D.position;

    // A finer polyline than the table's estimates the length.
    float length = 0.0f;
    D3DXVECTOR3 previous = segment->P1;
    for (float t = 0.1f; t < 1.000001f; t += 0.05f)
    {
        const D3DXVECTOR3 point = segment->CurvePoint(t);
        length += Distance(previous, point);
        previous = point;
    }
    segment->length = length;

    // The table maps distance to curve parameter, so equal distance steps give even speed.
    const int samples = segment->sampleCount;
    float sum = 0.0f;
    previous = segment->P1;
    for (int i = 0; i <= samples; ++i)
    {
        const D3DXVECTOR3 point = segment->CurvePoint(static_cast<float>(i) / samples);
        sum += Distance(previous, point);
        previous = point;
        // A segment without length has no distances to normalise: the parameter stands in.
        segment->arcTable[i] = length > 0.0f ? sum / length : static_cast<float>(i) / samples;
    }
    segment->arcTable[samples] = 1.0f;

    segment->end = segment->start + length;
    C.parameter = segment->end;
    m_Segments.push_back(segment);
}

CSpline::TSplineSegment* CSpline::FindSegment(float distance) const
{
    for (const auto& segment : m_Segments)
    {
        if (segment->start <= distance && distance <= segment->end)
            return segment.get();
    }
    return nullptr;
}

D3DXVECTOR3 CSpline::EvaluateAt(TSplineSegment& segment, float distance)
{
    // A segment without length holds only its start.
    const float span = segment.end - segment.start;
    const float u = span > 0.0f ? (distance - segment.start) / span : 0.0f;
    const D3DXVECTOR3 position = segment.Evaluate(u);
    m_vDirection = segment.direction;
    return position;
}

bool CSpline::GetPoint(float distance, D3DXVECTOR3& position)
{
    if (m_bDirty)
        Build();
    TSplineSegment* segment = FindSegment(distance);
    if (!segment)
        return false;
    position = EvaluateAt(*segment, distance);
    return true;
}

void CSpline::DrawDebug(const D3DXCOLOR& color)
{
    IDebugDraw* overlay = GetDebugDraw();
    if (!overlay)
        return;
    const D3DCOLOR lineColor = ToD3DColor(color);
    const float length = GetLength();
    D3DXVECTOR3 previous = m_Points.empty() ? D3DXVECTOR3(0, 0, 0) : m_Points.front().position;
    for (int i = 0; i < 1000; ++i)
    {
        const float distance = static_cast<float>(i) * 0.001f * length;
        TSplineSegment* segment = FindSegment(distance);
        if (!segment)
            continue;
        const D3DXVECTOR3 position = EvaluateAt(*segment, distance);
        overlay->AddLine(previous, position, lineColor);
        previous = position;
    }
    for (const TSplinePoint& point : m_Points)
        overlay->AddBox(point.position, 5.0f, lineColor);
}
