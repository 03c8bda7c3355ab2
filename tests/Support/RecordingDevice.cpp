// RecordingDevice: the calls recorded for replay, then the plain forwarding of all the others.
#include "Support/RecordingDevice.h"

#include <cstdint>
#include <vector>

namespace
{
// Makes an owned copy of caller memory, so that a recorded lambda can still read it after the call
// has returned and the caller has reused or freed it. A null pointer gives an empty vector
// whatever the count says, and DataOf turns that back into null at replay. An optional RECT is
// therefore copied with a count of 1 and no null check at the call site.
template <class T> std::vector<T> CopyOf(const T* data, size_t count)
{
    return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

// Counterpart of CopyOf on the replay side. An empty vector must come back as null and not as
// data(), which may be non-null for an empty vector, because Direct3D reads a null rectangle as
// "the whole surface". The pointer stays valid only as long as the vector does, so the lambda has
// to own the vector.
template <class T> const T* DataOf(const std::vector<T>& values)
{
    return values.empty() ? nullptr : values.data();
}

// The vertices, or indices, a draw of that many primitives reads.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives)
{
    // Needed by the two UP draws, whose data lies in caller memory with no buffer object to tell
    // its size. The result is a count of elements; the callers multiply it by the stride or by the
    // index size to get bytes.
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    // Separate lines share nothing: 4 lines read 8 vertices.
    case D3DPT_LINELIST:
        return primitives * 2;
    // The first line takes two vertices and each later one adds a single vertex, so 4 lines read
    // 5.
    case D3DPT_LINESTRIP:
        return primitives + 1;
    // Separate triangles share nothing: 10 triangles read 30 vertices.
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    // Strips and fans both take three vertices for the first triangle and one for each further
    // one, so 5 triangles read 7.
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    // A type outside the enumeration gives 0 elements, so a copy sized by it is empty and DataOf
    // hands null to the replayed draw. The live draw does not depend on this count.
    default:
        return 0;
    }
}
} // namespace

// --- Identity and lifetime --------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::QueryInterface(REFIID riid, void** object)
{
    // Checked first because the branch below writes through the pointer.
    if (!object)
        return E_POINTER;
    // These two identities are answered with the wrapper itself. Handing out the wrapped device's
    // pointer instead would let the caller's later calls go round the recording.
    if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DDevice9)))
    {
        *object = this;
        // The pointer handed out carries its own reference, which the caller gives back with
        // Release.
        AddRef();
        return S_OK;
    }
    // For any other interface the wrapped device answers, so calls made through the pointer it
    // returns do not pass through this class.
    return m_pDevice->QueryInterface(riid, object);
}

// Counts references to the wrapper only. The wrapped device's own count is left alone here,
// however many holders the wrapper has.
ULONG STDMETHODCALLTYPE RecordingDevice::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nReferences));
}

ULONG STDMETHODCALLTYPE RecordingDevice::Release()
{
    // The decision below uses the value this decrement returned, not a second read of
    // m_nReferences. With two threads releasing at once, only one of them sees 0, so the deletion
    // runs once.
    const LONG left = InterlockedDecrement(&m_nReferences);
    if (left == 0)
    {
        // The wrapper gives up one reference to the wrapped device, and only when its own last
        // holder has gone. This must come before the deletion, since m_pDevice is a member.
        m_pDevice->Release();
        delete this;
    }
    // Reads the local and no member, because the object may already be deleted at this point.
    return static_cast<ULONG>(left);
}

