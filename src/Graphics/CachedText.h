// CachedText: a batch of texts drawn with one Font. Queued items become textured screen quads in
// pooled dynamic buffers once, and are drawn with one call until the batch is cleared.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Font.h"
#include "Utils/TextSink.h"

#include <d3dx9.h>
#include <cstdint>
#include <string>
#include <vector>

class CachedText : public ITextSink
{
public:
    struct TextItem
    {
        std::string text;
        float x = 0.0f, y = 0.0f; // already snapped to pixel centres
        D3DXCOLOR colour;
        float scale = 1.0f;
    };

    // Pre-transformed, in screen pixels.
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Buffers grow with this many characters to spare, so that slowly growing text does not
    // make new ones every frame.
    static constexpr int32_t kHeadroom = 1000;
    // 16-bit indices reach 65,536 vertices, four a character: characters beyond are not shown.
    static constexpr int32_t kMaxCharacters = 16384;

    // The font must outlive the batch. Makes no Direct3D resources.
    explicit CachedText(const Font& font, bool linearFiltering = true);
    ~CachedText() override = default;
    CachedText(const CachedText&) = delete;
    CachedText& operator=(const CachedText&) = delete;

    // Queues the text with its top-left corner at the pixel centre of (x, y); returns its width
    // in pixels at the scale, truncated toward zero.
    int AddText(const std::string& text, float x, float y, const D3DXCOLOR& colour, float scale);
    // Alignment (0, 0) anchors the text's top-left corner at (x, y), (1, 1) its bottom-right.
    void AddTextAligned(const char* text, float x, float y, float alignX, float alignY,
                        const D3DXCOLOR& colour, float scale);
    float GetTextWidth(const char* text, float scale) const;
    // Builds the quads when the items changed since the last build, then draws them all.
    // Between BeginScene and EndScene; restores every cached state it changes.
    void Draw();
    // Drops the items; the buffers stay for reuse.
    void Clear();

    int AddText(const std::string& text, float x, float y, const TextColor& color,
                float scale) override;
    int GetLineHeight() const override { return m_Font.GetLineHeight(); }
    void DrawRect(int left, int top, int right, int bottom, const TextColor& color) override;

    void SetLinearFiltering(bool linear) { m_bLinearFiltering = linear; }
    bool GetLinearFiltering() const { return m_bLinearFiltering; }
    const Font& GetFont() const { return m_Font; }
    const std::vector<TextItem>& GetItems() const { return m_Items; }
    int32_t GetQueuedCharacters() const { return m_nQueuedCharacters; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetQuadCount() const { return m_nQuadCount; }
    bool IsBuilt() const { return m_bBuilt; }
    const CBufferManager<VB>::BufferPtr& GetVertexBuffer() const { return m_Vertices; }
    const CBufferManager<IB>::BufferPtr& GetIndexBuffer() const { return m_Indices; }

private:
    float Measure(const char* text, size_t length, float scale) const;
    bool Build();
    bool CreateBuffers(int32_t capacity);
    int32_t WriteItem(const TextItem& item, Vertex* vertices, int32_t quad) const;
    void SetDrawStates() const;
    void DrawQuads() const;

    const Font& m_Font;
    std::vector<TextItem> m_Items;
    CBufferManager<VB>::BufferPtr m_Vertices;
    CBufferManager<IB>::BufferPtr m_Indices;
    IDirect3DDevice9* m_pDevice = nullptr;
    DeviceStateCache* m_pCache = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nQueuedCharacters = 0;
    int32_t m_nQuadCount = 0;
    bool m_bBuilt = false;
    bool m_bLinearFiltering;
};
