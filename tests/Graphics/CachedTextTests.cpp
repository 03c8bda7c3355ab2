// Tests of the text batch: measuring with kerning and scale, queueing and alignment, the quads it
// builds, buffer growth, drawing into a render target (filters, states, a device reset) and the
// tuning display drawing through it.
#include "FontDescription.h"
#include "GraphicsTest.h"

#include "Graphics/CachedText.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <functional>

namespace
{
// Drives the text batch from queueing to pixels. AddText stores an item and returns its width,
// Draw turns the queued items into quads in pooled buffers and renders them, and Clear empties the
// batch for new text. Once built, a batch shows the same quads until it is cleared. Layout tests
// read the vertices from the buffer's memory copy, while rendering tests draw into a small
// offscreen target and read it back. Most numbers come from a small test font whose A advances 9,
// whose V advances 7 and whose AV pair kerns by -2.
const D3DXCOLOR kRed(1.0f, 0.0f, 0.0f, 1.0f);

class CachedTextTest : public GraphicsTest
{
protected:
    // A failed ASSERT in SetUp makes the test framework skip the test body, so the tests may rely
    // on a loaded font and a working target.
    void SetUp() override
    {
        GraphicsTest::SetUp();
        const std::string bytes = SmallFont().Bytes();
        ASSERT_TRUE(font.LoadFromMemory(bytes.data(), uint32_t(bytes.size())));
        ASSERT_EQ(S_OK, target.Create(device, false, 64, 32, D3DFMT_A8R8G8B8));
    }

    // The batch's quad as written: x, y of its four corners.
    std::vector<D3DXVECTOR2> Corners(const CachedText& text, int quad) const
    {
        // Passing false reads the memory copy without marking it as changed, so looking at the
        // corners does not cause an upload. The batch must have been drawn before, because it has
        // no vertex buffer until then.
        const CachedText::Vertex* vertices =
            reinterpret_cast<const CachedText::Vertex*>(text.GetVertexBuffer()->GetData(false));
        std::vector<D3DXVECTOR2> corners;
        // Each quad has four vertices, in the order top left, top right, bottom right, bottom
        // left.
        for (int i = 0; i < 4; ++i)
            corners.emplace_back(vertices[quad * 4 + i].x, vertices[quad * 4 + i].y);
        return corners;
    }

    // Renders the drawing into a cleared 64 x 32 target and reads it back.
    SurfacePixels Render(const std::function<void()>& draw)
    {
        SurfacePixels pixels;
        // Opaque black makes a pixel the drawing did not touch read back as 0 in its colour
        // channels.
        target.SetClearColor(D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(S_OK, target.BeginRender(true));
        EXPECT_EQ(S_OK, device->BeginScene());
        draw();
        device->EndScene();
        EXPECT_EQ(S_OK, target.EndRender());
        IDirect3DSurface9* surface = nullptr;
        // On failure the result is returned unfilled; callers check its width or its pixels before
        // relying on what it holds.
        if (FAILED(target.GetTexture()->GetSurfaceLevel(0, &surface)))
            return pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadPixels(device, surface, pixels));
        // GetSurfaceLevel added a reference. Keeping it would hold the render target alive and
        // make a later device reset fail.
        surface->Release();
        return pixels;
    }

    Font font;
    CRenderToTexture target;
};
} // namespace

