// Tests of the bitmap font: parsing descriptions (and rejecting broken ones), the code-page
// mapping of UTF-16 characters, loading from files and resources, the shipped fonts, the vertex
// colour and the solid rectangle.
#include "FontDescription.h"
#include "GraphicsTest.h"

#include "Graphics/Font.h"
#include "Graphics/RenderToTexture.h"
#include "Support/TempDirectory.h"

#include <cmath>
#include <limits>

namespace
{
class FontTest : public GraphicsTest
{
protected:
    static bool Load(Font& font, const std::string& bytes)
    {
        return font.LoadFromMemory(bytes.data(), uint32_t(bytes.size()));
    }

    // What a font looks like when nothing was loaded. GetGlyph must cope with the absent table and
    // return null.
    static void ExpectEmpty(const Font& font)
    {
        EXPECT_FALSE(font.HasGlyphTable());
        EXPECT_EQ(nullptr, font.GetTexture());
        EXPECT_EQ(0, font.GetLineHeight());
        EXPECT_EQ(nullptr, font.GetGlyph('A'));
    }

    // Version "1" descriptions are mapped through the process's ANSI code page, so the expected
    // bytes depend on the machine's setting.
    static bool AnsiIs1252() { return GetACP() == 1252; }
};
} // namespace

TEST_F(FontTest, ReadsGlyphsKerningAndPageTexture)
{
    // The counter covers textures loaded earlier too, so the test checks the growth rather than
    // the total.
    const uint32_t loadedBefore = videoMemory->GetVideoMemory().loadedTextures;
    Font font;
    ASSERT_TRUE(Load(font, SmallFont().Bytes()));

    EXPECT_EQ(12, font.GetLineHeight());
    const FontGlyph* v = font.GetGlyph('V');
    ASSERT_NE(nullptr, v);
    EXPECT_FLOAT_EQ(6.0f, v->width);
    EXPECT_FLOAT_EQ(8.0f, v->height);
    EXPECT_FLOAT_EQ(6.0f / 32, v->texWidth);
    EXPECT_FLOAT_EQ(8.0f / 32, v->texHeight);
    EXPECT_FLOAT_EQ(1.0f, v->xOffset);
    EXPECT_FLOAT_EQ(2.0f, v->yOffset);
    EXPECT_FLOAT_EQ(7.0f, v->advance);
    // Clockwise from the top left. V's cell starts at x 8 and is 6 x 8 on a 32 x 32 page: left
    // 8/32 = 0.25, right (8+6)/32 = 0.4375, bottom 8/32 = 0.25. No half-texel shift is included.
    const float corners[4][2] = {{0.25f, 0.0f}, {0.4375f, 0.0f}, {0.4375f, 0.25f}, {0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(corners[i][0], v->texCoords[i].x) << "corner " << i;
        EXPECT_FLOAT_EQ(corners[i][1], v->texCoords[i].y) << "corner " << i;
    }
    EXPECT_EQ(nullptr, font.GetGlyph('B'));
    EXPECT_EQ(nullptr, font.GetGlyph(0));
    EXPECT_EQ(-2, font.GetKerning('A', 'V'));
    // Pairs are ordered: (A, V) says nothing about (V, A).
    EXPECT_EQ(0, font.GetKerning('V', 'A'));

    ASSERT_NE(nullptr, font.GetTexture());
    D3DSURFACE_DESC desc;
    ASSERT_EQ(S_OK, font.GetTexture()->GetLevelDesc(0, &desc));
    EXPECT_EQ(32u, desc.Width);
    // Managed textures survive a device reset, so the font need not be loaded again after one.
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(1u, font.GetTexture()->GetLevelCount());
    // With a single level at four bytes a texel, the page adds 32 * 32 * 4 = 4096 bytes.
    EXPECT_EQ(loadedBefore + 32 * 32 * 4, videoMemory->GetVideoMemory().loadedTextures);
}

TEST_F(FontTest, LaterKerningRecordWinsAndNeedsNoGlyphForTheFirstCharacter)
{
    FontDescription description = SmallFont();
    description.kerning = {{'A', 'V', -2}, {'A', 'V', 3}, {'x', 'A', -1}};
    Font font;
    ASSERT_TRUE(Load(font, description.Bytes()));
    EXPECT_EQ(3, font.GetKerning('A', 'V'));
    EXPECT_EQ(nullptr, font.GetGlyph('x'));
    EXPECT_EQ(-1, font.GetKerning('x', 'A'));
    // The overridden (A, V) record stays in the list; the later one wins at lookup.
    EXPECT_EQ(3u, font.GetKerningRecords().size());
}

TEST_F(FontTest, RejectsBrokenDescriptionsAndStaysEmpty)
{
    const std::string good = SmallFont().Bytes();
    // These must match the records in SmallFont, or the "one too many" counts below test something
    // else.
    const size_t glyphs = 3, kerning = 1;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Flipping bit 0x20 in each byte of "fnt0" in turn, such as 'f' to 'F', shows that all four
    // are compared, and with regard to case.
    for (size_t at = 0; at < 4; ++at)
    {
        std::string bytes = good;
        bytes[at] ^= 0x20;
        cases.push_back({"magic byte changed", bytes});
    }
    // One byte short of the header: 4 of magic, 1 of version, 3 of padding and six 4-byte fields
    // make 32.
    cases.push_back({"31 bytes", good.substr(0, 31)});
    // The good description takes 32 + 3*32 + 1*8 + 4224 = 4360 bytes, so one more glyph or kerning
    // record already runs past the end. The largest glyph count needs arithmetic wider than 32
    // bits: 2147483647 * 32 plus the header wraps to 0, which would leave a total of 4232 that
    // seems to fit. An image size of -1 reads as 4294967295 when unsigned.
    const std::pair<size_t, int32_t> counts[] = {
        {FontDescription::kGlyphCountAt, -1},
        {FontDescription::kKerningCountAt, -1},
        {FontDescription::kGlyphCountAt, int32_t(glyphs + 1)},
        {FontDescription::kKerningCountAt, int32_t(kerning + 1)},
        {FontDescription::kGlyphCountAt, std::numeric_limits<int32_t>::max()},
        {FontDescription::kImageSizeAt, -1},
    };
    for (const auto& count : counts)
    {
        std::string bytes = good;
        FontDescription::Patch(bytes, count.first, count.second);
        cases.push_back({"count or size beyond the data", bytes});
    }
    FontDescription noPage = SmallFont();
    // Texture coordinates are divided by the page size, so zero has to be refused before any glyph
    // is built.
    noPage.pageWidth = 0;
    cases.push_back({"page width 0", noPage.Bytes()});
    FontDescription tall = SmallFont();
    // 2147483648 is one more than a signed 32-bit line height can hold.
    tall.lineHeight = 0x80000000u;
    cases.push_back({"line height beyond any page", tall.Bytes()});
    cases.push_back({"image cut short", good.substr(0, good.size() - 1)});

    // A fresh font for each case, so anything a half-finished parse left behind shows in
    // ExpectEmpty.
    for (const Case& c : cases)
    {
        Font font;
        EXPECT_FALSE(Load(font, c.bytes)) << c.what;
        ExpectEmpty(font);
    }
    Font font;
    // The size claims 100 bytes, so the null pointer itself has to be checked before the header is
    // read.
    EXPECT_FALSE(font.LoadFromMemory(nullptr, 100));
    ExpectEmpty(font);
}

TEST_F(FontTest, UnreadablePageKeepsTheGlyphsWithoutTexture)
{
    FontDescription description = SmallFont();
    // The description stays consistent, since Bytes() writes the new image size of 12. Parsing
    // therefore succeeds and just the decoding of the page fails.
    description.image = "not an image";
    Font font;
    EXPECT_FALSE(Load(font, description.Bytes()));
    // A false result does not mean an empty font: here the glyph table is filled and the texture
    // is missing.
    EXPECT_NE(nullptr, font.GetGlyph('A'));
    EXPECT_EQ(nullptr, font.GetTexture());
}

TEST_F(FontTest, ALaterLoadReplacesTheGlyphTable)
{
    Font font;
    ASSERT_TRUE(Load(font, SmallFont().Bytes()));
    FontDescription other = SmallFont();
    other.glyphs = {{'Z', 0, 0, 0, 0, 4, 4, 5}};
    other.kerning.clear();
    ASSERT_TRUE(Load(font, other.Bytes()));
    // The second load starts a new table; merging into the old one would leave A and its kerning
    // behind.
    EXPECT_EQ(nullptr, font.GetGlyph('A'));
    EXPECT_NE(nullptr, font.GetGlyph('Z'));
    EXPECT_EQ(0, font.GetKerning('A', 'V'));
}

TEST_F(FontTest, Version1MapsCodeUnitsThroughTheAnsiCodePage)
{
    // Under code page 1251, for one, the euro sign is byte 0x88 and the Cyrillic A has a byte of
    // its own, so the expectations below would not hold.
    if (!AnsiIs1252())
        GTEST_SKIP() << "needs code page 1252, the tests' fixed locale";
    FontDescription description = SmallFont();
    description.version = '1';
    description.glyphs = {
        {0x0041, 0, 0, 0, 0, 8, 10, 9},  // A
        {0x00C4, 0, 0, 8, 0, 6, 8, 7},   // A with diaeresis: byte 0xC4
        {0x20AC, 0, 0, 16, 0, 8, 8, 11}, // euro sign: byte 0x80
        {0x0410, 0, 0, 16, 0, 8, 8, 12}, // Cyrillic A: no byte in 1252
        {0x0100, 0, 0, 16, 0, 8, 8, 13}, // A with macron: not the look-alike A
    };
    // The first pair maps on both sides; the second has no byte for its first character, the third
    // none for its second. Both of those records must be dropped.
    description.kerning = {{0x0041, 0x00C4, -1}, {0x0410, 0x0041, -3}, {0x0041, 0x0100, -4}};
    Font font;
    ASSERT_TRUE(Load(font, description.Bytes()));

    ASSERT_NE(nullptr, font.GetGlyph('A'));
    // The advances tell the records apart. A 13 here would mean that A with macron had been mapped
    // to its look-alike and had overwritten A.
    EXPECT_FLOAT_EQ(9.0f, font.GetGlyph('A')->advance);
    ASSERT_NE(nullptr, font.GetGlyph(0xC4));
    EXPECT_FLOAT_EQ(7.0f, font.GetGlyph(0xC4)->advance);
    ASSERT_NE(nullptr, font.GetGlyph(0x80));
    EXPECT_FLOAT_EQ(11.0f, font.GetGlyph(0x80)->advance);
    // Windows substitutes '?' for characters a code page lacks. A record that cannot be mapped
    // must be skipped, not stored under that substitute.
    EXPECT_EQ(nullptr, font.GetGlyph('?'));
    EXPECT_EQ(-1, font.GetKerning('A', 0xC4));
    EXPECT_EQ(0, font.GetKerning('?', 'A'));
    EXPECT_EQ(0, font.GetKerning('A', '?'));
    // A look-alike mapping of the third kerning record would give -4 here.
    EXPECT_EQ(0, font.GetKerning('A', 'A'));
}

TEST_F(FontTest, Version0IndexesByTheCharacterByte)
{
    FontDescription description = SmallFont();
    // Both values are above 0x7F; as signed chars they would be the indices -60 and -1. Bytes()
    // also fills the upper three bytes of the field with 0xCD, so the loader has to use the low
    // byte alone.
    description.glyphs = {{0xC4, 0, 0, 0, 0, 8, 10, 9}, {0xFF, 0, 0, 8, 0, 6, 8, 7}};
    Font font;
    ASSERT_TRUE(Load(font, description.Bytes()));
    EXPECT_NE(nullptr, font.GetGlyph(0xC4));
    EXPECT_NE(nullptr, font.GetGlyph(0xFF));
    EXPECT_EQ(nullptr, font.GetGlyph('A'));
}

TEST_F(FontTest, LoadsFromAFileAndFailsWithoutOne)
{
    TempDirectory directory;
    const std::string path = directory.Write("test.fnt", SmallFont().Bytes());
    Font font;
    EXPECT_TRUE(font.LoadFromFile(path.c_str()));
    EXPECT_NE(nullptr, font.GetGlyph('V'));

    Font missing;
    EXPECT_FALSE(missing.LoadFromFile((directory.Path() + "\\missing.fnt").c_str()));
    ExpectEmpty(missing);
}

TEST_F(FontTest, ADamagedFileIsLoggedByItsNameAndAMissingOneIsNot)
{
    const std::string good = SmallFont().Bytes();
    std::string beyond = good;
    // 1000 kerning records take 8000 bytes, so the description claims 12352 bytes while the file
    // has 4360.
    FontDescription::Patch(beyond, FontDescription::kKerningCountAt, 1000);
    FontDescription hugePage = SmallFont();
    // A PNG whose header states a page far beyond any texture, and no pixels.
    hugePage.image = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\xFF\xFF\0\0\xFF\xFF", 24);
    // The cases fail at successive stages: header length, magic, record sizes, page image. For
    // "beyond.fnt" the expected text stops before the figures.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"short.fnt", good.substr(0, 20), "it is 20 bytes, shorter than its 32-byte header.\n"},
        {"magic.fnt", "fnt1" + good.substr(4), "it does not begin with \"fnt0\".\n"},
        {"beyond.fnt", beyond, "its records and page image take "},
        {"page.fnt", hugePage.Bytes(),
         "in its page image the PNG header states 65535 x 65535 pixels, more than a texture can "
         "hold.\n"},
    };
    TempDirectory directory;
    for (const auto& c : cases)
    {
        const std::string path = directory.Write(c.name, c.bytes);
        Font font;
        EXPECT_FALSE(font.LoadFromFile(path.c_str())) << c.name;
        // ExpectEmpty would be too strict here, as a font whose page alone is unreadable keeps its
        // glyphs.
        EXPECT_EQ(nullptr, font.GetTexture());
        const std::string log = NewLog();
        EXPECT_NE(std::string::npos,
                  log.find("Error: the font \"" + path + "\" cannot be read: " + c.fault))
            << log;
    }
    // Taken after the loop, so the messages of the damaged files are not counted against the
    // missing one.
    const size_t logged = NewLog().size();
    Font missing;
    EXPECT_FALSE(missing.LoadFromFile((directory.Path() + "\\missing.fnt").c_str()));
    EXPECT_EQ(logged, NewLog().size());
}

