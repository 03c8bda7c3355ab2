// DXUtil: free helpers of the rendering core -- the screen-space quad drawers, texture byte counts
// for the video-memory statistics and the names of texture formats for the log.
#pragma once

#include <d3d9.h>
#include <windows.h>

namespace DXUtil
{
// Draws the texture over a screen rectangle in pixels, modulated by the colour and blended over
// the frame with the given factors; leaves every state as it found it. Between BeginScene and
// EndScene.
void DrawTexturedQuad(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture,
                      BYTE alpha, D3DBLEND sourceBlend, D3DBLEND destinationBlend,
                      bool alphaBlending, D3DCOLOR colour);

// Draws the texture alpha-blended over (0, 0)-(width, height); the states it sets stay set.
// The caller has called BeginScene and bound its pixel shader.
void DrwaRect(IDirect3DDevice9* device, int width, int height, IDirect3DBaseTexture9* texture);

unsigned GetBytesPerPixel(D3DFORMAT format);
unsigned GetTextureMemorySize(IDirect3DTexture9* texture);
unsigned GetCubeTextureMemorySize(IDirect3DCubeTexture9* texture);

// "D3DFMT_D24S8" and so on; "UNKNOWN FORMAT" for a format outside the table.
const char* GetFormatName(D3DFORMAT format);
} // namespace DXUtil
