// The paths' construction and evaluation. For now only straight lines are whole; the curves,
// polylines, arcs and walk-surface routes follow.
#include "Scripting/Path.h"

#include "Scripting/WalkSurface.h"

CPath::CPath() = default;
CPath::~CPath() = default;

void CPath::Clear()
{
    m_Kind = kNone;
    m_NodePath.clear();
    m_Samples.clear();
    m_Curve.Clear();
}

bool CPath::GetPositionAtDistance(float* distance, D3DXVECTOR3* out)
{
    if (m_Kind != kLine)
        return false;
    if (m_LineStart == m_LineEnd)
    {
        m_Position = m_LineStart;
        *out = m_Position;
        return false;
    }
    D3DXVECTOR3 along = m_LineEnd - m_LineStart;
    const float length = D3DXVec3Length(&along);
    along /= length;
    const bool onPath = *distance < length;
    m_Position = m_LineStart + along * (onPath ? *distance : length);
    if (m_UseSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(&m_Position, m_Position.x, m_Position.y);
    *out = m_Position;
    return onPath;
}

float CPath::GetLength()
{
    if (m_Kind != kLine)
        return 0.0f;
    D3DXVECTOR3 along = m_LineEnd - m_LineStart;
    return D3DXVec3Length(&along);
}

bool CPath::BuildCustomPath(const std::vector<D3DXVECTOR3>&)
{
    Clear();
    return false;
}

bool CPath::BuildPath(const D3DXVECTOR3&, const D3DXVECTOR3&)
{
    m_Loop = false;
    return false;
}

bool CPath::BuildLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    m_Loop = false;
    m_LineStart = from;
    m_LineEnd = to;
    m_Kind = kLine;
    if (from != to)
    {
        D3DXVECTOR3 along = to - from;
        D3DXVec3Normalize(&m_Direction, &along);
    }
    return true;
}

bool CPath::BuildRoundPath(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&)
{
    Clear();
    return false;
}

void CPath::DrawDebug(CDebugInfo*) {}

void CPath::DrawMarker(CDebugInfo*, const D3DXVECTOR3&, D3DCOLOR, float) {}

void BezierPath::AddPoint(const D3DXVECTOR3& point)
{
    m_Resampled = false;
    m_ControlPoints.push_back(point);
}

void BezierPath::Clear()
{
    m_ControlPoints.clear();
    m_Segments.clear();
    m_Resampled = false;
}

float BezierPath::GetLength()
{
    return 0.0f;
}

bool BezierPath::GetPointAtDistance(float, D3DXVECTOR3*)
{
    return false;
}

void BezierPath::Resample() {}
