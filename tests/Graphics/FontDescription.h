// Builds ".fnt" font descriptions for the font tests: header, glyph and kerning records and a
// page image, by default an uncompressed A8R8G8B8 DDS whose texels the test chooses.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct GlyphSpec
{
    uint16_t character; // a byte value for version "0", a UTF-16 code unit for version "1"
    int32_t xOffset, yOffset;
    int32_t x, y;
    int32_t width, height;
    int32_t advance;
};

struct KerningSpec
{
    uint16_t first, second;
    int32_t amount;
};

// An A8R8G8B8 page, transparent white until texels are set.
struct PageImage
{
    uint32_t width, height;
    std::vector<uint32_t> texels;

    PageImage(uint32_t w, uint32_t h) : width(w), height(h), texels(w * h, 0x00FFFFFF) {}
    void Fill(int x, int y, int w, int h, uint32_t argb)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                texels[row * width + column] = argb;
    }

    std::string Dds() const
    {
        uint32_t header[32] = {};
        header[0] = 0x20534444; // "DDS "
        header[1] = 124;
        header[2] = 0x100F; // caps, height, width, pitch, pixel format
        header[3] = height;
        header[4] = width;
        header[5] = width * 4;
        header[19] = 32;         // pixel format size
        header[20] = 0x41;       // RGB with alpha
        header[22] = 32;         // bits a pixel
        header[23] = 0x00FF0000; // red
        header[24] = 0x0000FF00; // green
        header[25] = 0x000000FF; // blue
        header[26] = 0xFF000000; // alpha
        header[27] = 0x1000;     // texture
        std::string bytes(reinterpret_cast<const char*>(header), sizeof(header));
        bytes.append(reinterpret_cast<const char*>(texels.data()), texels.size() * 4);
        return bytes;
    }
};

struct FontDescription
{
    char version = '0';
    uint32_t lineHeight = 12;
    uint32_t pageWidth = 32, pageHeight = 32;
    std::vector<GlyphSpec> glyphs;
    std::vector<KerningSpec> kerning;
    std::string image = PageImage(32, 32).Dds();

    // Header field offsets, for tests that spoil a description.
    static constexpr size_t kImageSizeAt = 20, kGlyphCountAt = 24, kKerningCountAt = 28;

    std::string Bytes() const
    {
        std::string bytes = "fnt0";
        bytes += version;
        bytes += "\xCC\xCC\xCC";
        Put(bytes, lineHeight);
        Put(bytes, pageWidth);
        Put(bytes, pageHeight);
        Put(bytes, uint32_t(image.size()));
        Put(bytes, int32_t(glyphs.size()));
        Put(bytes, int32_t(kerning.size()));
        for (const GlyphSpec& g : glyphs)
        {
            // Junk in the padding: only the character's own bytes may count.
            Put(bytes, uint32_t(g.character) | (version == '1' ? 0xCDCD0000u : 0xCDCDCD00u));
            for (int32_t field : {g.xOffset, g.yOffset, g.x, g.y, g.width, g.height, g.advance})
                Put(bytes, field);
        }
        for (const KerningSpec& k : kerning)
        {
            Put(bytes, uint16_t(k.first));
            Put(bytes, uint16_t(k.second));
            Put(bytes, k.amount);
        }
        return bytes + image;
    }

    template <class T> static void Put(std::string& bytes, T value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    }
    template <class T> static void Patch(std::string& bytes, size_t at, T value)
    {
        std::memcpy(&bytes[at], &value, sizeof(value));
    }
};

// The tests' small font: solid cells for A and V with kerning (A, V) -2, a checkerboard C for
// telling point from linear filtering, and nothing else.
inline FontDescription SmallFont()
{
    PageImage page(32, 32);
    page.Fill(0, 0, 8, 10, 0xFFFFFFFF);
    page.Fill(8, 0, 6, 8, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            page.Fill(16 + x, y, 1, 1, ((x + y) % 2) ? 0xFFFFFFFF : 0x00FFFFFF);

    FontDescription font;
    font.glyphs = {
        {'A', 0, 1, 0, 0, 8, 10, 9},
        {'V', 1, 2, 8, 0, 6, 8, 7},
        {'C', 0, 0, 16, 0, 8, 8, 8},
    };
    font.kerning = {{'A', 'V', -2}};
    font.image = page.Dds();
    return font;
}
