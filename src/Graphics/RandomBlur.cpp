// CRandomBlur: the shared sample table, the one-knob mapping, the ping-pong of passes between the
// two targets and the single- and multi-tap draws of jittered copies.
#include "Graphics/RandomBlur.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Blurs a texture by adding up several slightly shifted copies of it in each pass and feeding each
// pass's target to the next. The constructor makes the two targets, sizes the vertex array and
// refills the random table that all blurs share. SetParams or SetTotalBlur choose passes, copies
// and displacement; Render then saves the bound targets, calls RenderPass for each iteration and
// restores them. RenderPass splits the copies into multitexture draws plus single draws for what
// is left. An error clears m_bValid, which only the constructor sets, so later Render calls return
// null.
constexpr size_t kSampleCount = 10000;
constexpr float kPi = 3.14159265358979f;
// Below this the copies would not move: the blur is switched off.
constexpr float kMinimumDisplacement = 0.0000001f;
constexpr DWORD kOpaqueBlack = 0xFF000000;
constexpr DWORD kSingleTapFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// A function-local static is built on the first call, so the table exists however early a blur is
// constructed.
std::vector<D3DXVECTOR2>& SampleTable()
{
    static std::vector<D3DXVECTOR2> s_Samples;
    return s_Samples;
}

// A standard normal value by the Box-Muller form; u keeps clear of 0 and 1.
float NormalSample()
{
    // rand() gives 0 to 32767 with the Windows runtime, so u runs from 0.0001 to 0.9999 and the
    // logarithm stays finite. The smallest u bounds a sample at sqrt(-2 ln 0.0001), about 4.29.
    const float u = float(rand()) * 0.9998f / 32767.0f + 0.0001f;
    const float a = float(rand()) * 2.0f * kPi / 32767.0f;
    return std::sqrt(-2.0f * std::log(u)) * std::cos(a);
}

void RefillSampleTable()
{
    std::vector<D3DXVECTOR2>& samples = SampleTable();
    samples.clear();
    samples.reserve(kSampleCount);
    for (size_t i = 0; i < kSampleCount; ++i)
    {
        // Two statements fix the order of the random calls; as arguments of one call their order
        // would be unspecified.
        const float y = NormalSample();
        const float x = NormalSample();
        samples.emplace_back(x, y);
    }
}

const D3DXVECTOR2& Sample(int32_t index)
{
    // Indices past the end wrap round, so many passes and taps reuse samples. The table must be
    // filled, which every constructor given a device and a source does.
    return SampleTable()[size_t(index) % kSampleCount];
}

// The 8-bit form of a copy's weight, as the texture factor carries it.
DWORD WeightByte(float weight)
{
    if (weight >= 1.0f)
        return 255;
    // Rounds to nearest: 0.25 gives 63.75 + 0.5, cut to 64.
    if (weight > 0.0f)
        return DWORD(weight * 255.0f + 0.5f);
    return 0;
}

// The quad's corners, in the order of its two triangles, as fractions of the rectangle.
const float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

// Overwrites cached states without saving them; both callers push the states beforehand.
void SetNoDepthNoFog(DeviceStateCache& cache)
{
    cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache.SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    cache.SetRenderState(D3DRS_ZENABLE, FALSE);
    cache.SetRenderState(D3DRS_DEPTHBIAS, 0);
}

// Jittered coordinates can leave 0 to 1; mirroring reflects them back inside instead of bringing
// in the opposite edge. Each stage reads the coordinate set of its own number, where DrawMultiTap
// stores that copy's shift.
void SetMirrorSampler(DeviceStateCache& cache, DWORD stage)
{
    cache.SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    cache.SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    cache.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
}
} // namespace

