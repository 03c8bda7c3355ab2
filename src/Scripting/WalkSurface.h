// WalkSurface: the ground the pedestrians may walk on, a regular grid in the x-y plane laid over
// one scene object, with its nodes and their links to up to eight neighbours, the queries the
// units ask of it and the named node collections of the scripts.
#pragma once

#include "Scripting/NodeCollection.h"

#include <d3dx9.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GeomObject;
struct WalkNode;

struct WalkEdge
{
    float weight = 0.0f;
    WalkNode* target = nullptr;
};

struct WalkNode
{
    // Not yet met by the current search, and the start of it.
    static const int kUnvisited = INT_MAX;
    static const int kStart = -1;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int waveNumber = 0;
    std::vector<WalkEdge> edges;

    D3DXVECTOR3 Position() const { return D3DXVECTOR3(x, y, z); }
};

class WalkSurface
{
public:
    // The cap on grid entries: larger grids, read or asked for, are refused.
    static const int64_t kMaxEntries = 4194304;

    WalkSurface();
    ~WalkSurface();
    WalkSurface(const WalkSurface&) = delete;
    WalkSurface& operator=(const WalkSurface&) = delete;

    // The grid of a cache file made for an object with these hashes. False, with the grid
    // untouched, for a missing file (silently) or a damaged or foreign one (with a log line);
    // the caller then generates the grid. The grid read is not yet linked nor valid: Finish
    // does that.
    bool Load(const std::string& fileName, uint32_t hashX, uint32_t hashY, uint32_t hashZ);
    // Casts a ray down onto the object at every grid point and keeps the points it hits, minus
    // those the obstacles cover; then Finish. False without an object or for a grid above the
    // cap.
    bool Generate(GeomObject* object, int countX, int countY);
    // An empty grid of nodesPerRow x rows entries over the given extent.
    void CreateGrid(float originX, float originY, float sizeX, float sizeY, int nodesPerRow,
                    int rows);
    // A node at the grid point; ignored outside the grid.
    void SetCell(int row, int column, float height);
    void LinkNeighbours();
    // Links the nodes, lists them and makes the surface answer; the object is recorded as the
    // one the grid lies over.
    void Finish(GeomObject* surfaceObject);

    WalkNode* GetNodeAt(float x, float y);
    WalkNode* GetNearestNode(const D3DXVECTOR3& position);
    // The ground point at (x, y) on the plane of the cell's triangle holding it.
    bool GetSurfacePoint(D3DXVECTOR3* out, float x, float y);
    bool ProjectOnSurface(D3DXVECTOR3* position, float x, float y);
    bool IsOnSurface(const D3DXVECTOR3& position);
    WalkNode* GetRandomNode();
    WalkNode* GetRandomNodeInRing(const D3DXVECTOR3& position, float innerRadius,
                                  float outerRadius);

    NodeCollection* FindCollection(const std::string& name) const;
    NodeCollection* FindOrCreateCollection(const std::string& name);
    // The position of a random node of the collection; (0, 0, 0) when it is missing or empty.
    D3DXVECTOR3 GetRandomCollectionPosition(const std::string& name) const;

    // Every node, row by row (y ascending), within a row x ascending; built on first use.
    const std::vector<WalkNode*>& GetAllNodes();
    // The entry at (row, column), null when it is empty or outside the grid.
    WalkNode* GetEntry(int row, int column) const;
    // The row and column of the cell holding a position, truncated toward zero.
    int RowOf(float y) const;
    int ColumnOf(float x) const;

    // Path search: a breadth-first wavefront from the start node, a trace back from the goal
    // over low-weight edges (away from the rim) and an optional thinning of the node list. The
    // out list is appended to and runs from the start to the goal; false when the goal cannot
    // be reached.
    bool FindPath(WalkNode* start, WalkNode* goal, std::vector<WalkNode*>* path, bool smooth);
    bool FindPathFrom(const D3DXVECTOR3& position, WalkNode* goal, std::vector<WalkNode*>* path,
                      bool smooth);
    // The corner of the position's cell that lies most towards the goal; null at the goal.
    WalkNode* GetStartNode(const D3DXVECTOR3& position, WalkNode* goal);
    void ExpandWave(int wave, WalkNode* goal);
    void TracePath(WalkNode* start, WalkNode* goal, std::vector<WalkNode*>* path);
    void SmoothPathBySight(std::vector<WalkNode*>* path);

    // Not owned.
    GeomObject* m_pSurfaceObject = nullptr;
    bool m_Valid = false;
    // Their covered nodes are taken out during generation. Not owned.
    std::vector<GeomObject*> m_Obstacles;

    // The grid: (count y + 1) rows of (count x + 1) entries.
    std::vector<std::vector<std::unique_ptr<WalkNode>>> m_Rows;
    bool m_NodeListBuilt = false;
    std::vector<WalkNode*> m_AllNodes;
    float m_SizeX = 0.0f;
    float m_SizeY = 0.0f;
    float m_CellSizeY = 0.0f;
    float m_CellSizeX = 0.0f;
    float m_OriginX = 0.0f;
    float m_OriginY = 0.0f;
    int m_CountY = 0;
    int m_CountX = 0;
    float m_LowestHeight = 3.4028235e38f;
    float m_HighestHeight = -3.4028235e38f;
    // The path search's wavefronts, as grid entry indices (row x (count x + 1) + column), and
    // its last result.
    std::vector<int> m_OpenListA;
    std::vector<int> m_OpenListB;
    bool m_PathFound = false;
    // The search's compact copy of the links, made on its first run after the grid is linked:
    // per grid entry the directions it links to, one bit each in link order, and its wave
    // number. Small enough to stay in the caches where the nodes would not.
    std::vector<uint8_t> m_SearchLinks;
    std::vector<int> m_SearchWaves;
    std::vector<std::unique_ptr<NodeCollection>> m_Collections;

private:
    bool IsGridTooLarge(int countX, int countY) const;
    void SmoothPathByDistance(std::vector<WalkNode*>* path) const;
    void PrepareSearch();
    // The entry index of a node of this grid, -1 for any other.
    int EntryOf(const WalkNode* node) const;
    WalkNode* NodeOfEntry(int entry) const;
};