// --- The frame's bounds -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::Present(const RECT* source, const RECT* target,
                                                   HWND window, const RGNDATA* dirty)
{
    // Goes to the device before the recording state is touched, unlike the other recorded calls,
    // which are recorded first. The result is kept so that the caller gets it unchanged after the
    // bookkeeping; a failed Present still ends or starts a recording.
    const HRESULT hr = m_pDevice->Present(source, target, window, dirty);
    // A recording runs from just after one Present up to and including the next. If
    // m_pNextRecording is set during frame 5, the Present of frame 5 makes it current, the calls
    // of frame 6 fill it and the Present of frame 6 closes it. One set while frame 6 is being
    // recorded waits for the Present of frame 7, since the two branches exclude each other, and
    // then takes frame 8.
    if (m_pRecording)
    {
        // The dirty region is only a hint; the replay presents the whole target.
        const std::vector<RECT> sourceRect = CopyOf(source, 1), targetRect = CopyOf(target, 1);
        // Both rectangles are captured as vectors of one element or none, so a null source or
        // target is replayed as null. The window handle is captured as a plain value. The result
        // of the replayed Present is dropped.
        m_pRecording->Add(
            [sourceRect, targetRect, window](IDirect3DDevice9* device)
            { device->Present(DataOf(sourceRect), DataOf(targetRect), window, nullptr); });
        // Must follow the Add above, so that the closing Present is already in the recording when
        // it is marked complete.
        m_pRecording->MarkComplete();
        // Ends the recording for this class: the methods that test m_pRecording themselves add
        // nothing more until another one is made current.
        m_pRecording = nullptr;
    }
    else if (m_pNextRecording)
    {
        // The Present that gets here is not recorded itself; the first call to be recorded is the
        // one after it.
        m_pRecording = m_pNextRecording;
        m_pNextRecording = nullptr;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE RecordingDevice::BeginScene()
{
    // Recorded before the live call and without looking at its result, so a call that fails on the
    // device is in the recording as well. The same order is kept by the state setters below.
    Record(&IDirect3DDevice9::BeginScene);
    return m_pDevice->BeginScene();
}

HRESULT STDMETHODCALLTYPE RecordingDevice::EndScene()
{
    // There are no arguments to keep, so the method pointer alone describes the call.
    Record(&IDirect3DDevice9::EndScene);
    return m_pDevice->EndScene();
}

HRESULT STDMETHODCALLTYPE RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags,
                                                 D3DCOLOR color, float z, DWORD stencil)
{
    // The rectangles form an array of count elements, so Clear makes its own copy and lambda
    // instead of going through a shared helper.
    if (m_pRecording)
    {
        // With two rectangles, both are copied and the replay passes 2 with a pointer to the
        // copies. With null rects the copy is empty and the replay passes null, which Direct3D
        // takes, together with a count of 0, as the whole viewport.
        const std::vector<D3DRECT> copy = CopyOf(rects, rects ? count : 0);
        m_pRecording->Add([count, copy, flags, color, z, stencil](IDirect3DDevice9* device)
                          { device->Clear(count, DataOf(copy), flags, color, z, stencil); });
    }
    return m_pDevice->Clear(count, rects, flags, color, z, stencil);
}

// --- Targets ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    // The surface is given twice: first as the object to hold, then in its place among the
    // arguments of the call. Null goes the same way; Direct3D accepts it for indices above 0 to
    // switch that target off.
    RecordHolding(surface, &IDirect3DDevice9::SetRenderTarget, index, surface);
    return m_pDevice->SetRenderTarget(index, surface);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    // A null surface is a meaningful argument here, as it detaches the depth buffer, so it is
    // recorded like any other.
    RecordHolding(surface, &IDirect3DDevice9::SetDepthStencilSurface, surface);
    return m_pDevice->SetDepthStencilSurface(surface);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::StretchRect(IDirect3DSurface9* source,
                                                       const RECT* sourceRect,
                                                       IDirect3DSurface9* target,
                                                       const RECT* targetRect,
                                                       D3DTEXTUREFILTERTYPE filter)
{
    // Two surfaces and two optional rectangles do not fit the shape of RecordHolding, so the steps
    // are written out.
    if (m_pRecording)
    {
        // The lambda below keeps bare interface pointers, which count no reference by themselves.
        // Both surfaces are therefore given to Hold before the call that uses them is added.
        m_pRecording->Hold(source);
        m_pRecording->Hold(target);
        // Each rectangle is optional on its own. A null one becomes an empty vector and is
        // replayed as null, meaning the whole surface, while the other may still name a part.
        const std::vector<RECT> from = CopyOf(sourceRect, 1), to = CopyOf(targetRect, 1);
        m_pRecording->Add(
            [source, from, target, to, filter](IDirect3DDevice9* device)
            { device->StretchRect(source, DataOf(from), target, DataOf(to), filter); });
    }
    return m_pDevice->StretchRect(source, sourceRect, target, targetRect, filter);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect,
                                                     D3DCOLOR color)
{
    if (m_pRecording)
    {
        // As in StretchRect, the lambda captures only the bare pointer, so the surface is passed
        // to Hold separately.
        m_pRecording->Hold(surface);
        // One element, or none when the caller passed null to fill the whole surface.
        const std::vector<RECT> area = CopyOf(rect, 1);
        m_pRecording->Add([surface, area, color](IDirect3DDevice9* device)
                          { device->ColorFill(surface, DataOf(area), color); });
    }
    return m_pDevice->ColorFill(surface, rect, color);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    // The caller's structure may be a local variable, so a recording cannot rely on the pointer
    // staying valid once this method has returned. Such calls go through RecordPointed and not
    // through Record, which is used for plain values.
    RecordPointed(&IDirect3DDevice9::SetViewport, viewport);
    return m_pDevice->SetViewport(viewport);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetScissorRect(const RECT* rect)
{
    RecordPointed(&IDirect3DDevice9::SetScissorRect, rect);
    return m_pDevice->SetScissorRect(rect);
}

// --- Fixed-function state ----------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type,
                                                        const D3DMATRIX* matrix)
{
    // RecordPointed takes the pointer first and the remaining argument after it, the reverse of
    // SetTransform's own order. Swapping them to match the line below would pass them in the wrong
    // places.
    RecordPointed(&IDirect3DDevice9::SetTransform, matrix, type);
    return m_pDevice->SetTransform(type, matrix);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE type,
                                                             const D3DMATRIX* matrix)
{
    // Unlike SetTransform, this call works on the matrix the device holds at that moment. Its
    // replay gives the same result only if the transform calls before it are replayed in the same
    // order from the same starting matrix.
    RecordPointed(&IDirect3DDevice9::MultiplyTransform, matrix, type);
    return m_pDevice->MultiplyTransform(type, matrix);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetMaterial(const D3DMATERIAL9* material)
{
    RecordPointed(&IDirect3DDevice9::SetMaterial, material);
    return m_pDevice->SetMaterial(material);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The light comes before its index here, as with the matrix in SetTransform, though the device
    // takes the index first.
    RecordPointed(&IDirect3DDevice9::SetLight, light, index);
    return m_pDevice->SetLight(index, light);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::LightEnable(DWORD index, WINBOOL enable)
{
    // Both arguments are plain values, so nothing has to be copied or held.
    Record(&IDirect3DDevice9::LightEnable, index, enable);
    return m_pDevice->LightEnable(index, enable);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetClipPlane(DWORD index, const float* plane)
{
    // A null plane is not recorded, since there would be nothing to copy; the live call still gets
    // it and its result goes back to the caller.
    if (m_pRecording && plane)
    {
        // A plane is the four coefficients of its equation, so the length is fixed and is not
        // taken from the caller.
        const std::vector<float> copy = CopyOf(plane, 4);
        // The copy always holds four floats here, as null was ruled out above, so data() can be
        // used without the null handling of DataOf.
        m_pRecording->Add([index, copy](IDirect3DDevice9* device)
                          { device->SetClipPlane(index, copy.data()); });
    }
    return m_pDevice->SetClipPlane(index, plane);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // Direct3D passes even its float render states as the bits of a DWORD, so keeping the raw
    // value is enough for all of them.
    Record(&IDirect3DDevice9::SetRenderState, state, value);
    return m_pDevice->SetRenderState(state, value);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetTextureStageState(DWORD stage,
                                                                D3DTEXTURESTAGESTATETYPE type,
                                                                DWORD value)
{
    // Three plain values; the stage is part of the recorded call, so settings for different stages
    // stay apart.
    Record(&IDirect3DDevice9::SetTextureStageState, stage, type, value);
    return m_pDevice->SetTextureStageState(stage, type, value);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type,
                                                           DWORD value)
{
    // Sampler numbers are recorded as given, including the separate numbers Direct3D uses for
    // vertex texture samplers.
    Record(&IDirect3DDevice9::SetSamplerState, sampler, type, value);
    return m_pDevice->SetSamplerState(sampler, type, value);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Null unbinds the stage and has to be recorded too; otherwise a replay would keep drawing
    // with the texture bound before.
    RecordHolding(texture, &IDirect3DDevice9::SetTexture, stage, texture);
    return m_pDevice->SetTexture(stage, texture);
}

// --- Shaders and their constants ---------------------------------------------------

HRESULT STDMETHODCALLTYPE
RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    // The declaration is an object like a texture or a buffer, so it is handed over for holding as
    // well as being an argument.
    RecordHolding(declaration, &IDirect3DDevice9::SetVertexDeclaration, declaration);
    return m_pDevice->SetVertexDeclaration(declaration);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetFVF(DWORD fvf)
{
    // In Direct3D 9 SetFVF and SetVertexDeclaration replace each other's setting, so the order in
    // which the two are recorded decides which one a later draw uses.
    Record(&IDirect3DDevice9::SetFVF, fvf);
    return m_pDevice->SetFVF(fvf);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    // A null shader returns the device to fixed-function vertex processing, so null is recorded as
    // a real change of state.
    RecordHolding(shader, &IDirect3DDevice9::SetVertexShader, shader);
    return m_pDevice->SetVertexShader(shader);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    // As for the vertex shader, null is a valid value and selects the fixed-function pixel stage.
    RecordHolding(shader, &IDirect3DDevice9::SetPixelShader, shader);
    return m_pDevice->SetPixelShader(shader);
}

// Float and integer registers hold four values, boolean ones one.
HRESULT STDMETHODCALLTYPE RecordingDevice::SetVertexShaderConstantF(UINT start, const float* data,
                                                                    UINT count)
{
    // The last argument is the number of values per register, which gives the length of the copy:
    // a count of 3 means 12 floats. Both start and count are in registers, not in floats.
    RecordRegisters(&IDirect3DDevice9::SetVertexShaderConstantF, start, data, count, 4);
    return m_pDevice->SetVertexShaderConstantF(start, data, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetVertexShaderConstantI(UINT start, const int* data,
                                                                    UINT count)
{
    // Same unit as the float registers: a count of 2 means 8 integers.
    RecordRegisters(&IDirect3DDevice9::SetVertexShaderConstantI, start, data, count, 4);
    return m_pDevice->SetVertexShaderConstantI(start, data, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetVertexShaderConstantB(UINT start, const WINBOOL* data,
                                                                    UINT count)
{
    // With one value per register the count is also the length of the array: 3 registers mean 3
    // values. A 4 here would read past the end of the caller's array.
    RecordRegisters(&IDirect3DDevice9::SetVertexShaderConstantB, start, data, count, 1);
    return m_pDevice->SetVertexShaderConstantB(start, data, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetPixelShaderConstantF(UINT start, const float* data,
                                                                   UINT count)
{
    // Pixel shader registers are a separate set from the vertex shader's, so they have their own
    // method pointer; the copy length is worked out in the same way.
    RecordRegisters(&IDirect3DDevice9::SetPixelShaderConstantF, start, data, count, 4);
    return m_pDevice->SetPixelShaderConstantF(start, data, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetPixelShaderConstantI(UINT start, const int* data,
                                                                   UINT count)
{
    RecordRegisters(&IDirect3DDevice9::SetPixelShaderConstantI, start, data, count, 4);
    return m_pDevice->SetPixelShaderConstantI(start, data, count);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetPixelShaderConstantB(UINT start, const WINBOOL* data,
                                                                   UINT count)
{
    // The factor has to stay 1, as for the vertex shader's boolean registers.
    RecordRegisters(&IDirect3DDevice9::SetPixelShaderConstantB, start, data, count, 1);
    return m_pDevice->SetPixelShaderConstantB(start, data, count);
}

// --- Streams and draws -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::SetStreamSource(UINT stream,
                                                           IDirect3DVertexBuffer9* buffer,
                                                           UINT offset, UINT stride)
{
    // The buffer is handed over for holding, but this method copies none of its vertices; only the
    // pointer, offset and stride describe the call. The UP draws differ, as they have no buffer to
    // refer to.
    RecordHolding(buffer, &IDirect3DDevice9::SetStreamSource, stream, buffer, offset, stride);
    return m_pDevice->SetStreamSource(stream, buffer, offset, stride);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetStreamSourceFreq(UINT stream, UINT divider)
{
    // For instancing, Direct3D packs flag bits into the divider together with the count, so it is
    // passed on as it is.
    Record(&IDirect3DDevice9::SetStreamSourceFreq, stream, divider);
    return m_pDevice->SetStreamSourceFreq(stream, divider);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    // The index buffer is treated like a stream's vertex buffer: passed for holding, with no index
    // copied here.
    RecordHolding(buffer, &IDirect3DDevice9::SetIndices, buffer);
    return m_pDevice->SetIndices(buffer);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                                         UINT primitives)
{
    // Draws go in through AddDraw, which takes the primitive count beside the lambda, while other
    // calls use Add. The vertices come from whatever streams are bound at that moment, so the
    // three numbers are all there is to keep.
    if (m_pRecording)
        m_pRecording->AddDraw([type, start, primitives](IDirect3DDevice9* device)
                              { device->DrawPrimitive(type, start, primitives); },
                              primitives);
    return m_pDevice->DrawPrimitive(type, start, primitives);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type,
                                                                INT baseVertex, UINT minVertex,
                                                                UINT vertices, UINT startIndex,
                                                                UINT primitives)
{
    // The primitive count is given twice, once captured for the replayed call and once as
    // AddDraw's own argument; both must be the same number. The base vertex is signed, as Direct3D
    // lets it be negative.
    if (m_pRecording)
        m_pRecording->AddDraw(
            [type, baseVertex, minVertex, vertices, startIndex,
             primitives](IDirect3DDevice9* device) {
                device->DrawIndexedPrimitive(type, baseVertex, minVertex, vertices, startIndex,
                                             primitives);
            },
            primitives);
    return m_pDevice->DrawIndexedPrimitive(type, baseVertex, minVertex, vertices, startIndex,
                                           primitives);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives,
                                                           const void* data, UINT stride)
{
    // The vertices are in memory the caller may overwrite as soon as the draw returns, so they are
    // copied into the recording. With null data nothing is recorded, but the live call is still
    // made.
    if (m_pRecording && data)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Primitives become vertices and then bytes: 2 triangles of a strip with a stride of 20
        // are 4 vertices, so 80 bytes. The count is widened to size_t before it is multiplied.
        const std::vector<uint8_t> copy =
            CopyOf(bytes, size_t(VertexCountOf(type, primitives)) * stride);
        // Direct3D 9 clears stream 0 after this kind of draw. The replayed call has the same
        // effect, so nothing further has to be recorded for it.
        m_pRecording->AddDraw([type, primitives, copy, stride](IDirect3DDevice9* device)
                              { device->DrawPrimitiveUP(type, primitives, DataOf(copy), stride); },
                              primitives);
    }
    return m_pDevice->DrawPrimitiveUP(type, primitives, data, stride);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DrawIndexedPrimitiveUP(
    D3DPRIMITIVETYPE type, UINT minVertex, UINT vertices, UINT primitives, const void* indices,
    D3DFORMAT indexFormat, const void* data, UINT stride)
{
    // Both arrays have to be there for the draw to be recorded; the live call is made either way.
    if (m_pRecording && data && indices)
    {
        // Only the 32-bit format gives 4 bytes; any other value is treated as 16-bit indices.
        const size_t indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        // VertexCountOf gives the number of indices here, not of vertices: 12 triangles of a list
        // read 36 indices, which is 72 bytes at 16 bits each.
        const std::vector<uint8_t> indexCopy =
            CopyOf(static_cast<const uint8_t*>(indices),
                   size_t(VertexCountOf(type, primitives)) * indexBytes);
        // Indices count from the start of the data, not from minVertex, so the copy begins at the
        // start too, and the indices fit it unchanged. With minVertex 4, 8 vertices and a stride
        // of 16, it takes 12 vertices, or 192 bytes.
        const std::vector<uint8_t> vertexCopy =
            CopyOf(static_cast<const uint8_t*>(data), size_t(minVertex + vertices) * stride);
        // The lambda uses locals and parameters only, so [=] copies both vectors into it and does
        // not capture this. The replay therefore does not depend on the wrapper still being alive.
        m_pRecording->AddDraw(
            [=](IDirect3DDevice9* device)
            {
                device->DrawIndexedPrimitiveUP(type, minVertex, vertices, primitives,
                                               DataOf(indexCopy), indexFormat, DataOf(vertexCopy),
                                               stride);
            },
            primitives);
    }
    // The live draw reads the caller's own arrays; the copies serve the recording alone.
    return m_pDevice->DrawIndexedPrimitiveUP(type, minVertex, vertices, primitives, indices,
                                             indexFormat, data, stride);
}

// --- Everything else goes straight through -----------------------------------------

HRESULT STDMETHODCALLTYPE RecordingDevice::TestCooperativeLevel()
{
    // Hands over the name of the enclosing method before forwarding, whatever the device then
    // answers. Because __func__ takes the name from the method, the same line can stand in each of
    // the methods below.
    NoteOtherCall(__func__);
    return m_pDevice->TestCooperativeLevel();
}

UINT STDMETHODCALLTYPE RecordingDevice::GetAvailableTextureMem()
{
    NoteOtherCall(__func__);
    return m_pDevice->GetAvailableTextureMem();
}

HRESULT STDMETHODCALLTYPE RecordingDevice::EvictManagedResources()
{
    NoteOtherCall(__func__);
    return m_pDevice->EvictManagedResources();
}

// The interface comes back as the wrapped device gives it; nothing is put around it here.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetDirect3D(IDirect3D9** ppD3D9)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetDirect3D(ppD3D9);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetDeviceCaps(D3DCAPS9* pCaps)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetDeviceCaps(pCaps);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetDisplayMode(iSwapChain, pMode);
}

HRESULT STDMETHODCALLTYPE
RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetCreationParameters(pParameters);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetCursorProperties(UINT XHotSpot, UINT YHotSpot,
                                                               IDirect3DSurface9* pCursorBitmap)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
}

// Returning the result of a void call is valid C++, so this method keeps the same form as those
// that return a value.
void STDMETHODCALLTYPE RecordingDevice::SetCursorPosition(int X, int Y, DWORD Flags)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetCursorPosition(X, Y, Flags);
}

WINBOOL STDMETHODCALLTYPE RecordingDevice::ShowCursor(WINBOOL bShow)
{
    NoteOtherCall(__func__);
    return m_pDevice->ShowCursor(bShow);
}

// The swap chain is returned unwrapped. A Present called on it does not pass through
// RecordingDevice::Present, so it neither starts nor ends a recording.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateAdditionalSwapChain(
    D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
}

// This also holds for the implicit chain: presenting through the returned object goes round the
// frame bounds kept by this class.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetSwapChain(UINT iSwapChain,
                                                        IDirect3DSwapChain9** pSwapChain)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetSwapChain(iSwapChain, pSwapChain);
}

UINT STDMETHODCALLTYPE RecordingDevice::GetNumberOfSwapChains()
{
    NoteOtherCall(__func__);
    return m_pDevice->GetNumberOfSwapChains();
}

// Changes neither m_pRecording nor m_pNextRecording, so a recording that is open or waiting stays
// so across a reset.
HRESULT STDMETHODCALLTYPE RecordingDevice::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    NoteOtherCall(__func__);
    return m_pDevice->Reset(pPresentationParameters);
}

// The surface is returned as the device made it. Since this class wraps no resources, a pointer
// obtained here can be passed to SetRenderTarget or StretchRect without being translated.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                                         D3DBACKBUFFER_TYPE Type,
                                                         IDirect3DSurface9** ppBackBuffer)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetRasterStatus(UINT iSwapChain,
                                                           D3DRASTER_STATUS* pRasterStatus)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetRasterStatus(iSwapChain, pRasterStatus);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetDialogBoxMode(WINBOOL bEnableDialogs)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetDialogBoxMode(bEnableDialogs);
}

void STDMETHODCALLTYPE RecordingDevice::SetGammaRamp(UINT swapchain_idx, DWORD flags,
                                                     const D3DGAMMARAMP* ramp)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetGammaRamp(swapchain_idx, flags, ramp);
}

void STDMETHODCALLTYPE RecordingDevice::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetGammaRamp(iSwapChain, pRamp);
}

// Creation is not made part of the recording: recorded calls refer to the finished texture by its
// pointer. Direct3D 9 resources belong to the device that made them, so a replay needs that same
// device.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateTexture(UINT Width, UINT Height, UINT Levels,
                                                         DWORD Usage, D3DFORMAT Format,
                                                         D3DPOOL Pool,
                                                         IDirect3DTexture9** ppTexture,
                                                         HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture,
                                    pSharedHandle);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreateVolumeTexture(
    UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
    IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool,
                                          ppVolumeTexture, pSharedHandle);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreateCubeTexture(UINT EdgeLength, UINT Levels,
                                                             DWORD Usage, D3DFORMAT Format,
                                                             D3DPOOL Pool,
                                                             IDirect3DCubeTexture9** ppCubeTexture,
                                                             HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture,
                                        pSharedHandle);
}

// The buffer is filled through its own Lock, which does not pass through this class, so such
// writes are not seen here as calls.
HRESULT STDMETHODCALLTYPE
RecordingDevice::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                    IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
}

