// GeomObject queries: vertex and triangle counts, boxes in object and world space, the ray test,
// the screen rectangle, picking at a pixel and the debug drawing of axes, name, box and lights.
#include "Scene/GeomObject.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
const float kLargest = 3.4028235e38f;
const float kSmallestNormal = 1.17549435e-38f;
// Below this, an edge counts as parallel to a plane, and GetScreenBounds looks for no crossing.
const float kEdgeEpsilon = 1.1920929e-7f;
const float kAxisLength = 30.0f;

// Calls back with the object-space position of every vertex the mesh's CPU copy holds.
template <class Callback> void ForEachPosition(const Mesh& mesh, Callback callback)
{
    // The pointer is followed untested, so a mesh must have its CPU copy before any box is asked
    // for. The position is read from the first bytes of each vertex.
    const std::vector<uint8_t>& data = *mesh.vertexData;
    // A stride too short for a position gives no vertices; this also keeps a zero stride out of
    // the division below.
    if (mesh.stride < sizeof(D3DXVECTOR3))
        return;
    // Only whole vertices present in the data are read: 100 bytes at stride 32 give 3, even if
    // vertexCount says 4.
    const size_t count = std::min<size_t>(mesh.vertexCount, data.size() / mesh.stride);
    for (size_t j = 0; j < count; ++j)
    {
        D3DXVECTOR3 p;
        // Copied rather than cast, as a byte buffer with a free stride promises no alignment for
        // floats.
        std::memcpy(&p, &data[j * mesh.stride], sizeof(p));
        callback(p);
    }
}

// Works per component, so a box corner may mix coordinates of different vertices.
void Grow(D3DXVECTOR3& min, D3DXVECTOR3& max, const D3DXVECTOR3& p)
{
    D3DXVec3Minimize(&min, &min, &p);
    D3DXVec3Maximize(&max, &max, &p);
}

void BoundsOf(const GeomObject& object, D3DXVECTOR3& min, D3DXVECTOR3& max)
{
    // The box starts inside out, so the first vertex sets both corners. With no vertices it stays
    // that way, and min above max marks an empty box.
    min = D3DXVECTOR3(kLargest, kLargest, kLargest);
    max = -min;
    for (const boost::intrusive_ptr<Mesh>& mesh : object.meshes)
        ForEachPosition(*mesh, [&](const D3DXVECTOR3& p) { Grow(min, max, p); });
}

D3DVIEWPORT9 CurrentViewport()
{
    // Zeroed first, so without a device the size is 0 by 0, which PickAtScreenPoint takes as
    // nothing to pick.
    D3DVIEWPORT9 viewport = {};
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    if (device)
        device->GetViewport(&viewport);
    return viewport;
}

// Each flag chooses the maximum on its axis: true, false, false gives (max.x, min.y, min.z).
D3DXVECTOR3 BoxCorner(const D3DXVECTOR3& min, const D3DXVECTOR3& max, bool x, bool y, bool z)
{
    return D3DXVECTOR3(x ? max.x : min.x, y ? max.y : min.y, z ? max.z : min.z);
}

