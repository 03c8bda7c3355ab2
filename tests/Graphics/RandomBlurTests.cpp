// Tests of the random blur: the one-knob mapping, the switched-off blur, the size and the sample
// table, the target of the last pass, the draws of a pass on devices of one to eight stages, a
// real blur of one bright texel read back, and the failures that make the blur unusable.
#include "GraphicsTest.h"

#include "Graphics/RandomBlur.h"
#include "Support/ProbeDevice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr UINT kSize = 16;
// Near the middle, so that a blurred copy has room to move to either side in both directions.
constexpr UINT kBright = 8; // the column and row of the bright texel

// A texture that only describes its level 0, for sizes no device texture can have.
class DescribedTexture : public IDirect3DTexture9
{
public:
    explicit DescribedTexture(const D3DSURFACE_DESC& desc) : m_Desc(desc) {}
    // The description is the one call that gives real data. The methods that would hand out or
    // lock pixels return E_NOTIMPL, so code under test must cope with a texture it cannot read.
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT, D3DSURFACE_DESC* desc) override
    {
        *desc = m_Desc;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // No count is kept, because the tests hold the object on the stack and Release must not delete
    // it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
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
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE SetLOD(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetLOD() override { return 0; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override
    {
        return E_NOTIMPL;
    }
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    void STDMETHODCALLTYPE GenerateMipSubLevels() override {}
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT, IDirect3DSurface9**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT*) override { return E_NOTIMPL; }

private:
    D3DSURFACE_DESC m_Desc;
};

class RandomBlurTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // The base must run first, as it provides the device used on the next line.
        GraphicsTest::SetUp();
        ASSERT_EQ(D3D_OK, device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8,
                                                D3DPOOL_MANAGED, &source, nullptr));
        // One opaque white texel on opaque black: whatever is lit after a blur came from that
        // texel, and its sum can be compared with the weights.
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, source->LockRect(0, &locked, nullptr, 0));
        for (UINT y = 0; y < kSize; ++y)
        {
            auto* row =
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < kSize; ++x)
                row[x] = x == kBright && y == kBright ? 0xFFFFFFFF : 0xFF000000;
        }
        source->UnlockRect(0);
    }
    void TearDown() override
    {
        if (probe)
        {
            // The cache sends through the probe, so it is pointed back at the real device before
            // the probe is released.
            cache->SetDefaultStates(device);
            probe->Release();
        }
        if (source)
            source->Release();
    }

    // A device that reports the given number of stages (0: the real count) and logs the draws;
    // the state cache sends through it too.
    ProbeDevice* Probe(DWORD stages)
    {
        device->AddRef();
        probe = new ProbeDevice(device);
        probe->SetMaxStages(stages);
        // The cache has to be moved to the probe before a blur draws, or the states in the
        // recorded draws would not come from the cache.
        cache->SetDefaultStates(probe);
        return probe;
    }

    IDirect3DTexture9* RenderInScene(CRandomBlur& blur)
    {
        // Direct3D 9 draws only inside a scene. The scene is opened on the real device even when
        // the blur draws through the probe, and it is closed also when Render returns null.
        EXPECT_EQ(D3D_OK, device->BeginScene());
        IDirect3DTexture9* result = blur.Render();
        EXPECT_EQ(D3D_OK, device->EndScene());
        return result;
    }

    SurfacePixels Read(IDirect3DTexture9* texture)
    {
        SurfacePixels pixels;
        IDirect3DSurface9* level = nullptr;
        // A null texture, as returned by a failed blur, gives empty pixels, which the size checks
        // of the callers catch. GetSurfaceLevel adds a reference, so the level is released after
        // reading.
        if (texture && SUCCEEDED(texture->GetSurfaceLevel(0, &level)))
        {
            EXPECT_EQ(D3D_OK, TestDevice::ReadPixels(device, level, pixels));
            level->Release();
        }
        return pixels;
    }

    // The reference is given back at once, so the pointer is meant for comparison. The device
    // keeps the back buffer alive meanwhile.
    IDirect3DSurface9* BackBuffer()
    {
        IDirect3DSurface9* surface = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        if (surface)
            surface->Release();
        return surface;
    }

    // Asks the device, not the cache, for its target. As with the back buffer, the result is for
    // comparison and carries no reference.
    IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* surface = nullptr;
        device->GetRenderTarget(0, &surface);
        if (surface)
            surface->Release();
        return surface;
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // The search resumes one character after each hit, so overlapping occurrences would be
        // counted too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    IDirect3DTexture9* source = nullptr;
    ProbeDevice* probe = nullptr;
};

