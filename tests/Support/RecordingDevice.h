// RecordingDevice: a Direct3D 9 device that forwards every call to the real device and, for one
// frame on request, records the calls that draw it into a FrameRecording.
#pragma once

#include "Support/FrameRecording.h"

#include <d3d9.h>
#include <vector>

// Wraps a real device and sits where the program expects an IDirect3DDevice9, so that drawing code
// runs unchanged while one of its frames is captured. A request first waits in m_pNextRecording,
// and m_pRecording is the frame being captured, so the recording helpers do nothing while that
// second pointer is null. Inside the frame, each helper turns a call into a function taking a
// device and adds it to the FrameRecording, with copies of the arguments in it. A replay is then
// those functions run in their order against a device. Calls that are not stored this way can only
// be counted by name, through NoteOtherCall.
class RecordingDevice : public IDirect3DDevice9
{
public:
    // Takes over the caller's reference to the device.
    explicit RecordingDevice(IDirect3DDevice9* device) : m_pDevice(device) {}
    // m_pDevice stands for a single reference taken over from the caller. A copied wrapper would
    // share it without adding one of its own, and two owners would then give up the same
    // reference.
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // The calls after the next present up to and including the one after it go into recording.
    void RecordNextFrame(FrameRecording* recording) { m_pNextRecording = recording; }
    // True in both phases: while a request waits for the next present, and while the frame itself
    // is being captured. Only when both pointers are null has the recording got its whole frame,
    // or has none been asked for.
    bool IsRecordingPending() const { return m_pNextRecording || m_pRecording; }
    // Adds no reference. Calls made on this pointer go past the wrapper and are not recorded.
    IDirect3DDevice9* GetRealDevice() const { return m_pDevice; }

