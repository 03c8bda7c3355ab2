// WaterSurfaceMesh: stand-in until the surface copy lands; it builds nothing.
#include "RenderFeatures/WaterSurfaceMesh.h"

WaterSurfaceMesh::~WaterSurfaceMesh() = default;
HRESULT WaterSurfaceMesh::Build(GeomObject*)
{
    return E_FAIL;
}
void WaterSurfaceMesh::Draw() {}
const BYTE* WaterSurfaceMesh::GetVertexData() const
{
    return nullptr;
}