// As with vertex buffers, the indices are written through the returned object and not through a
// method of this class.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateIndexBuffer(UINT Length, DWORD Usage,
                                                             D3DFORMAT Format, D3DPOOL Pool,
                                                             IDirect3DIndexBuffer9** ppIndexBuffer,
                                                             HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreateRenderTarget(
    UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
    DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface,
    HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality,
                                         Lockable, ppSurface, pSharedHandle);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreateDepthStencilSurface(
    UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
    DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateDepthStencilSurface(
        Width, Height, Format, MultiSample, MultisampleQuality, Discard, ppSurface, pSharedHandle);
}

// Only the name is noted and the arguments are not kept, in contrast to StretchRect and ColorFill,
// which record their surfaces and rectangles.
HRESULT STDMETHODCALLTYPE RecordingDevice::UpdateSurface(IDirect3DSurface9* src_surface,
                                                         const RECT* src_rect,
                                                         IDirect3DSurface9* dst_surface,
                                                         const POINT* dst_point)
{
    NoteOtherCall(__func__);
    return m_pDevice->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                                         IDirect3DBaseTexture9* pDestinationTexture)
{
    NoteOtherCall(__func__);
    return m_pDevice->UpdateTexture(pSourceTexture, pDestinationTexture);
}

// Copies rendered pixels to a surface in system memory. It reads the target and leaves the drawing
// state as it was.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                               IDirect3DSurface9* pDestSurface)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetRenderTargetData(pRenderTarget, pDestSurface);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetFrontBufferData(UINT iSwapChain,
                                                              IDirect3DSurface9* pDestSurface)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetFrontBufferData(iSwapChain, pDestSurface);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreateOffscreenPlainSurface(
    UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface,
    HANDLE* pSharedHandle)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface,
                                                  pSharedHandle);
}

