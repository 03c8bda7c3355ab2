// Mesh drawing: the frustum and occluder tests, the passes and their streams, the skinning
// stream and palette, the debug vectors.
#include "Scene/Mesh.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/RenderStateDump.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/MeshDebugVectors.h"
#include "Scene/OccluderManager.h"
#include "Scene/Scene.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// One record is two four-float vectors; DrawDebugVectors finds the second at float 4.
constexpr UINT kTangentStride = 32;
// This equals sizeof(SkinWeight), the record CreateBoneInfoBuffer writes for each vertex.
constexpr UINT kBoneInfoStride = 16;
constexpr uint8_t kNoBone = 255;

// A box is wholly outside a plane only if this is false for it. The comparison is strict, so a
// corner exactly on the plane does not count as in front.
bool InFrontOfSome(const D3DXPLANE& plane, const D3DXVECTOR3* corners)
{
    for (int i = 0; i < 8; ++i)
        if (plane.a * corners[i].x + plane.b * corners[i].y + plane.c * corners[i].z + plane.d > 0)
            return true;
    return false;
}

void TransformCorners(const D3DXVECTOR3* corners, const D3DXMATRIX& m, D3DXVECTOR3* result)
{
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&result[i], &corners[i], &m);
}

// K0(object) x K0(parent) x ... up to the root: the pose the skin was modelled in.
D3DXMATRIX GetBindPoseMatrix(const Object* object)
{
    // Vectors are rows in D3DX, so the object's own matrix comes first and each parent is
    // multiplied on the right. A null object yields the identity, which is what BindBones gets for
    // a mesh without an owner.
    D3DXMATRIX pose;
    D3DXMatrixIdentity(&pose);
    for (const Object* node = object; node; node = node->parent)
        pose *= node->GetMatrixKeyFrame(0).matrix;
    return pose;
}
} // namespace

// Without an owner (a mesh on its own) the world transform set on the device places the mesh.
const D3DXMATRIX& Mesh::OwnerWorld() const
{
    return owner ? static_cast<const D3DXMATRIX&>(owner->world)
                 : DeviceStateCache::Instance()->GetTransform(D3DTS_WORLD);
}

// The cache is keyed on the matrix the corners are transformed by, so a moved owner is tested
// again even while the device's world transform stays as it was.
void Mesh::TestFrustum()
{
    const D3DXMATRIX& world = OwnerWorld();
    if (!std::memcmp(frustumPlanes, g_FrustumPlanes, sizeof(frustumPlanes)) &&
        !std::memcmp(&frustumWorld, &world, sizeof(frustumWorld)))
        return;
    // Both keys are stored before the test, so the next call with the same planes and matrix
    // returns early and leaves inFrustum as computed here.
    std::memcpy(frustumPlanes, g_FrustumPlanes, sizeof(frustumPlanes));
    frustumWorld = world;
    D3DXVECTOR3 corners[8];
    TransformCorners(boxCorners, world, corners);
    // The box passes when every plane has at least one corner in front of it. This errs towards
    // visible: a large box beside an edge of the frustum can pass although no part of it is
    // inside.
    inFrustum = std::all_of(std::begin(frustumPlanes), std::end(frustumPlanes),
                            [&corners](const D3DXPLANE& p) { return InFrontOfSome(p, corners); });
}

void Mesh::TestOccluders(IDirect3DDevice9* device)
{
    // Clearing the flag first makes each early return below mean visible.
    occluded = false;
    if (!occluderManager || (owner && !owner->occludable) || !occluderManager->HasOccluders())
        return;
    // Unlike TestFrustum, this uses the world transform set on the device even when there is an
    // owner, so that transform must be the mesh's own by the time of the call. The cached one
    // serves when the device cannot be asked.
    D3DXMATRIX world;
    if (!device || FAILED(device->GetTransform(D3DTS_WORLD, &world)))
        world = DeviceStateCache::Instance()->GetTransform(D3DTS_WORLD);
    D3DXVECTOR3 corners[8];
    TransformCorners(boxCorners, world, corners);
    occluded = occluderManager->IsHidden(corners);
}

// Render and DrawDebugVectors share the flag, so a failure in one also silences the other for this
// mesh.
void Mesh::LogDrawFailure(HRESULT hr)
{
    if (drawFailureLogged)
        return;
    drawFailureLogged = true;
    g_Log.Failed("to draw mesh %s: %s\n", GetBufferName().c_str(), DXErrorName(hr));
}

