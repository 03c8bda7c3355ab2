// The debug overlay: its font, the line and triangle lists with the shapes built from them, the
// screen texts and the console messages.
#include "Graphics/DebugInfo.h"

#include "Utils/Log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Collects debug shapes, texts and messages in one shared instance until Clear empties it. Shapes
// are broken down into lines or triangles, whose vertices all pass through Append into one of two
// lists that the getters expose. Deferred texts and messages gather in the same way, while an
// immediate text is drawn inside DrawText itself. A shape therefore has to be added again after
// each Clear to stay in the lists.
CDebugInfo& CDebugInfo::GetInstance()
{
    static CDebugInfo s_Instance;
    return s_Instance;
}

// The font is declared ahead of the two texts, so it already exists when they are given it. The
// loads are tried in turn and stop at the first success; if all fail, that is only logged and the
// overlay still registers itself.
CDebugInfo::CDebugInfo() : m_DeferredText(m_Font, false), m_ImmediateText(m_Font, false)
{
    // The program carries the same font as NewFont.fnt: a run without loose font files still
    // has labels.
    if (!m_Font.LoadFromFile("SmallFont.fnt") && !m_Font.LoadFromFile("NewFont.fnt") &&
        !m_Font.LoadFromResource("NewFont.fnt"))
        g_Log.Print("CDebugInfo: FAILED to find any fonts\n");
    SetDebugDraw(this);
}

CDebugInfo::~CDebugInfo()
{
    // Unregisters only while this object is still the registered one, so a drawing set later stays
    // in place.
    if (GetDebugDraw() == this)
        SetDebugDraw(nullptr);
}

void CDebugInfo::Append(Primitives& list, const D3DXVECTOR3& position, D3DCOLOR colour)
{
    list.vertices.push_back(DebugVertex{position, colour});
    // Taken after the push: the third vertex makes the size 3 and gets index 2.
    list.indices.push_back(static_cast<int>(list.vertices.size()) - 1);
}

void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR colour)
{
    Append(m_Lines, from, colour);
    Append(m_Lines, to, colour);
}

void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    AddLine(from, to, ToVertexColour(colour));
}

void CDebugInfo::AddBox(const D3DXVECTOR3& centre, float size, D3DCOLOR colour)
{
    const float h = size * 0.5f;
    // Corner i has bit 0 for +x, bit 1 for +y and bit 2 for +z.
    D3DXVECTOR3 corners[8];
    // Corner 5 is binary 101, so it lies at +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = centre + D3DXVECTOR3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
    // Every edge joins two corners that differ in one bit.
    for (int i = 0; i < 8; ++i)
    {
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            // Starting only from the corner whose bit is clear adds each edge once: 12 of the 24
            // visited pairs remain. Corner 5 gives just the edge to corner 7.
            if (!(i & bit))
                AddLine(corners[i], corners[i | bit], colour);
        }
    }
}

void CDebugInfo::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                             const D3DXCOLOR& colour)
{
    const D3DCOLOR packed = ToVertexColour(colour);
    Append(m_Triangles, a, packed);
    Append(m_Triangles, b, packed);
    Append(m_Triangles, c, packed);
}

void CDebugInfo::AddDiamond(const D3DXVECTOR3& centre, float size, const D3DXCOLOR& colour)
{
    const float h = size * 0.5f;
    // For size 2, h is 1 and a is 1.5, which puts the apexes 1.5 above and below the centre along
    // z.
    const float a = h * 1.5f;
    const float x = centre.x, y = centre.y, z = centre.z;
    const D3DXVECTOR3 square[4] = {D3DXVECTOR3(x - h, y - h, z), D3DXVECTOR3(x - h, y + h, z),
                                   D3DXVECTOR3(x + h, y + h, z), D3DXVECTOR3(x + h, y - h, z)};
    const D3DXVECTOR3 top(x, y, z + a), bottom(x, y, z - a);
    for (int i = 0; i < 4; ++i)
        AddLine(square[i], square[(i + 1) % 4], colour);
    for (const D3DXVECTOR3& corner : square)
        AddLine(corner, top, colour);
    for (const D3DXVECTOR3& corner : square)
        AddLine(corner, bottom, colour);
}

