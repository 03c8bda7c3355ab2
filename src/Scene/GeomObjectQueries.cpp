// GeomObject queries: boxes, the ray test, the screen rectangle, picking, debug drawing.
#include "Scene/GeomObject.h"

uint32_t GeomObject::GetVertexCount() const
{
    return 0;
}
uint32_t GeomObject::GetTriangleCount() const
{
    return 0;
}
bool GeomObject::PickAtScreenPoint(uint32_t, uint32_t, float*)
{
    return false;
}
D3DXVECTOR3 GeomObject::GetBoundsMin() const
{
    return {};
}
D3DXVECTOR3 GeomObject::GetBoundsMax() const
{
    return {};
}
D3DXVECTOR3 GeomObject::GetHierarchyBoundsMin(bool) const
{
    return {};
}
D3DXVECTOR3 GeomObject::GetHierarchyBoundsMax(bool) const
{
    return {};
}
bool GeomObject::IntersectRay(D3DXVECTOR3*, const D3DXVECTOR3&, const D3DXVECTOR3&) const
{
    return false;
}
void GeomObject::GetScreenBounds(Camera&, float*, float*, float*, float*) const {}
void GeomObject::DrawDebugInformation(uint32_t) {}
