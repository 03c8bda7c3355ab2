// CRandomBlur: blurs a texture into one of its own two render targets by adding jittered
// copies of it, pass after pass, through the fixed-function stages only; the jitter comes from
// one table of Gaussian samples shared by every blur.
#pragma once

#include "Graphics/ManagedTexture.h"

#include <boost/intrusive_ptr.hpp>
#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <vector>

class CRandomBlur
{
public:
    // Height and width both non-zero: their absolute values are the size; otherwise the
    // source's. Modulate: every copy's weight is multiplied by the modulate factor.
    CRandomBlur(IDirect3DDevice9* device, IDirect3DTexture9* source, int32_t height, int32_t width,
                bool modulate);
    ~CRandomBlur();
    CRandomBlur(const CRandomBlur&) = delete;
    CRandomBlur& operator=(const CRandomBlur&) = delete;

    // The blurred target, the source itself while the blur is switched off, or null when the
    // blur is unusable or a pass failed. Valid until the next Render or device reset.
    IDirect3DTexture9* Render();
    // Counts below 1 become 0.
    void SetParams(int32_t iterations, int32_t taps, float displacement);
    // One knob: 0 or less off, 1 to 4 light, 5 and more full passes with a growing jitter.
    void SetTotalBlur(int32_t total);
    void SetModulateFactor(float factor) { m_ModulateFactor = factor; }
    void SetDisplacementAspect(float aspect) { m_DisplacementAspect = aspect; }
    // Callers point the blur at their target's texture every frame: it is a new one after a
    // device reset.
    void SetSourceTexture(IDirect3DTexture9* source) { m_pSource = source; }
    // Every Render blurs afresh; the mark tells an owner whether a blur has run since its
    // settings last changed.
    void InvalidateResult() { m_bResultValid = false; }
    bool IsResultValid() const { return m_bResultValid; }

    // The D3DFVF_TEXn of that many coordinate sets; 0 for none or a bad count (logged).
    static DWORD GetTextureFVF(int32_t stages);

    bool IsValid() const { return m_bValid; }
    int32_t GetIterations() const { return m_Iterations; }
    int32_t GetTaps() const { return m_Taps; }
    float GetDisplacement() const { return m_Displacement; }
    int32_t GetStageCount() const { return m_Stages; }
    const RECT& GetRectangle() const { return m_Rectangle; }
    // The internal target a pass writes (0 or 1); null when it cannot be made.
    IDirect3DTexture9* GetTarget(int index) const;
    // The shared sample table, refilled by every construction.
    static const std::vector<D3DXVECTOR2>& GetSamples();

private:
    HRESULT RenderPass(IDirect3DTexture9* input, int target, int32_t pass);
    HRESULT DrawSingleTap(IDirect3DTexture9* input, const D3DXVECTOR2& offset, float weight);
    HRESULT DrawMultiTap(int32_t first, int32_t count, int32_t pass, IDirect3DTexture9* input,
                         float weight);
    // The jitter of one copy in texture coordinates, about the pass's mean sample.
    D3DXVECTOR2 Offset(int32_t pass, int32_t copy, const D3DXVECTOR2& mean) const;
    D3DXVECTOR2 Mean(int32_t pass) const;
    // A quad corner's pixel coordinate along x (axis 0) or y.
    float Corner(int corner, int axis) const;
    // What was bound before drawing; a failure is logged and reported.
    bool SaveTargets();
    bool RestoreTargets();
    static void LogZeroSize(UINT width, UINT height);

    RECT m_Rectangle = {0, 0, 0, 0};
    bool m_bValid = false;
    bool m_bResultValid = false;
    int32_t m_Iterations = 1;
    int32_t m_Taps = 1;
    float m_Displacement = 0;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DTexture9* m_pSource = nullptr;
    boost::intrusive_ptr<CManagedTexture> m_Targets[2];
    IDirect3DSurface9* m_pSavedDepthSurface = nullptr;
    IDirect3DSurface9* m_pSavedRenderTarget = nullptr;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_Viewport = {};
    bool m_bModulate = false;
    int32_t m_TotalBlur = 0;
    float m_ModulateFactor = 1;
    float m_DisplacementAspect = 1;
    int32_t m_Stages = 0;
    std::vector<float> m_Vertices;
    int32_t m_VertexStride = 0;
    int32_t m_VertexFloats = 0;
};