TEST_F(FontTest, MissingResourceFails)
{
    Font font;
    EXPECT_FALSE(font.LoadFromResource("NOFONT.FNT"));
    ExpectEmpty(font);
}

// The shipped fonts: every printable character of their code page, cells on the page, the
// overlay's line height, and kerning where the letters ask for it.
TEST_F(FontTest, ShippedFontsCoverTheirCodePages)
{
    struct Shipped
    {
        const char* resource;
        UINT codePage;
    };
    // Resource names compare without regard to case.
    const Shipped fonts[] = {{"NEWFONT.FNT", 1252}, {"rusfont.fnt", 1251}};
    for (const Shipped& shipped : fonts)
    {
        SCOPED_TRACE(shipped.resource);
        Font font;
        ASSERT_TRUE(font.LoadFromResource(shipped.resource));
        EXPECT_GE(font.GetLineHeight(), 15);
        EXPECT_LE(font.GetLineHeight(), 20);
        ASSERT_NE(nullptr, font.GetTexture());
        D3DSURFACE_DESC desc;
        ASSERT_EQ(S_OK, font.GetTexture()->GetLevelDesc(0, &desc));
        EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);

        for (int byte = 0; byte < 256; ++byte)
        {
            const char narrow = char(byte);
            wchar_t wide = 0;
            // Windows maps some undefined bytes to control codes instead of failing, such as 0x81
            // in 1252 to U+0081, so U+0080 to U+009F are ruled out as well. The range is tested on
            // the converted character, not the byte: 0x80 in 1252 is the euro sign and counts as
            // printable. The conversion comes first because it sets wide.
            const bool printable = byte >= 0x20 && byte != 0x7F &&
                                   MultiByteToWideChar(shipped.codePage, MB_ERR_INVALID_CHARS,
                                                       &narrow, 1, &wide, 1) == 1 &&
                                   !(wide >= 0x80 && wide < 0xA0);
            const FontGlyph* glyph = font.GetGlyph(uint8_t(byte));
            // Checks both directions: a printable byte without a glyph fails, and so does a glyph
            // for a byte that is not printable. EXPECT does not stop the test, hence the null
            // check that follows.
            EXPECT_EQ(printable, glyph != nullptr) << "byte " << byte;
            if (!glyph)
                continue;
            // This includes the space, which must move the pen although it shows nothing.
            EXPECT_GT(glyph->advance, 0.0f) << "byte " << byte;
            EXPECT_LE(glyph->height, float(font.GetLineHeight() + 2)) << "byte " << byte;
            for (const D3DXVECTOR2& corner : glyph->texCoords)
            {
                EXPECT_TRUE(corner.x >= 0.0f && corner.x <= 1.0f) << "byte " << byte;
                EXPECT_TRUE(corner.y >= 0.0f && corner.y <= 1.0f) << "byte " << byte;
            }
        }
        // Negative kerning draws a pair together; two upright stems such as H and H need none.
        EXPECT_LT(font.GetKerning('T', 'o'), 0);
        EXPECT_LT(font.GetKerning('A', 'V'), 0);
        EXPECT_EQ(0, font.GetKerning('H', 'H'));
    }
}

