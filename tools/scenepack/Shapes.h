// Generated meshes for content authors: boxes and planes with normals and texture coordinates.
// Triangles wind clockwise as seen from the side they face, which the renderer draws.
#pragma once

#include "VertexLayout.h"

namespace scenepack
{

struct ShapeOptions
{
    Vec3 center{0, 0, 0};
    std::array<float, 2> uvScale{1, 1};
    size_t texCoordSets = 1; // copies of the generated set
};

// Axis-aligned box of size x, y, z: four vertices a face, so each face has its own normal.
MeshData MakeBox(const Vec3& size, const ShapeOptions& options);
// Rectangle of size x, y in the local x-y plane, facing +z.
MeshData MakePlane(float width, float height, const ShapeOptions& options);

} // namespace scenepack