// Returns the same pointer that was given to SetRenderTarget, as neither direction wraps it.
// Direct3D adds a reference, which the caller has to release.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetRenderTarget(DWORD RenderTargetIndex,
                                                           IDirect3DSurface9** ppRenderTarget)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
}

HRESULT STDMETHODCALLTYPE
RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetDepthStencilSurface(ppZStencilSurface);
}

// This class keeps no copy of the device state. The getter is right because SetTransform and
// MultiplyTransform forward to the device whether or not a recording is running.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE State,
                                                        D3DMATRIX* pMatrix)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetTransform(State, pMatrix);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetViewport(D3DVIEWPORT9* pViewport)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetViewport(pViewport);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetMaterial(D3DMATERIAL9* pMaterial)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetMaterial(pMaterial);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetLight(DWORD Index, D3DLIGHT9* light)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetLight(Index, light);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetLightEnable(DWORD Index, WINBOOL* pEnable)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetLightEnable(Index, pEnable);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetClipPlane(DWORD Index, float* pPlane)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetClipPlane(Index, pPlane);
}

// Answered by the device, so it also reflects changes made through a state block, which do not
// come through SetRenderState.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetRenderState(State, pValue);
}

// The block is returned unwrapped. Calling Apply on it changes the device's state without any Set
// method of this class being run.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateStateBlock(D3DSTATEBLOCKTYPE Type,
                                                            IDirect3DStateBlock9** ppSB)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateStateBlock(Type, ppSB);
}

