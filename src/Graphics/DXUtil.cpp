// The DXUtil helpers: the two screen-space quad drawers, the gamma ramp, texture byte counts and
// format names, texture loading from the main storage and the projection of a point to pixels.
#include "Graphics/DXUtil.h"

#include "Graphics/BufferManager.h"
#include "Graphics/QuadBuffers.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/Storage.h"

#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The member order is the one the FVF below prescribes: position with rhw, then diffuse colour,
// then one set of texture coordinates.
struct ColouredVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kColouredVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(ColouredVertex) == 28, "the quad's vertices are 28 bytes");

// Has no colour member, so a draw with this layout must take its colour from the texture, as
// DrwaRect does.
struct PlainVertex
{
    float x, y, z, rhw;
    float u, v;
};
const DWORD kPlainVertexFVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
static_assert(sizeof(PlainVertex) == 24, "the rectangle's vertices are 24 bytes");

// The grey the modulate-twice blend leaves the frame unchanged with, faded in by the alpha.
void SetModulate2XStages(DeviceStateCache* cache, BYTE alpha)
{
    cache->SetRenderState(D3DRS_TEXTUREFACTOR, (DWORD(alpha) << 24) | 0x007F7F7F);
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    cache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // This operation weights the first argument by the alpha stage 0 produced and the second by
    // the rest, so the picture fades towards grey instead of towards transparency. At alpha 0 only
    // 0x7F grey is left, and twice 127/255 is about 0.996, which barely changes the frame.
    cache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    cache->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    cache->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    cache->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The colour is the texture's alone; the vertex colour plays no part in this mode. The alpha
// argument scales the texture's alpha: 128 against a texel alpha of 128 gives about 64. The
// factor's colour bits stay zero because no stage reads them.
void SetTextureStages(DeviceStateCache* cache, BYTE alpha)
{
    cache->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(alpha) << 24);
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    cache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    cache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

typedef CQuadBuffers::VertexBufferPtr VertexBufferPtr;
typedef CQuadBuffers::IndexBufferPtr IndexBufferPtr;

// The corners are top-left, top-right, bottom-left, bottom-right. Both triangles wind clockwise
// and share the edge between corners 1 and 2, so reordering the corners in DrwaRect means changing
// this table too.
const WORD kRectOrder[6] = {0, 1, 2, 2, 1, 3};

void GetRectBuffers(VertexBufferPtr& vertices, IndexBufferPtr& indices)
{
    // Constructed on the first call and shared by later ones, so no buffers are requested before
    // something is drawn.
    static CQuadBuffers buffers(sizeof(PlainVertex), kPlainVertexFVF, true, "DXUtil::DrwaRect",
                                kRectOrder);
    buffers.Get(vertices, indices);
}
} // namespace

namespace DXUtil
{
// States go through the cache and the draw through the device argument, so both devices must
// exist. The vertices come straight from the stack with DrawPrimitiveUP, which leaves stream 0
// unset; later code has to bind its own stream again.
void DrawTexturedQuad(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture,
                      BYTE alpha, D3DBLEND sourceBlend, D3DBLEND destinationBlend,
                      bool alphaBlending, D3DCOLOR colour)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    if (!device || !cache->GetDevice())
        return;

    // Direct3D 9 puts pixel centres at whole coordinates. Moving the edges by half a pixel makes a
    // rectangle from 0 to 100 span -0.5 to 99.5, covering pixels 0 to 99 with texels aligned to
    // them.
    const float left = rect.left - 0.5f, top = rect.top - 0.5f;
    const float right = rect.right - 0.5f, bottom = rect.bottom - 0.5f;
    const ColouredVertex vertices[6] = {
        {left, top, 0.0f, 1.0f, colour, 0.0f, 0.0f},
        {right, top, 0.0f, 1.0f, colour, 1.0f, 0.0f},
        {right, bottom, 0.0f, 1.0f, colour, 1.0f, 1.0f},
        {left, top, 0.0f, 1.0f, colour, 0.0f, 0.0f},
        {right, bottom, 0.0f, 1.0f, colour, 1.0f, 1.0f},
        {left, bottom, 0.0f, 1.0f, colour, 0.0f, 1.0f},
    };

