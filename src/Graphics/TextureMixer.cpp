// TextureMixer: the quad, the scrolling of its coordinates, the choice of a stage set-up by
// validation and the drawing into the target with the device's target, depth surface and
// viewport put back afterwards.
#include "Graphics/TextureMixer.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

namespace
{
// Keeps coordinates in reach of zero; wrapping samplers hide the whole-number shift.
float WrapOffset(float farEdge, float nearEdge)
{
    // The shift is a whole 5, so it moves wrapped coordinates by full repeats. With edges at 5.3
    // and 4.3 the result is -5, which brings them to 0.3 and -0.7. Both limits are strict: an edge
    // at exactly 5 or -5 stays where it is.
    float offset = 0;
    if (farEdge > 5)
        offset -= 5;
    if (nearEdge < -5)
        offset += 5;
    return offset;
}

void ReleaseSurface(IDirect3DSurface9* surface)
{
    // Null is a normal case here: the device may have had no depth surface, and the target's level
    // may never have been obtained.
    if (surface)
        surface->Release();
}

// The outcome of one set-up's last validation, logged when the device refuses it.
bool Validated(HRESULT hr, int setup)
{
    if (FAILED(hr))
        g_Log.Print("TextureMixer: ValidateDevice on tech %d failed(Error: %s)\n", setup,
                    DXErrorName(hr));
    return SUCCEEDED(hr);
}
} // namespace

TextureMixer::TextureMixer(IDirect3DBaseTexture9* source1, IDirect3DBaseTexture9* source2,
                           IDirect3DTexture9* target)
    : source1(source1), source2(source2)
{
    // Without a target the quad stays unbuilt, and Render fails until SetTargetTexture is given a
    // usable one.
    if (target)
        SetTargetTexture(target);
}

void TextureMixer::SetTargetTexture(IDirect3DTexture9* texture)
{
    target = texture;
    D3DSURFACE_DESC desc;
    // Without a usable target there is nothing to draw into.
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)))
    {
        // A zero count marks the quad as unusable: Render and GetQuad both test it. It also makes
        // the next usable target rebuild the quad, even when its size equals the one still held in
        // the viewport.
        quadCount = 0;
        return;
    }
    // A target of the same size keeps the quad and with it the scroll position. Building it again
    // would jump the coordinates back to their start.
    if (quadCount && desc.Width == viewport.Width && desc.Height == viewport.Height)
        return;
    viewport.Width = desc.Width;
    viewport.Height = desc.Height;
    BuildQuad();
}

// Only marks the choice as stale. The next Render validates against the device, so this can be
// called without one at hand; until then GetSetup still reports the previous choice.
void TextureMixer::SetMixMode(int32_t mode)
{
    mixMode = mode;
    chooseAgain = true;
}

void TextureMixer::SetMoveSpeed1(float u, float v)
{
    speed1[0] = u;
    speed1[1] = v;
}

void TextureMixer::SetMoveSpeed2(float u, float v)
{
    speed2[0] = u;
    speed2[1] = v;
}

// Corners run from top left to top right, bottom right and bottom left. Scroll depends on this
// order, taking corner 1 for the far U edge and corner 3 for the far V edge. Positions are in
// target pixels, already transformed, so no matrix affects them.
void TextureMixer::BuildQuad()
{
    const float w = static_cast<float>(viewport.Width);
    const float h = static_cast<float>(viewport.Height);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const float a[4][2] = {{0, 0}, {repeat1, 0}, {repeat1, repeat1}, {0, repeat1}};
    const float b[4][2] = {{0, 0}, {repeat2, 0}, {repeat2, repeat2}, {0, repeat2}};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i][0], corners[i][1], 0,       1.0f,   0xFFFFFFFF, 0,
                   a[i][0],       a[i][1],       b[i][0], b[i][1]};
    quadCount = 4;
}

