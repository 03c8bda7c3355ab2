// The text batch: measuring and queueing texts, building their quads into pooled buffers, and
// drawing them with one indexed call under the font's page texture.
#include "Graphics/CachedText.h"

#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Two layouts depend on these 28 bytes: kVertexFVF (16 bytes of position, 4 of colour, 8 of
// texture coordinates) and the stride DrawQuads passes to SetStreamSource. A member added without
// changing the FVF would shift every vertex after the first.
static_assert(sizeof(CachedText::Vertex) == 28, "the text quads' vertices are 28 bytes");

namespace
{
// 2^31 is exact as a float while INT_MAX is not, so comparing against this value with >= excludes
// precisely the floats that no longer fit an int.
const float kInt32Limit = 2147483648.0f;

// The pixel centre of a coordinate; one too large for a 32-bit integer is only shifted.
float SnapToPixelCentre(float value)
{
    // Floor rather than truncation keeps negative positions consistent: 10.7 becomes 10.5 and -0.2
    // becomes -0.5. A NaN fails the comparison and takes the other return.
    if (value >= -kInt32Limit && value < kInt32Limit)
        return std::floor(value) + 0.5f;
    return value + 0.5f;
}

// Toward zero, with widths beyond the 32-bit range held at its ends.
int TruncateWidth(float width)
{
    // Casting a NaN or an out-of-range float to int is undefined in C++, so those cases are
    // answered before the cast.
    if (std::isnan(width))
        return 0;
    if (width >= kInt32Limit)
        return INT_MAX;
    if (width <= -kInt32Limit)
        return INT_MIN;
    return static_cast<int>(width);
}

D3DXCOLOR ToColour(const TextColor& color)
{
    return D3DXCOLOR(color.r, color.g, color.b, color.a);
}

void WriteQuad(CachedText::Vertex* corners, float x0, float y0, const FontGlyph& glyph, float scale,
               D3DCOLOR colour)
{
    // The corners run top-left, top-right, bottom-right, bottom-left. The index pattern in
    // CreateBuffers relies on this order, and glyph.texCoords is read in the same one.
    const float x1 = x0 + glyph.width * scale;
    const float y1 = y0 + glyph.height * scale;
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i)
        corners[i] = {xs[i], ys[i], 0.0f, 1.0f, colour, glyph.texCoords[i].x, glyph.texCoords[i].y};
}

bool Succeeded(HRESULT hr, const char* call)
{
    if (SUCCEEDED(hr))
        return true;
    g_Log.Print("CachedText::Draw: %s FAILED: %s\n", call, DXErrorName(hr));
    return false;
}
} // namespace

CachedText::CachedText(const Font& font, bool linearFiltering)
    : m_Font(font), m_bLinearFiltering(linearFiltering)
{
}

// Adds up each glyph's advance and its kerning with the byte that follows. With advances 10 and 8,
// kerning -1 and scale 2, the width is (10 - 1) * 2 + 8 * 2 = 34. Bytes without a glyph add
// nothing.
float CachedText::Measure(const char* text, size_t length, float scale) const
{
    float width = 0.0f;
    for (size_t i = 0; i < length; ++i)
    {
        // char may be signed, so the cast keeps bytes above 127 from turning into negative
        // character codes.
        const FontGlyph* glyph = m_Font.GetGlyph(uint8_t(text[i]));
        if (!glyph)
            continue;
        const int32_t kerning = i + 1 < length ? glyph->KerningWith(uint8_t(text[i + 1])) : 0;
        width += (glyph->advance + static_cast<float>(kerning)) * scale;
    }
    return width;
}

float CachedText::GetTextWidth(const char* text, float scale) const
{
    return text ? Measure(text, std::strlen(text), scale) : 0.0f;
}

