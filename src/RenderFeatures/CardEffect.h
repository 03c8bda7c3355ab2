// CardEffect: what the impostor groups and the light halos share in drawing their cards -- an own
// copy of a named effect with its clock and fog mode, the variables set before each draw, and
// the one indexed draw of a pooled vertex and index buffer pair.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/Effect.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <string>

class CardEffect
{
public:
    typedef CBufferManager<VB>::BufferPtr VertexBufferPtr;
    typedef CBufferManager<IB>::BufferPtr IndexBufferPtr;

    // Copies the effect manager's effect of that name (a meta effect made once without static
    // variables first); false, leaving the effect empty, when the manager has none.
    bool Acquire(const std::string& name);
    bool IsLoaded() const { return m_bLoaded; }
    Effect& GetEffect() { return m_Effect; }
    // The technique the cards draw with; null while the effect is empty.
    Technique* GetTechnique() { return m_Effect.GetFirstValidTechnique(); }

    void SetFogMode(float mode) { m_FogMode = mode; }
    float GetFogMode() const { return m_FogMode; }
    // Restarted when the owner's cards are built.
    CLocalTimer& GetClock() { return m_Clock; }

    // Pushes a state level, sets the white device material and the draw's variables (a variable
    // the effect lacks is logged and skipped), then applies pass 0. withFogColour: the cached
    // fog colour goes to "FogColor" too.
    void Begin(IDirect3DBaseTexture9* diffuse, const D3DXVECTOR3& eye, bool withFogColour);
    // Pops the level Begin pushed.
    void End();

    // One indexed triangle-list draw of every vertex of the buffer, the stream bound at the
    // buffer's own offset and the indices counted from the index buffer's.
    static void DrawBuffers(const VertexBufferPtr& vertices, UINT stride,
                            const IndexBufferPtr& indices, UINT vertexCount, UINT triangleCount);
    // The cached fog colour as the effects take it: each channel / 255, alpha 1.
    static D3DXVECTOR4 UnpackFogColour(D3DCOLOR colour);

private:
    void SetMatrix(const char* name, const D3DXMATRIX& matrix);
    void SetVector(const char* name, const D3DXVECTOR4& vector);
    void LogMissing(const char* name) const;

    Effect m_Effect;
    bool m_bLoaded = false;
    float m_FogMode = 0;
    CLocalTimer m_Clock;
};