TEST_F(RandomBlurTest, TheOneKnobMapsToIterationsTapsAndDisplacement)
{
    // Zero and negative totals switch everything off. Iterations grow with the total up to 5 and
    // taps stay one behind, up to 4. Displacement stays at 0.000001 up to a total of 5 and then
    // grows: 30 gives 0.000001 + (30 - 5) * 0.0001 = 0.002501.
    const struct
    {
        int32_t total, iterations, taps;
        float displacement;
    } cases[] = {{-3, 0, 0, 0.0f},     {0, 0, 0, 0.0f},      {1, 1, 0, 0.000001f},
                 {2, 2, 1, 0.000001f}, {3, 3, 2, 0.000001f}, {4, 4, 3, 0.000001f},
                 {5, 5, 4, 0.000001f}, {30, 5, 4, 0.002501f}};
    // The mapping is arithmetic on the parameters, so neither a device nor a source is needed.
    CRandomBlur blur(nullptr, nullptr, 0, 0, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        blur.SetTotalBlur(c.total);
        EXPECT_EQ(c.iterations, blur.GetIterations());
        EXPECT_EQ(c.taps, blur.GetTaps());
        EXPECT_FLOAT_EQ(c.displacement, blur.GetDisplacement());
    }
}

TEST_F(RandomBlurTest, ASwitchedOffBlurHandsBackItsSourceAndDrawsNothing)
{
    Probe(0);
    CRandomBlur blur(probe, source, 0, 0, false);
    EXPECT_EQ(source, RenderInScene(blur)) << "a new blur has no displacement";
    // Each row has one parameter that alone switches the blur off: a displacement too small to
    // count, no iterations, no taps, or a negative number of iterations.
    const struct
    {
        int32_t iterations, taps;
        float displacement;
    } offs[] = {{1, 1, 0.00000005f}, {0, 4, 0.1f}, {2, 0, 0.1f}, {-1, 4, 0.1f}};
    for (const auto& off : offs)
    {
        blur.SetParams(off.iterations, off.taps, off.displacement);
        EXPECT_EQ(source, RenderInScene(blur)) << off.iterations << " " << off.taps;
    }
    blur.SetTotalBlur(1);
    // A total of 1 maps to one iteration but 0 taps, so it blurs nothing.
    EXPECT_EQ(source, RenderInScene(blur)) << "one is no taps";
    EXPECT_TRUE(probe->Draws().empty());
    // Being switched off is not a failure, so the blur stays usable. Without a source it is
    // invalid from the start and returns null.
    EXPECT_TRUE(blur.IsValid());
    EXPECT_EQ(BackBuffer(), CurrentTarget());

    CRandomBlur sourceless(device, nullptr, 0, 0, false);
    EXPECT_FALSE(sourceless.IsValid());
    EXPECT_EQ(nullptr, sourceless.Render());
}

