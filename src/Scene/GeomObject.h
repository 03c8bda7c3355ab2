// GeomObject: the scene object that is drawn -- its meshes, the mesh-frame animation that
// blends them, visibility, ambient colour, per-object render-state overrides, the lights that
// must not light it -- and GeomObjectPart, its entry in the render queue.
#pragma once

#include "Graphics/ObjectInformation.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/RenderQueue.h"
#include "Scene/SoftwareMesh.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ScenePack
{
class GeomObject;
}
class Camera;
class DeviceStateCache;
class GeomObject;
class Light;
class Scene;

struct MeshFrameAnimation
{
    struct Result
    {
        uint32_t frame = 0;
        float weight = 0;
        float animationTime = 0;
    };

    // The frame pair and its blend weight at the animation clock's present time; only frame
    // is given while the animation is not started.
    Result Evaluate();

    float length = 0;
    float start = 0;
    int32_t loops = 0;
    bool started = false;
    bool resetToStartAtEnd = false;
    CLocalTimer timer;
    std::vector<float> frameTimes;
};

struct MeshFrame
{
    float time = 0;
    std::vector<boost::intrusive_ptr<SoftwareMesh>> meshes;
};

// Per-object render states, applied in member order while a mesh of the object draws.
struct RenderStateOverrides
{
    DWORD zWrite = 1;
    DWORD sourceBlend = 0;
    bool sourceBlendSet = false;
    DWORD destinationBlend = 0;
    bool destinationBlendSet = false;
    DWORD fogColor = 0;
    bool fogColorSet = false;
    DWORD alphaTest = 0;
    bool alphaTestSet = false;
    bool fogEnable = true;
    bool fogEnableSet = false;
    DWORD depthBias = 0;
    bool depthBiasSet = false;
    bool alphaBlend = false;
    bool alphaBlendSet = false;
    float fogDensity = 0;
    bool fogDensitySet = false;
    DWORD fogVertexMode = 0;
    bool fogVertexModeSet = false;
    std::map<D3DRENDERSTATETYPE, DWORD> further;
};

class GeomObjectPart : public RenderQueueObjectPart
{
public:
    GeomObjectPart(GeomObject* owner, uint32_t meshIndex, bool transparent);
    virtual ~GeomObjectPart() = default;

    void Draw() override;
    void Prepare() override;

    GeomObject* owner;
    uint32_t meshIndex;
    bool priorityComputed = false;
    bool transparent;
};

enum GeomObjectDebugFlags : uint32_t
{
    kDebugAxes = 0x01,
    kDebugBox = 0x02,
    kDebugName = 0x08,
    kDebugNameAtBorder = 0x10,
    kDebugVectors = 0x20,
};

class GeomObject : public Object, public CObjectInformation, public RenderQueueObject
{
public:
    explicit GeomObject(const std::string& name);
    GeomObject(const ScenePack::GeomObject& message, Scene* scene);
    // The copy of Clone: own parts, no children or modifiers; meshes cloned or copied.
    GeomObject(const GeomObject& source, const std::string& name, bool cloneMeshes);
    ~GeomObject() override;

    static GeomObject* Clone(GeomObject* source, const std::string& postfix, Scene* scene,
                             Object* parent, bool cloneMeshes, bool attach, bool recursive);

    // Object
    ObjectType GetType() const override { return ObjectType::GeomObject; }
    bool IsGeomObject() const override { return true; }
    bool IsTransparent() const override;
    void Animate() override;
    bool IsVisible() const override { return visible; }
    const float* GetWorldPosition() const override { return Object::GetWorldPosition(); }

    // CObjectInformation
    std::string GetName() const override { return name; }
    uint32_t GetVertexCount() const override;
    uint32_t GetTriangleCount() const override;
    bool PickAtScreenPoint(uint32_t x, uint32_t y, float* distance) override;

    // RenderQueueObject
    int GetPartCount() override { return static_cast<int>(meshes.size()); }
    RenderQueueObjectPart* GetPart(uint32_t index) override;

    size_t GetNumMeshes() const { return meshes.size(); }
    Mesh* GetMesh(uint32_t index) const { return meshes[index].get(); }
    void SetVisible(bool visible, bool recursive);
    void EnableAmbient(bool enable, bool recursive);
    void SetEnableHardwareSkinning(bool enable);

    void RenderMesh(DeviceStateCache& cache, uint32_t meshIndex);
    bool PrepareRender();
    void ApplyRenderStateOverrides(DeviceStateCache& cache);
    void DisableLightsNotAffecting(std::set<Light*>& switchedOff);
    // True when the light's range, measured in object space, cannot reach the object's box; a
    // range that just touches the box counts as reaching it.
    bool IsOutOfLightRange(const Light& light) const;

    // Queries.
    D3DXVECTOR3 GetBoundsMin() const;
    D3DXVECTOR3 GetBoundsMax() const;
    D3DXVECTOR3 GetHierarchyBoundsMin(bool recursive) const;
    D3DXVECTOR3 GetHierarchyBoundsMax(bool recursive) const;
    bool IntersectRay(D3DXVECTOR3* hit, const D3DXVECTOR3& origin,
                      const D3DXVECTOR3& direction) const;
    void GetScreenBounds(Camera& camera, float* minX, float* minY, float* maxX, float* maxY) const;
    void DrawDebugInformation(uint32_t meshIndex);

    std::vector<boost::intrusive_ptr<Mesh>> meshes;
    std::vector<Light*> excludingLights;
    bool useExcludingLights = false;
    MeshFrameAnimation meshFrameAnimation;
    std::shared_ptr<std::vector<MeshFrame>> meshFrames = std::make_shared<std::vector<MeshFrame>>();
    bool visible = true;
    D3DCOLOR ambientColor = 0;
    bool ambientEnabled = false;
    RenderStateOverrides renderStateOverrides;
    uint32_t debugFlags = 0;
    bool occludable = true;
    D3DXVECTOR3 localBoundsMin;
    D3DXVECTOR3 localBoundsMax;
    std::vector<std::shared_ptr<GeomObjectPart>> parts;
    bool lightCulling = true;

private:
    void CopyMeshesFrom(const GeomObject& source, bool cloneMeshes);
    // Positions and normals of the two frames, mixed by w, into the vertex buffers' copies.
    void BlendMeshFrames(const MeshFrame& from, const MeshFrame& to, float w);
    // Light culling pays only for meshes that draw one pass per light.
    bool DrawsWithOmniPass() const;
    // Grows the box by this object's vertices in world space, and by its geometry children's
    // when recursive.
    void GrowHierarchyBounds(D3DXVECTOR3& min, D3DXVECTOR3& max, bool recursive) const;
    void DrawAxesDebug() const;
    void DrawNameDebug() const;
    void DrawBoxDebug() const;
};

// The object whose mesh is being drawn, named in the failure messages of drawing; null
// between draws.
extern GeomObject* g_CurrentRenderObject;
// Every vertex buffer the opaque parts draw from, numbered in order of first use.
int GetVertexBufferOrder(IDirect3DVertexBuffer9* buffer);