void TextureMixer::Scroll(float seconds)
{
    // The offsets are worked out before any corner moves, and all four corners get the same one.
    // Taking them inside the loop would read corners already shifted and could distort the quad.
    // An edge that passes the limit in this call is therefore brought back in the next one.
    const float offsetUA = WrapOffset(quad[1].uA, quad[0].uA);
    const float offsetVA = WrapOffset(quad[3].vA, quad[0].vA);
    const float offsetUB = WrapOffset(quad[1].uB, quad[0].uB);
    const float offsetVB = WrapOffset(quad[3].vB, quad[0].vB);
    for (Vertex& v : quad)
    {
        // With a far edge at 5.02, a speed of 0.5 and 0.1 seconds, U becomes 5.02 + 0.05 - 5 =
        // 0.07, while the near edge goes from 4.02 to -0.93. The span between them stays 1.
        v.uA += seconds * speed1[0] + offsetUA;
        v.vA += seconds * speed1[1] + offsetVA;
        v.uB += seconds * speed2[0] + offsetUB;
        v.vB += seconds * speed2[1] + offsetVB;
    }
}

// ---- Stage set-ups ----

void TextureMixer::SetStage(DWORD stage, DWORD colourOp, DWORD colourArg1, DWORD colourArg2,
                            DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2, DWORD texCoords)
{
    // These states go through the cache, so a level pushed before the call covers them. The
    // textures are bound on the device directly and have to be unbound by hand.
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, texCoords);
    cache->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
    cache->SetTextureStageState(stage, D3DTSS_COLORARG1, colourArg1);
    cache->SetTextureStageState(stage, D3DTSS_COLORARG2, colourArg2);
    cache->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    cache->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
    cache->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
    // Keeps a texture matrix left by other drawing from altering the quad's own coordinates.
    cache->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// A disabled colour operation ends the stage cascade, so the stages after this one have no effect
// either, whatever states they still hold.
void TextureMixer::DisableStage(DWORD stage)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Stage 0 keeps its colour and takes its alpha from the factor: the blend weight of a pass.
void TextureMixer::SetFactorAlphaStage0(DWORD texCoords)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, texCoords);
    // The weight sits in the top byte and the colour bytes are zero. The default alpha of 128
    // gives 0x80000000, a weight of 128 / 255, about 0.502.
    cache->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(alpha) << 24);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    cache->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

bool TextureMixer::ValidateSetup1(IDirect3DDevice9* device)
{
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
             D3DTA_CURRENT, 0);
    DeviceStateCache::Instance()->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(alpha) << 24);
    device->SetTexture(0, source1);
    SetStage(1, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
             D3DTA_TEXTURE, D3DTA_CURRENT, 1);
    device->SetTexture(1, source1);
    DisableStage(2);
    DWORD passes = 0;
    return Validated(device->ValidateDevice(&passes), 1);
}

bool TextureMixer::ValidateSetup2(IDirect3DDevice9* device)
{
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
             D3DTA_TFACTOR, 0);
    DeviceStateCache::Instance()->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(alpha) << 24);
    device->SetTexture(0, source1);
    DisableStage(1);
    DWORD passes = 0;
    if (FAILED(device->ValidateDevice(&passes)))
    {
        g_Log.Print("TextureMixer: this device doesn't support mix two textures in two stages\n");
        return false;
    }
    device->SetTexture(1, source2);
    return Validated(device->ValidateDevice(&passes), 2);
}

bool TextureMixer::ValidateSetup4(IDirect3DDevice9* device)
{
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT, 0);
    device->SetTexture(0, source1);
    SetStage(1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
             D3DTA_CURRENT, 1);
    device->SetTexture(1, source2);
    DisableStage(2);
    DWORD passes = 0;
    return Validated(device->ValidateDevice(&passes), 4);
}

bool TextureMixer::ValidateSetup5(IDirect3DDevice9* device)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    // Wrapping is set here as well because validation runs outside DrawIntoTarget, which sets it
    // for the real draw.
    for (DWORD sampler = 0; sampler < 2; ++sampler)
    {
        cache->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        cache->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    cache->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT, 0);
    device->SetTexture(0, source1);
    DisableStage(1);
    DWORD passes = 0;
    HRESULT hr = device->ValidateDevice(&passes);
    // The second pass is tried only when the device takes the first, so the result logged below
    // belongs to the pass that was refused. The blend factors are the ones DrawIntoTarget hands to
    // DrawTwoPasses for set-up 5.
    if (SUCCEEDED(hr))
    {
        cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
        cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
        SetFactorAlphaStage0(1);
        device->SetTexture(0, source2);
        hr = device->ValidateDevice(&passes);
    }
    return Validated(hr, 5);
}

