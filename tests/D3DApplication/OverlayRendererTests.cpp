// The overlay wallpaper's frames: the packing into the overlay's YUV pairs over plain buffers,
// the driver's capability check, and on the test device the copy of each frame -- drawn into the
// frame texture, converted by the overlay shader or left to the processor, read back and handed
// to the desktop renderer -- with the key colour from the second copy on.
#include "D3DApplication/OverlayRenderer.h"

#include "D3DApplication/DesktopComposition.h"
#include "D3DApplication/DesktopWallpaper.h"
#include "D3DApplicationTestAccess.h"
#include "DesktopWallpaperFakes.h"
#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceStateCache.h"
#include "Support/LogCapture.h"
#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"
#include "Utils/Utils.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The bytes lie in the memory order of an X8R8G8B8 pixel, blue first, so an array of these can be
// handed to the packing as a source row of 4 bytes a pixel.
struct Pixel
{
    BYTE b, g, r, x;
};

const Pixel kBlack = {0, 0, 0, 0};
const Pixel kWhite = {255, 255, 255, 0};
const Pixel kRed = {0, 0, 255, 0};
const Pixel kGreen = {0, 255, 0, 0};

// Packs an image one row high and two pixels wide: 8 source bytes become 4. The 0xEE fill makes an
// output byte that was left unwritten show up in the comparison.
std::vector<BYTE> PackPair(const Pixel& p0, const Pixel& p1, DWORD fourCC, bool preconverted)
{
    const Pixel source[2] = {p0, p1};
    std::vector<BYTE> out(4, 0xEE);
    PackOverlayPixels(reinterpret_cast<const BYTE*>(source), 8, out.data(), 4, 2, 1, fourCC,
                      preconverted);
    return out;
}
} // namespace

TEST(OverlayPacking, ConvertsRgbPairsIntoEitherFourCC)
{
    struct Case
    {
        const char* name;
        Pixel p0, p1;
        DWORD fourCC;
        std::vector<BYTE> expected;
    };
    // UYVY stores Cb, Y0, Cr, Y1 and YUY2 stores Y0, Cb, Y1, Cr. Red is Y 79, Cb 91, Cr 239 in
    // either. For black then red the shared chroma is (128 + 91) / 2 = 109.5, stored as 109, and
    // (128 + 239) / 2 = 183.5, stored as 183.
    const Case cases[] = {
        {"black, UYVY", kBlack, kBlack, kFourCCUYVY, {128, 16, 128, 16}},
        {"white, UYVY", kWhite, kWhite, kFourCCUYVY, {129, 233, 129, 233}},
        {"red, UYVY", kRed, kRed, kFourCCUYVY, {91, 79, 239, 79}},
        {"black, YUY2", kBlack, kBlack, kFourCCYUY2, {16, 128, 16, 128}},
        {"white, YUY2", kWhite, kWhite, kFourCCYUY2, {233, 129, 233, 129}},
        {"red, YUY2", kRed, kRed, kFourCCYUY2, {79, 91, 79, 239}},
        // Each pixel keeps its own Y; the pair shares the mean of its chroma, rounded down.
        {"black then white, UYVY", kBlack, kWhite, kFourCCUYVY, {128, 16, 128, 233}},
        {"black then red, YUY2", kBlack, kRed, kFourCCYUY2, {16, 109, 79, 183}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, PackPair(c.p0, c.p1, c.fourCC, false));
    }
}

TEST(OverlayPacking, PreconvertedPairsAverageOnlyTheChroma)
{
    // The overlay shader's pixels: Cb, Cr, Y, 255.
    const Pixel p0 = {100, 200, 50, 255};
    // Both chroma sums are odd, so the rounding shows: (100 + 101) / 2 gives 100 and (200 + 203) /
    // 2 gives 201, while Y 50 and Y 60 pass through unchanged.
    const Pixel p1 = {101, 203, 60, 255};
    EXPECT_EQ((std::vector<BYTE>{100, 50, 201, 60}), PackPair(p0, p1, kFourCCUYVY, true));
    EXPECT_EQ((std::vector<BYTE>{50, 100, 60, 201}), PackPair(p0, p1, kFourCCYUY2, true));
}