// From here to EndStateBlock, Direct3D puts the Set calls into the block instead of applying them.
// They still come through the setters above, which keep no note of an open block.
HRESULT STDMETHODCALLTYPE RecordingDevice::BeginStateBlock()
{
    NoteOtherCall(__func__);
    return m_pDevice->BeginStateBlock();
}

HRESULT STDMETHODCALLTYPE RecordingDevice::EndStateBlock(IDirect3DStateBlock9** ppSB)
{
    NoteOtherCall(__func__);
    return m_pDevice->EndStateBlock(ppSB);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetClipStatus(const D3DCLIPSTATUS9* clip_status)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetClipStatus(clip_status);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetClipStatus(D3DCLIPSTATUS9* pClipStatus)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetClipStatus(pClipStatus);
}

// Gives back the very pointer bound with SetTexture, with a reference added for the caller to
// release.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetTexture(DWORD Stage,
                                                      IDirect3DBaseTexture9** ppTexture)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetTexture(Stage, ppTexture);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetTextureStageState(DWORD Stage,
                                                                D3DTEXTURESTAGESTATETYPE Type,
                                                                DWORD* pValue)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetTextureStageState(Stage, Type, pValue);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                                           DWORD* pValue)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetSamplerState(Sampler, Type, pValue);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::ValidateDevice(DWORD* pNumPasses)
{
    NoteOtherCall(__func__);
    return m_pDevice->ValidateDevice(pNumPasses);
}