    cache->PushStates();
    cache->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    cache->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    cache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    cache->SetRenderState(D3DRS_DEPTHBIAS, 0);
    cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlending ? TRUE : FALSE);
    cache->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    cache->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    cache->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // This pair of factors yields source * destination + destination * source, twice the product.
    // Under it the neutral source is mid-grey and alpha has no effect on the blend, so the fade
    // has to be done in the texture stages.
    if (sourceBlend == D3DBLEND_DESTCOLOR && destinationBlend == D3DBLEND_SRCCOLOR)
        SetModulate2XStages(cache, alpha);
    else
        SetTextureStages(cache, alpha);

    device->SetTexture(0, texture);
    device->SetFVF(kColouredVertexFVF);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ColouredVertex));
    cache->PopStates();
}

// Makes one source, such as the texture, supply both colour and alpha, and blends by that alpha
// with depth, culling and fog off. It does not push the cache's states, so they stay set unless
// the caller brackets the call itself.
void SetScreenRectStates(DeviceStateCache* cache, DWORD source, BOOL colourVertex)
{
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, source);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, source);
    for (DWORD stage = 1; stage <= 2; ++stage)
    {
        cache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        cache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    cache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    cache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache->SetRenderState(D3DRS_COLORVERTEX, colourVertex);
}

// Stretches the whole texture over the width by height pixels from the top-left corner of the
// screen. Unlike DrawTexturedQuad it does not push or pop, so the states it sets remain in the
// cache afterwards.
void DrwaRect(IDirect3DDevice9* device, int width, int height, IDirect3DBaseTexture9* texture)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    if (!device || !cache->GetDevice())
        return;
    VertexBufferPtr vertices;
    IndexBufferPtr indices;
    GetRectBuffers(vertices, indices);

    const float right = width - 0.5f, bottom = height - 0.5f;
    const PlainVertex corners[4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
        {right, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-0.5f, bottom, 0.0f, 1.0f, 0.0f, 1.0f},
        {right, bottom, 0.0f, 1.0f, 1.0f, 1.0f},
    };
    // The corners depend on the size passed in and are rewritten on each call; the indices stay as
    // they were made. Asking for the data with true marks it for upload, so this must come before
    // Update.
    std::memcpy(vertices->GetData(true), corners, sizeof(corners));
    vertices->Update();
    indices->Update();
    // A pool that could not make its buffer has logged it; there is nothing to draw from.
    if (!vertices->GetDeviceBuffer() || !indices->GetDeviceBuffer())
        return;

    device->SetStreamSource(0, vertices->GetDeviceBuffer(), vertices->GetOffset(),
                            sizeof(PlainVertex));
    device->SetIndices(indices->GetDeviceBuffer());
    device->SetFVF(kPlainVertexFVF);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, texture);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);

    SetScreenRectStates(cache, D3DTA_TEXTURE, FALSE);
    cache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    cache->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    // The index buffer's byte offset is turned into a count of indices. The vertex offset was
    // already given to SetStreamSource, which is why the base vertex is 0.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4,
                                 indices->GetOffset() / indices->GetElementSize(), 2);
}

WORD GammaLinear(WORD entry, float value)
{
    const float scaled = static_cast<float>(entry) * value;
    // Written as a negated comparison so that a NaN also ends up as 0 instead of reaching the
    // cast.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 65535;
    return static_cast<WORD>(scaled);
}

// Raises the entry, taken as a fraction of 65535, to the power 1 / value, so values above 1
// brighten the middle and leave both ends in place. Entry 16384 at value 2 is about the square
// root of 0.25 and gives 32767.
WORD GammaPower(WORD entry, float value)
{
    const double level = std::pow(entry / 65535.0, 1.0 / value);
    if (!(level > 0.0))
        return 0;
    if (level >= 1.0)
        return 65535;
    return static_cast<WORD>(level * 65535.0);
}

