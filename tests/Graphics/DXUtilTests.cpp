// Tests of the DXUtil drawing functions on the back buffer, the texture byte counts, texture
// loading from the main storage and the projection of points to pixels.
#include "GraphicsTest.h"

#include "Graphics/DXUtil.h"
#include "Support/TempDirectory.h"
#include "Utils/FormatName.h"
#include "Utils/Storage.h"

#include <d3dx9.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
// Draws with the DXUtil functions and compares the pixels read back with values worked out by
// hand, then checks byte counts, loading and projection against known inputs. The first fixture
// makes small managed textures with known colours and reads the render target after the scene has
// ended. A second fixture puts a scratch directory in front of the main storage, so that loads
// find files written by the test. States are set through the cache where the drawing code is
// expected to restore them, and are then read from the device.
class DXUtilTest : public GraphicsTest
{
protected:
    // Releases the one texture the helpers remember. Each call of Texture overwrites that pointer,
    // so a test may make one texture this way.
    void TearDown() override
    {
        if (m_pTexture)
            m_pTexture->Release();
    }

    // A managed 8 x 8 texture of one colour.
    IDirect3DTexture9* SolidTexture(D3DCOLOR colour)
    {
        return Texture(8, [colour](int) { return colour; });
    }

    // A managed square texture whose columns take their colour from the function.
    template <class ColumnColour> IDirect3DTexture9* Texture(int size, ColumnColour column)
    {
        // A managed texture survives a device reset, which the rectangle test relies on when it
        // draws the same texture again afterwards.
        if (FAILED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &m_pTexture, nullptr)))
            return nullptr;
        D3DLOCKED_RECT locked;
        m_pTexture->LockRect(0, &locked, nullptr, 0);
        // Pitch is the length of a row in bytes and may be more than size x 4, so it is divided by
        // 4 to step in whole colours.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = column(x);
        m_pTexture->UnlockRect(0);
        return m_pTexture;
    }

    // Reads the current render target, so call it after EndScene.
    SurfacePixels Frame()
    {
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels;
    }

    // Compares the three colour channels one by one and ignores alpha. The tolerance of 2 allows
    // for rounding in the blend, where 0x7F and 0x80 are both fair results for a half.
    static bool Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) >
                tolerance)
                return false;
        return true;
    }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
};
} // namespace

TEST_F(DXUtilTest, TexturedQuadCoversExactlyItsPixelRectangle)
{
    IDirect3DTexture9* white = SolidTexture(0xFFFFFFFF);
    ASSERT_NE(nullptr, white);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // The rectangle's right and bottom edges are exclusive: it covers x 16 to 47 and y 16 to 39.
    // Factors one and zero replace the background completely.
    DXUtil::DrawTexturedQuad(device, RECT{16, 16, 48, 40}, white, 255, D3DBLEND_ONE, D3DBLEND_ZERO,
                             false, 0xFFFFFFFF);
    device->EndScene();

    const SurfacePixels frame = Frame();
    EXPECT_EQ(0xFFFFFFu, frame.RgbAt(16, 16));
    EXPECT_EQ(0xFFFFFFu, frame.RgbAt(47, 39));
    EXPECT_EQ(0u, frame.RgbAt(15, 16));
    EXPECT_EQ(0u, frame.RgbAt(16, 15));
    EXPECT_EQ(0u, frame.RgbAt(48, 20));
    EXPECT_EQ(0u, frame.RgbAt(20, 40));
}

TEST_F(DXUtilTest, TexturedQuadPutsEachTexelOnItsPixel)
{
    // With bilinear filtering any half-pixel misalignment mixes the two columns.
    IDirect3DTexture9* columns =
        Texture(2, [](int x) { return x == 0 ? D3DCOLOR(0xFF000000) : D3DCOLOR(0xFFFFFFFF); });
    ASSERT_NE(nullptr, columns);
    cache->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    cache->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The grey background differs from both columns, so a quad that missed these pixels would fail
    // too.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    device->BeginScene();
    // A texture of 2 x 2 on a rectangle of 2 x 2 gives one texel for each pixel, so exact
    // alignment shows pure black beside pure white.
    DXUtil::DrawTexturedQuad(device, RECT{8, 8, 10, 10}, columns, 255, D3DBLEND_ONE, D3DBLEND_ZERO,
                             false, 0xFFFFFFFF);
    device->EndScene();

    const SurfacePixels frame = Frame();
    EXPECT_TRUE(Near(frame.RgbAt(8, 9), 0x000000)) << std::hex << frame.RgbAt(8, 9);
    EXPECT_TRUE(Near(frame.RgbAt(9, 9), 0xFFFFFF)) << std::hex << frame.RgbAt(9, 9);
}