// The entries are read by the device during this call; no copy is made here.
HRESULT STDMETHODCALLTYPE RecordingDevice::SetPaletteEntries(UINT palette_idx,
                                                             const PALETTEENTRY* entries)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetPaletteEntries(palette_idx, entries);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetPaletteEntries(UINT PaletteNumber,
                                                             PALETTEENTRY* pEntries)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetPaletteEntries(PaletteNumber, pEntries);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetCurrentTexturePalette(UINT PaletteNumber)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetCurrentTexturePalette(PaletteNumber);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetCurrentTexturePalette(UINT* PaletteNumber)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetCurrentTexturePalette(PaletteNumber);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetScissorRect(RECT* pRect)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetScissorRect(pRect);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetSoftwareVertexProcessing(WINBOOL bSoftware)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetSoftwareVertexProcessing(bSoftware);
}

WINBOOL STDMETHODCALLTYPE RecordingDevice::GetSoftwareVertexProcessing()
{
    NoteOtherCall(__func__);
    return m_pDevice->GetSoftwareVertexProcessing();
}

HRESULT STDMETHODCALLTYPE RecordingDevice::SetNPatchMode(float nSegments)
{
    NoteOtherCall(__func__);
    return m_pDevice->SetNPatchMode(nSegments);
}

float STDMETHODCALLTYPE RecordingDevice::GetNPatchMode()
{
    NoteOtherCall(__func__);
    return m_pDevice->GetNPatchMode();
}

