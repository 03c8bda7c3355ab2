// NodeCollection: a named set of walk nodes the scripts gather by place, to pick random
// positions from.
#pragma once

#include <d3dx9.h>

#include <string>
#include <vector>

class WalkSurface;
struct WalkNode;

class NodeCollection
{
public:
    NodeCollection(WalkSurface* surface, const std::string& name)
        : m_pSurface(surface), m_Name(name)
    {
    }

    // Appends, in the order of the surface's list of all nodes, every node within the radius
    // of the centre; adding twice adds twice.
    void AddNodes(const D3DXVECTOR3& centre, float radius);

    // The grid the nodes belong to. Not owned.
    WalkSurface* m_pSurface;
    std::string m_Name;
    std::vector<WalkNode*> m_Nodes;
};