TEST_F(DXUtilTest, TexturedQuadBlendsByItsFactors)
{
    // Half alpha mixes white at 128/255 with the background at 127/255: red is 128 + 49.8, about
    // 178 or 0xB2. Modulate adds source x destination twice: at alpha 255 the red 0x40 gives 2 x
    // 64/255 x 100, about 50 or 0x32. At alpha 0 the grey half doubles back to the background
    // itself.
    const struct
    {
        const char* name;
        D3DBLEND source, destination;
        BYTE alpha;
        D3DCOLOR colour, expected;
    } cases[] = {
        // The colour does not reach an ordinary blend: the texture is taken as it is.
        {"opaque", D3DBLEND_ONE, D3DBLEND_ZERO, 255, 0xFF00FF00, 0xFFFFFF},
        {"half alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 128, 0xFFFFFFFF, 0xB2A599},
        // Twice source times destination: grey at alpha 0, the coloured texture at 255.
        {"modulate, alpha 0", D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0, 0xFFFFFFFF, 0x644B31},
        {"modulate, alpha 255", D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 255, 0xFF408000, 0x324B00},
    };
    IDirect3DTexture9* white = SolidTexture(0xFFFFFFFF);
    ASSERT_NE(nullptr, white);
    const D3DCOLOR background = 0xFF644B32; // 100, 75, 50
    for (const auto& c : cases)
    {
        // Each case starts from a fresh background, because these blends read what is already in
        // the target.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        device->BeginScene();
        DXUtil::DrawTexturedQuad(device, RECT{0, 0, 32, 32}, white, c.alpha, c.source,
                                 c.destination, true, c.colour);
        device->EndScene();
        const D3DCOLOR pixel = Frame().RgbAt(10, 10);
        EXPECT_TRUE(Near(pixel, c.expected)) << c.name << ": " << std::hex << pixel;
    }
}

TEST_F(DXUtilTest, TexturedQuadLeavesTheStatesAsItFoundThem)
{
    IDirect3DTexture9* white = SolidTexture(0xFFFFFFFF);
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Mirror is not the Direct3D default, so code that put back the default instead of the earlier
    // value would fail.
    cache->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->BeginScene();
    DXUtil::DrawTexturedQuad(device, RECT{0, 0, 8, 8}, white, 255, D3DBLEND_DESTCOLOR,
                             D3DBLEND_SRCCOLOR, true, 0xFFFFFFFF);
    device->EndScene();
    EXPECT_EQ(0u, cache->GetLevel());
    EXPECT_EQ(DWORD(D3DZB_TRUE), DeviceRenderState(D3DRS_ZENABLE));
    EXPECT_EQ(DWORD(FALSE), DeviceRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(0xFFFFFFFFu, DeviceRenderState(D3DRS_TEXTUREFACTOR));
    DWORD value = 0;
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(DWORD(D3DTADDRESS_MIRROR), value);
    // Stage 1 must end disabled, or it would go on changing the colour of later fixed-function
    // draws.
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), value);
}

TEST_F(DXUtilTest, RectBlendsTheTextureOverItsAreaAndSurvivesAReset)
{
    IDirect3DTexture9* red = SolidTexture(0x80FF0000);
    ASSERT_NE(nullptr, red);
    // The second round draws the same texture after a reset, so the rectangle's buffers must be
    // made or filled again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first draw" : "after a reset");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        // A pixel shader left set would replace the fixed-function texture stages.
        device->SetPixelShader(nullptr);
        DXUtil::DrwaRect(device, 40, 24, red);
        device->EndScene();
        const SurfacePixels frame = Frame();
        // Red at alpha 0x80 over blue gives 128 red and 255 x 127/255 = 127 blue.
        EXPECT_TRUE(Near(frame.RgbAt(0, 0), 0x80007F)) << std::hex << frame.RgbAt(0, 0);
        EXPECT_TRUE(Near(frame.RgbAt(39, 23), 0x80007F)) << std::hex << frame.RgbAt(39, 23);
        EXPECT_EQ(0x0000FFu, frame.RgbAt(40, 10));
        EXPECT_EQ(0x0000FFu, frame.RgbAt(10, 24));
        // Unlike the textured quad, this function leaves its states changed, so a caller must set
        // the culling it needs afterwards.
        EXPECT_EQ(DWORD(D3DCULL_NONE), cache->GetRenderState(D3DRS_CULLMODE)) << "states stay";

        // Direct3D refuses a reset while default-pool resources are alive, so success shows that
        // the rectangle's buffers were let go.
        ASSERT_EQ(D3D_OK, ResetDevice()) << "the rectangle's buffers outlived the release";
    }
}

