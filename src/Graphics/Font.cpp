// The bitmap font: parsing ".fnt" descriptions (header, glyph and kerning records, the embedded
// page image), the page texture, and the solid rectangle drawn through the shared buffer pool.
#include "Graphics/Font.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DXUtil.h"
#include "Graphics/QuadBuffers.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/ImageHeader.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"
#include "Utils/Utils.h"

#include <cmath>
#include <cstring>

// Turns a packed font description into a glyph table indexed by one byte, kerning amounts held
// inside those glyphs, and a page texture. The loading methods all end in Load, which checks the
// header against the data size before it reads a record, then fills glyphs, kerning and texture in
// that order, because kerning is written into the fresh glyph table. DrawRect needs no loaded
// font: it fills four vertices from a buffer set shared by all fonts and draws them between a push
// and a pop of the device states.
struct Font::Header
{
    char magic[4];
    char version;
    uint8_t padding[3];
    uint32_t lineHeight;
    uint32_t pageWidth;
    uint32_t pageHeight;
    uint32_t imageSize;
    int32_t glyphCount;
    int32_t kerningCount;
};
// These structs are filled by copying raw bytes, so each must be exactly as long as the record
// size that the offsets are computed with.
static_assert(sizeof(Font::Header) == Font::kHeaderSize, "the header is 32 bytes");
static_assert(sizeof(Font::KerningRecord) == Font::kKerningRecordSize, "kerning records");

namespace
{
struct GlyphRecord
{
    // Only the first two bytes are read: byte 0 alone, or both as one little-endian UTF-16 unit
    // when the header's version is '1'.
    uint8_t character[4];
    int32_t xOffset, yOffset;
    int32_t x, y;
    int32_t width, height;
    int32_t advance;
};
static_assert(sizeof(GlyphRecord) == Font::kGlyphRecordSize, "glyph records are 32 bytes");

// The fields must follow kRectVertexFVF in order: a position already in screen space with its rhw,
// then the diffuse colour.
struct RectVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
const DWORD kRectVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
static_assert(sizeof(RectVertex) == 20, "the rectangle's vertices are 20 bytes");

// Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
BYTE ChannelByte(float channel)
{
    if (channel >= 1.0f)
        return 255;
    // Written as a negation so that NaN, which fails the comparison, also gives 0 instead of
    // reaching the cast.
    if (!(channel > 0.0f))
        return 0;
    return static_cast<BYTE>(channel * 255.0f + 0.5f);
}

// One byte of the system's ANSI code page. A code unit that the code page lacks would come out
// as the default character or a look-alike and overwrite that character's glyph or kerning, so
// it has no byte: the record is dropped.
bool ToAnsiByte(uint16_t codeUnit, uint8_t& byte)
{
    const wchar_t wide = static_cast<wchar_t>(codeUnit);
    char narrow = 0;
    BOOL usedDefault = FALSE;
    // UTF-8 takes neither the flag nor the default-character report.
    const bool utf8 = GetACP() == CP_UTF8;
    // Under UTF-8 a code unit from 0x80 up needs at least two bytes, which the one-byte output
    // cannot hold. The call then returns 0, and the record is dropped just as on other code pages.
    const int written = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1,
                                            &narrow, 1, nullptr, utf8 ? nullptr : &usedDefault);
    if (written != 1 || usedDefault)
        return false;
    byte = static_cast<uint8_t>(narrow);
    return true;
}

// Why the description cannot be read, or empty: the magic, counts that are not negative, a line
// height and page that fit a texture, and records and image that end within the data; a page
// size of 0 would turn every glyph position into an infinite texture coordinate.
std::string DescriptionFault(const Font::Header& header, uint32_t size)
{
    if (std::memcmp(header.magic, "fnt0", 4) != 0)
        return "it does not begin with \"fnt0\"";
    // This must come before the sum below: a glyph count of -1 would wrap there to minus 32 bytes
    // and cancel the header's size.
    if (header.glyphCount < 0 || header.kerningCount < 0)
        return FormatString("it counts %d glyphs and %d kerning pairs", header.glyphCount,
                            header.kerningCount);
    if (header.pageWidth == 0 || header.pageHeight == 0)
        return FormatString("its page is %u x %u pixels", header.pageWidth, header.pageHeight);
    // Taller than any page: read as a signed height it would turn negative, and the displays
    // multiply it by their line counts.
    if (header.lineHeight > ImageHeader::kMaxSide)
        return FormatString("its line height is %u pixels", header.lineHeight);
    // Summed in 64 bits so that large counts cannot wrap. Two glyphs, no kerning and a 100-byte
    // image end at 32 + 64 + 100 = 196; data beyond the end is accepted.
    const uint64_t end =
        uint64_t(Font::kHeaderSize) + uint64_t(header.glyphCount) * Font::kGlyphRecordSize +
        uint64_t(header.kerningCount) * Font::kKerningRecordSize + header.imageSize;
    if (end > size)
        return FormatString("its records and page image take %llu bytes, it holds %u",
                            static_cast<unsigned long long>(end), size);
    return std::string();
}