namespace
{
typedef WORD Channel[256];

// Equal neighbours are allowed, but a completely flat channel is not. That is how a ramp still all
// zero is told from a real one.
bool IsRising(const Channel& channel)
{
    for (int i = 1; i < 256; ++i)
    {
        if (channel[i] < channel[i - 1])
            return false;
    }
    return channel[255] > channel[0];
}

// True when no entry exceeds 255, which NormaliseSavedGammaRamp takes to mean 8-bit levels that
// must be widened to 16 bits.
bool HasOnlyByteEntries(const Channel& channel)
{
    for (WORD entry : channel)
    {
        if (entry > 0xFF)
            return false;
    }
    return true;
}
} // namespace

// The verdict is reached over all three channels before any is changed, so one bad channel
// replaces the whole ramp and red, green and blue stay in step.
void NormaliseSavedGammaRamp(D3DGAMMARAMP& ramp)
{
    Channel* const channels[3] = {&ramp.red, &ramp.green, &ramp.blue};
    bool usable = true, bytes = true;
    for (const Channel* channel : channels)
    {
        usable = usable && IsRising(*channel);
        bytes = bytes && HasOnlyByteEntries(*channel);
    }
    for (Channel* channel : channels)
    {
        for (int i = 0; i < 256; ++i)
        {
            WORD& entry = (*channel)[i];
            // An unusable ramp becomes the straight line from 0 to 255 * 257 = 65535. A usable
            // ramp of byte entries is shifted up instead, so 255 becomes 65280; a 16-bit ramp is
            // left as it is.
            if (!usable)
                entry = static_cast<WORD>(i * 257);
            else if (bytes)
                entry = static_cast<WORD>(entry << 8);
        }
    }
}

// Works on a copy, so the saved ramp stays intact as the base for later calls. Entries 0 and 1
// keep their saved values; the function is applied from entry 2 up.
D3DGAMMARAMP BuildGammaRamp(const D3DGAMMARAMP& saved, float value, GammaFunction function)
{
    D3DGAMMARAMP ramp = saved;
    for (Channel* channel : {&ramp.red, &ramp.green, &ramp.blue})
    {
        for (int i = 2; i < 256; ++i)
            (*channel)[i] = function((*channel)[i], value);
    }
    return ramp;
}

// The device's ramp is read only once, at the first call with a device and a function, and each
// new ramp is computed from that copy. Calls therefore do not add up: 1.2 set twice with
// GammaLinear is still 1.2, not 1.44.
void SetGammaRamp(IDirect3DDevice9* device, float value, GammaFunction function)
{
    static bool s_bSaved = false;
    static D3DGAMMARAMP s_Saved;
    if (!device || !function)
        return;
    if (!s_bSaved)
    {
        s_bSaved = true;
        // GetGammaRamp reports no error. Zeroing first means that a ramp it did not fill is flat,
        // which the normalising step replaces with the straight line.
        s_Saved = D3DGAMMARAMP();
        device->GetGammaRamp(0, &s_Saved);
        NormaliseSavedGammaRamp(s_Saved);
    }
    const D3DGAMMARAMP ramp = BuildGammaRamp(s_Saved, value, function);
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Formats not listed give 0, block-compressed ones included, so LevelBytes handles those before it
// asks here. A new format must be added to be counted in the memory totals.
unsigned GetBytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_G16R16F:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R16F:
        return 2;
    default:
        return 0;
    }
}

namespace
{
// Compressed formats are counted by their 4 by 4 blocks, 8 bytes each for DXT1 and 16 for the
// others, which is one byte per pixel. A 256 by 256 level is 32768 bytes in DXT1 and 65536 in
// DXT5.
unsigned LevelBytes(const D3DSURFACE_DESC& desc)
{
    const unsigned pixels = desc.Width * desc.Height;
    switch (desc.Format)
    {
    case D3DFMT_DXT1:
        return pixels / 16 * 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return pixels;
    default:
        return pixels * GetBytesPerPixel(desc.Format);
    }
}

// Plain and cube textures list their levels the same way; a cube has six faces of them.
template <class Texture> unsigned SumLevelBytes(Texture* texture)
{
    if (!texture)
        return 0;
    unsigned bytes = 0;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc;
        // The description is filled only on success; a level that cannot be described adds nothing
        // to the sum.
        if (SUCCEEDED(texture->GetLevelDesc(level, &desc)))
            bytes += LevelBytes(desc);
    }
    return bytes;
}
} // namespace

