// WalkSurface: building the walk grid from its cache or by rays onto the surface object,
// linking the nodes and answering the units' questions about places on it.
#include "Scripting/WalkSurface.h"

#include "Scene/GeomObject.h"
#include "Scripting/WalkSurfaceFile.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Cell indices of places far off the grid, or not numbers at all, stop at a bound that keeps
// every neighbour's index inside an int, instead of overflowing the conversion.
int TruncateToIndex(float value)
{
    // The bound is 2^30, about half of an int's range, which leaves room for adding ring widths
    // and neighbour offsets.
    const float limit = 1073741824.0f;
    // The negated comparison also catches a value that is not a number, which ends up at the lower
    // bound.
    if (!(value > -limit))
        return -1073741824;
    if (value >= limit)
        return 1073741824;
    // The cast cuts towards zero: 3.9 becomes 3 and -0.5 becomes 0.
    return static_cast<int>(value);
}

// Measured in three dimensions, so a difference in height counts too.
float Distance(const WalkNode& node, const D3DXVECTOR3& position)
{
    const D3DXVECTOR3 between(node.x - position.x, node.y - position.y, node.z - position.z);
    return D3DXVec3Length(&between);
}

bool IsFinitePositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}
} // namespace

WalkSurface::WalkSurface() = default;

WalkSurface::~WalkSurface() = default;

// Counts are cells, and each direction has one node more than cells: 100 x 50 cells make 101 * 51
// = 5151 nodes. The 64-bit product cannot overflow for any pair of ints.
bool WalkSurface::IsGridTooLarge(int countX, int countY) const
{
    return (int64_t(countX) + 1) * (int64_t(countY) + 1) > kMaxEntries;
}

// Fills the grid from a cache file. Every rejection happens before CreateGrid, so a failed load
// leaves the present grid as it was. Success places the nodes only; linking them and setting
// m_Valid is left to Finish.
bool WalkSurface::Load(const std::string& fileName, uint32_t hashX, uint32_t hashY, uint32_t hashZ)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(fileName.c_str());
    if (!file)
        return false;
    // Read takes a signed 32-bit length, so the size is capped to what fits into it.
    const uint32_t size = std::min<uint32_t>(file->GetSize(), INT32_MAX);
    // The extra byte gives even an empty file a buffer with storage behind it; pop_back takes it
    // away again before the data is parsed.
    std::vector<uint8_t> data(size_t(size) + 1, 0);
    file->Read(data.data(), static_cast<int32_t>(size));
    storage.Close(file);
    data.pop_back();

    WalkSurfaceFile::Header header;
    const bool complete = WalkSurfaceFile::ReadHeader(data, &header);
    // An incomplete header is tested first, so its fields are not relied on when the read fell
    // short.
    if (!complete || header.format != WalkSurfaceFile::kFormat)
    {
        g_Log.Print("Error while loading surface, bad surface format. \n");
        return false;
    }
    if (header.version != WalkSurfaceFile::kVersion)
    {
        g_Log.Print("Error while loading surface, bad surface file header version. \n");
        return false;
    }
    // The hashes tie the cache to the object it was made from. A difference in a single one
    // rejects the file, since its heights would belong to another shape.
    if (header.hashX != hashX || header.hashY != hashY || header.hashZ != hashZ)
    {
        g_Log.Print("Warning trying to load surface, while object (to generate surface from) is "
                    "different from hashed. \n");
        return false;
    }
    // A header that would make no grid, a grid beyond the cap or nodes at no place is damage
    // too.
    if (header.countX < 1 || header.countY < 1 || IsGridTooLarge(header.countX, header.countY) ||
        !IsFinitePositive(header.sizeX) || !IsFinitePositive(header.sizeY) ||
        !std::isfinite(header.originX) || !std::isfinite(header.originY))
    {
        g_Log.Print("Error while loading surface, bad surface format. \n");
        return false;
    }

    // The header counts cells while CreateGrid takes nodes, hence the added one in both
    // directions.
    CreateGrid(header.originX, header.originY, header.sizeX, header.sizeY, header.countX + 1,
               header.countY + 1);
    const size_t records = WalkSurfaceFile::RecordCount(data);
    for (size_t i = 0; i < records; ++i)
    {
        const WalkSurfaceFile::Record record = WalkSurfaceFile::ReadRecord(data, i);
        // SetCell ignores records outside the grid, and a later record for the same place replaces
        // an earlier one.
        SetCell(record.row, record.column, record.z);
    }
    return true;
}