typedef CQuadBuffers::VertexBufferPtr VertexBufferPtr;
typedef CQuadBuffers::IndexBufferPtr IndexBufferPtr;

// Corners are numbered top left, top right, bottom left, bottom right. The triangles 0-1-2 and
// 1-3-2 share the diagonal 1-2 and both run clockwise on screen, so they face the same way.
const WORD kRectOrder[6] = {0, 1, 2, 1, 3, 2};

void GetRectBuffers(VertexBufferPtr& vertices, IndexBufferPtr& indices)
{
    // Built at the first call and then shared by every rectangle that is drawn, whichever font
    // asks.
    static CQuadBuffers buffers(sizeof(RectVertex), kRectVertexFVF, false, "Font::DrawRect",
                                kRectOrder);
    buffers.Get(vertices, indices);
}

bool Succeeded(HRESULT hr, const char* call)
{
    if (SUCCEEDED(hr))
        return true;
    g_Log.Print("Font::DrawRect: %s FAILED: %s\n", call, DXErrorName(hr));
    return false;
}

void DrawRectBuffers(IDirect3DDevice9* device, const VertexBufferPtr& vertices,
                     const IndexBufferPtr& indices)
{
    vertices->Update();
    indices->Update();
    // A pool that could not make its buffer has logged it; there is nothing to draw from.
    if (!vertices->GetDeviceBuffer() || !indices->GetDeviceBuffer())
        return;
    if (!Succeeded(device->SetStreamSource(0, vertices->GetDeviceBuffer(), vertices->GetOffset(),
                                           sizeof(RectVertex)),
                   "SetStreamSource") ||
        !Succeeded(device->SetIndices(indices->GetDeviceBuffer()), "SetIndices"))
        return;
    // Without a vertex shader the fixed-function pipeline reads the vertices by their FVF, and
    // XYZRHW positions skip the transforms.
    device->SetVertexShader(nullptr);
    device->SetFVF(kRectVertexFVF);
    for (DWORD stage = 0; stage <= 2; ++stage)
        device->SetTexture(stage, nullptr);
    // The draw call wants a start index, not a byte offset: an offset of 24 with 2-byte indices
    // starts at index 12. The vertex offset is already in SetStreamSource, so the base vertex
    // stays 0.
    Succeeded(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4,
                                           indices->GetOffset() / indices->GetElementSize(), 2),
              "DrawIndexedPrimitive");
}
} // namespace

// Packs the channels as ARGB, alpha in the top byte: opaque red at 0.5 gives 0xFF800000.
D3DCOLOR ToVertexColour(const D3DXCOLOR& colour)
{
    return (DWORD(ChannelByte(colour.a)) << 24) | (DWORD(ChannelByte(colour.r)) << 16) |
           (DWORD(ChannelByte(colour.g)) << 8) | DWORD(ChannelByte(colour.b));
}

// Uses find, not operator[], so asking about an unknown pair adds no entry; such a pair has a
// kerning of 0.
int32_t FontGlyph::KerningWith(uint8_t next) const
{
    const auto found = kerning.find(next);
    return found == kerning.end() ? 0 : found->second;
}

Font::~Font()
{
    ReleaseTexture();
}

void Font::ReleaseTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
    // Clearing the pointer lets the destructor and CreatePageTexture both call this without
    // releasing a texture twice.
    m_pTexture = nullptr;
}

// Null when there is no table, or when the character had no record or its record was dropped. The
// pointer leads into the table that the next successful header check replaces, so it must not be
// kept across a load.
const FontGlyph* Font::GetGlyph(uint8_t character) const
{
    if (!HasGlyphTable() || !m_Glyphs[character].present)
        return nullptr;
    return &m_Glyphs[character];
}