// Height comes before width, and only a pair of non-zero values replaces the source's size.
TEST_F(RandomBlurTest, TheSizeComesFromTheArgumentsOrTheSource)
{
    // A negative value counts by its size, so height -8 and width 12 give a 12 by 8 rectangle.
    // With 8 and 0 the pair is incomplete and both sides come from the 16 by 16 source.
    const struct
    {
        int32_t height, width;
        LONG right, bottom;
    } cases[] = {{0, 0, 16, 16}, {-8, 12, 12, 8}, {8, 0, 16, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.height << " x " << c.width);
        CRandomBlur blur(device, source, c.height, c.width, false);
        EXPECT_EQ(c.right, blur.GetRectangle().right);
        EXPECT_EQ(c.bottom, blur.GetRectangle().bottom);
        D3DSURFACE_DESC desc = {};
        // The second target is looked at, since the rectangle alone would not show that both were
        // made in that size.
        ASSERT_NE(nullptr, blur.GetTarget(1));
        blur.GetTarget(1)->GetLevelDesc(0, &desc);
        EXPECT_EQ(UINT(c.right), desc.Width);
        EXPECT_EQ(UINT(c.bottom), desc.Height);
        EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    }
    EXPECT_EQ("", NewLog());
}

// Checked after the source is read, after the arguments and at the end of construction.
TEST_F(RandomBlurTest, AZeroSizeIsLoggedAtEachCheck)
{
    D3DSURFACE_DESC desc = {};
    desc.Format = D3DFMT_A8R8G8B8;
    desc.Width = 0;
    desc.Height = 16;
    DescribedTexture empty(desc);
    // Zero arguments keep the size of the source, 0 by 16, so one zero side is enough to fail all
    // three checks.
    CRandomBlur blur(device, &empty, 0, 0, false);
    EXPECT_EQ(3u, Count(NewLog(), "CRandomBlur constructor. Width: 0; Height: 16\n")) << NewLog();
}

TEST_F(RandomBlurTest, EveryConstructionRefillsTheSharedGaussianTable)
{
    CRandomBlur first(device, source, 0, 0, false);
    // A copy, not a reference: the table is static and the next construction overwrites it.
    const std::vector<D3DXVECTOR2> before = CRandomBlur::GetSamples();
    CRandomBlur second(device, source, 0, 0, false);
    const std::vector<D3DXVECTOR2>& samples = CRandomBlur::GetSamples();
    ASSERT_EQ(10000u, samples.size());
    EXPECT_NE(before, samples);
    double sum[2] = {}, squares[2] = {};
    for (const D3DXVECTOR2& s : samples)
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            const double v = axis == 0 ? s.x : s.y;
            sum[axis] += v;
            squares[axis] += v * v;
            // u never comes closer to 0 than 0.0001.
            EXPECT_LE(std::fabs(v), std::sqrt(-2 * std::log(0.0001)) + 1e-4);
        }
    }
    for (int axis = 0; axis < 2; ++axis)
    {
        // The mean of 10000 standard normal values strays by about 0.01 and their mean square by
        // about 0.014, so both limits lie at five or more times the usual spread and a random
        // table practically never fails.
        EXPECT_NEAR(0.0, sum[axis] / 10000, 0.05) << "axis " << axis;
        EXPECT_NEAR(1.0, squares[axis] / 10000, 0.08) << "axis " << axis;
    }
}