// Tries one set-up on the device without drawing. The pushed level takes back the stage, sampler
// and render states of the trial, whichever way it ends. A number without a case counts as
// refused.
bool TextureMixer::Validate(IDirect3DDevice9* device, int32_t wanted)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->PushStates();
    bool valid = false;
    switch (wanted)
    {
    case 1:
        valid = ValidateSetup1(device);
        break;
    case 2:
        valid = ValidateSetup2(device);
        break;
    case 4:
        valid = ValidateSetup4(device);
        break;
    case 5:
        valid = ValidateSetup5(device);
        break;
    }
    cache->PopStates();
    // The device would otherwise hold the sources, which may be default-pool render targets
    // that must be released before a reset.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    return valid;
}

bool TextureMixer::ChooseSetup()
{
    // Mode 2 leads to set-up 5 and mode 1 to set-up 4, with no fallback. Other modes try set-up 1
    // and then set-up 2.
    const int32_t oneChoice[1] = {mixMode == 2 ? 5 : 4};
    const int32_t twoChoices[2] = {1, 2};
    const bool single = mixMode == 1 || mixMode == 2;
    const int32_t* choices = single ? oneChoice : twoChoices;
    const int count = single ? 1 : 2;
    // Zero means that no set-up is chosen; the loop below also uses it as its sign to go on.
    setup = 0;
    // With one source there is nothing the device could refuse.
    if (!source2)
    {
        // The first candidate is taken unchecked: 1, 4 or 5 depending on the mode. The drawing
        // methods leave out source 2 when it is null.
        setup = choices[0];
        chooseAgain = false;
        return true;
    }
    // The device comes from the texture itself, and GetDevice adds a reference, which the Release
    // after the loop gives back.
    IDirect3DDevice9* device = nullptr;
    if (FAILED(source2->GetDevice(&device)) || !device)
    {
        LOG_ERROR_LINE();
        return false;
    }
    for (int i = 0; i < count && setup == 0; ++i)
    {
        if (Validate(device, choices[i]))
            setup = choices[i];
    }
    device->Release();
    // When every candidate is refused the flag stays set, so the next Render validates again
    // instead of failing for good.
    chooseAgain = setup == 0;
    return setup != 0;
}

// ---- Drawing ----

void TextureMixer::DrawQuad(IDirect3DDevice9* device)
{
    // Six indices make two triangles. The vertices are read straight from the member array, so the
    // coordinates moved by Scroll need no buffer update. Drawing from user memory leaves stream 0
    // and the index buffer unset on the device, so later buffer draws must bind theirs again.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, quadCount, indexCount / 3, indices,
                                   D3DFMT_INDEX16, quad, sizeof(Vertex));
}

void TextureMixer::DrawOnePass(IDirect3DDevice9* device)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
             D3DTA_CURRENT, 0);
    cache->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(alpha) << 24);
    device->SetTexture(0, source1);
    if (source2)
    {
        SetStage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
                 D3DTA_CURRENT, 1);
        device->SetTexture(1, source2);
        DisableStage(2);
    }
    else
    {
        // With a single source the cascade ends after stage 0, so a stage 1 left over from earlier
        // drawing can't mix in.
        DisableStage(1);
    }
    // The pass replaces the target's pixels, and the factor's alpha is carried through to the
    // output alpha.
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    DrawQuad(device);
}

