// What geometry code needs of the debug overlay: lines and boxes in world space. The overlay
// registers itself here; without one, debug drawing does nothing.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

class IDebugDraw
{
public:
    virtual ~IDebugDraw() = default;
    virtual void AddLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DCOLOR color) = 0;
    // An axis-aligned box of edge length size around centre.
    virtual void AddBox(const D3DXVECTOR3& centre, float size, D3DCOLOR color) = 0;
};

// One slot for the whole process: an inline function's static is shared by every unit.
inline IDebugDraw*& DebugDrawSlot()
{
    static IDebugDraw* overlay = nullptr;
    return overlay;
}

// Null while no overlay exists.
inline IDebugDraw* GetDebugDraw()
{
    return DebugDrawSlot();
}
inline void SetDebugDraw(IDebugDraw* overlay)
{
    DebugDrawSlot() = overlay;
}
