// WalkSurface's path search: the breadth-first wavefront over the node graph, the trace back
// from the goal and the two ways of thinning the node list, chosen by the alternative
// path-finding switch at every search.
#include "Scripting/WalkSurface.h"

#include "Scripting/UnitSwitches.h"

#include <algorithm>
#include <cmath>

namespace
{
float Distance(const WalkNode* a, const WalkNode* b)
{
    const D3DXVECTOR3 between = b->Position() - a->Position();
    return D3DXVec3Length(&between);
}

// A slope steeper than 5 degrees: the sine of the climb of a unit vector.
const float kSteepSine = 0.087155744f;

// The directions in the order the surface links a node's neighbours: down, right, up, left,
// then down-left, down-right, up-left and up-right.
const int kDirections = 8;
const int kRowStep[kDirections] = {-1, 0, 1, 0, -1, -1, 1, 1};
const int kColumnStep[kDirections] = {0, 1, 0, -1, -1, 1, -1, 1};

// The step between entry indices in each direction.
void LinkOffsets(int columns, int* offsets)
{
    for (int d = 0; d < kDirections; ++d)
        offsets[d] = kRowStep[d] * columns + kColumnStep[d];
}
} // namespace

bool WalkSurface::FindPath(WalkNode* start, WalkNode* goal, std::vector<WalkNode*>* path,
                           bool smooth)
{
    if (!start || !goal || start == goal)
        return false;
    PrepareSearch();
    const int startEntry = EntryOf(start);
    if (startEntry < 0 || EntryOf(goal) < 0)
        return false;
    m_PathFound = false;
    std::fill(m_SearchWaves.begin(), m_SearchWaves.end(), int(WalkNode::kUnvisited));
    m_OpenListA.clear();
    m_OpenListB.clear();
    m_OpenListA.push_back(startEntry);
    m_SearchWaves[size_t(startEntry)] = WalkNode::kStart;
    for (int wave = 1; !m_OpenListA.empty(); ++wave)
        ExpandWave(wave, goal);
    if (!m_PathFound)
        return false;

    TracePath(start, goal, path);
    if (!smooth)
        return true;
    // The switch is read at every search, so a change applies to the next path built.
    if (g_UseAltPathFindingAlgorithm)
        SmoothPathBySight(path);
    else
        SmoothPathByDistance(path);
    return true;
}

void WalkSurface::PrepareSearch()
{
    const int columns = m_CountX + 1;
    const size_t entries = m_Rows.size() * size_t(columns);
    if (m_SearchLinks.size() == entries && m_SearchWaves.size() == entries)
        return;
    m_SearchLinks.assign(entries, 0);
    m_SearchWaves.assign(entries, int(WalkNode::kUnvisited));
    for (int row = 0; row < int(m_Rows.size()); ++row)
        for (int column = 0; column < columns; ++column)
        {
            const WalkNode* node = GetEntry(row, column);
            if (!node)
                continue;
            uint8_t links = 0;
            for (const WalkEdge& edge : node->edges)
                for (int d = 0; d < kDirections; ++d)
                    if (GetEntry(row + kRowStep[d], column + kColumnStep[d]) == edge.target)
                    {
                        links = uint8_t(links | (1u << d));
                        break;
                    }
            m_SearchLinks[size_t(row) * size_t(columns) + size_t(column)] = links;
        }
}

int WalkSurface::EntryOf(const WalkNode* node) const
{
    if (!node || m_Rows.empty())
        return -1;
    const float row = std::round((node->y - m_OriginY) / m_CellSizeY);
    const float column = std::round((node->x - m_OriginX) / m_CellSizeX);
    if (!(row >= 0.0f && row < float(m_Rows.size()) && column >= 0.0f &&
          column < float(m_CountX + 1)))
        return -1;
    if (GetEntry(int(row), int(column)) != node)
        return -1;
    return int(row) * (m_CountX + 1) + int(column);
}

WalkNode* WalkSurface::NodeOfEntry(int entry) const
{
    return GetEntry(entry / (m_CountX + 1), entry % (m_CountX + 1));
}

void WalkSurface::ExpandWave(int wave, WalkNode* goal)
{
    const int goalEntry = EntryOf(goal);
    int offsets[kDirections];
    LinkOffsets(m_CountX + 1, offsets);
    for (int entry : m_OpenListA)
        for (unsigned links = m_SearchLinks[size_t(entry)], d = 0; links; links >>= 1, ++d)
        {
            if (!(links & 1u))
                continue;
            const int target = entry + offsets[d];
            int& targetWave = m_SearchWaves[size_t(target)];
            if (targetWave != WalkNode::kUnvisited)
                continue;
            targetWave = wave;
            m_OpenListB.push_back(target);
            if (target == goalEntry)
            {
                m_OpenListA.clear();
                m_OpenListB.clear();
                m_PathFound = true;
                return;
            }
        }
    m_OpenListA.swap(m_OpenListB);
    m_OpenListB.clear();
}