// Samples the object's height by casting a ray straight down at each grid point, takes out nodes
// covered by obstacles, then links what is left. A point whose ray misses stays empty, which is
// how holes in the surface come about.
bool WalkSurface::Generate(GeomObject* object, int countX, int countY)
{
    if (!object)
    {
        g_Log.Print("Error while generating surface. Object to generate surface does not "
                    "exist.\n");
        return false;
    }
    // Counts below one pass this check; CreateGrid then makes no rows, which the test before the
    // sampling loop takes care of.
    if (countX >= 1 && countY >= 1 && IsGridTooLarge(countX, countY))
    {
        g_Log.Print("Error while generating surface, grid %d x %d too large.\n", countX, countY);
        return false;
    }
    const D3DXVECTOR3 low = object->GetHierarchyBoundsMin(false);
    const D3DXVECTOR3 high = object->GetHierarchyBoundsMax(false);
    m_pSurfaceObject = object;
    CreateGrid(low.x, low.y, high.x - low.x, high.y - low.y, countX + 1, countY + 1);

    const D3DXVECTOR3 down(0.0f, 0.0f, -1.0f);
    if (!m_Rows.empty())
    {
        // Both loops include the upper count, since nodes stand on both ends of each row and
        // column of cells.
        for (int i = 0; i <= countY; ++i)
            for (int j = 0; j <= countX; ++j)
            {
                // Uses the same formula as SetCell, so the node stands exactly beneath its ray.
                // Starting one unit above the bounds keeps the highest parts of the surface below
                // the origin.
                const D3DXVECTOR3 origin(j * m_CellSizeX + low.x, i * m_CellSizeY + low.y,
                                         high.z + 1.0f);
                D3DXVECTOR3 hit;
                if (object->IntersectRay(&hit, origin, down))
                    SetCell(i, j, hit.z);
            }
    }
    for (GeomObject* obstacle : m_Obstacles)
    {
        // The ray starts above the obstacle's own top, not at the node, so a node is removed when
        // the obstacle crosses its vertical line anywhere, whether above or below the node.
        const float top = obstacle->GetHierarchyBoundsMax(false).z + 1.0f;
        for (int i = 0; i < countY && i < int(m_Rows.size()); ++i)
            for (int k = 0; k < countX; ++k)
            {
                std::unique_ptr<WalkNode>& entry = m_Rows[i][k];
                if (entry &&
                    obstacle->IntersectRay(nullptr, D3DXVECTOR3(entry->x, entry->y, top), down))
                    entry.reset();
            }
    }
    // Has to come after the removals: it builds the links and the node list, both of which hold
    // plain pointers that a later reset would leave dangling.
    Finish(object);
    return true;
}

// Takes nodes, not cells, and sets up the measurements with an empty grid; nodes come into being
// in SetCell. The previous nodes are destroyed here, so pointers to them end with this call.
void WalkSurface::CreateGrid(float originX, float originY, float sizeX, float sizeY,
                             int nodesPerRow, int rows)
{
    m_OriginX = originX;
    m_OriginY = originY;
    m_SizeX = sizeX;
    m_SizeY = sizeY;
    // A row of n nodes spans n - 1 cells: a size of 100 with 11 nodes gives cells of 10.
    m_CellSizeX = sizeX / float(nodesPerRow - 1);
    m_CellSizeY = sizeY / float(rows - 1);
    m_CountX = nodesPerRow - 1;
    m_CountY = rows - 1;
    m_Rows.clear();
    // The list holds plain pointers into the rows just cleared, so it must go with them.
    m_AllNodes.clear();
    m_NodeListBuilt = false;
    // If this fails, m_Rows stays empty and GetEntry answers null for every index.
    if (m_CountX >= 1 && m_CountY >= 1 && !IsGridTooLarge(m_CountX, m_CountY))
    {
        m_Rows.resize(size_t(rows));
        for (std::vector<std::unique_ptr<WalkNode>>& row : m_Rows)
            row.resize(size_t(nodesPerRow));
    }
}