CRandomBlur::CRandomBlur(IDirect3DDevice9* device, IDirect3DTexture9* source, int32_t height,
                         int32_t width, bool modulate)
    : m_pDevice(device), m_pSource(source), m_bModulate(modulate)
{
    m_bValid = true;
    // An early return leaves both targets null, which GetTarget allows for, and Render refuses to
    // run.
    if (!device || !source)
    {
        m_bValid = false;
        return;
    }
    if (!SaveTargets())
        m_bValid = false;

    D3DSURFACE_DESC desc = {};
    if (FAILED(source->GetLevelDesc(0, &desc)))
    {
        LOG_ERROR_LINE();
        m_bValid = false;
    }
    UINT blurWidth = desc.Width, blurHeight = desc.Height;
    LogZeroSize(blurWidth, blurHeight);
    // One zero is enough to fall back to the source's size for both.
    if (height != 0 && width != 0)
    {
        // Widened to 64 bits first, because the absolute value of the lowest 32-bit integer does
        // not fit in 32 bits.
        blurWidth = UINT(std::abs(int64_t(width)));
        blurHeight = UINT(std::abs(int64_t(height)));
    }
    LogZeroSize(blurWidth, blurHeight);

    m_Targets[0] = new CManagedTexture(blurWidth, blurHeight, desc.Format);
    m_Targets[1] = new CManagedTexture(blurWidth, blurHeight, desc.Format);
    m_Rectangle = {0, 0, LONG(blurWidth), LONG(blurHeight)};
    m_Viewport = {0, 0, blurWidth, blurHeight, 0.0f, 1.0f};
    // This also changes the jitter of the blurs that already exist, since they read the same
    // table.
    RefillSampleTable();

    D3DCAPS9 caps = {};
    // If the query fails m_Stages stays 0, and RenderPass then draws every copy on its own.
    if (SUCCEEDED(device->GetDeviceCaps(&caps)))
        m_Stages = int32_t(caps.MaxSimultaneousTextures);
    // The state cache mirrors eight stages, as many as Direct3D 9 blends.
    m_Stages = std::min<int32_t>(m_Stages, DeviceStateCache::kStages);
    // Four floats of position and two per stage: 8 stages make 20 floats, a stride of 80 bytes and
    // 120 floats for the six vertices.
    m_VertexFloats = 4 + 2 * m_Stages;
    m_VertexStride = m_VertexFloats * int32_t(sizeof(float));
    m_Vertices.assign(6 * size_t(m_VertexFloats), 0.0f);
    LogZeroSize(blurWidth, blurHeight);
}

CRandomBlur::~CRandomBlur() = default;

void CRandomBlur::LogZeroSize(UINT width, UINT height)
{
    if (width == 0 || height == 0)
        g_Log.Print("CRandomBlur constructor. Width: %u; Height: %u\n", width, height);
}

bool CRandomBlur::SaveTargets()
{
    bool saved = true;
    // Pointers only: what was bound stays alive through its owner while the blur draws.
    if (SUCCEEDED(m_pDevice->GetRenderTarget(0, &m_pSavedRenderTarget)))
    {
        m_pSavedRenderTarget->Release();
    }
    else
    {
        LOG_ERROR_LINE();
        m_pSavedRenderTarget = nullptr;
        saved = false;
    }
    // This call also fails when no depth surface is bound, so the blur needs one bound both at
    // construction and at Render.
    if (SUCCEEDED(m_pDevice->GetDepthStencilSurface(&m_pSavedDepthSurface)))
    {
        m_pSavedDepthSurface->Release();
    }
    else
    {
        LOG_ERROR_LINE();
        m_pSavedDepthSurface = nullptr;
        saved = false;
    }
    if (FAILED(m_pDevice->GetViewport(&m_SavedViewport)))
        saved = false;
    return saved;
}

bool CRandomBlur::RestoreTargets()
{
    // The viewport goes last because SetRenderTarget resets it to the whole of the new target.
    HRESULT hr = m_pDevice->SetRenderTarget(0, m_pSavedRenderTarget);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetDepthStencilSurface(m_pSavedDepthSurface);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetViewport(&m_SavedViewport);
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        m_bValid = false;
        return false;
    }
    return true;
}

