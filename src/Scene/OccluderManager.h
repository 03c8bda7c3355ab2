// OccluderManager: the scene's occluders -- invisible flat objects that hide what lies behind
// them -- turned each frame into occlusion volumes seen from the camera.
#pragma once

#include <d3dx9math.h>
#include <vector>

class GeomObject;
class Object;

struct OccluderSource
{
    D3DXVECTOR3 corners[4]; // in the occluder's own space, in order along its edges
    GeomObject* object = nullptr;
};

// A point is inside when it lies on the non-positive side of all five planes: the occluder's
// own plane, then the four side planes through the camera position.
struct OcclusionVolume
{
    D3DXVECTOR3 corners[4];
    GeomObject* object = nullptr;
    D3DXPLANE planes[5];
};

class OccluderManager
{
public:
    // The corners come from the box of the object's first mesh.
    void AddOccluder(GeomObject* object);
    // An occluder given by its box in the object's own space: a flat rectangle in its x-y
    // plane has one z value.
    void AddOccluderBox(GeomObject* object, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    // Rebuilds the volumes for the camera, with the frustum planes it published.
    void Update(Object* camera);
    // True when all eight points lie inside one volume.
    bool IsHidden(const D3DXVECTOR3* corners) const;

    bool HasOccluders() const { return hasOccluders; }
    const std::vector<OcclusionVolume>& GetVolumes() const { return volumes; }

private:
    // Appends the source's volume when the occluder lies in view.
    void AddVolume(const OccluderSource& source);

    std::vector<OccluderSource> sources;
    std::vector<OcclusionVolume> volumes;
    bool hasOccluders = false;
    const D3DXPLANE* frustumPlanes = nullptr;
    Object* camera = nullptr;
    D3DXVECTOR3 cameraPosition{0, 0, 0};
};