// Creates or replaces the node at a place, deriving x and y from the indices. Links are not
// touched, so LinkNeighbours has to run after the last call before anything follows the edges.
void WalkSurface::SetCell(int row, int column, float height)
{
    // Indices can come straight from a file's records, so those outside the grid are dropped
    // without a message.
    if (row < 0 || row >= int(m_Rows.size()) || column < 0 ||
        column >= int(m_Rows[size_t(row)].size()))
        return;
    std::unique_ptr<WalkNode> node = std::make_unique<WalkNode>();
    node->x = column * m_CellSizeX + m_OriginX;
    node->y = row * m_CellSizeY + m_OriginY;
    node->z = height;
    // A node has at most eight neighbours, so linking needs no further allocation.
    node->edges.reserve(8);
    m_Rows[size_t(row)][size_t(column)] = std::move(node);
    // A replaced node must not stay in the list.
    m_AllNodes.clear();
    m_NodeListBuilt = false;
    m_LowestHeight = std::min(m_LowestHeight, height);
    m_HighestHeight = std::max(m_HighestHeight, height);
}

// Null stands both for a place off the grid and for one without a node, which lets callers probe
// neighbours without checking bounds. The grid keeps ownership of the node.
WalkNode* WalkSurface::GetEntry(int row, int column) const
{
    if (row < 0 || row >= int(m_Rows.size()))
        return nullptr;
    const std::vector<std::unique_ptr<WalkNode>>& entries = m_Rows[size_t(row)];
    if (column < 0 || column >= int(entries.size()))
        return nullptr;
    return entries[size_t(column)].get();
}

// Works in two passes, because an edge's weight depends on how many edges its target has, and that
// is known only once every node is linked.
void WalkSurface::LinkNeighbours()
{
    // The path search copies the links on its next run.
    m_SearchLinks.clear();
    for (int i = 0; i < int(m_Rows.size()); ++i)
        for (int k = 0; k < int(m_Rows[size_t(i)].size()); ++k)
        {
            WalkNode* node = GetEntry(i, k);
            if (!node)
                continue;
            // Clearing first allows the linking to be run again without doubling the edges.
            node->edges.clear();
            WalkNode* down = GetEntry(i - 1, k);
            WalkNode* right = GetEntry(i, k + 1);
            WalkNode* up = GetEntry(i + 1, k);
            WalkNode* left = GetEntry(i, k - 1);
            // A diagonal only where both orthogonal neighbours beside it are walkable, which
            // keeps the links symmetric.
            WalkNode* const targets[] = {
                down,
                right,
                up,
                left,
                down && left ? GetEntry(i - 1, k - 1) : nullptr,
                down && right ? GetEntry(i - 1, k + 1) : nullptr,
                up && left ? GetEntry(i + 1, k - 1) : nullptr,
                up && right ? GetEntry(i + 1, k + 1) : nullptr,
            };
            // The weight is a placeholder until the second pass. There a target with all eight
            // links gets 9 - 8 = 1, while one at the corner of the grid with three gets 9 - 3 = 6.
            for (WalkNode* target : targets)
                if (target)
                    node->edges.push_back({0.0f, target});
        }
    // Edges into nodes near the rim of the walkable area weigh more than those into open ground.
    for (const std::vector<std::unique_ptr<WalkNode>>& row : m_Rows)
        for (const std::unique_ptr<WalkNode>& node : row)
            if (node)
                for (WalkEdge& edge : node->edges)
                    edge.weight = 9.0f - float(edge.target->edges.size());
}

