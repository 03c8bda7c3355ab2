// CDebugInfo: the process-wide debug overlay that the renderer hands debug geometry and text to
// during a frame -- coloured lines, triangles, diamonds, circles and arrows in world space,
// screen texts (deferred or drawn at once) and printf-style console messages.
#pragma once

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Utils/DebugDraw.h"

#include <d3dx9.h>
#include <string>
#include <vector>

struct DebugVertex
{
    D3DXVECTOR3 position;
    D3DCOLOR colour;
};

class CDebugInfo : public IDebugDraw
{
public:
    // Two consecutive indices of the line list make a line, three of the triangle list a
    // triangle; every added vertex appends its own index.
    struct Primitives
    {
        std::vector<DebugVertex> vertices;
        std::vector<int> indices;
    };

    // Made on the first call, which also registers it as the process's debug drawing.
    static CDebugInfo& GetInstance();

    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);
    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR colour) override;
    // The twelve edges of an axis-aligned cube of edge length size around the centre.
    void AddBox(const D3DXVECTOR3& centre, float size, D3DCOLOR colour) override;
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                     const D3DXCOLOR& colour);
    // A double pyramid: a square of edge size around the centre and apexes 0.75 size above
    // and below it.
    void AddDiamond(const D3DXVECTOR3& centre, float size, const D3DXCOLOR& colour);
    // 40 segments around an axis of unit length.
    void AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius,
                   const D3DXCOLOR& colour);
    // A shaft and a head one unit long and wide beyond the end point, as six triangles.
    void AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);

    // Deferred texts wait in the deferred batch; an immediate one is drawn at once, alone.
    void DrawText(UINT x, UINT y, const char* text, const D3DXCOLOR& colour, bool immediate);
    // Cut to 2046 characters.
    void AddMessage(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(gnu_printf, 2, 3)))
#endif
        ;
    void SetConsoleArea(int x, int y, int lineHeight);
    // Empties the geometry, the deferred text and the console; done at the start of every
    // scene render.
    void Clear();

    const Primitives& GetLines() const
    {
        return m_Lines;
    }
    const Primitives& GetTriangles() const
    {
        return m_Triangles;
    }
    const std::vector<std::string>& GetMessages() const
    {
        return m_Messages;
    }
    int GetConsoleX() const
    {
        return m_nConsoleX;
    }
    int GetConsoleY() const
    {
        return m_nConsoleY;
    }
    int GetConsoleLineHeight() const
    {
        return m_nConsoleLineHeight;
    }
    int GetConsoleLine() const
    {
        return m_nConsoleLine;
    }
    int GetLineHeight() const
    {
        return m_Font.GetLineHeight();
    }
    CachedText& GetDeferredText()
    {
        return m_DeferredText;
    }
    CachedText& GetImmediateText()
    {
        return m_ImmediateText;
    }

private:
    CDebugInfo();
    ~CDebugInfo() override;
    CDebugInfo(const CDebugInfo&) = delete;
    CDebugInfo& operator=(const CDebugInfo&) = delete;

    static void Append(Primitives& list, const D3DXVECTOR3& position, D3DCOLOR colour);

    Font m_Font;
    CachedText m_DeferredText;
    CachedText m_ImmediateText;
    Primitives m_Lines;
    Primitives m_Triangles;
    std::vector<std::string> m_Messages;
    int m_nConsoleX = 0;
    int m_nConsoleY = 0;
    int m_nConsoleLineHeight = 0;
    int m_nConsoleLine = 0;
};