// Signed: zero on the plane and, for the frustum planes used here, positive on the visible side.
// It is a true length only if the plane's normal has length 1; the callers need just its sign or a
// ratio, which scale does not change.
float PlaneDistance(const D3DXPLANE& plane, const D3DXVECTOR3& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// The screen rectangle being grown, in pixels.
struct ScreenRect
{
    float minX = kLargest, minY = kLargest;
    float maxX = kSmallestNormal, maxY = kSmallestNormal;

    void Grow(float x, float y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// The point must lie in front of the eye: a negative w would mirror it, so GetScreenBounds tests
// before calling. Clip y points up and pixel y down, hence the flipped sign. With an 800 by 600
// viewport, x/w = 0.5 and y/w = 0.5 give pixel (600, 150).
void Project(const D3DXMATRIX& m, const D3DVIEWPORT9& viewport, const D3DXVECTOR3& p, float& x,
             float& y)
{
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &p, &m);
    x = (clip.x / clip.w + 1.0f) * 0.5f * viewport.Width;
    y = (0.5f - clip.y / clip.w * 0.5f) * viewport.Height;
}
} // namespace

uint32_t GeomObject::GetVertexCount() const
{
    uint32_t sum = 0;
    // Each mesh counts in 16 bits, as its indices reach no further.
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
        sum += static_cast<uint16_t>(mesh->GetVertexCount());
    return sum;
}

uint32_t GeomObject::GetTriangleCount() const
{
    uint32_t sum = 0;
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
        sum += mesh->GetTriangleCount();
    return sum;
}

// Nothing is cached: each call walks all vertices of all meshes, and GetBoundsMax walks them
// again. The result does not come from localBoundsMin.
D3DXVECTOR3 GeomObject::GetBoundsMin() const
{
    D3DXVECTOR3 min, max;
    BoundsOf(*this, min, max);
    return min;
}

D3DXVECTOR3 GeomObject::GetBoundsMax() const
{
    D3DXVECTOR3 min, max;
    BoundsOf(*this, min, max);
    return max;
}

// Only ever widens the box passed in, so the outermost caller must start it inside out and the
// recursion can share it.
void GeomObject::GrowHierarchyBounds(D3DXVECTOR3& min, D3DXVECTOR3& max, bool recursive) const
{
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
    {
        ForEachPosition(*mesh,
                        [&](const D3DXVECTOR3& p)
                        {
                            D3DXVECTOR3 w;
                            // Vertices are transformed one by one, not the corners of an
                            // object-space box, which keeps the world box tight when the object is
                            // rotated. Each child uses its own world matrix.
                            D3DXVec3TransformCoord(&w, &p, &world);
                            Grow(min, max, w);
                        });
    }
    if (!recursive)
        return;
    // Geometry below a light, camera or plain object is not part of this object's box.
    for (const Object* child : children)
        if (child->GetType() == ObjectType::GeomObject)
            static_cast<const GeomObject*>(child)->GrowHierarchyBounds(min, max, true);
}

D3DXVECTOR3 GeomObject::GetHierarchyBoundsMin(bool recursive) const
{
    D3DXVECTOR3 min(kLargest, kLargest, kLargest), max = -min;
    GrowHierarchyBounds(min, max, recursive);
    return min;
}

D3DXVECTOR3 GeomObject::GetHierarchyBoundsMax(bool recursive) const
{
    D3DXVECTOR3 min(kLargest, kLargest, kLargest), max = -min;
    GrowHierarchyBounds(min, max, recursive);
    return max;
}

// Returns the hit nearest to origin over all meshes. On a miss hit is left untouched, and it may
// be null when only the answer matters.
bool GeomObject::IntersectRay(D3DXVECTOR3* hit, const D3DXVECTOR3& origin,
                              const D3DXVECTOR3& direction) const
{
    bool found = false;
    D3DXVECTOR3 best;
    float bestDistance = 0;
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
    {
        D3DXVECTOR3 point;
        uint32_t triangle = 0;
        if (!mesh->IntersectRay(&point, &triangle, origin, direction, world))
            continue;
        const D3DXVECTOR3 between = point - origin;
        const float distance = D3DXVec3Length(&between);
        // At equal distance the earlier mesh keeps the hit.
        if (found && !(distance < bestDistance))
            continue;
        found = true;
        best = point;
        bestDistance = distance;
    }
    if (found && hit)
        *hit = best;
    return found;
}

void GeomObject::GetScreenBounds(Camera& camera, float* minX, float* minY, float* maxX,
                                 float* maxY) const
{
    // If no corner or crossing is accepted below, the rectangle keeps its starting values and minX
    // comes out greater than maxX.
    ScreenRect rect;
    const D3DVIEWPORT9 viewport = CurrentViewport();
    // View times projection puts the frustum planes in world space, where the box corners are too.
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &camera.view, &camera.projection);
    D3DXPLANE planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(planes, m);

    // Not recursive: children do not widen the rectangle.
    const D3DXVECTOR3 lo = GetHierarchyBoundsMin(false), hi = GetHierarchyBoundsMax(false);
    // Corners 0-3 at the minimum z, 4-7 at the maximum, each edge listed once.
    const D3DXVECTOR3 corners[8] = {
        BoxCorner(lo, hi, false, false, false), BoxCorner(lo, hi, false, true, false),
        BoxCorner(lo, hi, true, true, false),   BoxCorner(lo, hi, true, false, false),
        BoxCorner(lo, hi, false, false, true),  BoxCorner(lo, hi, false, true, true),
        BoxCorner(lo, hi, true, true, true),    BoxCorner(lo, hi, true, false, true),
    };
    const int edges[12][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};

    bool inside[8];
    // With every corner in view, the corners alone bound the box and the edge pass is skipped.
    bool anyOutside = false;
    for (int c = 0; c < 8; ++c)
    {
        inside[c] = std::all_of(planes, planes + kFrustumPlaneCount,
                                [&](const D3DXPLANE& plane)
                                { return PlaneDistance(plane, corners[c]) >= 0; });
        anyOutside = anyOutside || !inside[c];
        // A corner out of view is not projected: behind the eye it would land mirrored on the
        // wrong side.
        if (!inside[c])
            continue;
        float x, y;
        Project(m, viewport, corners[c], x, y);
        rect.Grow(x, y);
    }

    // Where an edge leaves the view through a side plane, the crossing bounds the rectangle.
    for (int e = 0; e < 12 && anyOutside; ++e)
    {
        const D3DXVECTOR3& c = corners[edges[e][0]];
        const D3DXVECTOR3& n = corners[edges[e][1]];
        // The view is convex, so an edge with both ends inside never leaves it.
        if (inside[edges[e][0]] && inside[edges[e][1]])
            continue;
        // Points from n to c, so that s below runs from 0 at c to 1 at n.
        const D3DXVECTOR3 along = c - n;
        for (int k = kFrustumLeft; k <= kFrustumBottom; ++k)
        {
            const D3DXVECTOR3 normal(planes[k].a, planes[k].b, planes[k].c);
            const float den = D3DXVec3Dot(&normal, &along);
            // An edge parallel to the plane has no single crossing, and dividing by den would blow
            // up.
            if (!(std::fabs(den) > kEdgeEpsilon))
                continue;
            // With c at distance 3 and n at -1, den is 4 and s is 0.75, which puts q at 3 - 4 *
            // 0.75 = 0, on the plane.
            const float s = PlaneDistance(planes[k], c) / den;
            // Outside 0 to 1 the crossing lies on the edge's extension, not on the box.
            if (s < 0 || s > 1)
                continue;
            const D3DXVECTOR3 q = c - along * s;
            // The side planes go on behind the eye; a crossing there cannot be projected sensibly.
            if (!(PlaneDistance(planes[kFrustumNear], q) > 0))
                continue;
            float x, y;
            Project(m, viewport, q, x, y);
            // A crossing with one side plane can still lie beyond another, such as on the left
            // plane but above the top, so it is pulled back to the viewport's border.
            x = std::min(std::max(x, float(viewport.X)), float(viewport.X + viewport.Width));
            y = std::min(std::max(y, float(viewport.Y)), float(viewport.Y + viewport.Height));
            rect.Grow(x, y);
        }
    }
    *minX = rect.minX;
    *minY = rect.minY;
    *maxX = rect.maxX;
    *maxY = rect.maxY;
}