// Lays source 1 down, then blends source 2 over it with the factor's alpha as the weight. The
// first pass relies on the caller having blending switched off: it covers the whole target, so no
// clear is needed.
void TextureMixer::DrawTwoPasses(IDirect3DDevice9* device, D3DBLEND sourceBlend,
                                 D3DBLEND destinationBlend)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    SetStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_CURRENT, 0);
    cache->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    DisableStage(1);
    device->SetTexture(0, source1);
    DrawQuad(device);
    if (!source2)
        return;
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    cache->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    cache->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    // Stage 0 now reads coordinate set 1, so source 2 scrolls at its own speed although it uses
    // the same stage as source 1.
    SetFactorAlphaStage0(1);
    device->SetTexture(0, source2);
    // With alpha 128, SRCALPHA and INVSRCALPHA give source 2 a share of 0.502 and source 1 a share
    // of 0.498; the swapped factors of set-up 5 exchange the two. Values of 0.8 in source 2 and
    // 0.2 in source 1 come to about 0.50.
    DrawQuad(device);
}

HRESULT TextureMixer::DrawIntoTarget(IDirect3DDevice9* device)
{
    // Read before the target changes, because SetRenderTarget resets the viewport to the whole of
    // the new target. For the same reason the viewport is set last, both here and when the old
    // target returns.
    D3DVIEWPORT9 savedViewport;
    device->GetViewport(&savedViewport);
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    if (FAILED(device->GetRenderTarget(0, &savedTarget)))
    {
        LOG_ERROR_LINE();
        return E_FAIL;
    }
    // A device without a depth surface has none to put back.
    const HRESULT depth = device->GetDepthStencilSurface(&savedDepth);
    if (FAILED(depth) && depth != D3DERR_NOTFOUND)
    {
        LOG_ERROR_LINE();
        savedTarget->Release();
        return E_FAIL;
    }
    IDirect3DSurface9* level = nullptr;
    HRESULT hr = target->GetSurfaceLevel(0, &level);
    if (SUCCEEDED(hr))
        hr = device->SetRenderTarget(0, level);
    // The quad needs no depth, and a depth surface made for another target may be too small for
    // this one or differ in multisampling.
    if (SUCCEEDED(hr))
        hr = device->SetDepthStencilSurface(nullptr);
    if (SUCCEEDED(hr))
        hr = device->SetViewport(&viewport);
    // No state level has been pushed yet, so this exit only puts the surfaces and viewport back
    // and drops the references taken by the Get calls.
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        device->SetViewport(&savedViewport);
        ReleaseSurface(level);
        ReleaseSurface(savedTarget);
        ReleaseSurface(savedDepth);
        return E_FAIL;
    }

    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->PushStates();
    cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    cache->SetRenderState(D3DRS_ZENABLE, 0);
    cache->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    cache->SetRenderState(D3DRS_FOGENABLE, 0);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Scrolled coordinates leave the range 0 to 1, and the jumps of 5 made by WrapOffset stay
    // invisible only while both samplers wrap.
    for (DWORD sampler = 0; sampler < 2; ++sampler)
    {
        cache->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        cache->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetFVF(kFvf);
    // A bound pixel shader would make the device ignore the texture stage states, and the vertices
    // are already transformed, so both shaders are cleared.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);

    // Set-ups 2 and 4 share the last branch and differ only in what was validated.
    if (setup == 1)
        DrawOnePass(device);
    else if (setup == 5)
        DrawTwoPasses(device, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    else
        DrawTwoPasses(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);

    HRESULT result = S_OK;
    if (FAILED(device->SetRenderTarget(0, savedTarget)) ||
        FAILED(device->SetDepthStencilSurface(savedDepth)) ||
        FAILED(device->SetViewport(&savedViewport)))
    {
        LOG_ERROR_LINE();
        result = E_FAIL;
    }
    cache->PopStates();
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    ReleaseSurface(level);
    ReleaseSurface(savedTarget);
    ReleaseSurface(savedDepth);
    return result;
}

// Needs a built quad, a target and a device, and settles a stale set-up choice first. Scrolling
// comes after these checks, so a call refused here leaves the coordinates unmoved.
HRESULT TextureMixer::Render(IDirect3DDevice9* device)
{
    if (!quadCount || !target || !device)
        return E_FAIL;
    if (chooseAgain && !ChooseSetup())
        return E_FAIL;
    if (setup == 0)
        return E_FAIL;
    Scroll(clock.GetElapsedTime());
    return DrawIntoTarget(device);
}