TEST_F(DXUtilTest, RectWithoutADeviceDoesNothing)
{
    DXUtil::DrwaRect(nullptr, 10, 10, nullptr);
    SUCCEED();
}

TEST_F(DXUtilTest, TextureBytesFollowTheFormatTable)
{
    // DXT1 takes half a byte for each pixel: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 = 43688 for
    // the levels from 256 down to 4. DXT5 takes one byte for each pixel. A8 gives 0, so a zero
    // result does not mean that the texture is empty.
    const struct
    {
        UINT size, levels;
        D3DFORMAT format;
        unsigned expected;
    } cases[] = {
        // The 2 x 2 and 1 x 1 levels of a DXT1 chain count nothing.
        {256, 9, D3DFMT_DXT1, 43688},
        {64, 2, D3DFMT_DXT5, 64 * 64 + 32 * 32},
        {64, 1, D3DFMT_A8R8G8B8, 64 * 64 * 4},
        {32, 2, D3DFMT_R5G6B5, 32 * 32 * 2 + 16 * 16 * 2},
        {64, 1, D3DFMT_A8, 0},
    };
    for (const auto& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(S_OK, device->CreateTexture(c.size, c.size, c.levels, 0, c.format,
                                              D3DPOOL_MANAGED, &texture, nullptr))
            << FormatName(c.format);
        EXPECT_EQ(c.expected, DXUtil::GetTextureMemorySize(texture)) << FormatName(c.format);
        texture->Release();
    }
    EXPECT_EQ(0u, DXUtil::GetTextureMemorySize(nullptr));

    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(S_OK, device->CreateCubeTexture(16, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube,
                                              nullptr));
    // Six faces, each with levels of 1024 and 256 bytes, make 7680.
    EXPECT_EQ(6u * (16 * 16 * 4 + 8 * 8 * 4), DXUtil::GetCubeTextureMemorySize(cube));
    cube->Release();
}

namespace
{
// Image files written by D3DX into a scratch directory that the main storage asks first.
class TextureLoadTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_Storage.SetRootDirectory(m_Directory.Path());
        // The main storage is shared by the whole process and is given the address of a member, so
        // TearDown must take it out again before the fixture is destroyed.
        Storage::CMainStorage::GetInstance().AddStorage(&m_Storage, true);
    }
    void TearDown() override { Storage::CMainStorage::GetInstance().RemoveStorage(&m_Storage); }

    // Saves the texture as a PNG file of the scratch directory.
    bool SavePng(const std::string& name, IDirect3DTexture9* texture)
    {
        ID3DXBuffer* file = nullptr;
        if (FAILED(D3DXSaveTextureToFileInMemory(&file, D3DXIFF_PNG, texture, nullptr)))
            return false;
        // The length is passed explicitly because PNG data holds zero bytes, which would end a
        // plain C string early.
        m_Directory.Write(name, std::string(static_cast<const char*>(file->GetBufferPointer()),
                                            file->GetBufferSize()));
        file->Release();
        return true;
    }

    // D3DX cannot save cube maps under Wine: a DDS file of six faces of one 8 x 8 level,
    // A8R8G8B8, written by hand.
    void WriteCubeDds(const std::string& name)
    {
        const DWORD size = 8, faceBytes = size * size * 4;
        // The 32 words make 128 bytes: the 4-byte mark and a header of 124. Fields left at zero
        // include the mip count, so each face has its one level only.
        DWORD header[32] = {};
        header[0] = 0x20534444; // "DDS "
        header[1] = 124;
        header[2] = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
        header[3] = size;
        header[4] = size;
        header[19] = 32;   // pixel format size
        header[20] = 0x41; // RGB with alpha
        header[22] = 32;
        header[23] = 0x00FF0000;
        header[24] = 0x0000FF00;
        header[25] = 0x000000FF;
        header[26] = 0xFF000000;
        header[27] = 0x1000 | 0x8;   // texture, complex
        header[28] = 0x200 | 0xFC00; // cube map with all six faces
        std::string bytes(reinterpret_cast<const char*>(header), sizeof(header));
        // All six faces get the same bytes, 6 x 256 = 1536, which brings the file to 1664 bytes.
        bytes.append(6 * faceBytes, '\x7F');
        m_Directory.Write(name, bytes);
    }

    TempDirectory m_Directory;
    Storage::CDiskStorage m_Storage;
};