// Does not ask whether the first character has a glyph; an entry without kerning simply gives 0.
int32_t Font::GetKerning(uint8_t first, uint8_t second) const
{
    if (!HasGlyphTable())
        return 0;
    return m_Glyphs[first].KerningWith(second);
}

bool Font::LoadFromMemory(const void* data, uint32_t size)
{
    std::string fault;
    return Load(data, size, fault);
}

// Loads the data and logs, by the name it came under, why a damaged description was not read.
bool Font::LoadNamed(const void* data, uint32_t size, const char* name)
{
    std::string fault;
    if (Load(data, size, fault))
        return true;
    // An empty fault means the data was not to blame: there was none, or there is no device to
    // make the texture on.
    if (!fault.empty())
        g_Log.Error("the font \"%s\" cannot be read: %s.\n", name, fault.c_str());
    return false;
}

// A failure up to the header check leaves the previous font as it was. A later one, in
// CreatePageTexture, leaves the new glyphs and kerning in place without a texture.
bool Font::Load(const void* data, uint32_t size, std::string& fault)
{
    if (!data)
        return false;
    if (size < kHeaderSize)
    {
        fault = FormatString("it is %u bytes, shorter than its %u-byte header", size, kHeaderSize);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Header header;
    // Copied rather than cast, since the caller's bytes need not be aligned for the struct.
    std::memcpy(&header, bytes, sizeof(header));
    fault = DescriptionFault(header, size);
    if (!fault.empty())
        return false;

    m_nLineHeight = static_cast<int32_t>(header.lineHeight);
    const uint8_t* glyphs = bytes + kHeaderSize;
    // The sections lie back to back: with 3 glyphs the kerning starts at byte 32 + 96 = 128. The
    // 32-bit products cannot wrap, because DescriptionFault has already fitted them into a 32-bit
    // size.
    const uint8_t* kerning = glyphs + uint32_t(header.glyphCount) * kGlyphRecordSize;
    const uint8_t* image = kerning + uint32_t(header.kerningCount) * kKerningRecordSize;
    ReadGlyphs(header, glyphs);
    ReadKerning(header, kerning);
    return CreatePageTexture(image, header.imageSize, fault);
}

void Font::ReadGlyphs(const Header& header, const uint8_t* records)
{
    const bool utf16 = header.version == '1';
    const float toU = 1.0f / static_cast<float>(header.pageWidth);
    const float toV = 1.0f / static_cast<float>(header.pageHeight);
    // Starting from blank entries drops the glyphs and kerning of an earlier load, and gives
    // ReadKerning a full table to write into even when no glyph is present.
    m_Glyphs.assign(kGlyphCount, FontGlyph());
    for (int32_t i = 0; i < header.glyphCount; ++i)
    {
        GlyphRecord record;
        std::memcpy(&record, records + size_t(i) * kGlyphRecordSize, sizeof(record));
        uint8_t character = record.character[0];
        const uint16_t codeUnit = uint16_t(record.character[0] | (record.character[1] << 8));
        if (utf16 && !ToAnsiByte(codeUnit, character))
            continue;

        // If two records give the same character, the later one replaces all the values of the
        // earlier.
        FontGlyph& glyph = m_Glyphs[character];
        // Pixels become fractions of the page: x = 64 on a page 256 wide gives u = 0.25, and a
        // width of 16 puts the right edge at 0.3125.
        const float u = static_cast<float>(record.x) * toU;
        const float v = static_cast<float>(record.y) * toV;
        glyph.texWidth = static_cast<float>(record.width) * toU;
        glyph.texHeight = static_cast<float>(record.height) * toV;
        // The corners run clockwise from the top left, unlike the row order that DrawRect gives
        // its vertices.
        glyph.texCoords[0] = D3DXVECTOR2(u, v);
        glyph.texCoords[1] = D3DXVECTOR2(u + glyph.texWidth, v);
        glyph.texCoords[2] = D3DXVECTOR2(u + glyph.texWidth, v + glyph.texHeight);
        glyph.texCoords[3] = D3DXVECTOR2(u, v + glyph.texHeight);
        glyph.width = static_cast<float>(record.width);
        glyph.height = static_cast<float>(record.height);
        glyph.xOffset = static_cast<float>(record.xOffset);
        glyph.yOffset = static_cast<float>(record.yOffset);
        glyph.advance = static_cast<float>(record.advance);
        glyph.present = true;
    }
}

void Font::ReadKerning(const Header& header, const uint8_t* records)
{
    m_KerningRecords.resize(size_t(header.kerningCount));
    // With no records the vector may have a null data pointer, which memcpy must not be given.
    if (header.kerningCount > 0)
        std::memcpy(m_KerningRecords.data(), records,
                    m_KerningRecords.size() * sizeof(KerningRecord));
    for (const KerningRecord& record : m_KerningRecords)
    {
        // Both codes are converted whatever the header's version, and the pair is dropped if
        // either has no byte.
        uint8_t first = 0, second = 0;
        if (!ToAnsiByte(record.first, first) || !ToAnsiByte(record.second, second))
            continue;
        // A repeated pair keeps its last amount.
        m_Glyphs[first].kerning[second] = record.amount;
    }
}

bool Font::CreatePageTexture(const uint8_t* image, uint32_t size, std::string& fault)
{
    // The glyphs just read belong to the new page: an old texture must not stay with them.
    ReleaseTexture();
    DeviceStateCache* cache = DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache->GetDevice();
    if (!device)
        return false;
    if (size == 0)
    {
        fault = "it holds no page image";
        return false;
    }
    const std::string sizeFault = ImageHeader::SizeFault(image, size);
    if (!sizeFault.empty())
    {
        fault = "in its page image " + sizeFault;
        return false;
    }
    IDirect3DTexture9* texture = nullptr;
    // D3DX_DEFAULT takes the size from the image and may round it up to a power of two, stretching
    // the picture. The texture coordinates still fit, being fractions of the page. The managed
    // pool lets the texture survive a device reset.
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, image, size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
        D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, 0, nullptr, nullptr, &texture);
    if (FAILED(hr))
    {
        fault = FormatString("its page image cannot be read (%s)", DXErrorName(hr));
        return false;
    }
    m_pTexture = texture;
    VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(
        DXUtil::GetTextureMemorySize(texture));
    return true;
}

