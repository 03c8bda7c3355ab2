// SoftwareMesh: the CPU copy of one mesh of one mesh frame -- the positions and normals that
// the owner's mesh-frame animation blends into its vertex buffers.
#pragma once

#include "Utils/RefCounter.h"

#include <d3dx9math.h>
#include <vector>

namespace ScenePack
{
class Mesh;
}

class SoftwareMesh : public RefCounter
{
public:
    struct Vertex
    {
        D3DXVECTOR3 position;
        D3DXVECTOR3 normal;
    };

    explicit SoftwareMesh(const ScenePack::Mesh& message);

    std::vector<Vertex> vertices;
};