    // A caller that came away from here with the real device's own pointer would draw past the
    // wrapper, and nothing of it would reach a recording.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The caller's handling of a lost device hangs on this result: D3DERR_DEVICELOST means wait,
    // D3DERR_DEVICENOTRESET means that Reset may now be tried.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT STDMETHODCALLTYPE
    GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot,
                                                  IDirect3DSurface9* pCursorBitmap) override;
    void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override;
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override;
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(
        D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override;
    // Present on the swap chain object is a method of that object, so it does not pass through
    // this class and marks no frame end for RecordNextFrame.
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain,
                                           IDirect3DSwapChain9** pSwapChain) override;
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override;
    // Direct3D 9 refuses a reset while default-pool resources are alive. Objects held for a replay
    // count as well, so a recording that holds such a resource has to let go of it before a reset
    // can succeed.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    // The frame boundary that RecordNextFrame counts by. With a request made during frame 5, the
    // present that ends frame 5 opens the recording, and the one that ends frame 6 is its last
    // call.
    HRESULT STDMETHODCALLTYPE Present(const RECT* src_rect, const RECT* dst_rect,
                                      HWND dst_window_override,
                                      const RGNDATA* dirty_region) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                            D3DBACKBUFFER_TYPE Type,
                                            IDirect3DSurface9** ppBackBuffer) override;
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain,
                                              D3DRASTER_STATUS* pRasterStatus) override;
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override;
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags,
                                        const D3DGAMMARAMP* ramp) override;
    void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
    // Resources made by the forwarded create calls belong to the real device: their GetDevice
    // yields that one, not this wrapper, and their Lock and Unlock do not pass through here.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DTexture9** ppTexture,
                                            HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels,
                                                  DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture,
                                                  HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage,
                                                D3DFORMAT Format, D3DPOOL Pool,
                                                IDirect3DCubeTexture9** ppCubeTexture,
                                                HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer,
                                                HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                                 D3DMULTISAMPLE_TYPE MultiSample,
                                                 DWORD MultisampleQuality, WINBOOL Lockable,
                                                 IDirect3DSurface9** ppSurface,
                                                 HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                        D3DMULTISAMPLE_TYPE MultiSample,
                                                        DWORD MultisampleQuality, WINBOOL Discard,
                                                        IDirect3DSurface9** ppSurface,
                                                        HANDLE* pSharedHandle) override;
    // A null src_rect means the whole source and a null dst_point the top left corner, so null is
    // a meaningful value here and not a missing argument.
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                            IDirect3DSurface9* dst_surface,
                                            const POINT* dst_point) override;
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                            IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                  IDirect3DSurface9* pDestSurface) override;
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain,
                                                 IDirect3DSurface9* pDestSurface) override;
    // Names two surfaces and two optional rectangles, while RecordHolding holds one object and
    // RecordPointed copies one value, so neither helper alone covers such a call.
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                          IDirect3DSurface9* dst_surface, const RECT* dst_rect,
                                          D3DTEXTUREFILTERTYPE filter) override;
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect,
                                        D3DCOLOR color) override;
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                          D3DPOOL Pool,
                                                          IDirect3DSurface9** ppSurface,
                                                          HANDLE* pSharedHandle) override;
    // Setting target 0 also resets the viewport and the scissor rectangle to the full size of the
    // new surface. A replay therefore has to keep this call ahead of the SetViewport that followed
    // it.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex,
                                              IDirect3DSurface9* pRenderTarget) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex,
                                              IDirect3DSurface9** ppRenderTarget) override;
    // Null is valid and takes the depth buffer away.
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT STDMETHODCALLTYPE
    GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    // With rect_count 0 and rects null the whole viewport is cleared. The rectangles are an array
    // in the middle of the arguments, a shape that RecordPointed, made for one value in last
    // place, does not fit.
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT* rects, DWORD flags,
                                    D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State,
                                           D3DMATRIX* pMatrix) override;
    // Multiplies onto the matrix already set, so its effect depends on the calls before it:
    // replayed twice without a SetTransform in between, it is applied twice.
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state,
                                                const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override;
    // plane points at four floats, the coefficients of the plane equation. Given this float
    // pointer, RecordPointed would deduce T as float and copy just the first of them.
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override;
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override;
    // Float states travel as their bit pattern in the DWORD: 1.0f is passed as 0x3F800000. The
    // value has to be kept as it is and not converted.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type,
                                               IDirect3DStateBlock9** ppSB) override;
    // Until EndStateBlock, the state-setting calls that a block can hold go into the block and do
    // not change the device.
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
    // Apply is a method of the returned block, so the states it sets reach the real device without
    // a call on this class.
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* clip_status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    // Null unbinds the stage, so a null texture is an ordinary argument.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD Value) override;
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                              DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                              DWORD Value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override;
    // entries points at a full palette of 256 entries, not at a single value.
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx,
                                                const PALETTEENTRY* entries) override;
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber,
                                                PALETTEENTRY* pEntries) override;
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* PaletteNumber) override;
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override;
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override;
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override;
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override;
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override;
    float STDMETHODCALLTYPE GetNPatchMode() override;
    // Counts primitives, not vertices: two triangles read 6 vertices from StartVertex on as a
    // list, but 4 as a strip.
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override;
    // BaseVertexIndex is added to each index read from the index buffer: with a base of 100, index
    // 3 fetches vertex 103. MinVertexIndex is counted from that base too.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType,
                                                   INT BaseVertexIndex, UINT MinVertexIndex,
                                                   UINT NumVertices, UINT startIndex,
                                                   UINT primCount) override;
    // data is the caller's memory and need only last for the call, so a replay needs its own copy.
    // Its size follows from the primitive type: two triangles of a list are 6 vertices, which at a
    // stride of 20 make 120 bytes. Direct3D leaves stream 0 unset afterwards.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count,
                                              const void* data, UINT stride) override;
    // Two caller arrays of different length. Two triangles of a list need 6 indices, 12 bytes with
    // D3DFMT_INDEX16. The vertex array starts at vertex 0 and not at min_vertex_idx, so a minimum
    // of 4 and a count of 8 reach over 12 vertices. Stream 0 and the index buffer are unset
    // afterwards.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type,
                                                     UINT min_vertex_idx, UINT vertex_count,
                                                     UINT primitive_count, const void* index_data,
                                                     D3DFORMAT index_format, const void* data,
                                                     UINT stride) override;
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                                              IDirect3DVertexBuffer9* pDestBuffer,
                                              IDirect3DVertexDeclaration9* pVertexDecl,
                                              DWORD Flags) override;
    // elements carries no count; the array ends at the D3DDECL_END element.
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(
        const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override;
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    // Shares one setting with SetVertexDeclaration: the later of the two calls decides the vertex
    // layout, so their order matters in a replay.
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override;
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override;
    // byte_code comes without a length; the token stream is closed by its own end token.
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* byte_code,
                                                 IDirect3DVertexShader9** shader) override;
    // Null goes back to fixed-function vertex processing.
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    // count is in registers of four floats, so data holds count * 4 values.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float* data,
                                                       UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                       UINT Vector4fCount) override;
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int* data,
                                                       UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData,
                                                       UINT Vector4iCount) override;
    // A boolean register is a single WINBOOL, so data holds count values here, against count * 4
    // for the float and integer registers.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL* data,
                                                       UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                       UINT BoolCount) override;
    // The buffer stands between other arguments. This is why RecordHolding takes the object apart
    // from args: once to keep it alive, and once more in its place in the call.
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber,
                                              IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override;
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber,
                                              IDirect3DVertexBuffer9** ppStreamData,
                                              UINT* OffsetInBytes, UINT* pStride) override;
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override;
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* byte_code,
                                                IDirect3DPixelShader9** shader) override;
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    // Pixel shader registers are a set apart from the vertex shader's, but with the same units:
    // four values for each float or integer register, one for each boolean.
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float* data,
                                                      UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                      UINT Vector4fCount) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int* data,
                                                      UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData,
                                                      UINT Vector4iCount) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL* data,
                                                      UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                      UINT BoolCount) override;
    // segment_count points at four floats, one for each edge, and at three in DrawTriPatch.
    // patch_info may be null when handle names a patch that is already cached.
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segment_count,
                                            const D3DRECTPATCH_INFO* patch_info) override;
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segment_count,
                                           const D3DTRIPATCH_INFO* patch_info) override;
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override;
    // Issue and GetData are methods of the query, so they do not pass through this class.
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override;

