// Font: one bitmap font -- the glyph table, kerning and page texture read from a ".fnt"
// description -- and the solid screen rectangle behind the tuning display's panels.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The vertex colour of a colour: each channel clamped to 0..1 (NaN gives 0) and rounded to a
// byte, packed alpha, red, green, blue from the high byte down.
D3DCOLOR ToVertexColour(const D3DXCOLOR& colour);

struct FontGlyph
{
    // Added to this glyph's advance when the keyed character follows it.
    std::map<uint8_t, int32_t> kerning;
    bool present = false;
    // Top-left, top-right, bottom-right, bottom-left.
    D3DXVECTOR2 texCoords[4] = {};
    float width = 0.0f, height = 0.0f;       // pixels
    float texWidth = 0.0f, texHeight = 0.0f; // texture units
    float xOffset = 0.0f, yOffset = 0.0f;
    float advance = 0.0f;

    int32_t KerningWith(uint8_t next) const;
};

class Font
{
public:
    // As stored: the two characters are UTF-16 code units in every version.
    struct KerningRecord
    {
        uint16_t first;
        uint16_t second;
        int32_t amount;
    };
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kGlyphRecordSize = 32;
    static constexpr uint32_t kKerningRecordSize = 8;
    static constexpr unsigned kGlyphCount = 256;

    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Parses a description and makes its page texture on the state cache's device. A
    // description whose counts or sizes do not fit its data is rejected before anything
    // changes. The data is only read during the call.
    bool LoadFromMemory(const void* data, uint32_t size);
    bool LoadFromFile(const char* path);
    // An RT_RCDATA resource of the program's own module; names compare without case.
    bool LoadFromResource(const char* name);

    // Fills the rectangle at once, blended over the frame; needs no font. Does nothing while
    // the state cache has no device.
    static void DrawRect(int left, int top, int right, int bottom, const D3DXCOLOR& colour);

    int32_t GetLineHeight() const { return m_nLineHeight; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    // Null for a character the font lacks, and for every character before a description loaded.
    const FontGlyph* GetGlyph(uint8_t character) const;
    // The amount added to first's advance when second follows it; 0 without a record.
    int32_t GetKerning(uint8_t first, uint8_t second) const;
    const std::vector<KerningRecord>& GetKerningRecords() const { return m_KerningRecords; }
    bool HasGlyphTable() const { return m_Glyphs.size() == kGlyphCount; }

    // The description's 32-byte header, laid out as stored.
    struct Header;

private:
    // fault says why damaged data was not read; it stays empty for a failure of another kind.
    bool Load(const void* data, uint32_t size, std::string& fault);
    bool LoadNamed(const void* data, uint32_t size, const char* name);
    void ReadGlyphs(const Header& header, const uint8_t* records);
    void ReadKerning(const Header& header, const uint8_t* records);
    bool CreatePageTexture(const uint8_t* image, uint32_t size, std::string& fault);
    void ReleaseTexture();

    IDirect3DTexture9* m_pTexture = nullptr;
    std::vector<FontGlyph> m_Glyphs;
    std::vector<KerningRecord> m_KerningRecords;
    int32_t m_nLineHeight = 0;
};