// Passes write targets 0, 1, 0, ...; the device's target and viewport come back afterwards.
TEST_F(RandomBlurTest, TheResultIsTheTargetOfTheLastPass)
{
    CRandomBlur blur(device, source, 0, 0, false);
    // Offset and sized unlike the 16 by 16 targets, so a viewport that was left as the blur set it
    // would be noticed.
    const D3DVIEWPORT9 viewport = {3, 4, 100, 80, 0.0f, 1.0f};
    for (int32_t iterations : {1, 2, 3})
    {
        SCOPED_TRACE(iterations);
        device->SetViewport(&viewport);
        blur.SetParams(iterations, 2, 0.01f);
        IDirect3DTexture9* result = RenderInScene(blur);
        ASSERT_NE(nullptr, result);
        // One, two and three passes end on targets 0, 1 and 0, so the returned texture depends on
        // whether the count is even or odd.
        EXPECT_EQ(blur.GetTarget((iterations - 1) % 2), result);
        EXPECT_EQ(BackBuffer(), CurrentTarget());
        D3DVIEWPORT9 after = {};
        device->GetViewport(&after);
        EXPECT_EQ(viewport.X, after.X);
        EXPECT_EQ(viewport.Width, after.Width);
        EXPECT_EQ(viewport.Height, after.Height);
    }
    // Each push of the blur must have had its pop, and the device must really be back at depth
    // testing on and blending off.
    EXPECT_EQ(0u, cache->GetLevel());
    EXPECT_EQ(DWORD(D3DZB_TRUE), DeviceRenderState(D3DRS_ZENABLE));
    EXPECT_EQ(DWORD(FALSE), DeviceRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ("", NewLog());
}

// The owner's mark: a blur that ran makes it valid, an invalidation clears it until the next
// blur; a switched-off blur hands back its source without running.
TEST_F(RandomBlurTest, TheResultMarkFollowsTheLastBlurAndItsInvalidation)
{
    CRandomBlur blur(device, source, 0, 0, false);
    EXPECT_FALSE(blur.IsResultValid());
    blur.SetParams(1, 2, 0.01f);
    ASSERT_NE(nullptr, RenderInScene(blur));
    EXPECT_TRUE(blur.IsResultValid());
    blur.InvalidateResult();
    EXPECT_FALSE(blur.IsResultValid());
    // The mark was cleared just before, so a switched-off blur that set it by mistake would be
    // caught here.
    blur.SetParams(0, 2, 0.01f);
    EXPECT_EQ(source, RenderInScene(blur));
    EXPECT_FALSE(blur.IsResultValid());
}

// As many copies go into one draw as the device has stages; one copy left, or one stage, is a
// single-tap draw. The texture factor carries the copy's weight in 8 bits.
TEST_F(RandomBlurTest, APassDrawsItsCopiesInGroupsOfTheStageCount)
{
    struct Expected
    {
        UINT stride;
        DWORD fvf;
        DWORD factor;
    };
    // A transformed position takes 16 bytes and each coordinate pair 8, so a single-tap vertex is
    // 24 bytes and one for 8 stages is 16 + 8 * 8 = 80.
    const DWORD single = D3DFVF_XYZRHW | D3DFVF_TEX1;
    // Five copies on four stages make one draw of 4 and a single draw of 1. The vertex format
    // follows the stage count even if fewer copies are left: two taps on eight stages still use 80
    // bytes. The weights 1/4, 1/5, 1/3 and 1 become 0x40, 0x33, 0x55 and 0xFF, and a modulation of
    // 0.5 turns 1/2 into 1/4, again 0x40. Single draws keep their alpha at 0xFF.
    const struct
    {
        DWORD stages;
        int32_t taps;
        float modulateFactor; // 0: no modulation
        std::vector<Expected> draws;
    } cases[] = {
        {0, 4, 0, {{80, D3DFVF_XYZRHW | D3DFVF_TEX8, 0x40404040}}},
        {1, 4, 0, std::vector<Expected>(4, {24, single, 0xFF404040})},
        {4, 5, 0, {{48, D3DFVF_XYZRHW | D3DFVF_TEX4, 0x33333333}, {24, single, 0xFF333333}}},
        {2, 3, 0, {{32, D3DFVF_XYZRHW | D3DFVF_TEX2, 0x55555555}, {24, single, 0xFF555555}}},
        {0, 2, 0.5f, {{80, D3DFVF_XYZRHW | D3DFVF_TEX8, 0x40404040}}},
        {1, 1, 0, {{24, single, 0xFFFFFFFF}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stages << " stages, " << c.taps << " taps");
        // The blur of the previous round is already destroyed, so its probe can go once the cache
        // is back on the real device. The last probe is left to TearDown.
        if (probe)
        {
            cache->SetDefaultStates(device);
            probe->Release();
        }
        Probe(c.stages);
        CRandomBlur blur(probe, source, 0, 0, c.modulateFactor != 0);
        // A factor of 0 is passed in the rows without modulation too. Their weights stay whole
        // because the constructor argument has left modulation off.
        blur.SetModulateFactor(c.modulateFactor);
        blur.SetParams(1, c.taps, 0.01f);
        ASSERT_NE(nullptr, RenderInScene(blur));

        const std::vector<ProbeDevice::Draw>& draws = probe->Draws();
        // Must be an ASSERT, as the loop uses the same index for the expected and the recorded
        // draws.
        ASSERT_EQ(c.draws.size(), draws.size());
        for (size_t i = 0; i < draws.size(); ++i)
        {
            const ProbeDevice::Draw& draw = draws[i];
            EXPECT_TRUE(draw.userPointer);
            EXPECT_EQ(2u, draw.primitives);
            EXPECT_EQ(c.draws[i].stride, draw.stride) << "draw " << i;
            EXPECT_EQ(c.draws[i].fvf, draw.fvf) << "draw " << i;
            EXPECT_EQ(c.draws[i].factor, draw.State(D3DRS_TEXTUREFACTOR)) << "draw " << i;
            // One plus one blending adds each group to the target, so the weights of the groups
            // sum up to the full image.
            EXPECT_EQ(DWORD(TRUE), draw.State(D3DRS_ALPHABLENDENABLE));
            EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.State(D3DRS_SRCBLEND));
            EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.State(D3DRS_DESTBLEND));
            EXPECT_EQ(DWORD(FALSE), draw.State(D3DRS_ZENABLE));
            EXPECT_EQ(DWORD(FALSE), draw.State(D3DRS_ZWRITEENABLE));
            EXPECT_EQ(source, draw.textures[0]);
            // A displaced sample can fall outside the texture; mirroring then takes it from the
            // picture itself.
            EXPECT_EQ(DWORD(D3DTADDRESS_MIRROR), draw.addressU[0]);
            EXPECT_EQ(DWORD(D3DTADDRESS_MIRROR), draw.addressV[0]);
        }
        EXPECT_EQ(0u, cache->GetLevel());
        EXPECT_EQ(DWORD(D3DZB_TRUE), DeviceRenderState(D3DRS_ZENABLE));
    }
    EXPECT_EQ("", NewLog());
}