// The last step after the nodes are in place. Until m_Valid is set here, the node lookups answer
// null.
void WalkSurface::Finish(GeomObject* surfaceObject)
{
    LinkNeighbours();
    m_AllNodes.clear();
    m_NodeListBuilt = false;
    // Called for its effect: it fills the list now instead of at the first query.
    GetAllNodes();
    m_Valid = true;
    m_pSurfaceObject = surfaceObject;
}

// Collects the nodes row by row and keeps the list until SetCell, CreateGrid or Finish drops it.
// The reference returned shows later changes, so it should not be held across a change of the
// grid.
const std::vector<WalkNode*>& WalkSurface::GetAllNodes()
{
    if (!m_NodeListBuilt)
    {
        m_AllNodes.clear();
        for (const std::vector<std::unique_ptr<WalkNode>>& row : m_Rows)
            for (const std::unique_ptr<WalkNode>& node : row)
                if (node)
                    m_AllNodes.push_back(node.get());
        m_NodeListBuilt = true;
    }
    return m_AllNodes;
}

// With origin 10 and a cell size of 5, y = 25 lies in row 3. The result may be outside the grid;
// GetEntry deals with that.
int WalkSurface::RowOf(float y) const
{
    return TruncateToIndex((y - m_OriginY) / m_CellSizeY);
}

int WalkSurface::ColumnOf(float x) const
{
    return TruncateToIndex((x - m_OriginX) / m_CellSizeX);
}