TEST(OverlayPacking, StepsRowsByBothPitchesAndLeavesTheOddColumnOut)
{
    // Five pixels a row, in rows padded beyond width x 4 on both sides.
    const INT width = 5, height = 3, sourcePitch = width * 4 + 12, destinationPitch = width * 4 + 8;
    const Pixel rowColours[height] = {kBlack, kWhite, kRed};
    // Source rows start 32 bytes apart and destination rows 28. A packing that stepped by width x
    // 4 instead would take the 0x7F padding for pixels from the second row on.
    std::vector<BYTE> source(sourcePitch * height, 0x7F);
    for (INT y = 0; y < height; ++y)
        for (INT x = 0; x < width; ++x)
        {
            // The last column differs from its row: it must not reach the overlay.
            const Pixel& p = x == width - 1 ? kGreen : rowColours[y];
            std::memcpy(&source[y * sourcePitch + x * 4], &p, 4);
        }
    std::vector<BYTE> destination(destinationPitch * height, 0xEE);

    PackOverlayPixels(source.data(), sourcePitch, destination.data(), destinationPitch, width,
                      height, kFourCCYUY2, false);

    // The first four columns of a row share one colour, so its two pairs are alike. The three rows
    // differ, so a row read twice or out of order shows.
    const std::vector<BYTE> rowPairs[height] = {
        {16, 128, 16, 128}, {233, 129, 233, 129}, {79, 91, 79, 239}};
    for (INT y = 0; y < height; ++y)
    {
        SCOPED_TRACE(y);
        const BYTE* row = &destination[y * destinationPitch];
        for (INT pair = 0; pair < 2; ++pair)
            EXPECT_EQ(rowPairs[y], std::vector<BYTE>(row + 4 * pair, row + 4 * pair + 4)) << pair;
        // Two pairs fill bytes 0 to 7 of a row. The 20 bytes after them must still hold the fill,
        // which covers both the odd fifth column and the padding.
        for (INT at = 8; at < destinationPitch; ++at)
            EXPECT_EQ(0xEE, row[at]) << at;
    }
}