// Point sampling shifts whole texels, so every copy adds its 8-bit weight (64) to one pixel.
TEST_F(RandomBlurTest, OneBrightTexelSpreadsAndKeepsItsEnergy)
{
    // Aspect 0 takes away the sideways displacement, so light may appear in other rows but must
    // stay in its own column.
    const struct
    {
        float aspect;
        bool onlyItsColumn;
    } cases[] = {{1.0f, false}, {0.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aspect);
        CRandomBlur blur(device, source, 0, 0, false);
        blur.SetDisplacementAspect(c.aspect);
        blur.SetParams(1, 4, 0.15f);
        const SurfacePixels pixels = Read(RenderInScene(blur));
        ASSERT_EQ(kSize, pixels.width);
        int sum = 0, brightest = 0, lit = 0;
        bool otherColumn = false, otherRow = false;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
            {
                // Red stands for the whole texel, since the source holds just black and white.
                const int red = (pixels.At(x, y) >> 16) & 0xFF;
                sum += red;
                brightest = std::max(brightest, red);
                if (red == 0)
                    continue;
                ++lit;
                otherColumn |= x != kBright;
                otherRow |= y != kBright;
            }
        // Four copies of weight 64 add up to 256. The small tolerance is for rounding in the
        // device.
        EXPECT_NEAR(256, sum, 4);
        // A value of 255 would mean that all four copies fell on the same texel, which is no blur.
        EXPECT_LT(brightest, 255);
        EXPECT_GT(lit, 1);
        // Checked in both directions: the other columns must be lit at aspect 1 and dark at aspect
        // 0, while other rows are lit in either case.
        EXPECT_EQ(!c.onlyItsColumn, otherColumn);
        EXPECT_TRUE(otherRow);
    }
}

