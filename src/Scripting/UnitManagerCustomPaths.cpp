// The builders of the named custom paths from the manager's pending points: curves, polylines,
// routes over the walk surface through the points, and closed stadiums around a segment.
#include "Scripting/UnitManager.h"

#include "Scripting/Path.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
// Segments of a stadium's ends: at least this many, and a bound that keeps a script's count
// from asking for more points than any route could use.
const int kFewestFilletSegments = 5;
const int kMostFilletSegments = 65536;

int FilletSegments(float value)
{
    if (!(value >= float(kFewestFilletSegments)))
        return kFewestFilletSegments;
    if (value >= float(kMostFilletSegments))
        return kMostFilletSegments;
    return int(value);
}

// The stored path when rebuilding one, taken out of the map so that a failed build leaves no
// name bound to a destroyed path; otherwise a new one.
std::unique_ptr<CPath> TakePath(std::map<std::string, std::unique_ptr<CPath>>& paths,
                                const std::string& name, bool rebuild, WalkSurface* surface)
{
    std::unique_ptr<CPath> path;
    auto found = rebuild ? paths.find(name) : paths.end();
    if (found != paths.end())
    {
        path = std::move(found->second);
        paths.erase(found);
    }
    if (!path)
        path = std::make_unique<CPath>();
    path->m_pSurface = surface;
    return path;
}
} // namespace

void UnitManager::BuildCustomPathPoints(const std::string& name, bool rebuild)
{
    std::unique_ptr<CPath> path = TakePath(m_CustomPaths, name, rebuild, m_pSurface);
    if (path->BuildCustomPath(m_PendingPoints))
        m_CustomPaths[name] = std::move(path);
    else
        g_Log.Print("Error at function UnitManager::BuildCustomPathPoints failed to build new "
                    "path.\n");
    m_PendingPoints.clear();
}

void UnitManager::BuildCustomPathPolyline(const std::string& name, bool rebuild)
{
    std::unique_ptr<CPath> path = TakePath(m_CustomPaths, name, rebuild, m_pSurface);
    path->m_Loop = false;
    path->Clear();
    if (m_PendingPoints.size() >= 2)
    {
        path->SetPolyline(m_PendingPoints);
        m_CustomPaths[name] = std::move(path);
    }
    else
    {
        g_Log.Print("Error at function CPath::BuildCustomPathPolyline not enough points, must be "
                    "at least 2.\n");
        g_Log.Print("Error at function UnitManager::BuildCustomPathPolyline failed to build new "
                    "path.\n");
    }
    m_PendingPoints.clear();
}

void UnitManager::BuildCustomPathPointsSurface(const std::string& name, bool rebuild)
{
    if (m_PendingPoints.size() < 2)
    {
        g_Log.Print("Error at function UnitManager::BuildCustomPathPointsSurface not enough "
                    "points.\n");
        return;
    }
    // The routes are found first: a failed one leaves a path being rebuilt as it was.
    std::vector<D3DXVECTOR3> collected;
    bool routed = m_pSurface != nullptr;
    for (size_t i = 1; i < m_PendingPoints.size() && routed; ++i)
    {
        const D3DXVECTOR3& from = m_PendingPoints[i - 1];
        const D3DXVECTOR3& to = m_PendingPoints[i];
        WalkNode* goal = m_pSurface->GetNodeAt(to.x, to.y);
        if (!goal)
        {
            g_Log.Print("Warning at function UnitManager::BuildCustomPathPointsSurface "
                        "destination node not found\n");
            continue;
        }
        std::vector<WalkNode*> nodes;
        routed = m_pSurface->FindPathFrom(from, goal, &nodes, true);
        for (const WalkNode* node : nodes)
            collected.push_back(node->Position());
    }
    if (!routed)
    {
        g_Log.Print("Error at function UnitManager::BuildCustomPathPointsSurface failed to build "
                    "one of paths.\n");
        m_PendingPoints.clear();
        return;
    }
    // A route that ends where it began is closed.
    if (m_PendingPoints.back() == m_PendingPoints.front() && !collected.empty() &&
        collected.back() != collected.front())
        collected.push_back(collected.front());

    std::unique_ptr<CPath> path = TakePath(m_CustomPaths, name, rebuild, m_pSurface);
    if (path->BuildCustomPath(collected))
        m_CustomPaths[name] = std::move(path);
    else
        g_Log.Print("Error at function UnitManager::BuildCustomPathPointsSurface failed to build "
                    "new path.\n");
    m_PendingPoints.clear();
}

void UnitManager::BuildCustomPathFilletRect(const std::string& name, bool rebuild)
{
    if (m_PendingPoints.size() < 3)
    {
        g_Log.Print("Error at function UnitManager::BuildCustomPathFilletRect, failed to build "
                    "path, number of points for fillet rect path must be 3.\n");
        return;
    }
    const D3DXVECTOR3 p0 = m_PendingPoints[0];
    const D3DXVECTOR3 p1 = m_PendingPoints[1];
    const float radius = m_PendingPoints[2].x;
    const int segments = FilletSegments(m_PendingPoints[2].y);

    const D3DXVECTOR3 between = p1 - p0;
    const float length = D3DXVec3Length(&between);
    const D3DXVECTOR3 u = length > 0.0f ? between / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 middle = (p0 + p1) / 2.0f;
    const D3DXVECTOR3 left(-u.y, u.x, 0.0f);
    const D3DXVECTOR3 right(u.y, -u.x, 0.0f);
    const int half = segments / 2;
    const float turn = float(D3DX_PI) / float(segments + 2);
    // Ends apart only in height have no side to turn from.
    const bool flat = left.x == 0.0f && left.y == 0.0f;
    const float leftAngle = flat ? 0.0f : std::atan2(left.y, left.x);
    const float rightAngle = flat ? 0.0f : std::atan2(right.y, right.x);
    const float halfStep = length / float(2 * half);
    const float sideStep = length / float(segments);

    std::vector<D3DXVECTOR3> points;
    // The left side from the middle to the end, round the end, back along the right side, round
    // the start and along the left side to the middle again.
    for (int k = 0; k <= half; ++k)
        points.push_back(middle + left * radius + u * (halfStep * float(k)));
    for (int j = 1; j <= segments + 1; ++j)
        points.emplace_back(p1.x + radius * std::cos(leftAngle - float(j) * turn),
                            p1.y + radius * std::sin(leftAngle - float(j) * turn), p1.z);
    for (int k = 0; k <= segments; ++k)
        points.push_back(p1 + right * radius - u * (sideStep * float(k)));
    for (int j = 1; j <= segments + 2; ++j)
        points.emplace_back(p0.x + radius * std::cos(rightAngle - float(j) * turn),
                            p0.y + radius * std::sin(rightAngle - float(j) * turn), p0.z);
    for (int k = 1; k <= half - 1; ++k)
        points.push_back(p0 + left * radius + u * (halfStep * float(k)));
    points.push_back(points.front());

    m_PendingPoints = points;
    BuildCustomPathPoints(name, rebuild);
}