protected:
    // Released through Release only; probes of the tests derive from the forwarding.
    virtual ~RecordingDevice() = default;

private:

    // Records a call whose arguments are all values.
    template <class Method, class... Args> void Record(Method method, Args... args)
    {
        // The arguments are captured by value and no member is used inside, so the stored function
        // does not depend on this object. The device is given at replay time and the call's result
        // is dropped. For example, SetRenderState with D3DRS_ZENABLE and TRUE becomes a function
        // that makes that same call on whichever device it gets.
        if (m_pRecording)
            m_pRecording->Add([=](IDirect3DDevice9* device) { (device->*method)(args...); });
    }
    // Records a call that names a device object, kept alive for the replay.
    template <class Method, class... Args>
    void RecordHolding(IUnknown* object, Method method, Args... args)
    {
        // Hold is called on the recording itself, which is null outside the captured frame; the
        // check inside Record would come too late.
        if (!m_pRecording)
            return;
        // Held before the call is stored, so no stored call names an object that is not yet held.
        // Only the object is kept, not its contents: a replay sees whatever the buffer or texture
        // contains by then.
        m_pRecording->Hold(object);
        Record(method, args...);
    }
    // Records a call whose last argument points at one value, which is copied; the arguments
    // before it follow the pointer here.
    template <class Method, class T, class... Args>
    void RecordPointed(Method method, const T* value, Args... args)
    {
        // A null value cannot be copied, so such a call leaves nothing in the recording.
        if (!m_pRecording || !value)
            return;
        // The copy moves into the stored function, and &copy there is the address of that captured
        // value, valid at each replay; the caller's pointer may be dead by then. For
        // SetTransform(state, matrix) the helper is given matrix first and state after it, and the
        // replay puts them back as state, &copy.
        const T copy = *value;
        m_pRecording->Add([=](IDirect3DDevice9* device) { (device->*method)(args..., &copy); });
    }
    // Records a call that fills count shader registers of perRegister values each.
    template <class Method, class T>
    void RecordRegisters(Method method, UINT start, const T* data, UINT count, UINT perRegister)
    {
        // With null data there is no range to copy from, so the call is left out of the recording.
        if (!m_pRecording || !data)
            return;
        // count is in registers and the copy in values: 3 registers of 4 values copy 12. A count
        // of 0 gives an empty vector, and the call is still stored.
        const std::vector<T> copy(data, data + size_t(count) * perRegister);
        // The vector is captured whole and data() is asked for at replay time, so the pointer
        // belongs to the function's own copy. The device gets count in registers again, not the
        // number of values.
        m_pRecording->Add([=](IDirect3DDevice9* device)
                          { (device->*method)(start, copy.data(), count); });
    }
    // Keeps the name alone, without arguments, so a replay cannot repeat the call; the count shows
    // that the frame made calls beyond the stored ones.
    void NoteOtherCall(const char* name)
    {
        // Counts within the captured frame only, like the helpers above.
        if (m_pRecording)
            m_pRecording->CountOtherCall(name);
    }

    // Taken over without an AddRef. The defaulted destructor does not give the reference back, so
    // that has to happen before the object is destroyed.
    IDirect3DDevice9* m_pDevice;
    // The wrapper's own count, apart from the real device's. It starts at 1 for the creator, as is
    // usual for COM objects.
    LONG m_nReferences = 1;
    // Asked for but not begun: the helpers do not look at this pointer, so calls made before the
    // next present stay out. A second request before then replaces the first.
    FrameRecording* m_pNextRecording = nullptr;
    // The recording being filled, null outside the captured frame. It is a plain pointer that this
    // class does not delete, so the caller has to keep the FrameRecording alive until
    // IsRecordingPending is false.
    FrameRecording* m_pRecording = nullptr;
};