void WalkSurface::TracePath(WalkNode* start, WalkNode* goal, std::vector<WalkNode*>* path)
{
    const size_t first = path->size();
    path->push_back(goal);
    const int startEntry = EntryOf(start);
    int current = EntryOf(goal);
    if (startEntry < 0 || current < 0)
        return;
    const bool alternative = g_UseAltPathFindingAlgorithm;
    int offsets[kDirections];
    LinkOffsets(m_CountX + 1, offsets);
    for (;;)
    {
        // A node's edges stand in the order of its link bits; the weights are the edges' own.
        const std::vector<WalkEdge>& edges = NodeOfEntry(current)->edges;
        int target = m_SearchWaves[size_t(current)] - 1;
        float bestWeight = 3.4028235e38f;
        int chosen = -1;
        size_t rank = 0;
        for (int d = 0; d < kDirections && rank < edges.size(); ++d)
        {
            if (!(m_SearchLinks[size_t(current)] & (1u << d)))
                continue;
            const float weight = edges[rank++].weight;
            const int neighbour = current + offsets[d];
            if (neighbour == startEntry)
            {
                chosen = startEntry;
                break;
            }
            const int wave = m_SearchWaves[size_t(neighbour)];
            // The basic trace keeps to the previous wavefront; the alternative one takes the
            // lowest wave it sees, then the lightest edge.
            const bool taken = alternative
                                   ? wave < target || (wave == target && weight < bestWeight)
                                   : wave == target && weight < bestWeight;
            if (!taken)
                continue;
            chosen = neighbour;
            bestWeight = weight;
            target = wave;
        }
        // A wavefront never skips a wave, so a way back always exists; should the wave numbers
        // ever disagree, the trace stops rather than running on.
        if (chosen < 0)
            break;
        path->push_back(NodeOfEntry(chosen));
        if (chosen == startEntry)
            break;
        current = chosen;
    }
    std::reverse(path->begin() + std::ptrdiff_t(first), path->end());
}

void WalkSurface::SmoothPathByDistance(std::vector<WalkNode*>* path) const
{
    std::vector<WalkNode*>& nodes = *path;
    const float threshold = 1.5f * (m_CellSizeX + m_CellSizeY);
    size_t kept = 0;
    size_t candidate = 1;
    while (candidate + 1 < nodes.size())
    {
        if (Distance(nodes[kept], nodes[candidate + 1]) < threshold)
        {
            nodes.erase(nodes.begin() + std::ptrdiff_t(candidate));
            continue;
        }
        kept = candidate;
        ++candidate;
    }
}

void WalkSurface::SmoothPathBySight(std::vector<WalkNode*>* path)
{
    const std::vector<WalkNode*>& nodes = *path;
    const int n = int(nodes.size());
    if (n < 3)
        return;
    std::vector<WalkNode*> kept;
    kept.push_back(nodes[0]);
    int lastAdded = 0;
    const float diagonal = std::sqrt(m_CellSizeX * m_CellSizeX + m_CellSizeY * m_CellSizeY);
    int g = 2;
    while (g < n - 1)
    {
        const D3DXVECTOR3 from = kept.back()->Position();
        const D3DXVECTOR3 along = nodes[size_t(g)]->Position() - from;
        const float distance = D3DXVec3Length(&along);
        if (distance <= diagonal)
        {
            ++g;
            continue;
        }
        const D3DXVECTOR3 unit = along / distance;
        // On a slope the straight line leaves the ground between nodes: keep the node.
        if (std::fabs(unit.z) > kSteepSine)
        {
            kept.push_back(nodes[size_t(g)]);
            lastAdded = g;
            ++g;
            continue;
        }
        const float steps = std::ceil(distance / diagonal);
        const float step = distance / steps;
        bool inSight = true;
        for (int k = 1; k < int(steps) && inSight; ++k)
            inSight = IsOnSurface(from + unit * (step * float(k)));
        if (inSight)
        {
            ++g;
            continue;
        }
        // The line of sight is broken: the nodes around the break stay.
        for (int i = g - 2; i <= g + 2; ++i)
            if (i > lastAdded && i < n)
                kept.push_back(nodes[size_t(i)]);
        lastAdded = g + 2;
        g += 3;
    }
    kept.push_back(nodes[size_t(n - 1)]);
    path->swap(kept);
}

WalkNode* WalkSurface::GetStartNode(const D3DXVECTOR3& position, WalkNode* goal)
{
    if (!goal)
        return nullptr;
    const D3DXVECTOR3 toGoal = goal->Position() - position;
    if (toGoal == D3DXVECTOR3(0.0f, 0.0f, 0.0f))
        return nullptr;
    const int r = RowOf(position.y);
    const int c = ColumnOf(position.x);
    WalkNode* const corners[] = {GetEntry(r, c), GetEntry(r, c + 1), GetEntry(r + 1, c + 1),
                                 GetEntry(r + 1, c)};
    WalkNode* best = nullptr;
    float bestCosine = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        WalkNode* corner = corners[i];
        if (!corner)
            continue;
        const D3DXVECTOR3 toCorner = corner->Position() - position;
        if (toCorner == D3DXVECTOR3(0.0f, 0.0f, 0.0f))
            return corner;
        const float cosine = D3DXVec3Dot(&toCorner, &toGoal) /
                             std::sqrt(D3DXVec3LengthSq(&toCorner) * D3DXVec3LengthSq(&toGoal));
        // The first corner needs only to face the goal; the later ones win ties.
        const bool better = i == 0 ? cosine >= 0.0f : bestCosine <= cosine;
        if (better)
        {
            best = corner;
            bestCosine = cosine;
        }
    }
    return best ? best : GetNearestNode(position);
}

bool WalkSurface::FindPathFrom(const D3DXVECTOR3& position, WalkNode* goal,
                               std::vector<WalkNode*>* path, bool smooth)
{
    if (!goal)
        return false;
    WalkNode* start = GetStartNode(position, goal);
    if (!start)
        return false;
    if (start == goal)
    {
        path->push_back(goal);
        return true;
    }
    return FindPath(start, goal, path, smooth);
}