void Mesh::Render(IDirect3DDevice9* device)
{
    // Without its own material the mesh draws once with the states, shaders and constants that
    // its caller put in force.
    Material* const own = ownMaterial ? material : nullptr;
    // A caller's own states mean one pass. Otherwise BeginTechnique gives the count: a negative
    // one ends the call, and zero draws nothing.
    int passes = 1;
    if (own)
        passes = own->BeginTechnique();
    if (passes < 0 || !device || !vertexBuffer || !indexBuffer)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    for (int pass = 0; pass < passes; ++pass)
    {
        // Every pass pushes and pops once, so what it sets through the cache does not leak into
        // the next. Nothing in the loop body may leave early between the two.
        cache.PushStates();
        UINT nextStream = 1;
        // This has to come before any stream is set, because making tangents can split vertices
        // and so change the vertex buffer and the counts used below. If no tangent buffer results,
        // stream 1 is cleared instead.
        if (own && own->ReadsTangents() && !tangentBuffer)
            GenerateTangents();
        if (own && own->ReadsTangents() && tangentBuffer)
        {
            // Update comes before the device buffer and the offset are asked for, here and for the
            // other buffers, so both are those in force after the update.
            tangentBuffer->Update();
            device->SetStreamSource(1, tangentBuffer->GetDeviceBuffer(), tangentBuffer->GetOffset(),
                                    kTangentStride);
            nextStream = 2;
        }
        else
        {
            device->SetStreamSource(1, nullptr, 0, 0);
        }
        // A skin stream that was not bound must not leave another mesh's stream behind.
        if (!hardwareSkinning || !boneInfoBuffer ||
            SetBoneMatrices(device, nextStream) == nextStream)
            device->SetStreamSource(nextStream, nullptr, 0, 0);
        // The plain format goes in before ApplyPass, so that a vertex shader set by the pass is
        // not cleared again.
        if (fixedFunction)
        {
            device->SetFVF(fvf);
            device->SetVertexShader(nullptr);
        }
        if (own)
            own->ApplyPass(device, pass);
        // Coming after ApplyPass, the override wins over the cull mode of the pass. Zero means no
        // override, as no Direct3D cull mode has that value.
        if (cullModeOverride)
            cache.SetRenderState(D3DRS_CULLMODE, cullModeOverride);

        indexBuffer->Update();
        device->SetIndices(indexBuffer->GetDeviceBuffer());
        vertexBuffer->Update();
        // The vertex offset is given to the stream in bytes, so the draw calls below use base
        // vertex 0; adding it there as well would shift the vertices twice.
        device->SetStreamSource(0, vertexBuffer->GetDeviceBuffer(), vertexBuffer->GetOffset(),
                                stride);
        if (renderInformation)
            DumpPass(pass);
        // A buffer that could not be made was logged by its pool; nothing can be drawn from it.
        if (triangleCount && indexBuffer->GetDeviceBuffer() && vertexBuffer->GetDeviceBuffer())
        {
            // The draw call wants the first index, not a byte: an offset of 600 with 2-byte
            // elements gives 300.
            const UINT indexStart = indexBuffer->GetOffset() / indexBuffer->GetElementSize();
            // When a clip plane is reported, one triangle is drawn and the plane applied again
            // before the full draw, so the first triangle is submitted twice and both draws are
            // counted.
            if (cache.ApplyClipPlane())
            {
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, indexStart, 1);
                cache.CountDrawCall();
                cache.ApplyClipPlane();
            }
            const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount,
                                                            indexStart, triangleCount);
            cache.CountDrawCall();
            if (FAILED(hr))
                LogDrawFailure(hr);
        }
        cache.PopStates();
    }
}

// Mesh 3 of "Tree" in pass 0 writes to "Tree_Mesh03_Pass00". The name holds no frame number, so
// each frame dumps to the same directory; a longer name is cut to MAX_PATH.
void Mesh::DumpPass(int pass) const
{
    g_Log.Print("Out render information %u mesh of %s object\n", meshIndex, OwnerName());
    char directory[MAX_PATH];
    snprintf(directory, sizeof(directory), "%s_Mesh%02u_Pass%02u", OwnerName(), meshIndex,
             static_cast<unsigned>(pass));
    DumpRenderState(directory);
}

// Switching off only stops the use of the skin stream: the bone buffer is kept for the next time,
// and culling stays as it was. Switching on again does not rebuild the buffer.
void Mesh::SetEnableHardwareSkinning(bool enable)
{
    hardwareSkinning = enable;
    if (!enable)
        return;
    if (!skinWeights.empty() && !boneInfoBuffer)
    {
        CreateBoneInfoBuffer();
        bonesBound = false;
    }
    // A skinned mesh leaves its bind-pose box, so the box says nothing about its visibility.
    culling = false;
}