void CDebugInfo::AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius,
                           const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 t =
        axis.z > 0.9f ? D3DXVECTOR3(-axis.z, 0, axis.x) : D3DXVECTOR3(axis.y, -axis.x, 0);
    D3DXVECTOR3 b;
    D3DXVec3Cross(&b, &axis, &t);
    // A full turn divided by the 40 segments: 6.2831853 / 40. Changing the segment count means
    // changing both this and the loop bound.
    const float step = 0.15707964f;
    auto point = [&](int k)
    {
        const float theta = static_cast<float>(k) * step;
        return centre + radius * (std::cos(theta) * t + std::sin(theta) * b);
    };
    // The last segment ends at point(40), a whole turn on, which meets point(0) up to rounding and
    // closes the ring.
    for (int k = 0; k < 40; ++k)
        AddLine(point(k), point(k + 1), colour);
}

void CDebugInfo::AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    D3DXVECTOR3 d = to - from, p, q;
    D3DXVec3Normalize(&d, &d);
    p = d.z >= 0.99f ? D3DXVECTOR3(-d.z, 0, d.x) : D3DXVECTOR3(d.y, -d.x, 0);
    D3DXVec3Normalize(&p, &p);
    D3DXVec3Cross(&q, &d, &p);
    D3DXVec3Normalize(&q, &q);
    const D3DXVECTOR3 tip = to + d;
    // The head is two triangles crossed at right angles, so it shows from any side. From (0, 0, 0)
    // to (5, 0, 0) its base is at x = 5, one unit wide, and its tip at x = 6.
    AddTriangle(to - 0.5f * p, to + 0.5f * p, tip, colour);
    AddTriangle(to - 0.5f * q, to + 0.5f * q, tip, colour);
    const float w = 0.099999994f;
    // Each pass adds one flat strip 0.2 wide, as two triangles, in the plane of that side vector;
    // the two strips cross along the shaft.
    for (const D3DXVECTOR3& side : {p, q})
    {
        AddTriangle(from - w * side, from + w * side, to + w * side, colour);
        AddTriangle(to + w * side, to - w * side, from - w * side, colour);
    }
}

void CDebugInfo::DrawText(UINT x, UINT y, const char* text, const D3DXCOLOR& colour, bool immediate)
{
    if (!text)
        return;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!immediate)
    {
        m_DeferredText.AddText(text, fx, fy, colour, 1.0f);
        return;
    }
    // Emptied first, or the previous immediate text would be drawn again with this one.
    m_ImmediateText.Clear();
    m_ImmediateText.AddText(text, fx, fy, colour, 1.0f);
    m_ImmediateText.Draw();
}

void CDebugInfo::AddMessage(const char* format, ...)
{
    static char s_Buffer[2048];
    std::memset(s_Buffer, 0, sizeof(s_Buffer));
    va_list arguments;
    va_start(arguments, format);
    // Room for 2046 characters and the terminating zero; the last byte stays zero.
    vsnprintf(s_Buffer, 2047, format, arguments);
    va_end(arguments);
    // The buffer is reused by the next call, so the message is stored as a string of its own.
    m_Messages.emplace_back(s_Buffer);
}

void CDebugInfo::SetConsoleArea(int x, int y, int lineHeight)
{
    m_nConsoleX = x;
    m_nConsoleY = y;
    m_nConsoleLineHeight = lineHeight;
    m_nConsoleLine = y;
}

void CDebugInfo::Clear()
{
    // Vertices and indices must be emptied together, because Append numbers new vertices from the
    // size of the vertex list.
    m_Lines.vertices.clear();
    m_Lines.indices.clear();
    m_Triangles.vertices.clear();
    m_Triangles.indices.clear();
    m_DeferredText.Clear();
    m_nConsoleLine = m_nConsoleY;
    m_Messages.clear();
}