TEST(OverlayCaps, NamesEachMissingCapability)
{
    struct Case
    {
        const char* name;
        DWORD caps;
        DWORD keyCaps;
        bool usable;
        const char* log;
    };
    const DWORD both = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
    // The middle three rows each lack one capability. The one without a destination key offers a
    // source key instead, which must not be taken for it.
    const Case cases[] = {
        {"everything", both, DDCKEYCAPS_DESTOVERLAY, true, ""},
        {"no overlays", DDCAPS_OVERLAYSTRETCH, DDCKEYCAPS_DESTOVERLAY, false,
         "Bad overlay caps.\nOverlay.Enabled (false).\nOverlay.Stretch(true).\n"
         "Overlay.DestCKey(true).\n"},
        {"no stretching", DDCAPS_OVERLAY, DDCKEYCAPS_DESTOVERLAY, false,
         "Bad overlay caps.\nOverlay.Enabled (true).\nOverlay.Stretch(false).\n"
         "Overlay.DestCKey(true).\n"},
        {"no destination key", both, DDCKEYCAPS_SRCOVERLAY, false,
         "Bad overlay caps.\nOverlay.Enabled (true).\nOverlay.Stretch(true).\n"
         "Overlay.DestCKey(false).\n"},
        {"nothing", 0, 0, false,
         "Bad overlay caps.\nOverlay.Enabled (false).\nOverlay.Stretch(false).\n"
         "Overlay.DestCKey(false).\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Zeroed first, so the structure reports no capability beyond those of the case.
        DDCAPS_DX7 caps = {};
        caps.dwSize = sizeof(caps);
        caps.dwCaps = c.caps;
        caps.dwCKeyCaps = c.keyCaps;
        EXPECT_EQ(c.usable, CheckOverlayCaps(caps));
        EXPECT_EQ(c.log, log.Take());
    }
}

namespace
{
// The Direct3D application on the test device, drawing each frame as one clear of a colour.
class DesktopCopyApp : public CD3DApplication
{
public:
    DesktopCopyApp() : CD3DApplication("")
    {
        const TestDevice& test = TestDevice::Get();
        D3DApplicationTestAccess::AttachDevice(*this, test.Device(), test.Window(),
                                               test.PresentParameters());
        // No fade over the frames.
        m_Splash.SetLevel(1.0f);
    }
    // Takes the shared device off the application before the base class destructor runs, because
    // the device belongs to TestDevice and later tests go on using it.
    ~DesktopCopyApp() override { D3DApplicationTestAccess::UseDevice(*this, nullptr); }

    HRESULT Render() override
    {
        return GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, frameColour, 1.0f, 0);
    }

    D3DCOLOR frameColour = 0xFF336699;
};

// Columns of known colours, each kColumnWidth pixels wide.
const UINT kColumnWidth = 32;
// Eight columns of 32 pixels cover x 0 to 255. Black, white and grey have neutral chroma, the
// primaries push it away from the middle, and the last two colours have three different channels,
// so that swapped channels show.
const D3DCOLOR kColumns[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                             0xFF0000FF, 0xFF808080, 0xFF336699, 0xFFC08040};

class DesktopCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        DeviceStateCache::Instance()->SetDefaultStates(device);
        app.reset(new DesktopCopyApp());
    }

    // The copy leaves the device's own depth-stencil surface set; the frames go back to the
    // back buffer.
    void TearDown() override
    {
        app.reset();
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the device can be null
        // here.
        if (!device)
            return;
        device->SetPixelShader(nullptr);
        IDirect3DSurface9* backBuffer = nullptr;
        // The device keeps its render target referenced. Setting the back buffer makes it let go
        // of the frame texture's surface.
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
            device->SetRenderTarget(0, backBuffer);
        ReleaseComPtr(backBuffer);
    }

    // The copy as the overlay set-up leaves it, with the recorder as the overlay.
    void SetUpCopy(bool withShader)
    {
        // The application takes the wallpaper over, while the recorder stays the fixture's. A
        // failed ASSERT in here ends this helper alone, and the calling test goes on.
        std::unique_ptr<DesktopWallpaper> wallpaper(new DesktopWallpaper(settings));
        wallpaper->UseRenderer(&recorder);
        ASSERT_TRUE(
            D3DApplicationTestAccess::SetUpDesktopCopy(*app, std::move(wallpaper), withShader));
        ASSERT_EQ(withShader, D3DApplicationTestAccess::HasOverlayShader(*app));
    }

    // Fills the frame texture with the columns, as a drawn frame would.
    void FillFrameWithColumns()
    {
        IDirect3DTexture9* texture = D3DApplicationTestAccess::FrameTexture(*app)->GetTexture();
        ASSERT_NE(nullptr, texture);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
        for (UINT i = 0; i < sizeof(kColumns) / sizeof(kColumns[0]); ++i)
        {
            // The right edge of a RECT is exclusive: column 3 covers x 96 to 127, and neighbouring
            // columns do not overlap.
            const RECT column = {static_cast<LONG>(i * kColumnWidth), 0,
                                 static_cast<LONG>((i + 1) * kColumnWidth),
                                 static_cast<LONG>(TestDevice::kHeight)};
            EXPECT_EQ(D3D_OK, device->ColorFill(surface, &column, kColumns[i]));
        }
        // Leaves the frame texture as the render target, the state RenderFrame leaves too. The
        // device holds its own reference to the target, so the one from GetSurfaceLevel can be
        // given back at once.
        EXPECT_EQ(D3D_OK, device->SetRenderTarget(0, surface));
        surface->Release();
    }

    // Compares the two surface pointers, and is false when no target is set. Both getters add a
    // reference that must be released here, since a surface still held would make a later device
    // reset fail.
    bool TargetIsFrameTexture()
    {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* frame = nullptr;
        device->GetRenderTarget(0, &target);
        D3DApplicationTestAccess::FrameTexture(*app)->GetTexture()->GetSurfaceLevel(0, &frame);
        const bool same = target && target == frame;
        ReleaseComPtr(target);
        ReleaseComPtr(frame);
        return same;
    }

    IDirect3DDevice9* device = nullptr;
    FakeDesktopSettings settings;
    RecordingDesktopRenderer recorder{TestDevice::kWidth, TestDevice::kHeight};
    // Declared after the settings and the recorder, which its wallpaper uses, so that it is
    // destroyed before them.
    std::unique_ptr<DesktopCopyApp> app;
};