TEST_F(TextureLoadTest, LoadedTexturesAreCountedAndMissingOrBrokenFilesGiveNull)
{
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(S_OK, device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain,
                                          nullptr));
    // The result is kept until the source texture is released, because a failed assertion leaves
    // the test at once and would leak it.
    const bool saved = SavePng("plain.png", plain);
    plain->Release();
    ASSERT_TRUE(saved);
    WriteCubeDds("cube.dds");
    m_Directory.Write("broken.dds", "not an image");

    // The reference follows the live counters, while the copy on the next line keeps the values
    // from before the loads.
    VideoMemoryStatistics::VideoMemory& memory = videoMemory->GetVideoMemory();
    const VideoMemoryStatistics::VideoMemory before = memory;
    IDirect3DTexture9* loaded = DXUtil::LoadTexture("plain.png");
    ASSERT_NE(nullptr, loaded);
    D3DSURFACE_DESC desc;
    loaded->GetLevelDesc(0, &desc);
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(8u, desc.Height);
    // The size must be asked before Release, after which the texture may be gone.
    const unsigned plainBytes = DXUtil::GetTextureMemorySize(loaded);
    EXPECT_NE(0u, plainBytes);
    loaded->Release();

    IDirect3DCubeTexture9* loadedCube = DXUtil::LoadCubeTexture("cube.dds");
    ASSERT_NE(nullptr, loadedCube);
    const unsigned cubeBytes = DXUtil::GetCubeTextureMemorySize(loadedCube);
    loadedCube->Release();
    // Both textures are already released, yet their bytes are still counted: releasing a loaded
    // texture does not lower these totals.
    EXPECT_EQ(before.loadedTextures + plainBytes + cubeBytes, memory.loadedTextures);
    EXPECT_EQ(before.total + plainBytes + cubeBytes, memory.total);
    EXPECT_EQ(before.createdTextures, memory.createdTextures);

    // A second snapshot, so that the failed loads below are measured on their own.
    const VideoMemoryStatistics::VideoMemory counted = memory;
    EXPECT_EQ(nullptr, DXUtil::LoadTexture("missing.dds"));
    EXPECT_EQ(nullptr, DXUtil::LoadCubeTexture("missing.dds"));
    EXPECT_EQ(nullptr, DXUtil::LoadTexture("broken.dds"));
    EXPECT_EQ(nullptr, DXUtil::LoadCubeTexture("broken.dds"));
    EXPECT_EQ(counted.loadedTextures, memory.loadedTextures);
    EXPECT_EQ(counted.total, memory.total);
    // Missing and broken files leave no line in the log, so a caller learns of the failure only
    // from the null result.
    EXPECT_EQ("", NewLog());
}