unsigned GetTextureMemorySize(IDirect3DTexture9* texture)
{
    return SumLevelBytes(texture);
}

// GetLevelDesc describes one face of a level, and the six faces are alike. A single 64 by 64 level
// of D3DFMT_A8R8G8B8 is 16384 bytes a face, 98304 in all. A null texture gives 0.
unsigned GetCubeTextureMemorySize(IDirect3DCubeTexture9* texture)
{
    return SumLevelBytes(texture) * 6;
}

namespace
{
// The whole file in a buffer of its own, or empty when the storage lacks the name.
bool ReadStorageFile(const std::string& name, std::vector<BYTE>& content)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(name.c_str());
    if (!file)
        return false;
    content.resize(file->GetSize());
    if (!content.empty())
        file->Read(content.data(), static_cast<int32_t>(content.size()));
    storage.Close(file);
    // An empty file is reported like a missing one, so the loaders do not pass D3DX a zero-length
    // buffer.
    return !content.empty();
}

IDirect3DDevice9* CacheDevice()
{
    return DeviceStateCache::Instance()->GetDevice();
}
} // namespace

// Each call reads the file and makes a new texture, whose reference the caller must release;
// nothing is kept by name. Null means that there is no device, that the file is missing or empty,
// or that D3DX could not create the texture.
IDirect3DTexture9* LoadTexture(const std::string& name)
{
    IDirect3DDevice9* device = CacheDevice();
    std::vector<BYTE> content;
    if (!device || !ReadStorageFile(name, content))
        return nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(device, content.data(),
                                                 static_cast<UINT>(content.size()), &texture)) ||
        !texture)
        return nullptr;
    // Reached only when the texture exists, so failed loads leave the statistics unchanged.
    VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(GetTextureMemorySize(texture));
    return texture;
}

// Follows the same path and ownership as LoadTexture, with all six faces counted in the
// statistics.
IDirect3DCubeTexture9* LoadCubeTexture(const std::string& name)
{
    IDirect3DDevice9* device = CacheDevice();
    std::vector<BYTE> content;
    if (!device || !ReadStorageFile(name, content))
        return nullptr;
    IDirect3DCubeTexture9* texture = nullptr;
    if (FAILED(D3DXCreateCubeTextureFromFileInMemory(
            device, content.data(), static_cast<UINT>(content.size()), &texture)) ||
        !texture)
        return nullptr;
    VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(GetCubeTextureMemorySize(texture));
    return texture;
}

D3DXVECTOR3 WorldToScreen(const D3DXVECTOR3& point)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    D3DVIEWPORT9 viewport = {};
    // Without a device the viewport stays zeroed, and its zero width and height scale the screen
    // position to 0.
    if (cache->GetDevice())
        cache->GetDevice()->GetViewport(&viewport);
    D3DXMATRIX viewProjection;
    // D3DX multiplies row vectors from the left, so the view matrix has to come first and the
    // projection second.
    D3DXMatrixMultiply(&viewProjection, &cache->GetTransform(D3DTS_VIEW),
                       &cache->GetTransform(D3DTS_PROJECTION));
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &point, &viewProjection);
    // Dividing by w gives -1 to 1 across the view. For x, 0.5 in an 800 wide viewport is 1.5 * 0.5
    // * 800 = 600; y is flipped because screen rows run downwards, so 0.5 at height 600 is 0.25 *
    // 600 = 150. The position is relative to the viewport's own corner, and z is returned without
    // the division by w.
    return D3DXVECTOR3((clip.x / clip.w + 1.0f) * 0.5f * viewport.Width,
                       (0.5f - clip.y / clip.w * 0.5f) * viewport.Height, clip.z);
}

} // namespace DXUtil