// Writes transformed vertices into the destination buffer. Neither the buffer nor the declaration
// is passed to Hold by this method.
HRESULT STDMETHODCALLTYPE RecordingDevice::ProcessVertices(UINT SrcStartIndex, UINT DestIndex,
                                                           UINT VertexCount,
                                                           IDirect3DVertexBuffer9* pDestBuffer,
                                                           IDirect3DVertexDeclaration9* pVertexDecl,
                                                           DWORD Flags)
{
    NoteOtherCall(__func__);
    return m_pDevice->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer,
                                      pVertexDecl, Flags);
}

// The element array is only needed during this call. The finished declaration is what
// SetVertexDeclaration later records and hands over for holding.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateVertexDeclaration(
    const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateVertexDeclaration(elements, declaration);
}

HRESULT STDMETHODCALLTYPE
RecordingDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetVertexDeclaration(ppDecl);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetFVF(DWORD* pFVF)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetFVF(pFVF);
}

// The byte code is not kept; recorded calls refer to the created shader by its pointer.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateVertexShader(const DWORD* byte_code,
                                                              IDirect3DVertexShader9** shader)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateVertexShader(byte_code, shader);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetVertexShader(ppShader);
}

// The count is in registers, as in the setter, so the caller's array needs four floats for each: 2
// registers fill 8.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetVertexShaderConstantF(UINT StartRegister,
                                                                    float* pConstantData,
                                                                    UINT Vector4fCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetVertexShaderConstantI(UINT StartRegister,
                                                                    int* pConstantData,
                                                                    UINT Vector4iCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
}

