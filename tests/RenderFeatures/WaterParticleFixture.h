// What the water particle tests build on: a vertex buffer in memory that can refuse its lock, a
// probe device that hands it out (or refuses vertex buffers), and a spray of drops resting on a
// lip.
#pragma once

#include "RenderFeatures/WaterParticleList.h"
#include "RenderFeatures/WaterParticleRenderer.h"
#include "RenderFeatures/WaterParticleSystem.h"
#include "Support/RecordingDevice.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>

#include <cstring>
#include <string>
#include <vector>

namespace WaterParticleFixture
{
typedef ParticleQuadVertex Vertex;

// The keys under prefix for drops that live lifetime seconds, one born every interval seconds;
// the links bound already hear of them.
inline void SetLivesAndBirths(TuningControl& tuning, const std::string& prefix, float lifetime,
                              float interval)
{
    for (const char* end : {"From", "To"})
    {
        tuning.GetValueRef(prefix + ".ParticleLifeTime" + end) = lifetime;
        tuning.GetValueRef(prefix + ".ParticleAppearTime" + end) = interval;
    }
    tuning.CallAllLinks();
}

// The system's keys under prefix and its paths, bound: drops that rest where they are born on a
// lip from x -3 to 3 at z 6, fully opaque, red above z = 4 turning green towards z = 0, one born
// every hundredth of a second.
inline void SetRestingDrops(CWaterParticleSystem& system, TuningControl& tuning,
                            const std::string& prefix)
{
    const char* const keys[][2] = {
        {"Renderer.NumWidthParticles", "1"},
        {"ParticleMoveSpeedFrom", "0"},
        {"ParticleMoveSpeedTo", "0"},
        {"Gravity", "0"},
        {"ParticleLifeTimeFrom", "100"},
        {"ParticleLifeTimeTo", "100"},
        {"ParticleStartTransparenceTime", "0"},
        {"ParticleEndTransparenceTime", "0"},
        {"ParticleStartSizeFrom", "0.6"},
        {"ParticleStartSizeTo", "0.6"},
        {"ParticleSizeSpeedFrom", "0"},
        {"ParticleSizeSpeedTo", "0"},
        {"ParticleAppearTimeFrom", "0.01"},
        {"ParticleAppearTimeTo", "0.01"},
        {"Color1.r", "1"},
        {"Color1.g", "0"},
        {"Color1.b", "0"},
        {"Height1", "4"},
        {"Color2.r", "0"},
        {"Color2.g", "1"},
        {"Color2.b", "0"},
        {"Height2", "0"},
    };
    for (const auto& key : keys)
        tuning.GetValueRef(prefix + "." + key[0]) = std::stof(key[1]);
    CWaterParticleEmitter& emitter = system.GetEmitter();
    for (float x : {-3.0f, 3.0f})
    {
        emitter.mainPath.Add({x, 0, 6});
        emitter.targetPath1.Add({x, -1, 0});
        emitter.targetPath2.Add({x, 1, 0});
    }
    system.BindTuning(prefix, tuning);
}

// Only Lock, Unlock and the reference count do anything; the memory holds the renderer's
// whole capacity.
class MemoryVertexBuffer : public IDirect3DVertexBuffer9
{
public:
    explicit MemoryVertexBuffer(size_t bytes) : m_Data(bytes) {}
    virtual ~MemoryVertexBuffer() = default;

    HRESULT lockResult = D3D_OK;
    UINT lockedBytes = 0;
    int locks = 0;
    DWORD lockFlags = 0;
    const std::vector<unsigned char>& Data() const { return m_Data; }
    const Vertex* Vertices() const { return reinterpret_cast<const Vertex*>(m_Data.data()); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_References;
        if (!left)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void*, DWORD, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        ++locks;
        lockedBytes = size;
        lockFlags = flags;
        if (FAILED(lockResult))
            return lockResult;
        *data = m_Data.data() + offset;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC*) override { return E_NOTIMPL; }

private:
    std::vector<unsigned char> m_Data;
    ULONG m_References = 1;
};

// Vertex buffers of the renderer's size come from memory (or are refused); draws from them are
// noted and kept from the real device, everything else goes through.
class ParticleProbeDevice : public RecordingDevice
{
public:
    struct IndexedDraw
    {
        UINT vertices, startIndex, primitives, stride;
    };

    // Takes over the caller's reference to the device.
    using RecordingDevice::RecordingDevice;

    bool refuseVertexBuffers = false;
    MemoryVertexBuffer* lastBuffer = nullptr; // not held
    int vertexBuffersMade = 0;
    DWORD lastUsage = 0, lastFvf = 0;
    D3DPOOL lastPool = D3DPOOL_SCRATCH;
    std::vector<IndexedDraw> draws;

    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override
    {
        if (length != CWaterParticleRenderer::kMaxParticles * 4 * 32)
            return RecordingDevice::CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
        lastUsage = usage;
        lastFvf = fvf;
        lastPool = pool;
        if (refuseVertexBuffers)
            return D3DERR_OUTOFVIDEOMEMORY;
        ++vertexBuffersMade;
        lastBuffer = new MemoryVertexBuffer(length);
        *buffer = lastBuffer;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override
    {
        m_bMemoryStream = buffer && buffer == lastBuffer;
        m_nStride = stride;
        return m_bMemoryStream ? D3D_OK
                               : RecordingDevice::SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex,
                                                   UINT minVertex, UINT vertices, UINT startIndex,
                                                   UINT primitives) override
    {
        if (!m_bMemoryStream)
            return RecordingDevice::DrawIndexedPrimitive(type, baseVertex, minVertex, vertices,
                                                         startIndex, primitives);
        draws.push_back({vertices, startIndex, primitives, m_nStride});
        return D3D_OK;
    }

private:
    ~ParticleProbeDevice() override = default;
    bool m_bMemoryStream = false;
    UINT m_nStride = 0;
};
} // namespace WaterParticleFixture