IDirect3DTexture9* CRandomBlur::Render()
{
    if (!m_bValid)
        return nullptr;
    if (!SaveTargets())
        m_bValid = false;
    // Any of these leaves nothing to blur, so the caller gets the unblurred source and the result
    // mark is not touched.
    if (m_Taps == 0 || m_Iterations == 0 || std::fabs(m_Displacement) < kMinimumDisplacement)
    {
        RestoreTargets();
        return m_pSource;
    }
    for (int32_t pass = 0; pass < m_Iterations; ++pass)
    {
        // Pass 0 reads the source and writes target 0, pass 1 reads 0 and writes 1, pass 2 reads 1
        // and writes 0. A pass thus never reads the target it writes.
        IDirect3DTexture9* input = pass == 0 ? m_pSource : m_Targets[(pass - 1) % 2]->GetTexture();
        if (FAILED(RenderPass(input, pass % 2, pass)))
        {
            LOG_ERROR_LINE();
            m_bValid = false;
            // The failed pass may have left its own target bound, so the caller's is put back
            // before giving up.
            RestoreTargets();
            return nullptr;
        }
    }
    if (!RestoreTargets())
        return nullptr;
    m_bResultValid = true;
    // The last pass wrote this one: after 5 iterations (5 - 1) % 2 picks target 0.
    return m_Targets[(m_Iterations - 1) % 2]->GetTexture();
}

HRESULT CRandomBlur::RenderPass(IDirect3DTexture9* input, int target, int32_t pass)
{
    IDirect3DTexture9* output = m_Targets[target]->GetTexture();
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = output && input ? output->GetSurfaceLevel(0, &surface) : E_FAIL;
    if (SUCCEEDED(hr))
    {
        hr = m_pDevice->SetRenderTarget(0, surface);
        // The device holds its own reference to a bound target, so ours is dropped whether or not
        // the call succeeded.
        surface->Release();
    }
    // Depth is not used, and a bound depth surface smaller than the target would not be valid with
    // it.
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetDepthStencilSurface(nullptr);
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        m_bValid = false;
        return hr;
    }
    hr = m_pDevice->SetViewport(&m_Viewport);
    if (FAILED(hr))
    {
        D3DSURFACE_DESC desc = {};
        m_pSource->GetLevelDesc(0, &desc);
        g_Log.Print("ViewPort.W = %i, ViewPort.H = %i \n", int(m_Viewport.Width),
                    int(m_Viewport.Height));
        g_Log.Print(" Texture.W = %i,  Texture.H = %i \n", int(desc.Width), int(desc.Height));
        LOG_ERROR_LINE();
        m_bValid = false;
        // The target was never drawn: the pass fails, so that no caller binds it.
        return hr;
    }
    // The copies are added to what the target holds, so it has to start black.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kOpaqueBlack, 1.0f, 0);

    DeviceStateCache& cache = *DeviceStateCache::Instance();
    // Every path from here on reaches PopStates: a failed draw only ends the loop.
    cache.PushStates();
    cache.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    cache.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    cache.SetRenderState(D3DRS_ZENABLE, FALSE);
    cache.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    cache.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    const D3DXVECTOR2 mean = Mean(pass);
    // Equal weights that add up to 1 keep the brightness. The modulate factor acts in every pass,
    // so it compounds: 0.5 over 3 passes leaves an eighth.
    float weight = 1.0f / float(m_Taps);
    if (m_bModulate)
        weight *= m_ModulateFactor;
    // With 4 stages, 9 taps go as two draws of 4 and one single draw. Render has already ruled out
    // zero taps.
    for (int32_t copy = 0; copy < m_Taps && SUCCEEDED(hr);)
    {
        const int32_t remaining = m_Taps - copy;
        if (remaining >= 2 && m_Stages >= 2)
        {
            const int32_t count = std::min(remaining, m_Stages);
            hr = DrawMultiTap(copy, count, pass, input, weight);
            copy += count;
        }
        else
        {
            hr = DrawSingleTap(input, Offset(pass, copy, mean), weight);
            ++copy;
        }
    }
    cache.PopStates();
    return hr;
}