// Answers with the first mesh hit in list order, which need not be the nearest. distance may be
// null, and is written only on a hit.
bool GeomObject::PickAtScreenPoint(uint32_t x, uint32_t y, float* distance)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    const D3DVIEWPORT9 viewport = CurrentViewport();
    if (meshes.empty() || viewport.Width == 0 || viewport.Height == 0)
        return false;
    // The matrices are those last set on the device cache, not a camera's, so the pick matches
    // what was drawn with them.
    const D3DXMATRIX& view = cache->GetTransform(D3DTS_VIEW);
    D3DXMATRIX viewProjection, inverseViewProjection, inverseView;
    D3DXMatrixMultiply(&viewProjection, &view, &cache->GetTransform(D3DTS_PROJECTION));
    // A matrix without an inverse gives no line through the pixel and counts as a miss.
    if (!D3DXMatrixInverse(&inverseViewProjection, nullptr, &viewProjection) ||
        !D3DXMatrixInverse(&inverseView, nullptr, &view))
        return false;

    // The pick line runs through the eye and a point of depth 2 under the pixel. That depth lies
    // beyond infinity, so the point comes out behind the eye for any projection whose far plane
    // is more than twice the near one: which side a hit is on is measured against the point of
    // the near plane under the pixel, always in front. Hits in front get negative distances.
    const float sx = 2.0f * x / viewport.Width - 1.0f, sy = 1.0f - 2.0f * y / viewport.Height;
    // With near 1 and far 100, depth 2 unprojects to a view z of about -1.02, just behind the eye.
    // origin is the eye in view space.
    const D3DXVECTOR3 beyond(sx, sy, 2.0f), onNear(sx, sy, 0.0f), origin(0, 0, 0);
    D3DXVECTOR3 lineEnd, nearPoint, eye;
    D3DXVec3TransformCoord(&lineEnd, &beyond, &inverseViewProjection);
    D3DXVec3TransformCoord(&nearPoint, &onNear, &inverseViewProjection);
    D3DXVec3TransformCoord(&eye, &origin, &inverseView);
    // As lineEnd is normally behind the eye, eye minus lineEnd points into the scene; ahead does
    // so whatever the projection.
    const D3DXVECTOR3 direction = eye - lineEnd, ahead = nearPoint - eye;

    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
    {
        // The last frustum test of the draw decides: a culled mesh was not on screen.
        if (mesh->culling && !mesh->inFrustum)
            continue;
        D3DXVECTOR3 hit;
        uint32_t triangle = 0;
        if (!mesh->IntersectRay(&hit, &triangle, eye, direction, world))
            continue;
        if (distance)
        {
            const D3DXVECTOR3 fromEye = hit - eye;
            *distance = D3DXVec3Length(&fromEye);
            // A hit 12 units in front is reported as -12, one 12 units behind as 12.
            if (D3DXVec3Dot(&fromEye, &ahead) >= 0)
                *distance = -*distance;
        }
        return true;
    }
    return false;
}