// A shift of 16 picks red, 8 green and 0 blue. For 0xFFC08040 and 16 this is 192 / 255, about
// 0.753.
double Channel(D3DCOLOR colour, int shift)
{
    return ((colour >> shift) & 0xFF) / 255.0;
}

// The 16-235 equations on 0..1 channels, scaled to bytes.
double ExpectedLuma(D3DCOLOR c)
{
    // Black gives 255 x 0.062 = 15.8 and white 255 x 0.921 = 234.9, the two ends of the range.
    return 255 * (0.257 * Channel(c, 16) + 0.504 * Channel(c, 8) + 0.098 * Channel(c, 0) + 0.062);
}
double ExpectedCr(D3DCOLOR c)
{
    // The three factors add up to zero, so black, white and grey all give the middle value 127.5.
    // Pure red gives 255 x 0.939 = 239.4.
    return 255 * (0.439 * Channel(c, 16) - 0.368 * Channel(c, 8) - 0.071 * Channel(c, 0) + 0.5);
}
double ExpectedCb(D3DCOLOR c)
{
    // Here blue has the positive factor: pure blue gives 239.4, and pure red 255 x 0.352 = 89.8.
    return 255 * (-0.148 * Channel(c, 16) - 0.291 * Channel(c, 8) + 0.439 * Channel(c, 0) + 0.5);
}
} // namespace

TEST_F(DesktopCopyTest, TheOverlayShaderHandsTheRendererYCbCrWithinOneOfTheEquations)
{
    SetUpCopy(true);
    FillFrameWithColumns();

    EXPECT_EQ(D3D_OK, D3DApplicationTestAccess::RenderToDesktop(*app));

    ASSERT_EQ(1, recorder.frames);
    EXPECT_GE(recorder.lastPitch, static_cast<INT>(TestDevice::kWidth * 4));
    for (UINT i = 0; i < sizeof(kColumns) / sizeof(kColumns[0]); ++i)
    {
        SCOPED_TRACE(i);
        for (INT y : {0, 100, static_cast<INT>(TestDevice::kHeight) - 1})
        {
            // Samples the middle of the column, 16 pixels from its edges, so that a neighbour's
            // colour cannot mix in. The first, an inner and the last row together show a copy that
            // is shifted or cut short.
            const BYTE* p = recorder.At(i * kColumnWidth + kColumnWidth / 2, y);
            EXPECT_NEAR(ExpectedCb(kColumns[i]), p[0], 1.0) << y;
            EXPECT_NEAR(ExpectedCr(kColumns[i]), p[1], 1.0) << y;
            EXPECT_NEAR(ExpectedLuma(kColumns[i]), p[2], 1.0) << y;
        }
    }
    // The next frame is drawn into the frame texture again.
    EXPECT_TRUE(TargetIsFrameTexture());
}

TEST_F(DesktopCopyTest, WithoutTheShaderTheRendererGetsTheFrameAsDrawn)
{
    SetUpCopy(false);
    FillFrameWithColumns();

    EXPECT_EQ(D3D_OK, D3DApplicationTestAccess::RenderToDesktop(*app));

    ASSERT_EQ(1, recorder.frames);
    for (UINT i = 0; i < sizeof(kColumns) / sizeof(kColumns[0]); ++i)
    {
        SCOPED_TRACE(i);
        // Nothing converts the pixels on this path, so the bytes must match exactly, in the order
        // blue, green, red. The fourth byte is left unchecked.
        const BYTE* p = recorder.At(i * kColumnWidth + 3, 17);
        EXPECT_EQ(kColumns[i] & 0xFF, p[0]);
        EXPECT_EQ((kColumns[i] >> 8) & 0xFF, p[1]);
        EXPECT_EQ((kColumns[i] >> 16) & 0xFF, p[2]);
    }
    EXPECT_TRUE(TargetIsFrameTexture());
}