TEST(FontColourTest, ClampsRoundsAndPacksChannels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Channels are scaled by 255, rounded to nearest and packed as ARGB. 0.5 gives 127.5 and so
    // 0x80, and 0.25 gives 63.75 and so 0x40, where cutting off would give 0x7F and 0x3F. Near the
    // ends, 0.002 gives 0.51 and so 1, and 0.998 gives 254.49 and so 0xFE. Values out of range are
    // clamped, and NaN, which fails ordinary comparisons, must come out as 0.
    const struct
    {
        D3DXCOLOR colour;
        D3DCOLOR expected;
    } cases[] = {
        {D3DXCOLOR(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF8000},
        {D3DXCOLOR(0.25f, 0.2f, 0.998f, 0.5f), 0x804033FE},
        {D3DXCOLOR(2.0f, -1.0f, nan, 0.0f), 0x00FF0000},
        {D3DXCOLOR(0.001f, 0.002f, 0.999f, 1e9f), 0xFF0001FF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ToVertexColour(c.colour))
            << c.colour.r << " " << c.colour.g << " " << c.colour.b << " " << c.colour.a;
}

TEST_F(FontTest, DrawRectFillsTheRectangleAndRestoresStates)
{
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, false, 64, 64, D3DFMT_A8R8G8B8));
    // Depth testing is switched on first, so that a DrawRect that turned it off without restoring
    // it would be noticed.
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const unsigned level = cache->GetLevel();
    ASSERT_EQ(S_OK, target.BeginRender(true));
    ASSERT_EQ(S_OK, device->BeginScene());
    // The arguments are edges, not a size: left 10, top 20, right 30, bottom 25, which covers 20 x
    // 5 pixels.
    Font::DrawRect(10, 20, 30, 25, D3DXCOLOR(0.0f, 1.0f, 0.0f, 1.0f));
    device->EndScene();
    ASSERT_EQ(S_OK, target.EndRender());
    EXPECT_EQ(level, cache->GetLevel());
    // The cache and the device are asked separately: a cache that restored its own record but not
    // the device would pass the first check and fail the second.
    EXPECT_EQ(DWORD(D3DZB_TRUE), cache->GetRenderState(D3DRS_ZENABLE));
    EXPECT_EQ(DWORD(D3DZB_TRUE), DeviceRenderState(D3DRS_ZENABLE));
    EXPECT_EQ(DWORD(FALSE), DeviceRenderState(D3DRS_ALPHABLENDENABLE));

    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(S_OK, target.GetTexture()->GetSurfaceLevel(0, &surface));
    SurfacePixels pixels;
    ASSERT_EQ(S_OK, TestDevice::ReadPixels(device, surface, pixels));
    // GetSurfaceLevel added a reference. The pixels have been copied out by now, so it can be
    // given back.
    surface->Release();
    for (UINT y = 0; y < pixels.height; ++y)
        for (UINT x = 0; x < pixels.width; ++x)
        {
            // Right and bottom edges are exclusive: columns 10 to 29 and rows 20 to 24 are green.
            // Checking the whole target catches a shift of one pixel on any side.
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 25;
            EXPECT_EQ(inside ? 0x00FF00u : 0u, pixels.RgbAt(x, y)) << x << "," << y;
        }
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}