// The mean of the samples this pass uses, with the aspect applied but not yet the displacement.
// Offset subtracts it, so that the copies spread about the original position and the picture does
// not drift from pass to pass.
D3DXVECTOR2 CRandomBlur::Mean(int32_t pass) const
{
    D3DXVECTOR2 sum(0, 0);
    for (int32_t k = 0; k < m_Taps; ++k)
    {
        // Each pass takes its own run of samples: with 4 taps, pass 1 uses 4 to 7. Offset must
        // index the same way or the mean would not fit.
        const D3DXVECTOR2& s = Sample(pass * m_Taps + k);
        sum.x += m_DisplacementAspect * s.x;
        sum.y += s.y;
    }
    return sum / float(m_Taps);
}

D3DXVECTOR2 CRandomBlur::Offset(int32_t pass, int32_t copy, const D3DXVECTOR2& mean) const
{
    const D3DXVECTOR2& s = Sample(pass * m_Taps + copy);
    // The half texel puts texel centres on pixel centres.
    return D3DXVECTOR2((m_DisplacementAspect * s.x - mean.x) * m_Displacement +
                           0.5f / float(m_Rectangle.right),
                       (s.y - mean.y) * m_Displacement + 0.5f / float(m_Rectangle.bottom));
}

HRESULT CRandomBlur::DrawSingleTap(IDirect3DTexture9* input, const D3DXVECTOR2& offset,
                                   float weight)
{
    struct Vertex
    {
        float x, y, z, rhw, u, v;
    };
    // Positions are already in pixels (XYZRHW), so no transform applies; only the texture
    // coordinates carry the shift.
    Vertex vertices[6];
    for (int j = 0; j < 6; ++j)
        vertices[j] = {Corner(j, 0),
                       Corner(j, 1),
                       0.0f,
                       1.0f,
                       offset.x + kCorners[j][0],
                       offset.y + kCorners[j][1]};

    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    SetMirrorSampler(cache, 0);
    m_pDevice->SetTexture(0, input);
    const DWORD g = WeightByte(weight);
    cache.SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, g, g, g));
    // A weight of 1 needs no multiplication, so the texture colour is passed through as it is.
    if (std::fabs(1.0f - weight) < 0.00001f)
    {
        cache.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        cache.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    }
    else
    {
        cache.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        cache.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        cache.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    }
    cache.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    cache.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Ends the stage chain here, in case stage 1 was left enabled by an earlier draw.
    cache.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetNoDepthNoFog(cache);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetFVF(kSingleTapFvf);
    const HRESULT hr = m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(Vertex));
    // The input may be the next pass's target, so it must not stay bound.
    m_pDevice->SetTexture(0, nullptr);
    cache.PopStates();
    return hr;
}