TEST_F(RandomBlurTest, TheSingleTapPathDrawsWhatTheMultiTapPathDraws)
{
    Probe(1);
    // Both before either draws: each construction refills the table they share.
    CRandomBlur multi(device, source, 0, 0, false);
    // This one sees a single stage through the probe, while the other blur uses the real device
    // and its stages. The parameters are the same for both, so the pictures must agree.
    CRandomBlur single(probe, source, 0, 0, false);
    for (CRandomBlur* blur : {&multi, &single})
        blur->SetParams(2, 4, 0.1f);
    const SurfacePixels expected = Read(RenderInScene(multi));
    const SurfacePixels actual = Read(RenderInScene(single));
    // Two iterations of four taps, each tap a draw of its own. The draws of the first blur went to
    // the real device and are not in this list.
    EXPECT_EQ(8u, probe->Draws().size());
    // The size is checked first because the loop indexes both images. The colours are then
    // compared with a tolerance, as the two paths round their sums differently.
    ASSERT_EQ(expected.pixels.size(), actual.pixels.size());
    for (size_t i = 0; i < actual.pixels.size(); ++i)
        EXPECT_TRUE(NearRgb(actual.pixels[i], expected.pixels[i]))
            << "pixel " << i << std::hex << ": " << actual.pixels[i] << " against "
            << expected.pixels[i];
}

// A pass whose viewport is refused leaves its target undrawn: the blur hands back nothing and
// stays unusable.
TEST_F(RandomBlurTest, ARefusedViewportFailsThePassAndTheBlur)
{
    Probe(0);
    // The arguments are height 8 and width 12, while the probe takes the refused size as width 12
    // and height 8.
    CRandomBlur blur(probe, source, 8, 12, false);
    blur.SetTotalBlur(30);
    probe->RefuseViewports(12, 8);
    EXPECT_EQ(nullptr, RenderInScene(blur));
    EXPECT_FALSE(blur.IsValid());
    // The refusal is met before the first draw, so none of the iterations leaves anything in the
    // list.
    EXPECT_TRUE(probe->Draws().empty());
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("ViewPort.W = 12, ViewPort.H = 8 \n")) << log;
    // The log gives the refused viewport and the 16 by 16 size of the source, two different sizes
    // in this test.
    EXPECT_NE(std::string::npos, log.find(" Texture.W = 16,  Texture.H = 16 \n")) << log;
    EXPECT_NE(std::string::npos, log.find("Error in ")) << log;
    // The failed pass must still hand the back buffer back as the target, or the caller would go
    // on drawing into the blur's texture.
    EXPECT_EQ(BackBuffer(), CurrentTarget());

    // No viewport is refused from here on, so the null below comes from the blur remembering its
    // failure.
    probe->RefuseViewports(0, 0);
    EXPECT_EQ(nullptr, RenderInScene(blur)) << "unusable for good";
}

TEST_F(RandomBlurTest, TextureFormatsNameOneToEightCoordinateSets)
{
    // Zero stages is a valid request for no coordinate sets and gives 0 without a message. 9 and
    // -1 give 0 as well, and the log line is what tells them apart.
    const struct
    {
        int32_t stages;
        DWORD fvf;
        bool logged;
    } cases[] = {{0, 0, false},
                 {1, D3DFVF_TEX1, false},
                 {3, D3DFVF_TEX3, false},
                 {8, D3DFVF_TEX8, false},
                 {9, 0, true},
                 {-1, 0, true}};
    for (const auto& c : cases)
    {
        // The log grows over the loop, so the search starts where this case began and does not
        // find the line of an earlier one.
        const size_t before = NewLog().size();
        EXPECT_EQ(c.fvf, CRandomBlur::GetTextureFVF(c.stages)) << c.stages;
        const std::string line =
            "CRandomBlur::GetTextureFVF bad texture count " + std::to_string(c.stages) + ".\n";
        EXPECT_EQ(c.logged, NewLog().find(line, before) != std::string::npos) << c.stages;
    }
}
} // namespace