// Tries the node at the cell's low corner, then the eight around it, and returns the first that
// exists. The order of the table decides, not the distance, and nothing further than one step away
// is looked at.
WalkNode* WalkSurface::GetNodeAt(float x, float y)
{
    if (!m_Valid)
        return nullptr;
    const int r = RowOf(y);
    const int c = ColumnOf(x);
    const int order[9][2] = {{0, 0},  {1, 0},   {1, 1},  {0, 1}, {-1, 1},
                             {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const int* step : order)
        if (WalkNode* node = GetEntry(r + step[0], c + step[1]))
            return node;
    return nullptr;
}

// Inside the grid, the node at the cell's low corner is returned at once if present. Otherwise
// square rings of growing size are searched and the first node met is taken, so within a ring the
// scan order decides rather than the measured distance. Only the full walk for far places compares
// distances.
WalkNode* WalkSurface::GetNearestNode(const D3DXVECTOR3& position)
{
    if (!m_Valid)
        return nullptr;
    const int r = RowOf(position.y);
    const int c = ColumnOf(position.x);
    if (r < 0 || r >= m_CountY || c < 0 || c >= m_CountX)
    {
        // How many cells the place lies outside in each direction, zero when within. The 64-bit
        // type keeps the square below from overflowing.
        const int64_t d = r < 0 ? -int64_t(r) : r >= m_CountY ? int64_t(r) - m_CountY : 0;
        const int64_t e = c < 0 ? -int64_t(c) : c >= m_CountX ? int64_t(c) - m_CountX : 0;
        // On a full grid of 100 x 100 cells there are 10201 nodes: 101 cells away squares to 10201
        // and takes the full walk, 100 cells away gives 10000 and takes the rings.
        const int64_t away = std::max(d, e);
        const std::vector<WalkNode*>& nodes = GetAllNodes();
        // Far off, a walk over every node is cheaper than the rings.
        if (away * away >= int64_t(nodes.size()))
        {
            WalkNode* nearest = nullptr;
            float best = 0.0f;
            for (WalkNode* node : nodes)
            {
                const float distance = Distance(*node, position);
                if (!nearest || distance < best)
                {
                    nearest = node;
                    best = distance;
                }
            }
            return nearest;
        }
    }
    else if (WalkNode* node = GetEntry(r, c))
        return node;

    // The walks along a ring's sides are cut to the grid: entries outside it hold nothing.
    // Once a ring encloses the whole grid, the rings after it lie wholly outside.
    const int rings = std::max(m_CountX, m_CountY);
    for (int i = 0; i <= rings; ++i)
    {
        // The first ring lies one step out; for a place inside the grid, the centre entry was
        // already tried above.
        const int half = i + 1;
        const int bottom = r - half;
        const int top = r + half;
        const int left = c - half;
        const int right = c + half;
        const bool bottomInside = bottom >= 0 && bottom <= m_CountY;
        const bool topInside = top >= 0 && top <= m_CountY;
        // The bottom and top sides include the ring's corners, so the left and right sides below
        // start one row in and stop one row short.
        if (bottomInside || topInside)
            for (int column = std::max(left, 0); column <= std::min(right, m_CountX); ++column)
            {
                if (WalkNode* node = GetEntry(bottom, column))
                    return node;
                if (WalkNode* node = GetEntry(top, column))
                    return node;
            }
        const bool leftInside = left >= 0 && left <= m_CountX;
        const bool rightInside = right >= 0 && right <= m_CountX;
        if (leftInside || rightInside)
            for (int row = std::max(bottom + 1, 0); row < std::min(top, m_CountY + 1); ++row)
            {
                if (WalkNode* node = GetEntry(row, left))
                    return node;
                if (WalkNode* node = GetEntry(row, right))
                    return node;
            }
        if (bottom <= 0 && left <= 0 && top >= m_CountY && right >= m_CountX)
            break;
    }
    return nullptr;
}

// Gives the height at a place by laying a plane through three corners of its cell. Without a valid
// grid it returns true and leaves out untouched; it returns false where one of the cell's four
// corners has no node.
bool WalkSurface::GetSurfacePoint(D3DXVECTOR3* out, float x, float y)
{
    if (!m_Valid)
        return true;
    const int r = RowOf(y);
    const int c = ColumnOf(x);
    const WalkNode* p = GetEntry(r, c);
    const WalkNode* q = GetEntry(r, c + 1);
    const WalkNode* s = GetEntry(r + 1, c + 1);
    const WalkNode* t = GetEntry(r + 1, c);
    if (!p || !q || !s || !t)
        return false;
    // The cell is split along the diagonal from p to s, and the offsets are compared after scaling
    // for the cell's shape. In a 2 x 1 cell an offset of (1.5, 0.5) gives 1.5 >= 0.5 * 2, so the
    // triangle on q's side is used.
    const WalkNode* third =
        std::fabs(p->x - x) >= std::fabs(p->y - y) * (m_CellSizeX / m_CellSizeY) ? q : t;
    const D3DXVECTOR3 origin(p->x, p->y, p->z);
    const D3DXVECTOR3 toS = D3DXVECTOR3(s->x, s->y, s->z) - origin;
    const D3DXVECTOR3 toThird = D3DXVECTOR3(third->x, third->y, third->z) - origin;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &toS, &toThird);
    // Solves the plane's equation for z. Dividing by normal.z makes the direction of the normal
    // irrelevant, so both triangles can share the formula. It is not zero, because the three
    // corners do not lie on one line seen from above.
    const float height = p->z - (normal.x * (x - p->x) + normal.y * (y - p->y)) / normal.z;
    *out = D3DXVECTOR3(x, y, height);
    return true;
}

// Moves the position to (x, y) where the surface has a height. Elsewhere the position stays put,
// and the result tells whether the place it already holds is within one cell's width plus depth of
// a node.
bool WalkSurface::ProjectOnSurface(D3DXVECTOR3* position, float x, float y)
{
    if (!m_Valid)
        return true;
    if (GetSurfacePoint(position, x, y))
        return true;
    const WalkNode* nearest = GetNearestNode(*position);
    return nearest && Distance(*nearest, *position) <= m_CellSizeX + m_CellSizeY;
}