TEST_F(CachedTextTest, MeasuresAdvancesWithKerningTimesScale)
{
    CachedText text(font);
    // A kerned pair adds its amount before scaling: AV is 9 - 2 + 7 = 14, or 35 at scale 2.5. VA
    // has no kerning and gives 16. Characters without a glyph, here the question mark and the
    // newline, add no width.
    const struct
    {
        const char* text;
        float scale;
        float width;
    } cases[] = {
        {"AV", 1.0f, 9 - 2 + 7}, {"AV", 2.5f, (9 - 2 + 7) * 2.5f},
        {"VA", 1.0f, 7 + 9},     {"A?V", 1.0f, 9 + 7}, // kerning looks at the very next byte only
        {"?\n?", 1.0f, 0},       {"", 1.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.width, text.GetTextWidth(c.text, c.scale)) << c.text << " " << c.scale;
    // A null text measures as zero, and so does text in a font that was never loaded.
    EXPECT_FLOAT_EQ(0.0f, text.GetTextWidth(nullptr, 1.0f));

    Font empty;
    CachedText unloaded(empty);
    EXPECT_FLOAT_EQ(0.0f, unloaded.GetTextWidth("AV", 1.0f));
}

TEST_F(CachedTextTest, AddTextSnapsToPixelCentresAndReturnsTheTruncatedWidth)
{
    CachedText text(font);
    EXPECT_EQ(9, text.AddText("AV?", 10.7f, -3.2f, kRed, 0.7f)); // 14 x 0.7 = 9.8
    // The width is cut towards zero, not rounded down: 14 x -0.7 = -9.8 gives -9.
    EXPECT_EQ(-9, text.AddText("AV", 3e9f, 0.0f, kRed, -0.7f));
    ASSERT_EQ(2u, text.GetItems().size());
    // A position is floored and then moved by half a pixel: 10.7 becomes 10.5, and -3.2 becomes -4
    // + 0.5 = -3.5. Cutting towards zero would give -2.5 for the second.
    EXPECT_FLOAT_EQ(10.5f, text.GetItems()[0].x);
    EXPECT_FLOAT_EQ(-3.5f, text.GetItems()[0].y);
    EXPECT_FLOAT_EQ(3e9f + 0.5f, text.GetItems()[1].x); // too large to floor through an int
    EXPECT_EQ(5, text.GetQueuedCharacters());           // characters without glyphs count
    EXPECT_FALSE(text.IsBuilt());
}

TEST_F(CachedTextTest, AlignmentMovesByTheTextSize)
{
    // "AV" is 14 pixels wide and the line 12 high; at scale 2, 28 by 24.
    const struct
    {
        float alignX, alignY;
        float x, y;
    } cases[] = {
        {0.0f, 0.0f, 100.5f, 50.5f},
        {1.0f, 0.0f, 72.5f, 50.5f},
        {0.0f, 1.0f, 100.5f, 26.5f},
        {0.5f, 0.5f, 86.5f, 38.5f},
    };
    for (const auto& c : cases)
    {
        CachedText text(font);
        text.AddTextAligned("AV", 100.0f, 50.0f, c.alignX, c.alignY, kRed, 2.0f);
        ASSERT_EQ(1u, text.GetItems().size());
        EXPECT_FLOAT_EQ(c.x, text.GetItems()[0].x) << c.alignX << "," << c.alignY;
        EXPECT_FLOAT_EQ(c.y, text.GetItems()[0].y) << c.alignX << "," << c.alignY;
    }
}

TEST_F(CachedTextTest, BuildsQuadsWithOffsetsKerningAndScale)
{
    CachedText text(font);
    text.AddText("A\nV", 10.0f, 20.0f, D3DXCOLOR(1.0f, 0.5f, 0.0f, 1.0f), 2.0f);
    text.AddText("VA", 0.0f, 0.0f, kRed, 1.0f);
    // Draw also builds the quads, so even the checks that only look at vertices need an open
    // scene.
    ASSERT_EQ(S_OK, device->BeginScene());
    text.Draw();
    device->EndScene();
    ASSERT_TRUE(text.IsBuilt());
    // Five characters are queued but the newline has no glyph, which leaves A, V, V and A as quads
    // 0 to 3.
    ASSERT_EQ(4, text.GetQuadCount());

    // A at the pen, V shifted left by the kerning after the skipped newline: 10.5 + (9 - 2 + 1)
    // x 2, and one y offset of 2 x 2 down.
    const std::vector<D3DXVECTOR2> a = {
        {10.5f, 22.5f}, {26.5f, 22.5f}, {26.5f, 42.5f}, {10.5f, 42.5f}};
    const std::vector<D3DXVECTOR2> v = {
        {26.5f, 24.5f}, {38.5f, 24.5f}, {38.5f, 40.5f}, {26.5f, 40.5f}};
    EXPECT_EQ(a, Corners(text, 0));
    EXPECT_EQ(v, Corners(text, 1));
    // The second item starts a pen of its own; V then A has no kerning.
    EXPECT_FLOAT_EQ(0.5f + 7.0f, Corners(text, 3)[0].x);

    const CachedText::Vertex* vertices =
        reinterpret_cast<const CachedText::Vertex*>(text.GetVertexBuffer()->GetData(false));
    // The green part 0.5 x 255 = 127.5 is rounded up to 0x80.
    EXPECT_EQ(0xFFFF8000u, vertices[0].colour);
    // The vertices are already in screen space: x and y are pixels, and z 0 with rhw 1 leaves them
    // without perspective.
    EXPECT_FLOAT_EQ(0.0f, vertices[0].z);
    EXPECT_FLOAT_EQ(1.0f, vertices[0].rhw);
    const FontGlyph* glyphV = font.GetGlyph('V');
    for (int i = 0; i < 4; ++i)
    {
        // The V is quad 1, so its vertices start at index 4. Its texture corners must follow the
        // same order as its positions, or the glyph would appear turned or mirrored.
        EXPECT_FLOAT_EQ(glyphV->texCoords[i].x, vertices[4 + i].u);
        EXPECT_FLOAT_EQ(glyphV->texCoords[i].y, vertices[4 + i].v);
    }
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}

TEST_F(CachedTextTest, BuffersGrowWithHeadroomAndStayForReuse)
{
    CachedText text(font);
    ASSERT_EQ(S_OK, device->BeginScene());
    text.Draw();
    EXPECT_EQ(nullptr, text.GetVertexBuffer()); // nothing queued: no buffers

    text.AddText("?", 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    // Capacity is the queued character count plus 1000. The question mark counts although it gives
    // no quad, so buffers exist while the quad count is 0.
    EXPECT_EQ(1001, text.GetCapacity());
    EXPECT_EQ(0, text.GetQuadCount());
    ASSERT_NE(nullptr, text.GetVertexBuffer());
    // A character takes four vertices of 28 bytes, 112 in all, and six 16-bit indices, 12 bytes.
    EXPECT_EQ(1001u * 112, text.GetVertexBuffer()->GetSize());
    EXPECT_EQ(1001u * 12, text.GetIndexBuffer()->GetSize());
    const WORD* indices = reinterpret_cast<const WORD*>(text.GetIndexBuffer()->GetData(false));
    const std::vector<WORD> quad1(indices + 6, indices + 12);
    // The index pattern is there for quad 1 although no quad was built: it depends on the
    // capacity, not on the text.
    EXPECT_EQ((std::vector<WORD>{4, 5, 6, 6, 7, 4}), quad1);

    text.Clear();
    text.AddText(std::string(1200, 'A'), 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    EXPECT_EQ(2200, text.GetCapacity());
    // Holding the pointer keeps the old buffer alive, so a replacement could not get the same
    // address and pass the comparison below by chance.
    const auto grown = text.GetVertexBuffer();

    text.Clear();
    text.AddText("AV", 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    EXPECT_EQ(grown, text.GetVertexBuffer());
    EXPECT_EQ(2, text.GetQuadCount());

    // 16-bit indices end at 16,384 characters; the rest of a longer batch is not shown.
    text.Clear();
    text.AddText(std::string(20000, 'A'), 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    EXPECT_EQ(CachedText::kMaxCharacters, text.GetCapacity());
    EXPECT_EQ(CachedText::kMaxCharacters, text.GetQuadCount());
    // The last quad starts at vertex 16,383 x 4 = 65,532. Its fifth index names its fourth vertex,
    // 65,535, the largest value 16 bits can hold.
    const WORD* last = reinterpret_cast<const WORD*>(text.GetIndexBuffer()->GetData(false)) +
                       (CachedText::kMaxCharacters - 1) * 6;
    EXPECT_EQ(65535, last[4]);
    const auto longest = text.GetVertexBuffer();
    text.Draw();
    text.Clear();
    text.AddText(std::string(20000, 'A'), 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    // A batch above the limit never fits its capacity, yet drawing it again must keep the buffer
    // instead of making a new one each time.
    EXPECT_EQ(longest, text.GetVertexBuffer());
    device->EndScene();
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}

TEST_F(CachedTextTest, DrawsBuiltQuadsUntilCleared)
{
    CachedText text(font);
    text.AddText("A", 0.0f, 0.0f, kRed, 1.0f);
    ASSERT_EQ(S_OK, device->BeginScene());
    text.Draw();
    text.AddText("AV", 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    // Text added after the build is queued, which makes 3 characters, but the drawn quads stay at
    // the first A until Clear.
    EXPECT_EQ(1, text.GetQuadCount());
    EXPECT_EQ(3, text.GetQueuedCharacters());
    text.Clear();
    EXPECT_EQ(0, text.GetQueuedCharacters());
    EXPECT_TRUE(text.GetItems().empty());
    text.AddText("AV", 0.0f, 0.0f, kRed, 1.0f);
    text.Draw();
    device->EndScene();
    EXPECT_EQ(2, text.GetQuadCount());
}

// The solid A and V cells land on exactly the pixels whose centres their quads cover, in the
// text's colour; everything else stays as cleared.
TEST_F(CachedTextTest, RendersGlyphPixelsWhereTheTextIsAndNoneElsewhere)
{
    CachedText text(font);
    text.AddText("AV", 3.2f, 4.9f, D3DXCOLOR(0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    const SurfacePixels pixels = Render([&] { text.Draw(); });
    ASSERT_EQ(64u, pixels.width);

    // A: x 3.5..11.5, y 5.5..15.5 -> pixels 4..11 and 6..15. V: x 3.5 + 9 - 2 + 1 = 11.5..17.5,
    // y 6.5..14.5 -> pixels 12..17 and 7..14.
    auto inside = [](UINT x, UINT y) {
        return (x >= 4 && x <= 11 && y >= 6 && y <= 15) ||
               (x >= 12 && x <= 17 && y >= 7 && y <= 14);
    };
    for (UINT y = 0; y < pixels.height; ++y)
        for (UINT x = 0; x < pixels.width; ++x)
        {
            // The alpha byte is left out of the comparison; the green channel inside a glyph may
            // fall a little short of full.
            const D3DCOLOR rgb = pixels.RgbAt(x, y);
            if (inside(x, y))
                EXPECT_GE((rgb >> 8) & 0xFF, 0xF0u) << x << "," << y;
            else
                EXPECT_EQ(0u, rgb) << x << "," << y;
        }
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}

TEST_F(CachedTextTest, ShippedFontDrawsInsideTheTextBox)
{
    Font shipped;
    ASSERT_TRUE(shipped.LoadFromResource("NEWFONT.FNT"));
    CachedText text(shipped);
    const int width = text.AddText("Glen", 6.0f, 4.0f, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    ASSERT_GT(width, 20);
    const SurfacePixels pixels = Render([&] { text.Draw(); });
    ASSERT_EQ(64u, pixels.width);

    const UINT right = 6 + UINT(width) + 2, bottom = 4 + UINT(shipped.GetLineHeight()) + 2;
    // The box must end inside the target, otherwise pixels drawn too far to the right could not be
    // seen.
    ASSERT_LT(right, pixels.width);
    int lit = 0;
    for (UINT y = 0; y < pixels.height; ++y)
        for (UINT x = 0; x < pixels.width; ++x)
        {
            if (pixels.RgbAt(x, y) == 0)
                continue;
            EXPECT_TRUE(x >= 6 && x <= right && y >= 4 && y <= bottom) << x << "," << y;
            lit += (pixels.RgbAt(x, y) & 0xFF) > 0x80;
        }
    // Without a minimum of bright pixels, a blank picture would pass the box check.
    EXPECT_GT(lit, 40);
}

TEST_F(CachedTextTest, PointFilteringKeepsTexelsSharpAndStatesComeBack)
{
    const DWORD magBefore = cache->GetSamplerState(0, D3DSAMP_MAGFILTER);
    const DWORD blendBefore = cache->GetRenderState(D3DRS_ALPHABLENDENABLE);
    const unsigned level = cache->GetLevel();
    // Draws one glyph at three times its size and counts the pixels that are neither nearly black
    // nor nearly white. Point filtering repeats whole texels and gives none; linear filtering
    // blends neighbours and gives many.
    auto intermediates = [&](bool linear)
    {
        CachedText text(font, linear);
        text.AddText("C", 0.0f, 0.0f, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f), 3.0f);
        const SurfacePixels pixels = Render([&] { text.Draw(); });
        int count = 0;
        for (UINT y = 1; y < 24; ++y)
            for (UINT x = 1; x < 24; ++x)
            {
                const DWORD grey = pixels.RgbAt(x, y) & 0xFF;
                count += grey > 0x10 && grey < 0xF0;
            }
        return count;
    };
    EXPECT_EQ(0, intermediates(false));
    EXPECT_GT(intermediates(true), 20);

    EXPECT_EQ(level, cache->GetLevel());
    EXPECT_EQ(magBefore, cache->GetSamplerState(0, D3DSAMP_MAGFILTER));
    DWORD deviceMag = 0;
    // The device is asked as well as the cache, since the two could disagree if a state were
    // restored in only one of them.
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &deviceMag);
    EXPECT_EQ(magBefore, deviceMag);
    EXPECT_EQ(blendBefore, DeviceRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(TRUE), DeviceRenderState(D3DRS_LIGHTING));
}

TEST_F(CachedTextTest, SurvivesADeviceReset)
{
    CachedText text(font);
    text.AddText("AV", 3.0f, 4.0f, kRed, 1.0f);
    const SurfacePixels before = Render([&] { text.Draw(); });

    ASSERT_EQ(D3D_OK, ResetDevice());
    EXPECT_FALSE(text.GetVertexBuffer()->IsUploaded());
    EXPECT_FALSE(text.GetIndexBuffer()->IsUploaded());

    // Nothing is queued again after the reset: the batch is still built, and Draw must upload the
    // buffers from their memory copies.
    const SurfacePixels after = Render([&] { text.Draw(); });
    EXPECT_TRUE(text.GetVertexBuffer()->IsUploaded());
    // Two failed reads would give equal, empty pictures, so the first must have pixels. The point
    // (5, 8) lies inside the A, which starts at x 3.5 and y 5.5.
    ASSERT_FALSE(before.pixels.empty());
    EXPECT_EQ(0xFF0000u, before.RgbAt(5, 8));
    EXPECT_TRUE(before.pixels == after.pixels);
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}

TEST_F(CachedTextTest, TuningDisplayQueuesItsHeaderAndPanelThroughTheBatch)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText("#A.B.c 1\nA.d 2\n"));
    tuning.GetValueRef("A.B.c");
    tuning.SelectNode({"A", "B", "c"}, 0);
    ASSERT_FALSE(tuning.GetCursorPath().empty());
    TuningDrawParams params;
    params.posX = 4.0f;
    params.posY = 26.0f; // the header stands two line heights (24) above
    params.enableBackground = true;
    params.backgroundColor = TextColor{0.0f, 0.0f, 1.0f, 1.0f};

    CachedText text(font);
    const SurfacePixels pixels = Render([&] { tuning.Draw(text, params); });
    ASSERT_EQ(1u, text.GetItems().size());
    const std::string& path = text.GetItems()[0].text;
    EXPECT_EQ(tuning.GetCursorPath(), path);
    EXPECT_FLOAT_EQ(4.5f, text.GetItems()[0].x);
    // The header lies at 26 - 24 = 2, which snaps to 2.5.
    EXPECT_FLOAT_EQ(2.5f, text.GetItems()[0].y);
    // The panel spans the header's line, from x0 to x0 plus the path's width.
    const UINT right = 4 + UINT(text.GetTextWidth(path.c_str(), 1.0f));
    ASSERT_GT(right, 5u);
    ASSERT_LT(right, pixels.width);
    // Probes on both sides of each panel edge. The panel covers x from 4 to right - 1 and y from 2
    // to 13, one line height of 12, so pixels 3, right, 1 and 14 must stay black.
    const struct
    {
        UINT x, y;
        D3DCOLOR rgb;
    } probes[] = {{3, 6, 0},     {4, 1, 0}, {4, 2, 0x0000FF}, {right - 1, 13, 0x0000FF},
                  {right, 6, 0}, {4, 14, 0}};
    for (const auto& probe : probes)
        EXPECT_EQ(probe.rgb, pixels.RgbAt(probe.x, probe.y)) << probe.x << "," << probe.y;
}