// One value per register here, so the count is also the length of the caller's array.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetVertexShaderConstantB(UINT StartRegister,
                                                                    WINBOOL* pConstantData,
                                                                    UINT BoolCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
}

// The buffer comes back with a reference added for the caller, together with the offset and stride
// set by SetStreamSource.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetStreamSource(UINT StreamNumber,
                                                           IDirect3DVertexBuffer9** ppStreamData,
                                                           UINT* OffsetInBytes, UINT* pStride)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetStreamSourceFreq(UINT StreamNumber, UINT* Divider)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetStreamSourceFreq(StreamNumber, Divider);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetIndices(ppIndexData);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::CreatePixelShader(const DWORD* byte_code,
                                                             IDirect3DPixelShader9** shader)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreatePixelShader(byte_code, shader);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetPixelShader(IDirect3DPixelShader9** ppShader)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetPixelShader(ppShader);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetPixelShaderConstantF(UINT StartRegister,
                                                                   float* pConstantData,
                                                                   UINT Vector4fCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::GetPixelShaderConstantI(UINT StartRegister,
                                                                   int* pConstantData,
                                                                   UINT Vector4iCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
}

// As for the vertex shader's boolean registers, the array needs one element per register, not
// four.
HRESULT STDMETHODCALLTYPE RecordingDevice::GetPixelShaderConstantB(UINT StartRegister,
                                                                   WINBOOL* pConstantData,
                                                                   UINT BoolCount)
{
    NoteOtherCall(__func__);
    return m_pDevice->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
}

// Draws, but does not go through AddDraw as the other draws do; only its name is passed on.
HRESULT STDMETHODCALLTYPE RecordingDevice::DrawRectPatch(UINT handle, const float* segment_count,
                                                         const D3DRECTPATCH_INFO* patch_info)
{
    NoteOtherCall(__func__);
    return m_pDevice->DrawRectPatch(handle, segment_count, patch_info);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DrawTriPatch(UINT handle, const float* segment_count,
                                                        const D3DTRIPATCH_INFO* patch_info)
{
    NoteOtherCall(__func__);
    return m_pDevice->DrawTriPatch(handle, segment_count, patch_info);
}

HRESULT STDMETHODCALLTYPE RecordingDevice::DeletePatch(UINT Handle)
{
    NoteOtherCall(__func__);
    return m_pDevice->DeletePatch(Handle);
}

// The query is returned unwrapped, so its Issue and GetData calls go to the object directly and do
// not pass through this class.
HRESULT STDMETHODCALLTYPE RecordingDevice::CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery)
{
    NoteOtherCall(__func__);
    return m_pDevice->CreateQuery(Type, ppQuery);
}
