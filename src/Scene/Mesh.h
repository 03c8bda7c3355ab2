// Mesh: one drawable piece of a geometry object -- its vertices and triangles, the pooled
// buffers that hold them, its material, its skin and the visibility tests made before a draw.
#pragma once

#include "Graphics/BufferManager.h"
#include "Utils/RefCounter.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack
{
class Mesh;
}
class GeomObject;
class EffectVariable;
class Material;
class Object;
class OccluderManager;
class Scene;

typedef CBufferManager<IDirect3DVertexBuffer9*> VertexBufferManager;
typedef CBufferManager<IDirect3DIndexBuffer9*> IndexBufferManager;
typedef VertexBufferManager::BufferPtr VertexBufferPtr;
typedef IndexBufferManager::BufferPtr IndexBufferPtr;

class Mesh : public RefCounter
{
public:
    // Blend data of one vertex, split off the pack's vertices.
    struct SkinWeight
    {
        float weights[3];
        uint8_t bones[4]; // 255: no bone
    };
    static_assert(sizeof(SkinWeight) == 16, "bone-info records are 16 bytes");

    struct Bone
    {
        std::string name;
        uint8_t index = 0;
    };

    // optimise: the owner has one mesh frame, so the vertex order may change.
    Mesh(const ScenePack::Mesh& message, Scene* scene, GeomObject* owner, uint32_t meshIndex,
         bool optimise);
    // Member by member: buffers and vertex data are shared with the source.
    Mesh(const Mesh& source);
    Mesh& operator=(const Mesh&) = delete;

    // A copy with vertex data and a vertex buffer of its own.
    Mesh* Clone() const;

    Material* GetMaterial() const { return material; }
    // Takes the material and derives the transparent flag from it.
    void SetMaterial(Material* newMaterial);
    void SetEnableHardwareSkinning(bool enable);
    void SetBufferUsage(DWORD usage);
    void CopyVerticesAsFVF(void* destination, uint32_t length, DWORD fvf) const;
    bool IntersectRay(D3DXVECTOR3* point, uint32_t* triangle, const D3DXVECTOR3& origin,
                      const D3DXVECTOR3& direction, const D3DXMATRIX& world) const;
    void AddPostfixToBoneNames(const std::string& postfix);

    // Drawing: the frustum test (cached while neither frustum nor world transform change),
    // the occluder test and the passes of the material.
    void TestFrustum();
    void TestOccluders(IDirect3DDevice9* device);
    void Render(IDirect3DDevice9* device);
    void CreateBoneInfoBuffer();
    void BindBones();
    // Returns the next free stream.
    UINT SetBoneMatrices(IDirect3DDevice9* device, UINT stream);
    void DrawDebugVectors();

    // Tangent frames for bump-mapped techniques: made once, splitting vertices where the
    // texture directions of neighbouring triangles part.
    void ComputeTangents();
    void GenerateTangents();

    // The owner's name, "_mesh" and the two-digit index: the name of its buffers.
    std::string GetBufferName() const;
    DWORD GetVertexBufferUsage() const;
    uint32_t GetVertexCount() const { return vertexCount; }
    uint32_t GetTriangleCount() const { return triangleCount; }
    const D3DXVECTOR3& GetBoundsMin() const { return boundsMin; }
    const D3DXVECTOR3& GetBoundsMax() const { return boundsMax; }

    std::shared_ptr<std::vector<uint8_t>> vertexData = std::make_shared<std::vector<uint8_t>>();
    uint32_t vertexCount = 0;
    std::shared_ptr<std::vector<uint16_t>> indexData = std::make_shared<std::vector<uint16_t>>();
    uint32_t triangleCount = 0;
    Material* material = nullptr;
    DWORD fvf = 0;
    std::vector<SkinWeight> skinWeights;
    bool transparent = false;
    VertexBufferPtr vertexBuffer;
    uint32_t stride = 0;
    IndexBufferPtr indexBuffer;
    DWORD cullModeOverride = 0;
    D3DXVECTOR3 boundsMin;
    D3DXVECTOR3 boundsMax;
    D3DXVECTOR3 boxCorners[8];
    D3DXPLANE frustumPlanes[6] = {};
    bool inFrustum = true;
    D3DXMATRIX frustumWorld = {};
    bool culling = true;
    // Own vertex format: drawing sets the mesh's FVF and clears the vertex shader. Own material:
    // drawing begins the material's technique and applies its passes. Callers that draw the
    // mesh with states of their own (depth passes, wind shaders) clear them for that draw.
    bool fixedFunction = true;
    bool ownMaterial = true;
    std::vector<Bone> bones;
    GeomObject* owner = nullptr;
    uint32_t meshIndex = 0;
    bool tangentsDone = false;
    VertexBufferPtr tangentBuffer;
    OccluderManager* occluderManager = nullptr;
    bool occluded = false;
    std::vector<uint32_t> vertexMapping;
    std::vector<uint32_t> wideIndexData;
    bool usageOverrideSet = false;
    DWORD usageOverride = 0;
    Scene* scene = nullptr;
    VertexBufferPtr boneInfoBuffer;
    std::vector<D3DXMATRIX> boneOffsetMatrices;
    std::vector<Object*> boneObjects;
    std::vector<D3DXVECTOR4> bonePalette;
    Material* paletteMaterial = nullptr;
    std::weak_ptr<EffectVariable> paletteVariable;
    bool hardwareSkinning = false;
    bool bonesBound = false;
    // Debugging aid: each pass logs itself and dumps the device state into the directory
    // "<object>_MeshNN_PassNN" of the working directory just before its draw.
    bool renderInformation = false;

protected:
    ~Mesh() override;

private:
    // Construction steps; bad pack data is cut to what can be used, with one log line each.
    void ReadVertices(const ScenePack::Mesh& message);
    void SplitBlendWeights();
    void ReadIndices(const ScenePack::Mesh& message);
    void DropTrianglesBeyondVertices();
    void CreateBuffers(bool optimise);
    bool OptimizeFaces(uint16_t* bufferIndices);
    void RemapVertices(uint16_t* bufferIndices, uint8_t* bufferVertices);
    void FindMaterial(const std::string& name);
    void ComputeBounds();

    VertexBufferPtr CreateVertexBuffer(const std::string& name) const;
    static VertexBufferPtr RecreateWithUsage(const VertexBufferPtr& buffer, DWORD usage);
    const char* OwnerName() const;
    const D3DXMATRIX& OwnerWorld() const;
    // The palette rows of every bone object, from the bone offsets and the bones' world.
    void ComputeBonePalette();
    void LogDrawFailure(HRESULT hr);
    // The render-information log line and the state dump of one pass.
    void DumpPass(int pass) const;
    // The steps of the tangent rebuild.
    void RebuildVertexBuffer();
    void BuildIndexBuffer();
    void BuildTangentBuffer(const std::vector<float>& frames);
    void RemapVertexData();

    // A draw that fails fails every frame: it is logged once a mesh.
    bool drawFailureLogged = false;
};

// Renumbers the vertices in order of first use by the index list; vertices no triangle uses
// follow in their old order. remap[old] is the new number of vertex old.
std::vector<uint32_t> ComputeVertexRemap(const uint16_t* indices, size_t indexCount,
                                         uint32_t vertexCount);

// The Moller-Trumbore test of the line through origin along direction; points behind the
// origin count.
bool IntersectLineTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                           const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                           D3DXVECTOR3* hit);