TEST_F(DXUtilTest, WorldToScreenUsesTheViewportSizeWithoutItsOffset)
{
    D3DXMATRIX view, projection;
    D3DXMatrixTranslation(&view, 0, 0, 5); // the camera 5 units behind the origin
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    // WorldToScreen takes just the point, so both matrices and the viewport have to be set before
    // it is called.
    cache->SetTransform(D3DTS_VIEW, view);
    cache->SetTransform(D3DTS_PROJECTION, projection);
    // With a field of view of 90 degrees and square aspect, the second point has x / depth = 5 /
    // 10, so its x is (0.5 + 1) x 128 = 192 and its y is (1 - 0.5) x 128 = 64. The expected z is
    // not divided by the depth: 100/99 x (10 - 1) = 900/99, so it is no depth-buffer value between
    // 0 and 1. The third case shows the offset 16, 8 left out.
    const struct
    {
        D3DVIEWPORT9 viewport;
        D3DXVECTOR3 point, expected;
    } cases[] = {
        {{0, 0, 256, 256, 0, 1}, {0, 0, 5}, {128, 128, 900.0f / 99}},
        {{0, 0, 256, 256, 0, 1}, {5, 5, 5}, {192, 64, 900.0f / 99}},
        {{16, 8, 128, 64, 0, 1}, {-5, -5, 5}, {32, 48, 900.0f / 99}},
        // Behind the camera: mirrored, and the depth is negative.
        {{0, 0, 256, 256, 0, 1}, {2.5f, 2.5f, -10}, {64, 192, -600.0f / 99}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(S_OK, device->SetViewport(&c.viewport));
        const D3DXVECTOR3 screen = DXUtil::WorldToScreen(c.point);
        EXPECT_NEAR(c.expected.x, screen.x, 1e-3f) << c.point.x << " " << c.point.z;
        EXPECT_NEAR(c.expected.y, screen.y, 1e-3f) << c.point.y << " " << c.point.z;
        EXPECT_NEAR(c.expected.z, screen.z, 1e-3f) << c.point.z;
    }
}
} // namespace

// The city's rain atlas is a TGA file, a format the other loads do not cover: the texture the
// city's loader makes from the generator's file must hold the file's pixels, alpha included,
// the right way up.
TEST_F(TextureLoadTest, TheGeneratedTgaAtlasLoadsWithItsAlpha)
{
    // The literal joins the drive letter to this source file's path, as Wine shows the root of the
    // Unix file system as Z:. The cut below needs forward slashes in that path.
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/Graphics/")) + "build/city/RainParticle.tga";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path << " (tools/build generates it)";
    // The extra brackets round the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Uncompressed 32-bit BGRA; the descriptor's bit 5 says whether the rows run from the top.
    ASSERT_GT(bytes.size(), 18u);
    ASSERT_EQ(2, bytes[2]);
    ASSERT_EQ(32, bytes[16]);
    const bool fromTop = (bytes[17] & 0x20) != 0;
    // The size is stored low byte first, so the bytes 0x00 and 0x01 mean 256. The casts stop a
    // byte above 127 from turning negative and spoiling the result.
    const int width = static_cast<unsigned char>(bytes[12]) | static_cast<unsigned char>(bytes[13])
                                                                  << 8;
    const int height = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15])
                                                                   << 8;
    // A footer may follow the pixels.
    ASSERT_LE(18u + 4u * width * height, bytes.size() - static_cast<unsigned char>(bytes[0]));
    m_Directory.Write("RainParticle.tga", bytes);

    IDirect3DTexture9* texture = DXUtil::LoadTexture("RainParticle.tga");
    ASSERT_NE(nullptr, texture);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(static_cast<UINT>(width), desc.Width);
    EXPECT_EQ(static_cast<UINT>(height), desc.Height);
    // The comparison below reads each texel as one 32-bit colour, which fits this format only.
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format) << FormatName(desc.Format);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(S_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    int wrong = 0, seen = 0;
    // The pixels start after the 18-byte header and an optional identification field whose length
    // is in byte 0.
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(bytes.data()) + 18 +
                                  static_cast<unsigned char>(bytes[0]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Texture rows run from the top. For a file stored from the bottom, row 0 of the
            // texture is the last row of the file, height - 1.
            const int row = fromTop ? y : height - 1 - y;
            const unsigned char* p = pixels + 4 * (row * width + x);
            // The file stores blue, green, red, alpha, so the bytes are taken in reverse.
            const D3DCOLOR expected = D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
            const D3DCOLOR loaded = reinterpret_cast<const D3DCOLOR*>(
                static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
            // Mismatches are counted and checked once after the loop, so a bad load gives one
            // failure instead of one for each pixel.
            wrong += loaded != expected;
            // Counts the nearly opaque pixels the file itself holds. An entirely transparent atlas
            // would compare equal without showing that alpha is loaded.
            seen += (expected >> 24) > 200;
        }
    texture->UnlockRect(0);
    texture->Release();
    EXPECT_EQ(0, wrong);
    EXPECT_GT(seen, 0);
}
