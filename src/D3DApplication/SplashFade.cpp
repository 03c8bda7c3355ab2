// SplashFade: the splash target and the fade drawn over the first frames.
#include "D3DApplication/SplashFade.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

namespace
{
BYTE ChannelByte(float channel)
{
    if (channel >= 1.0f)
        return 255;
    if (channel <= 0.0f)
        return 0;
    return static_cast<BYTE>(static_cast<int>(channel * 255 + 0.5f));
}

// The member order must match the FVF set in DrawFadeQuad, position with rhw and then diffuse
// colour, as the device reads the vertices by that layout with sizeof as the stride.
struct FadeVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// Black at the opacity over (-1, -1)-(width, height), every state as it was found.
void DrawFadeQuad(IDirect3DDevice9* device, UINT width, UINT height, float opacity)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    // Paired with PopStates at the end, so no return may be added between the two.
    cache->PushStates();
    cache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // With a black source this blend only dims the frame: opacity 0.25 leaves about 75% of each
    // channel.
    cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    const D3DCOLOR argb = D3DCOLOR_ARGB(ChannelByte(opacity), 0, 0, 0);
    device->BeginScene();
    device->SetTexture(0, nullptr);
    // Stage 0 passes the vertex colour and alpha through untouched, as no texture is bound.
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    cache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    cache->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Null shaders select the fixed-function pipeline, which the stage states above belong to.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const FadeVertex vertices[4] = {
        {-1, -1, 0, 1, argb}, {w, -1, 0, 1, argb}, {-1, h, 0, 1, argb}, {w, h, 0, 1, argb}};
    // Both triangles run clockwise on screen and share the edge 1-2.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                   sizeof(FadeVertex));
    device->EndScene();
    cache->PopStates();
}
} // namespace

// Defined here, as is the destructor, because the header only forward-declares CRenderToTexture
// and unique_ptr needs the complete type to delete it.
SplashFade::SplashFade() = default;

SplashFade::~SplashFade() = default;

void SplashFade::CreateTarget(IDirect3DDevice9* device, UINT width, UINT height)
{
    // Destroys the old target before the new object is constructed; the next line alone would do
    // it the other way round.
    m_pTarget.reset();
    m_pTarget.reset(new CRenderToTexture());
    const HRESULT hr = m_pTarget->Create(device, false, width, height, D3DFMT_UNKNOWN);
    if (SUCCEEDED(hr))
        return;
    g_Log.Print("Splash screen: render target creation FAILED: %s\n", DXErrorName(hr));
    m_pTarget.reset();
}

void SplashFade::DeleteTarget()
{
    m_pTarget.reset();
}

bool SplashFade::BeginPicture()
{
    return m_pTarget && m_pTarget->IsCreated() && SUCCEEDED(m_pTarget->BeginRender(true));
}

// Call only after BeginPicture returned true, since the target is not checked for null here.
void SplashFade::EndPicture()
{
    m_pTarget->EndRender();
}

void SplashFade::Draw(IDirect3DDevice9* device, UINT backBufferWidth, UINT backBufferHeight)
{
    // From this level on at most 1/255 of opacity is left, a single step of an 8-bit channel.
    if (m_fLevel >= 254.0f / 255.0f)
    {
        // With the target already gone this returns silently, so the deletion is logged once per
        // target and not on every frame.
        if (!m_pTarget)
            return;
        g_Log.Print("Deleting splash screen\n");
        m_pTarget.reset();
        return;
    }
    // Level 0.25 gives opacity 0.75, which becomes alpha 191 on either path below.
    const float opacity = 1.0f - m_fLevel;
    if (m_pTarget && m_pTarget->HasPicture())
    {
        D3DVIEWPORT9 viewport;
        device->GetViewport(&viewport);
        RECT rc = {static_cast<LONG>(viewport.X), static_cast<LONG>(viewport.Y),
                   static_cast<LONG>(viewport.X + viewport.Width),
                   static_cast<LONG>(viewport.Y + viewport.Height)};
        // Both paths open their own scene, so Draw must be called outside a BeginScene/EndScene
        // pair.
        device->BeginScene();
        DXUtil::DrawTexturedQuad(device, rc, m_pTarget->GetTexture(),
                                 static_cast<int>(opacity * 255), D3DBLEND_SRCALPHA,
                                 D3DBLEND_INVSRCALPHA, true, 0xFFFFFFFF);
        device->EndScene();
        return;
    }
    DrawFadeQuad(device, backBufferWidth, backBufferHeight, opacity);
}