TEST_F(DesktopCopyTest, TheKeyColourComesWithTheSecondCopiedFrame)
{
    SetUpCopy(true);
    FillFrameWithColumns();

    D3DApplicationTestAccess::RenderToDesktop(*app);
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_EQ(0, settings.coloursSet);

    D3DApplicationTestAccess::RenderToDesktop(*app);
    // Red and blue are both 0x10, so the value reads the same as an RGB number and as a COLORREF,
    // which keeps them in the opposite order.
    EXPECT_EQ(std::vector<DWORD>{0x100010}, recorder.shown);
    EXPECT_EQ(static_cast<COLORREF>(0x100010), settings.colour);

    // A third copy shows that the colour is neither shown nor set again.
    D3DApplicationTestAccess::RenderToDesktop(*app);
    EXPECT_EQ(1u, recorder.shown.size());
    EXPECT_EQ(1, settings.coloursSet);
    EXPECT_EQ(3, recorder.frames);
}

TEST_F(DesktopCopyTest, AFrameIsDrawnIntoTheFrameTextureAndCopiedInsteadOfPresented)
{
    SetUpCopy(false);
    app->frameColour = 0xFF204060;

    ASSERT_EQ(S_OK, app->RenderFrame());
    EXPECT_TRUE(TargetIsFrameTexture());
    // Drawing alone hands nothing over; the copy is made by PresentFrame.
    EXPECT_EQ(0, recorder.frames);
    EXPECT_EQ(S_OK, app->PresentFrame());

    ASSERT_EQ(1, recorder.frames);
    const BYTE* p = recorder.At(200, 200);
    EXPECT_EQ((std::vector<BYTE>{0x60, 0x40, 0x20}), std::vector<BYTE>(p, p + 3));
}

TEST_F(DesktopCopyTest, OnlyTheFirstRenderErrorIsLogged)
{
    // A wallpaper whose overlay never came up.
    ASSERT_TRUE(D3DApplicationTestAccess::SetUpDesktopCopy(
        *app, std::unique_ptr<DesktopWallpaper>(new DesktopWallpaper(settings)), false));
    LogCapture log;

    EXPECT_EQ(E_FAIL, D3DApplicationTestAccess::RenderToDesktop(*app));
    EXPECT_EQ(E_FAIL, D3DApplicationTestAccess::RenderToDesktop(*app));

    // Both calls fail, yet the message stands in the log once.
    EXPECT_EQ("Wallpaper render error: render to desktop is not initialized.\n", log.Take());
    EXPECT_EQ(0, recorder.frames);
}

TEST_F(DesktopCopyTest, AShaderFileInTheCurrentDirectoryComesFirst)
{
    TempDirectory directory;
    // Every pixel the same: Cb 0.25, Cr 0.5, Y 0.75.
    directory.Write("Overlay.psh", "ps.1.1\ndef c0, 0.75, 0.5, 0.25, 1.0\nmov r0, c0\n");
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(directory.Path().c_str()));
    SetUpCopy(true);
    // The shader is loaded by now, so the directory can be changed back. This also has to happen
    // before the temporary directory is removed, because Windows refuses to delete a process's
    // current directory.
    SetCurrentDirectoryA(previous);
    FillFrameWithColumns();

    D3DApplicationTestAccess::RenderToDesktop(*app);

    ASSERT_EQ(1, recorder.frames);
    const BYTE* p = recorder.At(10, 10);
    // The constant's red, green and blue arrive as bytes 2, 1 and 0: 0.25 x 255 = 63.75, 0.5 x 255
    // = 127.5 and 0.75 x 255 = 191.25.
    EXPECT_NEAR(64, p[0], 1);
    EXPECT_NEAR(128, p[1], 1);
    EXPECT_NEAR(191, p[2], 1);
}

