// DXUtil: free helpers of the rendering core -- the screen-space quad drawers, the gamma ramp,
// texture byte counts for the video-memory statistics and the names of texture formats for the log.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>
#include <windows.h>

#include <string>

class DeviceStateCache;

namespace DXUtil
{
// Draws the texture over a screen rectangle in pixels, modulated by the colour and blended over
// the frame with the given factors; leaves every state as it found it. Between BeginScene and
// EndScene.
void DrawTexturedQuad(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture,
                      BYTE alpha, D3DBLEND sourceBlend, D3DBLEND destinationBlend,
                      bool alphaBlending, D3DCOLOR colour);

// The states of a screen rectangle alpha-blended over the frame: stage 0 passes the source
// argument (D3DTA_TEXTURE or D3DTA_DIFFUSE) through, stages 1 and 2 are off, no depth, fog,
// culling or alpha test. Set without a push: they stay set.
void SetScreenRectStates(DeviceStateCache* cache, DWORD source, BOOL colourVertex);

// Draws the texture alpha-blended over (0, 0)-(width, height); the states it sets stay set.
// The caller has called BeginScene and bound its pixel shader.
void DrwaRect(IDirect3DDevice9* device, int width, int height, IDirect3DBaseTexture9* texture);

// A gamma curve: one ramp entry (0..65535) mapped for the given gamma.
typedef WORD (*GammaFunction)(WORD entry, float value);
// (entry x value) truncated; clamped to 0..65535 rather than wrapped, so a value above 1 cannot
// fold the bright end of the ramp back to black.
WORD GammaLinear(WORD entry, float value);
// (entry / 65535) to the power 1 / value, times 65535, truncated.
WORD GammaPower(WORD entry, float value);

// The ramp the first call saves, made fit for use: a ramp of 8-bit entries is widened to 16
// bits; one that is not a rising ramp (a driver's or an emulator's meaningless answer) becomes
// the identity ramp.
void NormaliseSavedGammaRamp(D3DGAMMARAMP& ramp);
// The saved ramp with entries 2 to 255 of each channel passed through the function.
D3DGAMMARAMP BuildGammaRamp(const D3DGAMMARAMP& saved, float value, GammaFunction function);
// Sets swap chain 0's ramp, without calibration, from the ramp saved on the first call.
void SetGammaRamp(IDirect3DDevice9* device, float value, GammaFunction function);

unsigned GetBytesPerPixel(D3DFORMAT format);
unsigned GetTextureMemorySize(IDirect3DTexture9* texture);
unsigned GetCubeTextureMemorySize(IDirect3DCubeTexture9* texture);

// A texture file of the main storage, counted in the loaded-texture statistics; null, without a
// log line, when the storage lacks the name or the file is no image. The caller owns the result.
IDirect3DTexture9* LoadTexture(const std::string& name);
IDirect3DCubeTexture9* LoadCubeTexture(const std::string& name);

// The point projected by the cached view and projection into viewport pixels (the viewport's
// offsets not added); z is the clip-space depth before the division. A point behind the camera
// comes out mirrored: callers test visibility themselves.
D3DXVECTOR3 WorldToScreen(const D3DXVECTOR3& point);
} // namespace DXUtil