int CachedText::AddText(const std::string& text, float x, float y, const D3DXCOLOR& colour,
                        float scale)
{
    TextItem item;
    item.text = text;
    item.x = SnapToPixelCentre(x);
    item.y = SnapToPixelCentre(y);
    item.colour = colour;
    item.scale = scale;
    m_Items.push_back(std::move(item));
    // The sum is made in 64 bits and held at INT32_MAX; a count that wrapped negative would make
    // Draw treat the batch as empty.
    const int64_t queued = int64_t(m_nQueuedCharacters) + int64_t(text.size());
    m_nQueuedCharacters = static_cast<int32_t>(std::min<int64_t>(queued, INT32_MAX));
    return TruncateWidth(Measure(text.data(), text.size(), scale));
}

int CachedText::AddText(const std::string& text, float x, float y, const TextColor& color,
                        float scale)
{
    return AddText(text, x, y, ToColour(color), scale);
}

// Shifts the anchor by a share of the line's size before queueing: a 100 pixel wide text at x =
// 320 with alignX 0.5 starts at 270, which AddText then snaps to 270.5. The height is the font's
// line height, whatever the glyphs. A null text is queued as an empty item.
void CachedText::AddTextAligned(const char* text, float x, float y, float alignX, float alignY,
                                const D3DXCOLOR& colour, float scale)
{
    const std::string line = text ? text : "";
    const float width = Measure(line.data(), line.size(), scale);
    const float height = static_cast<float>(m_Font.GetLineHeight()) * scale;
    AddText(line, x - width * alignX, y - height * alignY, colour, scale);
}

void CachedText::DrawRect(int left, int top, int right, int bottom, const TextColor& color)
{
    Font::DrawRect(left, top, right, bottom, ToColour(color));
}

// m_nQuadCount keeps its old value here; Draw returns on the zero character count before reading
// it, and Build counts afresh.
void CachedText::Clear()
{
    m_Items.clear();
    m_nQueuedCharacters = 0;
    m_bBuilt = false;
}

// Capacity is in characters, each taking four vertices and six indices. Both buffers are replaced
// together, so Build can test m_Vertices alone for null before it uses m_Indices.
bool CachedText::CreateBuffers(int32_t capacity)
{
    m_Vertices = CBufferManager<VB>::Instance()->CreateBuffer(
        UINT(capacity) * 4 * sizeof(Vertex), kVertexFVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DPOOL_DEFAULT, true, "CachedText");
    m_Indices = CBufferManager<IB>::Instance()->CreateBuffer(UINT(capacity) * 6 * sizeof(WORD),
                                                             D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                             D3DPOOL_DEFAULT, true, "CachedText");
    m_nCapacity = capacity;
    WORD* indices = reinterpret_cast<WORD*>(m_Indices->GetData(true));
    if (!indices)
        return false;
    // The indices do not depend on the text, so they are filled once for the whole capacity and
    // Build rewrites only vertices. Quad 2 gets 8, 9, 10, 10, 11, 8; the last possible quad,
    // 16383, ends at vertex 65535, the largest a WORD can hold.
    for (int32_t quad = 0; quad < capacity; ++quad)
    {
        const WORD first = WORD(quad * 4);
        const WORD order[6] = {first,           WORD(first + 1), WORD(first + 2),
                               WORD(first + 2), WORD(first + 3), first};
        std::memcpy(indices + quad * 6, order, sizeof(order));
    }
    return true;
}

// Writes one item's quads from the given quad index on and returns the next free index, which
// Build passes to the following item.
int32_t CachedText::WriteItem(const TextItem& item, Vertex* vertices, int32_t quad) const
{
    const D3DCOLOR colour = ToVertexColour(item.colour);
    const float scale = item.scale;
    float pen = 0.0f;
    const FontGlyph* previous = nullptr;
    for (const char byte : item.text)
    {
        // Keeps the writes inside the vertex buffer; characters past the capacity are dropped.
        if (quad >= m_nCapacity)
            break;
        const uint8_t character = uint8_t(byte);
        const FontGlyph* glyph = m_Font.GetGlyph(character);
        if (!glyph)
            continue;
        const float kerning = previous ? float(previous->KerningWith(character)) : 0.0f;
        // The pen stays in unscaled font units and the scale is applied here. With item.x 100.5,
        // pen 10, xOffset 1, kerning -1 and scale 2, the quad starts at 100.5 + 10 * 2 = 120.5.
        const float x0 = item.x + (pen + glyph->xOffset + kerning) * scale;
        const float y0 = item.y + glyph->yOffset * scale;
        WriteQuad(vertices + quad * 4, x0, y0, *glyph, scale, colour);
        ++quad;
        pen += kerning + glyph->advance;
        previous = glyph;
    }
    return quad;
}

