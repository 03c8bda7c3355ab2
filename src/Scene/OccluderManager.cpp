// OccluderManager: the corners of each occluder, and the occlusion volumes built from the
// occluders in view for the camera of the frame.
#include "Scene/OccluderManager.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cfloat>

namespace
{
float PlaneValue(const D3DXPLANE& plane, const D3DXVECTOR3& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

D3DXPLANE PlaneFromPoints(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    return plane;
}

// Out of view: some frustum plane has none of the corners strictly inside it.
bool OutsideFrustum(const D3DXPLANE* frustumPlanes, const D3DXVECTOR3* corners)
{
    for (int p = 0; p < kFrustumPlaneCount; ++p)
    {
        bool anyInside = false;
        for (int i = 0; i < 4 && !anyInside; ++i)
            anyInside = PlaneValue(frustumPlanes[p], corners[i]) > 0;
        if (!anyInside)
            return true;
    }
    return false;
}
} // namespace

void OccluderManager::AddOccluder(GeomObject* object)
{
    if (!object || object->GetNumMeshes() == 0)
        return;
    const Mesh* mesh = object->GetMesh(0);
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX);
    D3DXVECTOR3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const std::vector<uint8_t>& data = *mesh->vertexData;
    for (uint32_t j = 0; j < mesh->vertexCount; ++j)
    {
        const size_t offset = static_cast<size_t>(j) * mesh->stride;
        if (offset + sizeof(D3DXVECTOR3) > data.size())
            break;
        const D3DXVECTOR3* p = reinterpret_cast<const D3DXVECTOR3*>(&data[offset]);
        D3DXVec3Minimize(&lo, &lo, p);
        D3DXVec3Maximize(&hi, &hi, p);
    }
    // Corners at the float limits would make planes of no number, which hid everything.
    if (lo.x > hi.x)
    {
        g_Log.Error("occluder \"%s\" has no vertices; it hides nothing\n", object->name.c_str());
        return;
    }
    AddOccluderBox(object, lo, hi);
}

void OccluderManager::AddOccluderBox(GeomObject* object, const D3DXVECTOR3& lo,
                                     const D3DXVECTOR3& hi)
{
    if (!object)
        return;
    OccluderSource source;
    // In order along the edges of a rectangle at one z.
    source.corners[0] = D3DXVECTOR3(lo.x, lo.y, lo.z);
    source.corners[1] = D3DXVECTOR3(lo.x, hi.y, hi.z);
    source.corners[2] = D3DXVECTOR3(hi.x, hi.y, hi.z);
    source.corners[3] = D3DXVECTOR3(hi.x, lo.y, hi.z);
    source.object = object;
    sources.push_back(source);
    hasOccluders = true;
}

void OccluderManager::Update(Object* viewer)
{
    if (!hasOccluders)
        return;
    volumes.clear();
    camera = viewer;
    frustumPlanes = g_FrustumPlanes;
    if (!viewer)
        return;
    const float* position = viewer->GetWorldPosition();
    cameraPosition = D3DXVECTOR3(position[0], position[1], position[2]);
    for (const OccluderSource& source : sources)
        AddVolume(source);
}

void OccluderManager::AddVolume(const OccluderSource& source)
{
    OcclusionVolume volume;
    volume.object = source.object;
    D3DXVECTOR3* c = volume.corners;
    for (int i = 0; i < 4; ++i)
        D3DXVec3TransformCoord(&c[i], &source.corners[i], &source.object->world);
    if (OutsideFrustum(frustumPlanes, c))
        return;
    const D3DXVECTOR3& e = cameraPosition;
    // Either order leaves the side away from the camera non-positive on every plane: behind
    // the occluder and between the side planes.
    if (PlaneValue(PlaneFromPoints(c[0], c[3], c[1]), e) > 0)
    {
        volume.planes[0] = PlaneFromPoints(c[0], c[3], c[1]);
        volume.planes[1] = PlaneFromPoints(e, c[1], c[0]);
        volume.planes[2] = PlaneFromPoints(e, c[3], c[2]);
        volume.planes[3] = PlaneFromPoints(e, c[2], c[1]);
        volume.planes[4] = PlaneFromPoints(e, c[0], c[3]);
    }
    else
    {
        volume.planes[0] = PlaneFromPoints(c[0], c[1], c[3]);
        volume.planes[1] = PlaneFromPoints(e, c[2], c[3]);
        volume.planes[2] = PlaneFromPoints(e, c[0], c[1]);
        volume.planes[3] = PlaneFromPoints(e, c[1], c[2]);
        volume.planes[4] = PlaneFromPoints(e, c[3], c[0]);
    }
    volumes.push_back(volume);
}

bool OccluderManager::IsHidden(const D3DXVECTOR3* corners) const
{
    auto inside = [corners](const OcclusionVolume& volume)
    {
        for (const D3DXPLANE& plane : volume.planes)
            for (int i = 0; i < 8; ++i)
                if (!(PlaneValue(plane, corners[i]) <= 0)) // a plane of no number hides nothing
                    return false;
        return true;
    };
    return std::any_of(volumes.begin(), volumes.end(), inside);
}