// The records are in the order of skinWeights, which matches the vertices because skinned meshes
// are not reordered at construction.
void Mesh::CreateBoneInfoBuffer()
{
    boneInfoBuffer.reset();
    if (skinWeights.empty())
        return;
    // The format stands for the size of a record, not its meaning: a 12-byte position and a 4-byte
    // colour take the 16 bytes of three weights and four indices.
    boneInfoBuffer = VertexBufferManager::Instance()->CreateBuffer(
        static_cast<UINT>(skinWeights.size() * kBoneInfoStride), D3DFVF_XYZ | D3DFVF_DIFFUSE, 0,
        D3DPOOL_DEFAULT, false, "BoneInfo");
    SkinWeight* records = reinterpret_cast<SkinWeight*>(boneInfoBuffer->GetData(true));
    for (size_t v = 0; v < skinWeights.size(); ++v)
    {
        // The change is made on a local copy, so skinWeights keeps its 255 marks.
        SkinWeight record = skinWeights[v];
        for (int b = 0; b < 4; ++b)
        {
            if (record.bones[b] != kNoBone)
                continue;
            // An unused slot gets weight 0 and bone 0, so its index still points into the palette
            // but adds nothing. Bones {5, 255, 255, 255} become {5, 0, 0, 0}, with the second and
            // third weights cleared. The fourth slot has no stored weight, so only its index
            // changes.
            if (b < 3)
                record.weights[b] = 0;
            record.bones[b] = 0;
        }
        std::memcpy(&records[v], &record, sizeof(record));
    }
}

// The arrays are indexed by bone index, so they are as long as the highest index needs.
void Mesh::BindBones()
{
    // Bones with the indices 2 and 7 need 8 slots; the six between and before them keep a null
    // object and the identity.
    size_t slots = 0;
    for (const Bone& bone : bones)
        slots = std::max<size_t>(slots, size_t(bone.index) + 1);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    boneObjects.assign(slots, nullptr);
    boneOffsetMatrices.assign(slots, identity);
    const D3DXMATRIX ownerPose = GetBindPoseMatrix(owner);
    for (const Bone& bone : bones)
    {
        Object* object = scene ? scene->GetObject(bone.name, ObjectType::Object) : nullptr;
        if (!object)
        {
            g_Log.Error("Object %s[%u] has no scene object for its bone \"%s\"\n", OwnerName(),
                        meshIndex, bone.name.c_str());
            continue;
        }
        D3DXMATRIX inverse;
        const D3DXMATRIX bonePose = GetBindPoseMatrix(object);
        if (!D3DXMatrixInverse(&inverse, nullptr, &bonePose))
        {
            g_Log.Error("Object %s[%u]: the bind pose of bone \"%s\" cannot be inverted\n",
                        OwnerName(), meshIndex, bone.name.c_str());
            continue;
        }
        boneObjects[bone.index] = object;
        // Row vectors pass left to right: mesh space to the bind pose of the scene, then into the
        // bone's own space. ComputeBonePalette appends the bone's current world matrix, so while
        // the bone stands in its bind pose the product is just ownerPose.
        boneOffsetMatrices[bone.index] = ownerPose * inverse;
    }
    // The flag is set even when some bones failed, so their errors are logged once per binding and
    // not at every draw.
    bonesBound = true;
}

// A bone that found no scene object keeps the bind pose.
void Mesh::ComputeBonePalette()
{
    bonePalette.resize(boneObjects.size() * 3);
    for (size_t k = 0; k < boneObjects.size(); ++k)
    {
        D3DXMATRIX m = boneOffsetMatrices[k];
        if (boneObjects[k])
            m *= boneObjects[k]->world;
        // The fourth column of an affine row-vector matrix is 0, 0, 0, 1 and need not be sent.
        // Each vector is one column, with the translation last: a move by 5 along x gives (1, 0,
        // 0, 5) first.
        for (int column = 0; column < 3; ++column)
            bonePalette[k * 3 + column] =
                D3DXVECTOR4(m(0, column), m(1, column), m(2, column), m(3, column));
    }
}