namespace
{
class CompositionOn : public DesktopComposition::Api
{
public:
    HRESULT IsCompositionEnabled(BOOL* enabled) override
    {
        *enabled = on;
        return S_OK;
    }
    HRESULT EnableComposition(UINT action) override
    {
        actions.push_back(action);
        // Keeps the answer of IsCompositionEnabled in step with the last action, as the system
        // would.
        on = action == DesktopComposition::kEnable;
        return S_OK;
    }
    BOOL on = TRUE;
    std::vector<UINT> actions;
};
} // namespace

// Wine's DirectDraw has no overlay: the set-up fails as on a driver without one.
TEST_F(DesktopCopyTest, SetUpWithoutAnOverlaySwitchesCompositionOffAndFails)
{
    CompositionOn composition;
    DesktopComposition::SetApi(&composition);
    LogCapture log;

    const HRESULT hr = D3DApplicationTestAccess::InitRenderToDesktop(*app);
    // The object is local to this test, so its pointer is taken back before the checks and before
    // it goes out of scope.
    DesktopComposition::SetApi(nullptr);

    EXPECT_EQ(E_FAIL, hr);
    // Exactly one action: the failed set-up does not switch composition on again.
    EXPECT_EQ(std::vector<UINT>{DesktopComposition::kDisable}, composition.actions);
    EXPECT_FALSE(app->RendersToDesktop());
    ASSERT_NE(nullptr, D3DApplicationTestAccess::Wallpaper(*app));
    EXPECT_FALSE(D3DApplicationTestAccess::Wallpaper(*app)->IsActive());
    const std::string text = log.Take();
    EXPECT_EQ(0u, text.find("Initializing overlay desktop renderer.\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Bad overlay caps.\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Failed to initialize RenderToDesktop object: E_FAIL\n"))
        << text;
}

// Every surface the copy takes is given back: a reset, which fails while the program holds any
// default-pool surface, goes through between frames, and the frames go on into a new texture.
TEST_F(DesktopCopyTest, TheDeviceResetsBetweenCopiedFrames)
{
    SetUpCopy(true);
    ASSERT_EQ(S_OK, app->RenderFrame());
    app->PresentFrame();
    ASSERT_EQ(1, recorder.frames);

    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    ASSERT_EQ(D3D_OK, DeviceObjectRegistry::Instance()->ResetDevice(device, &pp));
    // The reset released the default-pool texture; the next RenderFrame has to make a new one.
    EXPECT_FALSE(D3DApplicationTestAccess::FrameTexture(*app)->HasTexture());

    // White differs from the first frame's colour, so a stale copy of that frame would fail the
    // luma check.
    app->frameColour = 0xFFFFFFFF;
    ASSERT_EQ(S_OK, app->RenderFrame());
    EXPECT_EQ(S_OK, D3DApplicationTestAccess::RenderToDesktop(*app));
    ASSERT_EQ(2, recorder.frames);
    EXPECT_NEAR(ExpectedLuma(0xFFFFFFFF), recorder.At(5, 5)[2], 1.0);
    EXPECT_TRUE(TargetIsFrameTexture());
}

// A frame texture the device cannot make: the frames fall back to the (hidden) window.
TEST_F(DesktopCopyTest, WithoutAFrameTextureTheFramesArePresentedAgain)
{
    SetUpCopy(false);
    // At 4 bytes a pixel, 1048576 x 1048576 pixels need 4 TiB, so the creation fails. The
    // replacement comes after SetUpCopy, which has to succeed first.
    D3DApplicationTestAccess::ReplaceFrameTexture(
        *app, new CManagedTexture(1u << 20, 1u << 20, D3DFMT_X8R8G8B8));
    LogCapture log;

    ASSERT_EQ(S_OK, app->RenderFrame());
    app->PresentFrame();

    EXPECT_EQ("Failed to set render target: E_OUTOFMEMORY\n", log.Take());
    EXPECT_FALSE(app->RendersToDesktop());
    EXPECT_EQ(0, recorder.frames);
}
