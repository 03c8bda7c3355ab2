// NodeCollection: a named set of walk nodes gathered by place.
#include "Scripting/NodeCollection.h"

#include "Scripting/WalkSurface.h"

void NodeCollection::AddNodes(const D3DXVECTOR3& centre, float radius)
{
    for (WalkNode* node : m_pSurface->GetAllNodes())
    {
        const D3DXVECTOR3 between(node->x - centre.x, node->y - centre.y, node->z - centre.z);
        if (D3DXVec3Length(&between) <= radius)
            m_Nodes.push_back(node);
    }
}