// On failure m_bBuilt stays false, so the next Draw tries again.
bool CachedText::Build()
{
    // Buffers whose pools were deleted and made anew can no longer upload.
    const bool usable = m_Vertices && m_Vertices->GetSharedBuffer() && m_Indices->GetSharedBuffer();
    const int32_t needed = std::min(m_nQueuedCharacters, kMaxCharacters);
    if (!usable || needed > m_nCapacity)
    {
        // 200 queued characters give a capacity of 1200, and 16000 give 15384 + 1000 = 16384. The
        // result always covers the needed count and never passes kMaxCharacters.
        const int32_t capacity = std::min(m_nQueuedCharacters, kMaxCharacters - kHeadroom);
        if (!CreateBuffers(capacity + kHeadroom))
            return false;
    }
    Vertex* vertices = reinterpret_cast<Vertex*>(m_Vertices->GetData(true));
    if (!vertices)
        return false;
    m_nQuadCount = 0;
    for (const TextItem& item : m_Items)
        m_nQuadCount = WriteItem(item, vertices, m_nQuadCount);
    m_bBuilt = true;
    return true;
}

// Colour and alpha are both the texture multiplied by the vertex colour. Everything goes through
// the cache, so that the push and pop in Draw can undo it.
void CachedText::SetDrawStates() const
{
    DeviceStateCache* cache = m_pCache;
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    cache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    cache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    cache->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    const DWORD filter = m_bLinearFiltering ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    cache->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    cache->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    cache->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
    for (DWORD stage = 1; stage <= 2; ++stage)
    {
        cache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        cache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    cache->SetRenderState(D3DRS_LIGHTING, FALSE);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    cache->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    cache->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void CachedText::DrawQuads() const
{
    IDirect3DDevice9* device = m_pDevice;
    device->SetTexture(0, m_Font.GetTexture());
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    // Update may make or refill the shared Direct3D buffers, so the device buffers and offsets are
    // read only after it.
    m_Vertices->Update();
    m_Indices->Update();
    // A pool that could not make its buffer has logged it; there is nothing to draw from.
    if (!m_Vertices->GetDeviceBuffer() || !m_Indices->GetDeviceBuffer())
        return;
    if (!Succeeded(device->SetStreamSource(0, m_Vertices->GetDeviceBuffer(),
                                           m_Vertices->GetOffset(), sizeof(Vertex)),
                   "SetStreamSource") ||
        !Succeeded(device->SetIndices(m_Indices->GetDeviceBuffer()), "SetIndices"))
        return;
    device->SetFVF(kVertexFVF);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    const UINT quads = UINT(m_nQuadCount);
    // The start is counted in indices, not bytes: an offset of 1200 bytes with 2-byte indices is
    // 600. The base vertex is 0 because the stream offset already points at this batch's vertices.
    Succeeded(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4,
                                           m_Indices->GetOffset() / m_Indices->GetElementSize(),
                                           quads * 2),
              "DrawIndexedPrimitive");
}

void CachedText::Draw()
{
    m_pCache = DeviceStateCache::Instance();
    m_pDevice = m_pCache->GetDevice();
    if (m_nQueuedCharacters <= 0 || !m_pDevice)
        return;
    if (!m_bBuilt && !Build())
        return;
    // Texts of characters the font lacks leave no quad, and a draw of nothing is invalid.
    if (m_nQuadCount == 0)
        return;
    // DrawQuads has early returns, so the push and pop stand around it here and stay balanced on
    // each of its paths.
    m_pCache->PushStates();
    SetDrawStates();
    DrawQuads();
    m_pCache->PopStates();
}
