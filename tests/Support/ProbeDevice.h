// ProbeDevice: the forwarding device of the tests with a few levers and a log: it can report fewer
// texture stages than the real device has and refuse viewports of one size, and it notes every draw
// with the states, transforms and stream in force at that moment.
#pragma once

#include "Support/RecordingDevice.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Calls from the code under test pass through here to RecordingDevice, some of them altered,
// refused or logged on the way. Both overridden draw calls first go to Note, which reads the
// current state back from the real device into a new Draw, and are forwarded afterwards. That
// order matters, since DrawPrimitiveUP leaves stream 0 unset when it returns. Tests set the
// levers, run the code, then read the log; ClearLog empties the log but leaves the levers as they
// are.
class ProbeDevice : public RecordingDevice
{
public:
    struct Draw
    {
        bool userPointer = false; // DrawPrimitiveUP
        UINT primitives = 0;
        UINT stride = 0;
        DWORD fvf = 0;
        // The vertices of a user-pointer draw, as they were handed over.
        std::vector<uint8_t> vertices;
        IDirect3DVertexBuffer9* stream0 = nullptr; // not held: compare only
        UINT stream0Offset = 0;
        UINT startIndex = 0;
        D3DMATRIX world = {}, view = {}, projection = {};

        DWORD State(D3DRENDERSTATETYPE state) const { return renderStates[state]; }
        DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
        {
            return stageStates[stage][type];
        }
        // Indexed by the Direct3D enumerator itself. The highest state read is D3DRS_BLENDOPALPHA,
        // 209; slots that Note doesn't read stay 0.
        DWORD renderStates[256] = {};
        // D3DTSS_CONSTANT is 32, hence 33 slots, with slot 0 unused because the types start at 1.
        DWORD stageStates[8][33] = {};
        DWORD addressU[8] = {}, addressV[8] = {};
        IDirect3DBaseTexture9* textures[8] = {}; // not held: compare only
    };

    // Takes over the caller's reference to the device.
    explicit ProbeDevice(IDirect3DDevice9* device) : RecordingDevice(device) {}

    // 0 reports the real device's count.
    void SetMaxStages(DWORD stages) { m_MaxStages = stages; }
    // Viewports of that size are refused; 0 x 0 refuses none.
    void RefuseViewports(DWORD width, DWORD height)
    {
        m_RefusedWidth = width;
        m_RefusedHeight = height;
    }

    // Refers to the live log: a further draw may move its elements and ClearLog removes them, so
    // don't keep references to a Draw across either.
    const std::vector<Draw>& Draws() const { return m_Draws; }
    const std::vector<DWORD>& FvfCalls() const { return m_FvfCalls; }
    int MaterialCalls() const { return m_nMaterialCalls; }
    void ClearLog()
    {
        m_Draws.clear();
        m_FvfCalls.clear();
        m_nMaterialCalls = 0;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override
    {
        const HRESULT hr = RecordingDevice::GetDeviceCaps(caps);
        if (SUCCEEDED(hr) && m_MaxStages)
        {
            // Both limits are lowered together, so code that checks either one sees the same
            // count. Only the report changes; the real device keeps its stages.
            caps->MaxSimultaneousTextures = m_MaxStages;
            caps->MaxTextureBlendStages = m_MaxStages;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override
    {
        // Only the size is compared, not the position or depth range. A refused viewport isn't
        // forwarded, so the one set before stays in force.
        if (viewport && viewport->Width == m_RefusedWidth && viewport->Height == m_RefusedHeight)
            return D3DERR_INVALIDCALL;
        return RecordingDevice::SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override
    {
        // Logged before forwarding, so repeated and failing calls count too.
        m_FvfCalls.push_back(fvf);
        return RecordingDevice::SetFVF(fvf);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override
    {
        ++m_nMaterialCalls;
        return RecordingDevice::SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex,
                                                   UINT minVertex, UINT vertices, UINT startIndex,
                                                   UINT primitives) override
    {
        Note(primitives).startIndex = startIndex;
        return RecordingDevice::DrawIndexedPrimitive(type, baseVertex, minVertex, vertices,
                                                     startIndex, primitives);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives,
                                              const void* data, UINT stride) override
    {
        // The reference points into m_Draws and holds only until the next Note call.
        Draw& draw = Note(primitives);
        draw.userPointer = true;
        // Replaces the stride that Note took from the bound stream, which this draw doesn't use.
        draw.stride = stride;
        // Triangle lists are all the tests draw this way.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The caller's memory need only last for the call, so the vertices are copied: 2 triangles
        // with a stride of 20 give 2 * 3 * 20 = 120 bytes. Other primitive types leave the vector
        // empty.
        if (bytes && type == D3DPT_TRIANGLELIST)
            draw.vertices.assign(bytes, bytes + size_t(primitives) * 3 * stride);
        return RecordingDevice::DrawPrimitiveUP(type, primitives, data, stride);
    }

private:
    Draw& Note(UINT primitives)
    {
        IDirect3DDevice9* real = GetRealDevice();
        m_Draws.emplace_back();
        Draw& draw = m_Draws.back();
        draw.primitives = primitives;
        // These getters need a device made without D3DCREATE_PUREDEVICE, as a pure device doesn't
        // support most of them. Their results are ignored.
        real->GetFVF(&draw.fvf);
        UINT stride = 0;
        if (SUCCEEDED(real->GetStreamSource(0, &draw.stream0, &draw.stream0Offset, &stride)) &&
            draw.stream0)
        {
            // GetStreamSource adds a reference. Dropping it at once keeps the log from prolonging
            // the buffer's life, so the stored pointer may outlive the buffer and must not be
            // dereferenced.
            draw.stream0->Release();
            draw.stride = stride;
        }
        real->GetTransform(D3DTS_WORLD, &draw.world);
        real->GetTransform(D3DTS_VIEW, &draw.view);
        real->GetTransform(D3DTS_PROJECTION, &draw.projection);
        // The range also runs over numbers that the enumeration leaves out; their slots mean
        // nothing.
        for (DWORD state = D3DRS_ZENABLE; state <= D3DRS_BLENDOPALPHA; ++state)
            real->GetRenderState(D3DRENDERSTATETYPE(state), &draw.renderStates[state]);
        for (DWORD stage = 0; stage < 8; ++stage)
        {
            for (DWORD type = D3DTSS_COLOROP; type <= D3DTSS_CONSTANT; ++type)
                real->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type),
                                           &draw.stageStates[stage][type]);
            real->GetSamplerState(stage, D3DSAMP_ADDRESSU, &draw.addressU[stage]);
            real->GetSamplerState(stage, D3DSAMP_ADDRESSV, &draw.addressV[stage]);
            // GetTexture adds a reference too, released for the same reason as the buffer's.
            if (SUCCEEDED(real->GetTexture(stage, &draw.textures[stage])) && draw.textures[stage])
                draw.textures[stage]->Release();
        }
        return draw;
    }

    // Being private, it rules out instances on the stack and a delete from outside through this
    // type; create the device with new and let go of it through Release.
    ~ProbeDevice() override = default;

    DWORD m_MaxStages = 0;
    DWORD m_RefusedWidth = 0, m_RefusedHeight = 0;
    std::vector<Draw> m_Draws;
    std::vector<DWORD> m_FvfCalls;
    int m_nMaterialCalls = 0;
};