// Draws copies first to first + count - 1 in one quad, one per texture stage, all sampling the
// same input with different coordinates.
HRESULT CRandomBlur::DrawMultiTap(int32_t first, int32_t count, int32_t pass,
                                  IDirect3DTexture9* input, float weight)
{
    if (count < 2 || count > m_Stages)
        return E_FAIL;
    const D3DXVECTOR2 mean = Mean(pass);
    for (int j = 0; j < 6; ++j)
    {
        // Vertices are spaced for all m_Stages coordinate sets. Sets from count onwards keep old
        // values, which is harmless since the stages that would read them are switched off.
        float* vertex = &m_Vertices[size_t(j) * m_VertexFloats];
        vertex[0] = Corner(j, 0);
        vertex[1] = Corner(j, 1);
        vertex[2] = 0.0f;
        vertex[3] = 1.0f;
        for (int32_t c = 0; c < count; ++c)
        {
            const D3DXVECTOR2 offset = Offset(pass, first + c, mean);
            vertex[4 + 2 * c] = offset.x + kCorners[j][0];
            vertex[5 + 2 * c] = offset.y + kCorners[j][1];
        }
    }

    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    SetNoDepthNoFog(cache);
    const DWORD f = WeightByte(weight);
    // The weight goes into alpha as well, unlike in DrawSingleTap, because the later stages
    // multiply by the alpha.
    cache.SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(f, f, f, f));
    // Stage 0 starts the sum with w x the first copy and carries w as its alpha; each later
    // stage adds w x its copy (current + current alpha x texture).
    cache.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    cache.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    cache.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    for (int32_t c = 0; c < count; ++c)
    {
        if (c > 0)
        {
            cache.SetTextureStageState(c, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
            cache.SetTextureStageState(c, D3DTSS_COLORARG1, D3DTA_CURRENT);
            cache.SetTextureStageState(c, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        }
        // Alpha is taken from the factor again at every stage, so the next one still finds the
        // weight there and not the texture's alpha.
        cache.SetTextureStageState(c, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        cache.SetTextureStageState(c, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        SetMirrorSampler(cache, c);
        m_pDevice->SetTexture(c, input);
    }
    // Stage numbers end at 7, so with all eight in use there is no following stage to switch off.
    if (count < 8)
    {
        cache.SetTextureStageState(count, D3DTSS_COLOROP, D3DTOP_DISABLE);
        cache.SetTextureStageState(count, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    // Declares m_Stages sets, not count, so that the format agrees with the stride.
    m_pDevice->SetFVF(D3DFVF_XYZRHW | GetTextureFVF(m_Stages));
    const HRESULT hr =
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, m_Vertices.data(), m_VertexStride);
    // The input may be one of the targets: no stage keeps it once the pass is drawn.
    for (int32_t c = 0; c < count; ++c)
        m_pDevice->SetTexture(c, nullptr);
    cache.PopStates();
    return hr;
}

float CRandomBlur::Corner(int corner, int axis) const
{
    const float low = float(axis == 0 ? m_Rectangle.left : m_Rectangle.top);
    const float high = float(axis == 0 ? m_Rectangle.right : m_Rectangle.bottom);
    // The fractions are exactly 0 or 1, so the comparison is exact. On a target 256 wide, corner 1
    // has x = 256.
    return kCorners[corner][axis] == 0 ? low : high;
}

void CRandomBlur::SetParams(int32_t iterations, int32_t taps, float displacement)
{
    // A zero count makes Render hand back the source.
    m_Iterations = iterations < 1 ? 0 : iterations;
    m_Taps = taps < 1 ? 0 : taps;
    m_Displacement = displacement;
}

void CRandomBlur::SetTotalBlur(int32_t total)
{
    constexpr int32_t kFullIterations = 5, kFullTaps = 4, kThreshold = 5;
    constexpr float kDisplacementStep = 0.0001f, kMinimumJitter = 0.000001f;
    m_TotalBlur = total;
    if (total <= 0)
    {
        m_Iterations = m_Taps = 0;
        m_Displacement = 0.0f;
    }
    else if (total < kThreshold)
    {
        // Scales down and truncates: a total of 3 gives 5 * 3 / 5 = 3 iterations and 4 * 3 / 5 =
        // 2.4, cut to 2 taps.
        m_Iterations = int32_t(float(kFullIterations) * float(total) / float(kThreshold));
        m_Taps = int32_t(float(kFullTaps) * float(total) / float(kThreshold));
        // Small, but above kMinimumDisplacement, so Render does not take the blur for switched
        // off.
        m_Displacement = kMinimumJitter;
    }
    else
    {
        m_Iterations = kFullIterations;
        m_Taps = kFullTaps;
        // Starts from the same minimum at the threshold and grows in steps: a total of 25 gives 20
        // * 0.0001 + 0.000001 = 0.002001.
        m_Displacement = float(total - kThreshold) * kDisplacementStep + kMinimumJitter;
    }
}

DWORD CRandomBlur::GetTextureFVF(int32_t stages)
{
    // The count sits in its own bit field of the format: 2 sets give 0x200, which is D3DFVF_TEX2.
    if (stages >= 1 && stages <= 8)
        return DWORD(stages) << D3DFVF_TEXCOUNT_SHIFT;
    if (stages != 0)
        g_Log.Print("CRandomBlur::GetTextureFVF bad texture count %d.\n", int(stages));
    return 0;
}

IDirect3DTexture9* CRandomBlur::GetTarget(int index) const
{
    // The mask keeps any index within the two targets; the null test covers a blur constructed
    // without a device or source.
    return m_Targets[index & 1] ? m_Targets[index & 1]->GetTexture() : nullptr;
}

const std::vector<D3DXVECTOR2>& CRandomBlur::GetSamples()
{
    return SampleTable();
}