// Asks for all four corners of the cell, the same condition under which GetSurfacePoint finds a
// height; the position's own height plays no part. Without a valid grid the answer is false here,
// whereas GetSurfacePoint returns true.
bool WalkSurface::IsOnSurface(const D3DXVECTOR3& position)
{
    if (!m_Valid)
        return false;
    const int r = RowOf(position.y);
    const int c = ColumnOf(position.x);
    return r >= 0 && c >= 0 && GetEntry(r, c) && GetEntry(r, c + 1) && GetEntry(r + 1, c + 1) &&
           GetEntry(r + 1, c);
}

WalkNode* WalkSurface::GetRandomNode()
{
    if (!m_Valid)
        return nullptr;
    const std::vector<WalkNode*>& nodes = GetAllNodes();
    // Also keeps the modulo below from dividing by zero.
    if (nodes.empty())
        return nullptr;
    return nodes[size_t(rand()) % nodes.size()];
}

// Gathers the nodes whose distance lies between the two radii, both included, and picks one by
// chance. Null means that there was none.
WalkNode* WalkSurface::GetRandomNodeInRing(const D3DXVECTOR3& position, float innerRadius,
                                           float outerRadius)
{
    if (!m_Valid)
        return nullptr;
    const int r = RowOf(position.y);
    const int c = ColumnOf(position.x);
    // Limits the search to the square around the outer radius, cut to the grid: column 10 with
    // radius 3 and cells of 0.5 gives columns 4 to 16 before the cut.
    const int firstColumn = std::max(TruncateToIndex(c - outerRadius / m_CellSizeX), 0);
    const int lastColumn = std::min(TruncateToIndex(c + outerRadius / m_CellSizeX), m_CountX - 1);
    const int firstRow = std::max(TruncateToIndex(r - outerRadius / m_CellSizeY), 0);
    const int lastRow = std::min(TruncateToIndex(r + outerRadius / m_CellSizeY), m_CountY - 1);
    std::vector<WalkNode*> candidates;
    for (int column = firstColumn; column <= lastColumn; ++column)
        for (int row = firstRow; row <= lastRow; ++row)
        {
            WalkNode* node = GetEntry(row, column);
            if (!node)
                continue;
            // Distances run from the low corner of the position's cell, in whole cells, and leave
            // out height. Three rows and four columns away with cells of 1 is a distance of 5.
            const float dy = float(r - row) * m_CellSizeY;
            const float dx = float(c - column) * m_CellSizeX;
            const float distance = std::sqrt(dy * dy + dx * dx);
            if (distance >= innerRadius && distance <= outerRadius)
                candidates.push_back(node);
        }
    if (candidates.empty())
        return nullptr;
    return candidates[size_t(rand()) % candidates.size()];
}

// Compares names exactly, one after another. The surface keeps ownership of the collection
// returned.
NodeCollection* WalkSurface::FindCollection(const std::string& name) const
{
    for (const std::unique_ptr<NodeCollection>& collection : m_Collections)
        if (collection->m_Name == name)
            return collection.get();
    return nullptr;
}

// Looking first keeps names unique among the collections added here. The pointer stays valid as
// the vector grows, since only the owning pointers move and not the collections themselves.
NodeCollection* WalkSurface::FindOrCreateCollection(const std::string& name)
{
    if (NodeCollection* found = FindCollection(name))
        return found;
    m_Collections.push_back(std::make_unique<NodeCollection>(this, name));
    return m_Collections.back().get();
}

// An unknown or empty collection gives the zero vector, which a caller cannot tell from a node
// standing at that very place.
D3DXVECTOR3 WalkSurface::GetRandomCollectionPosition(const std::string& name) const
{
    const NodeCollection* collection = FindCollection(name);
    if (!collection || collection->m_Nodes.empty())
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const WalkNode* node = collection->m_Nodes[size_t(rand()) % collection->m_Nodes.size()];
    return node->Position();
}