void GeomObject::DrawAxesDebug() const
{
    CDebugInfo& debug = CDebugInfo::GetInstance();
    const D3DXVECTOR3 position(world._41, world._42, world._43);
    // The first three rows of the world matrix are the object's axes in world space, the fourth
    // its position.
    const D3DXVECTOR3 axes[3] = {D3DXVECTOR3(world._11, world._12, world._13),
                                 D3DXVECTOR3(world._21, world._22, world._23),
                                 D3DXVECTOR3(world._31, world._32, world._33)};
    const D3DCOLOR colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i)
    {
        D3DXVECTOR3 axis;
        // Normalised so that a scaled object still gets axes of kAxisLength.
        D3DXVec3Normalize(&axis, &axes[i]);
        debug.AddLine(position, position + axis * kAxisLength, colours[i]);
    }
}

void GeomObject::DrawNameDebug() const
{
    // The object's labels are drawn only while it lies in front of the camera.
    DrawNameLabel((debugFlags & kDebugName) != 0, (debugFlags & kDebugNameAtBorder) != 0, false);
}

// Draws the stored local box turned by the world matrix, so it rotates with the object, unlike the
// world-aligned hierarchy box. It shows the fields as they are and does not recompute them.
void GeomObject::DrawBoxDebug() const
{
    const D3DXVECTOR3& lo = localBoundsMin;
    const D3DXVECTOR3& hi = localBoundsMax;
    // 0-3 around the bottom (minimum z), 4-7 the same above.
    const D3DXVECTOR3 box[8] = {
        BoxCorner(lo, hi, false, false, false), BoxCorner(lo, hi, true, false, false),
        BoxCorner(lo, hi, true, true, false),   BoxCorner(lo, hi, false, true, false),
        BoxCorner(lo, hi, false, false, true),  BoxCorner(lo, hi, true, false, true),
        BoxCorner(lo, hi, true, true, true),    BoxCorner(lo, hi, false, true, true),
    };
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &box[i], &world);
    // Belongs to the corner order above, which runs around each face and differs from the one in
    // GetScreenBounds; the two tables cannot be swapped.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                              {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    CDebugInfo& debug = CDebugInfo::GetInstance();
    for (const auto& edge : edges)
        debug.AddLine(corners[edge[0]], corners[edge[1]], D3DCOLOR(0xFFFFFFFF));
}

// Takes one mesh at a time: the vectors belong to that mesh, while axes, box and light list are
// the object's and are added again on each call.
void GeomObject::DrawDebugInformation(uint32_t meshIndex)
{
    if ((debugFlags & kDebugVectors) && meshIndex < meshes.size())
        meshes[meshIndex]->DrawDebugVectors();
    if (debugFlags & kDebugAxes)
        DrawAxesDebug();
    // Tied to mesh 0 so that an object of several meshes gets its label once.
    if ((debugFlags & (kDebugName | kDebugNameAtBorder)) && meshIndex == 0)
        DrawNameDebug();
    if (debugFlags & kDebugBox)
        DrawBoxDebug();
    // Any flag at all also brings the list of lights.
    if (debugFlags == 0)
        return;
    CDebugInfo& debug = CDebugInfo::GetInstance();
    debug.AddMessage("Enabled lights:");
    LightList* list = LightList::GetCurrent();
    // Without a current list the heading stands alone.
    if (!list)
        return;
    for (const Light* light : list->GetSwitchedOnLights())
        debug.AddMessage("\t%s", light->name.c_str());
}