// The palette goes to the variable "BoneMatrices" of the material's technique, looked up again
// only when the material changed or the effect that held the variable is gone.
UINT Mesh::SetBoneMatrices(IDirect3DDevice9* device, UINT stream)
{
    // Binding waits for the first draw that needs it and is repeated whenever the flag has been
    // cleared.
    if (!bonesBound)
        BindBones();
    // An empty weak pointer also counts as expired, so while the technique has no such variable
    // the lookup is repeated at each call.
    if (material != paletteMaterial || paletteVariable.expired())
    {
        paletteMaterial = material;
        Technique* technique = material ? material->GetTechnique() : nullptr;
        paletteVariable.reset();
        if (technique)
            paletteVariable = technique->GetVariable("BoneMatrices");
    }
    EffectVariablePtr palette = paletteVariable.lock();
    // An unchanged stream number tells Render that nothing was bound, and it then clears that
    // stream.
    if (!palette || !device || !boneInfoBuffer)
        return stream;
    // The bones may have moved since the last draw, so the palette is computed anew each time.
    // Render calls this before ApplyPass, so the values are in place when the pass is applied.
    ComputeBonePalette();
    palette->SetFloat4Array(bonePalette.data(), bonePalette.size());
    boneInfoBuffer->Update();
    device->SetStreamSource(stream, boneInfoBuffer->GetDeviceBuffer(), boneInfoBuffer->GetOffset(),
                            kBoneInfoStride);
    return stream + 1;
}

void Mesh::DrawDebugVectors()
{
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    if (!device || !vertexBuffer || !indexBuffer || !stride)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    indexBuffer->Update();
    device->SetIndices(indexBuffer->GetDeviceBuffer());
    vertexBuffer->Update();
    // The stream starts at byte 0 here and the buffer's offset goes into the draw call as a base
    // vertex, the reverse of what Render does. The two ways must not be mixed.
    device->SetStreamSource(0, vertexBuffer->GetDeviceBuffer(), 0, stride);
    device->SetFVF(fvf);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    cache.SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    cache.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    cache.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    // Stage 0 takes colour and alpha from the texture factor alone and stage 1 is off, so the
    // wireframe is plain white whatever the material or vertex colours are.
    cache.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    cache.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    cache.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    cache.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    cache.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (triangleCount && indexBuffer->GetDeviceBuffer() && vertexBuffer->GetDeviceBuffer())
    {
        // The offset in bytes becomes a vertex number: 640 with 32-byte elements gives vertex 20.
        const UINT baseVertex = vertexBuffer->GetOffset() / vertexBuffer->GetElementSize();
        const UINT indexStart = indexBuffer->GetOffset() / indexBuffer->GetElementSize();
        const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0,
                                                        vertexCount, indexStart, triangleCount);
        if (FAILED(hr))
            LogDrawFailure(hr);
    }

    const D3DXMATRIX& world = OwnerWorld();
    D3DXMATRIX normalMatrix;
    // Normals need the transposed inverse to stay upright under uneven scaling: a scale of 2 along
    // x multiplies their x by 0.5. A matrix that has no inverse is used as it is.
    if (D3DXMatrixInverse(&normalMatrix, nullptr, &world))
        D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
    else
        normalMatrix = world;
    const float length = GetDebugVectorsLength();
    const uint8_t* vertices = vertexBuffer->GetData(false);
    const uint32_t count = std::min<uint32_t>(vertexCount, vertexBuffer->GetSize() / stride);
    const uint8_t* frames = nullptr;
    // Tangent vectors are shown only if the buffer covers all the vertices counted above;
    // otherwise the normals appear alone.
    if (tangentBuffer && tangentBuffer->GetSize() >= count * kTangentStride)
        frames = tangentBuffer->GetData(false);
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    auto addVector = [&](const D3DXVECTOR3& from, const float* direction, D3DCOLOR colour)
    {
        D3DXVECTOR3 v;
        // The result is not normalised, so scaling in the world matrix also changes the length of
        // the lines: a uniform scale of 2 halves them.
        D3DXVec3TransformNormal(&v, reinterpret_cast<const D3DXVECTOR3*>(direction), &normalMatrix);
        overlay.AddLine(from, from + v * length, colour);
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* vertex = vertices + size_t(i) * stride;
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, reinterpret_cast<const D3DXVECTOR3*>(vertex), &world);
        // The normal follows the 12-byte position directly and is drawn in red; the two vectors of
        // the tangent record follow in green and blue.
        if (fvf & D3DFVF_NORMAL)
            addVector(p, reinterpret_cast<const float*>(vertex + 12), 0xFFFF0000);
        if (!frames)
            continue;
        const float* frame = reinterpret_cast<const float*>(frames + size_t(i) * kTangentStride);
        addVector(p, frame, 0xFF00FF00);
        addVector(p, frame + 4, 0xFF0000FF);
    }
    cache.PopStates();
}