bool Font::LoadFromFile(const char* path)
{
    std::string data;
    // A larger file is refused because the cast below would cut its size short.
    if (!ReadWholeFile(path, data) || data.size() > UINT32_MAX)
        return false;
    return LoadNamed(data.data(), static_cast<uint32_t>(data.size()), path);
}

bool Font::LoadFromResource(const char* name)
{
    if (!name)
        return false;
    Storage::CResourceStorage resources;
    Storage::IStorageFile* file = resources.Open(name);
    if (!file)
        return false;
    const uint32_t size = file->GetSize();
    // Must run before Close, while the file's data is held. The font copies what it needs, so
    // nothing in it points into the file afterwards.
    const bool loaded = LoadNamed(file->GetData(static_cast<int32_t>(size)), size, name);
    resources.Close(file);
    return loaded;
}

// The right and bottom edges are exclusive: left 10 and right 20 fill the pixel columns 10 to 19.
void Font::DrawRect(int left, int top, int right, int bottom, const D3DXCOLOR& colour)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache->GetDevice();
    if (!device)
        return;
    VertexBufferPtr vertices;
    IndexBufferPtr indices;
    GetRectBuffers(vertices, indices);
    RectVertex* corners = reinterpret_cast<RectVertex*>(vertices->GetData(true));
    // Leaves before PushStates, so the pushes and pops stay paired.
    if (!corners)
        return;
    const D3DCOLOR packed = ToVertexColour(colour);
    const float l = float(left), t = float(top), r = float(right), b = float(bottom);
    corners[0] = {l, t, 0.0f, 1.0f, packed};
    corners[1] = {r, t, 0.0f, 1.0f, packed};
    corners[2] = {l, b, 0.0f, 1.0f, packed};
    corners[3] = {r, b, 0.0f, 1.0f, packed};

    cache->PushStates();
    DXUtil::SetScreenRectStates(cache, D3DTA_DIFFUSE, TRUE);
    // May give up early on a failed buffer or call, but it returns here either way, so the states
    // are always popped.
    DrawRectBuffers(device, vertices, indices);
    cache->PopStates();
}
